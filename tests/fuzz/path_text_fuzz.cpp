// Fuzz target: the framework's strings, files and file URLs made from
// arbitrary bytes, as the program and its file dialog make them from the
// names of dropped, typed and listed files, which need not be UTF-8. The
// input is two texts split at its first zero byte: a name (and a path made
// of it), and a second name, searched for and compared with the first.
// Whatever the bytes, nothing reads or writes out of bounds, the bytes are
// kept, a byte that is not part of well-formed UTF-8 never reads as an ASCII
// character (the end of the text, '/', '.'), and a path is split at its own
// slashes only.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
void require(bool holds, const char* what)
{
    if (!holds)
    {
        std::fprintf(stderr, "path_text_fuzz: %s\n", what);
        std::abort();
    }
}

std::string bytesOf(const juce::String& s)
{
    return std::string(s.toRawUTF8());
}

juce::String stringOf(const std::string& bytes)
{
    return juce::String(juce::CharPointer_UTF8(bytes.c_str()));
}

// A character as read forward, with whether it was read from a single byte
// that is not ASCII (a byte that is not part of well-formed UTF-8).
struct Read
{
    juce::juce_wchar c;
    bool fromOneByte;
};

// Reads the whole text forward, and checks that stepping back from its end
// finds the same characters at the same bytes, and that the count agrees.
std::vector<Read> readAll(const juce::String& s)
{
    const auto start = s.getCharPointer();
    std::vector<Read> read;
    std::vector<const char*> forward;

    for (auto p = start; p.isNotEmpty();)
    {
        forward.push_back(p.getAddress());
        const auto* before = p.getAddress();
        const auto c = p.getAndAdvance();
        const auto numBytes = p.getAddress() - before;
        require(c != 0, "a character read as the end of the text before its end");
        require(c >= 0x80 || (numBytes == 1 && *before == static_cast<char>(c)),
                "an ASCII character read from bytes that are not that character");
        read.push_back({c, numBytes == 1 && c >= 0x80});
    }

    std::vector<const char*> back;
    for (auto p = start.findTerminatingNull(); p > start;)
        back.push_back((--p).getAddress());
    std::reverse(back.begin(), back.end());
    require(back == forward, "stepping back finds other characters than reading forward");
    require(static_cast<size_t>(s.length()) == read.size(), "length() counts other characters than are read");
    return read;
}

// What equal case-blind means: the same number of characters, each the same
// but for case, and each read from the same kind of bytes.
bool sameButForCase(const std::vector<Read>& a, const std::vector<Read>& b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](const Read& x, const Read& y) {
               return x.fromOneByte == y.fromOneByte
                   && juce::CharacterFunctions::toLowerCase(x.c) == juce::CharacterFunctions::toLowerCase(y.c);
           });
}

int sign(int x)
{
    return (x > 0) - (x < 0);
}

void checkText(const std::string& bytes, const juce::String& s)
{
    require(bytesOf(s) == bytes, "the string does not hold the bytes it was made from");
    require(bytesOf(juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()))) == bytes,
            "fromUTF8 does not keep the bytes");
    require(s.getNumBytesAsUTF8() == bytes.size(), "getNumBytesAsUTF8 is not the number of bytes held");

    std::vector<char> copy(bytes.size() + 1, '\x55');
    require(s.copyToUTF8(copy.data(), copy.size()) == copy.size() && std::string(copy.data()) == bytes,
            "copyToUTF8 into the room counted does not copy the bytes");

    // Into half the room: a prefix of whole characters, terminated.
    std::vector<char> half(bytes.size() / 2 + 1, '\x55');
    const auto written = s.copyToUTF8(half.data(), half.size());
    require(written >= 1 && written <= half.size() && half[written - 1] == 0
                && bytes.compare(0, written - 1, half.data()) == 0,
            "copyToUTF8 into less room than the text needs");

    const auto length = s.length();
    for (const int cut : {0, 1, length / 2, length - 1, length})
        require(bytesOf(s.substring(0, cut) + s.substring(cut)) == bytes, "substring loses or changes bytes");

    juce::StringArray tokens;
    tokens.addTokens(s, "/", "");
    require(bytesOf(tokens.joinIntoString("/")) == bytes || bytes.empty(), "tokens between slashes lose bytes");
    for (const auto& token : tokens)
        require(bytesOf(token).find('/') == std::string::npos, "a token holds a slash");
}

void checkSearch(const std::string& bytes, const juce::String& s, const juce::String& sub)
{
    if (sub.isEmpty())
        return;

    // Found by characters, not bytes (Latin-1's "\xe9" reads as UTF-8's
    // "\xc3\xa9" does), so the place is checked by what it cuts.
    const auto at = s.lastIndexOf(sub);

    if (at >= 0)
    {
        require(s.indexOf(at + 1, sub) < 0, "lastIndexOf finds an earlier place than the last");
        const auto upTo = bytesOf(s.upToLastOccurrenceOf(sub, false, false));
        const auto from = bytesOf(s.fromLastOccurrenceOf(sub, false, false));
        require(upTo + bytesOf(s.substring(at, at + sub.length())) + from == bytes,
                "the text up to and from the last place of a search is not the text");
    }

    s.lastIndexOfIgnoreCase(sub);
}

