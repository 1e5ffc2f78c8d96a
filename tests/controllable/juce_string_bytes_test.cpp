// The framework's strings made from bytes that are not valid UTF-8, as file
// names are: the string is sized for the bytes it copies (under
// AddressSanitizer a shorter allocation is a reported write past its end)
// and holds them all; every walk over them reads the same characters, none
// of them an ASCII character the bytes do not hold; a path is split at its
// own slashes; and what the file dialog makes of such names (a folder's
// listing, the name box, the file handed back as a URL) names the same file.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{
    struct Name { std::string bytes; const char* why; };

    // Where decoding a row counts other than the bytes it holds, the row is
    // long enough, or cut at such a length, that the string's allocation
    // (rounded up to four bytes) would end before the bytes do if it were
    // sized by decoding them.
    const Name names[] = {
        { "\xf0 a song of a much longer name.wav", "a 4-byte lead before ASCII decodes to zero" },
        { "\xe0 b song of a much longer name.wav", "a 3-byte lead before ASCII, the same" },
        { "\xc0 c song of a much longer name.wav", "a 2-byte lead before ASCII, the same" },
        { "\xf8 d song of a much longer name.wav", "a lead of a form UTF-8 no longer has" },
        { "caf\xe9 of a much longer name.wav", "a lone lead that decodes to a character" },
        { "caf\xe9.wav", "Latin-1's e acute just before the extension" },
        { "abc.wav\xf0", "a 4-byte lead at the end" },
        { "abc.wav\xe0", "a 3-byte lead at the end" },
        { "abc.wav\xc0", "a 2-byte lead at the end" },
        { "x\x80y song of a much longer name.wav", "a lone continuation byte decodes to zero" },
        { "x\xbf\xbf\xbf\xbf song.wav", "lone continuation bytes that decode to characters" },
        { "\xc0\x80 overlong zero of a longer name.wav", "an overlong zero" },
        { "\xc1\xbf\xc1\xbf\xc1\xbf\xc1\xbf.wav", "overlong 2-byte forms, each counted as one byte" },
        { "x\xe0\x80\xafy\xe0\x80\xafz.wav", "overlong 3-byte forms of a slash, between letters" },
        { "x\xf0\x80\x80\xafy\xf0\x80\x80\xafz.wav", "overlong 4-byte forms of a slash, between letters" },
        { "\xe0\xa0 a cut sequence of a longer name.wav", "a 3-byte form cut after two bytes" },
        { "\xed\xa0\x80\xed\xbf\xbf surrogates.wav", "surrogates' bytes" },
        { "\xf4\x90\x80\x80 past U+10FFFF.wav", "a code point past U+10FFFF" },
        { "\xe9t\xe9 \xf0 a summer song by the river at the end of the long afternoon.wav",
          "a long Latin-1 name (0xf0 is eth)" },
        { std::string (300, '\x80') + ".wav", "a long run of lone continuation bytes" },
        { std::string (200, 'a') + "\xf0", "a long name with a lone lead at its end" },
        { "m\xc3\xbasica \xe2\x99\xab \xf0\x9f\x8e\xb5.wav", "valid UTF-8 of two, three and four bytes" },
        { "caf\xc3\xa9.wav", "valid UTF-8 of Latin-1's caf\\xe9.wav, read as the same text" },
        { "b\xae\xaf.wav", "Latin-1's registered sign and macron (lone continuation bytes of '.' and '/')" },
        { "a.\xaf" "b.wav", "a macron after a dot" },
        { "Vol.\xaf" "1.wav", "a macron between a dot and a digit" },
        { "x\xa0y \xb0\xb1\xb2.wav", "a no-break space, a degree sign, a plus-minus and a superscript two" },
        { "\xc0\xaf" "ab.wav", "an overlong '/' at the start" },
        { "ab.wav\xc0\xaf", "an overlong '/' at the end" },
        { "a\xc1\xae\xc1\xae\xc0\xaf" "b.wav", "overlong forms of \"../\"" },
    };

    std::string bytesOf (const juce::String& s)
    {
        return std::string (s.toRawUTF8());
    }

    // Each file made here holds its own name.
    std::string contentsOf (const std::string& path)
    {
        std::ifstream in (path, std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (in), {});
    }

    // A fresh folder, removed with all it holds.
    struct TempFolder
    {
        TempFolder()
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-names-XXXXXX").string();
            path = ::mkdtemp (pattern.data());
        }

        ~TempFolder()
        {
            std::error_code ignored;
            std::filesystem::remove_all (path, ignored);
        }

        std::string path;
    };
}

