#pragma once
// This object watches one frequency band of a magnitude spectrogram for the
// tempo estimator CDaLoopa. Frame by frame it turns the band into an
// onset-strength value (a flux over the last four band spectra, max-filtered
// against the spectrum two frames back); once the whole curve is known it
// finds the curve's strongest autocorrelation lag (the period), scores how
// clearly that period stands out against the best unrelated lag, and finds
// the period's phase by folding the curve.
//
// Bands: 0 = 0 ... 200 Hz, 1 = 800 ... 2200 Hz, anything else 4 ... 15 kHz.
// Curve values and lags are counted in frames until ScaleToSamples converts
// period and phase to samples. All sums are single precision, in index order.
// Allocation failures leave as std::bad_alloc. One thread at a time.

class CAutocorrelation;

class COnset
{
public:
    // band: 0, 1 or 2 (see above); binHz: width of a spectrum bin in Hz;
    // historyLength: band spectra kept (at least 4 are used); numFrames: N,
    // the length of the onset curve.
    COnset(int band, float binHz, int historyLength, int numFrames);
    virtual ~COnset();

    COnset(const COnset&) = delete;
    COnset& operator=(const COnset&) = delete;

    // Pushes this frame's band of the magnitude spectrum and returns the
    // band's onset strength (0 for frameIndex <= 2, while the history fills).
    float FrameFlux(const float* spectrum, int frameIndex);
    // Periodicity ratio of the N-value onset curve (the comb score of the
    // strongest lag over that of the strongest unrelated one); sets the period.
    // Without a usable transform (N < 2) the period stays "none" and 0 is returned.
    float Analyse(const float* curve);
    // Phase in frames of the period found by Analyse; 0 when there is none.
    int GetPhase(const float* curve);
    // Converts period and phase to samples; returns the longest whole number
    // of periods (counted from the phase) that fits into totalLength.
    int ScaleToSamples(int totalLength, int hop);
    // The period (frames, or samples after ScaleToSamples); -1 for none.
    int GetPeriod() const;

    // The band window: bins binStart ... binEnd - 1 of the spectrum.
    int GetBinStart() const { return binStart; }
    int GetBinEnd() const { return binEnd; }
    int GetPhaseValue() const { return phase; }
    // The lags the comb of the last CombScore summed, in the order used.
    int GetCombCount() const { return combCount; }
    const int* GetCombLags() const { return combLags; }

    // Peak picking shared with the tests: appends every strict local maximum
    // of x[i] after the first strict local minimum (i >= 2, i <= n - 2) to
    // lags / values and returns their count; 0 for n < 3.
    static int FindPeaks(int* lags, int n, const float* x, float* values);
    // The lags a comb for the period `lag` sums over a curve of numFrames
    // values: lag / s, ..., lag / 2 (s = ceil(lag / 25)), then lag, 2 lag, ...
    // up to numFrames - 1. Writes at most `capacity` of them to out and
    // returns how many it wrote; 0 for lag < 1.
    static int CombLags(int lag, int numFrames, int* out, int capacity);

private:
    float CombScore();
    void Release();

    int peakCount = 0;
    int binEnd = 0;
    int binStart = 0;
    int historyLength = 0;
    int bandWidth = 0;
    int numFrames = 0;        // N
    int period = 0;
    int candidatePeriod = -1; // lag of the last comb score
    int phase = 0;
    int combCount = 0;        // entries of combLags in use
    int* peakLags = nullptr;  // N
    int* combLags = nullptr;  // N
    CAutocorrelation* autocorr = nullptr; // L = 2 * nextPow2(N)
    float** history = nullptr; // historyLength band spectra, [0] the newest
    float* binFlux = nullptr;  // bandWidth - 2
    float* acf = nullptr;      // L
    float* peakValues = nullptr; // N
    float* folded = nullptr;     // N; accumulates across GetPhase calls
};
