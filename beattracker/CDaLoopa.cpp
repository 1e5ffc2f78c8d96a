/*
 * Estimates one tempo from a whole buffer of audio. CreateInstance sizes everything from the
 * sample count, frame size and hop, trims the band count to what the Nyquist frequency allows, and
 * builds one COnset and one curve per band, plus a Blackman window that it hands to the FFT.
 * Analyse runs every frame through the FFT into a magnitude spectrum and lets each band turn
 * consecutive spectra into curve values. Each band then scores its curve, and the best band gives
 * period and phase. GetTempo folds the resulting tempo into 50 to 180 BPM.
 */
#include "beattracker/CDaLoopa.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "beattracker/COnset.h"
#include "vectorlib/vynf.h"

namespace
{
constexpr int kMaxBands = 3;
constexpr float kHighBandNyquistHz = 15000.0f;
constexpr float kMidBandNyquistHz = 2200.0f;
constexpr float kLowBandNyquistHz = 200.0f;
constexpr float kMagnitudeFloor = 1e-37f;
constexpr float kSlowestBpm = 50.0f;
constexpr float kFastestBpm = 180.0f;
constexpr double kBaseBpm = 120.0;
constexpr int kWindowBlackman = 2;
} // namespace

int CDaLoopa::CreateInstance(CDaLoopa** pp, int numBandsIn, int frameSizeIn, int hopIn, int numSamplesIn,
                             int sampleRateIn)
{
    if (pp == nullptr)
        return kVynErrInvalidArgument;
    *pp = nullptr;
    if (hopIn < 1 || frameSizeIn < 4 || !vynfIsPowerOfTwo(frameSizeIn) || sampleRateIn < 1)
        return kVynErrInvalidArgument;
    vynfInit(-1);

    // The halving is done in integers first: 44100 gives 22050, which keeps all three bands, while
    // 22050 gives 11025, below 15 kHz, so at most two bands remain.
    const float nyquist = static_cast<float>(sampleRateIn / 2);
    int bandsWanted = std::min(numBandsIn, kMaxBands);
    if (bandsWanted >= 3 && nyquist < kHighBandNyquistHz)
        bandsWanted = 2;
    if (bandsWanted >= 2 && nyquist < kMidBandNyquistHz)
        bandsWanted = 1;
    if (bandsWanted >= 1 && nyquist < kLowBandNyquistHz)
        bandsWanted = 0;

    CDaLoopa* e = new CDaLoopa();
    try
    {
        // A negative numBands ends as zero bands, for which Analyse returns at once.
        e->numBands = std::max(bandsWanted, 0);
        e->frameSize = frameSizeIn;
        e->hop = hopIn;
        e->numSamples = numSamplesIn;
        // Only frames that fit whole are counted: 44100 samples with frames of 4096 and a hop of
        // 1024 give (44100 - 4096) / 1024 = 39 frames, and audio shorter than one frame gives 0.
        e->numFrames = std::max((numSamplesIn - frameSizeIn) / hopIn, 0);
        e->sampleRate = sampleRateIn;
        e->binHz = static_cast<float>(sampleRateIn) / static_cast<float>(frameSizeIn);

        // The window is custom, the one MakeWindow fills below; a failing code is returned as it
        // stands.
        const int code = vynfFunctionTable.CreateFft(&e->fft, frameSizeIn, 1, CvynfFFT_If::kCustom);
        if (code != kVynErrNone)
        {
            delete e;
            return code;
        }
        e->window = static_cast<float*>(vynfAllocAligned(frameSizeIn * static_cast<int>(sizeof(float)), 32));
        e->frame = vynfFunctionTable.Alloc(frameSizeIn);
        vynfFunctionTable.Zero(e->frame, frameSizeIn);
        for (int b = 0; b < e->numBands; ++b)
        {
            e->bands[b] = new COnset(b, e->binHz, e->historyLength, e->numFrames);
            const int curveLength = std::max(e->numFrames, 1);
            e->bandCurves[b] = vynfFunctionTable.Alloc(curveLength);
            vynfFunctionTable.Zero(e->bandCurves[b], curveLength);
        }
        e->MakeWindow(kWindowBlackman);
    }
    catch (...)
    {
        delete e;
        // Anything thrown is passed on after the partly built estimator is deleted.
        throw;
    }
    *pp = e;
    return kVynErrNone;
}

CDaLoopa::~CDaLoopa()
{
    Release();
}

