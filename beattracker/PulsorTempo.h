#pragma once
// The small tempo and meter rules that both beat-tracker engines apply to
// their results: folding a tempo into a range by octaves, turning a bar's
// count of half-beat entries into a meter, and averaging the per-beat tempo
// values of a beat list around their most populated histogram bin.
// Pure functions; any thread.

#include "beattracker/BeatMark.h"

// Halves t while it is above hi and doubles it while it is below lo. A tempo
// that is not finite or not above 0 reads as 0 (so the loops always end).
float FoldTempo(float t, float lo, float hi);

// A bar's count of half-beat list entries as a meter: a multiple of 12 is
// divided by 3 until it no longer is one (24 -> 8, 36 -> 4), then an even
// count above 10 is halved (14 -> 7, 16 -> 8, 20 -> 10). 0 stays 0.
int NormaliseMeter(int entriesPerBar);

// The average of the tempo values (value2) of marks[0 ... n-1] around the
// fullest of the histogram bins of width binWidth counted from the lowest
// value: the mean of all values from binWidth/2 below to 1.5 binWidth above
// the bin's lower value (bins of 10: a 20 BPM window). The lowest bin wins
// ties. Values that are not finite are skipped; 0 when nothing is averaged.
// Summed in double, returned as float.
float HistogramAverageTempo(const BeatMark* marks, int n, float binWidth);
