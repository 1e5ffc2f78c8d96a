#include "beattracker/CChroma.h"

#include "vectorlib/vynf.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace
{

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Samples of the channel mean taken into the ring at a time.
constexpr int kMixChunk = 1024;
// The input buffer keeps at least this many floats whatever the frame size.
constexpr int kMinInputLength = 32768;
// Frames below this size at a rate under 44.1 kHz.
constexpr int kBaseFrameSize = 4096;
// Hop in seconds (1024 samples at 44.1 kHz).
constexpr double kHopSeconds = 0.02322;
// Band edges, in bins, of the peak threshold (the last edge is half the frame).
constexpr int kNumBandEdges = 9;
constexpr int kBandEdges[kNumBandEdges - 1] = {0, 28, 60, 100, 158, 254, 440, 800};
// Minimum height of a peak over its neighbours, and of each neighbour over
// the next one out.
constexpr float kPeakMargin = 0.001f;
constexpr int kLowestOctave = 3;
constexpr int kHighestOctave = 8;

int FrameSizeForRate(int sampleRate)
{
    const int r = static_cast<int>(static_cast<double>(sampleRate) / 44100.0 + 0.00001);
    if (r >= 1)
    {
        const int factor = vynfNextPowerOfTwo(r);
        if (factor > CChroma::kMaxFrameSize / kBaseFrameSize)
            return CChroma::kMaxFrameSize * 2;  // beyond what the analysis supports
        return kBaseFrameSize * factor;
    }
    if (sampleRate < 11025)
        return 512;
    if (sampleRate < 22050)
        return 1024;
    return 2048;
}

// The phase that the bound PhasePerm gives bin k of a packed spectrum. Only
// the few bins that pass every magnitude test need a phase, so they are taken
// one at a time; going through the same slot keeps each vector level's value
// exact, bin 0 (which PhasePerm fixes) included.
float BinPhase(const float* spectrum, int k)
{
    alignas(32) float out[2] = {0.0f, 0.0f};
    if (k == 0)
    {
        vynfFunctionTable.PhasePerm(out, spectrum, 1);
        return out[0];
    }
    alignas(32) const float pair[4] = {0.0f, 0.0f, spectrum[2 * k], spectrum[2 * k + 1]};
    vynfFunctionTable.PhasePerm(out, pair, 2);
    return out[1];
}

} // namespace

CChroma::CChroma(int sampleRate_, int numChannels_)
    : sampleRate(sampleRate_),
      numChannels(numChannels_),
      frameSize(FrameSizeForRate(sampleRate_)),
      hop(static_cast<int>(static_cast<double>(sampleRate_) * kHopSeconds + 0.5))
{
    vynfInit(-1);
}

int CChroma::CreateInstance(CChroma** pp, int sampleRate, int numChannels)
{
    if (pp == nullptr)
        return kVynErrInvalidArgument;
    *pp = nullptr;
    if (numChannels < 1 || sampleRate < 1)
        return kVynErrInvalidArgument;
    if (static_cast<double>(sampleRate) * kHopSeconds + 0.5 < 1.0 || FrameSizeForRate(sampleRate) > kMaxFrameSize)
        return kVynErrInvalidArgument;

    CChroma* chroma = new (std::nothrow) CChroma(sampleRate, numChannels);
    if (chroma == nullptr)
        return kVynErrMemory;
    try
    {
        chroma->Allocate();
    }
    catch (const std::bad_alloc&)
    {
        delete chroma;
        return kVynErrMemory;
    }
    if (chroma->ring == nullptr || chroma->fft == nullptr)
    {
        delete chroma;
        return kVynErrMemory;
    }
    chroma->Reset();
    *pp = chroma;
    return kVynErrNone;
}

void CChroma::Allocate()
{
    // Every array starts zeroed: small frames read threshold bands past the
    // spectrum's end otherwise.
    const int inputLength = std::max(kMinInputLength, frameSize);
    input = vynfFunctionTable.Alloc(inputLength);
    vynfFunctionTable.Zero(input, inputLength);
    float** halves[] = {&accumulated, &magnitude};
    for (float** array : halves)
    {
        *array = vynfFunctionTable.Alloc(frameSize);
        vynfFunctionTable.Zero(*array, frameSize);
    }
    // As long as input: the two swap roles after every frame.
    previousSpectrum = vynfFunctionTable.Alloc(inputLength);
    vynfFunctionTable.Zero(previousSpectrum, inputLength);
    mix = vynfFunctionTable.Alloc(kMixChunk);
    vynfFunctionTable.Zero(mix, kMixChunk);

    if (CRingBuffer::CreateInstance(&ring, 2 * std::max(frameSize, kBaseFrameSize)) != kVynErrNone)
        ring = nullptr;
    if (vynfFunctionTable.CreateFft(&fft, frameSize, 1, CvynfFFT_If::kHann) != kVynErrNone)
        fft = nullptr;
}

