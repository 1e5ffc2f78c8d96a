#include "baranalyser/Quentor.h"

#include <arpa/inet.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "vectorlib/CvynfFFT_If.h"
#include "vectorlib/vynfErrors.h"
#include "vectorlib/vynfFunctionTable.h"
#include "vectorlib/vynfMemory.h"

namespace
{
constexpr int kFrameSamples = 16384;      // input samples per frame
constexpr int kHopSamples = 2048;         // input samples between frame starts
constexpr int kDecimation = 4;            // every fourth input sample is kept
constexpr int kFftLength = kFrameSamples / kDecimation; // 4096 decimated samples
constexpr int kNumBins = kFftLength / 2;  // magnitude bins kept (no Nyquist bin)
constexpr float kInternalRateHz = 11025.0f; // the rate the feature constants assume
constexpr int kFrameGrowth = 2000;        // frames by which the store grows
constexpr int kFrameCentre = 2048;        // decimated samples from a frame's start to its centre
constexpr int kDecimatedHop = kHopSamples / kDecimation;
// The mono line holds two frames, so that it is compacted once every few frames.
constexpr int kMonoLineLength = 2 * kFftLength;
static_assert(kHopSamples % kDecimation == 0, "frames start on the decimation grid");
// Frames a decimated value can lie in.
constexpr int kOverlappingFrames = kFftLength / kDecimatedHop;
static_assert(kOverlappingFrames == 8, "one level sum per frame a value lies in");
constexpr double kTwoPi = 6.2831854820251465;

// Big-endian 32-bit words. The block is read and written through byte pointers with memcpy, so it needs
// no particular alignment; the network byte order functions do the swapping.
uint32_t LoadBE32(const unsigned char* p)
{
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return ntohl(word);
}

void StoreBE32(unsigned char* p, uint32_t v)
{
    const uint32_t word = htonl(v);
    std::memcpy(p, &word, sizeof word);
}

uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float BitsFloat(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}
} // namespace

int QuentorIf::CreateInstance(QuentorIf** pp, float sampleRate, int numChannels)
{
    if (pp == nullptr)
        return kQuentorErrInvalidArgument;
    *pp = nullptr;
    try
    {
        auto* analyser = new vynquentor::Quentor();
        *pp = analyser;
        return analyser->Init(sampleRate, numChannels);
    }
    catch (const std::bad_alloc&)
    {
        if (*pp != nullptr)
            DestroyInstance(pp);
        return kQuentorErrMemory;
    }
}

int QuentorIf::DestroyInstance(QuentorIf** pp)
{
    if (pp == nullptr || *pp == nullptr)
        return kQuentorErrInvalidArgument;
    delete *pp;
    *pp = nullptr;
    return 0;
}

int QuentorIf::GetVersion(int part)
{
    switch (part)
    {
    case 0:
        return 1;
    case 3:
        return -1;
    default:
        return 0;
    }
}

