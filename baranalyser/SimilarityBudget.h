#pragma once
// The memory budget of the all-pairs similarity of the structure analysis.
// A real file never comes near it (23,170 positions are over six hours at
// 120 BPM); restored or fuzzed data can ask for any size, and is refused
// with the memory code before anything is allocated.

#include <cstdint>

// The largest similarity matrix the analysis allocates, in bytes: 2 GiB.
constexpr int64_t kMaxSimilarityBytes = int64_t{1} << 31;

// Whether the similarity of `positions` positions (a positions x positions
// matrix of floats) fits kMaxSimilarityBytes; false for a negative count.
inline bool SimilarityFitsMemoryBudget(int positions)
{
    if (positions < 0)
        return false;
    // Divided rather than multiplied: n x n x 4 leaves 64 bits near INT_MAX.
    const int64_t n = positions;
    return n == 0 || n <= kMaxSimilarityBytes / static_cast<int64_t>(sizeof(float)) / n;
}
