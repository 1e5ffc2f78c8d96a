// Every framework function that the string patch changes, or that goes
// through one it changes, run on random valid UTF-8: names made mostly of
// ASCII letters of both cases, digits, '/', '.', '~', '\', '%', '+' and
// spaces, with characters of two, three and four bytes among them, paired
// with a second text that is equal, equal but for case, a part of the
// first, the first with a character changed or added, or unrelated. The
// build compiles this source twice, against the patched modules and
// against Debian's unpatched juce_core; bench/juce-text-differential.sh
// runs both on the same cases and names every result that differs.
//
//   juce_text_differential SEED COUNT          one line per case: its number,
//                                              a hash of all its results and
//                                              a short hash of each result
//   juce_text_differential SEED COUNT CASE     that case's texts and results,
//                                              one result a line, in full
//
// The first line of the listing names the results, between tabs, in the
// order of the short hashes. Both builds make the same cases from the same seed.

#include <juce_core/juce_core.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Random = std::mt19937_64;

// Returns a value in [0, n) from one draw of the generator; n must not be zero, and every caller
// here passes at least 1.
size_t pick(Random& random, size_t n)
{
    return static_cast<size_t>(random() % n);
}

// Encodes one code point as UTF-8, choosing one to four bytes by range; for example 0xe9 is below
// 0x800, so it becomes 0xc0|(0xe9>>6) = 0xc3 and 0x80|(0xe9&0x3f) = 0xa9.
std::string encode(uint32_t c)
{
    std::string out;
    if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0x800)
    {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    else
    {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
    return out;
}

// Characters beyond ASCII that have a case partner, of each length.
const uint32_t kCasePairs[] = {
    0xe9,    0xc9,    0xdf,    0xff,    0x178,   0xf1,    0xd1,    0xf8,    0xd8,    0x3b1,   0x391,
    0x430,   0x410,   0x44f,   0x42f,   0x1e01,  0x1e00,  0x2170,  0x2160,  0xff41,  0xff21,  0x10428, 0x10400,
};

// Chooses a character kind from a draw of 0 to 99: 33 ASCII letters, 10 digits, 22 specials, 2 tab
// or newline, 7 cased non-ASCII characters, 10 two-byte, 10 three-byte and 6 four-byte code
// points; none of these is 0, so the encoded text never holds a null byte.
uint32_t randomCharacter(Random& random)
{
    const auto kind = pick(random, 100);
    if (kind < 33)
        return static_cast<uint32_t>((pick(random, 2) ? 'a' : 'A') + pick(random, 26));
    if (kind < 43)
        return static_cast<uint32_t>('0' + pick(random, 10));
    if (kind < 65)
    {
        // Twelve characters, with space, '/' and '.' each listed twice, so those three come up
        // twice as often as the others.
        static const char specials[] = "/.~\\%+  -_/.";
        return static_cast<uint8_t>(specials[pick(random, sizeof(specials) - 1)]);
    }
    if (kind < 67)
        return pick(random, 2) ? '\t' : '\n';
    if (kind < 74)
        return kCasePairs[pick(random, std::size(kCasePairs))];
    if (kind < 84)
        return static_cast<uint32_t>(0x80 + pick(random, 0x800 - 0x80));
    if (kind < 94)
    {
        uint32_t c;
        // Redraws until the value falls outside 0xd800 to 0xdfff, since those surrogate values are
        // not characters and their encoding would not be valid UTF-8.
        do
            c = static_cast<uint32_t>(0x800 + pick(random, 0x10000 - 0x800));
        while (c >= 0xd800 && c <= 0xdfff);
        return c;
    }
    // Four-byte range, from 0x10000 up to 0x10ffff inclusive.
    return static_cast<uint32_t>(0x10000 + pick(random, 0x110000 - 0x10000));
}

std::vector<uint32_t> randomText(Random& random)
{
    // One text in twenty gets a length from 0 to 119, the rest from 0 to 27; a length of 0 gives
    // an empty text.
    const auto length = pick(random, 20) == 0 ? pick(random, 120) : pick(random, 28);
    std::vector<uint32_t> text;
    for (size_t i = 0; i < length; ++i)
        text.push_back(randomCharacter(random));
    return text;
}

std::string bytesOf(const std::vector<uint32_t>& text)
{
    std::string out;
    for (const auto c : text)
        out += encode(c);
    return out;
}

// The second text of a case, made from the first.
std::vector<uint32_t> secondText(Random& random, const std::vector<uint32_t>& first)
{
    auto text = first;
    // Drawn before the kind is chosen, so it is always a valid index when the first text is not
    // empty, and 0 when it is.
    const auto at = first.empty() ? 0 : pick(random, first.size());
    // Nine kinds: unrelated, equal, case changed, a prefix, a run taken from inside, one character
    // replaced, one to four characters appended, a single character, and (the default, 8) empty.
    switch (pick(random, 9))
    {
        case 0: return randomText(random);
        case 1: return text;
        case 2:
            // Each ASCII letter has its case flipped with even chance by toggling bit 0x20, as 'a'
            // (0x61) becomes 'A' (0x41); each non-ASCII character is upper-cased with even chance.
            for (auto& c : text)
                if (c < 0x80 && std::isalpha(static_cast<int>(c)) && pick(random, 2))
                    c ^= 0x20;
                else if (c >= 0x80 && pick(random, 2))
                    c = static_cast<uint32_t>(juce::CharacterFunctions::toUpperCase(static_cast<juce::juce_wchar>(c)));
            return text;
        // The first `at` characters; since `at` is below the size, the prefix is always shorter
        // than the first text, and empty when `at` is 0.
        case 3: return {first.begin(), first.begin() + static_cast<long>(at)};
        case 4:
        {
            // A length from 0 to size - at keeps the run inside the text; with 5 characters and
            // `at` 2 it is 0 to 3 long.
            const auto length = first.empty() ? 0 : pick(random, first.size() - at + 1);
            return {first.begin() + static_cast<long>(at), first.begin() + static_cast<long>(at + length)};
        }
        case 5:
            // Guarded because `at` is 0 for an empty text, which has no element to replace.
            if (!text.empty())
                text[at] = randomCharacter(random);
            return text;
        case 6:
            for (auto n = pick(random, 4) + 1; n > 0; --n)
                text.push_back(randomCharacter(random));
            return text;
        case 7:
            if (first.empty())
                return {};
            return {first[at]};
        default: return {};
    }
}

// A result as text: printable ASCII as it is, a backslash doubled, any
// other byte as \x and two hex digits.
std::string shown(const std::string& bytes)
{
    // The doubled backslash keeps a real backslash apart from the start of a \x escape, so each
    // shown form maps back to one byte sequence.
    std::string out;
    char hex[8];
    for (const auto c : bytes)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\')
            out += "\\\\";
        else if (byte >= 0x20 && byte < 0x7f)
            out += c;
        else
        {
            // Writes backslash, 'x' and two hex digits, so byte 0xc3 shows as \xc3; five
            // characters with the terminator fit in hex.
            std::snprintf(hex, sizeof(hex), "\\x%02x", byte);
            out += hex;
        }
    }
    return out;
}

