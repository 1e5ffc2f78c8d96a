#pragma once
// Beat grid refinement: from the tracked half-beats of a beat list, a grid of
// marks at one constant spacing that fits them best. The spacing is refined by
// a bracketing search around 32 spacings implied by the average tempo,
// counting how many confident beats have a partner beat that lag later; the
// phase is the offset at which the grid passes closest to the tracked beats
// around the downbeat; the marks run from the start of the piece to the first
// grid position at or after the last tracked beat.
//
// Precision: spacings and half-widths in double, the kernel in float, grid
// scores summed in long double. Pure functions over caller-owned data; any
// thread.

#include "beattracker/BeatMark.h"

class CBeatMarksIf;

// What one refinement found, for diagnostics.
struct BeatGridInfo
{
    int lag = 0;             // refined length of 32 grid steps, samples; 0 without a grid
    double spacing = 0.0;    // grid step P = lag / 32, samples
    int start = 0;           // position of the first grid mark
    bool phaseFound = false; // false: the phase came from the tracked beat nearest the downbeat
    int numMarks = 0;        // marks appended
};

// The weight of confident partner beats lying `lag` samples after each
// tracked beat: for j = 1 ... n-1, the beat nearest marks[j].position + lag
// (the scan from index 0 that stops once the distance no longer strictly
// falls) counts kernelCentre[d] when its confidence (value3) is at least
// minStrength and its distance d is within halfWidth. 0 for n <= 1.
double GridScore(const BeatMark* marks, int n, int lag, double halfWidth, const float* kernelCentre,
                 float minStrength);

// Appends the grid to `out` (expected empty) as marks (position, 1.0,
// *gridTempo, 1.0) and sets *gridTempo = 30 * sampleRate / spacing, the
// tracker's tempo convention. With fewer than two beats, an average tempo
// that is not positive and finite, or a spacing below one sample, nothing is
// appended and *gridTempo is 0.
BeatGridInfo BuildBeatGrid(const BeatMark* marks, int n, int sampleRate, int bestDownbeat, float averageTempo,
                           CBeatMarksIf* out, float* gridTempo);
