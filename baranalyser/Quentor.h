#pragma once
// The bar analyser behind QuentorIf. Pre-analysis: the input blocks are cut
// into frames of 16384 samples every 2048 samples, every fourth sample is
// taken (no filter) and the channels are mixed to mono at half level; each
// frame gives 28 features (level, low-band energy, 26 cepstral coefficients)
// stamped with the time of the frame's centre on the decimated time line of
// the true input rate. Structure analysis (Process): beat novelty and bar
// phase, positions on every second beat, segments on the bar grid, labels by
// clustering and a jump target per position.

#include <cstddef>
#include <memory>

#include "baranalyser/CNovelty.h"
#include "baranalyser/CTimedTBuffer.h"
#include "baranalyser/LogBassEnergy.h"
#include "baranalyser/MFCC.h"
#include "baranalyser/QuentorIf.h"
#include "baranalyser/RMS.h"
#include "vectorlib/CShrinkableTBuffer.h"
#include "vectorlib/CTBuffer.h"

class CvynfFFT_If;

namespace vynquentor
{
class Quentor : public QuentorIf
{
public:
    Quentor();
    ~Quentor() override;

    Quentor(const Quentor&) = delete;
    Quentor& operator=(const Quentor&) = delete;

    // Instances live in the vector library's allocator.
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    // Builds everything for sampleRate hertz and numChannels channels. 0; 2
    // for a rate that is not a positive finite number or fewer than one
    // channel; 1 when the input buffers could not be made; 3 when the FFT
    // could not be made. Throws std::bad_alloc.
    int Init(float sampleRate, int numChannels);

    int PreProcess(float** channels, int numFrames) override;
    int FinishPreAnalysis() override;
    int Process(CPulsorResultIf* beats) override;
    int GetPhase() override;
    float GetJumpTargetIndex(float time) override;
    float GetJumpTarget(float fromTime, float towardsTime) override;
    int GetResult(QuentorResultIf* result) override;
    void GetPreAnalysisData(int* dst) override;
    int GetPreAnalysisDataSize() override;
    int SetPreAnalysisData(const int* src, int numBytes) override;

    // The feature frames (numDims values and a time in seconds per frame).
    const CTimedTBuffer<float>& GetFrames() const { return frames; }
    int GetNumDims() const { return numDims; }
    // Whether a pre-analysis is complete or restored.
    bool IsPreAnalysed() const { return preAnalysed; }

    // Segment starts as position indices, and the positions' times in seconds.
    const CTBuffer<int>& GetSegmentStartPositions() const { return segmentStartPositions; }
    const CTBuffer<float>& GetPositions() const { return positions; }
    const CTBuffer<int>& GetJumpTargets() const { return jumpTargets; }
    int GetNumClusters() const { return processed ? numClusters : 0; }

private:
    // Everything one structure analysis produces; Process builds it aside
    // and takes it over only when the analysis succeeded.
    struct Structure;

    void ReleaseParts();
    // The features of one windowed frame whose level (see RMS) is known
    // already; the frame is transformed in place.
    void FrameStep(float* windowed, float level);
    // Appends the mix of every fourth input sample of channels[c][from ...
    // from + n) to the mono line, on the decimation grid of the whole stream.
    void AppendDecimatedMix(float* const* channels, int from, int n);
    int Analyse(CPulsorResultIf* beatResult, Structure& out);
    void MergeEqualNeighbours(Structure& s);
    void Commit(Structure& s);
    int FirstPositionAfter(float time) const;

    unsigned header[3] = {0, 0, 0}; // tag, version, frame count of the last block written or read
    bool initialised = false;
    bool preAnalysed = false;
    bool processed = false;
    int blockSize = 16384;   // input samples per frame
    int hopSize = 2048;      // input samples between frame starts
    float internalRate = 11025.0f;
    // The decimated channel mix from the current frame's start on: every
    // input sample is read and mixed once, not once per frame it falls in.
    CTBuffer<float> monoLine;      // 1 x 2 * 4096
    int monoStart = 0;             // the current frame's first value in monoLine
    int monoCount = 0;             // values held from monoStart on
    int heldInput = 0;             // input samples since the current frame's start
    // Sums of squares of the held values of the current frame and the seven
    // after it (every held value lies in at most eight frames). A value is
    // added to all of its frames' sums as it arrives: each sum keeps its
    // index order, and the eight run side by side instead of one after another.
    float levelSums[8] = {};
    CTBuffer<float> featureVector; // 1 x numDims
    CTBuffer<float> window;        // 1 x 4096, symmetric Hann
    float mixGain = 1.0f;          // the mono mix is scaled by 1 / (2 mixGain)
    CTimedTBuffer<float> frames;
    int frameGrowth = 2000;
    CShrinkableTBuffer<int> segmentLabels;
    CShrinkableTBuffer<float> segmentStartTimes;
    CShrinkableTBuffer<int> segmentStartPositions;
    float decimation = 0.0f;
    int numChannels = 0;
    float sampleRate = 0.0f;
    CPulsorResultIf* beats = nullptr; // not owned; read only during Process
    std::unique_ptr<MFCC> mfcc;
    std::unique_ptr<LogBassEnergy> bassEnergy;
    std::unique_ptr<RMS> rms;
    std::unique_ptr<CNovelty> novelty1;
    std::unique_ptr<CNovelty> novelty2;
    std::unique_ptr<CNovelty> novelty3;
    CvynfFFT_If* fft = nullptr;
    int segmentCount = 0;
    CTBuffer<float> monoFrame; // 1 x 16384
    int numDims = 0;
    int numBeats = 0;
    CTBuffer<float> beatTimes;
    int numPositions = 0;
    CTBuffer<float> positions;
    bool positionsAscending = false; // no position time before an earlier one's
    int barPeriod = 0;
    int phase = 0;
    int numClusters = 0;
    int frameIndex = 0;
    int frameTimeOffset = 2048; // decimated samples from a frame's start to its centre
    CTBuffer<int> jumpTargets;
    bool preAnalysisClosed = false; // the pre-analysis is complete: no more input
};
} // namespace vynquentor
