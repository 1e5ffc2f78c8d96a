#pragma once
// Power-of-two sizes for FFT lengths and ring buffers. Both functions work in
// unsigned arithmetic and always end: n <= 1 counts as 1, and n above 2^30
// saturates at 2^30 (vynfCeilLog2 at 30).

constexpr int kVynfMaxPowerOfTwo = 1 << 30;

// The smallest power of two >= n, within 1 ... 2^30.
int vynfNextPowerOfTwo(int n);
// The smallest k with 2^k >= n (0 for n <= 1), at most 30.
int vynfCeilLog2(int n);
// True when n is a positive power of two (1 included).
bool vynfIsPowerOfTwo(int n);
