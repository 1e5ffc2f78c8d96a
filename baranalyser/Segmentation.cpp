/*
 * Implements the segmentation steps over one-row buffers and timed curves. EnhancePeaks relies on
 * Smooth, which builds its middle from Filter's running mean and its ends from prefix and suffix
 * sums. PickPeaks repeatedly takes the largest remaining value and hands the results to
 * PeaksToCurve. SnapBoundaries moves the peaks above a threshold onto the bar grid.
 */
#include "baranalyser/Segmentation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "vectorlib/vynfFunctionTable.h"

namespace vynquentor
{
namespace
{
// A one-row copy of the first n times of a curve.
void CopyTimes(CTBuffer<float>& dst, const CTimedTBuffer<float>& src, int n)
{
    dst.Allocate(1, n);
    for (int k = 0; k < n; ++k)
        dst.rows[0][k] = src.Time(k);
}

void CopyValues(CTBuffer<float>& dst, const CTimedTBuffer<float>& src, int n)
{
    dst.Allocate(1, n);
    for (int k = 0; k < n; ++k)
        dst.rows[0][k] = src.Entry(k)[0];
}

int RowLength(const CTBuffer<float>& row)
{
    return row.numRows > 0 ? row.length : 0;
}
} // namespace

void EnhancePeaks(CTimedTBuffer<float>& out, const CTimedTBuffer<float>& curve, int span)
{
    const int n = std::max(curve.count, 0);
    CTBuffer<float> x;
    CTBuffer<float> c;
    CopyTimes(x, curve, n);
    CopyValues(c, curve, n);
    CTBuffer<float> w;
    if (n > 0)
    {
        float* cv = c.rows[0];
        // Negative values are clipped to 0 before squaring, so they cannot square into large
        // positives.
        vynfFunctionTable.ThresholdLt_I(cv, 0.0f, 0.0f, n);
        for (int i = 0; i < n; ++i)
            cv[i] = cv[i] * cv[i];

        CTBuffer<float> h;
        // h becomes twice the local mean of the squared curve, the bar a peak must clear.
        Smooth(h, c, span);
        vynfFunctionTable.MulC_I(h.rows[0], 2.0f, n);

        w.Allocate(1, n);
        float* wv = w.rows[0];
        // Starting w as a copy of h makes every non-maximum exactly 0 after the subtraction below.
        std::memcpy(wv, h.rows[0], sizeof(float) * static_cast<unsigned>(n));
        // The ends are never strict maxima, so they always end as 0. Example: squared values 1, 9,
        // 4 with a local mean of 3 give h = 6 and w = 9 - 6 = 3 in the middle.
        for (int i = 1; i < n - 1; ++i)
            if (cv[i] > cv[i - 1] && cv[i] > cv[i + 1])
                wv[i] = cv[i];
        vynfFunctionTable.Sub_I(wv, h.rows[0], n);
        vynfFunctionTable.ThresholdLt_I(wv, 0.0f, 0.0f, n);

        float largest = 0.0f;
        int at = 0;
        vynfFunctionTable.MaxIndex(wv, &largest, &at, n);
        if (largest > 0.0f)
            vynfFunctionTable.MulC_I(wv, 1.0f / largest, n);
    }
    else
    {
        w.Allocate(1, 0);
    }
    out.SetValues(w);
    out.SetTimes(x);
}

void Smooth(CTBuffer<float>& out, const CTBuffer<float>& in, int span)
{
    const int n = RowLength(in);
    out.Allocate(1, n);
    if (n < 3 || span < 3)
    {
        // No centred window fits: the values stand for themselves.
        if (n > 0)
            std::memcpy(out.rows[0], in.rows[0], sizeof(float) * static_cast<unsigned>(n));
        return;
    }
    const float* x = in.rows[0];
    float* o = out.rows[0];

    // The filter's length comes from span even when the curve is shorter.
    const int order = span - 2;
    // Filter reads only b[0] ... b[order], span - 1 taps of 1/(span - 1), so y[t] is the mean of
    // x[t - span + 2] ... x[t], with zeros before the start. a is 1 and zeros, so there is no
    // feedback.
    std::vector<float> b(static_cast<size_t>(span + 1), static_cast<float>(1.0 / (span - 1)));
    std::vector<float> a(static_cast<size_t>(span + 2), 0.0f);
    a[0] = 1.0f;
    std::vector<float> state(static_cast<size_t>(order));
    std::vector<float> y(static_cast<size_t>(n));
    const float* inRows[1] = {x};
    float* outRows[1] = {y.data()};
    Filter(inRows, n, 1, a.data(), b.data(), order, state.data(), outRows);

    // w is odd: it is s itself when s is odd and s - 1 when s is even, so half = (w - 1) / 2. Span
    // 4 on a long curve gives w = 3 and half = 1.
    const int s = std::min(span, n);
    const int w = s - 1 + (s % 2);
    const int half = w / 2;

    // Head: the mean of the first 2i + 1 values.
    float running = 0.0f;
    std::vector<float> cs(static_cast<size_t>(w - 2));
    for (int i = 0; i < w - 2; ++i)
    {
        running += x[i];
        cs[static_cast<size_t>(i)] = running;
    }
    // For w = 5, o[0] = x[0] and o[1] = (x[0] + x[1] + x[2]) / 3.
    for (int i = 0; i < half; ++i)
        o[i] = cs[static_cast<size_t>(2 * i)] / static_cast<float>(2 * i + 1);

    // Middle: the full window centred on t.
    for (int t = half; t < n - half; ++t)
        o[t] = y[static_cast<size_t>(t + w - 1 - half)];

    // Tail: the mean of the last k values, k falling by two towards the end.
    std::vector<float> rs(static_cast<size_t>(w - 2));
    running = 0.0f;
    for (int m = 0; m < w - 2; ++m)
    {
        running += x[n - 1 - m];
        rs[static_cast<size_t>(m)] = running;
    }
    for (int j = 0; j < half; ++j)
    {
        // k runs w - 2, w - 4, ... down to 1, so the last output is x[n - 1] itself.
        const int k = w - 2 - 2 * j;
        o[n - half + j] = rs[static_cast<size_t>(k - 1)] / static_cast<float>(k);
    }
}

void Filter(const float* const* in, int n, int channels, const float* a, const float* b, int order,
            float* state, float* const* out)
{
    for (int ch = 0; ch < channels; ++ch)
    {
        // Each channel has its own order floats of state, zeroed before its first sample, so no
        // history carries between channels or calls.
        float* z = state + static_cast<size_t>(ch) * static_cast<size_t>(std::max(order, 0));
        for (int k = 0; k < order; ++k)
            z[k] = 0.0f;
        const float* x = in[ch];
        float* yOut = out[ch];
        for (int t = 0; t < n; ++t)
        {
            const float xt = x[t];
            // Transposed form: the output is the feed-forward term plus the first delay, then each
            // delay takes the next one plus its own input and feedback terms. a[0] is never read.
            const float yt = order > 0 ? b[0] * xt + z[0] : b[0] * xt;
            for (int k = 0; k < order - 1; ++k)
            {
                const float fed = b[k + 1] * xt + z[k + 1];
                z[k] = fed - a[k + 1] * yt;
            }
            if (order > 0)
                z[order - 1] = b[order] * xt - a[order] * yt;
            yOut[t] = yt;
        }
    }
}

void CumulativeSum(CTBuffer<float>& out, const CTBuffer<float>& in)
{
    const int n = RowLength(in);
    out.Allocate(1, n);
    float running = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        running += in.rows[0][i];
        out.rows[0][i] = running;
    }
}