std::string shown(const juce::String& s)
{
    return "\"" + shown(std::string(s.toRawUTF8())) + "\"";
}

struct Results
{
    // Kept in the order of the add calls, which the header line, the running hash and the short
    // hashes all follow; the names are string literals, so the pointers stay valid.
    std::vector<std::pair<const char*, std::string>> all;

    void add(const char* name, const std::string& value) { all.emplace_back(name, value); }
    void add(const char* name, const juce::String& value) { add(name, shown(value)); }
    void add(const char* name, int value) { add(name, std::to_string(value)); }
    void add(const char* name, bool value) { add(name, std::string(value ? "true" : "false")); }
    void add(const char* name, size_t value) { add(name, std::to_string(value)); }
    // Shows the count, a colon, then each element quoted, as 2: "x" "y".
    void add(const char* name, const juce::StringArray& array)
    {
        std::string joined = std::to_string(array.size()) + ":";
        for (const auto& s : array)
            joined += " " + shown(s);
        add(name, joined);
    }
};

// Returns the count copyToUTF8 reports, a colon, and the whole buffer with its guard; a buffer of
// size 0 is only the four guard bytes.
std::string copiedInto(const juce::String& s, size_t size)
{
    // A buffer of `size` bytes followed by guard bytes; the guard shows a
    // write past the room given.
    std::vector<char> buffer(size + 4, '\x55');
    const auto written = s.copyToUTF8(buffer.data(), size);
    return std::to_string(written) + ":" + shown(std::string(buffer.begin(), buffer.end()));
}

