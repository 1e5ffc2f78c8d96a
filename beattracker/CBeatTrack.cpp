#include "beattracker/CBeatTrack.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "beattracker/COnsetMarks.h"
#include "vectorlib/vynfErrors.h"
#include "vectorlib/vynfSaturate.h"

namespace
{
// 50 times the smallest normal float: the floor of every match value, and the
// least correction a tracking step makes in the direction of its deviation.
constexpr double kEpsilon = 5.8774717541114375e-37;
// Corrections smaller than the smallest normal float count as none.
constexpr double kTiny = 1.1754943508222875e-38;
constexpr float kFactors[kNumBeatHypotheses] = {4.0f, 2.0f, 1.0f, 0.5f, 6.0f, 3.0f, 1.5f};
constexpr int kSeedUnitIndex = 2;    // factor 1
constexpr int kSeedLongestIndex = 4; // factor 6
constexpr int kMinSeedOnsets = 6;
constexpr double kSeedScore = 0.4f;
constexpr double kSecondsPerMinuteHalf = 30.0; // P = 30 x sampleRate / tempo: half a beat
constexpr double kMaxExponent = 50.0;
// The tracker cuts phases and periods down to whole steps. A step of one
// sample is what the tracking was tuned at from 44.1 kHz up; at lower rates
// a whole sample is a coarser share of the period, and cutting every
// correction down to it shortens the period a little at every step, so that
// a long pass drifts to ever faster tempi. Below this rate a step is the
// fraction of a sample that keeps it no longer than at this rate.
constexpr int kFinestStepRate = 44100;
// The fastest tempo a pass is meant to follow. Seeding folds the tempo into
// 80 ... 200 BPM and the engines fold theirs below 200; three times that
// leaves room for any real tracking run, while bounding what corrupt data
// can make a pass produce.
constexpr double kFastestTempoBpm = 600.0;
// Beats a pass may place beyond the piece's length at kFastestTempoBpm:
// room for the beats around the first and the last onset of a short piece.
constexpr int kSpareBeatsPerPass = 16;
// Pieces up to this length (20 minutes) judge the regularity of their onsets
// as songs do; longer ones are taken as mixes of songs (see InitAuto and
// SetWindowTempi).
constexpr double kLongPieceSeconds = 20.0 * 60.0;
// A long piece's tracking re-anchors at a stretch's tempo when the unit's
// tempo value misses it by more than this share.
constexpr double kWindowTempoTolerance = 0.02;

int FloorToInt(double x)
{
    return vynfSaturateToInt(std::floor(x));
}
} // namespace

int CBeatTrack::CreateInstance(CBeatTrackIf** pp, COnsetMarks* onsets, CBeatMarksIf* beats, float tempo,
                               int sampleRate)
{
    if (pp == nullptr)
        return kVynErrInvalidArgument;
    *pp = nullptr;
    if (onsets == nullptr || beats == nullptr || !std::isfinite(tempo) || tempo < 0.0f)
        return kVynErrInvalidArgument;
    if (sampleRate < 11025)
        return kVynErrSampleRate;
    *pp = new CBeatTrack(onsets, beats, tempo, sampleRate);
    return kVynErrNone;
}

CBeatTrack::CBeatTrack(COnsetMarks* onsets, CBeatMarksIf* beats, float tempo, int rate)
    : onsetMarks(onsets), beatMarks(beats), sampleRate(static_cast<float>(rate)), initialTempo(tempo),
      stepsPerSample(rate >= kFinestStepRate ? 1 : (kFinestStepRate + rate - 1) / rate)
{
}

// Phases and periods are cut to whole steps of 1 / stepsPerSample samples.
double CBeatTrack::FloorToStep(double x) const
{
    if (stepsPerSample == 1)
        return std::floor(x);
    return std::floor(x * stepsPerSample) / stepsPerSample;
}

// ---- onset access -----------------------------------------------------------

int CBeatTrack::OnsetCount() const
{
    return onsetMarks->GetNumMarks();
}

int CBeatTrack::OnsetPosition(int i) const
{
    return onsetMarks->GetPosition(i);
}