void PickPeaks(CTimedTBuffer<float>& out, const CTimedTBuffer<float>& in, int maxPeaks, int halfWidth)
{
    const int n = in.count;
    if (n < 1)
        return;
    CTBuffer<float> t;
    CTBuffer<float> v;
    CopyTimes(t, in, n);
    CopyValues(v, in, n);
    float* values = v.rows[0];
    std::vector<Peak> peaks(static_cast<size_t>(std::max(maxPeaks, 0)));
    for (Peak& peak : peaks)
    {
        vynfFunctionTable.MaxIndex(values, &peak.value, &peak.index, n);
        // The suppressed window is clipped to the curve, so a peak near either end zeroes fewer
        // than 2 halfWidth + 1 values. Once everything is zeroed, later rounds record 0.
        const int from = std::max(0, peak.index - halfWidth);
        const int to = std::min(n - 1, peak.index + halfWidth);
        for (int i = from; i <= to; ++i)
            values[i] = 0.0f;
    }
    PeaksToCurve(out, peaks.data(), static_cast<int>(peaks.size()), t);
}

void PeaksToCurve(CTimedTBuffer<float>& out, const Peak* peaks, int count, const CTBuffer<float>& times)
{
    const int length = RowLength(times);
    if (length < 1)
        return;
    CTBuffer<float> local;
    local.Allocate(1, length);
    for (int k = 0; k < count; ++k)
        if (peaks[k].index >= 0 && peaks[k].index < length)
            local.rows[0][peaks[k].index] = peaks[k].value;
    out.SetValues(local);
    out.SetTimes(times);
}

