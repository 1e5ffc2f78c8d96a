/*
 * Picks one level's function table from the processor's feature bits and an optional cap, then
 * copies it into the process-wide vynfFunctionTable. vynfInit and vynfInitWithFeatures both go
 * through Bind. Bind checks without the lock, takes bindMutex, checks again, and then writes the
 * table, the level and the initialised flag, in that order. If the bound level is at or below the
 * requested cap, the call ends early, so only a lower cap rebinds. vynfResetDispatch clears all
 * three under the same mutex.
 */
#include "vectorlib/vynfFunctionTable.h"

#include <mutex>

#include "vectorlib/vynfLevels.h"

// Constant-initialised, so every slot is null before any static initialiser
// of another file runs.
constinit VynfFunctionTable vynfFunctionTable{};
constinit std::atomic<int> vynfDispatchLevel{-1};
constinit std::atomic<bool> vynfDispatchInitialised{false};

namespace
{
constexpr int kNoCap = kVynfLevelAVX;

constinit std::mutex bindMutex;

int CapOf(int maxLevel)
{
    return maxLevel < 0 ? kNoCap : maxLevel;
}

bool AlreadyBound(int cap)
{
    return vynfDispatchInitialised.load(std::memory_order_acquire)
        && vynfDispatchLevel.load(std::memory_order_acquire) <= cap;
}

int LevelFor(int features, int cap)
{
    // Levels are tried from the highest down. Features AVX and SSE2 with a cap of SSE4 skip AVX,
    // find no SSE4.2 or SSE3 bit, and land on SSE2.
    if ((features & kVynfCpuAVX) != 0 && cap >= kVynfLevelAVX)
        return kVynfLevelAVX;
    if ((features & kVynfCpuSSE42) != 0 && cap >= kVynfLevelSSE4)
        return kVynfLevelSSE4;
    if ((features & kVynfCpuSSE3) != 0 && cap >= kVynfLevelSSE3)
        return kVynfLevelSSE3;
    if ((features & kVynfCpuSSE2) != 0 && cap >= kVynfLevelSSE2)
        return kVynfLevelSSE2;
    return kVynfLevelGeneric;
}

void Bind(int maxLevel, const int* injectedFeatures)
{
    const int cap = CapOf(maxLevel);
    if (AlreadyBound(cap))
        return;
    std::lock_guard<std::mutex> lock(bindMutex);
    if (AlreadyBound(cap))
        return;
    const int features = injectedFeatures != nullptr ? *injectedFeatures : vynfGetCpuFeatures();
    const int level = LevelFor(features, cap);
    // A copy is needed because the level tables are const and two slots are replaced below.
    VynfFunctionTable table = *vynfGetLevelTable(level);
    // The cross-correlation slots keep their generic entries at every level.
    table.CreateCcf = vynfTableGeneric.CreateCcf;
    table.DestroyCcf = vynfTableGeneric.DestroyCcf;
    vynfFunctionTable = table;
    // Both stores come after the table with release order, so a thread that reads the flag with
    // acquire also sees the new table.
    vynfDispatchLevel.store(level, std::memory_order_release);
    vynfDispatchInitialised.store(true, std::memory_order_release);
}
} // namespace

void vynfInit(int maxLevel)
{
    Bind(maxLevel, nullptr);
}

void vynfInitWithFeatures(int maxLevel, int features)
{
    Bind(maxLevel, &features);
}

void vynfResetDispatch()
{
    std::lock_guard<std::mutex> lock(bindMutex);
    vynfFunctionTable = VynfFunctionTable{};
    vynfDispatchLevel.store(-1, std::memory_order_release);
    vynfDispatchInitialised.store(false, std::memory_order_release);
}

const VynfFunctionTable* vynfGetLevelTable(int level)
{
    switch (level)
    {
    case kVynfLevelGeneric: return &vynfTableGeneric;
    case kVynfLevelSSE2: return &vynfTableSSE2;
    case kVynfLevelSSE3: return &vynfTableSSE3;
    case kVynfLevelSSE4: return &vynfTableSSE4;
    case kVynfLevelAVX: return &vynfTableAVX;
    default: return nullptr;
    }
}

float vynfAbs(float x)
{
    return x > 0.0f ? x : -x;
}
