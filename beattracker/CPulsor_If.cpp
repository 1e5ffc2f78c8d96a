#include "beattracker/CPulsor_If.h"

#include "beattracker/CPulsorResultIf.h"
#include "vectorlib/vynfErrors.h"

int CPulsor_If::FillResult(CPulsorResultIf* result, int list, int sampleRate)
{
    if (result == nullptr || sampleRate < 1)
        return kVynErrInvalidArgument;
    if (list != 0 && list != 1)
        list = 0;
    // A fresh start, so that an empty list or a missing tempo never leaves the
    // beats of an earlier call in the result.
    result->Reset();
    const int n = GetNumBeats(list);
    result->SetDownbeatOffset(GetDownbeatOffset(0, list));
    result->SetTempo(GetAverageTempo(list));
    result->SetBeatsPerBar(GetBeatsPerBar(list));
    if (n < 1)
        return kVynErrNone;
    result->AllocBeats(n);
    const float rate = static_cast<float>(sampleRate);
    for (int i = 0; i < n; ++i)
    {
        PulsorBeat beat{0, 0.0f, 0.0f};
        const int status = GetBeat(&beat, i, list);
        if (status != kVynErrNone)
        {
            result->Reset();
            return status;
        }
        result->SetBeat(i, static_cast<float>(beat.position) / rate, beat.tempo, beat.value);
    }
    return kVynErrNone;
}