float CBeatTrack::OnsetValue(int i) const
{
    return onsetMarks->GetValue(i);
}

// An onset followed by a longer gap than the one before it weighs more.
float CBeatTrack::Regularity(int m) const
{
    const double d1 = static_cast<double>(OnsetPosition(m)) - OnsetPosition(std::max(m - 1, 0));
    const double d2 = static_cast<double>(OnsetPosition(m + 1)) - OnsetPosition(m);
    const double w = sampleRate * 0.025f;
    if ((d2 + w + 1.0) / (d1 + 1.0) > 2.0)
        return 1.0f;
    if ((d2 - 2.0 * w + 1.0) / (d1 + 1.0) > 1.0)
        return 0.5f;
    return 0.25f;
}

float CBeatTrack::GetBeatStrength() const
{
    const BeatHypothesis& unit = hypotheses[unitIndex];
    const int m = unitOnset;
    if (0.5f * static_cast<double>(unit.period) > std::fabs(static_cast<double>(unit.lastBeat) - OnsetPosition(m)))
        return static_cast<float>(static_cast<double>(Regularity(m)) * OnsetValue(m));
    return 0.0f;
}

float CBeatTrack::GetScoreWeight() const
{
    if (tempoWeighting == 0)
        return 0.98f;
    const double x = std::max(0.0, 140.0 - hypotheses[unitIndex].tempo) / 40.0;
    const double w = static_cast<double>(0.98f) - static_cast<double>(0.1f) * x * x;
    return w <= static_cast<double>(0.9f) ? 0.9f : static_cast<float>(w);
}

float CBeatTrack::GetTempoSmoothing(int k) const
{
    if (tempoWeighting == 0)
        return 0.9f;
    const double x = static_cast<double>(0.0039f) * std::max(0.0, 160.0 - hypotheses[k].tempo);
    return static_cast<float>(static_cast<double>(0.7f) + x * x);
}

float CBeatTrack::Confidence() const
{
    return static_cast<float>(std::pow(static_cast<double>(hypotheses[unitIndex].score), 1.0 / exponent));
}

bool CBeatTrack::PeriodUsable() const
{
    const BeatHypothesis& unit = hypotheses[unitIndex];
    return std::isfinite(unit.period) && unit.period >= 1.0f && std::isfinite(unit.lastBeat);
}

// The most beats one pass can place: the piece's length (to its last onset)
// divided by the half-beat period at kFastestTempoBpm, because the beats are
// the half-beat grid, plus kSpareBeatsPerPass.
int CBeatTrack::MaxBeatsPerPass() const
{
    const double shortestPeriod = kSecondsPerMinuteHalf * sampleRate / kFastestTempoBpm;
    const double length = std::max(onsetMarks->GetLastPosition(), 0) + 1.0;
    const double limit = std::floor(length / shortestPeriod) + kSpareBeatsPerPass;
    return static_cast<int>(std::min(limit, 2147483647.0));
}

void CBeatTrack::CheckOnsetOrder()
{
    onsetsAscending = onsetMarks->IsAscending();
}

int CBeatTrack::NearestOnset(int from, int target) const
{
    return onsetsAscending ? onsetMarks->FindNearestAscending(from, target) : onsetMarks->FindNearest(from, target);
}

// ---- hypothesis steps -------------------------------------------------------

