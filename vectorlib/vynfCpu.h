#pragma once
// Processor features and the implementation levels of the vector function
// table. A level is an int; the table is bound to exactly one at a time.
// Cap values 1 and 2 name no level (they yield the generic level) and a
// negative cap means "the best there is".

constexpr int kVynfLevelGeneric = 0; // plain loops
constexpr int kVynfLevelSSE2 = 3;
constexpr int kVynfLevelSSE3 = 4;
constexpr int kVynfLevelSSE4 = 5;    // SSE4.1 instructions at most
constexpr int kVynfLevelAVX = 6;     // AVX without AVX2 or FMA

// Feature bits returned by vynfGetCpuFeatures (CPUID leaf 1, sub-leaf 0).
constexpr int kVynfCpuSSE = 0x01;   // EDX bit 25; chooses no level
constexpr int kVynfCpuSSE2 = 0x02;  // EDX bit 26
constexpr int kVynfCpuSSE3 = 0x04;  // ECX bit 0
constexpr int kVynfCpuSSE42 = 0x08; // ECX bit 20
constexpr int kVynfCpuAVX = 0x10;   // AVX present and its register state enabled by the OS

// The feature bits of this processor. Pure query, no state, any thread.
int vynfGetCpuFeatures();