juce::String stringOf(const std::string& bytes)
{
    // Read up to the first null byte; the generated texts hold none, so the whole text is taken.
    return juce::String(juce::CharPointer_UTF8(bytes.c_str()));
}

// The byte offset of character `index` (or the end).
size_t byteOffset(const std::string& bytes, size_t index)
{
    // Steps one character at a time by moving past a lead byte and then every continuation byte
    // (top bits 10); for "a", 0xc3, 0xa9, "b" and index 2 it returns 3, the start of "b". An index
    // past the last character returns the byte count.
    size_t at = 0;
    for (size_t i = 0; i < index && at < bytes.size(); ++i)
    {
        ++at;
        while (at < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0xc0) == 0x80)
            ++at;
    }
    return at;
}

// A file path that names itself from the root, where isAChildOf ends.
bool rooted(const juce::File& f)
{
    // Used with && below, so isAChildOf is only called for paths that start at '/'.
    return f.getFullPathName().startsWithChar('/');
}

// Computes every result for one case in a fixed order; `random` is the case's own generator, so
// the draws made here never move the main sequence that builds later cases.
Results run(const std::string& bytesA, const std::string& bytesB, size_t numCharsA, Random& random)
{
    Results r;
    const auto a = stringOf(bytesA);
    const auto b = stringOf(bytesB);
    const juce::StringRef refA(a), refB(b);
    // (toUTF16, toUTF32 and toWideCharPointer grow the string's own buffer
    // to hold the converted text, moving it: so they work on strings of their
    // own, and the StringRefs above stay valid.)
    const char* rawB = bytesB.c_str();
    // c is the first character of b and d the last of a, with '/' and '.' when the text is empty,
    // so the character functions always get a real character.
    const auto c = b.isEmpty() ? juce::juce_wchar('/') : b[0];
    const auto d = a.isEmpty() ? juce::juce_wchar('.') : a.getLastCharacter();
    // i and j range from 0 to the character count plus one, so they can fall inside a, exactly at
    // its end, or one past it.
    const auto i = static_cast<int>(pick(random, numCharsA + 2));
    const auto j = static_cast<int>(pick(random, numCharsA + 2));

    // Comparisons, both ways.
    r.add("a==b", a == b);
    r.add("a!=b", a != b);
    r.add("a.compare(b)", a.compare(b));
    r.add("b.compare(a)", b.compare(a));
    r.add("a.compare(char*)", a.compare(rawB));
    r.add("a==char*", a == rawB);
    r.add("a!=char*", a != rawB);
    r.add("a==StringRef", a == refB);
    r.add("a!=StringRef", a != refB);
    r.add("a<StringRef", a < refB);
    r.add("a<=StringRef", a <= refB);
    r.add("a>StringRef", a > refB);
    r.add("a>=StringRef", a >= refB);
    r.add("StringRef==a", refB == a);
    r.add("StringRef!=a", refB != a);
    r.add("StringRef<a", refB < a);
    r.add("StringRef<=a", refB <= a);
    r.add("StringRef>a", refB > a);
    r.add("StringRef>=a", refB >= a);
    r.add("StringRef==StringRef", refA == refB);
    r.add("StringRef!=StringRef", refA != refB);
    r.add("a==CharPointer_UTF8", a == juce::CharPointer_UTF8(rawB));
    r.add("a!=CharPointer_UTF8", a != juce::CharPointer_UTF8(rawB));
    r.add("a==wchar_t*", a == stringOf(bytesB).toWideCharPointer());
    r.add("a.compare(wchar_t*)", a.compare(stringOf(bytesB).toWideCharPointer()));
    r.add("a==CharPointer_UTF16", a == stringOf(bytesB).toUTF16());
    r.add("a==CharPointer_UTF32", a == stringOf(bytesB).toUTF32());
    r.add("compareIgnoreCase", a.compareIgnoreCase(b));
    r.add("equalsIgnoreCase", a.equalsIgnoreCase(b));
    r.add("equalsIgnoreCase(StringRef)", a.equalsIgnoreCase(refB));
    r.add("equalsIgnoreCase(char*)", a.equalsIgnoreCase(rawB));
    r.add("equalsIgnoreCase(wchar_t*)", a.equalsIgnoreCase(stringOf(bytesB).toWideCharPointer()));
    r.add("compareNatural", a.compareNatural(b));
    r.add("compareNatural(case)", a.compareNatural(b, true));
    r.add("b.compareNatural(a)", b.compareNatural(a));
    r.add("CharPointer.compare", a.getCharPointer().compare(b.getCharPointer()));
    r.add("CharPointer.compareIgnoreCase", a.getCharPointer().compareIgnoreCase(b.getCharPointer()));
    r.add("CharPointer.compareUpTo", a.getCharPointer().compareUpTo(b.getCharPointer(), 3));
    r.add("CharPointer.indexOf", a.getCharPointer().indexOf(b.getCharPointer()));
    r.add("CharPointer.length", a.getCharPointer().length());
    r.add("CharPointer.lengthUpTo", a.getCharPointer().lengthUpTo(static_cast<size_t>(j)));
    // The index is clamped to the length, so at most the position of the terminator is read.
    r.add("CharPointer[i]", static_cast<int>(a.getCharPointer()[std::min(i, a.length())]));
    // Walks back from the terminator with the pointer's decrement, recording each code point
    // followed by a comma, so stepping backwards over multi-byte characters is checked; an empty a
    // gives an empty result.
    r.add("CharPointer back", [&] {
        std::string steps;
        for (auto p = a.getCharPointer().findTerminatingNull(); p.getAddress() > a.getCharPointer().getAddress();)
            steps += std::to_string(static_cast<int>(*--p)) + ",";
        return steps;
    }());

    // Searching.
    r.add("indexOf", a.indexOf(b));
    r.add("indexOf(i)", a.indexOf(i, b));
    r.add("lastIndexOf", a.lastIndexOf(b));
    r.add("indexOfIgnoreCase", a.indexOfIgnoreCase(b));
    r.add("indexOfIgnoreCase(i)", a.indexOfIgnoreCase(i, b));
    r.add("lastIndexOfIgnoreCase", a.lastIndexOfIgnoreCase(b));
    r.add("indexOfChar", a.indexOfChar(c));
    r.add("indexOfChar(i)", a.indexOfChar(i, c));
    r.add("lastIndexOfChar", a.lastIndexOfChar(c));
    r.add("indexOfAnyOf", a.indexOfAnyOf(b));
    r.add("indexOfAnyOf(i, case)", a.indexOfAnyOf(b, i, true));
    r.add("lastIndexOfAnyOf", a.lastIndexOfAnyOf(b));
    r.add("lastIndexOfAnyOf(case)", a.lastIndexOfAnyOf(b, true));
    r.add("contains", a.contains(b));
    r.add("containsIgnoreCase", a.containsIgnoreCase(b));
    r.add("containsChar", a.containsChar(c));
    r.add("containsAnyOf", a.containsAnyOf(b));
    r.add("containsOnly", a.containsOnly(b));
    r.add("containsWholeWord", a.containsWholeWord(b));
    r.add("indexOfWholeWord", a.indexOfWholeWord(b));
    r.add("indexOfWholeWordIgnoreCase", a.indexOfWholeWordIgnoreCase(b));
    r.add("startsWith", a.startsWith(b));
    r.add("startsWithIgnoreCase", a.startsWithIgnoreCase(b));
    r.add("endsWith", a.endsWith(b));
    r.add("endsWithIgnoreCase", a.endsWithIgnoreCase(b));
    r.add("startsWithChar", a.startsWithChar(c));
    r.add("endsWithChar", a.endsWithChar(c));
    // The pattern puts b between two stars and matches with case; the next one appends "*?" to b
    // and ignores case, so it needs at least one character after b.
    r.add("matchesWildcard", a.matchesWildcard("*" + b + "*", false));
    r.add("matchesWildcard(case-blind)", a.matchesWildcard(b + "*?", true));
    r.add("fromFirstOccurrenceOf", a.fromFirstOccurrenceOf(b, false, false));
    r.add("fromFirstOccurrenceOf(incl, case-blind)", a.fromFirstOccurrenceOf(b, true, true));
    r.add("fromLastOccurrenceOf", a.fromLastOccurrenceOf(b, false, false));
    r.add("fromLastOccurrenceOf(incl, case-blind)", a.fromLastOccurrenceOf(b, true, true));
    r.add("upToFirstOccurrenceOf", a.upToFirstOccurrenceOf(b, false, false));
    r.add("upToFirstOccurrenceOf(incl, case-blind)", a.upToFirstOccurrenceOf(b, true, true));
    r.add("upToLastOccurrenceOf", a.upToLastOccurrenceOf(b, false, false));
    r.add("upToLastOccurrenceOf(incl, case-blind)", a.upToLastOccurrenceOf(b, true, true));

    // Parts and lengths.
    r.add("length", a.length());
    r.add("getNumBytesAsUTF8", a.getNumBytesAsUTF8());
    r.add("getLastCharacter", static_cast<int>(a.getLastCharacter()));
    r.add("a[i]", static_cast<int>(a[std::min(i, a.length())]));
    r.add("substring(i, j)", a.substring(i, j));
    r.add("substring(i)", a.substring(i));
    r.add("dropLastCharacters", a.dropLastCharacters(i));
    r.add("getLastCharacters", a.getLastCharacters(i));
    r.add("trim", a.trim());
    r.add("trimStart", a.trimStart());
    r.add("trimEnd", a.trimEnd());
    r.add("trimCharactersAtStart", a.trimCharactersAtStart(b));
    r.add("trimCharactersAtEnd", a.trimCharactersAtEnd(b));
    r.add("initialSectionContainingOnly", a.initialSectionContainingOnly(b));
    r.add("initialSectionNotContaining", a.initialSectionNotContaining(b));
    // Advances the pointer by the clamped index and copies from there to the end.
    r.add("getCharPointer+i", juce::String(a.getCharPointer() + std::min(i, a.length())));
    // Given i as the character limit, which may exceed a's length.
    r.add("String(CharPointer, maxChars)", juce::String(a.getCharPointer(), static_cast<size_t>(i)));

    // Changing.
    r.add("replace", a.replace(b, "x/y"));
    r.add("replace(case-blind)", a.replace(b, juce::String(juce::CharPointer_UTF8("\xc3\xa9~")), true));
    r.add("replaceFirstOccurrenceOf", a.replaceFirstOccurrenceOf(b, "%"));
    r.add("replaceSection", a.replaceSection(i, j, b));
    r.add("replaceCharacter", a.replaceCharacter(c, d));
    r.add("replaceCharacters", a.replaceCharacters(b, b.toUpperCase()));
    r.add("removeCharacters", a.removeCharacters(b));
    r.add("retainCharacters", a.retainCharacters(b));
    r.add("toUpperCase", a.toUpperCase());
    r.add("toLowerCase", a.toLowerCase());
    r.add("a+b", a + b);
    r.add("a+=b", [&] {
        auto s = a;
        s += b;
        return s;
    }());
    r.add("append(b, i)", [&] {
        auto s = a;
        s.append(b, static_cast<size_t>(i));
        return s;
    }());
    // Pads to j characters; the second pads with code point 0xe9, which takes two bytes in UTF-8,
    // so the padding's byte count differs from its character count.
    r.add("paddedLeft", a.paddedLeft('~', j));
    r.add("paddedRight", a.paddedRight(static_cast<juce::juce_wchar>(0xe9), j));
    r.add("quoted", a.quoted());
    r.add("unquoted", a.unquoted());
    r.add("repeatedString", juce::String::repeatedString(b, 3));

    // Bytes in and out.
    const std::pair<const char*, size_t> copies[] = {
        {"copyToUTF8(0)", 0},
        {"copyToUTF8(1)", 1},
        {"copyToUTF8(2)", 2},
        {"copyToUTF8(3)", 3},
        {"copyToUTF8(half)", bytesA.size() / 2},
        {"copyToUTF8(bytes)", bytesA.size()},
        {"copyToUTF8(bytes+1)", bytesA.size() + 1},
        {"copyToUTF8(bytes+7)", bytesA.size() + 7},
    };
    // Sizes 0 to 3, half, exact, one more and seven more than a's byte count; the half size can
    // end inside a multi-byte character.
    for (const auto& [name, size] : copies)
        r.add(name, copiedInto(a, size));
    // Called with no buffer and a size of 0, so its result is the count reported without any copy.
    r.add("copyToUTF8(nullptr)", a.copyToUTF8(nullptr, 0));
    r.add("copyToUTF16", [&] {
        // The buffer holds more units than the limit passed below allows, filled with 0x5555 so
        // untouched units are known.
        std::vector<juce::CharPointer_UTF16::CharType> buffer(static_cast<size_t>(a.length() + 1) * 2 + 4, 0x5555);
        // The limit is in bytes: length*2+2 bytes are length+1 UTF-16 units, enough only when no
        // character needs a surrogate pair.
        const auto written = a.copyToUTF16(buffer.data(), static_cast<size_t>(a.length()) * 2 + 2);
        return std::to_string(written) + ":" + shown(juce::String(juce::CharPointer_UTF16(buffer.data())));
    }());
    r.add("toUTF16 round trip", juce::String(stringOf(bytesA).toUTF16()));
    r.add("toUTF32 round trip", juce::String(stringOf(bytesA).toUTF32()));
    r.add("wchar_t round trip", juce::String(stringOf(bytesA).toWideCharPointer()));
    r.add("toStdString", shown(a.toStdString()));
    r.add("getBytesRequiredFor", juce::CharPointer_UTF8::getBytesRequiredFor(a.getCharPointer()));
    // Checked on all of a's bytes and on the first half, which can end inside a character.
    r.add("isValidString", juce::CharPointer_UTF8::isValidString(bytesA.c_str(), static_cast<int>(bytesA.size())));
    r.add("isValidString(part)",
          juce::CharPointer_UTF8::isValidString(bytesA.c_str(), static_cast<int>(bytesA.size() / 2)));
    // The byte offset of character i, so the constructors below are cut on a character edge, or at
    // the end when i is past the last character.
    const auto cut = byteOffset(bytesA, static_cast<size_t>(i));
    r.add("String(std::string)", juce::String(bytesA));
    r.add("String(char*, size_t)", juce::String(bytesA.c_str(), cut));
    r.add("String(start, end)", juce::String(juce::CharPointer_UTF8(bytesA.c_str()),
                                             juce::CharPointer_UTF8(bytesA.c_str() + cut)));
    r.add("fromUTF8(length)", juce::String::fromUTF8(bytesA.c_str(), static_cast<int>(cut)));
    r.add("fromUTF8", juce::String::fromUTF8(bytesA.c_str()));
    r.add("createStringFromData", juce::String::createStringFromData(bytesA.data(), static_cast<int>(bytesA.size())));
    // The same bytes behind a UTF-8 byte-order mark, so createStringFromData gets both its plain
    // and its marked input.
    const auto withMark = "\xef\xbb\xbf" + bytesA;
    r.add("createStringFromData(BOM)",
          juce::String::createStringFromData(withMark.data(), static_cast<int>(withMark.size())));
    r.add("MemoryOutputStream::toString", [&] {
        // Writes a's raw bytes and lets the stream build the string from them.
        juce::MemoryOutputStream out;
        out.write(bytesA.data(), bytesA.size());
        return out.toString();
    }());
    r.add("OutputStream<<StringRef", [&] {
        // Streams a as a StringRef and then b as a String; the shown result is the raw bytes the
        // stream holds.
        juce::MemoryOutputStream out;
        out << refA << b;
        return shown(std::string(static_cast<const char*>(out.getData()), out.getDataSize()));
    }());
    r.add("writeString", [&] {
        juce::MemoryOutputStream out;
        out.writeString(a);
        return shown(std::string(static_cast<const char*>(out.getData()), out.getDataSize()));
    }());
    r.add("JSON::toString", juce::JSON::toString(juce::var(a)));
    // Writes a as a var to a binary stream and reads it back, so the result shows what survives
    // the round trip.
    r.add("var round trip", [&] {
        juce::MemoryOutputStream out;
        juce::var(a).writeToStream(out);
        juce::MemoryInputStream in(out.getData(), out.getDataSize(), false);
        return juce::var::readFromStream(in).toString();
    }());

    // Lists and pools.
    juce::StringArray tokens;
    // Splits a at any character of b, treating both quote marks as quotes.
    tokens.addTokens(a, b, "\"'");
    r.add("addTokens(b)", tokens);
    juce::StringArray words;
    words.addTokens(a, false);
    r.add("addTokens(whitespace)", words);
    juce::StringArray parts;
    // Split at space, '/' and '.', with no quote characters; b and a are then added so the list
    // holds an entry equal to b for the lookups and removals below.
    parts.addTokens(a, " /.", "");
    parts.add(b);
    parts.add(a);
    r.add("addTokens(' /.')", parts);
    juce::StringArray lines;
    lines.addLines(a);
    r.add("addLines", lines);
    r.add("StringArray::contains", parts.contains(b));
    r.add("StringArray::contains(case-blind)", parts.contains(b.toUpperCase(), true));
    r.add("StringArray::indexOf", parts.indexOf(b));
    r.add("StringArray::indexOf(case-blind)", parts.indexOf(b.toLowerCase(), true));
    r.add("StringArray::joinIntoString", parts.joinIntoString("/"));
    {
        // Each test starts from a fresh copy of parts, except the sorts and the final trim, which
        // act one after another on the same list.
        auto list = parts;
        list.removeDuplicates(false);
        r.add("StringArray::removeDuplicates", list);
        list = parts;
        list.removeDuplicates(true);
        r.add("StringArray::removeDuplicates(case-blind)", list);
        list = parts;
        // The upper-cased b is tested first and the lower-cased b case-blind after it, on the same
        // list, and removeString(b) then acts on the list these calls left.
        r.add("StringArray::addIfNotAlreadyThere", list.addIfNotAlreadyThere(b.toUpperCase()));
        r.add("StringArray::addIfNotAlreadyThere(case-blind)", list.addIfNotAlreadyThere(b.toLowerCase(), true));
        list.removeString(b);
        r.add("StringArray::removeString", list);
        list = parts;
        list.removeString(b.toUpperCase(), true);
        r.add("StringArray::removeString(case-blind)", list);
        list = parts;
        list.sort(false);
        r.add("StringArray::sort", list);
        list.sort(true);
        r.add("StringArray::sort(case-blind)", list);
        list.sortNatural();
        r.add("StringArray::sortNatural", list);
        list.removeEmptyStrings();
        list.trim();
        r.add("StringArray::trim", list);
    }
    {
        juce::StringPool pool;
        // The same text pooled from a String, a StringRef and a char pointer; "same" or "two"
        // tells whether two of them share one pooled buffer, which for a and b is the case only
        // when the pool treats their texts as one.
        const auto pooledA = pool.getPooledString(a);
        const auto pooledB = pool.getPooledString(refB);
        const auto pooledRaw = pool.getPooledString(rawB);
        r.add("StringPool", shown(pooledA) + " " + shown(pooledB) + " "
                                + (pooledA.getCharPointer() == pooledB.getCharPointer() ? "same" : "two")
                                + (pooledB.getCharPointer() == pooledRaw.getCharPointer() ? " same" : " two"));
    }

    // Files and file URLs.
    const juce::File folder("/m");
    const juce::File fileA(stringOf("/m/" + bytesA));
    const juce::File fileB(stringOf("/m/" + bytesB));
    r.add("File", fileA.getFullPathName());
    r.add("getFileName", fileA.getFileName());
    r.add("getFileNameWithoutExtension", fileA.getFileNameWithoutExtension());
    r.add("getFileExtension", fileA.getFileExtension());
    r.add("hasFileExtension", fileA.hasFileExtension(b));
    r.add("withFileExtension", fileA.withFileExtension(b).getFullPathName());
    r.add("getParentDirectory", fileA.getParentDirectory().getFullPathName());
    const auto child = fileA.getChildFile(b);
    r.add("getChildFile", child.getFullPathName());
    r.add("getSiblingFile", fileA.getSiblingFile(b).getFullPathName());
    // Relative paths are asked both ways between the two files.
    r.add("getRelativePathFrom", fileA.getRelativePathFrom(fileB));
    r.add("getRelativePathFrom(folder)", fileB.getRelativePathFrom(fileA));
    r.add("isAChildOf", rooted(fileA) && fileA.isAChildOf(folder));
    r.add("isAChildOf(b)", rooted(fileB) && fileB.isAChildOf(fileA));
    r.add("getChildFile isAChildOf", rooted(child) && child.isAChildOf(fileA));
    r.add("createLegalFileName", juce::File::createLegalFileName(a));
    r.add("createLegalPathName", juce::File::createLegalPathName(a));
    r.add("URL(File)", juce::URL(fileA).toString(false));
    r.add("URL(File).getLocalFile", juce::URL(fileA).getLocalFile().getFullPathName());
    r.add("URL::getFileName", juce::URL(fileA).getFileName());
    r.add("addEscapeChars", juce::URL::addEscapeChars(a, false));
    r.add("addEscapeChars(parameter)", juce::URL::addEscapeChars(a, true));
    // Escapes a, appends the unescaped b, then unescapes the whole, so b's own '%' and '+'
    // characters are decoded too.
    r.add("removeEscapeChars", juce::URL::removeEscapeChars(juce::URL::addEscapeChars(a, false) + b));
    return r;
}