void CBeatTrack::UpdateHypotheses(Pass pass)
{
    const bool backward = pass == Pass::Backward;
    const double w = GetScoreWeight();
    const int from = hypotheses[unitIndex].lastOnset;
    const double unitPeriod = hypotheses[unitIndex].period;
    double bestScore = 0.0;
    bestK = longestIndex;

    for (int k = 0; k < kNumBeatHypotheses; ++k)
    {
        BeatHypothesis& h = hypotheses[k];
        const int target = FloorToInt(h.nextBeat);
        const int i = NearestOnset(backward ? 0 : from, target);
        if (i == -1)
        {
            if (backward && k == unitIndex)
                unitOnset = -1;
            continue;
        }
        const double position = OnsetPosition(i);
        const double dev = backward ? h.nextBeat - position : position - h.nextBeat;
        const double adev = std::fabs(dev);

        double match = 0.0;
        if (adev < unitPeriod && adev < h.period)
        {
            const double r = adev / h.period;
            const float m =
                static_cast<float>((1.0 - r) * (1.0 - valueWeight + static_cast<double>(valueWeight) * OnsetValue(i)));
            int e = 0;
            std::frexp(m, &e);
            if (std::abs(e) * static_cast<double>(exponent) >= 1000.0)
                match = kEpsilon;
            else
            {
                const double v = std::pow(static_cast<double>(m), static_cast<double>(exponent));
                match = v > kEpsilon ? v : kEpsilon;
            }
        }
        h.match = static_cast<float>(match);
        h.score = static_cast<float>(w * h.score + (1.0 - w) * match);
        if (k == unitIndex)
            unitOnset = i;
        const bool beyond = backward ? i < from : i > from;
        if (h.score > bestScore && beyond)
        {
            bestScore = h.score;
            bestDev = static_cast<float>(dev);
            bestAbsDev = static_cast<float>(adev);
            bestK = k;
        }
        h.lastOnset = i;
    }
}

void CBeatTrack::CorrectStep(Pass pass)
{
    const bool backward = pass == Pass::Backward;
    const double direction = backward ? -1.0 : 1.0;
    const BeatHypothesis best = hypotheses[bestK];
    const BeatHypothesis unit = hypotheses[unitIndex];
    const double score = best.score;
    const double dev = bestDev;
    const double adev = bestAbsDev;

    const double gain = score > static_cast<double>(0.2f) ? static_cast<double>(0.05f) / score : 0.25;
    const double basePeriod = FloorToStep(static_cast<double>(best.period) * best.inverseFactor);
    const double nextPhase = FloorToStep(best.lastBeat + direction * basePeriod);
    const double limit = basePeriod * gain;

    double dv;
    double av;
    const double weight = static_cast<double>(best.inverseFactor) * score * best.match;
    if (pass == Pass::PreAnalysis)
    {
        dv = FloorToStep(dev * weight);
        av = adev * weight;
        if (std::fabs(dv) < kTiny)
            dv = 0.0;
        if (std::fabs(av) < kTiny)
            av = 0.0;
        exponent = static_cast<float>(std::min(
            kMaxExponent, 0.9f * static_cast<double>(exponent) + static_cast<double>(0.1f) / ((1.0 - score) * (1.0 - score))));
    }
    else
    {
        const double product = adev * best.inverseFactor;
        av = std::fabs(product) < kTiny ? 0.0 : FloorToStep(product);
        dv = dev * weight;
        if (dev > 0.0 && dv < kEpsilon)
            dv = kEpsilon;
        else if (dev <= 0.0 && dv > -kEpsilon)
            dv = -kEpsilon;
        const double unitMiss = 1.0 - unit.score;
        exponent = static_cast<float>(std::min(
            kMaxExponent, 0.9f * static_cast<double>(exponent) +
                              static_cast<double>(0.1f) * trackingParameter / (unitMiss * unitMiss)));
    }
    const double lambda = GetTempoSmoothing(bestK);
    const double halfBeatScale = kSecondsPerMinuteHalf * sampleRate;

    if (av > limit)
    {
        // Too far off: re-anchor every hypothesis at the unit's prediction.
        Reanchor(FloorToStep(static_cast<double>(unit.nextBeat)), halfBeatScale / best.tempo, direction);
        if (pass == Pass::PreAnalysis)
            exponent = 1.0f;
    }
    else
    {
        const double period = basePeriod + dv;
        for (BeatHypothesis& h : hypotheses)
        {
            h.lastBeat = static_cast<float>(nextPhase);
            h.period = static_cast<float>(h.factor * period);
            h.tempo = static_cast<float>(lambda * h.tempo + (1.0 - lambda) * halfBeatScale * h.factor / h.period);
            h.nextBeat = static_cast<float>(nextPhase + direction * h.period);
        }
    }
}

