/*
 * Holds the tracker machinery shared by both engines: building and tearing down the onset tracker,
 * beat lists and hypothesis tracker, summing channels, pre-analysing or restoring pre-analysis
 * data, running the two tracking passes, and reading beats back. CreateTrackingParts must run
 * before any other call, since everything else reaches through the parts it builds.
 * PreAnalyseOnsets or RestorePreAnalysisData prepares the tracker; the preAnalysed flag gates
 * TrackInPasses and the beat queries, and ResetTracking clears it. The `hypotheses` words are
 * shared state: they are copied out of the tracker after pre-analysis or a restore, and passed
 * back to it on every Init or InitAuto.
 */
#include "beattracker/CPulsorBase.h"

#include <cmath>
#include <cstring>

#include "beattracker/BeatHypothesis.h"
#include "beattracker/CBeatMarks.h"
#include "beattracker/CBeatTrack.h"
#include "beattracker/COnsetMarks.h"
#include "beattracker/COnsetTracking.h"
#include "beattracker/PulsorParts.h"
#include "beattracker/PulsorTempo.h"
#include "vectorlib/vynf.h"

namespace
{
// TrackInPasses refuses to track when the onset list holds fewer marks than this.
constexpr int kMinTrackingOnsets = 7;
} // namespace

CPulsorBase::CPulsorBase(int sampleRateIn, int numChannelsIn, int numBeatListsIn, int restStartPositionIn,
                         int snapTrackingStartIn)
    : sampleRate(sampleRateIn),
      numChannels(numChannelsIn),
      numBeatLists(numBeatListsIn),
      restStartPosition(restStartPositionIn),
      snapTrackingStart(snapTrackingStartIn)
{
}

CPulsorBase::~CPulsorBase()
{
    // Only the hypothesis words are freed here; the trackers and beat lists go through
    // DestroyTrackingParts, which DestroyEngine calls before delete.
    vynfFunctionTable.Free(&hypotheses);
}

void CPulsorBase::CreateTrackingParts(COnsetTracking* external)
{
    // One pointer slot per channel, reused by FeedInPieces for every piece of every block.
    chunkPointers.resize(static_cast<std::size_t>(numChannels));
    hypotheses = vynfFunctionTable.Alloc(kBeatHypothesisDataWords);
    // Zeroed so that an InitAuto from ResetTracking or SetTempo before any pre-analysis hands the
    // tracker defined words.
    vynfFunctionTable.Zero(hypotheses, kBeatHypothesisDataWords);

    for (int i = 0; i < numBeatLists; ++i)
    {
        // A reference to the member, so CreateInstance writes the slot directly and a half-built
        // list stays there for DestroyTrackingParts to delete.
        CBeatMarksIf*& list = beatLists[i];
        if (CBeatMarks::CreateInstance(&list) != kVynErrNone || list == nullptr ||
            list->Allocate(kBeatListCapacity) != kVynErrNone)
            throw std::bad_alloc();
    }
    if (external != nullptr)
    {
        onsetTracker = external;
        // Remembered so that DestroyTrackingParts leaves a tracker it does not own alone.
        externalOnsetTracker = 1;
    }
    else if (COnsetTracking::CreateInstance(&onsetTracker, sampleRate, numChannels, 0, 1, nullptr, 0) != kVynErrNone ||
             onsetTracker == nullptr)
    {
        throw std::bad_alloc();
    }
    // onsetMarks aliases the onset tracker's own mark list: the hypothesis tracker is created on
    // it, and RestorePreAnalysisData overwrites it.
    onsetMarks = onsetTracker->marks;
}

void CPulsorBase::DestroyTrackingParts()
{
    // The hypothesis tracker is destroyed first, before the onset marks and list 0 it was created
    // on.
    DeleteInstance(beatTracker);
    beatTracker = nullptr;
    if (!externalOnsetTracker)
        DeleteInstance(onsetTracker);
    onsetTracker = nullptr;
    for (CBeatMarksIf*& list : beatLists)
    {
        DeleteInstance(list);
        list = nullptr;
    }
}

void CPulsorBase::SumChannels(float* dst, const float* const* channels, int offset, int count) const
{
    // The first two channels in one pass (no copy first); further ones are
    // added in channel order.
    const float* first = channels[0] + offset;
    if (numChannels == 1)
    {
        std::memcpy(dst, first, static_cast<std::size_t>(count) * sizeof(float));
        return;
    }
    const float* second = channels[1] + offset;
    for (int i = 0; i < count; ++i)
        dst[i] = first[i] + second[i];
    // Example with three channels whose samples are 0.5, 0.25 and -0.1: dst is 0.75 after the
    // first loop and 0.65 after the second.
    for (int c = 2; c < numChannels; ++c)
    {
        const float* src = channels[c] + offset;
        for (int i = 0; i < count; ++i)
            dst[i] += src[i];
    }
}

