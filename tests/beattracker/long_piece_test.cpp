// Long pieces at low sample rates: the tracker must follow the music as
// well after 40 minutes as at the start, at every rate.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "EngineRun.h"
#include "bench/TestPiece.h"

namespace
{
// The median distance in seconds between consecutive tracked beats that lie
// between the two times.
double MedianGap(const std::vector<PulsorBeat>& beats, int sampleRate, double from, double to)
{
    std::vector<double> gaps;
    for (size_t i = 1; i < beats.size(); ++i)
    {
        const double t = beats[i - 1].position / static_cast<double>(sampleRate);
        if (t >= from && t < to)
            gaps.push_back((beats[i].position - beats[i - 1].position) / static_cast<double>(sampleRate));
    }
    if (gaps.empty())
        return 0.0;
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 2), gaps.end());
    return gaps[gaps.size() / 2];
}

TEST(LongPiece, BeatsAtMinuteFortyMatchThoseAtTheStartAt11025Hz)
{
    // 45 minutes of songs of 5 minutes at 95, 110, ..., 190 BPM and 95 again
    // from minute 40: the last song's beats must have the first song's
    // period. Mono and the beat tracker alone, as the application runs it.
    constexpr int kRate = 11025;
    const enginerun::EngineHandle engine = enginerun::Create(kRate, 1);
    ASSERT_NE(engine, nullptr);
    std::vector<float> block;
    testpiece::Render(45.0, kRate, 5.0, [&](const float* samples, int n) {
        for (int at = 0; at < n; at += 512)
        {
            const float* p = samples + at;
            engine->PreProcess(const_cast<float**>(&p), std::min(512, n - at));
        }
    });
    ASSERT_EQ(engine->FinishPreAnalysis(true), 0);
    ASSERT_EQ(engine->TrackBeats(0.0f, 0, false, false), 0);
    const std::vector<PulsorBeat> beats = enginerun::ReadList(engine.get(), 0);

    const double halfBeat = 30.0 / testpiece::SongTempo(0);
    const double first = MedianGap(beats, kRate, 60.0, 270.0);
    const double last = MedianGap(beats, kRate, 41.0 * 60.0, 44.5 * 60.0);
    EXPECT_NEAR(first, halfBeat, 0.01 * halfBeat);
    EXPECT_NEAR(last, first, 0.01 * first) << "minute 41 against minute 1";
}
} // namespace
