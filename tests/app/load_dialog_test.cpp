#include "app/MainComponent.h"
#include "app/PathBytes.h"

#include "AnalysisTestAudio.h"
#include "WindowTestSupport.h"
#include "controllable/lib/ParameterTypes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

// Load through the dialog a desktop offers, on a virtual display. Each test
// makes its own files, and answers for the user; what it checks is the file
// the program opened, by its bytes.
namespace
{
    // An environment variable set for the life of a test, and put back.
    class ScopedEnvironment
    {
    public:
        ScopedEnvironment (const char* name, const std::string* value) : name (name)
        {
            if (const char* old = std::getenv (name))
                previous = std::make_unique<std::string> (old);

            set (value);
        }

        ~ScopedEnvironment() { set (previous.get()); }

    private:
        void set (const std::string* value)
        {
            if (value != nullptr)
                ::setenv (name, value->c_str(), 1);
            else
                ::unsetenv (name);
        }

        const char* name;
        std::unique_ptr<std::string> previous;
    };

    class LoadDialogTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! windowtest::hasDisplay())
                GTEST_SKIP() << "needs an X display named by DISPLAY (run under Xvfb)";

            vynControllableLib::startAsyncParameterUpdates();
            updatesStarted = true;
            mc = std::make_unique<MainComponent>();
            mc->setSize (960, 346);
            window.addChildComponent (*mc);
            folderBytes = PathBytes::bytesOf (folder.dir.getFullPathName());
            songBytes = PathBytes::bytesOf (
                folder.write ("song.wav", analysistest::renderPiece ("AB", 22050.0, 1), 22050.0).getFullPathName());
        }

        void TearDown() override
        {
            if (mc != nullptr)
                window.removeChildComponent (mc.get());

            mc.reset();

            if (updatesStarted)
                vynControllableLib::stopAsyncParameterUpdates();
        }

        static void dispatch() { juce::MessageManager::getInstance()->runDispatchLoopUntil (10); }

        // A copy of the song under this name in the test's folder; its path.
        std::string place (const std::string& name)
        {
            const auto path = folderBytes + "/" + name;
            std::filesystem::create_directories (std::filesystem::path (path).parent_path());
            std::filesystem::remove (path);
            std::filesystem::copy_file (songBytes, path);
            return path;
        }

        // Leaves nothing loaded: a load of a path where there is no file fails.
        void unload()
        {
            mc->loadFile (PathBytes::toString (folderBytes + "/no such file.wav"));
            dismissErrorBoxes();
            ASSERT_EQ (mc->getCurrentFile(), juce::File());
        }

        // Runs the message loop until a file is loaded or a load has failed
        // (its "Error" box is up), for at most a minute per time scale.
        void waitForTheLoad()
        {
            const auto scale = juce::jmax (1, juce::String (std::getenv ("KESTRIN_TIMEOUT_SCALE")).getIntValue());

            for (int i = 0; i < 6000 * scale; ++i)
            {
                if (! mc->isLoading() && (mc->getCurrentFile() != juce::File() || errorBoxIsUp()))
                    return;

                dispatch();
            }
        }

        static bool errorBoxIsUp()
        {
            auto& desktop = juce::Desktop::getInstance();

            for (int i = desktop.getNumComponents(); --i >= 0;)
                if (auto* box = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
                    if (box->getName() == "Error" && box->isVisible())
                        return true;

            return false;
        }

        void dismissErrorBoxes()
        {
            for (int i = 0; i < 20; ++i)
                dispatch();

            for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
                if (auto* box = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                    box->exitModalState (0);

            for (int i = 0; i < 5; ++i)
                dispatch();
        }

        std::string openedBytes() const { return PathBytes::bytesOf (mc->getCurrentFile().getFullPathName()); }

        juce::ScopedJuceInitialiser_GUI juce;
        analysistest::TempFolder folder;
        std::unique_ptr<MainComponent> mc;
        juce::Component window; // whose title names the file
        bool updatesStarted = false;
        std::string folderBytes, songBytes;
    };

    // The names a user may choose, Latin-1 and UTF-8 side by side: each must
    // open exactly the file of its bytes.
    struct Choice { const char* what; std::string name; std::string title; };

    const Choice choices[] = {
        { "a Latin-1 name beside its UTF-8 look-alike", "caf\xe9.wav", "caf\\xe9.wav" },
        { "a UTF-8 name beside its Latin-1 look-alike", "caf\xc3\xa9.wav", "caf\xc3\xa9.wav" },
        { "a Latin-1 name in a Latin-1 folder", "v1.\xafx/Vol.\xaf" "1.wav", "Vol.\\xaf1.wav" },
        { "an overlong '/' in the name", "ab\xc0\xaf.wav", "ab\\xc0\\xaf.wav" },
        // (The program reads a file for what it holds, whatever its name.)
        { "a name that ends with a space, beside the name without it", "take 1.wav ", "take 1.wav " },
        { "the name without the space", "take 1.wav", "take 1.wav" },
        { "a long Latin-1 name with a no-break space before its extension",
          "\xe9t\xe9 \xf0 a summer song by the river at the end of the long day\xa0.wav",
          "\\xe9t\\xe9 \\xf0 a summer song by the river at the end of the long day\\xa0.wav" },
    };
}

