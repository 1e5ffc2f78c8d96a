#pragma once
// One metrical hypothesis of the beat tracker. Seven of them form the
// tracker's state and the hypothesis part of an engine's pre-analysis data,
// exported as 7 x 9 = 63 32-bit words (floats, except that the first word of
// each hypothesis carries the int lastOnset bit for bit). Convert between the
// struct array and the word array with memcpy only.

#include <cstdint>

struct BeatHypothesis
{
    int32_t lastOnset;   // index of the onset this hypothesis matched last
    float lastBeat;      // position (samples) of the current phase, shared by all hypotheses
    float period;        // factor x base period, samples
    float nextBeat;      // predicted next beat (lastBeat +/- period)
    float factor;        // 4, 2, 1, 0.5, 6, 3 or 1.5 for hypotheses 0 ... 6
    float inverseFactor; // 1 / factor
    float tempo;         // 30 x sampleRate x factor / period, BPM of the full beat
    float score;         // running match score, 0 ... 1
    float match;         // match value of the last step
};

static_assert(sizeof(BeatHypothesis) == 36, "a hypothesis is nine 32-bit words");

constexpr int kNumBeatHypotheses = 7;
constexpr int kBeatHypothesisWords = 9;
constexpr int kBeatHypothesisDataWords = kNumBeatHypotheses * kBeatHypothesisWords; // 63
