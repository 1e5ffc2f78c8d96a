#pragma once
// The bar result: one entry per segment of the piece, in segment order, each
// holding the segment's start time and its label. Equal labels mark segments
// found similar. QuentorIf::GetResult fills it; the application reads it.
// One thread at a time.

#include <cstdint>

struct QuentorResultEntry
{
    float time;    // the segment's start in seconds
    int32_t label; // 1 ... number of clusters
};

class QuentorResultIf
{
public:
    // *pp = a new, empty result; true, or false with *pp null when no object
    // could be made (also for a null pp).
    static bool CreateInstance(QuentorResultIf** pp);
    // Destroys *pp and sets it to null; false when pp or *pp is null.
    static bool DestroyInstance(QuentorResultIf** pp);

    // Number of entries; 0 for a new result.
    virtual int GetNumEntries() const = 0;
    // Entry `index` (0 ... GetNumEntries() - 1); {0, 0} outside that range.
    virtual QuentorResultEntry GetEntry(int index) const = 0;

    virtual ~QuentorResultIf() = default;
};
