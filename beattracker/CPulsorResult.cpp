/*
 * Implements the result object, which holds a tempo, a meter, a downbeat offset and a beat array
 * owned by a scoped pointer. The object, the array header and the entries all come from the vector
 * library's aligned allocator, through the class's operator new/delete and ScopedPtrFree. The
 * setters refuse values out of range and keep the old one. AllocBeats replaces any previous array,
 * SetBeat fills it within bounds, and Reset drops it.
 */
#include "beattracker/CPulsorResult.h"

#include <climits>
#include <new>

#include "vectorlib/vynfMemory.h"

namespace
{
// Pointers need 8-byte alignment on this platform.
constexpr int kObjectAlignment = 8;
} // namespace

bool CPulsorResultIf::CreateInstance(CPulsorResultIf** pp)
{
    if (pp == nullptr)
        return false;
    *pp = nullptr; // stays null when std::bad_alloc leaves
    *pp = new CPulsorResult();
    return *pp != nullptr;
}

bool CPulsorResultIf::DestroyInstance(CPulsorResultIf** pp)
{
    if (pp == nullptr || *pp == nullptr)
        return false;
    CPulsorResultIf* result = *pp;
    *pp = nullptr;
    delete result;
    return true;
}

void* CPulsorResult::operator new(std::size_t size)
{
    // The allocator takes an int size, so anything larger is refused up front.
    if (size > static_cast<std::size_t>(INT_MAX))
        throw std::bad_alloc();
    return vynfAllocAligned(static_cast<int>(size), kObjectAlignment);
}

void CPulsorResult::operator delete(void* p)
{
    vynfFree(p);
}

void ScopedPtrFree(CPulsorResult::BeatArray* array)
{
    vynfFree(array->entries);
    vynfFree(array);
}

bool CPulsorResult::Reset()
{
    tempo = 0.0f;
    downbeatOffset = 0;
    beatsPerBar = 0;
    beats.Reset(nullptr);
    return true;
}

int CPulsorResult::GetNumBeats() const
{
    return beats ? beats->count : 0;
}

// Field 0 is time, 1 tempo and 2 value; an unknown field or an index out of range reads 0, which
// looks the same as a real 0.
float CPulsorResult::GetBeat(int index, int field) const
{
    if (!beats || index < 0 || index >= beats->count)
        return 0.0f;
    const BeatEntry& entry = beats->entries[index];
    switch (field)
    {
    case 0:
        return entry.time;
    case 1:
        return entry.tempo;
    case 2:
        return entry.value;
    default:
        return 0.0f;
    }
}

float CPulsorResult::GetTempo() const
{
    return tempo;
}

int CPulsorResult::GetBeatsPerBar() const
{
    return beatsPerBar;
}

int CPulsorResult::GetDownbeatOffset() const
{
    return downbeatOffset;
}

bool CPulsorResult::SetTempo(float bpm)
{
    // NaN is refused too, since the comparison is false for it.
    if (!(bpm > 0.0f))
        return false;
    tempo = bpm;
    return true;
}

bool CPulsorResult::SetBeatsPerBar(int n)
{
    if (n < 0)
        return false;
    beatsPerBar = n;
    return true;
}

bool CPulsorResult::SetDownbeatOffset(int n)
{
    if (n < 0)
        return false;
    downbeatOffset = n;
    return true;
}

bool CPulsorResult::AllocBeats(int n)
{
    // The upper bound keeps n × 12 bytes within int; INT_MAX / 12 is the largest count taken.
    if (n < 1 || n > INT_MAX / static_cast<int>(sizeof(BeatEntry)))
        return false;
    auto* array = static_cast<BeatArray*>(vynfAllocAligned(static_cast<int>(sizeof(BeatArray)), kObjectAlignment));
    array->count = n;
    array->entries = nullptr;
    // The entry allocation may throw; the header is released before the exception goes on, so
    // nothing stays allocated.
    try
    {
        array->entries = static_cast<BeatEntry*>(
            vynfAllocAligned(n * static_cast<int>(sizeof(BeatEntry)), static_cast<int>(alignof(BeatEntry))));
    }
    catch (...)
    {
        vynfDelete(array);
        throw;
    }
    // Any previous array is replaced; the new entries are not written here and hold meaningful
    // values only once SetBeat has filled them.
    beats.Reset(array);
    return beats.Get() != nullptr;
}

bool CPulsorResult::SetBeat(int index, float time, float beatTempo, float value)
{
    if (!beats || index < 0 || index >= beats->count)
        return false;
    beats->entries[index] = BeatEntry{time, beatTempo, value};
    return true;
}
