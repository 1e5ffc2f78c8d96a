/*
 * Creates and destroys result objects and keeps a segment list as two parallel rows, start times
 * and labels. SetSize must come before SetEntries, which copies exactly numEntries values into
 * them.
 */
#include "baranalyser/QuentorResult.h"

#include <cstring>
#include <new>

bool QuentorResultIf::CreateInstance(QuentorResultIf** pp)
{
    if (pp == nullptr)
        return false;
    *pp = new (std::nothrow) vynquentor::QuentorResult();
    return *pp != nullptr;
}

bool QuentorResultIf::DestroyInstance(QuentorResultIf** pp)
{
    if (pp == nullptr || *pp == nullptr)
        return false;
    delete *pp;
    *pp = nullptr;
    return true;
}

namespace vynquentor
{
QuentorResultEntry QuentorResult::GetEntry(int index) const
{
    if (index < 0 || index >= numEntries)
        return {0.0f, 0};
    return {times.rows[0][index], labels.rows[0][index]};
}

bool QuentorResult::SetSize(int n)
{
    if (n < 0)
        n = 0;
    // Zeroed first, so an allocation that throws leaves the result empty rather than with a count
    // its rows cannot hold.
    numEntries = 0;
    times.Allocate(1, n);
    labels.Allocate(1, n);
    numEntries = n;
    return true;
}

bool QuentorResult::SetEntries(const int* newLabels, const float* newTimes)
{
    // With zero entries neither source pointer is read.
    if (numEntries > 0)
    {
        std::memcpy(labels.rows[0], newLabels, sizeof(int) * static_cast<unsigned>(numEntries));
        std::memcpy(times.rows[0], newTimes, sizeof(float) * static_cast<unsigned>(numEntries));
    }
    return true;
}
} // namespace vynquentor
