#pragma once

// Whatever knows the sample rate that a samples-to-seconds mapping uses.
// Not reference counted: the provider owns the parameter that uses it.

namespace vynControllableLib
{

class SampleRateProvider
{
public:
    virtual ~SampleRateProvider() = default;
    // Samples per second; may change between calls.
    virtual double getSampleRate() = 0;
};

} // namespace vynControllableLib