void CBeatTrack::Reanchor(double anchor, double period, double direction)
{
    const double halfBeatScale = kSecondsPerMinuteHalf * sampleRate;
    for (BeatHypothesis& h : hypotheses)
    {
        h.lastBeat = static_cast<float>(anchor);
        h.period = static_cast<float>(h.factor * period);
        h.tempo = static_cast<float>(halfBeatScale * h.factor / h.period);
        h.nextBeat = static_cast<float>(anchor + direction * h.period);
    }
}

// ---- seeding and initialisation -----------------------------------------------

void CBeatTrack::Seed()
{
    const double halfBeatScale = kSecondsPerMinuteHalf * sampleRate;
    double period;
    double startScore = kSeedScore;
    if (initialTempo != 0.0f)
        period = halfBeatScale / initialTempo;
    else
    {
        // Sum consecutive intervals until the tempo is plausible, then fold by
        // octaves into 80 ... 200. Empty intervals (equal positions) are skipped.
        const int n = OnsetCount();
        int first = 0;
        while (first < n - 1 && onsetMarks->GetInterval(first) <= 0)
            ++first;
        if (first >= n - 1)
            period = halfBeatScale / 120.0;
        else
        {
            period = onsetMarks->GetInterval(first);
            double t = halfBeatScale / period;
            for (int k = first + 1; k <= first + 5 && t > 180.0; ++k)
            {
                const int interval = onsetMarks->GetInterval(k);
                if (interval > 0)
                {
                    period += interval;
                    t = halfBeatScale / period;
                }
            }
            while (t > 200.0 || t < 80.0)
            {
                period = t > 200.0 ? 2.0 * period : std::floor(period / 2.0);
                t = halfBeatScale / period;
            }
        }
        const int second = onsetMarks->GetInterval(1);
        if (second > 0)
        {
            const double x = static_cast<double>(onsetMarks->GetInterval(0)) / second;
            startScore = std::min(x - std::floor(x), kSeedScore);
        }
    }

    const double firstOnset = OnsetPosition(0);
    for (int k = 0; k < kNumBeatHypotheses; ++k)
    {
        BeatHypothesis& h = hypotheses[k];
        h.lastOnset = 0;
        h.lastBeat = static_cast<float>(firstOnset);
        h.factor = kFactors[k];
        h.inverseFactor = 1.0f / kFactors[k];
        h.period = static_cast<float>(static_cast<double>(h.factor) * period);
        h.nextBeat = static_cast<float>(firstOnset + h.period);
        h.tempo = static_cast<float>(halfBeatScale * h.factor / h.period);
        h.score = static_cast<float>(startScore);
        h.match = 0.0f;
    }
    unitIndex = kSeedUnitIndex;
    longestIndex = kSeedLongestIndex;
    seeded = 1;
}

void CBeatTrack::LoadHypotheses(float tempo, const float* words, float newExponent)
{
    static_assert(sizeof(hypotheses) == sizeof(float) * kBeatHypothesisDataWords, "63 words");
    std::memcpy(hypotheses, words, sizeof(hypotheses));
    exponent = newExponent;
    if (tempo != 0.0f)
    {
        const double period = kSecondsPerMinuteHalf * sampleRate / tempo;
        for (BeatHypothesis& h : hypotheses)
        {
            h.period = static_cast<float>(h.factor * period);
            h.tempo = tempo;
        }
    }
    longestIndex = 0;
    unitIndex = 0;
    bool unitFound = false;
    for (int k = 0; k < kNumBeatHypotheses; ++k)
    {
        if (hypotheses[k].factor > hypotheses[longestIndex].factor)
            longestIndex = k;
        if (!unitFound && hypotheses[k].factor == 1.0f)
        {
            unitIndex = k;
            unitFound = true;
        }
    }
}