int SnapBoundaries(CTimedTBuffer<float>& bounds, CTimedTBuffer<int>& starts, const CTimedTBuffer<float>& peaks,
                   int barLength, float threshold)
{
    const int n = peaks.count;
    barLength = std::max(barLength, 1);
    if (n < 1)
    {
        // Too short to hold a peak: one segment from the first position.
        const float first = peaks.Time(0);
        bounds.Append(threshold, first);
        starts.Append(0, first);
        return 1;
    }
    // Only whole bars form the grid: 100 positions with barLength 16 give 6 lines at 0, 16, ...,
    // 80.
    const int nBars = static_cast<int>(std::floor(static_cast<float>(n) / static_cast<float>(barLength)));
    CTBuffer<float> grid;
    CTBuffer<float> distance;
    grid.Allocate(1, nBars);
    distance.Allocate(1, nBars);
    for (int k = 0; k < nBars; ++k)
        grid.rows[0][k] = static_cast<float>(k * barLength);

    bounds.Append(threshold, peaks.Time(0));
    starts.Append(0, peaks.Time(0));
    int appended = 1;
    int lastStart = 0;
    for (int i = 1; i < n - barLength; ++i)
    {
        const float v = peaks.Entry(i)[0];
        if (!(v > threshold) || nBars < 1)
            continue;
        std::memcpy(distance.rows[0], grid.rows[0], sizeof(float) * static_cast<unsigned>(nBars));
        // Distances are taken from i + 0.5. With barLength 16, a peak at 7 snaps to 0 (7.5 against
        // 8.5) and one at 8 snaps to 16 (8.5 against 7.5).
        vynfFunctionTable.AddC_I(distance.rows[0], static_cast<float>((i + 0.5) * -1.0), nBars);
        vynfFunctionTable.Abs_I(distance.rows[0], nBars);
        float nearest = 0.0f;
        int line = 0;
        vynfFunctionTable.MinIndex(distance.rows[0], &nearest, &line, nBars);
        const int j = static_cast<int>(grid.rows[0][line]);
        // Two peaks on one bar line would leave an empty segment between them.
        if (j == lastStart)
            continue;
        // The boundary's time is that of the bar line, not of the peak, while its value is the
        // peak's.
        bounds.Append(v, peaks.Time(j));
        starts.Append(j, peaks.Time(j));
        lastStart = j;
        ++appended;
    }
    return appended;
}
} // namespace vynquentor
