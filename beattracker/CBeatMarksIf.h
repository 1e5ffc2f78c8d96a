#pragma once
// A growable list of BeatMark records: the onsets of the onset tracker and the
// beat lists of the engines share this interface. Indices run 0 ... count-1;
// "out of range" below means index < 0 or index >= count. Operations return
// the codes of vectorlib/vynfErrors.h unless noted. One thread at a time.

#include "beattracker/BeatMark.h"

class CBeatMarksIf
{
public:
    virtual ~CBeatMarksIf() = default;

    // Zero-fills every allocated record and empties the list; 0.
    virtual int Clear() = 0;
    // Keeps only the newest n records, moved to the front in order; 0, or
    // kVynErrInvalidArgument (list unchanged) unless 0 <= n <= count.
    virtual int KeepLast(int n) = 0;
    // Gives an empty list room for capacity records (contents undefined).
    // kVynErrWrongState when it already has a block, kVynErrMemory when the
    // block cannot be had, kVynErrInvalidArgument for capacity < 0.
    virtual int Allocate(int capacity) = 0;
    // *out = the record block (owned by the list, valid until the next call
    // that adds records); returns the capacity, not the count.
    virtual int GetMarks(BeatMark** out) = 0;
    // Number of records (a COnsetMarks with an active threshold view: of the view).
    virtual int GetNumMarks() const = 0;
    // Value of record i; -1.0 out of range.
    virtual float GetValue(int i) const = 0;
    // Position of the last record; -1 for an empty list.
    virtual int GetLastPosition() const = 0;
    // Drops the last record, if any; 0.
    virtual int RemoveLast() = 0;
    // Appends one record; 0, or kVynErrMemory (list unchanged) when it cannot grow.
    virtual int AddMark(int position, float value, float value2, float value3) = 0;
    // Appends one record with value2 = value3 = 0.
    virtual int AddMark(int position, float value) = 0;
    // Position of record i; -1 out of range (a COnsetMarks with an active
    // threshold view reads through the view).
    virtual int GetPosition(int i) const = 0;
    // Stores the value of record i; kVynErrInvalidArgument out of range.
    virtual int SetValue(int i, float value) = 0;
    // COnsetMarks: restricts GetNumMarks/GetPosition to the marks whose value
    // exceeds t. Other lists ignore it. 0.
    virtual int SetThreshold(float t) = 0;
    // Replaces the contents by n records copied from src; 0, kVynErrMemory
    // (list unchanged), or kVynErrInvalidArgument for n < 0 or a null src with n > 0.
    virtual int CopyFrom(const BeatMark* src, int n) = 0;
    // Inserts one record before index (0 <= index <= count); 0,
    // kVynErrInvalidArgument out of that range, kVynErrMemory when it cannot grow.
    virtual int InsertMark(int index, int position, float value, float value2, float value3) = 0;
};
