#pragma once
// The cosine similarity of every pair of a sequence of feature vectors,
// computed from the vectors each time it is read and never stored: the
// analysis needs every pair once or twice, and keeping n^2 / 2 values took
// hundreds of megabytes for a long piece while their first writing cost more
// than computing them. What is kept is linear in n: the vectors, laid out so
// that neighbouring pairs compute side by side, and their norms.
//
// Each value is 1 - CNovelty::CosineDistance of the earlier vector a and the
// later vector b, made by the same operations in the same order: the
// products summed in increasing index in single precision, the norm of b
// (float) times the square root of a's sum of squares (double), rounded to
// float; 0.5 for a zero product. Positions from `count` on (padding) have
// distance 0 to everything. Owned by its holder; reads are const and may run
// on any one thread at a time.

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
    // positions (size >= 0), after releasing earlier ones. Throws
    // std::bad_alloc.
    void Build(const CTimedTBuffer<float>& vectors, int size);
    // Releases everything; the similarity is then empty.
    void Free();
    // Exchanges the contents of two similarities.
    void Swap(CPairSimilarity& other) noexcept;

    int Size() const override { return size; }
    void Lag(int r, float* out) const override;
    void Around(int p, int from, int to, float* out) const override;

    // Lag r as cosine distances (1 - similarity before the conversion).
    void LagDistances(int r, float* out) const;
    // The similarity of positions a and b, in either order.
    float At(int a, int b) const;

private:
    template <bool kSimilarity>
    void LagValues(int r, float* out) const;
    // Distance of the pair (a, b), a <= b < count, from its dot product.
    float Finish(int a, int b, float dot) const;

    int size = 0;  // positions
    int count = 0; // vectors, at most size
    int dims = 0;
    // The vectors transposed: value i of vector c at i * count + c.
    std::vector<float> byDim;
    std::vector<float> norm;  // square root of each vector's float sum of squares
    std::vector<double> root; // the same root taken in double
};
