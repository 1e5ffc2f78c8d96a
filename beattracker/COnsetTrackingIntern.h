#pragma once
// The onset tracker's implementation: configuration fixed at creation from
// the sample rate, the spectra and histories of the running analysis, and the
// per-band peak pickers. See COnsetTracking.h for the contract.
//
// Precision: everything is single precision; constants with a decimal
// fraction are floats. The FIR and band-flux sums accumulate in increasing
// index; the mix-down sums x_c / numChannels in channel order.

#include <memory>

#include "beattracker/CFIRFilter.h"
#include "beattracker/COnsetTracking.h"

class CvynfFFT_If;

class COnsetTrackingIntern : public COnsetTracking
{
public:
    // Sizes derived from the sample rate (float sr, truncated toward zero).
    struct Config
    {
        int fftSize = 0;           // 512 / 1024 / 2048 / 4096 samples
        int hop = 0;               // fftSize / 8
        int halfSize = 0;          // magnitude bins used
        int binHz = 0;             // int(sr / fftSize)
        int minDistance = 0;       // 50 ms in samples: marks closer than this merge
        int riseFrames = 0;        // minDistance / hop
        int historyLength = 0;     // u: frames of smoothed flux kept (384 ms + 1)
        int historyCentre = 0;     // u / 2: the frame judged by the peak picker
        int levelLength = 0;       // riseFrames + historyCentre
        int firLength = 0;         // 96 ms of frames
        int decayLength = 0;       // 120 ms of frames
        int statWindowMs = 0;      // 6000 unless given
        int statWindowSamples = 0; // statWindowMs in samples
        int inputCapacity = 0;     // fftSize + 32768 samples
    };

    // The configuration for a sample rate (at least 11025 Hz) and a
    // statistics window (0: 6000 ms).
    static Config MakeConfig(int sampleRate, int statWindowMs);

    COnsetTrackingIntern(int sampleRate, int numChannels, int mode, int numBands, const int* bandEdgesHz,
                         int statWindowMs);
    ~COnsetTrackingIntern() override;

    int Process(const float* const* channels, int numFrames) override;
    int Finish() override;
    int Reset() override;

    const Config& GetConfig() const { return config; }
    // The FIR taps (firLength floats) and the decay table (decayLength floats).
    const float* GetFirCoefficients() const { return firCoefficients.get(); }
    const float* GetDecayTable() const { return decay; }
    int GetNumBands() const { return numBands; }
    // First bin of band b (b = 0 ... numBands; entry numBands is halfSize).
    int GetBandEdge(int b) const { return bandEdges[b]; }

private:
    void ReleaseAll();
    // Appends numFrames mono samples (from offset on) to the input; false
    // (nothing appended) when the mix is not finite.
    bool MixDown(const float* const* channels, int offset, int numFrames);
    // Analyses every complete frame of the input and keeps the remainder.
    void AnalyseBuffered();
    void AnalyseFrame(const float* frame);
    float BandFlux(int lo, int hi) const;
    float PickPeak(int b);
    void MergeMarks();
    void ClearState();

    Config config;
    int numChannels;
    int mode;
    int numBands;
    int bandEdges[kMaxBands + 1] = {};

    CvynfFFT_If* fft = nullptr;
    std::unique_ptr<float[]> firCoefficients;
    float* decay = nullptr; // from the table's Alloc

    // Input
    float* input = nullptr; // inputCapacity samples of the mono mix
    int fill = 0;
    int frameCount = 0;
    int samplesSinceNorm = 0;

    // Spectra X(t), X(t-1), X(t-2): fftSize-float buffers rotated every frame.
    float* spectra[3] = {};
    float* fluxScratch = nullptr; // the non-zero flux terms of one band, in order


    // Level history, oldest first (levelLength entries).
    float* peakLevel = nullptr;
    int* peakPosition = nullptr;

    // Per band
    vynOnsetTracking::CFIRFilter* filter[kMaxBands] = {};
    float* history[kMaxBands] = {}; // historyLength smoothed flux values, oldest first
    float runningMean[kMaxBands] = {};
    float valley[kMaxBands] = {};
    float lastStrength[kMaxBands] = {};
    int lastOnsetFrame[kMaxBands] = {};
    int onsetSeen[kMaxBands] = {}; // set once the band has accepted an onset
    float lastOnsetFlux[kMaxBands] = {};
    float acceptedRiseSum[kMaxBands] = {};
    float acceptedRiseCount[kMaxBands] = {};
    float rejectedRiseSum[kMaxBands] = {};
    float rejectedRiseCount[kMaxBands] = {};

    // Shared by all bands
    float level = 0.0f;
    int risePosition = 0;
    float lastLevel = 1.0f;

    static constexpr float kRiseFactor = 0.7f;
    static constexpr float kRatioThreshold = 0.8f;
    static constexpr float kMeanFactor = 1.28f;
};
