#pragma once
// The stateless steps that turn a novelty curve over the positions into
// segment boundaries on the bar grid: peak enhancement with a centred moving
// average, peak picking with suppression of near neighbours, and snapping of
// the peaks to bar lines. Curves are CTimedTBuffer lists with one value per
// entry; plain rows are one-row CTBuffer matrices.

#include "baranalyser/CTimedTBuffer.h"
#include "vectorlib/CTBuffer.h"

namespace vynquentor
{
// One picked peak of a curve.
struct Peak
{
    float value;
    int index;
};

// Keeps, at strict local maxima of the squared positive curve, what exceeds
// twice its local mean (span values wide), scaled so that the largest is 1;
// 0 elsewhere. out gets n - 1 counted values and the curve's times.
void EnhancePeaks(CTimedTBuffer<float>& out, const CTimedTBuffer<float>& curve, int span);

// Centred moving average of in's first row (n values) over span - 1 values,
// with shrinking windows at both ends; out is a row of n values. Fewer than 3
// values are copied unchanged.
void Smooth(CTBuffer<float>& out, const CTBuffer<float>& in, int span);

// Direct-form II transposed filter of order `order` with zero initial state,
// run on each of `channels` rows of n values: out[t] = sum b[k] in[t-k] -
// sum a[k] out[t-k], a[0] taken as 1. state holds `order` floats per channel.
void Filter(const float* const* in, int n, int channels, const float* a, const float* b, int order,
            float* state, float* const* out);

// out[i] = in[0] + ... + in[i] for the n values of in's first row, in single precision.
void CumulativeSum(CTBuffer<float>& out, const CTBuffer<float>& in);

// maxPeaks rounds of: take the largest remaining value of in, record it, and
// zero the values within halfWidth of it. out becomes the curve of the
// recorded peaks over in's times. Nothing is done for an empty curve.
void PickPeaks(CTimedTBuffer<float>& out, const CTimedTBuffer<float>& in, int maxPeaks, int halfWidth);

// out = zeros over the times' length with each peak's value at its index (a
// later peak at the same index wins); out counts length - 1 values.
void PeaksToCurve(CTimedTBuffer<float>& out, const Peak* peaks, int count, const CTBuffer<float>& times);

// Appends a boundary at position 0 and, for every peak above threshold outside
// the last barLength positions, one at the nearest bar line (multiples of
// barLength; the earlier of two equally near). A boundary that would repeat
// the start just appended is skipped, so starts rise strictly. bounds gets
// (peak value, start time), starts (start position, start time). Returns the
// number of boundaries appended (at least 1).
int SnapBoundaries(CTimedTBuffer<float>& bounds, CTimedTBuffer<int>& starts, const CTimedTBuffer<float>& peaks,
                   int barLength, float threshold);
} // namespace vynquentor
