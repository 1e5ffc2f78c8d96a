#pragma once
// A sample matrix of numRows rows of length values (float or int), owned by
// the matrix: CTBuffer<float> rows come from the bound level's Alloc (aligned
// for its vector width), CTBuffer<int> rows from vynfAllocAligned. It starts
// empty, takes its shape with Allocate (which first releases an earlier one)
// and is emptied by Free or its destructor. Not copyable: it owns raw blocks.
// One thread at a time.

#include <climits>
#include <cstring>
#include <new>
#include <type_traits>

#include "vectorlib/vynfFunctionTable.h"
#include "vectorlib/vynfMemory.h"

template <typename T>
class CTBuffer
{
    static_assert(sizeof(T) == 4, "rows are sized as 4-byte values");

public:
    CTBuffer() { vynfInit(-1); }
    virtual ~CTBuffer() { Free(); }

    CTBuffer(const CTBuffer&) = delete;
    CTBuffer& operator=(const CTBuffer&) = delete;

    // Gives the matrix r zeroed rows of L values. Throws std::bad_alloc for a
    // negative or too large shape or when memory runs out; the matrix is then
    // empty and nothing stays allocated.
    void Allocate(int r, int L)
    {
        Free();
        if (r < 0 || L < 0 || static_cast<unsigned>(r) > INT_MAX / sizeof(T*)
            || static_cast<unsigned>(L) > INT_MAX / sizeof(T))
            throw std::bad_alloc();
        try
        {
            rows = static_cast<T**>(vynfAllocAligned(static_cast<int>(sizeof(T*)) * r, alignof(T*)));
            for (int i = 0; i < r; ++i)
                rows[i] = nullptr;
            numRows = r;
            length = L;
            aux = static_cast<int*>(vynfAllocAligned(static_cast<int>(sizeof(int)) * r, alignof(int)));
            for (int i = 0; i < r; ++i)
            {
                rows[i] = AllocRow(L);
                std::memset(rows[i], 0, sizeof(T) * static_cast<unsigned>(L));
            }
        }
        catch (...)
        {
            Free();
            throw;
        }
    }

    // Releases every row, the row table and aux; safe on an empty matrix.
    void Free()
    {
        if (rows != nullptr)
        {
            for (int i = 0; i < numRows; ++i)
            {
                vynfFree(rows[i]);
                rows[i] = nullptr;
            }
        }
        vynfFree(rows);
        rows = nullptr;
        vynfFree(aux);
        aux = nullptr;
        numRows = 0;
        length = 0;
    }

    T** rows = nullptr; // numRows row pointers
    int* aux = nullptr; // numRows words that live with the rows; unused
    int numRows = 0;
    int length = 0;     // values per row

private:
    static T* AllocRow(int L)
    {
        if constexpr (std::is_same_v<T, float>)
            return vynfFunctionTable.Alloc(L);
        else
            return static_cast<T*>(vynfAllocAligned(static_cast<int>(sizeof(T)) * L, alignof(T)));
    }
};
