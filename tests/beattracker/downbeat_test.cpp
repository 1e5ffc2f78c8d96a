/*
 * Runs the downbeat estimator on synthetic audio and fixed onset lists, checking that it recovers
 * bar length and downbeat, and how it treats silence, bad arguments, calls out of order, oversized
 * segments, messy onsets and repeated runs on separate threads. Each estimator is held by a
 * DownbeatPtr so DestroyInstance runs when the test ends. Estimate drives the order the estimator
 * demands: SetOnsets, then SetSegment, then the segment's audio through Process in blocks of 1024,
 * then Analyse and, only if that succeeds, GetResult. MakePattern builds audio whose true bar
 * length and onsets are known, so results can be compared against them.
 */
#include "beattracker/BeatMark.h"
#include "beattracker/CDownbeat.h"
#include "vectorlib/vynf.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace
{

constexpr double kPi = 3.14159265358979323846;

struct DownbeatDeleter
{
    // DestroyInstance takes the address of the pointer, so the deleter passes its own local copy.
    void operator()(CDownbeat* d) const { CDownbeat::DestroyInstance(&d); }
};
using DownbeatPtr = std::unique_ptr<CDownbeat, DownbeatDeleter>;

DownbeatPtr MakeDownbeat(int sampleRate)
{
    CDownbeat* d = nullptr;
    // EXPECT rather than ASSERT lets the helper return; on failure the caller gets an empty
    // DownbeatPtr.
    EXPECT_EQ(CDownbeat::CreateInstance(&d, sampleRate, 1, 0), kVynErrNone);
    return DownbeatPtr(d);
}

// Every mark gets a value of 1 and zero for the other two fields, so only positions differ between
// onsets.
std::vector<BeatMark> Marks(const std::vector<int>& positions)
{
    std::vector<BeatMark> marks;
    for (int p : positions)
        marks.push_back(BeatMark {p, 1.0f, 0.0f, 0.0f});
    return marks;
}

// A drum pattern made for the test: a loud low kick on every downbeat,
// snares on the other beats, hi-hats on every eighth note, and a chord that
// changes with every bar. The onsets are the eighth notes.
struct DrumPattern
{
    std::vector<float> audio;
    std::vector<int> onsets;
    double barSamples;
};

DrumPattern MakePattern(double bpm, int beatsPerBar, int sampleRate, double seconds)
{
    DrumPattern pattern;
    const int length = static_cast<int>(seconds * sampleRate);
    pattern.audio.assign(static_cast<std::size_t>(length), 0.0f);
    // One eighth note is half a beat: at 44100 Hz and 100 BPM it is 30 * 44100 / 100 = 13230
    // samples, and a 4/4 bar is 8 eighths, 105840 samples.
    const double eighth = 30.0 * sampleRate / bpm;
    pattern.barSamples = 2.0 * beatsPerBar * eighth;
    const double chords[4][3] = {{261.63, 329.63, 392.00}, {349.23, 440.00, 523.25},
                                 {392.00, 493.88, 587.33}, {220.00, 261.63, 329.63}};
    std::uint32_t noise = 1u;
    // A linear congruential step keeps the noise identical on every run; the top 24 bits divided
    // by 2^23 give a value in [0, 2), shifted to [-1, 1).
    auto nextNoise = [&noise] {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
    };
    // Every eighth note that starts inside the audio is pushed as an onset, so the onset list and
    // the audio always agree.
    for (int e = 0; e * eighth < length; ++e)
    {
        const int start = static_cast<int>(std::lround(e * eighth));
        pattern.onsets.push_back(start);
        // With 4 beats per bar, eighths 0, 8, 16, ... are downbeats, even eighths are beats and
        // odd ones carry only the hi-hat.
        const bool downbeat = e % (2 * beatsPerBar) == 0;
        const bool onBeat = e % 2 == 0;
        const int bar = e / (2 * beatsPerBar);
        // Each note is written only up to the next onset, rounded the same way, so the rounding
        // never makes notes overlap or leave gaps.
        const int end = std::min(length, static_cast<int>(std::lround((e + 1) * eighth)));
        for (int i = start; i < end; ++i)
        {
            const double t = static_cast<double>(i - start) / sampleRate;
            double x = 0.08 * nextNoise() * std::exp(-t / 0.015);  // hi-hat
            if (downbeat)
                x += 0.9 * std::sin(2.0 * kPi * 55.0 * t) * std::exp(-t / 0.15);
            else if (onBeat)
                x += 0.3 * nextNoise() * std::exp(-t / 0.05);  // snare
            // The chord's phase counts from the bar start, not from the note, so it runs on
            // unbroken across the eighths of a bar and changes only at the next bar.
            const double barT = (i - bar * pattern.barSamples) / sampleRate;
            for (double f : chords[bar % 4])
                x += 0.05 * std::sin(2.0 * kPi * f * barT);
            pattern.audio[static_cast<std::size_t>(i)] += static_cast<float>(x);
        }
    }
    return pattern;
}

// The caller must keep start + length within audio; the final block is short when length is not a
// multiple of 1024.
int FeedSegment(CDownbeat& downbeat, const std::vector<float>& audio, int start, int length)
{
    std::vector<float> chunk(1024);
    for (int done = 0; done < length; done += 1024)
    {
        const int n = std::min(1024, length - done);
        std::copy_n(audio.data() + start + done, n, chunk.data());
        float* channels[] = {chunk.data()};
        // The first error code stops the feeding and is passed back, so a refused block is never
        // followed by more audio.
        const int r = downbeat.Process(channels, n);
        if (r != kVynErrNone)
            return r;
    }
    return kVynErrNone;
}

DownbeatResult Estimate(CDownbeat& downbeat, const DrumPattern& pattern, int start, int length, int* code)
{
    const std::vector<BeatMark> marks = Marks(pattern.onsets);
    EXPECT_EQ(downbeat.SetOnsets(marks.data(), static_cast<int>(marks.size())), kVynErrNone);
    EXPECT_EQ(downbeat.SetSegment(start, length), kVynErrNone);
    EXPECT_EQ(FeedSegment(downbeat, pattern.audio, start, length), kVynErrNone);
    // The result stays zero-filled when Analyse fails, so callers read it only after checking
    // code.
    DownbeatResult result {};
    *code = downbeat.Analyse();
    if (*code == kVynErrNone)
        EXPECT_EQ(downbeat.GetResult(&result), kVynErrNone);
    return result;
}

TEST(Downbeat, FindsBarAndDownbeatOfSyntheticDrumPatterns)
{
    struct Case
    {
        double bpm;
        int beatsPerBar;
        const char* name;
    };
    const int rate = 44100;
    for (const Case& c : {Case {100.0, 4, "4/4 at 100 BPM"}, Case {124.0, 4, "4/4 at 124 BPM"},
                          Case {96.0, 3, "3/4 at 96 BPM"}})
    {
        SCOPED_TRACE(c.name);
        // 32 s of audio but only 30 s are analysed, so the last bar never runs into the end of the
        // buffer.
        const DrumPattern pattern = MakePattern(c.bpm, c.beatsPerBar, rate, 32.0);
        DownbeatPtr downbeat = MakeDownbeat(rate);
        int code = 0;
        const DownbeatResult r = Estimate(*downbeat, pattern, 0, 30 * rate, &code);
        ASSERT_EQ(code, kVynErrNone);
        // The bar length must be within 1 % of the truth: for 3/4 at 96 BPM the true bar is 6
        // eighths of 13781.25 samples, 82687.5.
        const double barError = std::fabs(r.barLength - pattern.barSamples) / pattern.barSamples;
        // The downbeat may be any bar start, so its distance is taken to the nearest multiple of
        // the true bar length.
        const double nearestBar = std::round(r.downbeatPosition / pattern.barSamples) * pattern.barSamples;
        const double downbeatError = std::fabs(r.downbeatPosition - nearestBar);
        std::cout << "[ record ] " << c.name << ": bar " << r.barLength << " (true " << pattern.barSamples
                  << "), beats per bar " << r.beatsPerBar << ", downbeat " << r.downbeatPosition << " ("
                  << downbeatError << " samples from a bar start), score " << r.score << ", confidence "
                  << r.confidence << ", grid step " << downbeat->GetGridStep() << "\n";
        EXPECT_LT(barError, 0.01);
        // 0.020 s at 44100 Hz allows 882 samples of error.
        EXPECT_LE(downbeatError, 0.020 * rate);
        EXPECT_GE(r.confidence, 0.0f);
        EXPECT_LE(r.confidence, 1.0f);
    }
}

TEST(Downbeat, EqualIntervalsHalveTheirStepBelowOneThirtySecondOfASecond)
{
    DownbeatPtr downbeat = MakeDownbeat(44100);
    std::vector<int> positions;
    for (int i = 0; i < 40; ++i)
        positions.push_back(22050 * i);
    const std::vector<BeatMark> marks = Marks(positions);
    ASSERT_EQ(downbeat->SetOnsets(marks.data(), static_cast<int>(marks.size())), kVynErrNone);
    ASSERT_EQ(downbeat->SetSegment(0, 15 * 44100), kVynErrNone);
    // 22050 samples is half a second; halving it four times gives 1378.125, which equals 44100 /
    // 32.
    EXPECT_EQ(downbeat->GetGridStep(), 1378.125f);
}

TEST(Downbeat, SilenceGivesOneBeatPerBarAndNoNaN)
{
    const int rate = 44100;
    DrumPattern silent;
    silent.audio.assign(static_cast<std::size_t>(12 * rate), 0.0f);
    // Onsets every 13000 samples over silent audio give intervals but no signal to weigh them.
    for (int i = 0; i < 40; ++i)
        silent.onsets.push_back(i * 13000);
    DownbeatPtr downbeat = MakeDownbeat(rate);
    int code = 0;
    const DownbeatResult r = Estimate(*downbeat, silent, 0, 10 * rate, &code);
    ASSERT_EQ(code, kVynErrNone);
    EXPECT_EQ(r.beatsPerBar, 1);
    EXPECT_FALSE(std::isnan(r.score));
    EXPECT_EQ(r.confidence, 0.0f);
}

TEST(Downbeat, ConfidenceIsCappedAtOne)
{
    // One onset per bar, each with the same kick and a chord that alternates,
    // lines the two-bar stride up with curve peaks of full height.
    const int rate = 44100;
    // 2.4 s per bar is 105840 samples at 44100 Hz, the same length as a 4/4 bar at 100 BPM.
    const double bar = 2.4 * rate;
    DrumPattern pattern;
    pattern.audio.assign(static_cast<std::size_t>(32 * rate), 0.0f);
    for (int b = 0; b * bar < 32 * rate; ++b)
    {
        const int start = static_cast<int>(b * bar);
        pattern.onsets.push_back(start);
        const double chord = b % 2 == 0 ? 261.63 : 370.0;
        for (int i = start; i < std::min(32 * rate, static_cast<int>((b + 1) * bar)); ++i)
        {
            const double t = static_cast<double>(i - start) / rate;
            pattern.audio[static_cast<std::size_t>(i)] = static_cast<float>(
                0.9 * std::sin(2.0 * kPi * 50.0 * t) * std::exp(-t / 0.2) + 0.1 * std::sin(2.0 * kPi * chord * t));
        }
    }
    DownbeatPtr downbeat = MakeDownbeat(rate);
    int code = 0;
    const DownbeatResult r = Estimate(*downbeat, pattern, 0, 30 * rate, &code);
    ASSERT_EQ(code, kVynErrNone);
    EXPECT_EQ(r.confidence, 1.0f);
}

TEST(Downbeat, CallsOutOfOrderAndBadArgumentsAreRefused)
{
    CDownbeat* none = nullptr;
    // 11024 Hz is refused, and zero channels are refused; neither call may write a pointer.
    EXPECT_EQ(CDownbeat::CreateInstance(&none, 11024, 1, 0), kVynErrSampleRate);
    EXPECT_EQ(CDownbeat::CreateInstance(&none, 44100, 0, 0), kVynErrChannels);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(CDownbeat::DestroyInstance(&none), kVynErrInvalidArgument);

    DownbeatPtr d = MakeDownbeat(44100);
    // 32769 frames is one more than Process accepts further down, so the same buffer serves both
    // the refused and the accepted calls.
    std::vector<float> block(32769, 0.0f);
    float* channels[] = {block.data()};
    DownbeatResult r {};
    EXPECT_EQ(d->SetSegment(0, 44100), kVynErrWrongState) << "segment before onsets";
    EXPECT_EQ(d->Process(channels, 1024), kVynErrWrongState) << "audio before a segment";
    EXPECT_EQ(d->Analyse(), kVynErrWrongState) << "analysis before a segment";
    EXPECT_EQ(d->GetResult(&r), kVynErrWrongState) << "result before analysis";

    std::vector<int> positions;
    for (int i = 0; i < 100; ++i)
        positions.push_back(1000 + 11025 * i);
    const std::vector<BeatMark> marks = Marks(positions);
    EXPECT_EQ(d->SetOnsets(nullptr, 3), kVynErrInvalidArgument);
    EXPECT_EQ(d->SetOnsets(marks.data(), -1), kVynErrInvalidArgument);
    EXPECT_EQ(d->SetOnsets(marks.data(), 0), kVynErrNone);
    EXPECT_EQ(d->SetSegment(0, 44100), kVynErrWrongState) << "an empty onset list sets nothing";
    ASSERT_EQ(d->SetOnsets(marks.data(), static_cast<int>(marks.size())), kVynErrNone);
    // A count whose positions would need more than 2 GiB is refused before
    // any mark is read, and the list already set stays.
    EXPECT_THROW(d->SetOnsets(marks.data(), INT_MAX), std::bad_alloc);
    // A valid segment set here only proves the INT_MAX call left the old list in place.
    EXPECT_EQ(d->SetSegment(0, 10 * 44100), kVynErrNone);
    EXPECT_EQ(d->SetSegment(-1, 44100), kVynErrInvalidArgument);
    EXPECT_EQ(d->SetSegment(0, -1), kVynErrInvalidArgument);
    // Sample 2000000 lies after the last onset at 1092475, so no onset falls in the segment.
    EXPECT_EQ(d->SetSegment(2000000, 44100), kVynErrWrongState) << "all onsets before the segment";
    // The next onset after 1000 lies at 12025, the segment's end, leaving only one onset inside.
    EXPECT_EQ(d->SetSegment(1000, 11025), kVynErrWrongState) << "a single onset inside";

    ASSERT_EQ(d->SetSegment(0, 10 * 44100), kVynErrNone);
    EXPECT_EQ(d->Process(nullptr, 16), kVynErrInvalidArgument);
    EXPECT_EQ(d->Process(channels, -1), kVynErrInvalidArgument);
    EXPECT_EQ(d->Process(channels, 32769), kVynErrInvalidArgument);
    EXPECT_EQ(d->Process(channels, 0), kVynErrNone);
    EXPECT_EQ(d->Analyse(), kVynErrWrongState) << "segment incomplete";
    // After one sample of a ten-second segment, no analysis has run, so GetResult refuses even
    // before looking at its argument.
    EXPECT_EQ(FeedSegment(*d, block, 0, 1) , kVynErrNone);
    EXPECT_EQ(d->GetResult(nullptr), kVynErrWrongState);
}

TEST(Downbeat, EmptySegmentAfterAnAnalysedOneLeavesNoStaleResult)
{
    const int rate = 44100;
    const DrumPattern pattern = MakePattern(120.0, 4, rate, 12.0);
    DownbeatPtr d = MakeDownbeat(rate);
    int code = 0;
    Estimate(*d, pattern, 0, 10 * rate, &code);
    ASSERT_EQ(code, kVynErrNone);
    // A zero-length segment is accepted but clears the earlier result, so neither reading nor
    // analysing is allowed.
    EXPECT_EQ(d->SetSegment(10 * rate, 0), kVynErrNone);
    DownbeatResult r {};
    EXPECT_EQ(d->GetResult(&r), kVynErrWrongState);
    EXPECT_EQ(d->Analyse(), kVynErrWrongState);
}

TEST(Downbeat, OversizedSegmentsAreRefused)
{
    DownbeatPtr d = MakeDownbeat(44100);
    // More onsets in one segment than the work arrays hold.
    std::vector<int> dense;
    for (int i = 0; i < 33000; ++i)
        dense.push_back(1 + 441 * i);
    std::vector<BeatMark> marks = Marks(dense);
    ASSERT_EQ(d->SetOnsets(marks.data(), static_cast<int>(marks.size())), kVynErrNone);
    EXPECT_EQ(d->SetSegment(0, 441 * 33000), kVynErrInvalidArgument);

    // Few onsets, but a grid of 10 ms steps over 400 s.
    std::vector<int> sparse;
    for (int i = 0; i < 20; ++i)
        sparse.push_back(1 + 441 * i);
    sparse.push_back(400 * 44100);
    marks = Marks(sparse);
    ASSERT_EQ(d->SetOnsets(marks.data(), static_cast<int>(marks.size())), kVynErrNone);
    EXPECT_EQ(d->SetSegment(0, 401 * 44100), kVynErrInvalidArgument);
    std::vector<float> block(1024, 0.0f);
    float* channels[] = {block.data()};
    // No earlier segment was ever accepted on this estimator, so both refusals left it without
    // one.
    EXPECT_EQ(d->Process(channels, 1024), kVynErrWrongState) << "a refused segment is not set";
}

TEST(Downbeat, LongGapsAndRepeatedOnsetsRunSafely)
{
    const int rate = 44100;
    // A kept 30-second gap among short intervals makes a histogram of about
    // 30000 bins.
    std::vector<int> positions;
    for (int i = 1; i <= 30; ++i)
        positions.push_back(441 * i);
    positions.push_back(441 * 30 + 30 * rate);
    positions.push_back(441 * 31 + 30 * rate);
    DownbeatPtr d = MakeDownbeat(rate);
    std::vector<BeatMark> marks = Marks(positions);
    ASSERT_EQ(d->SetOnsets(marks.data(), static_cast<int>(marks.size())), kVynErrNone);
    EXPECT_EQ(d->SetSegment(0, 31 * rate), kVynErrNone);
    // The step only has to be positive; this checks that the wide histogram was built without
    // failing.
    EXPECT_GT(d->GetGridStep(), 0.0f);

    // Repeated and decreasing positions.
    DrumPattern pattern = MakePattern(110.0, 4, rate, 12.0);
    std::vector<int> messy = pattern.onsets;
    // Onset 10 repeats onset 9, onsets 20 and 21 copy 22, and onset 30 steps back 500 samples
    // before onset 29.
    messy[10] = messy[9];
    messy[20] = messy[21] = messy[22];
    messy[30] = messy[29] - 500;
    pattern.onsets = messy;
    DownbeatPtr e = MakeDownbeat(rate);
    int code = 0;
    const DownbeatResult r = Estimate(*e, pattern, 0, 10 * rate, &code);
    // Either a result or the no-downbeat code is allowed; what matters is that any other error or
    // a crash does not happen.
    EXPECT_TRUE(code == kVynErrNone || code == kVynErrNoDownbeat);
    if (code == kVynErrNone)
        EXPECT_GE(r.barLength, 0);
}

TEST(Downbeat, FreshEstimatorsOnFreshThreadsAgreeBitForBit)
{
    for (int rate : {44100, 16000})
    {
        SCOPED_TRACE(rate);
        const DrumPattern pattern = MakePattern(105.0, 4, rate, 12.0);
        DownbeatResult results[2] {};
        int codes[2] = {-1, -1};
        for (int k = 0; k < 2; ++k)
        {
            // Each estimator is built, used and destroyed on its own thread, joined before the
            // next starts, so they share no state while running.
            std::thread worker([&] {
                DownbeatPtr d = MakeDownbeat(rate);
                results[k] = Estimate(*d, pattern, 0, 10 * rate, &codes[k]);
            });
            worker.join();
        }
        ASSERT_EQ(codes[0], kVynErrNone);
        EXPECT_EQ(codes[1], codes[0]);
        EXPECT_EQ(results[0].barLength, results[1].barLength);
        EXPECT_EQ(results[0].downbeatPosition, results[1].downbeatPosition);
        EXPECT_EQ(results[0].beatsPerBar, results[1].beatsPerBar);
        // memcmp compares the bits of the floats, so two NaNs with equal bits count as equal and 0
        // and -0 do not.
        EXPECT_EQ(std::memcmp(&results[0].score, &results[1].score, sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(&results[0].confidence, &results[1].confidence, sizeof(float)), 0);
    }
}

} // namespace