CChroma::~CChroma()
{
    float** arrays[] = {&input, &accumulated, &magnitude, &previousSpectrum, &mix};
    for (float** array : arrays)
        vynfFunctionTable.Free(array);
    CRingBuffer::DestroyInstance(&ring);
    if (fft != nullptr)
        vynfFunctionTable.DestroyFft(&fft);
}

int CChroma::Reset()
{
    frameCount = 0;
    const int half = frameSize / 2;
    vynfFunctionTable.Zero(accumulated, half);
    // Past frameSize both stay zero from their allocation.
    vynfFunctionTable.Zero(previousSpectrum, frameSize);
    vynfFunctionTable.Zero(input, frameSize);
    std::fill(std::begin(lastChroma), std::end(lastChroma), 0.0f);
    ring->Reset();
    return kVynErrNone;
}

int CChroma::Process(float** channels, int n)
{
    if (channels == nullptr || n < 0)
        return kVynErrInvalidArgument;
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] == nullptr)
            return kVynErrInvalidArgument;
    if (n == 0)
        return kVynErrNone;

    const float scale = 1.0f / static_cast<float>(numChannels);
    int done = 0;
    while (done < n)
    {
        // The ring never takes more than it has room for: every complete
        // frame is analysed before the next piece goes in, so the result does
        // not depend on how the caller blocks its audio.
        const int room = ring->size - 1 - ring->GetFillLevel();
        const int chunk = std::min({n - done, room, kMixChunk});
        const float* first = channels[0] + done;
        std::copy(first, first + chunk, mix);
        for (int c = 1; c < numChannels; ++c)
        {
            const float* src = channels[c] + done;
            for (int i = 0; i < chunk; ++i)
                mix[i] += src[i];
        }
        if (numChannels > 1)
            for (int i = 0; i < chunk; ++i)
                mix[i] *= scale;
        ring->Write(mix, chunk);
        while (ring->GetFillLevel() >= frameSize)
            ComputeFrame(frameSize);
        done += chunk;
    }
    return kVynErrNone;
}