namespace vynquentor
{
void* Quentor::operator new(std::size_t size)
{
    return vynfAllocAligned(static_cast<int>(size), static_cast<int>(alignof(Quentor)));
}

void Quentor::operator delete(void* p)
{
    vynfFree(p);
}

Quentor::Quentor()
{
    vynfInit(-1);
    ReleaseParts();
}

Quentor::~Quentor()
{
    ReleaseParts();
}

void Quentor::ReleaseParts()
{
    initialised = false;
    if (fft != nullptr)
        vynfFunctionTable.DestroyFft(&fft);
    fft = nullptr;
    mfcc.reset();
    bassEnergy.reset();
    rms.reset();
    novelty1.reset();
    novelty2.reset();
    novelty3.reset();
}

int Quentor::Init(float rate, int channels)
{
    if (!(rate > 0.0f) || !std::isfinite(rate) || channels < 1 || channels > kVynMaxChannels)
        return kQuentorErrInvalidArgument;
    ReleaseParts();
    preAnalysed = false;
    processed = false;
    preAnalysisClosed = false;
    frameIndex = 0;

    sampleRate = rate;
    numChannels = channels;
    decimation = static_cast<float>(kDecimation);
    blockSize = kFrameSamples;
    hopSize = kHopSamples;
    internalRate = kInternalRateHz;
    frameTimeOffset = kFrameCentre;

    // Symmetric Hann: w[0] = w[4095] = 0.
    window.Allocate(1, kFftLength);
    for (int i = 0; i < kFftLength; ++i)
    {
        const float angle = static_cast<float>(i * kTwoPi / (kFftLength - 1));
        const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
        window.rows[0][i] = (1.0f - c) * 0.5f;
    }

    monoStart = 0;
    monoCount = 0;
    heldInput = 0;
    std::fill(std::begin(levelSums), std::end(levelSums), 0.0f);

    mfcc = std::make_unique<MFCC>(kNumBins, static_cast<float>(kDecimation), kInternalRateHz);
    bassEnergy = std::make_unique<LogBassEnergy>(kNumBins, kInternalRateHz);
    rms = std::make_unique<RMS>(kFftLength, kInternalRateHz);

    numDims = mfcc->GetNumDims() + bassEnergy->GetNumDims() + rms->GetNumDims();
    featureVector.Allocate(1, numDims);
    frameGrowth = kFrameGrowth;
    frames.Init(frameGrowth, frameGrowth, numDims);

    monoLine.Allocate(1, kMonoLineLength);
    monoFrame.Allocate(1, kFrameSamples);

    const int fftCode = vynfFunctionTable.CreateFft(&fft, kFftLength, 1, CvynfFFT_If::kRectangular);
    if (monoLine.rows == nullptr)
    {
        ReleaseParts();
        return kQuentorErrMemory;
    }
    if (fftCode != 0 || fft == nullptr)
        return kQuentorErrNotReady;
    initialised = true;
    return 0;
}

// The channel sum at half level, whatever the channel count: each value is
// (((0 + x0) + x1) + ...) / (2 mixGain), added in channel order.
void Quentor::AppendDecimatedMix(float* const* channels, int from, int n)
{
    if (monoStart + monoCount + (n + kDecimation - 1) / kDecimation > kMonoLineLength)
    {
        float* line = monoLine.rows[0];
        std::memmove(line, line + monoStart, sizeof(float) * static_cast<size_t>(monoCount));
        monoStart = 0;
    }
    float* out = monoLine.rows[0] + monoStart + monoCount;
    const float scale = 1.0f / (2.0f * mixGain);
    // The first kept sample: the frame starts on the grid, so heldInput
    // gives the phase.
    const int first = (kDecimation - heldInput % kDecimation) % kDecimation;
    int written = 0;
    if (numChannels == 2)
    {
        const float* a = channels[0] + from;
        const float* b = channels[1] + from;
        for (int i = first; i < n; i += kDecimation)
            out[written++] = ((0.0f + a[i]) + b[i]) * scale;
    }
    else
    {
        for (int i = first; i < n; i += kDecimation)
        {
            float sum = 0.0f;
            for (int c = 0; c < numChannels; ++c)
                sum += channels[c][from + i];
            out[written++] = sum * scale;
        }
    }
    // Value p of the current frame lies in the frames 0 ... p / hop from
    // the current one; the others get +0, which leaves their sums as they are.
    for (int i = 0; i < written; ++i)
    {
        const float v = out[i];
        const float square = v * v;
        const int lastFrame = (monoCount + i) / kDecimatedHop;
        for (int k = 0; k < kOverlappingFrames; ++k)
            levelSums[k] += k <= lastFrame ? square : 0.0f;
    }
    monoCount += written;
    heldInput += n;
}

void Quentor::FrameStep(float* p, float level)
{
    float* features = featureVector.rows[0];
    features[0] = level;

    fft->Forward(p, p);
    vynfFunctionTable.MagnitudePerm(p, p, kNumBins);
    vynfFunctionTable.MulC_I(p, 1.0f / kNumBins, kNumBins);

    bassEnergy->Process(p, kNumBins);
    bassEnergy->GetValues(features + 1);
    mfcc->Process(p, kNumBins);
    mfcc->GetValues(features + 2);

    // The frame's centre on the decimated time line of the true input rate,
    // so that frames line up with beat times at any rate.
    const double decimatedRate = static_cast<double>(sampleRate) / decimation;
    const double hop = static_cast<double>(hopSize) / decimation;
    const float time = static_cast<float>((hop * frameIndex + frameTimeOffset) / decimatedRate);
    frames.Append(features, time);
    vynfFunctionTable.Zero(features, numDims);
    ++frameIndex;
}

int Quentor::PreProcess(float** channels, int numFrames)
{
    if (!initialised || preAnalysisClosed)
        return kQuentorErrNotReady;
    if (numFrames < 0 || channels == nullptr)
        return kQuentorErrInvalidArgument;
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] == nullptr)
            return kQuentorErrInvalidArgument;

    // A frame is analysed as soon as its last input sample has arrived, so
    // the frames do not depend on how the caller blocks its audio.
    int done = 0;
    for (;;)
    {
        if (heldInput >= blockSize)
        {
            // Windowed on its way out of the mono line, which the next
            // frames still read: the products are those of Mul_I.
            float* frame = monoFrame.rows[0];
            const float* held = monoLine.rows[0] + monoStart;
            const float* w = window.rows[0];
            for (int i = 0; i < kFftLength; ++i)
                frame[i] = held[i] * w[i];
            FrameStep(frame, RMS::LevelOfSum(levelSums[0], kFftLength));
            heldInput -= hopSize;
            monoStart += kDecimatedHop;
            monoCount -= kDecimatedHop;
            std::copy(levelSums + 1, levelSums + kOverlappingFrames, levelSums);
            levelSums[kOverlappingFrames - 1] = 0.0f;
            continue;
        }
        if (done == numFrames)
            break;
        const int take = std::min(numFrames - done, blockSize - heldInput);
        AppendDecimatedMix(channels, done, take);
        done += take;
    }
    return 0;
}

