#pragma once
// The similarity of every pair of n positions, as the clustering and the jump
// queries read it: one position against a run of others. Where the values come from is the
// implementation's affair; the analysis computes them from the feature
// vectors whenever they are read and keeps none of them (CPairSimilarity).
// Every read gives the same value for the same pair, in either order.

class CPairSimilarityIf
{
public:
    virtual ~CPairSimilarityIf() = default;

    // The number of positions n (0 when empty).
    virtual int Size() const = 0;
    // out[k - from] = the similarity of positions p and k for k = from ...
    // to - 1 (0 <= p < n, 0 <= from <= to <= n; k = p is the position with
    // itself).
    virtual void Around(int p, int from, int to, float* out) const = 0;
};
