#pragma once
// The byte layout of a beat_restore fuzz input, shared by the target and the
// seed writer. All numbers are host-endian:
//   byte 0      engine version (low bit: 0 plain, 1 windowed)
//   byte 1      the hypothesis count handed to SetPreAnalysisData
//   byte 2      sample rate: 44100, 48000, 22050 or 11025 (low two bits)
//   byte 3      unused
//   4 bytes     exponent (float)
//   4 bytes     downbeat position (int32)
//   4 bytes     bar length (int32)
//   count x 36  hypotheses (9 words each), exactly as many as byte 1 says
//   rest        onsets, 16 bytes each (a partial last record is ignored)

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "beattracker/BeatHypothesis.h"
#include "beattracker/BeatMark.h"

namespace beatrestore
{
constexpr size_t kHeaderBytes = 16;
constexpr int kRates[4] = {44100, 48000, 22050, 11025};

struct Input
{
    int version = 1;
    int numHypotheses = kNumBeatHypotheses;
    int sampleRate = 44100;
    float exponent = 1.0f;
    int32_t downbeat = 0;
    int32_t barLength = 0;
    std::vector<float> hypotheses; // numHypotheses x 9 words
    std::vector<BeatMark> onsets;
};

// False when the bytes are too short for the header and the hypotheses.
inline bool Decode(const uint8_t* data, size_t size, Input& in)
{
    if (size < kHeaderBytes)
        return false;
    in.version = data[0] & 1;
    in.numHypotheses = data[1];
    in.sampleRate = kRates[data[2] & 3];
    std::memcpy(&in.exponent, data + 4, 4);
    std::memcpy(&in.downbeat, data + 8, 4);
    std::memcpy(&in.barLength, data + 12, 4);
    const size_t words = static_cast<size_t>(in.numHypotheses) * kBeatHypothesisWords;
    if (size < kHeaderBytes + words * 4)
        return false;
    in.hypotheses.resize(words);
    if (words > 0)
        std::memcpy(in.hypotheses.data(), data + kHeaderBytes, words * 4);
    const size_t at = kHeaderBytes + words * 4;
    in.onsets.resize((size - at) / sizeof(BeatMark));
    if (!in.onsets.empty())
        std::memcpy(in.onsets.data(), data + at, in.onsets.size() * sizeof(BeatMark));
    return true;
}

inline std::vector<uint8_t> Encode(const Input& in)
{
    std::vector<uint8_t> out(kHeaderBytes, 0);
    out[0] = static_cast<uint8_t>(in.version);
    out[1] = static_cast<uint8_t>(in.numHypotheses);
    for (uint8_t r = 0; r < 4; ++r)
        if (kRates[r] == in.sampleRate)
            out[2] = r;
    std::memcpy(out.data() + 4, &in.exponent, 4);
    std::memcpy(out.data() + 8, &in.downbeat, 4);
    std::memcpy(out.data() + 12, &in.barLength, 4);
    const auto* h = reinterpret_cast<const uint8_t*>(in.hypotheses.data());
    out.insert(out.end(), h, h + in.hypotheses.size() * 4);
    const auto* o = reinterpret_cast<const uint8_t*>(in.onsets.data());
    out.insert(out.end(), o, o + in.onsets.size() * sizeof(BeatMark));
    return out;
}
} // namespace beatrestore
