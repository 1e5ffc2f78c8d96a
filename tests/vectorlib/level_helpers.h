#pragma once
// Helpers shared by the vector library's tests: every level this machine can
// run, by name, so each test can walk all of them.

#include <string>
#include <vector>

#include "vectorlib/vynf.h"

struct LevelCase
{
    int level;
    const char* name;
};

// Levels whose instructions this processor executes, the generic one first.
inline std::vector<LevelCase> RunnableLevels()
{
    const int features = vynfGetCpuFeatures();
    std::vector<LevelCase> levels{{kVynfLevelGeneric, "generic"}};
    if (features & kVynfCpuSSE2)
        levels.push_back({kVynfLevelSSE2, "SSE2"});
    if (features & kVynfCpuSSE3)
        levels.push_back({kVynfLevelSSE3, "SSE3"});
    if (features & kVynfCpuSSE42)
        levels.push_back({kVynfLevelSSE4, "SSE4"});
    if (features & kVynfCpuAVX)
        levels.push_back({kVynfLevelAVX, "AVX"});
    return levels;
}

inline const VynfFunctionTable& LevelTable(int level)
{
    return *vynfGetLevelTable(level);
}
