// Writes the seed inputs of the fuzz targets from real analyses of rendered
// drum loops: the beat trackers' pre-analysis data in the beat_restore
// layout, and the bar analyser's pre-analysis block. Run it from the source
// root to refresh tests/fuzz/corpus/ (the files are committed):
//
//   build/tests/fuzz/make_fuzz_seeds tests/fuzz/corpus
//
// The folder must hold the subfolders beat_restore/ and bar_block/; a seed
// that cannot be written whole ends the run with status 1.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BeatRestoreInput.h"
#include "baranalyser/QuentorIf.h"
#include "beattracker/CPulsor_If.h"
#include "../beattracker/DrumPatternSynth.h"

namespace
{
// False, with a line on stderr, unless the whole file reached the disk.
bool Write(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out)
    {
        std::fprintf(stderr, "make_fuzz_seeds: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::printf("%s: %zu bytes\n", path.c_str(), size);
    return true;
}

void Feed(auto&& process, const std::vector<std::vector<float>>& audio)
{
    const size_t n = audio[0].size();
    std::vector<float*> pointers(audio.size());
    for (size_t at = 0; at < n; at += 512)
    {
        for (size_t c = 0; c < audio.size(); ++c)
            pointers[c] = const_cast<float*>(audio[c].data() + at);
        process(pointers.data(), static_cast<int>(std::min<size_t>(512, n - at)));
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_fuzz_seeds CORPUS_DIR (a folder holding beat_restore/ and bar_block/)\n");
        return 2;
    }
    const std::string dir = argv[1];
    struct Piece
    {
        const char* name;
        double bpm;
        int sampleRate;
        int version;
        double seconds;
    };
    for (const Piece& p : {Piece{"windowed-120", 120.0, 44100, 1, 20.0}, Piece{"plain-96", 96.0, 22050, 0, 16.0},
                           Piece{"windowed-150-11025", 150.0, 11025, 1, 12.0}})
    {
        drumsynth::Options o;
        o.bpm = p.bpm;
        o.sampleRate = p.sampleRate;
        o.channels = 1;
        o.seconds = p.seconds;
        const auto audio = drumsynth::Render(o);

        CPulsor_If* engine = nullptr;
        if (CPulsor_If::CreateInstance(&engine, p.sampleRate, 1, p.version, 30.0f) != 0)
            return 1;
        engine->SetPreferFourBeatMeter(true);
        Feed([&](float** c, int n) { engine->PreProcess(c, n); }, audio);
        if (engine->FinishPreAnalysis(true) != 0)
            return 1;
        const BeatMark* onsets = nullptr;
        const float* hypotheses = nullptr;
        beatrestore::Input in;
        int numOnsets = 0;
        engine->GetPreAnalysisData(&onsets, &numOnsets, &hypotheses, &in.numHypotheses, &in.exponent, &in.downbeat,
                                   &in.barLength);
        in.version = p.version;
        in.sampleRate = p.sampleRate;
        in.hypotheses.assign(hypotheses, hypotheses + in.numHypotheses * kBeatHypothesisWords);
        in.onsets.assign(onsets, onsets + numOnsets);
        const std::vector<uint8_t> bytes = beatrestore::Encode(in);
        CPulsor_If::DestroyInstance(&engine);
        if (!Write(dir + "/beat_restore/seed-" + p.name, bytes.data(), bytes.size()))
            return 1;

        QuentorIf* bars = nullptr;
        if (QuentorIf::CreateInstance(&bars, static_cast<float>(p.sampleRate), 1) != 0)
            return 1;
        Feed([&](float** c, int n) { bars->PreProcess(c, n); }, audio);
        bars->FinishPreAnalysis();
        std::vector<int> block(static_cast<size_t>(bars->GetPreAnalysisDataSize()) / 4);
        bars->GetPreAnalysisData(block.data());
        QuentorIf::DestroyInstance(&bars);
        if (!Write(dir + "/bar_block/seed-" + p.name, block.data(), block.size() * 4))
            return 1;
    }
    return 0;
}
