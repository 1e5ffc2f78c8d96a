#pragma once

// Stores a position as a number of samples (a double) and shows it in
// seconds, at the provider's current sample rate. A rate of 0 shows samples
// as an IEEE infinity (NaN for 0 samples). Other kinds pass unchanged.

#include "controllable/lib/SampleRateProvider.h"
#include "controllable/lib/ValueModifierImpl.h"

namespace vynControllableLib
{

class SamplesToSecondsModifier : public ValueModifierImpl
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SamplesToSecondsModifier>;

    // provider is not owned and must outlive the modifier.
    explicit SamplesToSecondsModifier(SampleRateProvider* provider);

    using ValueModifierImpl::rawToUser;
    using ValueModifierImpl::userToRaw;

    int rawToUser(ParameterValue* value, const double& samples, double& seconds) const override;
    int userToRaw(ParameterValue* value, const double& seconds, double& samples) const override;

private:
    SampleRateProvider* provider;
};

} // namespace vynControllableLib
