// Power-of-two sizes and the saturating double-to-int conversion.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "vectorlib/vynfPowerOfTwo.h"
#include "vectorlib/vynfSaturate.h"

// The next power is capped at 2^30, and any n below 1 counts as 1. For example, 1000 rounds up to
// 1024 with a ceiling log2 of 10, and INT_MAX saturates at 2^30 and 30.
TEST(PowerOfTwo, NextPowerAndCeilLog2Table)
{
    struct Row
    {
        int n, next, log2;
        const char* why;
    };
    const Row rows[] = {
        {1, 1, 0, "1 is a power of two"},
        {2, 2, 1, "exact power"},
        {3, 4, 2, "rounds up"},
        {5, 8, 3, "rounds up"},
        {1000, 1024, 10, "a ring of 1000"},
        {1024, 1024, 10, "exact power"},
        {1025, 2048, 11, "just above"},
        {4096, 4096, 12, "a frame"},
        {4097, 8192, 13, "just above a frame"},
        {1 << 30, 1 << 30, 30, "the largest"},
        {(1 << 30) + 1, 1 << 30, 30, "above 2^30 saturates"},
        {INT_MAX, 1 << 30, 30, "the largest int saturates"},
        {0, 1, 0, "0 counts as 1 and ends"},
        {-1, 1, 0, "negative counts as 1 and ends"},
        {INT_MIN, 1, 0, "the smallest int ends"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.n) + ": " + row.why);
        EXPECT_EQ(vynfNextPowerOfTwo(row.n), row.next);
        EXPECT_EQ(vynfCeilLog2(row.n), row.log2);
    }
    EXPECT_TRUE(vynfIsPowerOfTwo(1));
    EXPECT_TRUE(vynfIsPowerOfTwo(1 << 30));
    EXPECT_FALSE(vynfIsPowerOfTwo(0));
    EXPECT_FALSE(vynfIsPowerOfTwo(12));
    // INT_MIN is negative, so it is not a power of two even though its bit pattern has a single
    // bit set.
    EXPECT_FALSE(vynfIsPowerOfTwo(INT_MIN));
}

TEST(Saturate, DoubleToIntTruncatesLikeACastAndClampsOutOfRange)
{
    struct Row
    {
        double x;
        int expected;
    };
    // In-range values truncate toward zero, as a cast does. Anything at or beyond an end of the
    // int range clamps to that end, so 2147483647.9 gives INT_MAX and -2147483648.9 gives INT_MIN.
    // NaN gives 0.
    const Row rows[] = {
        {2.9, 2},
        {-2.9, -2},
        {0.0, 0},
        {2147483647.0, INT_MAX},
        {2147483647.9, INT_MAX},
        {2147483648.0, INT_MAX},
        {1e300, INT_MAX},
        {std::numeric_limits<double>::infinity(), INT_MAX},
        {-2147483648.0, INT_MIN},
        {-2147483648.9, INT_MIN},
        {-1e300, INT_MIN},
        {-std::numeric_limits<double>::infinity(), INT_MIN},
        {std::nan(""), 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(vynfSaturateToInt(row.x), row.expected) << row.x;
}