void CDaLoopa::Release()
{
    // This loop runs over all three slots rather than numBands, because the unused slots stay
    // null.
    for (int b = 0; b < kMaxBands; ++b)
    {
        delete bands[b];
        bands[b] = nullptr;
        vynfFunctionTable.Free(&bandCurves[b]);
    }
    if (fft != nullptr)
        vynfFunctionTable.DestroyFft(&fft);
    // The window came from vynfAllocAligned, so it goes back through vynfFree rather than the
    // table's Free.
    vynfFree(window);
    window = nullptr;
    vynfFunctionTable.Free(&frame);
}

void CDaLoopa::MakeWindow(int type)
{
    if (window == nullptr)
        return;
    const double n = static_cast<double>(frameSize);
    for (int i = 0; i < frameSize; ++i)
    {
        if (type == 1)
        {
            // sin^2(pi i / n) equals the periodic Hann window 0.5 - 0.5 cos(2 pi i / n).
            const double s = std::sin(M_PI * i / n);
            window[i] = static_cast<float>(s * s);
        }
        else
        {
            window[i] = static_cast<float>(0.42 - 0.5 * std::cos(2.0 * M_PI * i / n) + 0.08 * std::cos(4.0 * M_PI * i / n));
        }
    }
    if (fft != nullptr)
        fft->SetWindow(window);
}

float CDaLoopa::GetBandScore(int band) const
{
    return band >= 0 && band < numBands ? bandScores[band] : 0.0f;
}

void CDaLoopa::Analyse(const float* audio)
{
    // Cleared first, so every early return leaves GetTempo reporting no tempo.
    tempo = 0.0f;
    if (audio == nullptr || numBands < 1 || fft == nullptr)
        return;

    const int numPairs = frameSize / 2;
    for (int i = 0; i < numFrames; ++i)
    {
        // The offset is taken in 64 bits because i * hop can pass the int range on long audio. The
        // last frame ends at (numFrames - 1) * hop + frameSize, no later than numSamples - hop.
        std::memcpy(frame, audio + static_cast<long long>(i) * hop, static_cast<std::size_t>(frameSize) * sizeof(float));
        fft->Forward(frame, frame);
        // Magnitudes of the frameSize / 2 packed bins overwrite the first half, the upper half is
        // zeroed, and magnitudes below 1e-37 become 0.
        vynfFunctionTable.MagnitudePerm(frame, frame, numPairs);
        vynfFunctionTable.Zero(frame + numPairs, frameSize - numPairs);
        vynfFunctionTable.ThresholdLt_I(frame, kMagnitudeFloor, 0.0f, frameSize);
        // No band sees frame 0; from frame 1 on, frame i's value goes to slot i - 1, so each curve
        // holds numFrames - 1 values.
        if (i > 0)
        {
            for (int b = 0; b < numBands; ++b)
                bandCurves[b][i - 1] = bands[b]->FrameFlux(frame, i);
        }
    }

    for (int b = 0; b < numBands; ++b)
        bandScores[b] = bands[b]->Analyse(bandCurves[b]);

    // The later of equal scores wins; with no positive score the lows stay.
    int best = 0;
    float bestScore = 0.0f;
    for (int b = 0; b < numBands; ++b)
    {
        // Scores 0.4, 0.4 and 0.2 pick band 1; scores 0, -1 and 0 keep band 0.
        if (bandScores[b] > 0.0f && bandScores[b] >= bestScore)
        {
            bestScore = bandScores[b];
            best = b;
        }
    }

    COnset* winner = bands[best];
    // GetPhase is read before ScaleToSamples converts the band's period, and the phase is
    // multiplied by the hop here.
    lagSamples = vynfSaturateToInt(static_cast<double>(winner->GetPhase(bandCurves[best])) * hop);
    winner->ScaleToSamples(numSamples, hop);
    const int period = winner->GetPeriod();
    if (period > 0)
        tempo = static_cast<float>(static_cast<double>(1 << best) * kBaseBpm * sampleRate / period);
}

float CDaLoopa::GetTempo()
{
    // The negated test also catches NaN, which fails every comparison.
    if (!(tempo > 0.0f) || !std::isfinite(tempo))
    {
        tempo = 0.0f;
        return tempo;
    }
    // Halving comes first, then doubling: 400 becomes 200 and then 100, and 30 becomes 60. A value
    // above 180 drops no lower than 90, so the doubling loop never pushes a halved value back over
    // the limit.
    while (tempo > kFastestBpm)
        tempo *= 0.5f;
    while (tempo < kSlowestBpm)
        tempo *= 2.0f;
    return tempo;
}
