// make-test-piece: writes a generated piece of music as a 16-bit WAV file, for
// measuring and comparing the analysis on files of any length and rate.
//
//   make-test-piece OUT.wav MINUTES [RATE] [CHANNELS] [SONG_MINUTES]
//
// The piece (bench/TestPiece.h) is a run of "songs" of SONG_MINUTES minutes
// each (default 5), whose tempi cycle through 95 ... 190 BPM. The output
// depends only on the arguments.

#include <juce_audio_formats/juce_audio_formats.h>

#include "bench/TestPiece.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 6)
    {
        std::fprintf(stderr, "usage: make-test-piece OUT.wav MINUTES [RATE] [CHANNELS] [SONG_MINUTES]\n");
        return 2;
    }
    const double minutes = std::atof(argv[2]);
    const double sampleRate = argc > 3 ? std::atof(argv[3]) : 44100.0;
    const int channels = argc > 4 ? std::atoi(argv[4]) : 2;
    const double songMinutes = argc > 5 ? std::atof(argv[5]) : 5.0;
    if (!(minutes > 0.0) || !(sampleRate >= 1000.0) || channels < 1 || channels > 8 || !(songMinutes > 0.0))
    {
        std::fprintf(stderr, "make-test-piece: bad arguments\n");
        return 2;
    }

    juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(argv[1]));
    out.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(out), sampleRate, (unsigned int) channels, 16, {}, 0));
    if (writer == nullptr)
    {
        std::fprintf(stderr, "make-test-piece: cannot write %s\n", argv[1]);
        return 1;
    }

    bool ok = true;
    testpiece::Render(minutes, sampleRate, songMinutes, [&](const float* mono, int n) {
        std::vector<const float*> pointers((size_t) channels, mono);
        if (ok && !writer->writeFromFloatArrays(pointers.data(), channels, n))
        {
            std::fprintf(stderr, "make-test-piece: write failed\n");
            ok = false;
        }
    });
    if (!ok)
        return 1;
    return 0;
}
