#pragma once
// The level of one time-domain frame in decibels: ten times the decimal
// logarithm of its root mean square (5 log10 of the mean square), 0 for a
// silent frame rather than minus infinity.

#include "baranalyser/CvynFeatureBase.h"
#include "vectorlib/CTBuffer.h"

class RMS : public CvynFeatureBase
{
public:
    // frameLength samples per frame (4096 in the analyser) at sampleRate hertz.
    RMS(int frameLength, float sampleRate);

    // n samples (at most frameLength are read); 0.
    int Process(const float* input, int n) override;
    // The value Process gives for n samples whose squares, added in index
    // order in single precision from 0, make sumOfSquares.
    static float LevelOfSum(float sumOfSquares, int n);

    CTBuffer<float> buffer; // 1 x frameLength: the squared samples
};