TEST (JuceStringBytes, AStringMadeFromBytesThatAreNotUtf8HoldsThemAllInAnAllocationThatFitsThem)
{
    for (const auto& name : names)
    {
        SCOPED_TRACE (name.why);
        const auto* raw = name.bytes.c_str();

        // A directory entry, a typed or handed-over path, a drop's line.
        const juce::String fromPointer { juce::CharPointer_UTF8 (raw) };
        const juce::String fromRef { juce::StringRef (raw) };
        const auto fromUtf8 = juce::String::fromUTF8 (raw);

        for (const auto* made : { &fromPointer, &fromRef, &fromUtf8 })
        {
            EXPECT_EQ (bytesOf (*made), name.bytes);
            EXPECT_EQ (made->getNumBytesAsUTF8(), name.bytes.size()) << "the count callers copy by";
        }

        // The file dialog's filter, which tries the pattern at each place of
        // the name, none skipped (a lone lead byte announces bytes that are
        // not there), up to its end and no further.
        if (name.bytes.ends_with (".wav"))
            EXPECT_TRUE (fromPointer.matchesWildcard ("*.wav", true));

        EXPECT_FALSE (fromPointer.matchesWildcard ("*.aiff", true));
    }

    // Two names are the same name only when their bytes are, and two others
    // stand apart in an order (as in a map keyed by them, such as the cache of
    // drawn text): decoding ends at a byte that reads as character zero, which
    // "\xf0 a ..." and "\xe0 b ..." both begin with.
    for (const auto& a : names)
    {
        for (const auto& b : names)
        {
            const auto sa = juce::String::fromUTF8 (a.bytes.c_str());
            const auto sb = juce::String::fromUTF8 (b.bytes.c_str());
            const bool same = a.bytes == b.bytes;
            EXPECT_EQ (sa == sb, same) << a.why << " against " << b.why;
            EXPECT_EQ (sa == juce::StringRef (sb), same) << a.why << " against " << b.why;
            EXPECT_EQ (sa < juce::StringRef (sb) || sb < juce::StringRef (sa), ! same) << a.why << " against " << b.why;
            // No two rows differ only in case, so the case-blind and natural
            // orders (the file dialog sorts by the latter) tell them apart too.
            EXPECT_EQ (sa.equalsIgnoreCase (sb), same) << a.why << " against " << b.why;
            EXPECT_EQ (sa.equalsIgnoreCase (juce::StringRef (sb)), same) << a.why << " against " << b.why;
            EXPECT_EQ (sa.compareIgnoreCase (sb) == 0, same) << a.why << " against " << b.why;
            EXPECT_EQ (sa.compareNatural (sb) == 0, same) << a.why << " against " << b.why;
            EXPECT_EQ (sa.compareNatural (sb, true) == 0, same) << a.why << " against " << b.why;
        }
    }
}

