#pragma once
// What both beat-tracker engines are built around: the onset tracker that
// every block goes through, the hypothesis tracker with the state it exports
// (63 hypothesis words and an exponent), and the beat lists it fills. The
// engines differ in how they estimate the tempo and the meter; the way they
// feed, pre-analyse, restore and run the tracker is the same and lives here.
// Two figures set at construction tell the versions apart where the tracker
// is concerned: the start position of the re-initialisations outside
// tracking (Reset, SetTempo, restored data) and whether a tracking start
// snaps to the nearest onset.
//
// One thread at a time. Objects come from the ordinary allocator; allocation
// failures after creation leave as std::bad_alloc.

#include <algorithm>
#include <new>
#include <vector>

#include "beattracker/CPulsor_If.h"
#include "vectorlib/vynfErrors.h"

class CBeatMarksIf;
class CBeatTrackIf;
class COnsetMarks;
class COnsetTracking;

class CPulsorBase : public CPulsor_If
{
public:
    // Capacity of each beat list (they grow past it when needed).
    static constexpr int kBeatListCapacity = 8192;

    float GetRawTempo() override;
    // Stores the tempo and re-initialises the hypotheses with it;
    // kVynErrInvalidArgument for a tempo that is not positive and finite.
    int SetTempo(float bpm) override;
    // List 1 is the second list where the engine has one; any other value,
    // or 1 on an engine with one list, reads list 0.
    int GetNumBeats(int list) override;
    int GetBeat(PulsorBeat* out, int index, int list) override;
    int GetResult(CPulsorResultIf* result, int list) override;

protected:
    // Weight of the onset strength while tracking; the pre-analysis passes run without it.
    static constexpr float kTrackingValueWeight = 0.05f;

    // numBeatLists: 1 or 2. restStartPosition: the start position handed to
    // the tracker's InitAuto outside tracking. snapTrackingStart: non-zero
    // when a tracking start snaps to the nearest onset.
    CPulsorBase(int sampleRate, int numChannels, int numBeatLists, int restStartPosition, int snapTrackingStart);
    ~CPulsorBase() override;

    // ---- creation and destruction ------------------------------------------
    // The hypothesis words, the beat lists (each allocated to
    // kBeatListCapacity) and the onset tracker (external when not null: not
    // owned). Throws std::bad_alloc for any failure; what was built is left
    // for DestroyTrackingParts.
    void CreateTrackingParts(COnsetTracking* external);
    // Destroys the hypothesis tracker, the onset tracker unless it is
    // external, and the beat lists.
    void DestroyTrackingParts();

    // *pp = the engine that build(engine) constructs and equips; when build
    // throws, the engine built so far is destroyed through
    // Engine::DestroyInstance and the result is kVynErrMemory.
    template <class Engine, class Build>
    static int BuildEngine(CPulsor_If** pp, Build&& build)
    {
        Engine* engine = nullptr;
        try
        {
            build(engine);
        }
        catch (...)
        {
            if (engine != nullptr)
            {
                CPulsor_If* doomed = engine;
                Engine::DestroyInstance(&doomed);
            }
            return kVynErrMemory;
        }
        *pp = engine;
        return kVynErrNone;
    }

    // DestroyInstance of an engine type: kVynErrInvalidArgument for a null
    // engine or one of another type (left alone).
    template <class Engine>
    static int DestroyEngine(CPulsor_If** pp)
    {
        if (pp == nullptr || *pp == nullptr)
            return kVynErrInvalidArgument;
        Engine* engine = dynamic_cast<Engine*>(*pp);
        if (engine == nullptr)
            return kVynErrInvalidArgument;
        CPulsorBase* base = engine;
        base->DestroyTrackingParts();
        delete base;
        *pp = nullptr;
        return kVynErrNone;
    }

