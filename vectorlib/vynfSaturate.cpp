#include "vectorlib/vynfSaturate.h"

#include <climits>
#include <cmath>

int vynfSaturateToInt(double x)
{
    if (std::isnan(x))
        return 0;
    // Both bounds are exact in double, so the comparisons decide exactly.
    if (x >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (x <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(x);
}
