/*
 * Converts between stored sample counts and shown seconds for doubles by dividing or multiplying
 * by the provider's sample rate, read afresh on every call.
 */
#include "controllable/lib/SamplesToSecondsModifier.h"

namespace vynControllableLib
{

SamplesToSecondsModifier::SamplesToSecondsModifier(SampleRateProvider* rateProvider)
    : provider(rateProvider)
{
    jassert(provider != nullptr);
}

int SamplesToSecondsModifier::rawToUser(ParameterValue*, const double& samples, double& seconds) const
{
    // At 48000 Hz, 24000 samples show as 0.5 seconds, and userToRaw maps them back the same way.
    seconds = samples / provider->getSampleRate();
    return 0;
}

int SamplesToSecondsModifier::userToRaw(ParameterValue*, const double& seconds, double& samples) const
{
    samples = seconds * provider->getSampleRate();
    return 0;
}

} // namespace vynControllableLib