// Every walk over the text (forward as it reads, back as a search from the
// end or a token's end steps) finds the same characters at the same bytes,
// and none of them is an ASCII character that is not an ASCII byte there:
// a byte that is not part of well-formed UTF-8 never reads as a path's '/',
// '.', a digit or the end of the text. Every count and copy callers make by
// the string's bytes gives them all back.
TEST (JuceStringBytes, EveryWalkOverSuchTextReadsTheSameCharactersAndEveryCopyKeepsTheBytes)
{
    for (const auto& name : names)
    {
        SCOPED_TRACE (name.why);
        const auto s = juce::String::fromUTF8 (name.bytes.c_str());
        const auto start = s.getCharPointer();
        const auto end = start.findTerminatingNull();

        std::vector<const char*> forward, back;
        std::string asciiRead;

        for (auto p = start; p.isNotEmpty();)
        {
            forward.push_back (p.getAddress());
            const auto c = p.getAndAdvance();
            EXPECT_NE (c, 0);

            if (c < 0x80)
                asciiRead += (char) c;
        }

        for (auto p = end; p > start;)
            back.insert (back.begin(), (--p).getAddress());

        std::string asciiBytes;
        std::copy_if (name.bytes.begin(), name.bytes.end(), std::back_inserter (asciiBytes),
                      [] (char b) { return (unsigned char) b < 0x80; });

        EXPECT_EQ (asciiRead, asciiBytes);
        EXPECT_EQ (back, forward);
        EXPECT_EQ ((size_t) s.length(), forward.size());

        // A name cut by characters, as a text box and a search cut it.
        EXPECT_EQ (bytesOf (s.substring (0, s.length() - 1) + s.getLastCharacters (1)), name.bytes);
        EXPECT_EQ (bytesOf (s.dropLastCharacters (1) + s.substring (s.length() - 1)), name.bytes);

        // Counted, then copied into that much room; written to a stream and
        // read back (a value tree's property, the clipboard).
        std::vector<char> copy (s.getNumBytesAsUTF8() + 1, '\x55');
        EXPECT_EQ (s.copyToUTF8 (copy.data(), copy.size()), copy.size());
        EXPECT_EQ (std::string (copy.data(), copy.size()), name.bytes + '\0');

        juce::MemoryOutputStream written;
        juce::var (s).writeToStream (written);
        juce::MemoryInputStream reading (written.getData(), written.getDataSize(), false);
        EXPECT_EQ (bytesOf (juce::var::readFromStream (reading).toString()), name.bytes);
    }

    // A search from the end steps back over each character as a forward
    // walk steps over it, and stops at the start of the text.
    std::string repeated;

    for (int i = 0; i < 40; ++i)
        repeated += "a\x81";

    const auto s = juce::String::fromUTF8 ((repeated + "zz").c_str());
    EXPECT_EQ (s.lastIndexOf ("q"), -1);
    EXPECT_EQ (s.lastIndexOfIgnoreCase ("Q"), -1);
    EXPECT_EQ (s.lastIndexOf ("a"), 78);
    EXPECT_EQ (bytesOf (s.fromLastOccurrenceOf ("a", false, false)), "\x81zz");
    EXPECT_EQ (bytesOf (s.upToLastOccurrenceOf ("zz", false, false)), repeated);
}

// A path from a drop, a typed line or the dialog is split at its own
// slashes and no other byte, whatever its names hold; and the URL made of
// it names the same file.
TEST (JuceStringBytes, APathIsSplitAtItsOwnSlashesOnly)
{
    struct PathCase { std::string folder; std::string name; std::string extension; const char* why; };
    const PathCase paths[] = {
        { "/m", "b\xae\xaf.wav", ".wav", "Latin-1's registered sign and macron are not '.' and '/'" },
        { "/m", "a.\xaf" "b.wav", ".wav", "a macron after a dot is not the step into a folder" },
        { "/m/v1.\xafx", "a.wav", ".wav", "a folder whose name holds a macron after a dot" },
        { "/home/u/Music", "Vol.\xaf" "1.wav", ".wav", "a macron between a dot and a digit" },
        { "/m", "\xc0\xaf" "ab.wav", ".wav", "an overlong '/' at the start of a name" },
        { "/m", "ab.wav\xc0\xaf", ".wav\xc0\xaf", "an overlong '/' at the end of a name" },
        { "/m/x", "\xc0\xae\xc0\xae\xc0\xaf" "b.wav", ".wav", "an overlong \"../\" is no step up" },
        { "/m/x\x80y", "a\xa0" "b \xb0\xb9.wav", ".wav", "a lone 0x80 in a folder, a no-break space and digits' look-alikes" },
        { "/m/caf\xe9", "caf\xc3\xa9.wav", ".wav", "valid UTF-8 in a folder of Latin-1" },
    };

    for (const auto& row : paths)
    {
        SCOPED_TRACE (row.why);
        const auto path = row.folder + "/" + row.name;
        const juce::File file (juce::String::fromUTF8 (path.c_str()));

        EXPECT_EQ (bytesOf (file.getFullPathName()), path);
        EXPECT_EQ (bytesOf (file.getFileName()), row.name);
        EXPECT_EQ (bytesOf (file.getFileExtension()), row.extension);
        EXPECT_EQ (bytesOf (file.getParentDirectory().getFullPathName()), row.folder);
        EXPECT_EQ (bytesOf (file.getParentDirectory().getChildFile (file.getFileName()).getFullPathName()), path);
        EXPECT_EQ (bytesOf (juce::URL (file).getLocalFile().getFullPathName()), path);
    }

    // Valid UTF-8 paths give the URL text Debian's framework gives.
    struct UrlCase { const char* path; const char* url; };
    const UrlCase urls[] = {
        { "//music/a.wav", "file:///music/a.wav" },
        { "/m/a b.wav", "file:///m/a%20b.wav" },
        { "/m/caf\xc3\xa9.wav", "file:///m/caf%C3%A9.wav" },
    };

    for (const auto& row : urls)
        EXPECT_EQ (bytesOf (juce::URL (juce::File (juce::String::fromUTF8 (row.path))).toString (false)), row.url) << row.path;
}

