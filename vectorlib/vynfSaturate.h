#pragma once
// The one double-to-int conversion that every analysis subsystem uses where a
// value can leave the int range: it truncates toward zero like a cast, but
// clamps to INT_MIN ... INT_MAX instead of being undefined, and maps NaN to 0.

int vynfSaturateToInt(double x);
