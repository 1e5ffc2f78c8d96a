// Fuzz target: beat-tracker pre-analysis data restored from untrusted bytes
// (layout in BeatRestoreInput.h), then tracking, the beat result and the bar
// analyser's structure analysis over it. Whatever the bytes, nothing may
// read or write out of bounds, overflow, or run without bound.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BeatRestoreInput.h"
#include "baranalyser/QuentorIf.h"
#include "beattracker/CPulsorResultIf.h"
#include "beattracker/CPulsor_If.h"

namespace
{
// Restored pieces longer than this are skipped. Every pass is bounded by the
// piece's length, so a longer piece costs time in proportion, as a real file
// of that length would (13 hours take seconds, a minute under the
// sanitizers): fuzzing them only reports slow inputs. The beat tracker's
// tests cover such lengths.
constexpr double kLongestPieceSeconds = 4.0 * 3600.0;

// A bar analyser's pre-analysis block of silent frames every 0.1 s over two
// minutes: enough for Process to run over any beat list.
std::vector<int> SilentBlock()
{
    constexpr int kFrames = 1200;
    constexpr int kValues = 28;
    std::vector<uint32_t> words;
    words.push_back(kQuentorPreAnalysisTag);
    words.push_back(static_cast<uint32_t>(kQuentorPreAnalysisVersion));
    words.push_back(kFrames);
    for (int f = 0; f < kFrames; ++f)
    {
        for (int v = 0; v < kValues; ++v)
        {
            const float x = static_cast<float>((f * 7 + v * 3) % 11) * 0.1f;
            uint32_t bits;
            std::memcpy(&bits, &x, 4);
            words.push_back(bits);
        }
        const float t = static_cast<float>(f) * 0.1f;
        uint32_t bits;
        std::memcpy(&bits, &t, 4);
        words.push_back(bits);
    }
    std::vector<int> block(words.size());
    for (size_t i = 0; i < words.size(); ++i)
    {
        const uint32_t w = words[i];
        const uint32_t be = (w >> 24) | ((w >> 8) & 0xff00u) | ((w << 8) & 0xff0000u) | (w << 24);
        std::memcpy(&block[i], &be, 4);
    }
    return block;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    beatrestore::Input in;
    if (!beatrestore::Decode(data, size, in))
        return 0;
    if (!in.onsets.empty() && in.onsets.back().position > kLongestPieceSeconds * in.sampleRate)
        return 0;
    CPulsor_If* engine = nullptr;
    if (CPulsor_If::CreateInstance(&engine, in.sampleRate, 1, in.version, 30.0f) != 0)
        return 0;
    // An exactly sized copy of the hypotheses: reading past the count leaves it.
    std::vector<float> words(in.hypotheses);
    const int code = engine->SetPreAnalysisData(in.onsets.data(), static_cast<int>(in.onsets.size()),
                                                words.empty() ? nullptr : words.data(), in.numHypotheses,
                                                in.exponent, in.downbeat, in.barLength);
    if (code == 0 && engine->TrackBeats(0.0f, 0, false, false) == 0)
    {
        CPulsorResultIf* result = nullptr;
        CPulsorResultIf::CreateInstance(&result);
        engine->GetResult(result, 0);
        static const std::vector<int> block = SilentBlock();
        QuentorIf* bars = nullptr;
        if (QuentorIf::CreateInstance(&bars, static_cast<float>(in.sampleRate), 1) == 0 &&
            bars->SetPreAnalysisData(block.data(), static_cast<int>(block.size() * 4)) == 0 &&
            bars->Process(result) == 0)
        {
            bars->GetJumpTargetIndex(30.0f);
            bars->GetJumpTarget(10.0f, 60.0f);
        }
        QuentorIf::DestroyInstance(&bars);
        CPulsorResultIf::DestroyInstance(&result);
    }
    CPulsor_If::DestroyInstance(&engine);
    return 0;
}
