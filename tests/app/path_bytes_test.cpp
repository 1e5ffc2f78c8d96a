// Paths as bytes: the text that shows any path and gives its bytes back.

#include "app/PathBytes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace
{
    // What a reader of the text does to have the bytes again.
    std::string unescaped (const std::string& shown)
    {
        // Reverses the two escapes the shown text uses: a doubled backslash gives one backslash,
        // and a backslash, x and two hex digits give that byte. Every other character is copied.
        std::string bytes;

        for (size_t i = 0; i < shown.size(); ++i)
        {
            // The doubled backslash is tested first, so a name's own backslash-x41, shown with its
            // backslash doubled, reads back as a backslash and the letters x41, not as the byte
            // 0x41.
            if (shown[i] == '\\' && i + 1 < shown.size() && shown[i + 1] == '\\')
                bytes += shown[++i];
            else if (shown[i] == '\\' && i + 3 < shown.size() && shown[i + 1] == 'x')
            {
                // Two hex digits are read in base 16, so "e9" gives 233 and then the byte 0xe9.
                // The i + 3 < size test ensures both digits exist, and i += 3 plus the loop's ++i
                // pass all four characters.
                bytes += (char) std::stoi (shown.substr (i + 2, 2), nullptr, 16);
                i += 3;
            }
            else
                bytes += shown[i];
        }

        return bytes;
    }
}

TEST (PathBytes, AnyPathIsShownAsUtf8TextThatGivesItsBytesBack)
{
    struct Row { std::string bytes; std::string shown; const char* why; };
    const Row rows[] = {
        { "/music/song 1.wav", "/music/song 1.wav", "plain ASCII as it is" },
        { "/m\xc3\xbasica/\xe2\x99\xab \xf0\x9f\x8e\xb5.wav", "/m\xc3\xbasica/\xe2\x99\xab \xf0\x9f\x8e\xb5.wav",
          "UTF-8 of two, three and four bytes as it is" },
        { "caf\xe9.wav", "caf\\xe9.wav", "a Latin-1 byte" },
        { "\xff\xfe", "\\xff\\xfe", "bytes that never stand in UTF-8" },
        { "x\x80y", "x\\x80y", "a lone continuation byte" },
        { "\xc0\x80", "\\xc0\\x80", "an overlong zero" },
        { "\xe0\x9f\xbf", "\\xe0\\x9f\\xbf", "an overlong three-byte form" },
        { "\xed\xa0\x80", "\\xed\\xa0\\x80", "a surrogate's bytes" },
        { "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "past U+10FFFF" },
        { "ab\xe2\x82", "ab\\xe2\\x82", "a sequence cut by the end" },
        { "\xe2\x82" "c", "\\xe2\\x82c", "a sequence cut by a plain byte" },
        { "a\\b\\x41", "a\\\\b\\\\x41", "a backslash of the name is doubled, so no name reads as an escape" },
        { "\xc0\xaf" "ab\xc0\xae", "\\xc0\\xafab\\xc0\\xae", "overlong forms of '/' and '.'" },
        { "b\xae\xaf 45\xb0\xa0rpm", "b\\xae\\xaf 45\\xb0\\xa0rpm",
          "Latin-1's registered sign, macron, degree sign and no-break space" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.why);
        const auto shown = PathBytes::escaped (row.bytes);
        EXPECT_EQ (shown, row.shown);
        // isUtf8 is expected true exactly where no byte needed escaping: the text came out
        // unchanged, or its only change is doubled backslashes, as in the row whose name holds
        // backslashes.
        EXPECT_EQ (PathBytes::isUtf8 (row.bytes), shown == row.bytes || row.bytes.find ('\\') != std::string::npos);
        EXPECT_EQ (unescaped (shown), row.bytes) << "read back";
        // nlohmann::json's dump throws on invalid UTF-8 by default, so this round trip shows the
        // escaped text is valid UTF-8 and comes back as it is.
        EXPECT_EQ (nlohmann::json::parse (nlohmann::json (shown).dump()), shown) << "a JSON string as it is";
    }
}

// The title names a file by the last name of its path, found by the bytes:
// Latin-1's macron (0xaf) and an overlong form of '/' are no separators.
TEST (PathBytes, TheFileNameIsAllAfterTheLastSlashByte)
{
    // Only the slash byte splits. 0xaf and the overlong pair 0xc0 0xaf stay inside the name, a
    // path without a slash is all name, and a trailing slash leaves an empty name.
    struct Row { std::string path; std::string name; };
    const Row rows[] = {
        { "/m/v1.\xafx/Vol.\xaf" "1.wav", "Vol.\xaf" "1.wav" },
        { "/m/ab\xc0\xaf", "ab\xc0\xaf" },
        { "/m/\xc0\xaf" "ab.wav", "\xc0\xaf" "ab.wav" },
        { "song.wav", "song.wav" },
        { "/m/", "" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (PathBytes::fileName (row.path), row.name) << PathBytes::escaped (row.path);
}
