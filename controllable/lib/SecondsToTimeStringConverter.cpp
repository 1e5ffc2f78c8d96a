/*
 * Reads and writes times given as minutes, seconds and milliseconds for values held in seconds.
 * Parsing splits the text at its first colon and its first point, reads each part as an integer
 * and adds them up in 64 bits. Formatting clamps the number first and then breaks it into minutes,
 * seconds and truncated milliseconds.
 */
#include "controllable/lib/SecondsToTimeStringConverter.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vynControllableLib
{

namespace
{
constexpr int kSecondsPerMinute = 60;
constexpr double kMillisecondsPerSecond = 1000.0;
constexpr int kMaxFractionDigits = 3;
constexpr double kIntMinAsDouble = static_cast<double>(std::numeric_limits<int>::min());
constexpr double kIntMaxAsDouble = static_cast<double>(std::numeric_limits<int>::max());
}

int SecondsToTimeStringConverter::convert(const juce::String& source, double& target) const
{
    juce::String text = source.trim();
    int minutes = 0;
    double fraction = 0.0;

    if (text.containsChar(':'))
    {
        minutes = parseSaturatingInt(text.upToFirstOccurrenceOf(":", false, false));
        text = text.fromFirstOccurrenceOf(":", false, false);
    }
    if (text.containsChar('.'))
    {
        // Only the first three digits after the point count: "5.5678" keeps 567, which scales by
        // 10^-3 to 0.567, while "5.5" keeps 5, which scales by 10^-1 to 0.5.
        const juce::String digits = text.fromFirstOccurrenceOf(".", false, false).substring(0, kMaxFractionDigits);
        fraction = parseSaturatingInt(digits) * std::pow(10.0, -digits.length());
        text = text.upToFirstOccurrenceOf(".", false, false);
    }

    // In 64 bits: saturated minutes times 60 plus saturated seconds cannot overflow.
    const std::int64_t wholeSeconds =
        static_cast<std::int64_t>(parseSaturatingInt(text)) + static_cast<std::int64_t>(minutes) * kSecondsPerMinute;
    // "1:05.5" gives minutes 1, fraction 0.5 and text "05", so 5 + 60 + 0.5 = 65.5.
    target = static_cast<double>(wholeSeconds) + fraction;
    return 0;
}

int SecondsToTimeStringConverter::convert(const double& source, juce::String& target) const
{
    // The text shows the number clamped to the int range, so minutes,
    // seconds and milliseconds all stay small enough to format.
    const double seconds = std::isnan(source) ? 0.0 : juce::jlimit(kIntMinAsDouble, kIntMaxAsDouble, source);
    // 65.5 gives whole 65, minutes 1, secondsOfMinute 5 and milliseconds (65.5 - 60 - 5) * 1000 =
    // 500, which prints as "  1:05.500".
    const int whole = truncateSaturatingInt(seconds);
    const int minutes = whole / kSecondsPerMinute;
    const int secondsOfMinute = whole % kSecondsPerMinute;
    const int milliseconds = truncateSaturatingInt(
        (seconds - static_cast<double>(minutes) * kSecondsPerMinute - secondsOfMinute) * kMillisecondsPerSecond);
    target = juce::String::formatted("%3d:%02d.%03d", minutes, secondsOfMinute, milliseconds);
    return 0;
}

} // namespace vynControllableLib
