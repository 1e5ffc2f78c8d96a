/*
 * Sets up a triangle's storage: one block of n (n + 1) / 2 floats cut into n rows of falling
 * length, plus the array of row starts.
 */
#include "baranalyser/CLagTriangle.h"

#include <climits>
#include <new>
#include <utility>

#include "vectorlib/vynfFunctionTable.h"
#include "vectorlib/vynfMemory.h"

void CLagTriangle::Allocate(int n)
{
    Free();
    // The count is taken in 64 bits so that a large n cannot overflow before the byte check: n =
    // 1000 needs 500500 values.
    const long long values = static_cast<long long>(n) * (static_cast<long long>(n) + 1) / 2;
    if (n < 0 || values > INT_MAX / static_cast<long long>(sizeof(float)))
        throw std::bad_alloc();
    vynfInit(-1);
    try
    {
        rows = static_cast<float**>(vynfAllocAligned(static_cast<int>(sizeof(float*)) * n, alignof(float*)));
        block = vynfFunctionTable.Alloc(static_cast<int>(values));
    }
    catch (...)
    {
        Free();
        throw;
    }
    size = n;
    float* start = block;
    // Row r starts after n + (n - 1) + ... + (n - r + 1) values.
    for (int r = 0; r < n; ++r)
    {
        rows[r] = start;
        start += n - r;
    }
}

void CLagTriangle::Free()
{
    if (block != nullptr)
        vynfFunctionTable.Free(&block);
    block = nullptr;
    vynfFree(rows);
    rows = nullptr;
    size = 0;
}

void CLagTriangle::Swap(CLagTriangle& other) noexcept
{
    std::swap(block, other.block);
    std::swap(rows, other.rows);
    std::swap(size, other.size);
}
