#pragma once
// A growable list of entries, each a vector of `dims` values of type T (float
// or int) with a time in seconds. It holds the bar analyser's feature frames,
// its novelty curves, the sampled feature vectors and the segment boundaries.
//
// Value layout: with dims 1 the values form one row of `capacity` values
// (entry k is value k of row 0); with dims > 1 there is one row of dims values
// per entry (entry k is row k). All storage comes from the vector library's
// allocator and is zero-filled when made. One thread at a time.

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "vectorlib/CTBuffer.h"
#include "vectorlib/vynfFunctionTable.h"
#include "vectorlib/vynfMemory.h"

// Exchanges the storage of two matrices (rows, row table, sizes) without
// copying a value: how results built aside are taken over.
template <typename U>
void SwapBufferStorage(CTBuffer<U>& a, CTBuffer<U>& b)
{
    std::swap(a.rows, b.rows);
    std::swap(a.aux, b.aux);
    std::swap(a.numRows, b.numRows);
    std::swap(a.length, b.length);
}

template <typename T>
class CTimedTBuffer : public CTBuffer<T>
{
public:
    CTimedTBuffer() = default;

    // Frees earlier storage and makes zeroed room for `capacity` entries;
    // count = 0. The store grows by growBy entries when it fills.
    void Init(int newCapacity, int newGrowBy, int newDims)
    {
        newCapacity = std::max(newCapacity, 0);
        newDims = std::max(newDims, 1);
        this->Free();
        times.Free();
        valueScratch.Free();
        timeScratch.Free();
        count = 0;
        capacity = 0;
        growBy = newGrowBy;
        dims = newDims;
        timesAscending = true;
        if (dims == 1)
            this->Allocate(1, newCapacity);
        else
            this->Allocate(newCapacity, dims);
        times.Allocate(1, newCapacity);
        capacity = newCapacity;
    }

    // Called before every append: grows the store when its last free slot is
    // about to be used, so there is always room for the entry that follows.
    void EnsureCapacity()
    {
        if (count + 1 < capacity)
            return;
        Grow(capacity + std::max(growBy, 1));
    }

    // Appends one entry of dims values (one value when dims is 1) at `time` seconds.
    void Append(const T* values, float time)
    {
        EnsureCapacity();
        if (dims == 1)
            this->rows[0][count] = values[0];
        else
            std::memcpy(this->rows[count], values, sizeof(T) * static_cast<unsigned>(dims));
        AppendTime(time);
    }

    void Append(T value, float time)
    {
        EnsureCapacity();
        if (dims == 1)
            this->rows[0][count] = value;
        else
        {
            std::fill(this->rows[count], this->rows[count] + dims, T(0));
            this->rows[count][0] = value;
        }
        AppendTime(time);
    }

    // Entry k's values (dims of them); k must lie below count.
    T* Entry(int k) { return dims == 1 ? this->rows[0] + k : this->rows[k]; }
    const T* Entry(int k) const { return dims == 1 ? this->rows[0] + k : this->rows[k]; }
    // Entry k's time in seconds; 0 where no time is held.
    float Time(int k) const { return k >= 0 && k < times.length ? times.rows[0][k] : 0.0f; }

    // Copies count values (dims 1) or count rows of dims values into dst,
    // as far as dst has room.
    void CopyValuesTo(CTBuffer<T>& dst) const
    {
        if (dims == 1)
        {
            if (dst.numRows < 1 || this->numRows < 1)
                return;
            const int n = std::min({count, dst.length, this->length});
            if (n > 0)
                std::memcpy(dst.rows[0], this->rows[0], sizeof(T) * static_cast<unsigned>(n));
            return;
        }
        const int n = std::min(count, dst.numRows);
        const int m = std::min(dims, dst.length);
        for (int k = 0; k < n && m > 0; ++k)
            std::memcpy(dst.rows[k], this->rows[k], sizeof(T) * static_cast<unsigned>(m));
    }

    // Replaces the values by a copy of src's first row (L values): dims 1,
    // capacity L, count L - 1 (the last value stays in storage uncounted).
    void SetValues(const CTBuffer<T>& src)
    {
        const int L = src.numRows > 0 ? src.length : 0;
        dims = 1;
        this->Allocate(1, L);
        if (L > 0)
            std::memcpy(this->rows[0], src.rows[0], sizeof(T) * static_cast<unsigned>(L));
        capacity = L;
        count = std::max(L - 1, 0);
        UpdateAscending();
    }

    // Replaces the time row by a zeroed row of src's length and copies the
    // first count times (as many as src holds).
    void SetTimes(const CTBuffer<float>& src)
    {
        const int L = src.numRows > 0 ? src.length : 0;
        times.Allocate(1, L);
        const int n = std::min(count, L);
        if (n > 0)
            std::memcpy(times.rows[0], src.rows[0], sizeof(float) * static_cast<unsigned>(n));
        UpdateAscending();
    }