//==============================================================================
// Where zenity or kdialog is installed, the framework shows its file dialog
// through that program and reads the chosen path from its output. Stand-ins
// for both, first on PATH, answer as the real programs do: the path's bytes
// and a newline; each notes how it was asked.
class NativeDialogTest : public LoadDialogTest
{
protected:
    void SetUp() override
    {
        LoadDialogTest::SetUp();

        if (IsSkipped())
            return;

        standIns = folder.dir.getChildFile ("stand-ins");
        standIns.createDirectory();
        askedLog = PathBytes::bytesOf (folder.dir.getChildFile ("asked.log").getFullPathName());

        for (const auto* program : { "zenity", "kdialog" })
        {
            const auto script = standIns.getChildFile (program);
            script.replaceWithText (juce::String ("#!/bin/sh\n"
                                                  "printf '%s\\n' \"") + program + " $*\" >> \"$KESTRIN_TEST_ASKED\"\n"
                                    "printf '%s\\n' \"$KESTRIN_TEST_CHOICE\"\n",
                                    false, false, "\n");
            ASSERT_TRUE (script.setExecutePermission (true));
        }

        const std::string path = PathBytes::bytesOf (standIns.getFullPathName()) + ":" + std::getenv ("PATH");
        searchPath = std::make_unique<ScopedEnvironment> ("PATH", &path);
        asked = std::make_unique<ScopedEnvironment> ("KESTRIN_TEST_ASKED", &askedLog);
        // The zenity dialog starts in the folder it is given by making it
        // the working folder.
        workingFolder = juce::File::getCurrentWorkingDirectory();
    }

    void TearDown() override
    {
        LoadDialogTest::TearDown();
        workingFolder.setAsCurrentWorkingDirectory();
    }

    // Presses Load with the stand-in answering this path; the line it was asked with.
    std::string chooseWithLoad (const std::string& path)
    {
        std::filesystem::remove (askedLog);
        const ScopedEnvironment choice ("KESTRIN_TEST_CHOICE", &path);
        windowtest::pressAtOnce (mc->getLoadButton());

        for (int i = 0; i < 3000 && ! std::filesystem::exists (askedLog); ++i)
            dispatch();

        EXPECT_TRUE (std::filesystem::exists (askedLog))
            << "the stand-in was not asked; a dialog program is "
            << (juce::FileChooser::isPlatformDialogAvailable() ? "" : "not ") << "found on PATH";
        waitForTheLoad();
        std::ifstream in (askedLog);
        std::string line;
        std::getline (in, line);
        return line;
    }

    juce::File standIns, workingFolder;
    std::string askedLog;
    std::unique_ptr<ScopedEnvironment> searchPath, asked;
};

TEST_F (NativeDialogTest, ANameChosenInZenityOrKdialogOpensThatFile)
{
    // Both look-alikes are there, so that the wrong one of them would open.
    for (const auto& choice : choices)
        place (choice.name);

    const std::string kdeSession = "true";
    struct Program { const char* name; const std::string* kdeFullSession; const char* askedFor; };
    // (kdialog where both are installed in a KDE session, zenity elsewhere.)
    const Program programs[] = {
        { "zenity", nullptr, "zenity --file-selection" },
        { "kdialog", &kdeSession, "kdialog --title=Please select an audio file... --getopenfilename" },
    };

    for (const auto& program : programs)
    {
        const ScopedEnvironment session ("KDE_FULL_SESSION", program.kdeFullSession);

        for (const auto& choice : choices)
        {
            SCOPED_TRACE (std::string (program.name) + ": " + choice.what);
            const auto path = folderBytes + "/" + choice.name;
            unload();
            const auto askedWith = chooseWithLoad (path);

            EXPECT_EQ (askedWith.rfind (program.askedFor, 0), 0u) << askedWith;
            EXPECT_FALSE (errorBoxIsUp());
            ASSERT_NE (mc->getJumpSource(), nullptr) << "a file is attached";
            EXPECT_EQ (openedBytes(), path);
            EXPECT_EQ (window.getName(), mc->getTitleText() + " - " + juce::String (juce::CharPointer_UTF8 (choice.title.c_str())));
            dismissErrorBoxes();
        }
    }
}

