/*
 * Builds and runs a direct-form FIR filter. CreateInstance checks its arguments before
 * constructing, Process shifts the delay line one sample and convolves it with the copied taps,
 * and Reset clears only the history.
 */
#include "beattracker/CFIRFilter.h"

#include <algorithm>
#include <cstring>

#include "vectorlib/vynfErrors.h"

namespace vynOnsetTracking
{

int CFIRFilter::CreateInstance(CFIRFilter** pp, const float* coefficients, int length)
{
    if (pp == nullptr)
        return kVynErrInvalidArgument;
    *pp = nullptr;
    if (coefficients == nullptr || length < 1)
        return kVynErrInvalidArgument;
    *pp = new CFIRFilter(coefficients, length);
    return kVynErrNone;
}

CFIRFilter::CFIRFilter(const float* taps, int numTaps)
    : state(new float[numTaps]()), coefficients(new float[numTaps]), length(numTaps)
{
    std::copy(taps, taps + numTaps, coefficients.get());
}

float CFIRFilter::Process(float x)
{
    // memmove is required because source and destination overlap; with length 1 it moves zero
    // bytes.
    std::memmove(state.get() + 1, state.get(), sizeof(float) * static_cast<size_t>(length - 1));
    state[0] = x;
    float sum = 0.0f;
    for (int k = 0; k < length; ++k)
        sum += state[k] * coefficients[k];
    return sum;
}

void CFIRFilter::Reset()
{
    std::fill(state.get(), state.get() + length, 0.0f);
}

} // namespace vynOnsetTracking
