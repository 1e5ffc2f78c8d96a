#include "beattracker/CBassIntensity.h"

#include "beattracker/CParametricEqIf.h"
#include "vectorlib/vynf.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace
{

constexpr float kQ = 0.70710677f;  // 1/sqrt(2): a maximally flat low-pass
constexpr float kMinFrequency = 10.0f;
constexpr float kMaxFrequency = 20000.0f;
constexpr double kSilentEnergy = 1e-35;  // below this a window counts as silent
// Longest window, in samples, the running sum supports.
constexpr int kMaxWindowLength = 1 << 24;
// The mirrored start lets the window's span in the ring reach two samples
// beyond the window itself.
constexpr int kRingSlack = 3;

} // namespace

CBassIntensity::CBassIntensity(int sampleRate_, int numChannels_)
    : sampleRate(sampleRate_), numChannels(numChannels_)
{
    vynfInit(-1);
}

int CBassIntensity::CreateInstance(CBassIntensity** pp, int sampleRate, int numChannels, float frequency,
                                   float windowSeconds)
{
    if (pp == nullptr)
        return kVynErrInvalidArgument;
    *pp = nullptr;
    if (numChannels < 1 || sampleRate < 1 || !(frequency >= kMinFrequency && frequency <= kMaxFrequency))
        return kVynErrInvalidArgument;
    const double window = static_cast<double>(sampleRate) * static_cast<double>(windowSeconds) + 0.5;
    if (!(window >= 2.0 && window < static_cast<double>(kMaxWindowLength)))
        return kVynErrInvalidArgument;

    CBassIntensity* bass = new (std::nothrow) CBassIntensity(sampleRate, numChannels);
    if (bass == nullptr)
        return kVynErrMemory;
    bass->windowLength = static_cast<int>(window);
    int result = kVynErrNone;
    try
    {
        bass->input = vynfFunctionTable.Alloc(kMaxChunk);
        vynfFunctionTable.Zero(bass->input, kMaxChunk);
        if (CParametricEqIf::CreateInstance(&bass->equaliser, static_cast<float>(sampleRate), 1)
            != CParametricEqIf::kEqOk)
            result = kVynErrMemory;
        else if (bass->equaliser->SetType(CParametricEqIf::kLowPass2) != CParametricEqIf::kEqOk
                 || bass->equaliser->SetParam(CParametricEqIf::kParamFrequency, frequency) != CParametricEqIf::kEqOk
                 || bass->equaliser->SetParam(CParametricEqIf::kParamQ, kQ) != CParametricEqIf::kEqOk)
            result = kVynErrInvalidArgument;
        else if (CRingBuffer::CreateInstance(&bass->ring, bass->windowLength + kRingSlack) != kVynErrNone)
            result = kVynErrMemory;
    }
    catch (const std::bad_alloc&)
    {
        result = kVynErrMemory;
    }
    if (result != kVynErrNone)
    {
        delete bass;
        return result;
    }
    bass->Reset();
    *pp = bass;
    return kVynErrNone;
}

CBassIntensity::~CBassIntensity()
{
    vynfFunctionTable.Free(&input);
    if (equaliser != nullptr)
        CParametricEqIf::DestroyInstance(&equaliser);
    CRingBuffer::DestroyInstance(&ring);
}

int CBassIntensity::SetOnsets(const int* positions, int numPositions_, float* values_, int numValues_)
{
    if (positions == nullptr || values_ == nullptr || numPositions_ < 0 || numValues_ < 0)
        return kVynErrInvalidArgument;
    onsetPositions = positions;
    numPositions = numPositions_;
    values = values_;
    numValues = numValues_;
    return kVynErrNone;
}

int CBassIntensity::SetRange(int length, int start, int firstOnset_)
{
    if (length < 0 || start < 0 || firstOnset_ < 0)
        return kVynErrInvalidArgument;
    segmentStart = start;
    firstOnset = firstOnset_;
    currentOnset = firstOnset_;
    segmentLength = length;
    return kVynErrNone;
}

int CBassIntensity::Reset()
{
    energy = 0.0;
    processed = 0;
    primed = 0;
    offset = 0;
    currentOnset = 0;
    vynfFunctionTable.Zero(input, kMaxChunk);
    ring->Reset();
    equaliser->Reset();
    return kVynErrNone;
}

std::int64_t CBassIntensity::NextDue() const
{
    if (onsetPositions == nullptr || currentOnset < 0 || currentOnset >= numPositions)
        return INT64_MAX;
    return static_cast<std::int64_t>(onsetPositions[currentOnset]) - segmentStart + offset;
}

void CBassIntensity::EmitIfDue(int t)
{
    if (t < NextDue())
        return;
    // The window's level is needed at onsets only, not at every sample.
    const float value = energy > kSilentEnergy ? static_cast<float>(std::sqrt(std::fabs(energy / windowLength))) : 0.0f;
    const int index = currentOnset - firstOnset;
    if (index >= 0 && index < numValues)
        values[index] = value;
    ++currentOnset;
}

int CBassIntensity::Process(float** channels, int n)
{
    if (channels == nullptr || n < 0)
        return kVynErrInvalidArgument;
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] == nullptr)
            return kVynErrInvalidArgument;
    // Pieces of kMaxChunk keep the equaliser's noise in step (the table
    // length divides the chunk), so long blocks give what short ones give.
    for (int start = 0; start < n; start += kMaxChunk)
    {
        const int result = ProcessChunk(channels, start, std::min(kMaxChunk, n - start));
        if (result != kVynErrNone)
            return result;
    }
    return kVynErrNone;
}