void CPulsorBase::ResetTracking()
{
    onsetMarks->Clear();
    onsetTracker->Reset();
    // The hypothesis words and the exponent are not touched, so a re-initialisation here uses
    // whatever the last pre-analysis or restore left.
    ClearBeatLists();
    if (beatTracker != nullptr)
        beatTracker->InitAuto(0.0f, hypotheses, exponent, restStartPosition, 0);
    tempo = 0.0f;
    preAnalysed = 0;
    trackingParameter = 1.0f;
    // Cleared so that no pointer into the old marks is kept; HandOutPreAnalysisData fetches it
    // again.
    onsets = nullptr;
}

int CPulsorBase::PreAnalyseOnsets()
{
    onsetTracker->Finish();
    onsets = onsetTracker->GetMarks();

    // The tracker is replaced rather than reused, so the new one is created on the current tempo.
    DeleteInstance(beatTracker);
    beatTracker = nullptr;
    const int code = CBeatTrack::CreateInstance(&beatTracker, onsetMarks, beatLists[0], tempo, sampleRate);
    if (code != kVynErrNone)
        return code;
    // Weight 0 means the pre-analysis ignores onset strength; RestorePreAnalysisData sets
    // kTrackingValueWeight.
    beatTracker->SetValueWeight(0.0f);
    beatTracker->SetTempoWeighting(1);
    beatTracker->PreAnalyse();
    beatTracker->PreAnalyse();
    CopyHypothesesFromTracker();
    // The pre-analysis passes leave provisional beats behind; no query may
    // read them as tracked beats (tracking may yet be refused).
    ClearBeatLists();
    return kVynErrNone;
}

int CPulsorBase::EnsureTracker()
{
    if (beatTracker != nullptr)
        return kVynErrNone;
    // A tracker made here starts from the current tempo; its hypotheses come from the Init or
    // InitAuto call that follows.
    return CBeatTrack::CreateInstance(&beatTracker, onsetMarks, beatLists[0], tempo, sampleRate);
}

void CPulsorBase::CopyHypothesesFromTracker()
{
    const float* words = nullptr;
    // Copied only when the tracker reports exactly kNumBeatHypotheses hypotheses and a non-null
    // array; otherwise the engine keeps its previous words.
    if (beatTracker->GetHypotheses(&words, &exponent) == kNumBeatHypotheses && words != nullptr)
        std::memmove(hypotheses, words, kBeatHypothesisDataWords * sizeof(float));
}

int CPulsorBase::HandOutPreAnalysisData(const BeatMark** onsetsOut, int* numOnsets, const float** hypothesesOut,
                                        int* numHypotheses, float* exponentOut, int* downbeatPosition,
                                        int* barLength, int downbeat, int barLengthValue)
{
    if (!preAnalysed)
        return kVynErrWrongState;
    if (onsetsOut == nullptr || numOnsets == nullptr || hypothesesOut == nullptr || numHypotheses == nullptr ||
        exponentOut == nullptr)
        return kVynErrInvalidArgument;
    // Fetched again on every call, so the pointer handed out matches the current marks after a
    // restore or a reset.
    onsets = onsetTracker->GetMarks();
    *onsetsOut = onsets;
    *numOnsets = onsetMarks->GetNumMarks();
    *hypothesesOut = hypotheses;
    *numHypotheses = kNumBeatHypotheses;
    *exponentOut = exponent;
    if (downbeatPosition != nullptr)
        *downbeatPosition = downbeat;
    if (barLength != nullptr)
        *barLength = barLengthValue;
    return kVynErrNone;
}

bool CPulsorBase::IsConsistentPreAnalysisData(const BeatMark* onsetsIn, int numOnsets, const float* hypothesesIn,
                                              int numHypotheses, float exponentIn)
{
    // Zero onsets pass this check; TrackInPasses refuses such data later for having too few
    // onsets.
    if (onsetsIn == nullptr || hypothesesIn == nullptr || numOnsets < 0 || numHypotheses != kNumBeatHypotheses ||
        !std::isfinite(exponentIn))
        return false;
    for (int i = 0; i < numOnsets; ++i)
    {
        const BeatMark& m = onsetsIn[i];
        // Example: positions 100 then 100 fail, 100 then 101 pass; the first position only has to
        // be 0 or more.
        if (m.position < 0 || (i > 0 && m.position <= onsetsIn[i - 1].position))
            return false;
        if (!std::isfinite(m.value) || !std::isfinite(m.value2) || !std::isfinite(m.value3))
            return false;
    }
    for (int k = 0; k < kNumBeatHypotheses; ++k)
    {
        BeatHypothesis h;
        // Hypothesis k starts at word k × kBeatHypothesisWords; it is copied into a struct so its
        // fields can be checked by name.
        std::memcpy(&h, hypothesesIn + k * kBeatHypothesisWords, sizeof h);
        // lastOnset is an index carried bit for bit; every tracking start resets it.
        const float fields[] = {h.lastBeat, h.period, h.nextBeat, h.factor, h.inverseFactor,
                                h.tempo,    h.score,  h.match};
        for (float f : fields)
        {
            if (!std::isfinite(f))
                return false;
        }
        // A period of 0 or less is refused; non-finite values were already caught above.
        if (!(h.period > 0.0f))
            return false;
    }
    return true;
}

