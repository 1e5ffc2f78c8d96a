// Long pieces at low sample rates: the tracker must follow the music as
// well after 40 minutes as at the start, and every song of a mix at its own
// tempo, at every rate.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "EngineRun.h"
#include "bench/TestPiece.h"

namespace
{
// The positions of the tracked beats of a generated piece of songs of 5
// minutes, song k at tempoOf(k) BPM, mono, with the beat tracker alone as the
// application runs it.
template <class TempoOf>
std::vector<int> TrackSongs(double minutes, int sampleRate, TempoOf&& tempoOf)
{
    const enginerun::EngineHandle engine = enginerun::Create(sampleRate, 1);
    if (engine == nullptr)
        return {};
    testpiece::RenderSongs(minutes, sampleRate, 5.0, tempoOf, [&](const float* samples, int n) {
        for (int at = 0; at < n; at += 512)
        {
            const float* p = samples + at;
            engine->PreProcess(const_cast<float**>(&p), std::min(512, n - at));
        }
    });
    if (engine->FinishPreAnalysis(true) != 0 || engine->TrackBeats(0.0f, 0, false, false) != 0)
        return {};
    std::vector<int> positions;
    for (const PulsorBeat& beat : enginerun::ReadList(engine.get(), 0))
        positions.push_back(beat.position);
    return positions;
}

// The generated piece of make-test-piece.
std::vector<int> TrackPiece(double minutes, int sampleRate)
{
    return TrackSongs(minutes, sampleRate, testpiece::SongTempo);
}

// Song by song, 10 s off each end, the median beat distance must lie within
// 1 % of the song's half-beat times its octave: 2 for the songs above the
// fastest tempo that the windowed engine reports, which it halves (every
// rate alike), 1 for the others.
template <class TempoOf>
void ExpectEverySongAtItsTempo(const std::vector<int>& beats, int sampleRate, int songs, TempoOf&& tempoOf)
{
    ASSERT_FALSE(beats.empty());
    for (int song = 0; song < songs; ++song)
    {
        const double bpm = tempoOf(song);
        const double octave = bpm > 165.0 ? 2.0 : 1.0;
        const double expected = octave * 30.0 / bpm;
        const double gap = testpiece::MedianGap(beats, sampleRate, song * 300.0 + 10.0, song * 300.0 + 290.0);
        EXPECT_NEAR(gap, expected, 0.01 * expected) << "song " << song + 1 << " at " << bpm << " BPM";
    }
}

TEST(LongPiece, TwoHoursAt11025HzStayWithinTheMusicsTempi)
{
    // Two hours: the tracking starts at a downbeat far into the piece, and
    // its backward pass walks back to the start over an hour of songs. Every
    // song is tracked at its own tempo, and in every minute the beats lie between the half-beat of the fastest
    // song (190 BPM) an octave down and the full beat of the slowest (95 BPM).
    constexpr int kRate = 11025;
    const std::vector<int> beats = TrackPiece(120.0, kRate);
    ExpectEverySongAtItsTempo(beats, kRate, 24, testpiece::SongTempo);
    for (int minute = 0; minute < 119; ++minute)
    {
        const double gap = testpiece::MedianGap(beats, kRate, minute * 60.0, (minute + 1) * 60.0);
        EXPECT_GE(gap, 0.5 * 30.0 / 190.0) << "minute " << minute;
        EXPECT_LE(gap, 60.0 / 95.0 * 1.01) << "minute " << minute;
    }
}

TEST(LongPiece, BeatsAtMinuteFortyMatchThoseAtTheStartAt11025Hz)
{
    // 45 minutes of songs of 5 minutes at 95, 110, ..., 190 BPM and 95 again
    // from minute 40: the last song's beats must have the first song's period.
    constexpr int kRate = 11025;
    const std::vector<int> beats = TrackPiece(45.0, kRate);
    ASSERT_FALSE(beats.empty());
    const double halfBeat = 30.0 / testpiece::SongTempo(0);
    const double first = testpiece::MedianGap(beats, kRate, 60.0, 270.0);
    const double last = testpiece::MedianGap(beats, kRate, 41.0 * 60.0, 44.5 * 60.0);
    EXPECT_NEAR(first, halfBeat, 0.01 * halfBeat);
    EXPECT_NEAR(last, first, 0.01 * first) << "minute 41 against minute 1";
}
// A mix of 45 minutes whose tempi jump up and down by 4/3, 3/2 and more
// between songs, and the generated piece whose tempi climb, at the two rates
// below 44.1 kHz: each song at its own tempo, the same octave at both rates.
// One case per test, so that they run side by side.
struct LongPieceCase
{
    const char* name;
    int rate;
    bool mix; // the mix, or the generated piece
};

void PrintTo(const LongPieceCase& c, std::ostream* out)
{
    *out << c.name;
}

class LongPieceAtLowRate : public testing::TestWithParam<LongPieceCase>
{
};

TEST_P(LongPieceAtLowRate, EverySongIsTrackedAtItsTempo)
{
    const LongPieceCase& c = GetParam();
    if (c.mix)
        ExpectEverySongAtItsTempo(TrackSongs(45.0, c.rate, testpiece::MixTempo), c.rate, testpiece::kMixSongs,
                                  testpiece::MixTempo);
    else
        ExpectEverySongAtItsTempo(TrackPiece(45.0, c.rate), c.rate, 9, testpiece::SongTempo);
}

INSTANTIATE_TEST_SUITE_P(FortyFiveMinutes, LongPieceAtLowRate,
                         testing::Values(LongPieceCase{"MixAt11025Hz", 11025, true},
                                         LongPieceCase{"MixAt22050Hz", 22050, true},
                                         LongPieceCase{"PieceAt22050Hz", 22050, false}),
                         [](const testing::TestParamInfo<LongPieceCase>& info) { return std::string(info.param.name); });
} // namespace
