#pragma once
// Fixtures shared by the bar analyser's tests: beat results built by hand,
// pre-analysis blocks built from crafted frames, and multichannel streams.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "baranalyser/QuentorIf.h"
#include "beattracker/CPulsorResultIf.h"

namespace bartest
{
// Owns a beat result made through CPulsorResultIf::CreateInstance.
struct BeatResult
{
    CPulsorResultIf* result = nullptr;
    BeatResult() { CPulsorResultIf::CreateInstance(&result); }
    ~BeatResult() { CPulsorResultIf::DestroyInstance(&result); }
    BeatResult(const BeatResult&) = delete;
    BeatResult& operator=(const BeatResult&) = delete;
};

// A beat result with the given times (seconds), entries per bar and offset.
inline std::unique_ptr<BeatResult> MakeBeats(const std::vector<float>& times, int beatsPerBar, int downbeatOffset = 0)
{
    auto beats = std::make_unique<BeatResult>();
    beats->result->SetTempo(120.0f);
    beats->result->SetBeatsPerBar(beatsPerBar);
    beats->result->SetDownbeatOffset(downbeatOffset);
    if (!times.empty())
    {
        beats->result->AllocBeats(static_cast<int>(times.size()));
        for (size_t i = 0; i < times.size(); ++i)
            beats->result->SetBeat(static_cast<int>(i), times[i], 120.0f, 1.0f);
    }
    return beats;
}

// Owns an analyser made through QuentorIf::CreateInstance.
struct Analyser
{
    QuentorIf* q = nullptr;
    int code = -1;
    explicit Analyser(float sampleRate = 44100.0f, int channels = 2)
    {
        code = QuentorIf::CreateInstance(&q, sampleRate, channels);
    }
    ~Analyser() { QuentorIf::DestroyInstance(&q); }
    Analyser(const Analyser&) = delete;
    Analyser& operator=(const Analyser&) = delete;
    QuentorIf* operator->() const { return q; }
};

constexpr int kDims = 28;

// One frame of a pre-analysis block.
struct Frame
{
    float values[kDims];
    float time;
};

inline void PutBE32(std::vector<unsigned char>& out, uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

inline uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The block bytes of a header (tag, version, count) and the frames.
inline std::vector<unsigned char> MakeBlock(const std::vector<Frame>& frames, uint32_t tag = kQuentorPreAnalysisTag,
                                            uint32_t version = kQuentorPreAnalysisVersion)
{
    std::vector<unsigned char> out;
    PutBE32(out, tag);
    PutBE32(out, version);
    PutBE32(out, static_cast<uint32_t>(frames.size()));
    for (const Frame& f : frames)
    {
        for (float v : f.values)
            PutBE32(out, Bits(v));
        PutBE32(out, Bits(f.time));
    }
    return out;
}

// Restores frames into an analyser; returns the code.
inline int Restore(QuentorIf* q, const std::vector<Frame>& frames)
{
    const std::vector<unsigned char> block = MakeBlock(frames);
    std::vector<int> words((block.size() + 3) / 4);
    std::memcpy(words.data(), block.data(), block.size());
    return q->SetPreAnalysisData(words.data(), static_cast<int>(block.size()));
}

// Feeds a planar stream to PreProcess in blocks of the given length.
inline void Feed(QuentorIf* q, const std::vector<std::vector<float>>& channels, int blockLength)
{
    const int total = static_cast<int>(channels[0].size());
    std::vector<float*> pointers(channels.size());
    for (int pos = 0; pos < total; pos += blockLength)
    {
        const int n = std::min(blockLength, total - pos);
        for (size_t c = 0; c < channels.size(); ++c)
            pointers[c] = const_cast<float*>(channels[c].data()) + pos;
        q->PreProcess(pointers.data(), n);
    }
}
} // namespace bartest
