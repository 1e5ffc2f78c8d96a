#include "vectorlib/vynfCpu.h"

#include <cpuid.h>

#include <cstdint>

namespace
{
constexpr unsigned kEdxSSE = 1u << 25;
constexpr unsigned kEdxSSE2 = 1u << 26;
constexpr unsigned kEcxSSE3 = 1u << 0;
constexpr unsigned kEcxSSE42 = 1u << 20;
constexpr unsigned kEcxOSXSAVE = 1u << 27;
constexpr unsigned kEcxAVX = 1u << 28;
// XCR0 bits 1 and 2: the OS saves XMM and YMM state.
constexpr std::uint64_t kXcr0XmmYmm = 6;

std::uint64_t ReadXcr0()
{
    unsigned lo = 0;
    unsigned hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<std::uint64_t>(hi) << 32) | lo;
}

// Stands in for the feature mask of a vendor kit: 0x100 when the processor
// has AVX, 0x200 when the OS has enabled its state.
unsigned AvxFeatureMask(unsigned ecx)
{
    unsigned mask = 0;
    if ((ecx & kEcxAVX) != 0)
        mask |= 0x100;
    if ((ecx & kEcxOSXSAVE) != 0 && (ReadXcr0() & kXcr0XmmYmm) == kXcr0XmmYmm)
        mask |= 0x200;
    return mask;
}
} // namespace

int vynfGetCpuFeatures()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_count(1, 0, &eax, &ebx, &ecx, &edx) == 0)
        return 0;
    int features = 0;
    if ((AvxFeatureMask(ecx) & 0x300) != 0 && (ecx & kEcxAVX) != 0 && (ecx & kEcxOSXSAVE) != 0
        && (ReadXcr0() & kXcr0XmmYmm) == kXcr0XmmYmm)
        features |= kVynfCpuAVX;
    if ((ecx & kEcxSSE42) != 0)
        features |= kVynfCpuSSE42;
    if ((ecx & kEcxSSE3) != 0)
        features |= kVynfCpuSSE3;
    if ((edx & kEdxSSE2) != 0)
        features |= kVynfCpuSSE2;
    if ((edx & kEdxSSE) != 0)
        features |= kVynfCpuSSE;
    return features;
}
