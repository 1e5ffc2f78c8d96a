#pragma once

#include "beattracker/CParametricEqIf.h"
#include "beattracker/SmoothedFloat.h"

#include <memory>

namespace vParamEQ
{

// The equaliser behind CParametricEqIf: one transposed direct form II biquad
// per channel. Coefficients are single precision and are recomputed per
// sample only while a parameter glides. A float glide can stall a little
// short of its target (the step becomes smaller than half a unit in the last
// place), so a glide may never count as settled: a computation whose stepped
// inputs equal the previous one's reuses its coefficients, and once a step
// leaves every glide it touches where it was, further steps cannot change
// anything and the filter runs as settled until a setting changes.
class CParametricEq : public CParametricEqIf
{
public:
    static constexpr int kNoiseTableSize = kSectionNoiseLength;

    CParametricEq(float sampleRate, int numChannels);
    ~CParametricEq() override = default;

    int Process(float** in, float** out, int numSamples) override;
    int SetType(int type) override;
    int GetType() const override;
    int SetParam(int index, float value) override;
    float GetParam(int index) override;
    float GetMagnitudeDb(float frequencyHz) override;
    int SetNoiseEnabled(bool enabled) override;
    bool IsNoiseEnabled() const override;
    int SetBypass(bool bypass) override;
    bool IsBypassed() const override;
    int Reset() override;
    bool GetSettledSection(Section* out) override;
    void SetSectionMemory(float s1, float s2) override;

    // The anti-denormal noise added to the input, kNoiseTableSize values in
    // [-2e-20, 0]; the same table in every object and on every platform.
    const float* GetNoiseTable() const { return noise.get(); }

private:
    // Stepped parameter values that one coefficient computation used.
    struct CoefficientInputs
    {
        int type;
        float frequency;
        float q;
        float gain;        // first gain step (types that read the gain)
        float shelfSign;   // second gain step (first-order shelves)
    };

    bool NeedsNewCoefficients() const;
    void ComputeCoefficients();
    void SetCoefficients(const CoefficientInputs& in);
    void FilterSettled(float** in, float** out, int start, int end);

    float sampleRate;
    int numChannels;
    SmoothedFloat params[kNumParams];
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float minusA1 = 0.0f, minusA2 = 0.0f;  // feedback coefficients stored negated
    std::unique_ptr<float[]> state;         // s1, s2 per channel
    std::unique_ptr<float[]> noise;
    int dirty = 1;
    int noiseEnabled = 1;
    int bypass = 0;
    int filterType = kLowPass2;

    bool haveLastInputs = false;
    CoefficientInputs lastInputs {};
    bool glidesAtRest = false;  // the last computation moved no glide it stepped
};

} // namespace vParamEQ
