#pragma once
// One beat as an engine hands it out (CPulsor_If::GetBeat): the position and
// the tracker's tempo and confidence stored with it (value2 and value3 of the
// beat's BeatMark).

#include <cstdint>

struct PulsorBeat
{
    int32_t position; // sample index since the first PreProcess (or the last Reset)
    float tempo;      // BPM of the full beat; for the grid list, the grid tempo
    float value;      // confidence 0 ... 1; 1.0 for grid beats
};
