// The analysis report, which runs the application's analysis chain headless,
// on a piece whose sections repeat sample for sample: its jump points must
// lead from each repeat into another repeat of the same section, on the
// same place in the bar.

#include "bench/AnalysisReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "AnalysisTestAudio.h"
#include "app/PathBytes.h"
#include "controllable/lib/ParameterTypes.h"
#include "tests/controllable/FailingReads.h"

namespace
{
    // Seconds per section: 60 / bpm is one beat, times beats per bar and bars per section.
    // Dividing a point's time by it gives the index of its letter in the layout, and the bar and
    // beat lengths below give the offsets and the edge margins.
    constexpr double kSectionSeconds = 60.0 / analysistest::kBpm * analysistest::kBeatsPerBar * analysistest::kBarsPerSection;
    constexpr double kBarSeconds = 60.0 / analysistest::kBpm * analysistest::kBeatsPerBar;
    constexpr double kBeatSeconds = 60.0 / analysistest::kBpm;
    constexpr double kTimingTolerance = 0.06;   // beat times against the grid, seconds

    // Each test gets the JUCE GUI initialiser and a temporary folder as members, so both exist
    // before SetUp starts the parameter types' asynchronous updates and are destroyed only after
    // TearDown stops them.
    class AnalysisReportTest : public ::testing::Test
    {
    protected:
        void SetUp() override { vynControllableLib::startAsyncParameterUpdates(); }
        void TearDown() override { vynControllableLib::stopAsyncParameterUpdates(); }

        juce::ScopedJuceInitialiser_GUI juce;
        analysistest::TempFolder folder;
    };
}

TEST_F (AnalysisReportTest, JumpsInsideARepeatLandOnTheSameBarPositionOfAnotherRepeat)
{
    // Each letter renders one section. A occurs four times and B twice, so their points have
    // another repeat to land in; C occurs once, so its points are skipped by the count check
    // below.
    const std::string layout = "ABACABA";
    // Rendered at 44.1 kHz with two channels, so each section holds the same samples wherever its
    // letter recurs.
    const auto file = folder.write ("repeats.wav", analysistest::renderPiece (layout, 44100.0, 2), 44100.0);
    const auto report = analysisreport::Analyse (file.getFullPathName());

    // Asserted first: with an error text the result lists would be empty, and the checks below
    // would say nothing about jumps.
    ASSERT_EQ (report["errors"], "");
    ASSERT_GE (report["bars"].size(), 2u);
    const auto& points = report["jumpPoints"];
    ASSERT_GT (points.size(), 0u);

    int checked = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const double t = points[i]["time"];
        // The cast truncates and times are not negative, so a point at 2.5 section lengths falls
        // in section 2 with an offset of half a section.
        const int section = (int) (t / kSectionSeconds);
        const double offset = t - section * kSectionSeconds;
        // Points on a section's edge belong to either side.
        if (section >= (int) layout.size() || offset < kBeatSeconds || offset > kSectionSeconds - kBeatSeconds)
            continue;
        // A letter that appears once, like C here, has no other repeat, so no landing place can be
        // checked.
        if (std::count (layout.begin(), layout.end(), layout[(size_t) section]) < 2)
            continue;

        // The target is an index into the same point list, not a time; its time is looked up
        // below, after the range checks.
        const int target = points[i]["target"];
        ASSERT_GE (target, 0) << "point at " << t << " s";
        ASSERT_LT (target, (int) points.size());
        const double u = points[(size_t) target]["time"];
        const int into = (int) (u / kSectionSeconds);
        SCOPED_TRACE ("point at " + std::to_string (t) + " s jumps to " + std::to_string (u) + " s");
        ASSERT_LT (into, (int) layout.size());
        EXPECT_NE (into, section) << "another repeat, not its own";
        EXPECT_EQ (layout[(size_t) into], layout[(size_t) section]) << "a repeat of the same section";
        // The source's offset is subtracted from the target's offset inside its own section, and
        // std::remainder folds the difference into half a bar either way, so a landing whole bars
        // later in the repeat still counts: one bar plus 0.02 s leaves 0.02 s, within the
        // tolerance.
        const double barOffset = std::remainder ((u - into * kSectionSeconds) - offset, kBarSeconds);
        EXPECT_LT (std::abs (barOffset), kTimingTolerance) << "the same place in the bar";
        ++checked;
    }
    // Integer division: with 7 points, 7 / 2 is 3, so at least 4 points must have passed every
    // check, which keeps the skips from emptying the test.
    EXPECT_GT (checked, (int) points.size() / 2) << "most points lie inside repeats";
}

