// Fuzz target: the framework's strings, files and file URLs made from
// arbitrary bytes, as the program and its file dialog make them from the
// names of dropped, typed and listed files, which need not be UTF-8. The
// input is two texts split at its first zero byte: a name (and a path made
// of it), and a second name, searched for and compared with the first.
// Whatever the bytes, nothing reads or writes out of bounds, the bytes are
// kept, a byte that is not part of well-formed UTF-8 never reads as an ASCII
// character (the end of the text, '/', '.'), and a path is split at its own
// slashes only. Comparisons answer alike whichever side a String or a
// StringRef is on, lookups tell apart what == tells apart, what copies
// characters keeps the bytes of those it leaves as they are, and
// isValidString is the table of well-formed sequences.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <clocale>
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

    // StringRef's own operators, with the String on either side, answer as
    // String's, and lookups made through them tell the texts apart as == does.
    const juce::StringRef ra(sa), rb(sb);
    const int order = sign(sa.compare(sb));
    require((ra == sb) == same && (ra != sb) != same && (ra == rb) == same && (ra != rb) != same,
            "a StringRef's == is not equality of the bytes");
    require((ra < sb) == (order < 0) && (ra <= sb) == (order <= 0) && (ra > sb) == (order > 0) && (ra >= sb) == (order >= 0),
            "a StringRef orders itself against a String other than String::compare");
    require((sa < rb) == (order < 0) && (sa <= rb) == (order <= 0) && (sa > rb) == (order > 0) && (sa >= rb) == (order >= 0),
            "a String orders itself against a StringRef other than String::compare");
    require(juce::StringArray(sa).contains(sb) == same && juce::StringArray(sa).indexOf(rb) == (same ? 0 : -1),
            "a StringArray finds a text whose bytes it does not hold");

    juce::StringPool pool;
    pool.getPooledString(sa);
    require(bytesOf(pool.getPooledString(b.c_str())) == b && bytesOf(pool.getPooledString(rb)) == b
                && bytesOf(pool.getPooledString(sb.getCharPointer(), sb.getCharPointer().findTerminatingNull())) == b,
            "a string pool hands back another text than the one asked for");
}