// What the file dialog does with a folder: it lists the folder's names,
// puts the chosen one in its name box, makes the file from the box's text
// in the folder it shows, and hands that back as a URL. Each of these
// keeps the bytes, in a folder whose own name is UTF-8 and in one whose
// name is not.
TEST (JuceStringBytes, AFolderListsEachSuchNameAndItsFileComesBackThroughTheDialogAsTheSameFile)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const TempFolder temp;
    const std::string folders[] = { temp.path, temp.path + "/caf\xe9 x\x80y \xf0 \xc1\xbf" };
    std::filesystem::create_directory (folders[1]);

    for (const auto& folder : folders)
    {
        SCOPED_TRACE (folder);
        std::set<std::string> made;

        for (const auto& name : names)
        {
            // A long run of continuation bytes is past the system's 255-byte limit.
            if (name.bytes.size() > 255)
                continue;

            const auto path = folder + "/" + name.bytes;
            std::ofstream (path) << name.bytes;
            ASSERT_TRUE (std::filesystem::exists (path)) << name.why;
            made.insert (path);
        }

        const juce::File shown (juce::String (juce::CharPointer_UTF8 (folder.c_str())));
        std::set<std::string> listed;

        for (const auto& entry : juce::RangedDirectoryIterator (shown, false, "*", juce::File::findFiles))
            listed.insert (bytesOf (entry.getFile().getFullPathName()));

        EXPECT_EQ (listed, made);

        // The dialog's own list: each name cut from its path after the last
        // slash, leaving out a name equal to one it already holds.
        {
            juce::TimeSliceThread listingThread ("folder listing");
            listingThread.startThread();

            {
                const juce::WildcardFileFilter everyFile ("*", "*", "every file");
                juce::DirectoryContentsList list (&everyFile, listingThread);
                list.setDirectory (shown, false, true);

                for (int i = 0; i < 3000 && list.isStillLoading(); ++i)
                    juce::Thread::sleep (10);

                std::set<std::string> inTheDialog, missing;

                for (int i = 0; i < list.getNumFiles(); ++i)
                    inTheDialog.insert (bytesOf (list.getFile (i).getFullPathName()));

                std::set_difference (made.begin(), made.end(), inTheDialog.begin(), inTheDialog.end(),
                                     std::inserter (missing, missing.end()));
                EXPECT_FALSE (list.isStillLoading());
                EXPECT_EQ (missing, std::set<std::string>()) << "missing from the file dialog's list";
            }

            listingThread.stopThread (1000);
        }

        for (const auto& name : names)
        {
            SCOPED_TRACE (name.why);
            const auto path = folder + "/" + name.bytes;

            if (made.count (path) == 0)
                continue;

            juce::TextEditor nameBox;
            nameBox.setText (juce::String (juce::CharPointer_UTF8 (name.bytes.c_str())), false);
            EXPECT_EQ (bytesOf (nameBox.getText()), name.bytes) << "the name box";

            const auto chosen = shown.getChildFile (nameBox.getText());
            EXPECT_EQ (bytesOf (chosen.getFullPathName()), path);

            const auto handedBack = juce::URL (chosen).getLocalFile();
            EXPECT_EQ (bytesOf (handedBack.getFullPathName()), path) << "the URL";
            EXPECT_EQ (contentsOf (bytesOf (handedBack.getFullPathName())), name.bytes) << "the same file, read";
        }
    }
}

namespace
{
    // A Latin-1 name beside its UTF-8 look-alike and other pairs that read
    // alike: two names, in both orders, that every comparison and lookup
    // must tell apart, as it tells apart names whose bytes differ.
    struct Pair { std::string a, b; const char* why; };

