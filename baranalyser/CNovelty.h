#pragma once
// Novelty of a sequence of feature vectors sampled at given times: the cosine
// distances between the vectors (a band of lags, or all pairs), a checkerboard
// kernel with a Gaussian taper slid along the diagonal of the distance matrix,
// the folding of the resulting curve by the bar length, and the similarity
// matrix of all pairs. An ordinary heap object owned by the analyser.
//
// Distances are stored by lag: band row r, column offset + c holds the
// distance between vectors c and c + r (offset = kernelSize / 2 with padding).
// The pairs of all lags are never stored: they are computed from the sampled
// vectors whenever they are read (CPairSimilarity), in the same layout.

#include "baranalyser/CPairSimilarity.h"
#include "baranalyser/CTimedTBuffer.h"
#include "vectorlib/CTBuffer.h"

class CNovelty
{
public:
    static constexpr int kTypeBand = 0;     // distances up to kernelSize - 1 lags
    static constexpr int kTypeAllPairs = 1; // distances between all pairs

    // kernelSize is even (32 wherever the analyser makes one); sigma is the
    // width of the kernel's Gaussian taper.
    CNovelty(int type, int kernelSize, float sigma);

    CNovelty(const CNovelty&) = delete;
    CNovelty& operator=(const CNovelty&) = delete;

    // Samples the frame nearest to each of the times (seconds, one row),
    // removes the mean vector and computes the distances. With pad, the
    // curve's entry h measures a change at the start of vector h.
    void Compute(const CTimedTBuffer<float>& frames, const CTBuffer<float>& times, bool pad);
    // The curve length: vectors - kernelSize - 1 (+ kernelSize / 2 unpadded).
    int Length();
    // Appends the novelty curve to out (initialised with dims 1): with
    // padding one entry per vector h (at times[h]); without, entry h measures
    // a change at the start of vector h + kernelSize / 2 and is stamped with
    // times[h].
    void GetCurve(CTimedTBuffer<float>& out);
    // The distances' row count and row length (both the vector count, with
    // padding, for all pairs).
    void GetSize(int* rows, int* cols) const;
    // out row r, column c = cosine similarity of vectors c and c + r (all
    // pairs); cells beyond the pairs keep their value.
    void FillSimilarity(CTBuffer<float>& out, bool transposed) const;
    // The same values as FillSimilarity (all pairs), computed when read;
    // empty for a band. Valid until the next Compute.
    const CPairSimilarity& Similarity() const { return pairs; }
    // The bar phase of an unpadded curve: the residue modulo period whose
    // folded sum is largest, taken back to the vector index the curve's
    // entries measure.
    int FindPhase(const CTimedTBuffer<float>& curve, int period) const;

    // 1 - cosine similarity; 0.5 when either vector has zero norm.
    static float CosineDistance(const float* a, const float* b, int n);

    int type;
    int kernelSize;
    float sigma;
    int length = 0;
    CTBuffer<float> times;          // the sampling times, seconds
    CTimedTBuffer<float> sampled;   // the sampled vectors, mean removed
    CTBuffer<float> band;           // distances by lag (a band of lags; for all
                                    // pairs the lags the curve reads, made by GetCurve)
    CPairSimilarity pairs;          // all pairs, computed when read
    CTBuffer<float> kernel;         // kernelSize x kernelSize
    CTBuffer<float> mean;           // 1 x dims
    bool pad = false;

private:
    void MakeKernel();
    void BandDistances(int lags);
    int Columns() const;
    int RowsHeld() const;
    const float* DistanceRow(int r) const;
};

namespace vynquentor
{
// Square root of the sum of squares (summed in single precision, in order).
float L2Norm(const float* x, int n);
} // namespace vynquentor
