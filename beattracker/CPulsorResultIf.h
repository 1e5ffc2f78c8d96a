#pragma once
// The beat result: tempo, beats per bar, downbeat offset and the beat list
// (per beat: time in seconds, the tracker's tempo in BPM, a confidence 0 ... 1).
// Written by an engine's GetResult, read by the bar analyser and the
// application. Getters and setters report bad input by their return value and
// then change nothing. One thread at a time.

class CPulsorResultIf
{
public:
    // *pp = a new, empty result; true, or false with *pp null when no object
    // could be made (false also for a null pp). std::bad_alloc passes through.
    static bool CreateInstance(CPulsorResultIf** pp);
    // Destroys *pp and sets it to null; false when pp or *pp is null.
    static bool DestroyInstance(CPulsorResultIf** pp);

    // Tempo 0, offset 0, beats per bar 0, no beats; true.
    virtual bool Reset() = 0;
    // Number of beats; 0 without a beat array.
    virtual int GetNumBeats() const = 0;
    // Field 0: time in seconds, 1: tempo, 2: value of beat `index`; 0 for any
    // index or field out of range.
    virtual float GetBeat(int index, int field) const = 0;
    virtual float GetTempo() const = 0;
    virtual int GetBeatsPerBar() const = 0;
    virtual int GetDownbeatOffset() const = 0;
    // Stored and true only when bpm > 0.
    virtual bool SetTempo(float bpm) = 0;
    // Stored and true only when n >= 0.
    virtual bool SetBeatsPerBar(int n) = 0;
    // Stored and true only when n >= 0.
    virtual bool SetDownbeatOffset(int n) = 0;
    // Replaces the beat array by one of n uninitialised entries; false (array
    // kept) for n < 1 or an n too large to address. std::bad_alloc passes
    // through with the held array unchanged.
    virtual bool AllocBeats(int n) = 0;
    // Writes entry `index`; false without an array or out of range.
    virtual bool SetBeat(int index, float time, float tempo, float value) = 0;

    virtual ~CPulsorResultIf() = default;
};