template <int kFilter>
float CBassIntensity::Filtered(CParametricEqIf::Section& q, int i)
{
    if constexpr (kFilter == kFilterWithNoise)
        return CParametricEqIf::Step<true>(q, i, input[i]);
    else if constexpr (kFilter == kFilterWithoutNoise)
        return CParametricEqIf::Step<false>(q, i, input[i]);
    else
        return input[i];
}

template <int kFilter>
void CBassIntensity::SlideWindow(CParametricEqIf::Section& section, int from, int n)
{
    // A local copy: the filter memory can then stay in registers, as the
    // window's stores cannot reach it.
    CParametricEqIf::Section q = section;
    const int fl = windowLength / 2;        // floor(windowLength / 2)
    const int ce = windowLength - fl;       // ceil(windowLength / 2)
    const int mask = ring->mask;
    float* data = ring->data;
    int readPos = ring->readPos;
    int writePos = ring->writePos;
    const int first = from;
    int i = from;
    // Only EmitIfDue moves to the next onset, so its moment is looked up
    // again only after one is stored.
    std::int64_t due = NextDue();
    while (i < n)
    {
        // A run of samples over which the window's read direction, whether
        // it still takes new samples, and the absence of a due onset stay
        // the same, so that the loop over it carries no decisions. Each
        // sample still takes its old value out and its new one in, in that order.
        const std::int64_t t = static_cast<std::int64_t>(processed) + (i - first);
        std::int64_t run = n - i;
        const bool mirroredStart = t - fl <= 0;
        if (mirroredStart)
            run = std::min<std::int64_t>(run, fl - t + 1);
        const bool takesInput = ce + t < segmentLength;
        if (takesInput)
            run = std::min<std::int64_t>(run, segmentLength - ce - t);
        const bool emits = t >= due;
        run = emits ? 1 : std::min(run, due - t);

        const int readStep = mirroredStart ? -1 : 1;
        const int end = i + static_cast<int>(run);
        if (takesInput)
        {
            for (; i < end; ++i)
            {
                const float s = data[readPos];
                readPos = (readPos + readStep) & mask;
                energy -= static_cast<double>(s) * static_cast<double>(s);
                const float x = Filtered<kFilter>(q, i);
                data[writePos] = x;
                writePos = (writePos + 1) & mask;
                energy += static_cast<double>(x) * static_cast<double>(x);
            }
        }
        else
        {
            // Past the segment's end the window mirrors what it already holds.
            for (; i < end; ++i)
            {
                const float s = data[readPos];
                readPos = (readPos + readStep) & mask;
                energy -= static_cast<double>(s) * static_cast<double>(s);
                // The low-pass still takes every sample, for its memory.
                Filtered<kFilter>(q, i);
                const float x = data[writePos];
                writePos = (writePos - 1) & mask;
                energy += static_cast<double>(x) * static_cast<double>(x);
            }
        }
        if (emits)
        {
            EmitIfDue(static_cast<int>(t));
            due = NextDue();
        }
    }
    ring->readPos = readPos;
    ring->writePos = writePos;
    section = q;
}

int CBassIntensity::ProcessChunk(float** channels, int start, int n)
{
    std::copy(channels[0] + start, channels[0] + start + n, input);
    for (int c = 1; c < numChannels; ++c)
    {
        const float* src = channels[c] + start;
        for (int i = 0; i < n; ++i)
            input[i] += src[i];
    }
    if (numChannels > 1)
    {
        const float scale = 1.0f / static_cast<float>(numChannels);
        for (int i = 0; i < n; ++i)
            input[i] *= scale;
    }
    // Once the window is primed and the low-pass has stopped gliding, the
    // filter runs inside the window's loop below, so that its recursion and
    // the window's running sum, two serial chains, overlap.
    CParametricEqIf::Section section {};
    if (primed != 0 && equaliser->GetSettledSection(&section))
    {
        if (section.noise != nullptr)
            SlideWindow<kFilterWithNoise>(section, 0, n);
        else
            SlideWindow<kFilterWithoutNoise>(section, 0, n);
        equaliser->SetSectionMemory(section.s1, section.s2);
        processed += n;
        return kVynErrNone;
    }
    float* mono[] = {input};
    const int filtered = equaliser->Process(mono, mono, n);
    if (filtered != CParametricEqIf::kEqOk)
        return filtered;

    int i = 0;
    if (primed == 0)
    {
        const int half = windowLength / 2;
        const int buffered = ring->GetFillLevel();
        if (buffered + n < half)
        {
            for (int j = 0; j < n; ++j)
                energy += static_cast<double>(input[j]) * static_cast<double>(input[j]);
            ring->Write(input, n);
            return kVynErrNone;
        }
        // The first half window counts twice, as if the segment's start were
        // mirrored in front of it.
        const int k = half - buffered;
        for (int j = 0; j < k; ++j)
            energy += static_cast<double>(input[j]) * static_cast<double>(input[j]);
        energy *= 2.0;
        ring->Write(input, k);
        offset = half;
        ring->readPos = ring->writePos;
        if (onsetPositions != nullptr && currentOnset >= 0 && currentOnset < numPositions
            && static_cast<std::int64_t>(onsetPositions[currentOnset]) == static_cast<std::int64_t>(segmentStart) - offset)
        {
            const int index = currentOnset - firstOnset;
            if (index >= 0 && index < numValues)
                values[index] = static_cast<float>(std::sqrt(std::fabs(energy / windowLength)));
            ++currentOnset;
        }
        primed = 1;
        i = k;
    }

    CParametricEqIf::Section unused {};
    SlideWindow<kFiltered>(unused, i, n);
    processed += n - i;
    return kVynErrNone;
}