TEST_F (AnalysisReportTest, AFileThatCannotBeReadToItsEndReportsWhyAndNoResult)
{
    // 32 s, mono 16-bit at 22050 Hz, the audio last in the file: the reads
    // fail 10 s and 7 frames before its end.
    const auto file = folder.write ("song.wav", analysistest::renderPiece ("AB", 22050.0, 1), 22050.0);
    // 10 s at 22050 Hz is 220500 frames, plus 7 makes 220507; the 32-s file has 705600 frames, so
    // the failure lands at frame 485093, which is 21.9997 s and is shown as 0:21.
    constexpr juce::int64 kFramesFromTheEnd = 22050 * 10 + 7;    // past 0:21 of 0:32
    // Two bytes per mono 16-bit frame, counted back from the file's size, which lands inside the
    // audio only because the data chunk is last; the reads fail there with EIO.
    const kestrinTest::FailingReads failing (file, file.getSize() - 2 * kFramesFromTheEnd, EIO);

    const auto report = analysisreport::Analyse (file.getFullPathName());

    // The key "error" is for a file that cannot be opened; a failure during the read goes into
    // "errors" instead, so both are checked.
    EXPECT_FALSE (report.contains ("error")) << "the file opens";
    EXPECT_EQ (report["errors"], "Sorry, the file could not be read past 0:21 (Input/output error).");
    // No partial result survives the failed read: no beats, bars or jump points, and a phase of
    // -1.
    EXPECT_EQ (report["numBeats"], 0);
    EXPECT_TRUE (report["beats"].empty());
    EXPECT_TRUE (report["bars"].empty());
    EXPECT_TRUE (report["jumpPoints"].empty());
    EXPECT_EQ (report["phase"], -1);
}

