#include "app/PathBytes.h"

namespace PathBytes
{
    juce::String toString (const std::string& bytes)
    {
        // Given the end as well as the start, the framework copies the bytes
        // as they are, not through its reading of them.
        return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
    }

    std::string bytesOf (const juce::String& path)
    {
        return std::string (path.toRawUTF8());
    }

    // Bytes of the UTF-8 sequence at s (left bytes on), or 0 where none
    // begins: no overlong forms, surrogates, or code points past U+10FFFF.
    static size_t utf8SequenceBytes (const unsigned char* s, size_t left)
    {
        const auto lead = s[0];

        if (lead < 0x80)
            return 1;

        const size_t length = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                            : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;

        if (length == 0 || length > left)
            return 0;

        for (size_t i = 1; i < length; ++i)
            if ((s[i] & 0xc0) != 0x80)
                return 0;

        // Where the second byte's range is narrower than any continuation's.
        if ((lead == 0xe0 && s[1] < 0xa0) || (lead == 0xed && s[1] > 0x9f)
            || (lead == 0xf0 && s[1] < 0x90) || (lead == 0xf4 && s[1] > 0x8f))
            return 0;

        return length;
    }

    bool isUtf8 (const std::string& bytes)
    {
        const auto* s = reinterpret_cast<const unsigned char*> (bytes.data());

        for (size_t i = 0; i < bytes.size();)
        {
            const auto length = utf8SequenceBytes (s + i, bytes.size() - i);

            if (length == 0)
                return false;

            i += length;
        }

        return true;
    }

    std::string escaped (const std::string& bytes)
    {
        static const char hexDigits[] = "0123456789abcdef";
        const auto* s = reinterpret_cast<const unsigned char*> (bytes.data());
        std::string shown;

        for (size_t i = 0; i < bytes.size();)
        {
            if (s[i] == '\\')
            {
                shown += "\\\\";
                ++i;
            }
            else if (const auto length = utf8SequenceBytes (s + i, bytes.size() - i); length > 0)
            {
                shown.append (bytes, i, length);
                i += length;
            }
            else
            {
                shown += "\\x";
                shown += hexDigits[s[i] >> 4];
                shown += hexDigits[s[i] & 0x0f];
                ++i;
            }
        }

        return shown;
    }

    std::string fileName (const std::string& path)
    {
        const auto slash = path.rfind ('/');
        return slash == std::string::npos ? path : path.substr (slash + 1);
    }
}
