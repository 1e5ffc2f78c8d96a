#pragma once

// One parameter value that follows its target with a one-pole glide, so that
// a filter whose settings change does not click. The glide constant is one
// step per sample with a time constant of 88200 steps (two seconds at
// 44.1 kHz); all arithmetic is single precision.
class SmoothedFloat
{
public:
    // Distance below which a value counts as settled, and the glide's step size:
    // the float nearest 1/88200.
    static constexpr float kEpsilon = 1.0f / 88200.0f;

    SmoothedFloat() = default;
    virtual ~SmoothedFloat() = default;

    // The first call jumps to x at once; later calls glide towards it, or jump
    // at the next step when x is already within kEpsilon of the current value.
    void SetTarget(float x);

    // Advances the glide by one step and returns the new current value.
    float GetNext();

    // True when the current value lies within kEpsilon of the target.
    bool IsSettled() const;

    float GetCurrent() const { return current; }
    float GetTarget() const { return target; }

private:
    bool first = true;
    bool enabled = true;
    float current = 0.0f;
    float target = 0.0f;
    float coefficient = 0.0f;  // 0 (jump) or 1 - kEpsilon (glide)
};