void CChroma::ComputeFrame(int n)
{
    n = std::min(n, frameSize);
    if (n < 1)
        return;
    const int half = frameSize / 2;
    const float rate = static_cast<float>(sampleRate);
    const float nyquist = rate / 2.0f;
    const float maxDeviation = nyquist * 0.5f / static_cast<float>(half - 1);  // hertz, half a bin
    int edges[kNumBandEdges];
    for (int b = 0; b < kNumBandEdges - 1; ++b)
        edges[b] = std::min(kBandEdges[b], half);
    edges[kNumBandEdges - 1] = half;

    // A whole frame that lies in one piece in the ring is transformed where
    // it is; otherwise it is copied out (and zero-padded) first. The frame's
    // start then moves on by one hop either way.
    const bool inOnePiece = n == frameSize && ring->readPos + frameSize <= ring->size;
    if (inOnePiece)
    {
        fft->Forward(input, ring->data + ring->readPos);
        ring->Skip(hop);
    }
    else
    {
        ring->Read(input, n);
        std::fill(input + n, input + frameSize, 0.0f);
        fft->Forward(input, input);
        ring->Skip(hop - frameSize);
    }
    vynfFunctionTable.MagnitudePerm(magnitude, input, half);

    // The spectrum's mean and every band's, added in the order Mean adds, so
    // the values are Mean's exactly; the sums run side by side in one pass
    // instead of one long chain of additions after another.
    float bandMeans[kNumBandEdges - 1] = {};
    float total = 0.0f;
    for (int b = 0; b < kNumBandEdges - 1; ++b)
    {
        const int from = edges[b];
        const int to = edges[b + 1];
        if (from >= to)
            continue;
        // The first band's threshold takes all its bins, every later one's
        // leaves out its last bin.
        const int count = b == 0 ? to - from : to - from - 1;
        float bandSum = 0.0f;
        int i = from;
        for (; i < from + count; ++i)
        {
            total += magnitude[i];
            bandSum += magnitude[i];
        }
        for (; i < to; ++i)
            total += magnitude[i];
        if (count >= 1)
            bandMeans[b] = bandSum / static_cast<float>(count);
    }
    const float meanAll = total / static_cast<float>(half);

    const float* const m = magnitude;
    const float hopF = static_cast<float>(hop);
    // A bin over the threshold counts when it stands above its neighbours and
    // its phase agrees. Most bins fail the threshold, and the phase test, the
    // costly one, runs last, for the few peaks alone.
    auto stablePeak = [&](int i) {
        if (i >= 2 && i <= half - 3
            && !(m[i] - m[i - 1] >= kPeakMargin && m[i] - m[i + 1] >= kPeakMargin
                 && m[i - 1] - m[i - 2] >= kPeakMargin && m[i + 1] - m[i + 2] >= kPeakMargin))
            return false;
        if (!(m[i] > 0.0f && frameCount > 0))
            return true;
        // The phase advance since the last frame must put the bin's
        // instantaneous frequency within half a bin of the bin.
        const float expected = kTwoPi * hopF * static_cast<float>(i) / static_cast<float>(frameSize);
        const float y = BinPhase(input, i) - BinPhase(previousSpectrum, i) - expected;
        const float u = y + kPi;
        const float wrapped = u + kTwoPi * std::floor(-u / kTwoPi) + kPi;
        const float instantaneous = (expected + wrapped) * rate / (kTwoPi * hopF);
        const float binFrequency = nyquist * static_cast<float>(i) / static_cast<float>(half - 1);
        return !(std::fabs(instantaneous - binFrequency) > maxDeviation);
    };

    float* const sum = accumulated;
    for (int b = 0; b < kNumBandEdges - 1; ++b)
    {
        const int from = edges[b];
        const int to = edges[b + 1];
        if (from >= to)
            continue;
        const float threshold = std::max(meanAll, bandMeans[b]);
        for (int i = from; i < to; ++i)
        {
            float v = m[i];
            if (v < threshold || !stablePeak(i))
                v = 0.0f;
            sum[i] += v;
        }
    }

    // This spectrum is the next frame's previous one; the old buffer takes
    // the next frame.
    std::swap(input, previousSpectrum);
    ++frameCount;
}

void CChroma::GetPitchBins(int pitchClass, int octave, int* lo, int* hi) const
{
    const double reference = 440.0 * std::pow(2.0, -4.75);  // C0, 16.35 Hz
    const double low = std::pow(2.0, -1.0 / 24.0);
    const double high = std::pow(2.0, 1.0 / 24.0);
    const double half = static_cast<double>(frameSize / 2);
    const double f = std::pow(2.0, (1200.0 * octave + 100.0 * pitchClass) / 1200.0) * reference;
    const double binsPerHertz = static_cast<double>(frameSize) / static_cast<double>(sampleRate);
    *lo = std::max(0, static_cast<int>(std::min(low * f * binsPerHertz + 0.5, half)) - 1);
    *hi = static_cast<int>(std::min(high * f * binsPerHertz + 0.5, half)) - 1;
}

int CChroma::GetChroma(float* out)
{
    if (out == nullptr)
        return kVynErrInvalidArgument;
    if (frameCount < 1)
    {
        std::copy(std::begin(lastChroma), std::end(lastChroma), out);
        return kVynErrNone;
    }
    std::fill(out, out + kNumPitchClasses, 0.0f);
    while (ring->GetFillLevel() >= frameSize)
        ComputeFrame(frameSize);
    const int remaining = ring->GetFillLevel();
    if (remaining > 0)
        ComputeFrame(remaining);

    const int half = frameSize / 2;
    const float scale = 1.0f / static_cast<float>(frameCount);
    for (int i = 0; i < half; ++i)
    {
        const float mean = accumulated[i] * scale;
        accumulated[i] = mean * mean;
    }

    for (int p = 0; p < kNumPitchClasses; ++p)
    {
        for (int octave = kLowestOctave; octave <= kHighestOctave; ++octave)
        {
            int lo = 0, hi = -1;
            GetPitchBins(p, octave, &lo, &hi);
            for (int k = lo; k <= hi; ++k)
                out[p] += accumulated[k];
        }
        out[p] = std::sqrt(out[p]);
    }

    const float largest = *std::max_element(out, out + kNumPitchClasses);
    if (largest > 0.0f)
        for (int p = 0; p < kNumPitchClasses; ++p)
            out[p] = out[p] / largest;

    std::copy(out, out + kNumPitchClasses, lastChroma);
    Reset();
    return kVynErrNone;
}
