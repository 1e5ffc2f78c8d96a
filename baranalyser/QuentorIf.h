#pragma once
// The bar analyser. A caller creates an instance for a sample rate and a
// channel count, hands it the whole piece block by block (PreProcess),
// completes the pre-analysis (FinishPreAnalysis), runs the structure analysis
// with the beat tracker's result (Process), and then reads the segment list
// (GetResult) and asks jump-target queries. The feature frames can be saved
// and restored as a pre-analysis data block in place of the pre-analysis.
//
// No locks, no threads: one thread at a time. Allocation failures after
// creation leave PreProcess and Process as std::bad_alloc; the analyser then
// still answers every query consistently.

#include <cstdint>

class CPulsorResultIf;
class QuentorResultIf;

// Result codes of the bar analyser; 0 is success.
constexpr int kQuentorErrMemory = 1;              // allocation failed during creation
constexpr int kQuentorErrInvalidArgument = 2;     // bad sample rate, channel count, pointer or count
constexpr int kQuentorErrNotReady = 3;            // not initialised, pre-analysis closed, or nothing processed
constexpr int kQuentorErrNotPreAnalysed = 4;      // Process before the pre-analysis was completed or restored
constexpr int kQuentorErrNotEnoughData = 5;       // too little material for the structure analysis
constexpr int kQuentorErrBadPreAnalysisData = 6;  // a pre-analysis block with a wrong tag or size
constexpr int kQuentorErrAlreadyProcessed = 7;    // FinishPreAnalysis after a successful Process

// The pre-analysis data block: big-endian 32-bit words. Word 0 is the tag
// (the bytes 00 6E 79 76: "vyn" and a terminating zero read as a little-endian
// word), word 1 the version, word 2 the signed frame count N, then N records
// of 28 feature values and the frame time in seconds, as IEEE-754 floats.
constexpr uint32_t kQuentorPreAnalysisTag = 0x006E7976u;
constexpr int32_t kQuentorPreAnalysisVersion = 10000;
constexpr int kQuentorPreAnalysisHeaderBytes = 12;

class QuentorIf
{
public:
    // Creates an analyser for sampleRate hertz and numChannels channels and
    // returns the result of its initialisation. *pp keeps the instance also
    // when that failed (the caller destroys it), except for std::bad_alloc,
    // which gives 1 with *pp null.
    static int CreateInstance(QuentorIf** pp, float sampleRate, int numChannels);
    // 2 when pp or *pp is null; else destroys the instance, *pp = null, 0.
    static int DestroyInstance(QuentorIf** pp);
    // part 0: major version 1; 1: minor 0; 2: 0; 3: -1; anything else 0.
    static int GetVersion(int part);

    // One block: one pointer per channel, numFrames samples each. 0; 3 before
    // a successful initialisation or once the pre-analysis is complete; 2 for
    // a negative count or a null pointer.
    virtual int PreProcess(float** channels, int numFrames) = 0;
    // Turns the samples still held into one last, zero-padded frame. 0; 3 when
    // not initialised or already complete; 7 after a successful Process.
    virtual int FinishPreAnalysis() = 0;
    // Structure analysis with the beat result (null: the frames serve as
    // beats). 0; 4 before the pre-analysis; 5 with too little material.
    virtual int Process(CPulsorResultIf* beats) = 0;
    // The beat index of the first position; -1 before a successful Process.
    virtual int GetPhase() = 0;
    // The jump target (a position index) of the first position later than
    // `time` seconds (position 0 when none is later); -1 before a successful
    // Process. Position k is beat GetPhase() + 2k of the beat result.
    virtual float GetJumpTargetIndex(float time) = 0;
    // The time in seconds of the position, inside the segment holding the
    // first position after towardsTime, most similar to the first position
    // after fromTime; 0 before a successful Process. Any thread, but never
    // while Process runs.
    virtual float GetJumpTarget(float fromTime, float towardsTime) = 0;
    // Fills a result made by QuentorResultIf::CreateInstance. 0; 3 before a
    // successful Process; 2 for a null or foreign result.
    virtual int GetResult(QuentorResultIf* result) = 0;
    // Writes the pre-analysis block to dst, which must hold
    // GetPreAnalysisDataSize() bytes; writes nothing while that is 0.
    virtual void GetPreAnalysisData(int* dst) = 0;
    // Bytes of the block once pre-analysed (12 + 116 per frame); 0 before,
    // and 0 for a block too large for an int.
    virtual int GetPreAnalysisDataSize() = 0;
    // Restores the frames from a block in place of PreProcess and
    // FinishPreAnalysis, replacing any frames held. 0; 6 for a null, short,
    // wrongly tagged or wrongly sized block; 3 when not initialised.
    virtual int SetPreAnalysisData(const int* src, int numBytes) = 0;

    virtual ~QuentorIf() = default;
};