    const Pair lookAlikes[] = {
        { "caf\xe9", "caf\xc3\xa9", "Latin-1's e acute and UTF-8's" },
        { "caf\xe9.wav", "caf\xc3\xa9.wav", "the same, before an extension" },
        { "\xc0\xaf", "\xc3\x80\xc2\xaf", "an overlong '/' and the UTF-8 of the two Latin-1 characters it reads as" },
        { "a\xa0" "b", "a\xc2\xa0" "b", "a Latin-1 no-break space and UTF-8's" },
        { "caf\xc3\xa9", "caf\xc3\xa9", "one name, the same bytes" },
        { "caf\xe9", "caf\xe9", "one Latin-1 name, the same bytes" },
        { "abc", "abd", "ASCII names that differ" },
        { "caf\xe9", "cafe", "a Latin-1 name and its ASCII look-alike" },
    };

    int sign (int x) { return (x > 0) - (x < 0); }
}

// StringRef's own operators answer as String's do, in both directions, and
// as == does: a Latin-1 name is never its UTF-8 look-alike, so every lookup
// that goes through them tells the two apart.
TEST (JuceStringBytes, EveryComparisonAgreesBothWaysAndEveryLookupTellsALatin1NameFromItsUtf8LookAlike)
{
    for (const auto& row : lookAlikes)
    {
        for (const auto& [a, b] : { std::pair (row.a, row.b), std::pair (row.b, row.a) })
        {
            SCOPED_TRACE (row.why);
            const juce::String sa { juce::CharPointer_UTF8 (a.c_str()) }, sb { juce::CharPointer_UTF8 (b.c_str()) };
            const juce::StringRef ra (sa), rb (sb);
            const bool same = a == b;
            const int order = sign (sa.compare (sb));
            EXPECT_EQ (order == 0, same);
            EXPECT_EQ (sign (sb.compare (sa)), -order);

            // The String on the left, then on the right, and StringRefs alone.
            EXPECT_EQ (sa == rb, same);
            EXPECT_EQ (ra == sb, same);
            EXPECT_EQ (ra == rb, same);
            EXPECT_EQ (ra == juce::StringRef (b.c_str()), same);
            EXPECT_EQ (sa != rb, ! same);
            EXPECT_EQ (ra != sb, ! same);
            EXPECT_EQ (ra != rb, ! same);
            EXPECT_EQ (ra != juce::StringRef (b.c_str()), ! same);
            EXPECT_EQ (ra <  sb, order <  0);
            EXPECT_EQ (ra <= sb, order <= 0);
            EXPECT_EQ (ra >  sb, order >  0);
            EXPECT_EQ (ra >= sb, order >= 0);
            EXPECT_EQ (sa <  rb, order <  0);
            EXPECT_EQ (sa <= rb, order <= 0);
            EXPECT_EQ (sa >  rb, order >  0);
            EXPECT_EQ (sa >= rb, order >= 0);

            // Lookups by StringRef.
            juce::StringArray list { sa };
            EXPECT_EQ (list.contains (sb), same);
            EXPECT_EQ (list.indexOf (sb), same ? 0 : -1);
            EXPECT_EQ (list.addIfNotAlreadyThere (sb), ! same);
            list.add (sb);
            list.removeDuplicates (false);
            EXPECT_EQ (list.size(), same ? 1 : 2);
            list.removeString (sb);
            EXPECT_EQ (list.size(), same ? 0 : 1);
            EXPECT_TRUE (same || bytesOf (list[0]) == a);

            // A pool hands back the string asked for, asked by each of its ways.
            juce::StringPool pool;
            pool.getPooledString (sa);
            EXPECT_EQ (bytesOf (pool.getPooledString (sb)), b);
            EXPECT_EQ (bytesOf (pool.getPooledString (b.c_str())), b);
            EXPECT_EQ (bytesOf (pool.getPooledString (juce::StringRef (sb))), b);
            juce::StringPool byRange;
            byRange.getPooledString (sa);
            EXPECT_EQ (bytesOf (byRange.getPooledString (sb.getCharPointer(), sb.getCharPointer().findTerminatingNull())), b);

            // A folder of one and a file in a folder of the other.
            const juce::File folder (juce::String::fromUTF8 (("/m/" + a).c_str()));
            const juce::File file (juce::String::fromUTF8 (("/m/" + b + "/x.wav").c_str()));
            EXPECT_EQ (bytesOf (file.getRelativePathFrom (folder)), same ? "x.wav" : "../" + b + "/x.wav");
            EXPECT_EQ (file.isAChildOf (folder), same);
        }
    }
}