TEST_F (AnalysisReportTest, AFileTheWindowDoesNotShowGetsTheWindowsMessageInItsOrder)
{
    constexpr double kRate = 22050.0;
    // One text for every length under 20 s, whatever the analysers made of the audio; the rows
    // check that no analyser's code replaces it.
    const juce::String tooShort = "Sorry, audio file must be longer than 20 seconds.";
    const auto clicks = [] (double seconds) {
        return analysistest::renderClicks (seconds, { 0.1, 0.3, 2.0, 4.5, 7.0, 9.5 }, kRate, 1);
    };
    // The first seconds of the drum pattern.
    const auto pattern = [] (double seconds) {
        // The whole two-section piece is rendered, then cut: setSize with keepExisting true keeps
        // its opening samples, so 19.9 s becomes 438795 frames and 20 s exactly 441000.
        auto audio = analysistest::renderPiece ("AB", kRate, 1);
        audio.setSize (1, (int) std::lround (seconds * kRate), true);
        return audio;
    };
    struct Row
    {
        const char* what;
        juce::File file;
        juce::int64 failAtFrame;    // -1: every read succeeds
        // The expected "errors" text; empty for a file that is long enough and read in full.
        juce::String errors;
    };
    // The last row is 10 s long, itself too short, yet its expected text is the read failure, so
    // the read's reason is reported in place of the length message.
    const Row rows[] = {
        { "half a second, of which the analysers say nothing", folder.write ("half.wav", clicks (0.5), kRate), -1,
          tooShort },
        { "5 s, where the bar analyser fails with its own code", folder.write ("five.wav", clicks (5.0), kRate), -1,
          tooShort },
        { "19.9 s of the drum pattern, which the analysers take",
          folder.write ("almost.wav", pattern (19.9), kRate), -1, tooShort },
        { "exactly 20 s", folder.write ("twenty.wav", pattern (20.0), kRate), -1, {} },
        { "a 10-s file cut at 5 s: the read is the reason, not the length",
          folder.write ("cut.wav", clicks (10.0), kRate), (juce::int64) (5 * kRate),
          "Sorry, the file ended at 0:05 while it was being read; it may have been changed." },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // One per row: the failure injection ends when the pointer is destroyed at the end of the
        // iteration, before the next row's file is analysed.
        std::unique_ptr<kestrinTest::FailingReads> failing;
        if (row.failAtFrame >= 0)
        {
            // The chunk walk gives where the sample data starts and how many bytes one frame
            // takes, so the cut row fails at dataStart plus the bytes of 110250 frames; error
            // number 0 makes the file end there instead of failing.
            juce::FileInputStream bytes (row.file);
            const auto chunks = vynControllableAudio::walkAudioFileChunks (bytes);
            failing = std::make_unique<kestrinTest::FailingReads> (
                row.file, chunks.dataStart + row.failAtFrame * chunks.frameBytes(), 0);
        }

        const auto report = analysisreport::Analyse (row.file.getFullPathName());

        EXPECT_FALSE (report.contains ("error")) << "the file opens";
        EXPECT_EQ (report["errors"], row.errors.toStdString());
    }
}

TEST_F (AnalysisReportTest, AnyPathOpensByItsBytesAndIsShownSoThatTheBytesCanBeReadBack)
{
    const auto audio = folder.write ("clicks.wav", analysistest::renderClicks (1.0, { 0.5 }, 22050.0, 1), 22050.0);
    // The folder as raw bytes, so each row's name is appended byte for byte, with no text decoding
    // in between.
    const auto folderBytes = PathBytes::bytesOf (folder.dir.getFullPathName());

    struct Row { std::string name; std::string shownName; const char* why; };
    // Adjacent literals are split where a hex escape would otherwise run on into a following hex
    // digit, such as '1' or 'a'.
    const Row rows[] = {
        { "m\xc3\xbasica.wav", "m\xc3\xbasica.wav", "UTF-8 as it is" },
        { "caf\xe9.wav", "caf\\xe9.wav", "Latin-1, which a reading as UTF-8 turns into another name" },
        { "x\x80 a song of a long name.wav", "x\\x80 a song of a long name.wav",
          "a byte the framework reads as no character" },
        { "a\\b.wav", "a\\\\b.wav", "a backslash, doubled in the text" },
        // Bytes that a lax decoder reads as '/' (¯, an overlong '/') or '.' (®).
        { "b\xae\xaf.wav", "b\\xae\\xaf.wav", "® and ¯ in a name" },
        { "v1.\xafx/Vol.\xaf" "1.wav", "v1.\\xafx/Vol.\\xaf1.wav", "¯ in a folder's name and the file's" },
        { "45\xb0\xa0rpm.wav", "45\\xb0\\xa0rpm.wav", "a degree sign and a no-break space" },
        { "\xc0\xaf" "ab.wav", "\\xc0\\xafab.wav", "an overlong '/' that starts the name" },
        { "ab\xc0\xaf.wav", "ab\\xc0\\xaf.wav", "an overlong '/' that ends the name" },
        { "\xc0\xae\xc0\xae/x.wav", "\\xc0\\xae\\xc0\\xae/x.wav", "an overlong '..' as a folder's name" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.why);
        const auto path = folderBytes + "/" + row.name;
        std::filesystem::create_directories (std::filesystem::path (path).parent_path());
        // The same 1-s file under each name, so the rows differ only in the bytes of the path.
        std::filesystem::copy_file (PathBytes::bytesOf (audio.getFullPathName()), path);

        // PathBytes::toString carries the bytes into the string Analyse takes; the report must
        // open the file by those same bytes.
        const auto report = analysisreport::Analyse (PathBytes::toString (path));

        EXPECT_FALSE (report.contains ("error")) << "the file opens";
        EXPECT_EQ (report.value ("seconds", 0.0), 1.0);
        // The shown name keeps valid UTF-8, writes other bytes as \x escapes and doubles a
        // backslash, as the table gives; the folder part is escaped the same way.
        EXPECT_EQ (report["file"], PathBytes::escaped (folderBytes) + "/" + row.shownName);
        // Serialising the report must not throw for any of these names.
        EXPECT_NO_THROW (report.dump());
    }

    // Relative to the working folder, as given.
    const auto working = juce::File::getCurrentWorkingDirectory();
    // Analysed from inside the folder; the old working folder is restored before the checks, so
    // later tests keep their own.
    ASSERT_TRUE (folder.dir.setAsCurrentWorkingDirectory());
    const auto report = analysisreport::Analyse (PathBytes::toString ("caf\xe9.wav"));
    working.setAsCurrentWorkingDirectory();
    EXPECT_FALSE (report.contains ("error"));
    // The shown path stays relative, as given, rather than made absolute.
    EXPECT_EQ (report["file"], "caf\\xe9.wav");
}

