/*
 * Tests pullThrough, the loop that pulls a file through the analysis chain, and the
 * QuentorAudioChain it drives. Cases cover block sizes and prepare and release, results or
 * collected error texts for written files, the refusal message at open, and read failures injected
 * with FailingReads. Cancels come from a juce::Thread worker or from the progress window. Most
 * tests build a chain on a written file through chainFor, as the application does, and run the
 * loop on the test thread or on a worker. BlockingStage holds the worker inside its release, so a
 * test can check what happens while the loop has not yet ended.
 */
#include "app/AudioAnalysisTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AnalysisTestAudio.h"
#include "WindowTestSupport.h"
#include "app/FileRefusals.h"
#include "controllable/audio/AudioFileChunks.h"
#include "controllable/lib/ParameterTypes.h"
#include "tests/controllable/AudioFileBytes.h"
#include "tests/controllable/FailingReads.h"

#include <filesystem>
#include <sys/stat.h>

namespace
{
    // One block size for all tests; the read-failure expectations derive the block count from it
    // as frame / kBlock + 1.
    constexpr int kBlock = 512;
    // Used only by the window test's canceller, to keep the worker in its release longer than
    // that.
    constexpr int kHoldPastTheOldTimeOutMs = 10500;

    // Records what the analysis loop asks of its source.
    struct CountingSource : juce::AudioSource
    {
        // Each call is counted, with the block size and rate it was prepared with, so a test can
        // check for one prepare and one release per loop.
        void prepareToPlay (int samplesPerBlock, double rate) override { ++prepares; preparedBlock = samplesPerBlock; preparedRate = rate; }
        void releaseResources() override                               { ++releases; }
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            // One entry per block, in order; the channel count is overwritten each time, so it
            // holds the last block's buffer.
            sizes.push_back (info.numSamples);
            channels = info.buffer->getNumChannels();
        }

        int prepares = 0, releases = 0, preparedBlock = 0, channels = 0;
        double preparedRate = 0.0;
        std::vector<int> sizes;
    };

    // A positionable that remembers where it was sent.
    struct RewindProbe : juce::PositionableAudioSource
    {
        void prepareToPlay (int, double) override {}
        void releaseResources() override {}
        void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override {}
        void setNextReadPosition (juce::int64 p) override   { position = p; }
        juce::int64 getNextReadPosition() const override    { return position; }
        juce::int64 getTotalLength() const override         { return 0; }
        bool isLooping() const override                     { return false; }
        void setLooping (bool) override {}
        // Starts away from 0, so a position of 0 afterwards shows that the loop rewound the
        // source.
        juce::int64 position = 1234;
    };

    // The message thread, the parameter types' update timers and a temp
    // folder for one test; the update queues are left empty behind it.
    class AnalysisTaskTest : public ::testing::Test
    {
    protected:
        void SetUp() override { vynControllableLib::startAsyncParameterUpdates(); }
        void TearDown() override
        {
            using namespace vynControllableLib;
            // All eight parameter types, emptied while the updates still run, before
            // stopAsyncParameterUpdates.
            for (auto* type : { floatType.get(), stringType.get(), intType.get(), boolType.get(),
                                dynamicFloatType.get(), dynamicStringType.get(), dynamicIntType.get(), dynamicBoolType.get() })
            {
                type->clearAsyncQueue();
                type->drainAsyncQueue();
            }
            vynControllableLib::stopAsyncParameterUpdates();
        }

        // A chain on the file, ready for its analysis, as the application builds it.
        static QuentorAudioChain::Ptr chainFor (const juce::File& file)
        {
            // Ptr is what the tests release by assigning nullptr; the analysis gets as many
            // channels as the file has, which is 0 for a file no reader accepts.
            QuentorAudioChain::Ptr chain = new QuentorAudioChain();
            chain->setAudioFileName (file.getFullPathName());
            chain->setNumAnalysisChannels (chain->getFileNumChannels());
            return chain;
        }

        // The worker's job on this thread.
        static AudioAnalysisTask::LoopOutcome analyse (QuentorAudioChain& chain, std::function<bool()> shouldExit = {})
        {
            // An empty shouldExit lets the loop run to the file's end, and the empty progress
            // callback reports nothing.
            return AudioAnalysisTask::pullThrough (*chain.getAudioSource(), chain.getSourcePositionable(),
                                                   chain.getFileLength(), chain.getFileSampleRate(),
                                                   chain.getFileNumChannels(), kBlock, shouldExit, {});
        }

        juce::ScopedJuceInitialiser_GUI juce;
        analysistest::TempFolder folder;
    };
}

