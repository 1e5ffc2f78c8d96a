/*
 * Implements the multichannel biquad equaliser behind CParametricEqIf, including the static create
 * and destroy functions. The setters only retarget glides and raise dirty. Process recomputes
 * coefficients once per sample while NeedsNewCoefficients holds, then hands the rest of the block
 * to FilterSettled. ComputeCoefficients steps the glides and calls SetCoefficients only when the
 * stepped inputs differ bit for bit from the last ones; SetCoefficients builds one normalised
 * coefficient set shared by all channels. Each channel keeps two memory floats in state, and
 * GetSettledSection with SetSectionMemory lets a mono caller run Step in its own loop between
 * Process calls.
 */
#include "beattracker/CParametricEq.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace
{

// Constants as the single-precision values the coefficient formulas use.
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kLn10 = 2.3025851f;
constexpr float kDbPerNeper = 4.3429446f;     // 10 / ln 10, power ratio to decibels
constexpr float kAmplitudeDbToExp = 0.025f;   // A = 10^(g/40): exponent g * 0.025 * ln 10
constexpr float kShelfDbToExp = 0.05f;        // G = 10^(g/20): exponent g * 0.05 * ln 10
// With a zero at -0.12 and a divisor of 1.12 the first-order low-pass has unity DC gain: nb0 + nb1
// = 1.12 * nb0 = 1 - p, which equals the denominator 1 + a1 at z = 1.
constexpr float kLowPass1Scale = 1.12f;
constexpr float kLowPass1Zero = 0.12f;

// Above this angular frequency (0.98 of Nyquist) the cookbook sections lose
// their stability; higher frequencies are filtered as this one.
constexpr float kMaxW0 = 0.98f * kPi;

// Indexed by ParamIndex (frequency, Q, gain); SetParam accepts both ends of each range.
constexpr float kParamDefault[CParametricEqIf::kNumParams] = {1000.0f, 1.0f, 0.0f};
constexpr float kParamMin[CParametricEqIf::kNumParams] = {10.0f, 0.1f, -24.0f};
constexpr float kParamMax[CParametricEqIf::kNumParams] = {20000.0f, 24.0f, 24.0f};

// The classic C-runtime linear congruential generator (seed 1), written out so
// that the noise table is the same on every platform and every thread.
class NoiseGenerator
{
public:
    int Next()
    {
        state = state * 214013u + 2531011u;
        // Keeps bits 16 to 30 of the state, so each value lies in 0 ... 32767.
        return static_cast<int>((state >> 16) & 0x7fffu);
    }

private:
    std::uint32_t state = 1;
};

// Each helper evaluates in double and rounds the result once to float.
float ExpF(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }
float SinF(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float CosF(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float LnF(float x) { return static_cast<float>(std::log(static_cast<double>(x))); }

// Compares bit patterns rather than values: +0 and -0 differ, and a NaN matches a NaN with
// identical bits, which == would not.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

} // namespace

int CParametricEqIf::CreateInstance(CParametricEqIf** pp, float sampleRate, int numChannels)
{
    // A null pp is rejected before anything is written; otherwise *pp is nulled first, so every
    // later failure leaves it null.
    if (pp == nullptr)
        return kEqErrInvalidArgument;
    *pp = nullptr;
    // isfinite rejects NaN and infinities; zero and negative rates are rejected separately.
    if (numChannels <= 0 || !std::isfinite(sampleRate) || sampleRate <= 0.0f)
        return kEqErrInvalidArgument;
    // The constructor's array allocations can throw bad_alloc, which becomes kEqErrMemory here.
    try
    {
        *pp = new vParamEQ::CParametricEq(sampleRate, numChannels);
    }
    catch (const std::bad_alloc&)
    {
        *pp = nullptr;
        return kEqErrMemory;
    }
    return kEqOk;
}

int CParametricEqIf::DestroyInstance(CParametricEqIf** pp)
{
    if (pp == nullptr || *pp == nullptr)
        return kEqErrInvalidArgument;
    delete *pp;
    *pp = nullptr;
    return kEqOk;
}

namespace vParamEQ
{

CParametricEq::CParametricEq(float sampleRate_, int numChannels_)
    : sampleRate(sampleRate_), numChannels(numChannels_)
{
    // Each parameter is targeted at its default before any audio is processed.
    for (int k = 0; k < kNumParams; ++k)
        params[k].SetTarget(kParamDefault[k]);

    // Two floats per channel, s1 at 2c and s2 at 2c + 1; make_unique value-initialises them to
    // zero.
    state = std::make_unique<float[]>(2 * static_cast<std::size_t>(numChannels));
    noise = std::make_unique<float[]>(kNoiseTableSize);

    NoiseGenerator generator;
    for (int i = 0; i < kNoiseTableSize; ++i)
    {
        const int r1 = generator.Next();
        const int r2 = generator.Next();
        // r1 + r2 lies in 0 ... 65534, so r1 + r2 - 65534 lies in -65534 ... 0, and the scale maps
        // that onto -2e-20 ... 0. The product is formed in double and rounded once.
        noise[i] = static_cast<float>(static_cast<double>(r1 + r2 - 65534) * 1e-20 / 32767.0);
    }
}

int CParametricEq::SetType(int type)
{
    if (type < 0 || type >= kNumFilterTypes)
        return kEqErrInvalidArgument;
    filterType = type;
    // dirty makes the next Process or GetMagnitudeDb recompute even when no glide has moved.
    dirty = 1;
    return kEqOk;
}

int CParametricEq::GetType() const { return filterType; }

int CParametricEq::SetParam(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return kEqErrInvalidArgument;
    // Written as a negated range test so that NaN fails it.
    if (!(value >= kParamMin[index] && value <= kParamMax[index]))
        return kEqErrInvalidArgument;
    params[index].SetTarget(value);
    dirty = 1;
    return kEqOk;
}

float CParametricEq::GetParam(int index)
{
    if (index < 0 || index >= kNumParams)
        return 0.0f;
    // Uses up one glide step, so calling this between blocks shifts the values the next
    // coefficient computation uses.
    return params[index].GetNext();
}

int CParametricEq::SetNoiseEnabled(bool enabled)
{
    noiseEnabled = enabled ? 1 : 0;
    return kEqOk;
}

bool CParametricEq::IsNoiseEnabled() const { return noiseEnabled != 0; }

int CParametricEq::SetBypass(bool bypass_)
{
    bypass = bypass_ ? 1 : 0;
    return kEqOk;
}

bool CParametricEq::IsBypassed() const { return bypass != 0; }

int CParametricEq::Reset()
{
    dirty = 1;
    // Also raises dirty so the next block recomputes; the glides themselves are left as they are.
    std::memset(state.get(), 0, 2 * static_cast<std::size_t>(numChannels) * sizeof(float));
    return kEqOk;
}

bool CParametricEq::NeedsNewCoefficients() const
{
    if (dirty != 0)
        return true;
    // A glide that stalls short of its target never reports settled. Without this flag every
    // sample would keep recomputing.
    if (glidesAtRest)
        return false;
    for (const SmoothedFloat& p : params)
        if (!p.IsSettled())
            return true;
    return false;
}

void CParametricEq::ComputeCoefficients()
{
    // Every computation steps the glides the same way, whether or not the
    // coefficients themselves have to be rebuilt.
    const float frequencyBefore = params[kParamFrequency].GetCurrent();
    const float qBefore = params[kParamQ].GetCurrent();
    const float gainBefore = params[kParamGain].GetCurrent();

    CoefficientInputs in {};
    in.type = filterType;
    in.frequency = params[kParamFrequency].GetNext();
    in.q = params[kParamQ].GetNext();
    dirty = 0;
    bool gainMoved = false;
    // Only types that read the gain step its glide; for the others in.gain and in.shelfSign stay 0
    // and the gain glide does not advance.
    switch (filterType)
    {
        case kLowShelf2:
        case kHighShelf2:
        case kPeaking:
            in.gain = params[kParamGain].GetNext();
            gainMoved = !SameBits(in.gain, gainBefore);
            break;
        case kLowShelf1:
        case kHighShelf1:
            in.gain = params[kParamGain].GetNext();
            // First-order shelves step the gain twice per computation. The second step becomes
            // shelfSign, and both steps are compared with the value before them.
            in.shelfSign = params[kParamGain].GetNext();
            gainMoved = !SameBits(in.gain, gainBefore) || !SameBits(in.shelfSign, gainBefore);
            break;
        default:
            break;
    }
    // At rest only when every glide stepped here kept its exact bits.
    glidesAtRest = !gainMoved && SameBits(in.frequency, frequencyBefore) && SameBits(in.q, qBefore);

    // Identical stepped inputs reuse the current coefficients. glidesAtRest keeps the value just
    // computed, which lets NeedsNewCoefficients stop the per-sample loop.
    if (haveLastInputs && in.type == lastInputs.type && SameBits(in.frequency, lastInputs.frequency)
        && SameBits(in.q, lastInputs.q) && SameBits(in.gain, lastInputs.gain)
        && SameBits(in.shelfSign, lastInputs.shelfSign))
        return;
    // A rebuild always clears the flag, so the next sample computes again and checks whether the
    // glides have come to rest.
    glidesAtRest = false;
    SetCoefficients(in);
    lastInputs = in;
    haveLastInputs = true;
}

void CParametricEq::SetCoefficients(const CoefficientInputs& in)
{
    // At 22050 Hz a 20000 Hz setting gives w0 ≈ 5.70 and is clamped to about 3.079; at 44100 Hz it
    // gives 2.85 and is kept.
    float w0 = in.frequency * kTwoPi / sampleRate;
    if (w0 > kMaxW0)
        w0 = kMaxW0;
    const float sn = SinF(w0);
    const float cs = CosF(w0);
    // Q is at least 0.1, so the divisor is positive.
    const float alpha = sn / (2.0f * in.q);

    float nb0 = 0.0f, nb1 = 0.0f, nb2 = 0.0f;
    // First-order types leave a0 at 1, so the final normalisation leaves their coefficients
    // unchanged.
    float a0 = 1.0f, a1 = 0.0f, a2 = 0.0f;

    switch (in.type)
    {
        case kLowPass1:
        {
            const float p = ExpF(-w0);
            nb0 = (1.0f - p) / kLowPass1Scale;
            nb1 = kLowPass1Zero * nb0;
            a1 = -p;
            break;
        }
        case kLowPass2:
            nb0 = (1.0f - cs) / 2.0f;
            nb1 = 1.0f - cs;
            nb2 = (1.0f - cs) / 2.0f;
            a0 = 1.0f + alpha;
            a1 = -2.0f * cs;
            a2 = 1.0f - alpha;
            break;
        case kHighPass1:
        {
            const float p = ExpF(-w0);
            // The zero sits at DC. At Nyquist the gain is (nb0 - nb1) / (1 + p) = 1.
            nb0 = (1.0f + p) / 2.0f;
            nb1 = -(1.0f + p) / 2.0f;
            a1 = -p;
            break;
        }
        case kHighPass2:
            nb0 = (1.0f + cs) / 2.0f;
            nb1 = -(1.0f + cs);
            nb2 = (1.0f + cs) / 2.0f;
            a0 = 1.0f + alpha;
            a1 = -2.0f * cs;
            a2 = 1.0f - alpha;
            break;
        case kBandPass:
            nb0 = alpha;
            nb1 = 0.0f;
            nb2 = -alpha;
            a0 = 1.0f + alpha;
            a1 = -2.0f * cs;
            a2 = 1.0f - alpha;
            break;
        case kLowShelf1:
        case kHighShelf1:
        {
            // g is 10^(|gain| / 20) for the high shelf and its reciprocal for the low shelf. The
            // sign of the second gain step decides whether the pole (p1) or the zero (p2) uses w0
            // * g. At 0 dB, g = 1 and p1 = p2; the high shelf then gets k = -1 and reduces to H =
            // 1.
            const float exponent = std::fabs(in.gain) * kShelfDbToExp * kLn10;
            const float g = ExpF(in.type == kLowShelf1 ? -exponent : exponent);
            float p1, p2;
            if (in.shelfSign > 0.0f)
            {
                p1 = ExpF(-(w0 * g));
                p2 = ExpF(-w0);
            }
            else
            {
                p1 = ExpF(-w0);
                p2 = ExpF(-(w0 * g));
            }
            if (in.type == kLowShelf1)
            {
                nb0 = -1.0f;
                nb1 = p2;
            }
            else
            {
                const float k = (1.0f - p1) / (p2 - 1.0f);
                nb0 = -k;
                nb1 = k * p2;
            }
            a1 = -p1;
            break;
        }
        case kLowShelf2:
        case kHighShelf2:
        {
            // A = 10^(gain / 40); for example, 24 dB gives A ≈ 3.98.
            const float A = ExpF(in.gain * kAmplitudeDbToExp * kLn10);
            const float twoSqrtAAlpha = 2.0f * std::sqrt(A) * alpha;
            const float ap1 = A + 1.0f;
            const float am1 = A - 1.0f;
            if (in.type == kLowShelf2)
            {
                nb0 = A * (ap1 - am1 * cs + twoSqrtAAlpha);
                nb1 = 2.0f * A * (am1 - ap1 * cs);
                nb2 = A * (ap1 - am1 * cs - twoSqrtAAlpha);
                a0 = ap1 + am1 * cs + twoSqrtAAlpha;
                a1 = -2.0f * (am1 + ap1 * cs);
                a2 = ap1 + am1 * cs - twoSqrtAAlpha;
            }
            else
            {
                nb0 = A * (ap1 + am1 * cs + twoSqrtAAlpha);
                nb1 = -2.0f * A * (am1 + ap1 * cs);
                nb2 = A * (ap1 + am1 * cs - twoSqrtAAlpha);
                a0 = ap1 - am1 * cs + twoSqrtAAlpha;
                a1 = 2.0f * (am1 - ap1 * cs);
                a2 = ap1 - am1 * cs - twoSqrtAAlpha;
            }
            break;
        }
        case kPeaking:
        {
            // At 0 dB A = 1, the numerator equals the denominator and the response is flat.
            const float A = ExpF(in.gain * kAmplitudeDbToExp * kLn10);
            nb0 = 1.0f + alpha * A;
            nb1 = -2.0f * cs;
            nb2 = 1.0f - alpha * A;
            a0 = 1.0f + alpha / A;
            a1 = -2.0f * cs;
            a2 = 1.0f - alpha / A;
            break;
        }
        case kNotch:
            nb0 = 1.0f;
            nb1 = -2.0f * cs;
            nb2 = 1.0f;
            a0 = 1.0f + alpha;
            a1 = -2.0f * cs;
            a2 = 1.0f - alpha;
            break;
        case kAllPass1:
        {
            const float p = ExpF(-w0);
            nb0 = p;
            nb1 = -1.0f;
            a1 = -p;
            break;
        }
        // Any type value not matched above also falls through to the second-order all-pass.
        case kAllPass2:
        default:
            nb0 = 1.0f - alpha;
            nb1 = -2.0f * cs;
            nb2 = 1.0f + alpha;
            a0 = 1.0f + alpha;
            a1 = -2.0f * cs;
            a2 = 1.0f - alpha;
            break;
    }

    // Dividing by a0 normalises the section. Storing the feedback terms negated lets the recursion
    // use only products and additions.
    const float inverseA0 = 1.0f / a0;
    b0 = nb0 * inverseA0;
    b1 = nb1 * inverseA0;
    b2 = nb2 * inverseA0;
    minusA1 = -(a1 * inverseA0);
    minusA2 = -(a2 * inverseA0);
}

float CParametricEq::GetMagnitudeDb(float frequencyHz)
{
    // s is computed from the coefficients as they are before any recomputation. phi = 4 sin²(w/2)
    // turns |H|² into the polynomial ratio N / D. At w = 0, phi = 0, so N / D = (sumB / sumA)²,
    // the DC power gain.
    const float w = frequencyHz * kTwoPi / sampleRate;
    const float s = SinF(w / 2.0f);
    // Only dirty triggers a computation here, and that computation steps the glides as Process
    // would. A pending glide with dirty clear is reported at the current coefficients.
    if (dirty != 0)
        ComputeCoefficients();

    const float phi = 4.0f * (s * s);
    const float a1 = -minusA1;
    const float a2 = -minusA2;
    const float sumB = b0 + b1 + b2;
    float n = sumB * sumB + phi * (b0 * b2 * phi - (b1 * (b0 + b2) + 4.0f * b0 * b2));
    const float sumA = 1.0f + a1 + a2;
    float d = sumA * sumA + phi * (a2 * phi - (a1 * (1.0f + a2) + 4.0f * a2));
    // A zero of the response (a notch) or rounding can leave N or D at or
    // below zero; the logarithm then stays finite.
    if (!(n >= FLT_MIN))
        n = FLT_MIN;
    if (!(d >= FLT_MIN))
        d = FLT_MIN;
    // Natural log of the power ratio times 10 / ln 10 gives decibels.
    return (LnF(n) - LnF(d)) * kDbPerNeper;
}

int CParametricEq::Process(float** in, float** out, int numSamples)
{
    // All arguments are checked before any state changes.
    if (in == nullptr || out == nullptr || numSamples <= 0)
        return kEqErrInvalidArgument;
    for (int c = 0; c < numChannels; ++c)
        if (in[c] == nullptr || out[c] == nullptr)
            return kEqErrInvalidArgument;

    if (bypass != 0)
    {
        // memmove tolerates overlapping buffers, and identical pointers are skipped. Neither
        // glides nor filter memory change.
        if (in != out)
            for (int c = 0; c < numChannels; ++c)
                if (in[c] != out[c])
                    std::memmove(out[c], in[c], static_cast<std::size_t>(numSamples) * sizeof(float));
        return kEqOk;
    }

    // While a parameter glides the coefficients follow it sample by sample;
    // once nothing changes any more the rest of the block runs settled.
    int i = 0;
    // The condition is re-evaluated every sample; i ends at the first sample that needs no
    // recomputation.
    for (; i < numSamples && NeedsNewCoefficients(); ++i)
    {
        ComputeCoefficients();
        // The noise index is the sample's position in this block, masked to the power-of-two
        // table. Each block therefore restarts at noise[0], and every channel gets the same value.
        const float n = noiseEnabled != 0 ? noise[i & (kNoiseTableSize - 1)] : 0.0f;
        for (int c = 0; c < numChannels; ++c)
        {
            float& s1 = state[2 * c];
            float& s2 = state[2 * c + 1];
            float x = in[c][i];
            if (noiseEnabled != 0)
                x = x + n;
            // This is the same transposed direct form II recursion that Step performs.
            const float y = b0 * x + s1;
            s1 = s2 + b1 * x + minusA1 * y;
            s2 = minusA2 * y + b2 * x;
            out[c][i] = y;
        }
    }
    if (i < numSamples)
        FilterSettled(in, out, i, numSamples);
    return kEqOk;
}

namespace
{

struct Biquad
{
    float b0, b1, b2, minusA1, minusA2;
};

// Goes through the interface's Step, so settled filtering matches external Step callers exactly.
// The memory is copied into the Section and back out.
template <bool kWithNoise>
inline float FilterOne(const Biquad& q, const float* noise, int i, float x, float& s1, float& s2)
{
    CParametricEqIf::Section section {q.b0, q.b1, q.b2, q.minusA1, q.minusA2, s1, s2, kWithNoise ? noise : nullptr};
    const float y = CParametricEqIf::Step<kWithNoise>(section, i, x);
    s1 = section.s1;
    s2 = section.s2;
    return y;
}

// Two channels at a time: each channel's recursion is a serial chain, so
// interleaving two of them lets the processor overlap their latencies. The
// per-channel arithmetic and its order are unchanged.
template <bool kWithNoise>
void FilterChannels(const Biquad& q, const float* noise, float** in, float** out, float* state,
                    int numChannels, int start, int end)
{
    int c = 0;
    // Channels are processed in pairs; an odd last channel is handled alone below.
    for (; c + 1 < numChannels; c += 2)
    {
        float s1a = state[2 * c], s2a = state[2 * c + 1];
        float s1b = state[2 * c + 2], s2b = state[2 * c + 3];
        const float* xa = in[c];
        const float* xb = in[c + 1];
        float* ya = out[c];
        float* yb = out[c + 1];
        for (int i = start; i < end; ++i)
        {
            ya[i] = FilterOne<kWithNoise>(q, noise, i, xa[i], s1a, s2a);
            yb[i] = FilterOne<kWithNoise>(q, noise, i, xb[i], s1b, s2b);
        }
        state[2 * c] = s1a;
        state[2 * c + 1] = s2a;
        state[2 * c + 2] = s1b;
        state[2 * c + 3] = s2b;
    }
    if (c < numChannels)
    {
        float s1 = state[2 * c], s2 = state[2 * c + 1];
        const float* x = in[c];
        float* y = out[c];
        for (int i = start; i < end; ++i)
            y[i] = FilterOne<kWithNoise>(q, noise, i, x[i], s1, s2);
        state[2 * c] = s1;
        state[2 * c + 1] = s2;
    }
}

} // namespace

bool CParametricEq::GetSettledSection(Section* out)
{
    // Only a mono, unbypassed equaliser with no pending computation qualifies. A stalled glide
    // counts as settled once glidesAtRest is set.
    if (out == nullptr || numChannels != 1 || bypass != 0 || NeedsNewCoefficients())
        return false;
    *out = Section {b0, b1, b2, minusA1, minusA2, state[0], state[1], noiseEnabled != 0 ? noise.get() : nullptr};
    return true;
}

void CParametricEq::SetSectionMemory(float s1, float s2)
{
    // Overwrites channel 0's memory unchecked; the values must come from the caller's own Step
    // run.
    state[0] = s1;
    state[1] = s2;
}

void CParametricEq::FilterSettled(float** in, float** out, int start, int end)
{
    // The coefficients are copied into a local struct for the whole settled range.
    const Biquad q {b0, b1, b2, minusA1, minusA2};
    if (noiseEnabled != 0)
        FilterChannels<true>(q, noise.get(), in, out, state.get(), numChannels, start, end);
    else
        FilterChannels<false>(q, noise.get(), in, out, state.get(), numChannels, start, end);
}

} // namespace vParamEQ
