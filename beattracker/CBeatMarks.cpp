/*
 * Stores the records in one realloc'd block and keeps three sizes apart: count (records in use),
 * capacity (the room GetMarks reports) and reserved (records the block holds). Allocate or
 * CopyFrom set the block up. AddMark and InsertMark go through GrowForOne, which raises capacity
 * one record at a time but doubles the block when reserved runs out. Clear and KeepLast change
 * contents and count but never the block. The two searches give the same answer; FindNearest
 * walks, while FindNearestAscending bisects a list whose positions do not descend.
 */
#include "beattracker/CBeatMarks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vectorlib/vynfErrors.h"

int CBeatMarks::CreateInstance(CBeatMarksIf** pp)
{
    if (pp == nullptr)
        return kVynErrInvalidArgument;
    *pp = nullptr; // stays null when std::bad_alloc leaves
    *pp = new CBeatMarks();
    return kVynErrNone;
}

CBeatMarks::~CBeatMarks()
{
    std::free(marks);
    marks = nullptr;
}

int CBeatMarks::Clear()
{
    // Capacity is left as it was, so GetMarks still reports the zeroed records as room.
    if (marks != nullptr && capacity > 0)
        std::memset(marks, 0, sizeof(BeatMark) * static_cast<size_t>(capacity));
    count = 0;
    return kVynErrNone;
}

int CBeatMarks::KeepLast(int n)
{
    if (n < 0 || n > count)
        return kVynErrInvalidArgument;
    // The ranges overlap when n > count - n. For example, count 5 and n 3 move records 2 ... 4
    // onto 0 ... 2, which needs memmove.
    if (n > 0)
        std::memmove(marks, marks + (count - n), sizeof(BeatMark) * static_cast<size_t>(n));
    count = n;
    return kVynErrNone;
}

int CBeatMarks::Allocate(int newCapacity)
{
    // CopyFrom sets this flag too, so Allocate after CopyFrom is refused.
    if (allocated != 0)
        return kVynErrWrongState;
    if (newCapacity < 0)
        return kVynErrInvalidArgument;
    // A list that grew before it was allocated keeps its records.
    const int records = newCapacity > count ? newCapacity : count;
    // One record at least, so that a successful Allocate always leaves a block.
    void* block = std::realloc(marks, sizeof(BeatMark) * static_cast<size_t>(records > 0 ? records : 1));
    if (block == nullptr)
        return kVynErrMemory;
    marks = static_cast<BeatMark*>(block);
    // With newCapacity 0 and an empty list, capacity is 0 while the block still holds one record.
    capacity = records;
    reserved = records > 0 ? records : 1;
    allocated = 1;
    return kVynErrNone;
}

int CBeatMarks::GetMarks(BeatMark** out)
{
    if (out != nullptr)
        *out = marks;
    return capacity;
}

int CBeatMarks::GetNumMarks() const
{
    return count;
}

float CBeatMarks::GetValue(int i) const
{
    if (i < 0 || i >= count)
        return -1.0f;
    return marks[i].value;
}

int CBeatMarks::GetLastPosition() const
{
    if (count <= 0)
        return -1;
    return marks[count - 1].position;
}

int CBeatMarks::RemoveLast()
{
    if (count > 0)
        --count;
    return kVynErrNone;
}

bool CBeatMarks::GrowForOne()
{
    if (count < capacity)
        return true;
    // Capacity is an int, so nothing past INT32_MAX records can be reported.
    if (count == INT32_MAX)
        return false;
    if (count >= reserved)
    {
        // For example, reserved 8192 and count 8192 give a block of 16384 records. The min keeps
        // reserved in int range, and the max still grants one record when doubling is capped.
        const size_t records = std::max<size_t>(static_cast<size_t>(count) + 1,
                                                std::min<size_t>(static_cast<size_t>(reserved) * 2, INT32_MAX));
        void* block = std::realloc(marks, sizeof(BeatMark) * records);
        if (block == nullptr)
            return false;
        marks = static_cast<BeatMark*>(block);
        reserved = static_cast<int>(records);
    }
    // The following appends up to reserved only bump capacity, without a realloc.
    capacity = count + 1;
    return true;
}

int CBeatMarks::AddMark(int position, float value, float value2, float value3)
{
    if (!GrowForOne())
        return kVynErrMemory;
    marks[count] = BeatMark{position, value, value2, value3};
    ++count;
    return kVynErrNone;
}

int CBeatMarks::AddMark(int position, float value)
{
    return AddMark(position, value, 0.0f, 0.0f);
}

int CBeatMarks::GetPosition(int i) const
{
    if (i < 0 || i >= count)
        return -1;
    return marks[i].position;
}