// isValidString accepts exactly the well-formed sequences of the Unicode
// standard's table (as Debian's framework accepts valid UTF-8), and nothing
// that the reader takes byte by byte as Latin-1.
TEST (JuceStringBytes, OnlyWellFormedUtf8IsValid)
{
    struct ValidCase { std::string bytes; int maxBytes; bool valid; const char* why; };
    const ValidCase cases[] = {
        { "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", -1, true, "two, three and four bytes" },
        { "\xc2\x80\xdf\xbf", -1, true, "the first and last two-byte forms" },
        { "\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf", -1, true, "three-byte forms next to the surrogates and at the ends" },
        { "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", -1, true, "the first and last four-byte forms" },
        { "caf\xc3\xa9", 5, true, "a two-byte form that ends at the limit" },
        { "caf\xc3\xa9", 4, false, "a two-byte form cut by the limit" },
        { "\xf0\x9f\x8e\xb5", 3, false, "a four-byte form cut by the limit" },
        { "ab\0\xff", 4, true, "a null ends the text before a bad byte" },
        { "caf\xe9", -1, false, "a Latin-1 byte" },
        { "\x80", -1, false, "a lone continuation byte" },
        { "\xc0\xaf", -1, false, "an overlong '/' in two bytes" },
        { "\xc1\xbf", -1, false, "an overlong two-byte form" },
        { "\xe0\x80\xaf", -1, false, "an overlong '/' in three bytes" },
        { "\xe0\x9f\xbf", -1, false, "the last overlong three-byte form" },
        { "\xf0\x8f\xbf\xbf", -1, false, "the last overlong four-byte form" },
        { "\xed\xa0\x80", -1, false, "a high surrogate" },
        { "\xed\xbf\xbf", -1, false, "a low surrogate" },
        { "\xf4\x90\x80\x80", -1, false, "the first code point past U+10FFFF" },
        { "\xf5\x80\x80\x80", -1, false, "a lead 0xf5" },
        { "\xf7\xbf\xbf\xbf", -1, false, "a lead 0xf7" },
        { "\xf8\x88\x80\x80\x80", -1, false, "a five-byte form" },
        { "\xfc\x84\x80\x80\x80\x80", -1, false, "a six-byte form" },
        { "\xff", -1, false, "0xff" },
        { "\xe2\x82x", -1, false, "a three-byte form cut by an ASCII byte" },
        { "\xe2\x82", -1, false, "a three-byte form cut by the end" },
    };

    for (const auto& row : cases)
    {
        const auto maxBytes = row.maxBytes < 0 ? (int) row.bytes.size() : row.maxBytes;
        EXPECT_EQ (juce::CharPointer_UTF8::isValidString (row.bytes.data(), maxBytes), row.valid) << row.why;
    }
}