    // The entry whose time is nearest to `time` (the first of equally near
    // ones); the last entry for the largest finite float; 0 when empty.
    int NearestIndex(float time) const
    {
        const int n = TimedCount();
        if (n <= 0)
            return 0;
        if (time == FLT_MAX)
            return count - 1;
        if (!timesAscending)
            return NearestIndexLinear(time);
        if (std::isnan(time))
            return 0;
        // Ascending times make |t - time| fall and then rise, so the nearest
        // entry borders the first time not below `time`; the same tie rule as
        // the linear scan picks the earliest of equal differences.
        const float* t = times.rows[0];
        const int hi = static_cast<int>(std::lower_bound(t, t + n, time) - t);
        float best = FLT_MAX;
        int result = 0;
        if (hi > 0)
        {
            int j = hi - 1;
            const float d = std::fabs(t[j] - time);
            while (j > 0 && std::fabs(t[j - 1] - time) == d)
                --j;
            if (d < best)
            {
                best = d;
                result = j;
            }
        }
        if (hi < n && std::fabs(t[hi] - time) < best)
            result = hi;
        return result;
    }

    // The plain scan over every entry; NearestIndex gives the same answer.
    int NearestIndexLinear(float time) const
    {
        const int n = TimedCount();
        if (n <= 0)
            return 0;
        if (time == FLT_MAX)
            return count - 1;
        float best = FLT_MAX;
        int result = 0;
        for (int k = 0; k < n; ++k)
        {
            const float d = std::fabs(times.rows[0][k] - time);
            if (d < best)
            {
                best = d;
                result = k;
            }
        }
        return result;
    }

    CTBuffer<float> times;        // 1 row of capacity entry times, seconds
    CTBuffer<T> valueScratch;     // copies kept while growing
    CTBuffer<float> timeScratch;
    int growBy = 0;
    int capacity = 0;
    int count = 0;                // entries in use
    int dims = 1;                 // values per entry

private:
    // Entries that have a time slot.
    int TimedCount() const { return std::min(count, times.numRows > 0 ? times.length : 0); }

    void AppendTime(float time)
    {
        if (count > 0 && !(time >= times.rows[0][count - 1]))
            timesAscending = false;
        if (std::isnan(time))
            timesAscending = false;
        times.rows[0][count] = time;
        ++count;
    }

    void UpdateAscending()
    {
        timesAscending = true;
        const int n = TimedCount();
        for (int k = 0; k < n && timesAscending; ++k)
        {
            const float t = times.rows[0][k];
            if (std::isnan(t) || (k > 0 && !(t >= times.rows[0][k - 1])))
                timesAscending = false;
        }
        if (count > n)
            timesAscending = false;
    }

    // Moves everything held into zeroed storage for newCapacity entries. On
    // std::bad_alloc the store is left as it was.
    void Grow(int newCapacity)
    {
        const int keepTimes = std::min(count, times.numRows > 0 ? times.length : 0);
        timeScratch.Allocate(1, newCapacity);
        if (keepTimes > 0)
            std::memcpy(timeScratch.rows[0], times.rows[0], sizeof(float) * static_cast<unsigned>(keepTimes));

        if (dims == 1)
        {
            try
            {
                valueScratch.Allocate(1, newCapacity);
            }
            catch (...)
            {
                timeScratch.Free();
                throw;
            }
            const int keep = std::min(count, this->numRows > 0 ? this->length : 0);
            if (keep > 0)
                std::memcpy(valueScratch.rows[0], this->rows[0], sizeof(T) * static_cast<unsigned>(keep));
            SwapBufferStorage<T>(*this, valueScratch);
            valueScratch.Free();
        }
        else
        {
            try
            {
                GrowRowTable(newCapacity);
            }
            catch (...)
            {
                timeScratch.Free();
                throw;
            }
        }
        SwapBufferStorage(times, timeScratch);
        timeScratch.Free();
        capacity = newCapacity;
    }

    // One row per entry: the rows already held keep their storage and only
    // the new tail is allocated, so growing costs the new rows alone.
    void GrowRowTable(int newCapacity)
    {
        const int oldRows = this->numRows;
        if (newCapacity <= oldRows)
            return;
        if (static_cast<unsigned>(newCapacity) > INT_MAX / sizeof(T*))
            throw std::bad_alloc();
        T** newTable = static_cast<T**>(vynfAllocAligned(static_cast<int>(sizeof(T*)) * newCapacity, alignof(T*)));
        int* newAux = nullptr;
        int made = oldRows;
        try
        {
            newAux = static_cast<int*>(vynfAllocAligned(static_cast<int>(sizeof(int)) * newCapacity, alignof(int)));
            for (int i = 0; i < oldRows; ++i)
                newTable[i] = this->rows[i];
            for (; made < newCapacity; ++made)
            {
                newTable[made] = RowOf(dims);
                std::memset(newTable[made], 0, sizeof(T) * static_cast<unsigned>(dims));
            }
        }
        catch (...)
        {
            for (int i = oldRows; i < made; ++i)
                vynfFree(newTable[i]);
            vynfFree(newAux);
            vynfFree(newTable);
            throw;
        }
        vynfFree(this->rows);
        vynfFree(this->aux);
        this->rows = newTable;
        this->aux = newAux;
        this->numRows = newCapacity;
    }

    // A row as CTBuffer makes it for this element type.
    static T* RowOf(int L)
    {
        if constexpr (std::is_same_v<T, float>)
            return vynfFunctionTable.Alloc(L);
        else
            return static_cast<T*>(vynfAllocAligned(static_cast<int>(sizeof(T)) * L, alignof(T)));
    }

    bool timesAscending = true; // lets NearestIndex search instead of scanning
};
