#pragma once
// What the vector-library benchmarks share: whether this processor can run a
// level's instructions, so a benchmark of a level it lacks is skipped, not crashed.

#include "vectorlib/vynf.h"

inline bool LevelRuns(int level)
{
    const int f = vynfGetCpuFeatures();
    switch (level)
    {
    case kVynfLevelSSE2: return f & kVynfCpuSSE2;
    case kVynfLevelSSE3: return f & kVynfCpuSSE3;
    case kVynfLevelSSE4: return f & kVynfCpuSSE42;
    case kVynfLevelAVX: return f & kVynfCpuAVX;
    default: return true;
    }
}
