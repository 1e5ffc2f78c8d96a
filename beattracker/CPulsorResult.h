#pragma once
// The beat result object behind CPulsorResultIf. The object, its beat array
// header and the entries all come from the vector library's allocator
// (vynfAllocAligned / vynfFree).

#include <cstddef>
#include <cstdint>

#include "beattracker/CPulsorResultIf.h"
#include "beattracker/CScopedPtr.h"

class CPulsorResult : public CPulsorResultIf
{
public:
    struct BeatEntry
    {
        float time;  // seconds: the beat's sample position / the engine's sample rate, in float
        float tempo; // BPM
        float value; // confidence
    };
    static_assert(sizeof(BeatEntry) == 12, "a beat entry is three floats");

    struct BeatArray
    {
        int32_t count;
        BeatEntry* entries; // count entries
    };

    // Objects live in the vector library's allocator.
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    CPulsorResult() = default;
    ~CPulsorResult() override = default;
    CPulsorResult(const CPulsorResult&) = delete;
    CPulsorResult& operator=(const CPulsorResult&) = delete;

    bool Reset() override;
    int GetNumBeats() const override;
    float GetBeat(int index, int field) const override;
    float GetTempo() const override;
    int GetBeatsPerBar() const override;
    int GetDownbeatOffset() const override;
    bool SetTempo(float bpm) override;
    bool SetBeatsPerBar(int n) override;
    bool SetDownbeatOffset(int n) override;
    bool AllocBeats(int n) override;
    bool SetBeat(int index, float time, float tempo, float value) override;

private:
    float tempo = 0.0f;
    int32_t downbeatOffset = 0;
    int32_t beatsPerBar = 0;
    CScopedPtr<BeatArray> beats;
};

// Frees a beat array: its entries first, then the header.
void ScopedPtrFree(CPulsorResult::BeatArray* array);