//==============================================================================
TEST_F (AnalysisTaskTest, TheLoopReadsTheWholeLengthInBlocksAndAlwaysPreparesAndReleases)
{
    struct Case
    {
        juce::int64 length;
        int blockSize;
        int exitAfter;             // blocks before the exit request; -1: never
        int fullBlocks;
        int lastBlock;             // 0: none
        bool exitRequested;
        const char* why;
    };
    // The first row's numbers: 44100 × 30 = 1323000 frames, and 2583 blocks of 512 make 1322496 of
    // them, which leaves 504 for one short last block.
    const Case cases[] = {
        { 44100 * 30, 512, -1, 2583, 504, false, "30 s at 44.1 kHz: 2583 full blocks and one of 504" },
        { 1024, 512, -1, 2, 0, false, "an exact multiple has no short block" },
        { 100, 512, -1, 0, 100, false, "shorter than one block: one short block" },
        { 0, 512, -1, 0, 0, false, "no samples: nothing is read" },
        { -5, 512, -1, 0, 0, false, "a wrapped, negative length reads nothing and ends" },
        { 44100, 0, -1, 0, 0, false, "no block size reads nothing and ends" },
        { 44100 * 30, 512, 7, 7, 0, true, "an exit request after 7 blocks stops before the 8th" },
        { 44100 * 30, 512, 0, 0, 0, true, "an exit request at once reads nothing" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        CountingSource source;
        RewindProbe rewind;
        std::vector<double> progress;
        int asked = 0;
        const auto outcome = AudioAnalysisTask::pullThrough (
            source, &rewind, c.length, 44100.0, 2, c.blockSize,
            [&] { return c.exitAfter >= 0 && asked++ >= c.exitAfter; },
            [&] (double p) { progress.push_back (p); });

        // Checked for every row, even the ones that read nothing: the rewind, one prepare and one
        // release happen whatever the length, block size or exit.
        EXPECT_EQ (rewind.position, 0);
        EXPECT_EQ (source.prepares, 1);
        EXPECT_EQ (source.releases, 1);
        // The block size is passed on as given, 0 included.
        EXPECT_EQ (source.preparedBlock, c.blockSize);
        EXPECT_EQ (source.preparedRate, 44100.0);
        EXPECT_EQ (outcome.exitRequested, c.exitRequested);

        // The expected sizes: fullBlocks copies of the block size, then the short block if there
        // is one.
        std::vector<int> expected ((size_t) c.fullBlocks, c.blockSize);
        if (c.lastBlock > 0)
            expected.push_back (c.lastBlock);
        EXPECT_EQ (source.sizes, expected);
        EXPECT_EQ (outcome.blocks, (juce::int64) expected.size());
        // One progress report per block read.
        ASSERT_EQ (progress.size(), expected.size());
        // Only a loop that ran to its end must finish at exactly 1; a cancelled one stops short of
        // it.
        if (! progress.empty() && ! c.exitRequested)
            EXPECT_EQ (progress.back(), 1.0) << "the progress ends at exactly 1";
        // Strictly increasing, so no two blocks report the same fraction.
        for (size_t i = 1; i < progress.size(); ++i)
            EXPECT_LT (progress[i - 1], progress[i]);
        // The buffer handed to the source has the two channels the loop was given; with no block
        // there is no buffer to check.
        if (! expected.empty())
            EXPECT_EQ (source.channels, 2);
    }
}

//==============================================================================
TEST_F (AnalysisTaskTest, RealFilesThroughTheChainGiveResultsOrTheCodesTexts)
{
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> audio;
        double rate;
        int segments;        // at least this many segments, with jump points; 0: no result at all
        const char* text;    // the collected error text
        const char* why;
    };
    // The clicks row expects the bar analyser's code text with its trailing space, as the
    // collected error text ends.
    Case cases[] = {
        { "empty.wav", analysistest::renderSilence (0.0, 44100.0, 2), 44100.0, 0, "",
          "no samples: prepared and released, the post-analysis runs over nothing and ends on too few onsets" },
        { "silence.wav", analysistest::renderSilence (1.0, 44100.0, 2), 44100.0, 0, "",
          "one second of silence: no onset, the post-analysis ends silently" },
        { "short.wav", analysistest::renderSection (0, 44100.0, 2), 44100.0, 1, "",
          "16 s of one section, too short for the application to show: one segment" },
        { "clicks.wav", analysistest::renderClicks (25.0, { 2.0, 6.5, 11.0, 15.5, 20.0 }, 44100.0, 2), 44100.0, 0,
          "QuentorIf::Process() failed with error code 5. ",
          "five clicks in 25 s: enough onsets to finish, too few to track; an empty beat list is too little structure" },
        { "mono.wav", analysistest::renderPiece ("ABAB", 44100.0, 1), 44100.0, 2, "",
          "a mono file: one channel reaches both analysers" },
        { "stereo48.wav", analysistest::renderPiece ("ABCAB", 48000.0, 2), 48000.0, 2, "",
          "a stereo file at 48 kHz" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        const auto file = folder.write (c.name, c.audio, c.rate);
        auto chain = chainFor (file);
        // Before any analysis, the chain's facts about the file must match the written buffer,
        // including the analysis source's channel count that chainFor set.
        ASSERT_EQ (chain->getFileNumChannels(), c.audio.getNumChannels());
        EXPECT_EQ (chain->getFileSampleRate(), c.rate);
        EXPECT_EQ (chain->getFileLength(), (juce::int64) c.audio.getNumSamples());
        EXPECT_EQ (chain->getAnalysisSource().GetNumChannels(), c.audio.getNumChannels());

        const auto outcome = analyse (*chain);
        EXPECT_FALSE (outcome.exitRequested);
        // Exact text: empty for every row but the clicks, even for the empty and silent files that
        // yield nothing.
        EXPECT_EQ (chain->getErrorMessage(), juce::String (c.text));
        if (c.segments > 0)
        {
            EXPECT_GE (chain->getNumBarEntries(), c.segments);
            // The entry count and the list size agree, and every jump time has its target.
            EXPECT_EQ (chain->getBarEntries().size(), chain->getNumBarEntries());
            EXPECT_FALSE (chain->getJumpTimes().isEmpty());
            EXPECT_EQ (chain->getJumpTimes().size(), chain->getJumpTargets().size());
            if (c.segments > 1)
                EXPECT_GT (chain->computeJumpTarget (3.0f, 40.0f), 0.0f);
        }
        else
        {
            EXPECT_EQ (chain->getNumBarEntries(), 0);
            EXPECT_TRUE (chain->getJumpTimes().isEmpty());
            EXPECT_TRUE (chain->getJumpTargets().isEmpty());
        }
    }
}

TEST_F (AnalysisTaskTest, ARefusedFileGetsTheMessageThatNamesItsReason)
{
    using namespace kestrinTest;
    // 441 stereo 16-bit frames at 44.1 kHz, that is 10 ms, reused as the sample data of the WAV
    // and AIFF cases.
    const auto pcm16 = fixtureFrames ({ FileKind::wav, 44100.0, 2, 16, 441 });
    const auto aiff16 = fixtureFrames ({ FileKind::aiff, 44100.0, 2, 16, 441 });
    const auto write = [this] (const char* name, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.dir.getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    };
    // AIFF stores its rate as an 80-bit extended float in the COMM chunk, so rates of 0, below 0
    // or of 1e300 can be written, and each must be refused with its value shown.
    const auto aiffAt = [&] (const char* name, double rate)
    {
        return write (name, aiff ({ { "COMM", comm (2, 441, 16, extended (rate)) }, { "SSND", ssnd (aiff16) } }));
    };

    const auto pipe = folder.dir.getChildFile ("pipe.wav");
    // A named pipe under a .wav name; its refusal names the kind of file.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    // The header announces 0x80000000 bytes of 8-bit mono data, 2147483648 frames, one more than
    // the largest signed 32-bit count; resize_file makes the file really that long after its
    // 44-byte header.
    const auto tooLong = write ("too-long.wav", wavHeader (1, 8, 44100.0, 0x80000000u));
    std::filesystem::resize_file (tooLong.getFullPathName().toStdString(), 44 + 0x80000000ull);

    // 0x40000000 mono 16-bit frames take 2^31 bytes; the SSND size 0x80000008 adds the 8 bytes of
    // its offset and block-size fields, and the file is resized to hold them.
    const auto aiffHeader = aiff ({ { "COMM", comm (1, 0x40000000, 16, extended (44100.0)) },
                                    { "SSND", ssnd ({}), 0x80000008 } });
    const auto aiffTooLarge = write ("2-gb.aiff", aiffHeader);
    std::filesystem::resize_file (aiffTooLarge.getFullPathName().toStdString(), aiffHeader.getSize() + 0x80000000ull);
    // A valid file, used below as a folder in a path, so the open fails with ENOTDIR.
    const auto good = write ("good.wav", wave ({ { "fmt ", fmt (1, 2, 44100, 4, 16) }, { "data", pcm16 } }));
    const auto folderNamedWav = folder.dir.getChildFile ("folder.wav");
    ASSERT_TRUE (folderNamedWav.createDirectory());
    const auto dangling = folder.dir.getChildFile ("dangling.wav");
    // A link to gone.wav, which is never written, so the open follows it and finds nothing.
    ASSERT_EQ (::symlink (folder.dir.getChildFile ("gone.wav").getFullPathName().toRawUTF8(),
                          dangling.getFullPathName().toRawUTF8()), 0);
    // Format tag 0xfffe with a cbSize of 0 appended: 16 + 2 = 18 bytes, against the 40 the
    // extension needs.
    auto extensibleWithoutExtension = fmt (0xfffe, 2, 44100, 4, 16);
    extensibleWithoutExtension.append ("\0\0", 2);
    // The AIFC files differ only in the compression type in COMM and the bit depth given with it.
    const auto aifc = [&] (const char* name, int bits, const char* type)
    {
        return write (name, container ("FORM", "AIFC", { { "COMM", comm (2, 441, bits, extended (44100.0), type) },
                                                         { "SSND", ssnd (aiff16) } }));
    };

    // A shared prefix; each case appends the rate as the message prints it, such as 1e+300 for
    // 1.0e300.
    const juce::String rateRange = "Sorry, sample rates from 11025 Hz to 384000 Hz are supported (this file: ";
    struct Case { juce::File file; juce::String message; };
    const Case cases[] = {
        { pipe, "Sorry, only regular files can be read (this file: a named pipe)." },
        { write ("12-in-1.wav", wave ({ { "fmt ", fmt (1, 1, 44100, 1, 12) }, { "data", pcm16 } })),
          "Sorry, 12-bit samples in 1-byte frames cannot be read." },
        { write ("float-64.wav", wave ({ { "fmt ", fmt (3, 2, 44100, 16, 64) }, { "data", pcm16 } })),
          "Sorry, 64-bit floating-point WAV files cannot be read." },
        { write ("1-hz.wav", wave ({ { "fmt ", fmt (1, 2, 1, 4, 16) }, { "data", pcm16 } })), rateRange + "1 Hz)." },
        { aiffAt ("1-hz.aiff", 1.0), rateRange + "1 Hz)." },
        { aiffAt ("0-hz.aiff", 0.0), rateRange + "0 Hz)." },
        { aiffAt ("negative.aiff", -44100.0), rateRange + "-44100 Hz)." },
        { aiffAt ("1e300.aiff", 1.0e300), rateRange + "1e+300 Hz)." },
        { tooLong, "Sorry, files of up to 2147483647 frames are supported (this file: 2147483648 frames)." },
        { write ("text.wav", bytesOf ("this is not audio")), "Sorry, no audio data found in file." },
        { folder.dir.getChildFile ("missing.wav"), "Sorry, the file could not be opened (No such file or directory)." },
        { dangling, "Sorry, the file could not be opened (No such file or directory)." },
        { good.getChildFile ("inner.wav"), "Sorry, the file could not be opened (Not a directory)." },
        { folderNamedWav, "Sorry, only regular files can be read (this file: a folder)." },
        { write ("32768-channels.wav", wave ({ { "fmt ", fmt (1, 32768, 44100, 4, 16) }, { "data", pcm16 } })),
          "Sorry, files with up to 64 channels are supported (this file: 32768 channels)." },
        { write ("negative-channels.aiff", aiff ({ { "COMM", comm (-5, 441, 16, extended (44100.0)) },
                                                   { "SSND", ssnd (aiff16) } })),
          "Sorry, the file's header gives an invalid channel count (-5)." },
        { write ("short-extensible.wav", wave ({ { "fmt ", extensibleWithoutExtension }, { "data", pcm16 } })),
          "Sorry, a WAVE_FORMAT_EXTENSIBLE format chunk too short for its extension (18 of 40 bytes) cannot be read." },
        { aifc ("raw-16.aif", 16, "raw "), "Sorry, 16-bit offset-binary samples cannot be read." },
        { aifc ("ulaw.aif", 16, "ulaw"), "Sorry, AIFC audio compressed as 'ulaw' cannot be read." },
        { aiffTooLarge, "Sorry, AIFF files of more than 2 GB cannot be read." },
        { write ("empty-data.wav", wave ({ { "fmt ", fmt (1, 2, 44100, 4, 16) }, { "data", {} },
                                             { "LIST", bytesOf ("INFOISFT\x04\0\0\0test") } })),
          "Sorry, no audio data found in file." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName().toStdString());
        // As the application's load does it.
        auto chain = chainFor (c.file);
        // The refusal at open combines the chain's own refusal with its length, rate and channels
        // into the one message the user sees.
        EXPECT_EQ (FileRefusals::refusalAtOpen (chain->getFileRefusal(), chain->getFileLength(),
                                                chain->getFileSampleRate(), chain->getFileNumChannels()),
                   c.message);
    }
}

TEST_F (AnalysisTaskTest, AReadThatFailsEndsTheAnalysisWithItsReasonAndNoResult)
{
    // 32 s of the drum pattern, mono at 22050 Hz: 1378 full blocks and one of 64.
    const auto song = folder.write ("song.wav", analysistest::renderPiece ("AB", 22050.0, 1), 22050.0);
    // 25 s with five clicks, whose analysis ends with the bar analyser's code.
    const auto clicks = folder.write ("clicks.wav",
                                      analysistest::renderClicks (25.0, { 2.0, 6.5, 11.0, 15.5, 20.0 }, 44100.0, 2),
                                      44100.0);

    // Messages without a time are for failures before any frame; the ones at 0:00 are for failures
    // in the first block.
    const juce::String couldNotRead = "Sorry, the file could not be read (Input/output error).";
    const juce::String endedWhileRead = "Sorry, the file ended while it was being read; it may have been changed.";
    const juce::String couldNotReadPastTheStart = "Sorry, the file could not be read past 0:00 (Input/output error).";
    const juce::String endedAtTheStart = "Sorry, the file ended at 0:00 while it was being read; it may have been changed.";
    // Byte 20 lies inside the header; the frame fields are then ignored.
    constexpr juce::int64 kInTheHeader = -1;
    struct Case
    {
        const char* what;
        juce::File file;
        juce::int64 frame;     // the first frame whose bytes cannot be read; kInTheHeader: byte 20
        int byteInFrame;       // bytes of that frame that still read
        int errorNumber;       // 0: the file ends there
        bool refusedAtOpen;
        juce::String message;
    };
    // Failures in the header or in what the open reads ahead are refused at open, and later ones
    // reach the loop. A time shows the whole seconds reached: frame 264900 is 12.01 s, shown as
    // 0:12, and frame 705546 is 31.997 s, shown as 0:31.
    const Case cases[] = {
        { "EIO in the header", song, kInTheHeader, 0, EIO, true, couldNotRead },
        { "the file ends in the header", song, kInTheHeader, 0, 0, true, endedWhileRead },
        { "EIO in the first block, which the open reads ahead", song, 100, 0, EIO, true, couldNotReadPastTheStart },
        { "the file ends in the first block", song, 100, 1, 0, true, endedAtTheStart },
        { "EIO after the first second, still in what the open reads ahead", song, 22050 + 100, 0, EIO, true,
          "Sorry, the file could not be read past 0:01 (Input/output error)." },
        { "EIO in the middle", song, 22050 * 12 + 300, 0, EIO, false,
          "Sorry, the file could not be read past 0:12 (Input/output error)." },
        { "the file ends in the middle, inside a frame", song, 22050 * 12 + 300, 1, 0, false,
          "Sorry, the file ended at 0:12 while it was being read; it may have been changed." },
        { "EIO in the last block", song, 1378 * 512 + 10, 0, EIO, false,
          "Sorry, the file could not be read past 0:31 (Input/output error)." },
        { "the file ends in the last block", song, 1378 * 512 + 10, 0, 0, false,
          "Sorry, the file ended at 0:31 while it was being read; it may have been changed." },
        { "EIO in the last block of a file whose analysis fails with a code: the read is the reason", clicks,
          2153 * 512 + 20, 0, EIO, false, "Sorry, the file could not be read past 0:24 (Input/output error)." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::FileInputStream bytes (c.file);
        // The chunk walk locates the sample data, so a frame number can be turned into a byte
        // offset.
        const auto chunks = vynControllableAudio::walkAudioFileChunks (bytes);
        ASSERT_TRUE (chunks.readable());
        // With mono 16-bit frames of 2 bytes, frame 264900 with one byte that still reads gives
        // dataStart + 529801, so the file ends halfway through that frame.
        const auto failAt = c.frame == kInTheHeader ? juce::int64 { 20 }
                                                    : chunks.dataStart + c.frame * chunks.frameBytes() + c.byteInFrame;
        const kestrinTest::FailingReads failing (c.file, failAt, c.errorNumber);

        auto chain = chainFor (c.file);
        const auto refusal = FileRefusals::refusalAtOpen (chain->getFileRefusal(), chain->getFileLength(),
                                                          chain->getFileSampleRate(), chain->getFileNumChannels());
        // A refused row stops here: the load shows the message and no analysis runs.
        if (c.refusedAtOpen)
        {
            EXPECT_EQ (refusal, c.message);
            continue;
        }
        // Otherwise the open must pass, so the failure can only surface in the loop.
        ASSERT_EQ (refusal, juce::String());

        // As the task's worker runs it.
        const auto outcome = AudioAnalysisTask::pullThrough (*chain->getAudioSource(), chain->getSourcePositionable(),
                                                             chain->getFileLength(), chain->getFileSampleRate(),
                                                             chain->getFileNumChannels(), kBlock, {}, {},
                                                             [&] { return chain->hasReadFailed(); });
        EXPECT_TRUE (outcome.readFailed);
        EXPECT_FALSE (outcome.exitRequested) << "no cancel";
        // The failing block counts and none after it does: frame 264900 is in block 264900 / 512 =
        // 517, which makes 518 blocks.
        EXPECT_EQ (outcome.blocks, c.frame / kBlock + 1) << "no block after the one that failed";

        EXPECT_TRUE (chain->hasReadFailed());
        // The read's text replaces any code text the analysis would collect, as the clicks row
        // shows: frame 1102356 at 44.1 kHz is 24.997 s, shown as 0:24.
        EXPECT_EQ (chain->getReadFailureMessage(), c.message);
        EXPECT_EQ (chain->getErrorMessage(), c.message);

        // No result of any kind.
        EXPECT_EQ (chain->getNumBarEntries(), 0);
        // No partial result is kept after a failed read, and with no beat result the jump target
        // is 0.
        EXPECT_TRUE (chain->getBarEntries().isEmpty());
        EXPECT_TRUE (chain->getJumpTimes().isEmpty());
        EXPECT_TRUE (chain->getJumpTargets().isEmpty());
        EXPECT_EQ (chain->getAnalysisSource().GetBeatResult(), nullptr);
        EXPECT_EQ (chain->computeJumpTarget (3.0f, 20.0f), 0.0f);
    }
}

TEST_F (AnalysisTaskTest, AFileWithoutAudioLeavesNoChannelsAndNoLength)
{
    const auto notAudio = folder.dir.getChildFile ("notes.wav");
    notAudio.replaceWithText ("this is not audio");
    struct Case { juce::File file; const char* why; };
    const Case cases[] = {
        { notAudio, "a file no reader accepts" },
        { folder.dir.getChildFile ("missing.wav"), "a file that does not exist" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        auto chain = chainFor (c.file);
        EXPECT_EQ (chain->getFileNumChannels(), 0);
        EXPECT_EQ (chain->getFileLength(), 0);
        // Analysing it anyway reads nothing and reports the creations' codes.
        analyse (*chain);
        // The message starts with the creation's code and may go on with more codes, hence
        // startsWith.
        EXPECT_TRUE (chain->getErrorMessage().startsWith ("QuentorIf::CreateInstance() failed with error code 2. "))
            << chain->getErrorMessage();
        EXPECT_TRUE (chain->getJumpTimes().isEmpty());
    }
}

//==============================================================================
namespace
{
    // A stage after the bridge that holds the first release until it is let go.
    struct BlockingStage : juce::AudioSource
    {
        void prepareToPlay (int, double) override {}
        void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override { ++blocks; }
        // Only the first release blocks: it signals entered, waits on latch with no time limit,
        // and sets released only once let go; later releases pass straight through.
        void releaseResources() override
        {
            if (releases++ == 0)
            {
                entered.signal();
                latch.wait (-1);
                released = true;
            }
        }
        // The test thread reads these two while the worker writes them, hence atomic; releases is
        // touched only inside the release itself.
        std::atomic<int> blocks { 0 };
        int releases = 0;
        std::atomic<bool> released { false };
        juce::WaitableEvent entered, latch;
    };

    struct LogRecorder : juce::Logger
    {
        void logMessage (const juce::String& message) override
        {
            // The lock guards the list, since messages may come from the worker thread as well as
            // the message thread.
            const juce::ScopedLock sl (lock);
            messages.add (message);
        }
        juce::StringArray copy() { const juce::ScopedLock sl (lock); return messages; }
        juce::CriticalSection lock;
        juce::StringArray messages;
    };

    struct ScopedLogger
    {
        // Installs the recorder for its own lifetime and clears it when destroyed; declared after
        // the recorder, it is destroyed first, so the logger never points at a destroyed recorder.
        explicit ScopedLogger (juce::Logger* l) { juce::Logger::setCurrentLogger (l); }
        ~ScopedLogger() { juce::Logger::setCurrentLogger (nullptr); }
    };
}

namespace
{
    // The task's worker without its window, which needs a display: the same
    // loop, asked to exit through the thread's own flag.
    struct Worker : juce::Thread
    {
        explicit Worker (QuentorAudioChain& c) : juce::Thread ("analysis"), chain (c) {}
        void run() override
        {
            // The exit predicate is the thread's own flag, so signalThreadShouldExit ends the loop
            // at its next check; outcome is read only after the thread has ended.
            outcome = AudioAnalysisTask::pullThrough (*chain.getAudioSource(), chain.getSourcePositionable(),
                                                      chain.getFileLength(), chain.getFileSampleRate(),
                                                      chain.getFileNumChannels(), kBlock,
                                                      [this] { return threadShouldExit(); }, {});
        }
        QuentorAudioChain& chain;
        AudioAnalysisTask::LoopOutcome outcome;
    };
}

TEST_F (AnalysisTaskTest, ACancelEndsTheLoopStillReleasesAndLeavesNothingLocked)
{
    const auto file = folder.write ("piece.wav", analysistest::renderPiece ("AB", 44100.0, 2), 44100.0);

    auto chain = chainFor (file);
    auto* stage = new BlockingStage();
    // The stage joins the chain after the bridge, so every block the loop pulls passes through it,
    // and its release runs when the loop releases.
    chain->addSource (stage, true);
    {
        Worker worker (*chain);
        worker.startThread();
        // Waits for 20 blocks, so the cancel falls well inside the file and not before the first
        // read.
        while (stage->blocks < 20)
            juce::Thread::sleep (1);
        worker.signalThreadShouldExit();
        // After a cancel, the worker must still reach the release; it is then held there while the
        // test checks that it is running.
        ASSERT_TRUE (stage->entered.wait (10000)) << "the worker reaches its release after the cancel";
        EXPECT_TRUE (worker.isThreadRunning()) << "held in its release";
        stage->latch.signal();
        // No time limit, since the latch has just been let go.
        EXPECT_TRUE (worker.stopThread (-1));
        EXPECT_TRUE (stage->released);
        EXPECT_TRUE (worker.outcome.exitRequested);
        // Fewer blocks than the whole file shows the cancel cut the loop short, and every block
        // the loop counted reached the stage.
        EXPECT_LT (worker.outcome.blocks, chain->getFileLength() / kBlock) << "the cancel ended the loop early";
        EXPECT_EQ (worker.outcome.blocks, stage->blocks.load());
    }
    // The post-analysis ran over the part read (about a second: too little
    // for a structure), and the chain still answers.
    chain->computeJumpTarget (1.0f, 2.0f);
    // Releases the chain before the next one is built on the same file.
    chain = nullptr;

    // Nothing was left locked: the next file analyses in full.
    auto next = chainFor (file);
    Worker nextWorker (*next);
    nextWorker.startThread();
    ASSERT_TRUE (nextWorker.waitForThreadToExit (20000));
    EXPECT_FALSE (nextWorker.outcome.exitRequested);
    EXPECT_EQ (next->getErrorMessage(), juce::String());
    EXPECT_GE (next->getNumBarEntries(), 1);
    EXPECT_FALSE (next->getJumpTimes().isEmpty());
}


TEST_F (AnalysisTaskTest, TheProgressWindowsCancelReturnsFalseOnlyAfterTheWorkerHasEnded)
{
    if (! windowtest::hasDisplay())
        GTEST_SKIP() << "needs an X display named by DISPLAY (run under Xvfb)";

    const auto file = folder.write ("piece.wav", analysistest::renderPiece ("AB", 44100.0, 2), 44100.0);
    LogRecorder log;
    ScopedLogger logging (&log);

    auto chain = chainFor (file);
    auto* stage = new BlockingStage();
    chain->addSource (stage, true);
    // The task shows a progress window on this thread and runs the worker on a thread of its own.
    AudioAnalysisTask task (chain.get(), chain->getFileLength(), chain->getFileSampleRate(),
                            chain->getFileNumChannels(), kBlock);

    // Once the worker is under way, press cancel: the window leaves its modal
    // state. Then hold the worker in its release past the 10 s after which
    // the framework would otherwise kill it.
    std::atomic<bool> cancelled { false };
    // The canceller waits for 20 blocks and posts the cancel to the message thread, where the
    // modal loop inside runThread picks it up. It then waits for the worker to block in its
    // release and keeps it there past the old time-out.
    std::thread canceller ([&]
    {
        while (stage->blocks < 20)
            juce::Thread::sleep (1);
        juce::MessageManager::callAsync ([&]
        {
            if (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (0);
            cancelled = true;
        });
        stage->entered.wait (20000);
        juce::Thread::sleep (kHoldPastTheOldTimeOutMs);
        stage->latch.signal();
    });

    // runThread blocks in the window's modal loop and returns false for a cancel.
    const bool finished = task.runThread (juce::Thread::Priority::normal);
    canceller.join();

    EXPECT_TRUE (cancelled);
    EXPECT_FALSE (finished);
    // released is set only after the latch, which the canceller signals some 10.5 s after the
    // cancel, so it is true only if runThread waited for the worker.
    EXPECT_TRUE (stage->released) << "runThread returned before the worker had ended";
    EXPECT_FALSE (task.isThreadRunning());
    // No logged line may carry the forced-kill text, so the worker was never killed.
    EXPECT_EQ (log.copy().joinIntoString ("\n").indexOf ("killing thread by force"), -1);
}

namespace
{
    // A task that remembers what it reported when it ended.
    struct ReportingTask : AudioAnalysisTask
    {
        using AudioAnalysisTask::AudioAnalysisTask;

        // Lets the base class finish first, then records whether it counted a cancel; reported
        // leaves -1 only here.
        void threadComplete (bool userPressedCancel) override
        {
            AudioAnalysisTask::threadComplete (userPressedCancel);
            reported = wasCancelled() ? 1 : 0;
        }

        int reported = -1;     // -1 until the task has ended
    };
}

TEST_F (AnalysisTaskTest, TheProgressWindowsCancelCountsEvenWhenTheWorkerHasAlreadyEnded)
{
    if (! windowtest::hasDisplay())
        GTEST_SKIP() << "needs an X display named by DISPLAY (run under Xvfb)";

    // A short file: the worker is done long before anyone could react, and
    // the window notices the end only on a later tick of its timer.
    const auto file = folder.write ("short.wav", analysistest::renderPiece ("A", 22050.0, 1), 22050.0);

    struct Case { const char* what; bool pressCancel; bool cancelled; };
    const Case cases[] = {
        { "Cancel pressed after the worker ended, before the window noticed", true, true },
        { "nothing pressed",                                                false, false },
    };

    for (const auto& c : cases)
    {
        auto chain = chainFor (file);
        ReportingTask task (chain.get(), chain->getFileLength(), chain->getFileSampleRate(),
                            chain->getFileNumChannels(), kBlock);
        // launchThread returns at once; the window's timer is left to notice the end on a later
        // tick.
        task.launchThread (juce::Thread::Priority::normal);
        // Only the worker has ended here; the window is still modal.
        ASSERT_TRUE (task.waitForThreadToExit (30000)) << c.what;

        if (c.pressCancel)
        {
            // The window's only button is its cancel.
            auto* cancel = windowtest::onlyButtonOf (*task.getAlertWindow());
            ASSERT_NE (cancel, nullptr) << c.what;
            ASSERT_TRUE (task.getAlertWindow()->isCurrentlyModal()) << c.what << ": the window has not noticed the end yet";
            windowtest::pressAtOnce (*cancel);
        }

        // Runs the message loop in 10-ms slices, up to 200 of them (2 s), until threadComplete has
        // reported.
        for (int i = 0; i < 200 && task.reported < 0; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        ASSERT_GE (task.reported, 0) << c.what << ": the task reported its end";
        // A cancel pressed after the worker ended still counts; with no press nothing does.
        EXPECT_EQ (task.reported == 1, c.cancelled) << c.what;
    }
}