int CBeatMarks::SetValue(int i, float value)
{
    if (i < 0 || i >= count)
        return kVynErrInvalidArgument;
    marks[i].value = value;
    return kVynErrNone;
}

int CBeatMarks::SetThreshold(float)
{
    // A plain list has no threshold view, so the value is ignored.
    return kVynErrNone;
}

int CBeatMarks::CopyFrom(const BeatMark* src, int n)
{
    if (n < 0 || (src == nullptr && n > 0))
        return kVynErrInvalidArgument;
    if (marks == nullptr || capacity < n)
    {
        // The block grows to exactly n here, with no doubling. A shorter copy never shrinks
        // capacity or the block.
        if (marks == nullptr || reserved < n)
        {
            void* block = std::realloc(marks, sizeof(BeatMark) * static_cast<size_t>(n > 0 ? n : 1));
            if (block == nullptr)
                return kVynErrMemory;
            marks = static_cast<BeatMark*>(block);
            reserved = n > 0 ? n : 1;
        }
        capacity = n;
    }
    // src may be this list's own block, as handed out by GetMarks. memmove copes with the overlap,
    // and the identical pointer skips the copy.
    if (n > 0 && src != marks)
        std::memmove(marks, src, sizeof(BeatMark) * static_cast<size_t>(n));
    count = n;
    allocated = 1;
    return kVynErrNone;
}

int CBeatMarks::InsertMark(int index, int position, float value, float value2, float value3)
{
    if (index < 0 || index > count)
        return kVynErrInvalidArgument;
    if (!GrowForOne())
        return kVynErrMemory;
    // Shifts the tail up by one; the size is zero when inserting at count.
    std::memmove(marks + index + 1, marks + index, sizeof(BeatMark) * static_cast<size_t>(count - index));
    marks[index] = BeatMark{position, value, value2, value3};
    ++count;
    return kVynErrNone;
}

int CBeatMarks::GetInterval(int i) const
{
    if (i < 0 || i >= count - 1)
        return -1;
    // In 64 bits, saturated: positions may lie anywhere in the int range.
    const long long d = static_cast<long long>(marks[i + 1].position) - marks[i].position;
    // For example, positions INT32_MIN and INT32_MAX differ by 2^32 - 1, which clamps to
    // INT32_MAX.
    return static_cast<int>(std::clamp<long long>(d, INT32_MIN, INT32_MAX));
}

int CBeatMarks::FindNearest(int from, int target) const
{
    if (from < 0 || from >= count - 1)
        return -1;
    // Distances in 64 bits: positions and targets span the whole int range.
    auto distance = [target](int position) {
        const long long d = static_cast<long long>(position) - target;
        return d < 0 ? -d : d;
    };
    long long d = distance(marks[from].position);
    for (int j = from + 1; j < count; ++j)
    {
        const long long e = distance(marks[j].position);
        // The walk stops at the first rise in distance. Equal distances walk on, so target 100
        // over 90, 110, 130 gives distances 10, 10, 30 and returns the index of 110.
        if (e > d)
            return j - 1;
        d = e;
    }
    // The distances never rose, so the last mark counts only when it lies after target. A last
    // mark equal to target yields -1.
    return marks[count - 1].position > target ? count - 1 : -1;
}

int CBeatMarks::FindNearestAscending(int from, int target) const
{
    if (from < 0 || from >= count - 1)
        return -1;
    const BeatMark* begin = marks + from;
    const BeatMark* end = marks + count;
    const auto positionLess = [](int value, const BeatMark& m) { return value < m.position; };
    // The walk from `from` goes on while the distance does not grow, so it
    // ends on the last of a run of equal positions.
    const auto lastOfRun = [&](const BeatMark* m) {
        return static_cast<int>(std::upper_bound(m, end, m->position, positionLess) - marks) - 1;
    };
    // Every mark from `from` on lies after target, so the distances rise at once, except across
    // marks equal to the first one.
    if (begin->position > target)
        return lastOfRun(begin);
    // The first mark after the target; the distances fall up to it.
    const BeatMark* after = std::upper_bound(begin + 1, end, target, positionLess);
    // No mark after target means the walk would end on a last mark not after it.
    if (after == end)
        return -1;
    const long long ahead = static_cast<long long>(after->position) - target;
    const long long behind = static_cast<long long>(target) - after[-1].position;
    // Ties stay with the later mark. after[-1] is already the last of its run, because after is
    // the first larger position.
    if (ahead > behind)
        return static_cast<int>(after - marks) - 1;
    return lastOfRun(after);
}

bool CBeatMarks::IsAscending() const
{
    for (int i = 1; i < count; ++i)
    {
        // FindNearestAscending's answer matches the walk only when this holds.
        if (marks[i].position < marks[i - 1].position)
            return false;
    }
    return true;
}
