#pragma once
// The tempo estimator of the plain beat tracker. It cuts the audio into
// windowed frames, takes their magnitude spectra, and lets one COnset per
// frequency band (up to three: lows, mids, highs) build an onset curve and
// judge how periodic it is. The band whose period stands out most gives the
// tempo, scaled by the band: 2^band * 120 * sampleRate / period in samples,
// then folded into [50, 180] beats per minute by GetTempo.
//
// One estimator serves one estimate: create it for the length of the audio,
// Analyse once, read GetTempo, destroy it with DeleteInstance. Allocation
// failures leave as std::bad_alloc. One thread at a time.

class COnset;
class CvynfFFT_If;

class CDaLoopa
{
public:
    // *pp = an estimator for numSamples samples at sampleRate, with frames of
    // frameSize samples (a power of two) every hop samples. numBands (at most
    // 3) drops to what the Nyquist frequency can hold: 2 below 15 kHz, 1
    // below 2.2 kHz, 0 below 200 Hz. Returns 0, or kVynErrInvalidArgument
    // for a null pp, a frame size the FFT refuses or a hop below 1.
    static int CreateInstance(CDaLoopa** pp, int numBands, int frameSize, int hop, int numSamples,
                              int sampleRate);

    virtual ~CDaLoopa();
    CDaLoopa(const CDaLoopa&) = delete;
    CDaLoopa& operator=(const CDaLoopa&) = delete;

    // Fills the analysis window: type 1 a squared sine, anything else a
    // Blackman window over frameSize (not frameSize - 1) points.
    void MakeWindow(int type);
    // Estimates the tempo of audio[0 ... numSamples - 1].
    void Analyse(const float* audio);
    // The estimate folded into [50, 180] BPM (stored back); 0 when none.
    float GetTempo();

    int GetNumBands() const { return numBands; }
    int GetNumFrames() const { return numFrames; }
    // Phase of the winning band's period, in samples.
    int GetLagSamples() const { return lagSamples; }
    float GetBandScore(int band) const;

private:
    CDaLoopa() = default;
    void Release();

    int numBands = 0;
    int frameSize = 0;
    int hop = 0;
    int historyLength = 4;
    int numSamples = 0;
    int numFrames = 0;
    int lagSamples = 0;
    int sampleRate = 0;
    COnset* bands[3] = {nullptr, nullptr, nullptr};
    CvynfFFT_If* fft = nullptr;
    float* window = nullptr;      // frameSize floats
    float* frame = nullptr;       // frameSize floats
    float bandScores[3] = {0.0f, 0.0f, 0.0f};
    float* bandCurves[3] = {nullptr, nullptr, nullptr}; // numFrames floats each
    float binHz = 0.0f;
    float tempo = 0.0f;
};
