#pragma once
// The small FIR smoother of the onset tracker's flux: one delay line, newest
// sample first, and a copy of the coefficients, summed in single precision.

#include <memory>

namespace vynOnsetTracking
{

class CFIRFilter
{
public:
    // *pp = a filter with a copy of the length coefficients and a zeroed delay
    // line; 0, or kVynErrInvalidArgument for a null pp, a null coefficient
    // array or length < 1 (*pp then null). std::bad_alloc passes through.
    static int CreateInstance(CFIRFilter** pp, const float* coefficients, int length);

    virtual ~CFIRFilter() = default;
    CFIRFilter(const CFIRFilter&) = delete;
    CFIRFilter& operator=(const CFIRFilter&) = delete;

    // Pushes x into the delay line and returns sum state[k] * coefficients[k],
    // accumulated in float in increasing k.
    float Process(float x);
    // Zeroes the delay line.
    void Reset();

private:
    CFIRFilter(const float* coefficients, int length);

    std::unique_ptr<float[]> state;        // newest sample first
    std::unique_ptr<float[]> coefficients;
    int length;
};

} // namespace vynOnsetTracking