// The strongest regularly followed onset among those whose index lies between
// 5 % and 25 % of the onset list.
int CBeatTrack::AutomaticStart() const
{
    const int n = OnsetCount();
    const int first = FloorToInt(std::floor(0.05f * static_cast<float>(n)));
    const int end = FloorToInt(std::floor(0.25f * static_cast<float>(n)));
    double bestValue = 0.0;
    int bestIndex = 0;
    for (int i = first; i < end; ++i)
    {
        const double c = static_cast<double>(Regularity(i)) * OnsetValue(i);
        if (c > bestValue)
        {
            bestValue = c;
            bestIndex = i;
        }
    }
    return OnsetPosition(bestIndex);
}

void CBeatTrack::SetPhase(float start)
{
    for (BeatHypothesis& h : hypotheses)
    {
        h.lastOnset = 0;
        h.lastBeat = start;
        h.nextBeat = start + h.period;
        h.match = 0.0f;
    }
}

int CBeatTrack::Init(float tempo, float tau, const float* words, float newExponent, int startPosition)
{
    if (words == nullptr)
        return kVynErrInvalidArgument;
    trackingParameter = tau >= 0.01f ? tau : 0.01f;
    LoadHypotheses(tempo, words, newExponent);
    CheckOnsetOrder();

    const int lastPosition = onsetMarks->GetLastPosition();
    int start;
    if (hypotheses[unitIndex].factor == 0.0f)
        start = 0;
    else if (startPosition == 0)
        start = AutomaticStart();
    else if (startPosition > 0 && startPosition < lastPosition)
        start = startPosition;
    else
        start = OnsetPosition(NearestOnset(0, startPosition));
    SetPhase(static_cast<float>(start));
    seeded = 0;
    return kVynErrNone;
}

int CBeatTrack::InitAuto(float tempo, const float* words, float newExponent, int startPosition, int snapToOnset)
{
    if (words == nullptr)
        return kVynErrInvalidArgument;
    LoadHypotheses(tempo, words, newExponent);
    CheckOnsetOrder();

    const int lastPosition = onsetMarks->GetLastPosition();
    int start;
    if (startPosition == 0)
        start = AutomaticStart();
    else if (startPosition > 0 && startPosition < lastPosition && snapToOnset == 0)
        start = startPosition;
    else
        start = OnsetPosition(NearestOnset(0, startPosition));

    // How regular the onsets are, measured against the unit period, sets the
    // tracking parameter and the starting scores.
    const int n = OnsetCount();
    const double count = std::max(n, 1);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += std::max(onsetMarks->GetInterval(i), 0);
    const float mean = static_cast<float>(sum / count);
    const int wholeMean = vynfSaturateToInt(mean);
    double squares = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double d = static_cast<double>(onsetMarks->GetInterval(i)) - wholeMean;
        squares += d * d;
    }
    // The spread is the root of the sum over the count. That shrinks with the
    // square root of the onset count, so that past about 40 minutes of music
    // every piece would look regular and be tracked with a rigid exponent
    // that no longer follows the tempo changes between its songs. A piece
    // whose last onset lies beyond kLongPieceSeconds takes the deviation of
    // one interval from the mean instead, which does not shrink with the
    // length; songs keep the measure they were tuned with.
    const float spread = static_cast<float>(LongPiece() ? std::sqrt(squares / count) : std::sqrt(squares) / count);
    const double d = std::max(static_cast<double>(hypotheses[unitIndex].period), 1.0);
    const double v = spread / d;
    double r = mean / d;
    double x;
    if (snapToOnset != 0)
    {
        if (v >= 0.015 && std::fabs(r / std::floor(r + 0.5) - 1.0) >= 0.1)
            x = 5.0;
        else
        {
            r = std::min(r, 2.0);
            x = 2.0 * std::pow(10.0, r);
        }
    }
    else
    {
        if (r < 1.0)
            r = 1.0 + static_cast<double>(0.25f) * (1.0 - r);
        r = std::min(r, 2.0);
        x = static_cast<double>(0.5f) * std::pow(10.0, r);
    }
    trackingParameter = static_cast<float>(std::max(1.0, x));
    const float startScore = static_cast<float>(std::min(static_cast<double>(0.95f), 1.0 - std::fabs(r - std::floor(r + 0.5))));

    SetPhase(static_cast<float>(start));
    for (BeatHypothesis& h : hypotheses)
        h.score = startScore;
    unitOnset = 0;
    seeded = 0;
    return kVynErrNone;
}

