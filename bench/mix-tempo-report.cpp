// mix-tempo-report: how well the beat tracker follows the songs of a long
// generated mix. Renders the mix of bench/TestPiece.h (nine songs of 5
// minutes at 95, 128, 110, 140, 120, 175, 100, 150 and 95 BPM) at RATE, or
// songs of SONG_MINUTES at the BPM values given ("cycle N": the first N
// songs of make-test-piece's cycle of tempi), runs the beat tracker over it
// as the application does (mono, 512-sample blocks, 30-second windows,
// four-beat preference) and
// prints one line per song: its tempo, the median distance between
// consecutive beats from 10 s after its start to 10 s before its end, that
// distance over the song's half-beat, and whether it lies within 2 % of the
// half-beat or an octave of it. With "alone", every song is also cut out and
// tracked on its own.
//
//   mix-tempo-report RATE [alone] [SONG_MINUTES BPM...|cycle N]
//
// Exit status 0, or 2 for a wrong command line.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "beattracker/CPulsor_If.h"
#include "bench/TestPiece.h"

namespace
{
// The beat positions in samples of the tracked beat list, or none when a
// step of the analysis failed.
template <class Render>
std::vector<int> Track(int sampleRate, Render&& render)
{
    CPulsor_If* engine = nullptr;
    if (CPulsor_If::CreateInstance(&engine, sampleRate, 1, 1, 30.0f) != 0 || engine == nullptr)
        return {};
    engine->SetPreferFourBeatMeter(true);
    render([&](const float* samples, int n) {
        for (int at = 0; at < n; at += 512)
        {
            const float* p = samples + at;
            engine->PreProcess(const_cast<float**>(&p), std::min(512, n - at));
        }
    });
    std::vector<int> positions;
    if (engine->FinishPreAnalysis(true) == 0 && engine->TrackBeats(0.0f, 0, false, false) == 0)
    {
        positions.resize(static_cast<size_t>(engine->GetNumBeats(0)));
        for (size_t i = 0; i < positions.size(); ++i)
        {
            PulsorBeat beat{};
            engine->GetBeat(&beat, static_cast<int>(i), 0);
            positions[i] = beat.position;
        }
    }
    CPulsor_If::DestroyInstance(&engine);
    return positions;
}

// "yes" when ratio lies within 2 % of 1/2, 1 or 2.
const char* Verdict(double ratio)
{
    for (double octave : {0.5, 1.0, 2.0})
        if (std::fabs(ratio / octave - 1.0) <= 0.02)
            return "yes";
    return "no";
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: mix-tempo-report RATE [alone] [SONG_MINUTES BPM...|cycle N]\n");
        return 2;
    }
    const int rate = std::atoi(argv[1]);
    int arg = 2;
    const bool alone = argc > arg && std::strcmp(argv[arg], "alone") == 0;
    if (alone)
        ++arg;
    double songMinutes = testpiece::kMixSongMinutes;
    std::vector<double> tempi(std::begin(testpiece::kMixTempiBpm), std::end(testpiece::kMixTempiBpm));
    if (argc > arg)
    {
        songMinutes = std::atof(argv[arg++]);
        tempi.clear();
        if (argc > arg && std::strcmp(argv[arg], "cycle") == 0)
        {
            const int count = argc > arg + 1 ? std::atoi(argv[arg + 1]) : 0;
            for (int k = 0; k < count; ++k)
                tempi.push_back(testpiece::SongTempo(k));
        }
        else
            for (; arg < argc; ++arg)
                tempi.push_back(std::atof(argv[arg]));
    }
    if (rate < 11025 || !(songMinutes > 0.0) || tempi.empty() ||
        std::any_of(tempi.begin(), tempi.end(), [](double t) { return !(t > 0.0); }))
    {
        std::fprintf(stderr, "mix-tempo-report: bad arguments\n");
        return 2;
    }
    const int songs = static_cast<int>(tempi.size());
    const double songSeconds = songMinutes * 60.0;
    auto tempoOf = [&](int song) { return tempi[static_cast<size_t>(song) % tempi.size()]; };

    const std::vector<int> mix = Track(rate, [&](auto&& sink) {
        testpiece::RenderSongs(songMinutes * songs, rate, songMinutes, tempoOf, sink);
    });
    std::printf("rate %d, %d songs of %g min: %zu beats\n", rate, songs, songMinutes, mix.size());
    std::printf("song  bpm    half-beat  mix-gap  ratio  tracked%s\n", alone ? "  alone-gap  ratio  tracked" : "");
    int tracked = 0;
    int trackedAlone = 0;
    for (int song = 0; song < songs; ++song)
    {
        const double half = 30.0 / tempoOf(song);
        const double start = song * songSeconds;
        const double gap = testpiece::MedianGap(mix, rate, start + 10.0, start + songSeconds - 10.0);
        tracked += std::strcmp(Verdict(gap / half), "yes") == 0;
        std::printf("%4d  %5.1f  %9.4f  %7.4f  %5.3f  %-7s", song + 1, tempoOf(song), half, gap, gap / half,
                    Verdict(gap / half));
        if (alone)
        {
            // The song alone: the same samples as inside the mix.
            const std::vector<int> one = Track(rate, [&](auto&& sink) {
                int64_t skipped = 0;
                const auto skip = static_cast<int64_t>(std::llround(start * rate));
                testpiece::RenderSongs(songMinutes * (song + 1), rate, songMinutes, tempoOf,
                                       [&](const float* samples, int n) {
                                           const int64_t from = std::max<int64_t>(0, skip - skipped);
                                           skipped += n;
                                           if (from < n)
                                               sink(samples + from, n - static_cast<int>(from));
                                       });
            });
            const double g = testpiece::MedianGap(one, rate, 10.0, songSeconds - 10.0);
            trackedAlone += std::strcmp(Verdict(g / half), "yes") == 0;
            std::printf("  %9.4f  %5.3f  %s", g, g / half, Verdict(g / half));
        }
        std::printf("\n");
    }
    std::printf("tracked in the mix: %d of %d", tracked, songs);
    if (alone)
        std::printf(", alone: %d of %d", trackedAlone, songs);
    std::printf("\n");
    return 0;
}
