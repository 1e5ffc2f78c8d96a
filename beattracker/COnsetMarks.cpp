/*
 * Implements the threshold view of the onset list. SetThreshold stores the ascending indices of
 * the marks whose value exceeds the threshold, and GetNumMarks and GetPosition read through those
 * indices while the view is active. Operations that change the list drop the view once the base
 * call succeeds.
 */
#include "beattracker/COnsetMarks.h"

#include "vectorlib/vynfErrors.h"

COnsetMarks::~COnsetMarks() = default;

void COnsetMarks::DropThresholdView()
{
    thresholdIndex.reset();
    thresholdCount = 0;
    thresholdActive = 0;
}

int COnsetMarks::Clear()
{
    // The view is dropped before the base Clear runs, whatever that call returns.
    DropThresholdView();
    return CBeatMarks::Clear();
}

int COnsetMarks::KeepLast(int n)
{
    const int result = CBeatMarks::KeepLast(n);
    // A failed KeepLast leaves the list and the view as they were, so the indices stay valid.
    if (result == kVynErrNone)
        DropThresholdView();
    return result;
}

int COnsetMarks::GetNumMarks() const
{
    return thresholdActive != 0 ? thresholdCount : count;
}

int COnsetMarks::GetPosition(int i) const
{
    if (thresholdActive == 0)
        return CBeatMarks::GetPosition(i);
    // Only in view mode does an out-of-range index give -1 here.
    if (i < 0 || i >= thresholdCount)
        return -1;
    return CBeatMarks::GetPosition(thresholdIndex[i]);
}

int COnsetMarks::SetThreshold(float t)
{
    threshold = t;
    int above = 0;
    for (int i = 0; i < count; ++i)
        if (marks[i].value > t)
            ++above;
    // At least one int is allocated, so the index array exists even when no mark passes. Example:
    // values 0.2, 0.7 and 0.9 with t = 0.5 give indices {1, 2} and a count of 2.
    std::unique_ptr<int[]> indices(new int[above > 0 ? above : 1]);
    int k = 0;
    for (int i = 0; i < count; ++i)
        if (marks[i].value > t)
            indices[k++] = i;
    thresholdIndex = std::move(indices);
    thresholdCount = above;
    thresholdActive = 1;
    return kVynErrNone;
}

int COnsetMarks::CopyFrom(const BeatMark* src, int n)
{
    const int result = CBeatMarks::CopyFrom(src, n);
    if (result == kVynErrNone)
        DropThresholdView();
    return result;
}
