/*
 * Base feature: keeps the frame geometry, reports Process unsupported, and copies one value out.
 */
#include "baranalyser/CvynFeatureBase.h"

CvynFeatureBase::CvynFeatureBase(int length, float rate)
    : frameLength(length), sampleRate(rate)
{
}

int CvynFeatureBase::Process(const float*, int)
{
    return kFeatureNotSupported;
}

int CvynFeatureBase::GetValues(float* dst) const
{
    dst[0] = value;
    return 0;
}
