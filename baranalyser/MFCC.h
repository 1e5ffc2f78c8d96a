#pragma once
// Mel-frequency cepstral coefficients of one magnitude spectrum: 40 triangular
// filters of unit area (8.3 ... 1530 Hz with the analyser's divisor 4), the
// decimal logarithm of each filter's energy (0 for an empty filter), and the
// first 26 rows of the orthonormal type-II cosine transform of those 40 values.

#include "baranalyser/CvynFeatureBase.h"
#include "vectorlib/CTBuffer.h"

class MFCC : public CvynFeatureBase
{
public:
    static constexpr int kNumFilters = 40;
    static constexpr int kNumCoefficients = 26;

    // numBins magnitude bins (2048) of a spectrum at sampleRate hertz (11025);
    // every filter edge frequency is divided by divisor (4.0).
    MFCC(int numBins, float divisor, float sampleRate);

    // n magnitudes (at most numBins are read); 0.
    int Process(const float* input, int n) override;

    int GetNumDims() const { return kNumCoefficients; }
    // Copies the 26 coefficients to dst; 0.
    int GetValues(float* dst) const;

    // The base's `value` holds the divisor.
    CTBuffer<float> filterbank;   // 40 x numBins filter weights
    CTBuffer<float> dct;          // 26 x 40 cosine transform
    CTBuffer<float> energies;     // 1 x 40
    CTBuffer<float> coefficients; // 1 x 26
    CTBuffer<float> bandScratch;  // 1 x 40
    CTBuffer<float> binScratch;   // 1 x numBins

private:
    // Each filter's non-zero bins: summing only those gives the same sums.
    int firstBin[kNumFilters] = {};
    int endBin[kNumFilters] = {};
};
