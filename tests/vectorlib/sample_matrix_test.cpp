// The sample matrix: shapes, reshaping, release, and refusal of bad shapes.

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <type_traits>

#include "vectorlib/CShrinkableTBuffer.h"
#include "vectorlib/vynf.h"

// Copying would leave two matrices that free the same rows.
static_assert(!std::is_copy_constructible_v<CTBuffer<float>>, "a matrix owns its rows");
static_assert(!std::is_copy_assignable_v<CTBuffer<int>>, "a matrix owns its rows");

TEST(SampleMatrix, ReshapingReleasesTheOldRowsAndZeroesTheNewOnes)
{
    CTBuffer<float> m;
    EXPECT_EQ(m.numRows, 0);
    // Free is allowed on a matrix that was never allocated.
    m.Free();
    EXPECT_EQ(m.rows, nullptr);

    m.Allocate(3, 7);
    m.rows[2][6] = 5.0f;
    // Reallocating replaces the old shape, so the 5.0 written into the old rows must not show
    // through.
    m.Allocate(2, 5);
    EXPECT_EQ(m.numRows, 2);
    EXPECT_EQ(m.length, 5);
    for (int r = 0; r < 2; ++r)
    {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(m.rows[r]) % 16, 0u);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(m.rows[r][i], 0.0f);
    }
    m.Free();
    EXPECT_EQ(m.rows, nullptr);
    EXPECT_EQ(m.aux, nullptr);
    EXPECT_EQ(m.length, 0);
}

TEST(SampleMatrix, ZeroRowsOrZeroLengthAreValidShapes)
{
    CTBuffer<int> m;
    m.Allocate(0, 4);
    EXPECT_EQ(m.numRows, 0);
    m.Allocate(3, 0);
    EXPECT_EQ(m.numRows, 3);
    m.Allocate(2, 2);
    m.rows[1][1] = 7;
    EXPECT_EQ(m.rows[0][0], 0);
}

TEST(SampleMatrix, ShapesThatCannotBeAllocatedThrowAndLeaveItEmpty)
{
    struct Row
    {
        int rows, length;
    };
    // Negative dimensions, and shapes too large to size, must throw. Afterwards the earlier 2 x 2
    // allocation is gone as well.
    const Row rows[] = {{-1, 4}, {4, -1}, {1 << 29, 1}, {1, 1 << 30}};
    for (const Row& row : rows)
    {
        vynquentor::CShrinkableTBuffer<float> m;
        m.Allocate(2, 2);
        EXPECT_THROW(m.Allocate(row.rows, row.length), std::bad_alloc) << row.rows << " x " << row.length;
        EXPECT_EQ(m.numRows, 0);
        EXPECT_EQ(m.rows, nullptr);
    }
}