    // ---- feeding -----------------------------------------------------------
    // Checks a block (kVynErrInvalidArgument for null channels or numFrames <
    // 0) and hands it to processPiece (const float* const*, int) in pieces
    // of at most pieceFrames samples; the first code that is not 0 ends it.
    template <class ProcessPiece>
    int FeedInPieces(const float* const* channels, int numFrames, int pieceFrames, ProcessPiece&& processPiece)
    {
        if (channels == nullptr || numFrames < 0)
            return kVynErrInvalidArgument;
        for (int c = 0; c < numChannels; ++c)
        {
            if (channels[c] == nullptr)
                return kVynErrInvalidArgument;
        }
        const float** pointers = chunkPointers.data();
        for (int offset = 0; offset < numFrames; offset += pieceFrames)
        {
            const int count = std::min(pieceFrames, numFrames - offset);
            for (int c = 0; c < numChannels; ++c)
                pointers[c] = channels[c] + offset;
            const int code = processPiece(static_cast<const float* const*>(pointers), count);
            if (code != kVynErrNone)
                return code;
        }
        return kVynErrNone;
    }
    // Writes the channel sum (not the mean) of samples offset ... offset +
    // count - 1 of the block to dst: channel 0 copied, the others added in order.
    void SumChannels(float* dst, const float* const* channels, int offset, int count) const;

    // ---- the tracker -------------------------------------------------------
    // Clears the onsets and the beat lists, resets the onset tracker and, when
    // a tracker exists, re-initialises it with tempo 0; tempo 0, not
    // pre-analysed, tracking parameter 1, no onsets handed out.
    void ResetTracking();
    // Flushes the onset tracker, then replaces the hypothesis tracker with a
    // new one seeded with `tempo`, runs its pre-analysis pass twice without
    // the onset strength and with tempo weighting, and copies its hypotheses
    // out; the beat lists are left empty. 0, or the tracker factory's code.
    int PreAnalyseOnsets();
    int EnsureTracker();
    // Copies the tracker's 63 hypothesis words and its exponent out.
    void CopyHypothesesFromTracker();
    // The common part of GetPreAnalysisData; downbeatPosition and barLength
    // are written when their pointers are not null.
    int HandOutPreAnalysisData(const BeatMark** onsetsOut, int* numOnsets, const float** hypothesesOut,
                               int* numHypotheses, float* exponentOut, int* downbeatPosition, int* barLength,
                               int downbeat, int barLengthValue);
    // Whether restored data can be tracked: non-null pointers, exactly
    // kNumBeatHypotheses hypotheses, onset positions that are not negative
    // and strictly ascending (the onset tracker never gives two at one
    // position), finite values everywhere, and positive hypothesis periods.
    static bool IsConsistentPreAnalysisData(const BeatMark* onsetsIn, int numOnsets, const float* hypothesesIn,
                                            int numHypotheses, float exponentIn);
    // The common part of SetPreAnalysisData: the onsets replace the onset
    // list, the tracker starts from the given hypotheses, and the engine is
    // pre-analysed. kVynErrInvalidArgument, with nothing changed, for data
    // that IsConsistentPreAnalysisData refuses.
    int RestorePreAnalysisData(const BeatMark* onsetsIn, int numOnsets, const float* hypothesesIn,
                               int numHypotheses, float exponentIn);
    // Not pre-analysed or 6 onsets or fewer: kVynErrWrongState. Otherwise a
    // backward pass from startPosition and a forward pass to the end, with the
    // lists cleared before the first and, unless restartAfterFirstPass
    // re-initialises the tracker instead, before the second; 0.
    int TrackInPasses(float trackingParameterIn, int startPosition, bool restartAfterFirstPass,
                      bool tempoWeighting);
    // The histogram average of the tracked beats' tempo values (list 0).
    float TrackedAverageTempo(float binWidth);
    void ClearBeatLists();
    CBeatMarksIf* List(int list) const;

    float tempo = 0.0f;
    float trackingParameter = 1.0f;  // the last non-zero one given to TrackBeats
    float* hypotheses = nullptr;     // 63 words
    float exponent = 1.0f;
    int preAnalysed = 0;
    const BeatMark* onsets = nullptr;
    int sampleRate;
    int numChannels;
    COnsetMarks* onsetMarks = nullptr;               // the onset tracker's
    CBeatMarksIf* beatLists[2] = {nullptr, nullptr}; // owned; list 0 the tracked beats
    CBeatTrackIf* beatTracker = nullptr;             // owned, null until needed
    int externalOnsetTracker = 0;
    COnsetTracking* onsetTracker = nullptr;          // owned unless external
    std::vector<const float*> chunkPointers;         // one per channel, for the pieces of a block

private:
    void InitTracker(float trackingParameterIn, int startPosition);

    const int numBeatLists;
    const int restStartPosition;
    const int snapTrackingStart;
};