// 64-bit FNV-1a: each byte is XORed in and then multiplied by the FNV prime; passing h continues a
// hash over several strings.
uint64_t hashOf(const std::string& s, uint64_t h = 14695981039346656037ull)
{
    for (const auto c : s)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

} // namespace

int main(int argc, char** argv)
{
    // Three or four arguments; anything else prints the usage and exits with 2.
    if (argc != 3 && argc != 4)
    {
        std::fprintf(stderr, "usage: %s SEED COUNT [CASE]\n", argv[0]);
        return 2;
    }
    // strtoull gives 0 for text that is not a number, so such a seed or count is taken as 0.
    const auto seed = std::strtoull(argv[1], nullptr, 10);
    const auto count = std::strtoull(argv[2], nullptr, 10);
    // -1 selects the listing; a negative CASE selects it as well.
    const long long only = argc == 4 ? std::strtoll(argv[3], nullptr, 10) : -1;
    Random random(seed);

    for (unsigned long long n = 0; n < count; ++n)
    {
        // Texts are generated for every case up to the chosen one, even those skipped, so case n
        // has the same texts in the listing and alone.
        const auto first = randomText(random);
        const auto second = secondText(random, first);
        const auto bytesA = bytesOf(first), bytesB = bytesOf(second);
        // Seeded from one draw of the main generator before the skip, so the main sequence
        // advances the same way whichever case runs, and run() draws from its own generator.
        Random forCase(random());
        if (only >= 0 && static_cast<unsigned long long>(only) != n)
            continue;

        const auto results = run(bytesA, bytesB, first.size(), forCase);

        if (only >= 0)
        {
            std::printf("case %llu\na: \"%s\"\nb: \"%s\"\n", n, shown(bytesA).c_str(), shown(bytesB).c_str());
            for (const auto& [name, value] : results.all)
                std::printf("%s: %s\n", name, value.c_str());
            // Stops after the chosen case; a CASE at or past COUNT prints nothing and returns 0.
            return 0;
        }

        // The header is built from the first case's names; every case adds the same names in the
        // same order, so one header serves all.
        if (n == 0)
        {
            std::string header = "# case\thash";
            for (const auto& result : results.all)
                header += std::string("\t") + result.first;
            std::puts(header.c_str());
        }

        // The running hash starts from both texts with a null byte between them, so "ab" with "c"
        // differs from "a" with "bc"; the texts themselves never hold a null byte.
        uint64_t all = hashOf(bytesA + '\0' + bytesB);
        std::string line;
        char field[24];
        for (const auto& [name, value] : results.all)
        {
            // Each name and then its value are chained into the running hash, so a change in any
            // value or in the order changes it.
            all = hashOf(value, hashOf(name, all));
            // The short hash is the low 16 bits of the value's own hash, printed as four hex
            // digits after a space.
            std::snprintf(field, sizeof(field), " %04x", static_cast<unsigned>(hashOf(value) & 0xffff));
            line += field;
        }
        // The line holds the case number, the running hash as 16 hex digits and the short hashes
        // in the header's order.
        std::printf("%llu %016llx%s\n", n, static_cast<unsigned long long>(all), line.c_str());
    }
    return 0;
}