int CPulsorBase::RestorePreAnalysisData(const BeatMark* onsetsIn, int numOnsets, const float* hypothesesIn,
                                        int numHypotheses, float exponentIn)
{
    if (!IsConsistentPreAnalysisData(onsetsIn, numOnsets, hypothesesIn, numHypotheses, exponentIn))
        return kVynErrInvalidArgument;
    // The tracker is made before the onsets are copied, so a failing factory leaves the onset list
    // as it was.
    int code = EnsureTracker();
    if (code != kVynErrNone)
        return code;
    code = onsetMarks->CopyFrom(onsetsIn, numOnsets);
    if (code != kVynErrNone)
        return code;
    onsets = onsetTracker->GetMarks();
    beatTracker->InitAuto(tempo, hypothesesIn, exponentIn, restStartPosition, 0);
    // The engine keeps the words as the tracker holds them after InitAuto, not the caller's array.
    CopyHypothesesFromTracker();
    preAnalysed = 1;
    beatTracker->SetValueWeight(kTrackingValueWeight);
    return kVynErrNone;
}

void CPulsorBase::InitTracker(float trackingParameterIn, int startPosition)
{
    // A non-zero parameter is remembered and forces Init; 0 means automatic. Example:
    // TrackBeats(0, ...) after TrackBeats(1.5, ...) leaves trackingParameter at 1.5.
    if (trackingParameterIn != 0.0f)
    {
        trackingParameter = trackingParameterIn;
        beatTracker->Init(tempo, trackingParameterIn, hypotheses, exponent, startPosition);
    }
    else
    {
        beatTracker->InitAuto(tempo, hypotheses, exponent, startPosition, snapTrackingStart);
    }
}

int CPulsorBase::TrackInPasses(float trackingParameterIn, int startPosition, bool restartAfterFirstPass,
                               bool tempoWeighting)
{
    if (!preAnalysed || onsetMarks->GetNumMarks() < kMinTrackingOnsets)
        return kVynErrWrongState;
    const int code = EnsureTracker();
    if (code != kVynErrNone)
        return code;
    InitTracker(trackingParameterIn, startPosition);
    ClearBeatLists();
    beatTracker->SetTempoWeighting(tempoWeighting ? 1 : 0);
    beatTracker->TrackBackward();
    // With a restart, the lists keep the backward pass's beats and the forward pass begins from a
    // freshly initialised tracker; without one, the lists are emptied and the tracker carries its
    // state into the forward pass.
    if (restartAfterFirstPass)
        InitTracker(trackingParameterIn, startPosition);
    else
        ClearBeatLists();
    beatTracker->TrackForward();
    return kVynErrNone;
}

float CPulsorBase::TrackedAverageTempo(float binWidth)
{
    BeatMark* marks = nullptr;
    beatLists[0]->GetMarks(&marks);
    return HistogramAverageTempo(marks, beatLists[0]->GetNumMarks(), binWidth);
}

void CPulsorBase::ClearBeatLists()
{
    for (int i = 0; i < numBeatLists; ++i)
        beatLists[i]->Clear();
}

CBeatMarksIf* CPulsorBase::List(int list) const
{
    // Example: List(1) on a one-list engine and List(5) on any engine both read list 0.
    return beatLists[list == 1 && numBeatLists > 1 ? 1 : 0];
}

float CPulsorBase::GetRawTempo()
{
    return tempo;
}

int CPulsorBase::SetTempo(float bpm)
{
    // Example: 0, -120, infinity and NaN are refused, and both tempo and the tracker stay
    // unchanged.
    if (!std::isfinite(bpm) || !(bpm > 0.0f))
        return kVynErrInvalidArgument;
    const int code = EnsureTracker();
    if (code != kVynErrNone)
        return code;
    tempo = bpm;
    beatTracker->InitAuto(bpm, hypotheses, exponent, restStartPosition, 0);
    return kVynErrNone;
}

int CPulsorBase::GetNumBeats(int list)
{
    // Before pre-analysis this reports 0 even when the lists still hold marks.
    return preAnalysed ? List(list)->GetNumMarks() : 0;
}

int CPulsorBase::GetBeat(PulsorBeat* out, int index, int list)
{
    // The index is checked against GetNumBeats, so an engine that is not pre-analysed refuses
    // every index.
    if (out == nullptr || index < 0 || index >= GetNumBeats(list))
        return kVynErrInvalidArgument;
    BeatMark* marks = nullptr;
    List(list)->GetMarks(&marks);
    if (marks == nullptr)
        return kVynErrInvalidArgument;
    out->position = marks[index].position;
    // In a tracked beat mark, value2 holds the tempo and value3 the value.
    out->tempo = marks[index].value2;
    out->value = marks[index].value3;
    return kVynErrNone;
}

int CPulsorBase::GetResult(CPulsorResultIf* result, int list)
{
    return FillResult(result, list, sampleRate);
}
