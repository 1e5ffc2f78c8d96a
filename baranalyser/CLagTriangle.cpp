#include "baranalyser/CLagTriangle.h"

#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "vectorlib/vynfFunctionTable.h"
#include "vectorlib/vynfMemory.h"

void CLagTriangle::Allocate(int n)
{
    Free();
    if (n < 0 || static_cast<unsigned>(n) > INT_MAX / sizeof(float*))
        throw std::bad_alloc();
    vynfInit(-1);
    try
    {
        rows = static_cast<float**>(vynfAllocAligned(static_cast<int>(sizeof(float*)) * n, alignof(float*)));
        for (int r = 0; r < n; ++r)
            rows[r] = nullptr;
        size = n;
        for (int r = 0; r < n; ++r)
        {
            rows[r] = vynfFunctionTable.Alloc(n - r);
            std::memset(rows[r], 0, sizeof(float) * static_cast<size_t>(n - r));
        }
    }
    catch (...)
    {
        Free();
        throw;
    }
}

void CLagTriangle::Free()
{
    if (rows != nullptr)
    {
        for (int r = 0; r < size; ++r)
            if (rows[r] != nullptr)
                vynfFunctionTable.Free(&rows[r]);
    }
    vynfFree(rows);
    rows = nullptr;
    size = 0;
}

void CLagTriangle::Swap(CLagTriangle& other) noexcept
{
    std::swap(rows, other.rows);
    std::swap(size, other.size);
}