TEST_F (AnalysisReportTest, APathOpensTheFileTheSystemOpensForIt)
{
    // "t.wav" in the working folder lasts 1 s; the one beside the folder a
    // link points into, and the one in a folder named "~", 2 s.
    const auto base = PathBytes::bytesOf (folder.dir.getFullPathName());
    // The 1-s t.wav sits in the working folder, which is where a textual reduction of "lnk/.."
    // would lead.
    folder.write ("t.wav", analysistest::renderClicks (1.0, { 0.5 }, 22050.0, 1), 22050.0);
    std::filesystem::create_directories (base + "/a/b");
    std::filesystem::create_directories (base + "/~");
    const auto twoSeconds = folder.write ("a/t.wav", analysistest::renderClicks (2.0, { 0.5 }, 22050.0, 1), 22050.0);
    std::filesystem::copy_file (PathBytes::bytesOf (twoSeconds.getFullPathName()), base + "/~/h.wav");
    // The link's target "a/b" is relative and is resolved from the folder holding the link, so
    // lnk/.. is the folder a, where t.wav lasts 2 s.
    std::filesystem::create_directory_symlink ("a/b", base + "/lnk");

    struct Row { std::string path; double seconds; const char* why; };
    const Row rows[] = {
        { "lnk/../t.wav", 2.0, "\"..\" after a link: beside the link's target" },
        { base + "/lnk/../t.wav", 2.0, "... in a path from the root" },
        { "~/h.wav", 2.0, "\"~\" is a folder's name here, not the home folder" },
        { "lnk/../missing.wav", 0.0, "a name that is not there beside the link's target" },
    };

    const auto working = juce::File::getCurrentWorkingDirectory();
    // Relative rows resolve from the temp folder; the working folder is restored after the loop.
    ASSERT_TRUE (folder.dir.setAsCurrentWorkingDirectory());
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.why);
        const auto report = analysisreport::Analyse (PathBytes::toString (row.path));
        // Every row, found or not, shows the path as given, escaped and not resolved.
        EXPECT_EQ (report["file"], PathBytes::escaped (row.path));
        // A seconds value of 0 marks the row that is expected not to open.
        if (row.seconds > 0.0)
            EXPECT_EQ (report.value ("seconds", 0.0), row.seconds);
        else
            EXPECT_EQ (report.value ("error", std::string()),
                       "Sorry, the file could not be opened (No such file or directory).");
    }
    working.setAsCurrentWorkingDirectory();
}