int CBeatTrack::GetHypotheses(const float** out, float* exponentOut)
{
    if (out == nullptr || exponentOut == nullptr)
        return kVynErrInvalidArgument;
    std::memcpy(exported, hypotheses, sizeof(exported));
    *out = exported;
    *exponentOut = exponent;
    return kNumBeatHypotheses;
}

void CBeatTrack::SetValueWeight(float weight)
{
    valueWeight = weight;
}

void CBeatTrack::SetTempoWeighting(int on)
{
    tempoWeighting = on;
}

// ---- passes ---------------------------------------------------------------------

int CBeatTrack::PreAnalyse()
{
    const BeatHypothesis& longest = hypotheses[longestIndex];
    if (seeded != 0 && longest.nextBeat > onsetMarks->GetLastPosition())
        return -1;
    if (seeded == 0)
    {
        if (OnsetCount() >= kMinSeedOnsets)
            Seed();
        return kVynErrNone;
    }
    bestDev = 0.0f;
    bestAbsDev = 0.0f;
    CheckOnsetOrder();
    const int maxBeats = MaxBeatsPerPass();
    for (int beats = 0; longest.nextBeat < onsetMarks->GetLastPosition() && OnsetCount() > longest.lastOnset + 1;
         ++beats)
    {
        if (!PeriodUsable() || beats >= maxBeats)
            break;
        const BeatHypothesis& unit = hypotheses[unitIndex];
        beatMarks->AddMark(FloorToInt(unit.lastBeat), OnsetValue(unitOnset), unit.tempo, unit.match);
        UpdateHypotheses(Pass::PreAnalysis);
        CorrectStep(Pass::PreAnalysis);
    }
    return kVynErrNone;
}

int CBeatTrack::TrackForward()
{
    bestDev = 0.0f;
    bestAbsDev = 0.0f;
    CheckOnsetOrder();
    if (!PeriodUsable())
        return kVynErrNone;
    const BeatHypothesis& unit = hypotheses[unitIndex];
    const int maxBeats = MaxBeatsPerPass();
    StartFollowingWindows();
    for (int beats = 0; unit.nextBeat < onsetMarks->GetLastPosition(); ++beats)
    {
        if (!PeriodUsable() || beats >= maxBeats)
            return kVynErrNone;
        beatMarks->AddMark(FloorToInt(unit.lastBeat), GetBeatStrength(), unit.tempo, Confidence());
        UpdateHypotheses(Pass::Forward);
        CorrectStep(Pass::Forward);
        FollowWindowTempo(Pass::Forward);
    }
    beatMarks->AddMark(FloorToInt(unit.lastBeat), OnsetValue(unitOnset), unit.tempo, Confidence());
    return kVynErrNone;
}

int CBeatTrack::TrackBackward()
{
    bestDev = 0.0f;
    bestAbsDev = 0.0f;
    if (!PeriodUsable())
        return kVynErrNone;
    CheckOnsetOrder();
    // The pass walks from the end towards the start: its beats are appended
    // as they come and put in front of the list, in time order, once at the end.
    const int before = beatMarks->GetNumMarks();
    const bool reachedStart = PlaceBackwardBeats();
    BeatMark* marks = nullptr;
    beatMarks->GetMarks(&marks);
    const int count = beatMarks->GetNumMarks();
    if (marks != nullptr && count > before)
    {
        std::reverse(marks + before, marks + count);
        std::rotate(marks, marks + before, marks + count);
    }
    if (!reachedStart || !PeriodUsable())
        return kVynErrNone;

    // Reached the start of the piece: re-phase for the forward pass that follows.
    const BeatHypothesis& unit = hypotheses[unitIndex];
    double phase = beatMarks->GetPosition(0);
    if (phase == -1.0)
    {
        const double period = unit.period;
        phase = unit.lastBeat;
        const double steps = -phase / period;
        if (steps > 1024.0)
            phase += std::floor(steps) * period;
        while (phase < 0.0)
            phase = static_cast<float>(phase + period);
    }
    for (BeatHypothesis& h : hypotheses)
    {
        h.lastBeat = static_cast<float>(phase);
        h.nextBeat = static_cast<float>(phase + h.period);
    }
    return kVynErrNone;
}

