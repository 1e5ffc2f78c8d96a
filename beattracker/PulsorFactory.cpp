// Creation and destruction of the beat-tracker engines by version.

#include "beattracker/CPulsor.h"
#include "beattracker/CPulsor3.h"
#include "beattracker/CPulsor_If.h"
#include "vectorlib/vynfErrors.h"

namespace
{
constexpr int kPlainVersion = 0;
constexpr int kWindowedVersion = 1;
} // namespace

int CPulsor_If::CreateInstance(CPulsor_If** pp, int sampleRate, int numChannels, int version, float windowSeconds)
{
    if (pp == nullptr)
        return kVynErrInvalidArgument;
    *pp = nullptr;
    int code = kVynErrNone;
    if (version == kPlainVersion)
        code = CPulsor::CreateInstance(pp, sampleRate, numChannels, nullptr);
    else if (version == kWindowedVersion)
        code = CPulsor3::CreateInstance(pp, sampleRate, numChannels, windowSeconds, nullptr);
    else
        return kVynErrNone; // no such engine: callers test the pointer
    if (code != kVynErrNone)
    {
        *pp = nullptr;
        // A refused rate is the file's, not a lack of memory: the caller can say so.
        return code == kVynErrSampleRate ? kVynErrSampleRate : kVynErrMemory;
    }
    return kVynErrNone;
}

int CPulsor_If::DestroyInstance(CPulsor_If** pp)
{
    if (pp == nullptr || *pp == nullptr)
        return kVynErrInvalidArgument;
    if (dynamic_cast<CPulsor3*>(*pp) != nullptr)
        return CPulsor3::DestroyInstance(pp);
    if (dynamic_cast<CPulsor*>(*pp) != nullptr)
        return CPulsor::DestroyInstance(pp);
    return kVynErrInvalidArgument;
}