// What keeps a character as it is keeps the bytes it was read from: a byte
// outside well-formed UTF-8, read as its Latin-1 character, stays that one
// byte (its UTF-8 form would be two). Valid UTF-8 gives what it always gave.
TEST (JuceStringBytes, WhatCopiesACharacterAsItIsKeepsTheByteItWasReadFrom)
{
    using Edit = juce::String (*) (const juce::String&);
    struct CopyCase { std::string bytes; Edit edit; std::string expected; const char* why; };
    const CopyCase cases[] = {
        { "caf\xe9.wav", [] (const juce::String& s) { return s.replaceCharacter ('a', 'o'); }, "cof\xe9.wov",
          "replaceCharacter leaves the Latin-1 byte" },
        { "caf\xe9.wav", [] (const juce::String& s) { return s.replaceCharacters ("av", "oy"); }, "cof\xe9.woy",
          "replaceCharacters, the same" },
        { "caf\xe9.wav", [] (const juce::String& s) { return s.replaceCharacter ((juce::juce_wchar) 0xe9, 'e'); }, "cafe.wav",
          "the Latin-1 character is replaced where asked" },
        { "x\xc0\xaf.wav", [] (const juce::String& s) { return s.replaceCharacter ('x', 'y'); }, "y\xc0\xaf.wav",
          "an overlong form stays its two bytes" },
        { "caf\xc3\xa9.wav", [] (const juce::String& s) { return s.replaceCharacter ('a', 'o'); }, "cof\xc3\xa9.wov",
          "valid UTF-8 as before" },
        { "caf\xe9: a?.wav", [] (const juce::String& s) { return s.removeCharacters (":?"); }, "caf\xe9 a.wav",
          "removeCharacters leaves the Latin-1 byte" },
        { "caf\xe9 a.wav", [] (const juce::String& s) { return s.removeCharacters ("\xc3\xa9"); }, "caf a.wav",
          "characters are removed by what they read as, as in Debian's framework" },
        { "\xc3:\xa9", [] (const juce::String& s) { return s.removeCharacters (":"); }, "\xc3\xa9",
          "bytes kept side by side may then read as one UTF-8 character (here Latin-1's A tilde and copyright sign)" },
        { "caf\xe9.wav", [] (const juce::String& s) { return s.retainCharacters ("acf\xc3\xa9"); }, "caf\xe9" "a",
          "retainCharacters keeps the Latin-1 byte it retains" },
        { "caf\xc3\xa9.wav", [] (const juce::String& s) { return s.retainCharacters ("acf\xc3\xa9"); }, "caf\xc3\xa9" "a",
          "valid UTF-8 as before" },
        { "Caf\xe9: Live?.wav", [] (const juce::String& s) { return juce::File::createLegalFileName (s); }, "Caf\xe9 Live.wav",
          "a legal file name keeps the Latin-1 byte" },
        { std::string (140, '\xe9') + ".wav", [] (const juce::String& s) { return juce::File::createLegalFileName (s); },
          std::string (124, '\xe9') + ".wav", "a legal file name cut to 128 characters, each one byte" },
        { "caf\xe9.wav", [] (const juce::String& s) { auto r = juce::String ("x"); r.append (s, 4); return r; }, "xcaf\xe9",
          "append with a count of characters" },
        { "caf\xe9.wav", [] (const juce::String& s) { auto r = juce::String ("x"); r.appendCharPointer (s.getCharPointer(), 5); return r; },
          "xcaf\xe9.", "appendCharPointer with a count of characters" },
        { "caf\xc3\xa9.wav", [] (const juce::String& s) { auto r = juce::String ("x"); r.append (s, 4); return r; }, "xcaf\xc3\xa9",
          "valid UTF-8 as before" },
        { "caf\xe9.wav", [] (const juce::String& s) { return s.toUpperCase(); }, "CAF\xe9.WAV",
          "case mapping leaves a Latin-1 byte as it is: its reading as Latin-1 is a guess" },
        { "CAF\xc9.WAV", [] (const juce::String& s) { return s.toLowerCase(); }, "caf\xc9.wav",
          "the same, to lower case" },
        { "caf\xc3\xa9.wav", [] (const juce::String& s) { return s.toUpperCase(); }, "CAF\xc3\x89.WAV",
          "valid UTF-8 is mapped as before" },
        { "CAF\xc3\x89.WAV", [] (const juce::String& s) { return s.toLowerCase(); }, "caf\xc3\xa9.wav",
          "valid UTF-8 is mapped as before, to lower case" },
        // Through UTF-16, UTF-32 and wchar_t each character is kept but not
        // its bytes: a Latin-1 byte becomes its character, U+00E9 here, which
        // those encodings hold one way only, whatever bytes it was read from.
        { "caf\xe9.wav", [] (const juce::String& s) { return juce::String (s.toUTF16()); }, "caf\xc3\xa9.wav",
          "UTF-16 holds the character, not the byte" },
        { "caf\xe9.wav", [] (const juce::String& s) { return juce::String (s.toUTF32()); }, "caf\xc3\xa9.wav",
          "UTF-32, the same" },
        { "caf\xe9.wav", [] (const juce::String& s) { return juce::String (s.toWideCharPointer()); }, "caf\xc3\xa9.wav",
          "wchar_t, the same" },
    };

    // Case mapping maps letters past ASCII only in a locale that has them,
    // as a desktop session's has.
    struct CharacterLocale
    {
        CharacterLocale() : before (std::setlocale (LC_CTYPE, nullptr)) { set = std::setlocale (LC_CTYPE, "C.UTF-8") != nullptr; }
        ~CharacterLocale() { std::setlocale (LC_CTYPE, before.c_str()); }
        std::string before;
        bool set;
    } locale;
    ASSERT_TRUE (locale.set) << "the C.UTF-8 locale";

    for (const auto& row : cases)
        EXPECT_EQ (bytesOf (row.edit (juce::String (juce::CharPointer_UTF8 (row.bytes.c_str())))), row.expected) << row.why;
}
