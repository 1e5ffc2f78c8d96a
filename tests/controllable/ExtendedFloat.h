#pragma once

// A plain value as an 80-bit extended float, the way an AIFF header holds
// its sample rate. Shared by the tests that write AIFF bytes and the fuzz
// mutator that rewrites AIFF rates.

#include <array>
#include <cmath>
#include <cstdint>

namespace kestrinTest
{

inline std::array<unsigned char, 10> extended(double value)
{
    std::array<unsigned char, 10> bytes{};
    if (value == 0.0)
        return bytes;
    int exponent = 0;
    const double fraction = std::frexp(std::abs(value), &exponent); // value = fraction * 2^exponent, fraction in [0.5, 1)
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    const int biased = exponent - 1 + 16383;
    bytes[0] = static_cast<unsigned char>(((value < 0 ? 0x8000 : 0) | biased) >> 8);
    bytes[1] = static_cast<unsigned char>(biased & 0xff);
    for (int i = 0; i < 8; ++i)
        bytes[2 + i] = static_cast<unsigned char>(mantissa >> (56 - 8 * i));
    return bytes;
}

} // namespace kestrinTest
