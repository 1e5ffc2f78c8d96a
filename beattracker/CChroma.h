#pragma once
// The pitch-class profile (chroma) of a stretch of audio, built while the
// audio streams through. The channel mean is cut into Hann-windowed FFT
// frames (4096 samples with a hop of 1024 at 44.1 kHz); per frame only the
// stable spectral peaks survive: bins above a band-wise threshold whose
// phase advance agrees with their bin frequency and that stand above their
// neighbours. GetChroma sums the surviving energy per pitch class over the
// octaves 3 to 8, normalises the profile to a maximum of 1 and starts a new
// stretch.
//
// The downbeat estimator owns one and asks for a profile per onset interval.
// One thread at a time; nothing locks. Destroy it through DestroyInstance of
// beattracker/PulsorParts.h.

struct CRingBuffer;
class CvynfFFT_If;

class CChroma
{
public:
    static constexpr int kNumPitchClasses = 12;
    // The largest FFT frame this analysis supports (rates up to about 749 kHz).
    static constexpr int kMaxFrameSize = 65536;

    // *pp = a new analyser for numChannels channels at sampleRate hertz.
    // kVynErrInvalidArgument (with *pp null) for a null pp, fewer than one
    // channel, or a sample rate whose hop is below one sample (under 22 Hz)
    // or whose frame would exceed kMaxFrameSize; kVynErrMemory (with nothing
    // left allocated) when an allocation or the ring or FFT creation fails.
    static int CreateInstance(CChroma** pp, int sampleRate, int numChannels);

    virtual ~CChroma();
    CChroma(const CChroma&) = delete;
    CChroma& operator=(const CChroma&) = delete;

    // Takes n samples of every channel (one pointer per channel) and
    // analyses every complete frame. Any block size gives the same result.
    // 0; kVynErrInvalidArgument for a null channels array or n < 0.
    int Process(float** channels, int n);

    // out = the 12 pitch classes (C = 0 ... B = 11) of everything fed since
    // the last call, the largest 1 (all 0 for silence), and the analysis
    // starts afresh. With no complete frame fed since the last call the
    // profile is all 0. kVynErrInvalidArgument for a null out.
    int GetChroma(float* out);

    // Forgets all audio and accumulated energy; 0.
    int Reset();

    // FFT length and hop in samples (4096 and 1024 at 44.1 kHz).
    int GetFrameSize() const { return frameSize; }
    int GetHop() const { return hop; }

    // Inclusive FFT bin range [*lo, *hi] that the pitch class (0 ... 11) of
    // the octave (3 ... 8) sums at this analyser's rate and frame size; the
    // class is empty when *hi < *lo.
    void GetPitchBins(int pitchClass, int octave, int* lo, int* hi) const;

private:
    CChroma(int sampleRate, int numChannels);
    void Allocate();
    void ComputeFrame(int n);

    int sampleRate;
    int numChannels;
    int frameSize;
    int hop;
    int frameCount = 0;  // frames analysed since the last profile
    float lastChroma[kNumPitchClasses] = {};
    float* input = nullptr;          // max(32768, frameSize): the frame being transformed
    float* accumulated = nullptr;    // frameSize (first half used): surviving magnitudes
    float* magnitude = nullptr;      // frameSize (first half used)
    float* previousSpectrum = nullptr;  // frameSize: the last frame's packed spectrum, for its phases
    float* mix = nullptr;            // 1024: channel mean on its way into the ring
    CRingBuffer* ring = nullptr;
    CvynfFFT_If* fft = nullptr;
};
