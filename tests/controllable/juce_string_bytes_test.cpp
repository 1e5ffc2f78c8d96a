// The framework's strings made from bytes that are not valid UTF-8, as file
// names are: the string is sized for the bytes it copies (under
// AddressSanitizer a shorter allocation is a reported write past its end)
// and holds them all; and what the file dialog makes of such names (a
// folder's listing, the name box, the file handed back as a URL) names the
// same file.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace
{
    struct Name { std::string bytes; const char* why; };

    // Where decoding a row counts fewer bytes than it holds, the row is long
    // enough, or cut at such a length, that the string's allocation (rounded
    // up to four bytes) would end before the bytes do if it were sized by
    // decoding them.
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
        }
    }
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

                std::set<std::string> inTheDialog, expected, missing;

                for (int i = 0; i < list.getNumFiles(); ++i)
                    inTheDialog.insert (bytesOf (list.getFile (i).getFullPathName()));

                // An overlong form of '/' reads as a slash wherever the
                // framework splits a path, so such a name is listed by the
                // part after it.
                for (const auto& path : made)
                    if (path.find ("\x80\xaf") == std::string::npos)
                        expected.insert (path);

                std::set_difference (expected.begin(), expected.end(), inTheDialog.begin(), inTheDialog.end(),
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
