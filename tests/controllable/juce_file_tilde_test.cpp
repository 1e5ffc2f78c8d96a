// Names that begin with '~'. The framework's getChildFile takes such a name
// for a home folder ("~/x", "~user/x"), and leaves a path relative to
// nothing where no user has that name; the file dialog must still take a
// file of that name in the folder it shows for that file, and a walk up
// from such a path must end.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <string>

namespace
{
    std::string bytesOf (const juce::String& s)
    {
        return std::string (s.toRawUTF8());
    }

    // A fresh folder, removed with all it holds.
    struct TempFolder
    {
        TempFolder()
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-tilde-XXXXXX").string();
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

TEST (JuceFileTilde, IsAChildOfEndsAndAnswersByThePath)
{
    const juce::File music ("/music");
    struct Row { const char* what; juce::File file; bool isChild; };
    const Row rows[] = {
        { "a '~' name that names no user, left relative to nothing",
          music.getChildFile ("~no-such-user-of-this-system.wav"), false },
        { "a file two folders down", juce::File ("/music/a/b.wav"), true },
        { "a file directly inside", juce::File ("/music/b.wav"), true },
        { "a file in a folder whose name begins the same", juce::File ("/musicx/b.wav"), false },
        { "a file whose name begins with '~', inside", juce::File ("/music/~b.wav"), true },
        { "the folder itself", music, false },
    };

    for (const auto& row : rows)
        EXPECT_EQ (row.file.isAChildOf (music), row.isChild) << row.what;
}

// What the file dialog takes its name box's text for, in the folder it
// shows; the folder lists "~tilde.wav", and the home folder holds a file of
// that name too.
TEST (JuceFileTilde, TheDialogTakesANameThatBeginsWithATildeForTheFileOfThatName)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const TempFolder temp;
    const auto shown = temp.path + "/shown";
    const auto home = temp.path + "/home";
    std::filesystem::create_directories (shown + "/~folder");
    std::filesystem::create_directories (home);
    for (const auto* path : { "/shown/~tilde.wav", "/shown/~caf\xe9.wav", "/shown/~folder/in.wav", "/home/~tilde.wav" })
        std::ofstream (temp.path + path) << path;

    const char* previousHome = std::getenv ("HOME");
    const std::string savedHome = previousHome != nullptr ? previousHome : "";
    ::setenv ("HOME", home.c_str(), 1);

    {
        const juce::WildcardFileFilter audio ("*.wav", "*", "audio");
        juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                            juce::File (juce::String (juce::CharPointer_UTF8 (shown.c_str()))), &audio, nullptr);

        struct Row { const char* what; std::string typed; std::string file; };
        std::vector<Row> rows = {
            { "a listed name", "~tilde.wav", shown + "/~tilde.wav" },
            { "a listed Latin-1 name", "~caf\xe9.wav", shown + "/~caf\xe9.wav" },
            { "a file in a listed folder", "~folder/in.wav", shown + "/~folder/in.wav" },
            { "a name the folder does not hold, that names no user either", "~new-file-of-no-user.wav",
              shown + "/~new-file-of-no-user.wav" },
            { "'~/' and a name: the home folder's", "~/~tilde.wav", home + "/~tilde.wav" },
            { "'~' alone: the home folder", "~", home },
        };

        // "~user/x" is that user's home folder still, where the folder
        // holds no entry of that name.
        if (auto* root = ::getpwnam ("root"))
            rows.push_back ({ "'~root/' and a name: root's home folder", "~root/x.wav", std::string (root->pw_dir) + "/x.wav" });

        for (const auto& row : rows)
        {
            browser.setFileName (juce::String (juce::CharPointer_UTF8 (row.typed.c_str())));
            EXPECT_EQ (bytesOf (browser.getSelectedFile (0).getFullPathName()), row.file) << row.what;
        }
    }

    if (previousHome != nullptr)
        ::setenv ("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv ("HOME");
}

// The dialog's list: each entry named "~..." is the file of that name in
// the folder, which exists (so the dialog offers it).
TEST (JuceFileTilde, TheDialogsListGivesTheFileOfEachNameThatBeginsWithATilde)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const TempFolder temp;
    const std::string names[] = { "~tilde.wav", "~caf\xe9.wav", "~", "~~.wav" };

    for (const auto& name : names)
        std::ofstream (temp.path + "/" + name) << name;

    juce::TimeSliceThread listingThread ("folder listing");
    listingThread.startThread();

    {
        const juce::WildcardFileFilter everyFile ("*", "*", "every file");
        juce::DirectoryContentsList list (&everyFile, listingThread);
        list.setDirectory (juce::File (juce::String (juce::CharPointer_UTF8 (temp.path.c_str()))), false, true);

        for (int i = 0; i < 3000 && list.isStillLoading(); ++i)
            juce::Thread::sleep (10);

        ASSERT_EQ (list.getNumFiles(), (int) std::size (names));

        for (int i = 0; i < list.getNumFiles(); ++i)
        {
            const auto file = list.getFile (i);
            const auto path = bytesOf (file.getFullPathName());
            EXPECT_EQ (path.rfind (temp.path + "/", 0), 0u) << path;
            EXPECT_TRUE (file.existsAsFile()) << path;
            EXPECT_TRUE (list.contains (file)) << path;
        }
    }

    listingThread.stopThread (1000);
}
