#pragma once
// The plain mark list. Records live in one block from the C heap; past its
// allocated capacity the list's capacity grows one record at a time (the
// engines allocate 8192 records, so growth is rare), while the block under it
// grows by doubling, so that a long run of appends costs linear time. Also holds the two searches that
// the hypothesis tracker runs over the onsets.

#include "beattracker/CBeatMarksIf.h"

class CBeatMarks : public CBeatMarksIf
{
public:
    // *pp = a new, empty list (no block yet); 0, or kVynErrInvalidArgument for
    // a null pp. Destroy it through its virtual destructor (DeleteInstance).
    static int CreateInstance(CBeatMarksIf** pp);

    CBeatMarks() = default;
    ~CBeatMarks() override;
    CBeatMarks(const CBeatMarks&) = delete;
    CBeatMarks& operator=(const CBeatMarks&) = delete;

    int Clear() override;
    int KeepLast(int n) override;
    int Allocate(int capacity) override;
    int GetMarks(BeatMark** out) override;
    int GetNumMarks() const override;
    float GetValue(int i) const override;
    int GetLastPosition() const override;
    int RemoveLast() override;
    int AddMark(int position, float value, float value2, float value3) override;
    int AddMark(int position, float value) override;
    int GetPosition(int i) const override;
    int SetValue(int i, float value) override;
    int SetThreshold(float t) override;
    int CopyFrom(const BeatMark* src, int n) override;
    int InsertMark(int index, int position, float value, float value2, float value3) override;

    // positions[i+1] - positions[i] of the full list, saturated to the int
    // range; -1 when i < 0 or i >= count - 1.
    int GetInterval(int i) const;
    // Walks from index `from` towards `target` and returns the index of the
    // nearest mark (equal distances move on to the later mark); -1 when
    // from < 0, from >= count - 1, or the walk ends at a last mark that is not
    // after target.
    int FindNearest(int from, int target) const;
    // FindNearest's answer found by bisection from the target, for a list
    // whose positions do not descend (see IsAscending): the same index in
    // O(log count) instead of a walk.
    int FindNearestAscending(int from, int target) const;
    // Whether no position of the full list is smaller than the one before it.
    bool IsAscending() const;

protected:
    // Makes room for one more record; false (nothing changed) when the block cannot grow.
    bool GrowForOne();

    int capacity = 0;
    int count = 0;
    BeatMark* marks = nullptr; // C heap (malloc/realloc/free)
    int allocated = 0;         // set once Allocate or CopyFrom made the block; never cleared
    int reserved = 0;          // records the block holds, at least capacity
};
