#pragma once
// A similarity whose values a test sets by hand: every pair stored once, by
// lag (entry c of lag r is the pair (c, c + r)). It stands in for the
// similarity the analysis computes from feature vectors, so that clustering
// tests can give pairs any value they need (ties, NaN, zeros of both signs).

#include <algorithm>
#include <utility>
#include <vector>

#include "baranalyser/CPairSimilarityIf.h"

class StoredSimilarity : public CPairSimilarityIf
{
public:
    // n positions, every value 0.
    void Allocate(int n)
    {
        size = n;
        lags.assign(static_cast<size_t>(n), {});
        for (int r = 0; r < n; ++r)
            lags[static_cast<size_t>(r)].assign(static_cast<size_t>(n - r), 0.0f);
    }
    // The stored values of lag r.
    float* Row(int r) { return lags[static_cast<size_t>(r)].data(); }
    // The pair (a, b) in either order.
    float& At(int a, int b)
    {
        if (a > b)
            std::swap(a, b);
        return lags[static_cast<size_t>(b - a)][static_cast<size_t>(a)];
    }

    int Size() const override { return size; }
    void Around(int p, int from, int to, float* out) const override
    {
        for (int k = from; k < to; ++k)
            out[k - from] = k < p ? lags[static_cast<size_t>(p - k)][static_cast<size_t>(k)]
                                  : lags[static_cast<size_t>(k - p)][static_cast<size_t>(p)];
    }

private:
    int size = 0;
    std::vector<std::vector<float>> lags;
};
