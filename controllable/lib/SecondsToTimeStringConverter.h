#pragma once

// Shows a number of seconds as minutes:seconds.milliseconds ("  1:05.500")
// and reads such a text back ("1:05.5", "90", "0:01.000"). All other
// conversions are the default ones.

#include "controllable/lib/DefaultValueConverter.h"

namespace vynControllableLib
{

class SecondsToTimeStringConverter : public DefaultValueConverter
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SecondsToTimeStringConverter>;

    SecondsToTimeStringConverter() = default;

    using DefaultValueConverter::convert;

    // Text to seconds: optional minutes and a colon, whole seconds, optional
    // point and up to three fraction digits; each part keeps its own sign.
    int convert(const juce::String& source, double& target) const override;
    // Seconds to "%3d:%02d.%03d", milliseconds truncated. Seconds beyond the
    // int range print as the range's end, NaN as zero.
    int convert(const double& source, juce::String& target) const override;
};

} // namespace vynControllableLib
