/*
 * Power-of-two helpers. vynfCeilLog2 raises k until 1u << k reaches n, so n = 5 gives 3.
 */
#include "vectorlib/vynfPowerOfTwo.h"

int vynfCeilLog2(int n)
{
    if (n <= 1)
        return 0;
    if (n > kVynfMaxPowerOfTwo)
        return 30;
    const unsigned u = static_cast<unsigned>(n);
    int k = 0;
    while ((1u << k) < u)
        ++k;
    return k;
}

int vynfNextPowerOfTwo(int n)
{
    return 1 << vynfCeilLog2(n);
}

bool vynfIsPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}
