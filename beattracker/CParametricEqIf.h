#pragma once

// A small multichannel equaliser: one biquad section per channel with
// thirteen filter types, three parameters (frequency, Q, gain) that glide
// towards new values instead of jumping, an optional tiny input noise that
// keeps the filter state away from denormal numbers, a bypass and a
// magnitude-response query. The bass-intensity measure of the downbeat
// estimator low-passes its mono signal through it.
//
// Objects are made and destroyed only through the two static functions. Its
// codes are its own (kEqOk, kEqErrMemory, kEqErrInvalidArgument), not the
// analysis library's. One object serves one thread; nothing locks.
class CParametricEqIf
{
public:
    enum ErrorCode
    {
        kEqOk = 0,
        kEqErrMemory = 1,           // the object could not be made
        kEqErrInvalidArgument = 2,  // an argument outside its allowed range
    };

    // Filter types for SetType. The second-order ones follow the well-known
    // cookbook biquads; the first-order ones are one-pole sections.
    enum FilterType
    {
        kLowPass1 = 0,
        kLowPass2 = 1,
        kHighPass1 = 2,
        kHighPass2 = 3,
        kBandPass = 4,    // constant 0 dB peak gain
        kLowShelf1 = 5,   // output of opposite sign
        kLowShelf2 = 6,
        kHighShelf1 = 7,
        kHighShelf2 = 8,
        kPeaking = 9,
        kNotch = 10,
        kAllPass1 = 11,
        kAllPass2 = 12,
        kNumFilterTypes = 13,
    };

    // Parameter indexes for SetParam and GetParam, with their ranges
    // (both ends allowed) and defaults.
    enum ParamIndex
    {
        kParamFrequency = 0,  // hertz, 10 ... 20000, default 1000
        kParamQ = 1,          // 0.1 ... 24, default 1
        kParamGain = 2,       // decibels, -24 ... 24, default 0
        kNumParams = 3,
    };

    // *pp = a new equaliser (low-pass, 1000 Hz, Q 1, 0 dB, noise on, not
    // bypassed) for numChannels channels at sampleRate hertz. Returns
    // kEqErrInvalidArgument for fewer than one channel or a sample rate that
    // is not a positive finite number, kEqErrMemory when no object could be
    // made; *pp is null on every failure.
    static int CreateInstance(CParametricEqIf** pp, float sampleRate, int numChannels);

    // Deletes *pp and nulls it; kEqErrInvalidArgument for a null object.
    static int DestroyInstance(CParametricEqIf** pp);

    // Filters numSamples samples of every channel from in[c] to out[c]; in
    // and out (or in[c] and out[c]) may be the same arrays. While a parameter
    // glides the glide advances one step per sample. kEqErrInvalidArgument
    // for a null array or channel pointer or a count below 1, with nothing
    // changed.
    virtual int Process(float** in, float** out, int numSamples) = 0;

    // Selects a FilterType; kEqErrInvalidArgument outside 0 ... 12, with the
    // previous type kept.
    virtual int SetType(int type) = 0;
    virtual int GetType() const = 0;

    // Sets the target of a ParamIndex; the value glides there while audio is
    // processed. kEqErrInvalidArgument for an unknown index or a value
    // outside the range (NaN included), with the parameter unchanged.
    virtual int SetParam(int index, float value) = 0;

    // Advances that parameter's glide by one step and returns the new
    // current value; 0 for an unknown index.
    virtual float GetParam(int index) = 0;

    // Response of the current coefficients at frequencyHz, in decibels;
    // computes new coefficients first when a setting changed. A notch gives a
    // large negative but finite value.
    virtual float GetMagnitudeDb(float frequencyHz) = 0;

    virtual int SetNoiseEnabled(bool enabled) = 0;
    virtual bool IsNoiseEnabled() const = 0;

    // A bypassed equaliser copies its input and neither filters nor glides.
    virtual int SetBypass(bool bypass) = 0;
    virtual bool IsBypassed() const = 0;

    // Clears the filter memory of every channel; parameters keep their glides.
    virtual int Reset() = 0;

    // One channel's section once nothing glides: its coefficients (the
    // feedback ones negated), its memory and the noise table (null when the
    // noise is off). A caller with work of its own per sample runs the
    // recursion inside its own loop with Step and hands the memory back.
    struct Section
    {
        float b0, b1, b2, minusA1, minusA2;
        float s1, s2;
        const float* noise;
    };
    // Filters x, sample i of a Process call, as Process does on a settled
    // section; kWithNoise when its noise is not null.
    template <bool kWithNoise>
    static float Step(Section& q, int i, float x);
    // True, with *out filled for channel 0, when the next Process of a
    // single-channel equaliser would run settled from its first sample (no
    // glide pending, not bypassed); false otherwise, *out unchanged.
    virtual bool GetSettledSection(Section* out) = 0;
    // Channel 0's memory after a caller's own run of Step.
    virtual void SetSectionMemory(float s1, float s2) = 0;

    virtual ~CParametricEqIf() = default;

    // Values of the noise table (a power of two).
    static constexpr int kSectionNoiseLength = 512;

protected:
    CParametricEqIf() = default;
    CParametricEqIf(const CParametricEqIf&) = delete;
    CParametricEqIf& operator=(const CParametricEqIf&) = delete;
};

template <bool kWithNoise>
inline float CParametricEqIf::Step(Section& q, int i, float x)
{
    if constexpr (kWithNoise)
        x = x + q.noise[i & (kSectionNoiseLength - 1)];
    const float y = q.b0 * x + q.s1;
    q.s1 = q.s2 + q.b1 * x + q.minusA1 * y;
    q.s2 = q.minusA2 * y + q.b2 * x;
    return y;
}