// Unicode's table of well-formed UTF-8 sequences, byte by byte: the number
// of bytes of the sequence at p within the n bytes left, or 0.
size_t wellFormedLength(const unsigned char* p, size_t n)
{
    const auto lead = p[0];
    if (lead < 0x80)
        return 1;
    const size_t length = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3 : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
    if (length == 0 || length > n)
        return 0;
    const unsigned char low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;
    if (p[1] < low || p[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if ((p[i] & 0xc0) != 0x80)
            return 0;
    return length;
}

bool wellFormed(const std::string& bytes, size_t n)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0; i < n && p[i] != 0;)
    {
        const auto length = wellFormedLength(p + i, n - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string utf8Of(juce::juce_wchar c)
{
    const auto u = static_cast<uint32_t>(c);
    std::string out;
    if (u < 0x80)
        out += static_cast<char>(u);
    else if (u < 0x800)
        out += {static_cast<char>(0xc0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3f))};
    else if (u < 0x10000)
        out += {static_cast<char>(0xe0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3f)),
                static_cast<char>(0x80 | (u & 0x3f))};
    else
        out += {static_cast<char>(0xf0 | (u >> 18)), static_cast<char>(0x80 | ((u >> 12) & 0x3f)),
                static_cast<char>(0x80 | ((u >> 6) & 0x3f)), static_cast<char>(0x80 | (u & 0x3f))};
    return out;
}

// What copies characters keeps the bytes of each character it leaves as it
// is: an ASCII byte is only ever its own character, so editing ASCII
// characters edits those bytes and no other; case mapping leaves a byte read
// alone as Latin-1 as it is. isValidString is the table of well-formed
// sequences.
void checkCopies(const std::string& bytes, const juce::String& s, const std::string& other)
{
    for (const size_t n : {bytes.size(), bytes.size() / 2})
        require(juce::CharPointer_UTF8::isValidString(bytes.data(), static_cast<int>(n)) == wellFormed(bytes, n),
                "isValidString disagrees with the table of well-formed sequences");

    // The characters as read, each with the bytes it was read from.
    std::vector<std::string> chars;
    std::vector<juce::juce_wchar> values;
    for (auto p = s.getCharPointer(); p.isNotEmpty();)
    {
        const auto* start = p.getAddress();
        values.push_back(p.getAndAdvance());
        chars.emplace_back(start, static_cast<const char*>(p.getAddress()));
    }

    std::string upper, lower;
    for (size_t i = 0; i < chars.size(); ++i)
    {
        const bool readAlone = chars[i].size() == 1 && values[i] >= 0x80;
        upper += readAlone ? chars[i] : utf8Of(juce::CharacterFunctions::toUpperCase(values[i]));
        lower += readAlone ? chars[i] : utf8Of(juce::CharacterFunctions::toLowerCase(values[i]));
    }
    require(bytesOf(s.toUpperCase()) == upper && bytesOf(s.toLowerCase()) == lower,
            "case mapping changes a character it does not map");

    const auto half = chars.size() / 2;
    std::string firstHalf;
    for (size_t i = 0; i < half; ++i)
        firstHalf += chars[i];
    juce::String appended("x");
    appended.append(s, half);
    require(bytesOf(appended) == "x" + firstHalf, "append with a count of characters changes their bytes");

    // ASCII characters of the second text to edit with.
    std::string set;
    for (const char c : other)
        if (c > 0 && set.find(c) == std::string::npos)
            set += c;
    if (set.empty())
        set = "a";

    const char from = set[0], to = set.back() == from ? '_' : set.back();
    std::string replaced = bytes, removed, retained;
    std::replace(replaced.begin(), replaced.end(), from, to);
    for (const char c : bytes)
        (set.find(c) == std::string::npos ? removed : retained) += c;

    const juce::String setText(set.c_str());
    require(bytesOf(s.replaceCharacter(from, to)) == replaced, "replaceCharacter changes other bytes");
    require(bytesOf(s.replaceCharacters(juce::String::charToString(from), juce::String::charToString(to))) == replaced,
            "replaceCharacters changes other bytes");
    require(bytesOf(s.removeCharacters(setText)) == removed, "removeCharacters changes other bytes");
    require(bytesOf(s.retainCharacters(setText)) == retained, "retainCharacters changes the bytes it keeps");

    std::string legal;
    for (const char c : bytes)
        if (std::string("\"#@,;:<>*^|?\\/").find(c) == std::string::npos)
            legal += c;
    if (juce::String(juce::CharPointer_UTF8(legal.c_str())).length() <= 128)
        require(bytesOf(juce::File::createLegalFileName(s)) == legal, "createLegalFileName changes the bytes it keeps");

    // Through UTF-32 each character is kept, if not its bytes.
    std::vector<juce::juce_wchar> throughUtf32;
    const juce::String madeBack(s.toUTF32());
    for (auto p = madeBack.getCharPointer(); p.isNotEmpty();)
        throughUtf32.push_back(p.getAndAdvance());
    require(throughUtf32 == values, "a text through UTF-32 reads as other characters");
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

// The comparisons' fast paths (bytes first, ASCII at once, the walk from
// where the strings part) against a slow reference made here from the
// definition: decode both texts by the table of well-formed UTF-8 (any
// other byte is its own Latin-1 character), compare them character by
// character, and where they read the same, compare the bytes; case-blind,
// characters equal but for case, and where all are, the first character
// read from a byte of its own in one text only.
namespace reference
{
struct Character
{
    juce::juce_wchar c;
    bool fromOneByte;
};

// The length of the well-formed sequence at `at`, or 1.
size_t sequenceLength(const std::string& s, size_t at)
{
    const auto byte = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    const auto lead = byte(at);
    const auto inRange = [&](size_t i, unsigned lo, unsigned hi) { return byte(i) >= lo && byte(i) <= hi; };
    if (lead >= 0xc2 && lead <= 0xdf)
        return inRange(at + 1, 0x80, 0xbf) ? 2 : 1;
    if (lead >= 0xe0 && lead <= 0xef)
    {
        const unsigned lo = lead == 0xe0 ? 0xa0 : 0x80, hi = lead == 0xed ? 0x9f : 0xbf;
        return inRange(at + 1, lo, hi) && inRange(at + 2, 0x80, 0xbf) ? 3 : 1;
    }
    if (lead >= 0xf0 && lead <= 0xf4)
    {
        const unsigned lo = lead == 0xf0 ? 0x90 : 0x80, hi = lead == 0xf4 ? 0x8f : 0xbf;
        return inRange(at + 1, lo, hi) && inRange(at + 2, 0x80, 0xbf) && inRange(at + 3, 0x80, 0xbf) ? 4 : 1;
    }
    return 1;
}

std::vector<Character> decode(const std::string& s)
{
    std::vector<Character> text;
    for (size_t at = 0; at < s.size();)
    {
        const auto n = sequenceLength(s, at);
        const auto lead = static_cast<unsigned char>(s[at]);
        juce::juce_wchar c = n == 1 ? lead : lead & (0x7fu >> n);
        for (size_t i = 1; i < n; ++i)
            c = (c << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3fu);
        text.push_back({c, n == 1 && lead >= 0x80});
        at += n;
    }
    return text;
}

// -1, 0 or 1 where the texts differ; else the bytes' order, whose size is
// only a sign (returned as 2 or -2 to tell the two apart).
int compare(const std::string& a, const std::string& b)
{
    const auto x = decode(a), y = decode(b);
    for (size_t i = 0;; ++i)
    {
        const auto c1 = i < x.size() ? x[i].c : 0, c2 = i < y.size() ? y[i].c : 0;
        if (c1 != c2)
            return c1 < c2 ? -1 : 1;
        if (c1 == 0)
            break;
    }
    return a == b ? 0 : (a < b ? -2 : 2);
}

int compareIgnoreCase(const std::string& a, const std::string& b)
{
    const auto x = decode(a), y = decode(b);
    for (size_t i = 0;; ++i)
    {
        const auto c1 = i < x.size() ? x[i].c : 0, c2 = i < y.size() ? y[i].c : 0;
        if (c1 != c2)
        {
            const auto u1 = juce::CharacterFunctions::toUpperCase(c1), u2 = juce::CharacterFunctions::toUpperCase(c2);
            if (u1 != u2)
                return u1 < u2 ? -1 : 1;
        }
        if (c1 == 0)
            break;
    }
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i].fromOneByte != y[i].fromOneByte)
            return x[i].fromOneByte ? 1 : -1;
    return 0;
}

void require(bool holds, const char* what, const std::string& a, const std::string& b)
{
    if (!holds)
    {
        const auto print = [](const std::string& text) {
            for (const auto c : text)
                std::fprintf(stderr, "\\x%02x", static_cast<unsigned char>(c));
        };
        std::fprintf(stderr, "path_text_fuzz: %s, between \"", what);
        print(a);
        std::fprintf(stderr, "\" and \"");
        print(b);
        std::fprintf(stderr, "\"\n");
        std::abort();
    }
}

// Every forward walk reads the characters the table gives.
void checkWalk(const std::string& s)
{
    const auto expected = decode(s);
    const auto text = stringOf(s);
    auto p = text.getCharPointer();
    for (const auto& character : expected)
    {
        auto stepped = p;
        ++stepped;
        require(*p == character.c, "operator* reads another character than the table", s, s);
        require(p.getAndAdvance() == character.c, "getAndAdvance reads another character than the table", s, s);
        require(stepped == p, "operator++ steps over other bytes than getAndAdvance", s, s);
    }
    require(p.isEmpty() && text.getCharPointer().length() == expected.size(), "the walk ends elsewhere", s, s);
}

int sign(int x)
{
    return (x > 0) - (x < 0);
}

void checkPair(const std::string& a, const std::string& b)
{
    const auto sa = stringOf(a), sb = stringOf(b);
    const juce::StringRef rb(sb);
    const auto expected = compare(a, b);
    const auto order = sign(expected);
    const auto exact = [&](int got) { return expected == 2 || expected == -2 ? sign(got) == order : got == expected; };

    require(exact(sa.compare(sb)) && exact(sa.compare(b.c_str())), "compare is not the reference order", a, b);
    require((sa == sb) == (order == 0) && (sa != sb) == (order != 0) && (sa == b.c_str()) == (order == 0)
                && (sa != b.c_str()) == (order != 0) && (sa == rb) == (order == 0) && (sa != rb) == (order != 0)
                && (sa == juce::CharPointer_UTF8(b.c_str())) == (order == 0)
                && (sa != juce::CharPointer_UTF8(b.c_str())) == (order != 0),
            "== or != is not the reference order", a, b);
    require((sa < rb) == (order < 0) && (sa <= rb) == (order <= 0) && (sa > rb) == (order > 0)
                && (sa >= rb) == (order >= 0),
            "<, <=, > or >= is not the reference order", a, b);

    const auto caseBlind = compareIgnoreCase(a, b);
    require(sa.compareIgnoreCase(sb) == caseBlind, "compareIgnoreCase is not the reference order", a, b);
    require(sa.equalsIgnoreCase(sb) == (caseBlind == 0) && sa.equalsIgnoreCase(rb) == (caseBlind == 0)
                && sa.equalsIgnoreCase(b.c_str()) == (caseBlind == 0),
            "equalsIgnoreCase is not the reference order", a, b);

    // The natural order's own walk is not checked here; where it finds two
    // texts alike, the orders above decide.
    const auto natural = sa.compareNatural(sb, true);
    require((natural == 0) == (order == 0), "the natural order calls different bytes equal", a, b);
    require(sa.compareNatural(sb, false) != 0 || caseBlind == 0,
            "the case-blind natural order calls texts equal that differ in more than case", a, b);
}

// The pair as it comes, and pairs that share a beginning and part where the
// second text begins, or in the middle of the first.
void checkComparisons(const std::string& a, const std::string& b)
{
    checkWalk(a);
    checkWalk(b);
    checkPair(a, b);
    checkPair(b, a);
    checkPair(a + a, a + b);
    checkPair(a + b, a + a);
    checkPair(a.substr(0, a.size() / 2) + b, a);
    checkPair(a, a.substr(0, a.size() / 2) + b);
}
} // namespace reference

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Case mapping maps letters past ASCII only in a locale that has them.
    static const bool localeSet = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    require(localeSet, "no C.UTF-8 locale");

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
    checkCopies(a, sa, b);
    checkPath(a, b);
    checkMadeFromBytes(input);
    reference::checkComparisons(a, b);
    return 0;
}
