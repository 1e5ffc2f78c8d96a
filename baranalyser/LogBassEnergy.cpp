/*
 * Sums the magnitudes of the lowest spectrum bins and stores twice their decimal logarithm as the
 * feature value.
 */
#include "baranalyser/LogBassEnergy.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kLog10OfE = 0.4342944920063019;
constexpr double kBassTopHz = 80.0;
}

// topBin truncates numBins * 80 / rate: 2048 bins at 11025 Hz give 14.86, so bins 0 ... 14 are
// summed.
LogBassEnergy::LogBassEnergy(int numBins, float rate)
    : CvynFeatureBase(numBins, rate),
      topBin(static_cast<int>(static_cast<float>(numBins * kBassTopHz / rate)))
{
}

int LogBassEnergy::Process(const float* input, int n)
{
    value = 0.0f;
    const int last = std::min(topBin, n - 1);
    float sum = 0.0f;
    for (int i = 0; i <= last; ++i)
        sum += input[i];
    if (sum == 0.0f)
        return 0;
    value = 2.0f * static_cast<float>(std::log(static_cast<double>(sum)) * kLog10OfE);
    return 0;
}