int Quentor::FinishPreAnalysis()
{
    if (!initialised)
        return kQuentorErrNotReady;
    if (processed)
        return kQuentorErrAlreadyProcessed;
    if (preAnalysisClosed)
        return kQuentorErrNotReady;

    const int held = heldInput;
    // ceil(held / 4) decimated samples, and one (silent) when nothing is held.
    const int count = static_cast<int>(std::floor(held - 1.0) / kDecimation) + 1;
    float* frame = monoFrame.rows[0];
    vynfFunctionTable.Zero(frame, kFftLength);
    std::memcpy(frame, monoLine.rows[0] + monoStart, sizeof(float) * static_cast<size_t>(std::min(count, monoCount)));
    float level = 0.0f;
    rms->Process(frame, kFftLength);
    rms->GetValues(&level);
    vynfFunctionTable.Mul_I(frame, window.rows[0], count);
    FrameStep(frame, level);

    monoStart = 0;
    monoCount = 0;
    heldInput = 0;
    std::fill(std::begin(levelSums), std::end(levelSums), 0.0f);
    preAnalysisClosed = true;
    preAnalysed = true;
    return 0;
}

int Quentor::GetPreAnalysisDataSize()
{
    if (!preAnalysed)
        return 0;
    const int64_t size = kQuentorPreAnalysisHeaderBytes
                         + static_cast<int64_t>(numDims + 1) * 4 * static_cast<int64_t>(frames.count);
    return size > INT_MAX ? 0 : static_cast<int>(size);
}

void Quentor::GetPreAnalysisData(int* dst)
{
    if (dst == nullptr || GetPreAnalysisDataSize() == 0)
        return;
    header[0] = kQuentorPreAnalysisTag;
    header[1] = static_cast<unsigned>(kQuentorPreAnalysisVersion);
    header[2] = static_cast<unsigned>(frames.count);
    auto* out = reinterpret_cast<unsigned char*>(dst);
    for (unsigned word : header)
    {
        StoreBE32(out, word);
        out += 4;
    }
    for (int i = 0; i < frames.count; ++i)
    {
        const float* values = frames.Entry(i);
        for (int d = 0; d < numDims; ++d)
        {
            StoreBE32(out, FloatBits(values[d]));
            out += 4;
        }
        StoreBE32(out, FloatBits(frames.Time(i)));
        out += 4;
    }
}

int Quentor::SetPreAnalysisData(const int* src, int numBytes)
{
    if (!initialised)
        return kQuentorErrNotReady;
    if (src == nullptr || numBytes < kQuentorPreAnalysisHeaderBytes)
        return kQuentorErrBadPreAnalysisData;

    const auto* in = reinterpret_cast<const unsigned char*>(src);
    const uint32_t tag = LoadBE32(in);
    const uint32_t version = LoadBE32(in + 4);
    const auto count = static_cast<int32_t>(LoadBE32(in + 8));
    const int64_t recordBytes = static_cast<int64_t>(numDims + 1) * 4;
    if (tag != kQuentorPreAnalysisTag || count < 0
        || kQuentorPreAnalysisHeaderBytes + recordBytes * count != static_cast<int64_t>(numBytes))
    {
        preAnalysed = false;
        return kQuentorErrBadPreAnalysisData;
    }

    // The block replaces whatever was analysed before, and no result of the
    // earlier frames may be served against the new ones.
    preAnalysed = false;
    processed = false;
    header[0] = tag;
    header[1] = version;
    header[2] = static_cast<unsigned>(count);
    frames.Init(count + 1, frameGrowth, numDims);
    in += kQuentorPreAnalysisHeaderBytes;
    std::vector<float> record(static_cast<size_t>(numDims));
    for (int i = 0; i < count; ++i)
    {
        for (int d = 0; d < numDims; ++d)
        {
            record[static_cast<size_t>(d)] = BitsFloat(LoadBE32(in));
            in += 4;
        }
        const float time = BitsFloat(LoadBE32(in));
        in += 4;
        frames.Append(record.data(), time);
    }
    frameIndex = count;
    monoStart = 0;
    monoCount = 0;
    heldInput = 0;
    std::fill(std::begin(levelSums), std::end(levelSums), 0.0f);
    preAnalysisClosed = true;
    preAnalysed = true;
    return 0;
}
} // namespace vynquentor