// The steps of the backward pass, each beat appended; true when the phase
// passed the start of the piece, false when the pass ended otherwise.
bool CBeatTrack::PlaceBackwardBeats()
{
    const BeatHypothesis& unit = hypotheses[unitIndex];
    unitOnset = OnsetCount() - 1;
    const double back = FloorToStep(static_cast<double>(unit.period));
    for (BeatHypothesis& h : hypotheses)
    {
        h.lastOnset = unitOnset;
        h.lastBeat = static_cast<float>(h.lastBeat - back);
        h.nextBeat = static_cast<float>(h.nextBeat - FloorToStep(3.0 * h.period));
    }

    const int maxBeats = MaxBeatsPerPass();
    StartFollowingWindows();
    for (int beats = 0; std::floor(static_cast<double>(unit.lastBeat)) >= 0.0; ++beats)
    {
        if (!PeriodUsable() || beats >= maxBeats)
            return false;
        beatMarks->AddMark(FloorToInt(unit.lastBeat), GetBeatStrength(), unit.tempo, Confidence());
        UpdateHypotheses(Pass::Backward);
        if (unitOnset == -1)
            return false;
        CorrectStep(Pass::Backward);
        FollowWindowTempo(Pass::Backward);
    }
    return true;
}

void CBeatTrack::SetWindowTempi(const float* tempi, int count, int step)
{
    if (tempi == nullptr || count <= 0 || step <= 0)
    {
        windowTempi.clear();
        windowStep = 0;
        return;
    }
    windowTempi.assign(tempi, tempi + count);
    windowStep = step;
}

bool CBeatTrack::LongPiece() const
{
    return static_cast<double>(onsetMarks->GetLastPosition()) > kLongPieceSeconds * static_cast<double>(sampleRate);
}

void CBeatTrack::StartFollowingWindows()
{
    followsWindows = !windowTempi.empty() && LongPiece();
    followedWindow = -1;
}

void CBeatTrack::FollowWindowTempo(Pass pass)
{
    if (!followsWindows)
        return;
    const BeatHypothesis& unit = hypotheses[unitIndex];
    const double stretch = std::floor(static_cast<double>(unit.lastBeat) / windowStep);
    const int k = static_cast<int>(std::clamp(stretch, 0.0, static_cast<double>(windowTempi.size() - 1)));
    if (k == followedWindow)
        return;
    followedWindow = k;
    const double tempo = windowTempi[static_cast<size_t>(k)];
    if (!(tempo > 0.0) || std::fabs(unit.tempo / tempo - 1.0) <= kWindowTempoTolerance)
        return;
    // Every hypothesis has the unit's phase after CorrectStep.
    Reanchor(unit.lastBeat, kSecondsPerMinuteHalf * sampleRate / tempo, pass == Pass::Backward ? -1.0 : 1.0);
}

int CBeatTrack::GetDownbeatPhase(int beatsPerBar)
{
    BeatMark* beats = nullptr;
    beatMarks->GetMarks(&beats);
    const int count = beatMarks->GetNumMarks();
    if (beatsPerBar <= 0 || beats == nullptr)
        return 0;
    // Phases past the last beat have no beats and so no positive sum.
    const int phases = std::min(beatsPerBar, count);
    int bestPhase = 0;
    float bestSum = 0.0f;
    for (int p = 0; p < phases; ++p)
    {
        float sum = 0.0f;
        for (long long i = p; i < count; i += beatsPerBar)
            sum += beats[i].value3 * beats[i].value;
        if (sum > bestSum)
        {
            bestSum = sum;
            bestPhase = p;
        }
    }
    return bestPhase;
}
