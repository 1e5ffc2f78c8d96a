/*
 * Implements the one-pole glide of a float towards its target.
 */
#include "beattracker/SmoothedFloat.h"

#include <cmath>

void SmoothedFloat::SetTarget(float x)
{
    target = x;
    if (first)
    {
        current = x;
        first = false;
        coefficient = 0.0f;
        return;
    }
    // Glides only when the gap exceeds kEpsilon; otherwise coefficient 0 makes the next GetNext
    // land on the target.
    coefficient = std::fabs(current - x) > kEpsilon ? 1.0f - kEpsilon : 0.0f;
}

float SmoothedFloat::GetNext()
{
    if (!enabled)
        return target;
    const float keep = coefficient;
    const float take = 1.0f - coefficient;
    current = take * target + keep * current;
    return current;
}

bool SmoothedFloat::IsSettled() const
{
    return std::fabs(current - target) < kEpsilon;
}