void checkComparisons(const std::string& a, const juce::String& sa, const std::string& b, const juce::String& sb)
{
    const bool same = a == b;
    require((sa == sb) == same && (sa == juce::StringRef(sb)) == same, "== is not equality of the bytes");
    require(sign(sa.compare(sb)) == -sign(sb.compare(sa)), "compare is not antisymmetric");
    require((sa.compareNatural(sb, true) == 0) == same, "the natural order calls two texts equal");

    const bool caseBlind = sameButForCase(readAll(sa), readAll(sb));
    require(sa.equalsIgnoreCase(sb) == caseBlind && sa.equalsIgnoreCase(juce::StringRef(sb)) == caseBlind
                && (sa.compareIgnoreCase(sb) == 0) == caseBlind,
            "the case-blind comparison calls equal what differs in more than case");
    require(sign(sa.compareIgnoreCase(sb)) == -sign(sb.compareIgnoreCase(sa)), "compareIgnoreCase is not antisymmetric");
    require((sa.compareNatural(sb) == 0) <= caseBlind, "the case-blind natural order calls two texts equal");
}

void checkPath(const std::string& name, const std::string& other)
{
    // Any bytes as a path in a folder.
    const juce::File whole(stringOf("/m/" + name));
    const auto full = bytesOf(whole.getFullPathName());
    const auto fileName = bytesOf(whole.getFileName());
    require(fileName.find('/') == std::string::npos, "a file name holds a slash");
    require(full.size() >= fileName.size() && full.compare(full.size() - fileName.size(), fileName.size(), fileName) == 0,
            "the file name is not the end of the path");
    whole.getParentDirectory().getFullPathName();

    // (Debian's framework takes the first name of a file URL's path for its
    // host, and gives back a '+' in it as "%2B", valid UTF-8 or not: so only
    // paths left below the folder.)
    if (full.rfind("/m/", 0) == 0)
        require(bytesOf(juce::URL(whole).getLocalFile().getFullPathName()) == full, "the file URL names another file");

    // A name without a slash, as a folder lists it: a file of its own.
    const bool plainName = !name.empty() && name.find('/') == std::string::npos && name != "." && name != ".."
                        && name[0] != '~';
    if (!plainName)
        return;

    const std::string folder = "/m";
    const juce::File file(stringOf(folder + "/" + name));
    require(bytesOf(file.getFullPathName()) == folder + "/" + name, "a name in a folder changed its path");
    require(bytesOf(file.getFileName()) == name, "a name in a folder is not its file name");
    require(bytesOf(file.getParentDirectory().getFullPathName()) == folder, "a name in a folder has another parent");
    require(bytesOf(juce::File(stringOf(folder)).getChildFile(stringOf(name)).getFullPathName()) == folder + "/" + name,
            "getChildFile of a name is another file");

    const auto extension = bytesOf(file.getFileExtension());
    const auto dot = name.rfind('.');
    require(extension == (dot == std::string::npos ? std::string() : name.substr(dot)),
            "the extension is not the bytes from the name's last dot");

    // The second name inside a folder of the first.
    if (!other.empty() && other.find('/') == std::string::npos && other[0] != '.' && other[0] != '~')
        require(bytesOf(file.getChildFile(stringOf(other)).getFileName()) == other,
                "a file in a folder is not named by its own bytes");
}
// Every way the framework makes a string from a run of bytes keeps them, up
// to a zero byte (which ends a string's text), and writes no more than it
// sized for: a std::string, a pointer with or without a length, fromUTF8
// with a length, a stream's text (which a child process's output, such as
// the native file dialog's answer, is read through) and
// createStringFromData, which drops UTF-8's byte-order mark and reads text
// after UTF-16's as UTF-16. The whole input, zero bytes and all, from a
// buffer of exactly its size, so that a read past its end is reported.
void checkMadeFromBytes(const std::string& input)
{
    const auto text = input.substr(0, input.find('\0'));
    const std::vector<char> exact(input.begin(), input.end());
    const char* data = exact.empty() ? input.data() : exact.data();
    const auto size = exact.size();

    require(bytesOf(juce::String(input)) == text, "String (const std::string&) does not keep the bytes");
    require(bytesOf(juce::String(data, size)) == text, "String (const char*, size_t) does not keep the bytes");
    require(bytesOf(juce::String(text.c_str())) == text, "String (const char*) does not keep the bytes");
    require(bytesOf(juce::String::fromUTF8(data, static_cast<int>(size))) == text,
            "fromUTF8 with a length does not keep the bytes");

    for (size_t cut : {size_t{0}, size_t{1}, size / 2, size})
        if (cut <= size)
            require(bytesOf(juce::String(data, cut)) == text.substr(0, cut),
                    "String (const char*, size_t) does not cut at the length");

    juce::MemoryOutputStream stream;
    stream.write(data, size);
    require(bytesOf(stream.toUTF8()) == text, "a stream's UTF-8 text does not keep the bytes");

    const auto fromData = juce::String::createStringFromData(data, static_cast<int>(size));
    require(stream.toString() == fromData && bytesOf(stream.toString()) == bytesOf(fromData),
            "a stream's text is not what createStringFromData makes of its bytes");
    readAll(fromData);

    const auto begins = [&input](const char* mark, size_t length) { return input.compare(0, length, mark, length) == 0; };
    if (size >= 2 && (begins("\xff\xfe", 2) || begins("\xfe\xff", 2)))
        return;

    const auto afterMark = size >= 3 && begins("\xef\xbb\xbf", 3) ? text.substr(std::min<size_t>(3, text.size())) : text;
    require(bytesOf(fromData) == afterMark, "createStringFromData does not keep the bytes");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\0');
    const auto a = input.substr(0, split);
    const auto b = split == std::string::npos ? std::string() : input.substr(split + 1, input.find('\0', split + 1) - split - 1);

    const auto sa = stringOf(a);
    const auto sb = stringOf(b);
    checkText(a, sa);
    checkText(b, sb);
    checkSearch(a, sa, sb);
    checkComparisons(a, sa, b, sb);
    checkPath(a, b);
    checkMadeFromBytes(input);
    return 0;
}