//==============================================================================
// The framework's own dialog, as Load shows it where neither zenity nor
// kdialog is installed. A name that begins with '~' is a name like any
// other in the folder the dialog shows, chosen from its row or typed; "~/"
// typed still starts from the home folder.
class JuceDialogTest : public LoadDialogTest
{
protected:
    static juce::FileBrowserComponent* findBrowser()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
                for (auto* child : box->getChildren())
                    for (auto* inner : child->getChildren())
                        if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (inner))
                            return browser;

        return nullptr;
    }

    static juce::Button* openButtonOf (juce::FileBrowserComponent& browser)
    {
        if (auto* box = browser.findParentComponentOfClass<juce::FileChooserDialogBox>())
            for (auto* child : box->getChildren())
                for (auto* inner : child->getChildren())
                    if (auto* button = dynamic_cast<juce::TextButton*> (inner))
                        if (button->getButtonText() == "Open")
                            return button;

        return nullptr;
    }

    // Clicks the row that lists this name, once the dialog lists it.
    static bool clickRow (juce::FileBrowserComponent& browser, const std::string& name)
    {
        auto* rows = dynamic_cast<juce::ListBox*> (browser.getDisplayComponent());

        for (int attempt = 0; rows != nullptr && attempt < 500; ++attempt)
        {
            for (int row = 0; row < rows->getModel()->getNumRows(); ++row)
            {
                rows->selectRow (row);

                if (PathBytes::bytesOf (browser.getHighlightedFile().getFileName()) == name)
                    return true;
            }

            dispatch();
        }

        return false;
    }
};

TEST_F (JuceDialogTest, ANameThatBeginsWithATildeIsChosenFromItsRowOrTypedAndOpens)
{
    const auto home = folderBytes + "/home";
    const ScopedEnvironment homeFolder ("HOME", &home);
    // The same name in the dialog's folder and in the home folder.
    place ("~tilde.wav");
    place ("home/~tilde.wav");
    place ("~caf\xe9.wav");
    place ("~no-such-user/in.wav");

    struct Row { const char* what; std::string name; bool typed; std::string opens; };
    const Row rows[] = {
        { "the row of a name that begins with '~', clicked", "~tilde.wav", false, folderBytes + "/~tilde.wav" },
        { "the row of a Latin-1 name that begins with '~', clicked", "~caf\xe9.wav", false,
          folderBytes + "/~caf\xe9.wav" },
        { "a name that begins with '~', typed", "~tilde.wav", true, folderBytes + "/~tilde.wav" },
        { "a path in a folder whose name begins with '~', typed", "~no-such-user/in.wav", true,
          folderBytes + "/~no-such-user/in.wav" },
        { "'~/' and a name, typed", "~/~tilde.wav", true, home + "/~tilde.wav" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        unload();
        juce::FileChooser chooser ("Please select an audio file...", juce::File (PathBytes::toString (folderBytes)),
                                   "*.wav;*.aif;*.aiff", false);
        bool answered = false;
        chooser.launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [this, &answered] (const juce::FileChooser& c)
                             {
                                 answered = true;
                                 mc->loadChosenFile (c.getResult());
                             });

        juce::FileBrowserComponent* browser = nullptr;

        for (int i = 0; i < 3000 && (browser = findBrowser()) == nullptr; ++i)
            dispatch();

        ASSERT_NE (browser, nullptr) << "the dialog is up";

        if (row.typed)
            browser->setFileName (PathBytes::toString (row.name));
        else
            ASSERT_TRUE (clickRow (*browser, row.name)) << "the dialog lists the name";

        EXPECT_EQ (PathBytes::bytesOf (browser->getSelectedFile (0).getFullPathName()), row.opens) << "the choice";
        auto* open = openButtonOf (*browser);
        ASSERT_NE (open, nullptr);

        // (The dialog hears of typed text through the message queue.)
        for (int i = 0; i < 500 && ! open->isEnabled(); ++i)
            dispatch();

        EXPECT_TRUE (open->isEnabled()) << "Open is offered";
        open->triggerClick();

        for (int i = 0; i < 500 && ! answered; ++i)
            dispatch();

        ASSERT_TRUE (answered) << "the dialog handed a file over";
        waitForTheLoad();
        EXPECT_FALSE (errorBoxIsUp());
        EXPECT_EQ (openedBytes(), row.opens);
    }
}
