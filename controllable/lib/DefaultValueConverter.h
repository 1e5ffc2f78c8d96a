#pragma once

// The converter every parameter type hands out: plain rules between the four
// value kinds. Numbers never wrap: a double or a text beyond the int range
// gives the nearest end of the range.

#include "controllable/api/ValueConverter.h"

namespace vynControllableLib
{

class DefaultValueConverter : public vynControllableAPI::ValueConverter
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DefaultValueConverter>;

    DefaultValueConverter() = default;

    using vynControllableAPI::ValueConverter::convert;

    int convert(const int& source, bool& target) const override;
    int convert(const double& source, bool& target) const override;          // true above 0.5 only
    int convert(const juce::String& source, bool& target) const override;    // "true", "yes", "on", "1", "1.0"
    int convert(const bool& source, int& target) const override;
    int convert(const double& source, int& target) const override;           // halves to even, saturating, NaN 0
    int convert(const juce::String& source, int& target) const override;     // see parseSaturatingInt
    int convert(const bool& source, double& target) const override;
    int convert(const int& source, double& target) const override;
    int convert(const juce::String& source, double& target) const override;
    int convert(const bool& source, juce::String& target) const override;
    int convert(const int& source, juce::String& target) const override;
    int convert(const double& source, juce::String& target) const override;  // 6 significant digits

    juce::String getUndefinedText() const override;

    // Leading white space skipped, an optional '-', then decimal digits up to
    // the first non-digit ("2.6" gives 2, "" and "x" give 0); a number beyond
    // the int range gives INT_MAX or INT_MIN.
    static int parseSaturatingInt(const juce::String& text) noexcept;
    // Nearest int, exact halves to the even neighbour, saturating; NaN gives 0.
    static int roundSaturatingInt(double number) noexcept;
    // Truncated toward zero, saturating; NaN gives 0.
    static int truncateSaturatingInt(double number) noexcept;

private:
    juce::String undefinedText;
};

} // namespace vynControllableLib
