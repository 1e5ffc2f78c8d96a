#pragma once
// A power-of-two float ring for streaming blocks into fixed frames. The fill
// level is (writePos - readPos) mod size, so it holds at most size - 1 values:
// a ring written full to size values reads as empty. The writer checks the
// fill level against its own bound before writing; the ring does not. The
// fields are public because owners move the positions directly. One thread at
// a time.

#include <cassert>
#include <cstring>

#include "vectorlib/vynfMemory.h"

struct CRingBuffer
{
    int readPos;  // next value to read, 0 ... size-1
    int writePos; // next value to write, 0 ... size-1
    int tempPos;  // start of the copy in progress
    int size;     // capacity, a power of two
    int mask;     // size - 1
    float* data;  // size floats, from vynfAllocAligned

    // A ring of vynfNextPowerOfTwo(minSize) zeroed values. 0, or
    // kVynErrInvalidArgument (with *pp null) for a null pp or a minSize
    // outside 1 ... 2^30; throws std::bad_alloc with *pp null and nothing
    // left allocated.
    static int CreateInstance(CRingBuffer** pp, int minSize);
    // The same with undefined contents.
    static int CreateInstanceUncleared(CRingBuffer** pp, int minSize);
    // Releases data and the ring and sets *pp to null; a null *pp does nothing.
    static void DestroyInstance(CRingBuffer** pp);

    int GetFillLevel() const
    {
        const int fill = writePos - readPos;
        return fill < 0 ? fill + size : fill;
    }

    // Appends n values (n <= 0 does nothing). More than size values wrap
    // around and overwrite each other in order.
    void Write(const float* src, int n)
    {
        if (n <= 0)
            return;
        assert(GetFillLevel() + n <= size - 1);
        tempPos = writePos;
        writePos = static_cast<int>((static_cast<unsigned>(writePos) + static_cast<unsigned>(n)) & static_cast<unsigned>(mask));
        CopyIn(src, n, tempPos);
    }

    // Removes the n oldest values into dst (n <= 0 does nothing).
    void Read(float* dst, int n)
    {
        if (n <= 0)
            return;
        tempPos = readPos;
        readPos = static_cast<int>((static_cast<unsigned>(readPos) + static_cast<unsigned>(n)) & static_cast<unsigned>(mask));
        CopyOut(dst, n, tempPos);
    }

    // Copies the n oldest values into dst without removing them.
    void Peek(float* dst, int n)
    {
        if (n <= 0)
            return;
        tempPos = (size + readPos) & mask;
        CopyOut(dst, n, tempPos);
    }

    // Moves readPos by n (-size <= n <= size; negative re-reads values).
    void Skip(int n)
    {
        readPos = static_cast<int>((static_cast<unsigned>(n) + static_cast<unsigned>(size) + static_cast<unsigned>(readPos)) & static_cast<unsigned>(mask));
    }

    // All positions 0 and the data zeroed.
    void Reset()
    {
        readPos = writePos = tempPos = 0;
        if (data != nullptr)
            std::memset(data, 0, sizeof(float) * static_cast<unsigned>(size));
    }

private:
    // Copies split at the end of data; beyond size values they keep wrapping.
    void CopyIn(const float* src, int n, int pos)
    {
        while (n > 0)
        {
            const int piece = n < size - pos ? n : size - pos;
            std::memcpy(data + pos, src, sizeof(float) * static_cast<unsigned>(piece));
            src += piece;
            n -= piece;
            pos = 0;
        }
    }

    void CopyOut(float* dst, int n, int pos) const
    {
        while (n > 0)
        {
            const int piece = n < size - pos ? n : size - pos;
            std::memcpy(dst, data + pos, sizeof(float) * static_cast<unsigned>(piece));
            dst += piece;
            n -= piece;
            pos = 0;
        }
    }
};
