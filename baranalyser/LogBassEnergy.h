#pragma once
// The low-band energy of one magnitude spectrum: twice the decimal logarithm
// of the summed magnitudes of bins 0 ... topBin (up to 80 Hz at most; 0 ...
// 37.7 Hz for 2048 bins at 11025 Hz), 0 when they are all zero.

#include "baranalyser/CvynFeatureBase.h"

class LogBassEnergy : public CvynFeatureBase
{
public:
    // numBins magnitude bins (2048 in the analyser) of a spectrum at sampleRate hertz.
    LogBassEnergy(int numBins, float sampleRate);

    // n magnitudes; 0.
    int Process(const float* input, int n) override;

    int topBin; // the last bin summed
};
