#pragma once
// The cosine similarity of every pair of a sequence of feature vectors,
// computed from the vectors each time it is read and never stored: the
// analysis needs every pair once or twice, and keeping n^2 / 2 values took
// hundreds of megabytes for a long piece while their first writing cost more
// than computing them. What is kept is linear in n: the vectors, in blocks of
// kBlock positions with each value index's kBlock values side by side (so
// that one position against a block computes as kBlock pairs at once), and
// their norms.
//
// Each value is -CNovelty::CosineDistance(a, b) + 1 for the earlier vector a
// and the later vector b, made by the same operations in the same order: the
// products summed in increasing index in single precision, the norm of b
// (float) times the square root of a's sum of squares (double), rounded to
// float, distance 0.5 where that product is 0. Positions from `count` on
// (padding) have distance 0 to everything. Owned by its holder; reads are const and may run
// on any one thread at a time.

#include <memory>
#include <vector>

#include "baranalyser/CPairSimilarityIf.h"
#include "baranalyser/CTimedTBuffer.h"

class CPairSimilarity : public CPairSimilarityIf
{
public:
    CPairSimilarity() = default;

    CPairSimilarity(const CPairSimilarity&) = delete;
    CPairSimilarity& operator=(const CPairSimilarity&) = delete;

    // Takes the first min(vectors.count, size) vectors for n = size
    // positions (size >= 0), after releasing earlier ones. The values are
    // computed with the instructions of the vector library's bound level,
    // or of maxLevel where that is lower (kVynfLevel...; the values are the
    // same at every level). Throws std::bad_alloc.
    void Build(const CTimedTBuffer<float>& vectors, int size, int maxLevel = -1);
    // Releases everything; the similarity is then empty.
    void Free();

    int Size() const override { return size; }
    void Around(int p, int from, int to, float* out) const override;

    // Lag r as cosine distances (1 - similarity before the conversion):
    // out[c] for the pairs (c, c + r), c = 0 ... n - r - 1.
    void LagDistances(int r, float* out) const;
    // The similarity of positions a and b, in either order.
    float At(int a, int b) const;

private:
    static constexpr int kBlock = 16; // positions per block

    // The cosine distance of positions a and b, in either order.
    float Distance(int a, int b) const;
    // Value 0 of vector k; value i lies i * kBlock floats further.
    const float* Vector(int k) const;

    int size = 0;  // positions
    int count = 0; // vectors, at most size
    int dims = 0;
    // Releases a block of the vector library's aligned allocator.
    struct BlockDeleter
    {
        void operator()(float* p) const;
    };

    // Value i of vector k at ((k / kBlock) * dims + i) * kBlock + k % kBlock;
    // the last block is filled up with zeros. Aligned for the 128-bit loads
    // of whole blocks, whatever the bound vector level asks for its own.
    std::unique_ptr<float[], BlockDeleter> blocks;
    std::vector<float> norm;  // square root of each vector's float sum of squares (0 past count)
    std::vector<double> root; // the same root taken in double
    bool wide = false;        // whole blocks with 256-bit instructions
};
