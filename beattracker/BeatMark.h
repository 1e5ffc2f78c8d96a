#pragma once
// One entry of a mark list: an onset found by the onset tracker or a beat
// placed by the hypothesis tracker. A plain 16-byte record, copied by value
// and by block (the pre-analysis data hands whole arrays of it around).

#include <cstdint>

struct BeatMark
{
    int32_t position; // sample index (onset or beat)
    float value;      // onset strength; for a beat, strength of the onset matched there
    float value2;     // 0 for onsets; for a beat, the tempo (BPM) of the hypothesis that placed it
    float value3;     // 0 for onsets; for a beat, that hypothesis's confidence (0 ... 1)
};

static_assert(sizeof(BeatMark) == 16, "BeatMark is a 16-byte record");
