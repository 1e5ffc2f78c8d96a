// The application under a script: the real application object and main
// window, driven from a timer on the message thread the way a user would
// drive them (buttons, the space bar, a click on the waveform, drops), with
// files made here. Every check prints one line; the exit code is the number
// of failed checks (capped), so the calling script only has to look at it.
//
//   kestrin_e2e <work folder> [close | close-during-analysis | device-lost <JACK server's process id>]
//
// The work folder receives the generated audio and the screenshot
// "kestrin-e2e.png". With "close" the script only closes the window, and
// with "close-during-analysis" it closes it while an analysis runs; either
// must end the program cleanly, without a question. With "device-lost" it
// stops the JACK server that it plays through, by the process id given,
// while a file plays, and checks what the window then offers.

#include "../AlertBoxEdge.h"
#include "../AnalysisTestAudio.h"
#include "app/MainAppWindow.h"
#include "app/MainComponent.h"
#include "app/VYNAudioThumbnail.h"
#include "app/kestrinApplication.h"
#include "app/quentorAudioSource.h"
#include "controllable/lib/ParameterTypes.h"

#include "../WindowTestSupport.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <atomic>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr int kTickMs = 10;

    //==============================================================================
    // Audio made for the run: bars of 120 BPM with kick, snare and hi-hat over
    // a held chord, in sections of four bars whose chord and noise colour
    // follow the layout's letters, so that the piece has a beat and repeating
    // sections.
    class Noise
    {
    public:
        explicit Noise (uint32_t seed) : state (seed | 1u) {}
        float next()
        {
            state = state * 1664525u + 1013904223u;
            return (float) (state >> 8) / 8388608.0f - 1.0f;
        }
    private:
        uint32_t state;
    };

    juce::AudioBuffer<float> renderDrums (double seconds, double rate, int channels, const juce::String& layout)
    {
        const double beat = 0.5;
        const double sectionSeconds = 8.0 * beat * 4.0 / 2.0;    // four bars
        const int length = (int) std::llround (seconds * rate);
        juce::AudioBuffer<float> out (channels, length);
        out.clear();
        auto* x = out.getWritePointer (0);
        Noise noise (12345);

        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            const int section = (int) (t / sectionSeconds);
            const int letter = layout.isEmpty() ? 0 : (int) (layout[section % layout.length()] - 'A');
            const double root = letter == 0 ? 110.0 : letter == 1 ? 164.8 : 130.8;
            x[i] = (float) (0.07 * (std::sin (2 * kPi * root * t) + 0.6 * std::sin (2 * kPi * root * 1.25 * t)
                                    + 0.4 * std::sin (2 * kPi * root * 1.5 * t)))
                 + 0.015f * (float) (letter + 1) * noise.next();
        }

        for (int k = 0; k * beat < seconds; ++k)
        {
            const int at = (int) std::llround (k * beat * rate);
            const auto add = [&] (double lengthSeconds, auto sample)
            {
                for (int i = 0; i < (int) (lengthSeconds * rate) && at + i < length; ++i)
                    x[at + i] += sample (i / rate);
            };

            if (k % 4 == 0)
                add (0.15, [] (double s) { return (float) (0.9 * std::exp (-s / 0.05) * std::sin (2 * kPi * (55.0 - 120.0 * s) * s)); });
            if (k % 4 == 2)
                add (0.12, [&] (double s) { return (float) (0.5 * std::exp (-s / 0.03)) * noise.next(); });
            add (0.01, [&] (double s) { return (float) (0.15 * std::exp (-s / 0.003)) * noise.next(); });
        }

        for (int c = 1; c < channels; ++c)
            out.copyFrom (c, 0, out, 0, 0, length);

        return out;
    }

    juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
    {
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate,
                                                         (unsigned int) audio.getNumChannels(), 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    // A RIFF/WAVE header with the given fields and no data after it.
    juce::File writeWavHeader (const juce::File& file, int channels, juce::uint32 dataBytes, int bitsPerSample)
    {
        juce::MemoryOutputStream out;
        const int blockAlign = juce::jmax (1, channels * bitsPerSample / 8);
        out.write ("RIFF", 4);
        out.writeInt ((int) (36 + dataBytes));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort ((short) channels);
        out.writeInt (44100);
        out.writeInt (44100 * blockAlign);
        out.writeShort ((short) blockAlign);
        out.writeShort ((short) bitsPerSample);
        out.write ("data", 4);
        out.writeInt ((int) dataBytes);
        file.replaceWithData (out.getData(), out.getDataSize());
        return file;
    }

    //==============================================================================
    std::vector<juce::AlertWindow*> alertWindows (const juce::String& title)
    {
        std::vector<juce::AlertWindow*> found;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
                if (alert->getName() == title && alert->isVisible())
                    found.push_back (alert);

        return found;
    }

    template <typename ComponentType>
    void collect (juce::Component& parent, std::vector<ComponentType*>& found)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* wanted = dynamic_cast<ComponentType*> (child))
                found.push_back (wanted);

            collect (*child, found);
        }
    }

    // Every component of a type inside the visible top-level windows.
    template <typename ComponentType>
    std::vector<ComponentType*> findAllInTopLevel()
    {
        std::vector<ComponentType*> found;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* top = desktop.getComponent (i); top != nullptr && top->isVisible())
                collect (*top, found);

        return found;
    }

    template <typename ComponentType>
    ComponentType* findInTopLevel()
    {
        const auto found = findAllInTopLevel<ComponentType>();
        return found.empty() ? nullptr : found.front();
    }

    juce::Button* buttonOf (juce::Component& window)
    {
        for (auto* child : window.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                return button;

        return nullptr;
    }

    // Whether every parameter type drains its update queue.
    bool parameterUpdatesRunning()
    {
        using namespace vynControllableLib;

        for (auto* type : { floatType.get(), stringType.get(), intType.get(), boolType.get(), dynamicFloatType.get(),
                            dynamicStringType.get(), dynamicIntType.get(), dynamicBoolType.get() })
            if (! type->isUpdateTimerRunning())
                return false;

        return true;
    }

    // Differences of each channel at most `tolerance`.
    bool near (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    //==============================================================================
    // Counts the output that the device has taken since the clock was added,
    // so that the script can tell how far ordinary playback has gone between
    // two looks, however late they come. Added to the device beside the
    // program's player, it renders silence; the device manager calls both in
    // the same stretch under its callback lock.
    class DeviceClock : public juce::AudioIODeviceCallback
    {
    public:
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override
        {
            for (int ch = 0; ch < numOutputs; ++ch)
                if (outputs[ch] != nullptr)
                    juce::FloatVectorOperations::clear (outputs[ch], numSamples);

            samples.fetch_add (numSamples, std::memory_order_relaxed);
        }

        void audioDeviceAboutToStart (juce::AudioIODevice* device) override
        {
            rate.store (device->getCurrentSampleRate());
        }

        void audioDeviceStopped() override {}

        double seconds() const noexcept
        {
            const double r = rate.load();
            return r > 0.0 ? (double) samples.load (std::memory_order_relaxed) / r : 0.0;
        }

        // Hertz; 0 before the device has started.
        double sampleRate() const noexcept      { return rate.load(); }

    private:
        std::atomic<juce::int64> samples { 0 };
        std::atomic<double> rate { 0.0 };
    };

    // Playback's position, the device clock and whether a jump is pending,
    // read together.
    struct Look
    {
        double position = 0.0;  // seconds of the file
        double device = 0.0;    // seconds of output
        bool jumpPending = false;
    };

    // How far playback may lie from its continuation before a look takes it
    // for a move: far more than the read-ahead and rounding below, far less
    // than any move of the run.
    constexpr double kLookSlack = 0.05;
    // How far a landing may lie from where it is reckoned to be: every move
    // lands exactly, at a sample, but the jump source truncates its point
    // and its destination to a sample each.
    constexpr double kExactSlack = 0.00006;     // seconds: 2.6 samples at 44.1 kHz
    // At a resampling ratio of 1 (the run's files play at the device's
    // rate) the transport reads this far ahead of its output: a seam is
    // heard that much before the read position reaches the jump point, and
    // after a seam, or a start from a standing transport, the read position
    // runs that much ahead of the output from there (the jump source's
    // header says so).
    constexpr int kTransportReadAheadSamples = 3;

    //==============================================================================
    // Put between the player and the jump source: passes the audio on and,
    // while armed, keeps a copy of its left channel (allocation-free; the
    // message thread reads the first `count` samples).
    class SeamRecorder : public juce::AudioSource
    {
    public:
        SeamRecorder (juce::AudioSource& sourceToRecord, int capacity)
            : source (sourceToRecord), samples ((size_t) capacity) {}

        void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override
        {
            source.prepareToPlay (samplesPerBlockExpected, sampleRate);
        }

        void releaseResources() override { source.releaseResources(); }

        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
        {
            source.getNextAudioBlock (info);

            if (! armed.load (std::memory_order_acquire))
                return;

            const int n = count.load (std::memory_order_relaxed);
            const int take = juce::jmin (info.numSamples, (int) samples.size() - n);
            const float* left = info.buffer->getReadPointer (0, info.startSample);
            std::copy (left, left + take, samples.begin() + n);
            count.store (n + take, std::memory_order_release);
        }

    private:
        juce::AudioSource& source;

    public:
        std::atomic<bool> armed { false };
        std::atomic<int> count { 0 };
        std::vector<float> samples;
    };
}

//==============================================================================
class E2EScript : private juce::Timer
{
public:
    enum class Mode { full, closeDuringAnalysis, closeWhenIdle, deviceLost };

    // server: the JACK server's process id, for deviceLost.
    E2EScript (kestrinApplication& appToDrive, juce::File workFolder, Mode mode, pid_t server = 0)
        : app (appToDrive), work (workFolder)
    {
        work.createDirectory();
        makeFiles();

        if (mode == Mode::closeDuringAnalysis)
            buildCloseScript();
        else if (mode == Mode::closeWhenIdle)
            buildCloseWhenIdleScript();
        else if (mode == Mode::deviceLost)
            buildDeviceLostScript (server);
        else
            buildScript();

        startTimer (kTickMs);
    }

    ~E2EScript() override
    {
        stopTimer();

        if (deviceClockAdded && app.getMainWindow() != nullptr)
            mc().getDeviceManager().removeAudioCallback (&deviceClock);
    }

    int failures() const noexcept { return numFailures; }

private:
    struct Step
    {
        juce::String name;
        std::function<void()> start;
        std::function<bool()> done;     // polled until true
        double timeoutSeconds = 10.0;
    };

    //==============================================================================
    MainAppWindow& window()     { return *app.getMainWindow(); }
    MainComponent& mc()         { return *window().getMainComponent(); }
    double position()           { return mc().getPlayPosition(); }

    //==============================================================================
    // What the analysis found, read from the analysis bridge itself. Every
    // expected landing is worked out from these by the rules the README
    // gives, never through the program's own navigation arithmetic, so that
    // a fault there moves the program and not the expectation.
    CvynHarloQuentorSource& analysis()  { return mc().getAnalysisChain()->getAnalysisSource(); }

    // The bar result's segment starts, seconds, in order.
    std::vector<double> segmentStarts()
    {
        std::vector<double> starts;

        for (const auto& entry : analysis().GetMarkers())
            starts.push_back ((double) entry.time);

        return starts;
    }

    double segmentStart (int index)
    {
        const auto starts = segmentStarts();
        return index >= 0 && index < (int) starts.size() ? starts[(size_t) index] : 0.0;
    }

    // The end of segment `index`: the next start, or the end of the file.
    double segmentEnd (int index)
    {
        const auto starts = segmentStarts();
        return index + 1 < (int) starts.size() ? starts[(size_t) index + 1] : mc().getTransport().getLengthInSeconds();
    }

    // The segment that plays at `seconds`: the last start at or before it; -1 before the first.
    int segmentAt (double seconds)
    {
        const auto starts = segmentStarts();
        return (int) (std::upper_bound (starts.begin(), starts.end(), seconds) - starts.begin()) - 1;
    }

    // Jump and a click from `seconds`: at the first jump point more than
    // 0.1 s ahead (the jump point's index; -1 for none).
    int jumpPointAfter (double seconds)
    {
        const auto times = analysis().GetJumpTimes();

        for (int i = 0; i < times.size(); ++i)
            if ((double) times[i] > seconds + 0.1)
                return i;

        return -1;
    }

    // Jump from `seconds`: its point and the target of that point, as from
    // and to (seconds); from the start at once without a point ahead.
    std::pair<double, double> jumpFrom (double seconds)
    {
        const auto times = analysis().GetJumpTimes();
        const auto targets = analysis().GetJumpTargets();
        const int i = jumpPointAfter (seconds);

        if (i < 0)
            return { seconds, 0.0 };

        return { (double) times[i], juce::isPositiveAndBelow (targets[i], times.size()) ? (double) times[targets[i]] : 0.0 };
    }

    // A click on the waveform, with the jump taken at the jump point
    // `pointSeconds`: where the analyser answers for the place just before
    // that point (its positions start strictly after the time asked, and the
    // place meant is the point itself) and the clicked time.
    double clickLanding (double pointSeconds, double clickedSeconds)
    {
        auto* analyser = analysis().GetBarAnalyser();
        const float justBefore = std::nextafter ((float) pointSeconds, -std::numeric_limits<float>::infinity());
        return analyser != nullptr ? (double) analyser->GetJumpTarget (justBefore, (float) clickedSeconds) : 0.0;
    }

    // Cue back from `seconds`: the start of the segment that plays, or of
    // the one before during the first second after that start; 0 s before
    // the first start.
    double cueBackFrom (double seconds)
    {
        const int playing = segmentAt (seconds);

        if (playing < 0)
            return 0.0;

        return seconds - segmentStart (playing) < 1.0 ? segmentStart (playing - 1) : segmentStart (playing);
    }

    // Cue forward from `seconds`: the next segment's start; from inside the last, 0 s.
    double cueForwardFrom (double seconds)
    {
        return segmentStart (segmentAt (seconds) + 1);
    }

    static juce::String describe (const std::pair<double, double>& jump)
    {
        return "at " + juce::String (jump.first, 4) + " s to " + juce::String (jump.second, 4) + " s";
    }

    // Where playback is, how much output the device has taken and whether a
    // jump is pending, read together: the device manager holds its callback
    // lock around every device block, the player's (which takes a jump and
    // clears its flag) and the clock's alike. Read apart, a look could show
    // playback before a jump point and the jump as taken.
    Look look()
    {
        const juce::ScopedLock betweenBlocks (mc().getDeviceManager().getAudioCallbackLock());
        auto* jumpSource = mc().getJumpSource();
        return { position(), deviceClock.seconds(), jumpSource != nullptr && jumpSource->isJumpPending() };
    }

    // Where ordinary playback from `from` stands at `at`: on by exactly the
    // output the device has taken in between (the transport's read-ahead is
    // the same at both looks).
    static double ordinary (const Look& from, const Look& at)
    {
        return from.position + (at.device - from.device);
    }

    // The transport's read-ahead, seconds at the device's rate.
    double readAhead() const
    {
        return deviceClock.sampleRate() > 0.0 ? kTransportReadAheadSamples / deviceClock.sampleRate() : 0.0;
    }

    // Whether a move to `to` seconds, taken at the first sample of the first
    // device block after the look `acted` (a cue, our own move: each acts
    // between two blocks), shows at `at`: playback on from `to` by exactly
    // the output since then, and the read-ahead.
    bool movedTo (double to, const Look& acted, const Look& at) const
    {
        return std::abs (at.position - (to + readAhead() + (at.device - acted.device))) <= kExactSlack;
    }

    // Whether playback at `at` has taken the jump (from, to: seconds)
    // scheduled at the look `acted`: at its point, reached by ordinary
    // playback, and on from the destination by exactly as much as it has
    // played past the point. With `cuedTo`, a cue made at the same look
    // moved playback there first: the point is reached by playback from the
    // cue's start or, where the cue went past it, the jump is taken at once,
    // in the cue's block. (The jump source keeps the overshoot of a point
    // passed by less than a block; no cue here passes one by so little.)
    bool tookJump (const std::pair<double, double>& jump, const Look& acted, const Look& at,
                   std::optional<double> cuedTo = std::nullopt) const
    {
        const auto [from, to] = jump;
        const double output = at.device - acted.device;

        if (cuedTo && from < *cuedTo)
            return std::abs (at.position - (to + readAhead() + output)) <= kExactSlack;

        // The read position that ordinary playback has reached.
        const double reached = cuedTo ? *cuedTo + readAhead() + output : acted.position + output;
        return from <= reached + kExactSlack && std::abs (at.position - (to + readAhead() + reached - from)) <= kExactSlack;
    }

    // A move that the program makes when told to (a button, a click, our own
    // move), told apart from ordinary playback: the wait looks until
    // playback leaves its continuation from the look at the action (or,
    // where `taken` is given, until that says the action is over), and the
    // landing is judged at that first look. The action runs under the
    // device's callback lock, right after that look: what the program reads
    // there is what the look read, and no device block comes between them.
    // Looks may come late on a loaded machine, and playback goes on
    // meanwhile; the device's output since the look at the action says
    // exactly how far. Playback still on its continuation once the device
    // has played `within` seconds since the action (or, should the device
    // stall, after `timeout` seconds) has not moved, and fails with its
    // positions.
    struct Move
    {
        std::function<void()> act;              // the click; runs under the callback lock, right after the look at it
        std::function<juce::String()> expected; // the landings allowed, for the messages
        // Whether the look `at`, the first off the continuation or after the
        // action was taken, shows an allowed landing; `previous` is the look
        // before it, when the action had not shown yet.
        std::function<bool (const Look& previous, const Look& at)> landed;
        std::function<bool (const Look&)> taken = {};
        bool judgedWhenItLeaves = true;         // false: only `taken` ends the wait
        double within = 1.0;                    // seconds of output
    };

    void addMove (const juce::String& name, Move move, double timeout = 5.0)
    {
        auto m = std::make_shared<Move> (std::move (move));

        add (name, [this, m]
        {
            {
                const juce::ScopedLock betweenBlocks (mc().getDeviceManager().getAudioCallbackLock());
                moveBefore = look();
                m->act();
            }

            movePrevious = moveBefore;
        },
        [this, name, m, timeout]
        {
            const auto at = look();
            const double continuation = ordinary (moveBefore, at);
            const bool left = std::abs (at.position - continuation) > kLookSlack;
            const auto where = name + ": from " + juce::String (moveBefore.position, 4) + " s, "
                             + juce::String (at.device - moveBefore.device, 4) + " s of output later playback is at "
                             + juce::String (at.position, 4) + " s (ordinary playback: " + juce::String (continuation, 4)
                             + " s; the look before, " + juce::String (at.device - movePrevious.device, 4)
                             + " s of output earlier: " + juce::String (movePrevious.position, 4) + " s)";

            if ((left && m->judgedWhenItLeaves) || (m->taken && m->taken (at)))
            {
                check (m->landed (movePrevious, at), where + "; expected " + m->expected());
                return true;
            }

            if (at.device - moveBefore.device > m->within
                || juce::Time::getMillisecondCounterHiRes() - stepStartedAt > timeout * timeoutScale * 1000.0)
            {
                check (false, where + (m->judgedWhenItLeaves ? ", no move seen" : ", not taken") + "; expected "
                                  + m->expected());
                return true;
            }

            movePrevious = at;
            return false;
        }, timeout + 5.0);
    }

    // Our own move to `to` seconds, the way a cue moves.
    void addMoveTo (const juce::String& name, std::function<double()> to)
    {
        auto target = std::make_shared<double> (0.0);
        addMove (name, { [this, to, target] { *target = to(); mc().getJumpSource()->moveNow (*target); },
                         [target] { return juce::String (*target, 4) + " s"; },
                         [this, target] (const Look&, const Look& at) { return movedTo (*target, moveBefore, at); } });
    }

    // The middle of segment `index` (the last one ends with the file).
    double middleOfSegment (int index)
    {
        return (segmentStart (index) + segmentEnd (index)) / 2.0;
    }

    // A click on the waveform: at the jump point where the jump is taken,
    // playback goes on where the analyser answers for that point and the
    // clicked time. The click reaches the program through the message
    // queue, so the point is any that ordinary playback reached between the
    // last look with the jump not yet taken and the first with it taken.
    Move clickInto (std::function<void()> clickIt)
    {
        auto sawPending = std::make_shared<bool> (false);
        return { std::move (clickIt),
                 [this]
                 {
                     return "at the jump point it was taken at, the analyser's answer for that point and the clicked "
                            "time " + juce::String (mc().getThumbnail().getClickedTime(), 4) + " s, in the clicked segment ["
                            + juce::String (clickedSegmentStart, 3) + ", " + juce::String (clickedSegmentEnd, 3) + ") s";
                 },
                 [this] (const Look& previous, const Look& at)
                 {
                     const double reached = ordinary (moveBefore, at);
                     const double clicked = mc().getThumbnail().getClickedTime();

                     for (auto point : analysis().GetJumpTimes())
                     {
                         if (point < ordinary (moveBefore, previous) - kExactSlack || point > reached + kExactSlack)
                             continue;

                         const double landing = at.position - readAhead() - (reached - point);
                         const double expected = clickLanding (point, clicked);
                         std::cout << "note a click's jump at " << juce::String (point, 4) << " s: landed at "
                                   << juce::String (landing, 5) << " s, the analyser's answer "
                                   << juce::String (expected, 5) << " s" << std::endl;

                         if (std::abs (landing - expected) <= kExactSlack)
                             return true;
                     }

                     return false;
                 },
                 [sawPending] (const Look& at)
                 {
                     *sawPending = *sawPending || at.jumpPending;
                     return *sawPending && ! at.jumpPending;
                 },
                 true, 3.0 };
    }

    // A cue button from the position the program reads at the click: the
    // segment start that the README's rule gives for it, in the next block.
    Move cueWith (juce::Button& (MainComponent::*button)() noexcept, double (E2EScript::*rule) (double))
    {
        return { [this, button, rule]
                 {
                     click ((mc().*button)());
                     expectedCue = (this->*rule) (moveBefore.position);
                 },
                 [this] { return "a move to " + juce::String (expectedCue, 4) + " s"; },
                 [this] (const Look&, const Look& at) { return movedTo (expectedCue, moveBefore, at); } };
    }

    // The segment that the next click aims at, and the time in it to click:
    // 0.4 of its length in, which for the piece's segments of 16 beats lies
    // between two beats, where the analyser's landing (on a beat) never is,
    // so that a landing at the clicked time fails. Playback must lie outside
    // the segment.
    double setClickedSegment (int index)
    {
        clickedSegmentStart = segmentStart (index);
        clickedSegmentEnd = segmentEnd (index);
        const double pos = position();
        check (pos < clickedSegmentStart - 1.0 || pos >= clickedSegmentEnd + 1.0,
               "playback at " + juce::String (pos, 3) + " s is outside the segment to be clicked ["
                   + juce::String (clickedSegmentStart, 3) + ", " + juce::String (clickedSegmentEnd, 3) + ") s");
        return clickedSegmentStart + 0.4 * (clickedSegmentEnd - clickedSegmentStart);
    }

    // Jump from `ahead` seconds before the first jump point after the
    // middle of the second segment.
    void addJumpFrom (double ahead)
    {
        const auto where = juce::String (ahead, 2) + " s before a jump point";
        addMoveTo ("to " + where, [this, ahead]
        {
            const double middle = middleOfSegment (1);

            for (auto point : analysis().GetJumpTimes())
                if ((double) point > middle)
                    return (double) point - ahead;

            return middle;
        });
        addMove ("Jump from " + where,
                 { [this]
                   {
                       click (mc().getJumpButton());
                       expectedJump = jumpFrom (moveBefore.position);
                       check (mc().getJumpSource()->isJumpPending(), "the jump is pending");
                   },
                   [this] { return "the jump " + describe (expectedJump); },
                   [this] (const Look&, const Look& at)
                   {
                       return tookJump (expectedJump, moveBefore, at);
                   },
                   [] (const Look& at) { return ! at.jumpPending; },
                   true, 3.0 });
    }

    // Jump, then cue back at once, `into` seconds into the third segment:
    // playback moves in the next block, the jump still pending, and the jump
    // is taken at its point once playback from the cue's start reaches it
    // (up to 10 s on, from the first second of a segment).
    void addCueBackWithAJumpPending (double into)
    {
        const auto where = juce::String (into, 1) + " s into the third segment";
        addMoveTo ("to " + where, [this, into] { return segmentStart (2) + into; });
        addMove ("cue back with a jump pending, " + where,
                 { [this]
                   {
                       click (mc().getJumpButton());
                       expectedJump = jumpFrom (moveBefore.position);
                       click (mc().getCueBackButton());
                       expectedCue = cueBackFrom (moveBefore.position);
                   },
                   [this]
                   {
                       return "a move to " + juce::String (expectedCue, 4) + " s with the jump " + describe (expectedJump)
                              + " still pending";
                   },
                   [this] (const Look&, const Look& at) { return movedTo (expectedCue, moveBefore, at) && at.jumpPending; } });
        addMove ("the jump pending through the cue back " + where + " is taken at its point",
                 { [] {},
                   [this] { return "the jump " + describe (expectedJump); },
                   [this] (const Look&, const Look& at)
                   {
                       return tookJump (expectedJump, moveBefore, at);
                   },
                   [] (const Look& at) { return ! at.jumpPending; },
                   false, 12.0 },
                 15.0);
    }

    // What the buttons show, which follows the transport through its change
    // message: Play's text, and whether Jump and both cues are enabled.
    // Waited for, up to 5 s, then judged.
    void addButtonsShow (const juce::String& when, const juce::String& playText, bool enabled)
    {
        const auto what = when + ": Play reads " + playText + ", Jump and both cues are "
                        + (enabled ? "enabled" : "disabled");
        const auto shows = [this, playText, enabled]
        {
            return mc().getPlayButton().getButtonText() == playText && mc().getJumpButton().isEnabled() == enabled
                && mc().getCueBackButton().isEnabled() == enabled && mc().getCueForwardButton().isEnabled() == enabled;
        };

        add (what, [] {}, [this, what, shows]
        {
            if (! shows() && juce::Time::getMillisecondCounterHiRes() - stepStartedAt < 5000.0 * timeoutScale)
                return false;

            const auto state = [] (juce::Button& b) { return juce::String (b.isEnabled() ? "enabled" : "disabled"); };
            check (shows(), what + " (Play reads " + mc().getPlayButton().getButtonText() + ", Jump "
                                + state (mc().getJumpButton()) + ", cue back " + state (mc().getCueBackButton())
                                + ", cue forward " + state (mc().getCueForwardButton()) + ")");
            return true;
        }, 10.0);
    }

    // Ordinary playback from the look `from`, over at least `seconds` of the
    // device's output: on by exactly that output, so that playback that runs
    // too fast or too slow, skips or stalls fails. From a look at a standing
    // transport (`fromStandstill`) the read-ahead is still to come.
    void checkPlayedOn (const juce::String& what, const Look& from, double seconds, bool fromStandstill)
    {
        const auto at = look();
        const double output = at.device - from.device;
        const double advanced = at.position - from.position - (fromStandstill ? readAhead() : 0.0);
        const bool playing = mc().getTransport().isPlaying();
        check (playing && output >= seconds && std::abs (advanced - output) <= kExactSlack,
               what + " went on from " + juce::String (from.position, 4) + " s by " + juce::String (advanced, 5)
                   + " s in " + juce::String (output, 5) + " s of the device's output" + (playing ? "" : ", and stopped"));
    }

    // Play from a stopped transport, after the end or Stop: at the click it
    // stands at 0 s.
    void playFromTheStart (const juce::String& what)
    {
        const juce::ScopedLock betweenBlocks (mc().getDeviceManager().getAudioCallbackLock());
        click (mc().getPlayButton());
        playLook = look();
        check (playLook.position == 0.0, what + " starts at 0 s (" + juce::String (playLook.position, 4) + " s)");
    }

    // A click delivered at once (triggerClick would deliver it through the
    // message queue), so that its effect can be checked on the next line.
    void click (juce::Button& button)
    {
        check (button.isEnabled(), button.getName() + " is enabled");
        mc().buttonClicked (&button);
    }

    void check (bool ok, const juce::String& what)
    {
        std::cout << (ok ? "ok   " : "FAIL ") << what << std::endl;

        if (! ok)
            ++numFailures;
    }

    void add (juce::String name, std::function<void()> start, std::function<bool()> done = {}, double timeout = 10.0)
    {
        steps.push_back ({ std::move (name), std::move (start), std::move (done), timeout });
    }

    void addWait (juce::String name, std::function<bool()> done, double timeout = 10.0)
    {
        add (std::move (name), [] {}, std::move (done), timeout);
    }

    void addPause (double seconds)
    {
        add ("pause", [this, seconds] { pauseUntil = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0; },
             [this] { return juce::Time::getMillisecondCounterHiRes() >= pauseUntil; }, seconds + 5.0);
    }

    // Waits until the device has played `seconds` more of output: on a
    // loaded machine it can fall behind the wall clock.
    void addOutputPause (double seconds)
    {
        add ("output pause", [this, seconds] { pauseUntilOutput = deviceClock.seconds() + seconds; },
             [this] { return deviceClock.seconds() >= pauseUntilOutput; }, seconds + 10.0);
    }

    // Starts a load the way the message loop would deliver a click, and waits
    // until its analysis has ended.
    void addLoad (const juce::File& file, double timeout = 40.0)
    {
        add ("load " + file.getFileName(),
             [this, file]
             {
                 loadReturned = false;
                 juce::MessageManager::callAsync ([this, file]
                 {
                     mc().loadFile (file.getFullPathName());
                     loadReturned = true;
                 });
             },
             [this] { return loadReturned && ! mc().isLoading(); }, timeout);
    }

    // Starts a load, presses the analysis window's Cancel through press once
    // the window shows, and waits until the load has ended.
    void addCancelledLoad (const juce::String& name, const juce::File& file,
                           std::function<void (juce::AlertWindow&, juce::Button&)> press)
    {
        add (name, [this, file]
        {
            loadReturned = false;
            cancelled = false;
            juce::MessageManager::callAsync ([this, file]
            {
                mc().loadFile (file.getFullPathName());
                loadReturned = true;
            });
        },
        [this, press]
        {
            if (! cancelled)
                for (auto* progress : alertWindows ("Analyzing file..."))
                    if (auto* cancel = buttonOf (*progress))
                    {
                        press (*progress, *cancel);
                        cancelled = true;
                    }

            return loadReturned && ! mc().isLoading();
        }, 30.0);
    }

    // A failed load: the box with the message, Play disabled, the plain
    // title; then the box is dismissed with Return.
    void addErrorCheck (const juce::String& what, const juce::String& message)
    {
        addWait ("error box for " + what, [] { return ! alertWindows ("Error").empty(); }, 5.0);
        add ("dismiss error for " + what, [this, what, message]
        {
            auto boxes = alertWindows ("Error");
            check (boxes.size() == 1, what + ": one Error box");
            check (! boxes.empty() && boxes.front()->getDescription() == "Error. " + message,
                   what + ": message \"" + message + "\"");
            check (! mc().getPlayButton().isEnabled(), what + ": Play disabled");
            check (window().getName() == mc().getTitleText(), what + ": plain title");

            for (auto* box : boxes)
                static_cast<juce::Component*> (box)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        },
        [] { return alertWindows ("Error").empty(); }, 5.0);
    }

    //==============================================================================
    // Files a user may really have: a float WAV with samples that are not
    // numbers (analysed, and played as silence there), a 10-second file (the
    // length is the reason, whatever the analysers found), and a rate the
    // beat tracker refuses (the rate is named). Every message is shown whole.
    void addDamagedAndShortFileChecks()
    {
        const auto nanFile = work.getChildFile ("nan-float.wav");
        const auto tenSecondFile = work.getChildFile ("ten-seconds.wav");
        const auto eightSecondFile = work.getChildFile ("eight-seconds.wav");
        const auto lowRateFile = work.getChildFile ("eight-kilohertz.wav");

        add ("write damaged and short files", [this, nanFile, tenSecondFile, eightSecondFile, lowRateFile]
        {
            // IEEE float data written here, so that NaN and infinity reach the
            // file exactly as planted.
            auto audio = renderDrums (30.0, 44100.0, 2, "AB");
            audio.setSample (0, 44100 * 3, std::numeric_limits<float>::quiet_NaN());
            audio.setSample (1, 44100 * 11 + 17, std::numeric_limits<float>::infinity());
            audio.setSample (0, 44100 * 20 + 5, -std::numeric_limits<float>::infinity());

            juce::MemoryOutputStream out;
            const int channels = audio.getNumChannels();
            const auto dataBytes = (int) (audio.getNumSamples() * channels * sizeof (float));
            out.write ("RIFF", 4);
            out.writeInt (36 + dataBytes);
            out.write ("WAVEfmt ", 8);
            out.writeInt (16);
            out.writeShort (3);                     // IEEE float
            out.writeShort ((short) channels);
            out.writeInt (44100);
            out.writeInt (44100 * channels * 4);
            out.writeShort ((short) (channels * 4));
            out.writeShort (32);
            out.write ("data", 4);
            out.writeInt (dataBytes);
            for (int i = 0; i < audio.getNumSamples(); ++i)
                for (int c = 0; c < channels; ++c)
                    out.writeFloat (audio.getSample (c, i));
            nanFile.replaceWithData (out.getData(), out.getDataSize());

            writeWav (tenSecondFile, renderDrums (10.0, 44100.0, 2, "A"), 44100.0);
            // Enough beats to track but too few for the structure analysis,
            // which then refuses: the length is still the reason shown.
            auto piece = analysistest::renderPiece ("AB", 44100.0, 2);
            piece.setSize (2, 8 * 44100, true);
            writeWav (eightSecondFile, piece, 44100.0);
            writeWav (lowRateFile, renderDrums (25.0, 8000.0, 2, "AB"), 8000.0);
        });

        const std::pair<juce::File, juce::String> refused[] = {
            { tenSecondFile, "Sorry, audio file must be longer than 20 seconds." },
            { eightSecondFile, "Sorry, audio file must be longer than 20 seconds." },
            { lowRateFile, "Sorry, sample rates from 11025 Hz to 384000 Hz are supported (this file: 8000 Hz)." },
        };

        for (const auto& [file, message] : refused)
        {
            addLoad (file);
            addWait ("error box for " + file.getFileName(), [] { return ! alertWindows ("Error").empty(); }, 5.0);
            add ("whole message of " + file.getFileName(), [this, name = file.getFileName()]
            {
                for (auto* box : alertWindows ("Error"))
                    checkWholeMessageShown (*box, name);
            });
            addErrorCheck (file.getFileName(), message);
        }

        addLoad (nanFile);
        add ("damaged float file analysed", [this]
        {
            check (alertWindows ("Error").empty(), "NaN and infinite samples: no Error box");
            check (window().getName() == "quentor 1.0 - nan-float.wav", "NaN and infinite samples: title " + window().getName());
            check (mc().getPlayButton().isEnabled() && mc().getThumbnail().getNumMarkers() > 0
                       && ! mc().getJumpTimes().isEmpty(),
                   "NaN and infinite samples: analysed, with zones and jump points");
            mc().getJumpSource()->moveNow (2.5);
            const juce::ScopedLock betweenBlocks (mc().getDeviceManager().getAudioCallbackLock());
            click (mc().getPlayButton());
            playLook = look();
        });
        addOutputPause (1.0);
        add ("damaged float file played", [this]
        {
            checkPlayedOn ("NaN and infinite samples: from 2.5 s past the NaN at 3 s, playback", playLook, 1.0, true);
            click (mc().getPlayButton());
        });
    }

    // The box shows its whole text: no glyph of it reaches the strip along
    // the box's right edge, where a line cut by the edge would show.
    void checkWholeMessageShown (juce::AlertWindow& box, const juce::String& what)
    {
        const int dark = alertbox::darkPixelsAlongRightEdge (box);
        check (dark == 0, what + ": the message ends inside the box (" + juce::String (dark)
                              + " text pixels at its right edge, box " + box.getBounds().toString() + ")");
    }

    //==============================================================================
    void makeFiles()
    {
        mainFile = writeWav (work.getChildFile ("e2e.wav"), renderDrums (40.0, 44100.0, 2, "ABAB"), 44100.0);
        secondFile = writeWav (work.getChildFile ("second.wav"), renderDrums (24.0, 48000.0, 1, "AB"), 48000.0);
        shortFile = writeWav (work.getChildFile ("short.wav"), renderDrums (19.9, 44100.0, 2, "A"), 44100.0);
        exactFile = writeWav (work.getChildFile ("exact.wav"), renderDrums (20.0, 44100.0, 2, "AB"), 44100.0);
        cancelFile = writeWav (work.getChildFile ("cancel.wav"), renderDrums (60.0, 44100.0, 2, "ABC"), 44100.0);
        tenSecondFile = writeWav (work.getChildFile ("ten.wav"), renderDrums (10.0, 44100.0, 2, "A"), 44100.0);
        quickFile = writeWav (work.getChildFile ("quick.wav"), renderDrums (21.0, 44100.0, 2, "AB"), 44100.0);
        textFile = work.getChildFile ("text.wav");
        textFile.replaceWithText ("This is not audio, whatever its name says.\n");
        truncatedFile = work.getChildFile ("truncated.wav");
        {
            juce::MemoryBlock head;
            mainFile.loadFileAsData (head);
            truncatedFile.replaceWithData (head.getData(), 30);
        }
        noChannelsFile = writeWavHeader (work.getChildFile ("nochannels.wav"), 0, 1000, 16);
        hugeFile = writeWavHeader (work.getChildFile ("huge.wav"), 1, 0x80000000u, 8);
    }

    void buildScript()
    {
        add ("window", [this]
        {
            auto& w = window();
            check (w.getName() == "quentor 1.0", "window title is \"quentor 1.0\" (" + w.getName() + ")");
            check (parameterUpdatesRunning(), "the parameter types drain their queues while the window exists");

            if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            {
                const auto area = display->userArea;
                const auto expected = area.withSizeKeepingCentre (area.getWidth() / 2, area.getHeight() / 3);
                check (w.getScreenBounds() == expected || w.getBounds() == expected,
                       "window " + w.getBounds().toString() + " is half by a third of " + area.toString() + ", centred");
            }

            auto* limits = w.getConstrainer();
            check (limits != nullptr && limits->getMinimumWidth() == 600 && limits->getMinimumHeight() == 300
                       && limits->getMaximumWidth() == 10000 && limits->getMaximumHeight() == 10000,
                   "resize limits 600 x 300 to 10000 x 10000");
            check (mc().getLoadButton().isEnabled() && ! mc().getPlayButton().isEnabled()
                       && ! mc().getJumpButton().isEnabled() && ! mc().getCueBackButton().isEnabled()
                       && ! mc().getCueForwardButton().isEnabled(),
                   "at start only Load is enabled");
            check (mc().getLogoImage().getWidth() == 178 && mc().getLogoImage().getHeight() == 60, "logo 178 x 60");
            check (mc().getIconImage().getWidth() == 96 && mc().getIconImage().getHeight() == 96, "icon 96 x 96");
            outputLevel = mc().getDeviceManager().getOutputLevelGetter();
            mc().getDeviceManager().addAudioCallback (&deviceClock);
            deviceClockAdded = true;
            check (mc().getDeviceManager().getCurrentAudioDevice() != nullptr,
                   "an audio device is open ("
                       + (mc().getDeviceManager().getCurrentAudioDevice() != nullptr
                              ? mc().getDeviceManager().getCurrentAudioDevice()->getTypeName() : juce::String ("none"))
                       + ")");
        });

        // Paths without a file and files without audio data never open the
        // analysis window.
        const juce::String noAudioData = "Sorry, no audio data found in file.";
        const struct { const char* what; juce::File file; juce::String message; } noAudio[] = {
            { "a missing path", work.getChildFile ("missing.wav"),
              "Sorry, the file could not be opened (No such file or directory)." },
            { "a text file named .wav", textFile, noAudioData },
            { "a WAV cut inside its header", truncatedFile,
              "Sorry, a WAV file whose 'JUNK' chunk, before its format chunk, runs past the end of the file "
              "cannot be read." },
            { "a WAV header with 0 channels", noChannelsFile,
              "Sorry, the file's header gives an invalid channel count (0)." },
            { "a WAV header claiming 2^31 frames", hugeFile, noAudioData },
        };

        for (const auto& [what, file, message] : noAudio)
        {
            addLoad (file, 5.0);
            add (juce::String ("no analysis for ") + what, [this, what = juce::String (what)]
            {
                check (mc().getAnalysisTask() == nullptr, what + ": no analysis window was opened");
            });
            addErrorCheck (what, message);
        }

        addLoad (shortFile);
        addErrorCheck ("a 19.9 s file", "Sorry, audio file must be longer than 20 seconds.");

        addDamagedAndShortFileChecks();

        // Load through the program's own file dialog (the platform has none
        // installed): it starts in the home folder, offers the three patterns
        // and loads the chosen file.
        add ("Load button", [this] { click (mc().getLoadButton()); },
             [] { return findInTopLevel<juce::FileBrowserComponent>() != nullptr; }, 5.0);
        add ("choose in the dialog", [this]
        {
            auto* browser = findInTopLevel<juce::FileBrowserComponent>();
            auto* dialog = browser->findParentComponentOfClass<juce::FileChooserDialogBox>();
            check (dialog != nullptr && dialog->getName() == "Please select an audio file...",
                   "the dialog is titled \"Please select an audio file...\"");
            check (browser->getRoot() == juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                   "the dialog starts in the home folder (" + browser->getRoot().getFullPathName() + ")");
            check (browser->isFileSuitable (exactFile) && browser->isFileSuitable (work.getChildFile ("x.AIF"))
                       && ! browser->isFileSuitable (work.getChildFile ("x.mp3")),
                   "the dialog offers WAV and AIFF files only");
            browser->setFileName (exactFile.getFullPathName());

            for (auto* button : findAllInTopLevel<juce::TextButton>())
                if (button->getButtonText() == "Open")
                    button->triggerClick();
        },
        [this] { return findInTopLevel<juce::FileBrowserComponent>() == nullptr && mc().isLoading(); }, 5.0);
        addWait ("dialog load", [this] { return ! mc().isLoading(); }, 40.0);
        add ("exactly 20 s loads", [this]
        {
            check (alertWindows ("Error").empty(), "20.0 s: no Error box");
            check (mc().getPlayButton().isEnabled(), "20.0 s: Play enabled");
            check (window().getName() == "quentor 1.0 - exact.wav", "20.0 s: title " + window().getName());
        });

        // A drop, or any other load, while the analysis runs is ignored; the
        // analysed file stays.
        add ("drop during analysis", [this]
        {
            loadReturned = false;
            juce::MessageManager::callAsync ([this]
            {
                mc().loadFile (mainFile.getFullPathName());
                loadReturned = true;
            });
        },
        [this]
        {
            if (! mc().isLoading())
                return loadReturned;

            if (! dropped)
            {
                dropped = true;
                check (mc().isInterestedInFileDrag ({ secondFile.getFullPathName() }), "the view takes a WAV drag");
                mc().filesDropped ({ secondFile.getFullPathName() }, 10, 10);
                mc().loadFile (secondFile.getFullPathName());
            }

            return false;
        }, 40.0);

        add ("main file analysed", [this]
        {
            check (dropped, "a drop was tried during the analysis");
            check (mc().getCurrentFile() == mainFile, "the dropped file did not replace the analysed one");
            check (window().getName() == "quentor 1.0 - e2e.wav", "title " + window().getName());
            check (mc().getPlayButton().isEnabled(), "Play enabled after the analysis");
            check (mc().getThumbnail().getNumMarkers() > 0,
                   juce::String (mc().getThumbnail().getNumMarkers()) + " zones");

            const auto& times = mc().getJumpTimes();
            const auto& targets = mc().getJumpTargets();
            bool ascending = true;

            for (int i = 1; i < times.size(); ++i)
                ascending = ascending && times[i] > times[i - 1];

            check (times.size() > 0 && times.size() == targets.size() && ascending,
                   juce::String (times.size()) + " jump points, ascending, one target each");
            check (mc().getAnalysisChain() != nullptr && mc().getAnalysisChain()->getJumpTimes() == times,
                   "the jump list is the chain's");
            check (! mc().getJumpButton().isEnabled(), "Jump disabled while stopped");
        });

        add ("pixels", [this]
        {
            const auto image = mc().createComponentSnapshot (mc().getLocalBounds());
            const int h = image.getHeight();
            check (image.getPixelAt (21, h / 2).getARGB() == 0xffbcbcbc,
                   "frame colour at (21, h/2): " + image.getPixelAt (21, h / 2).toDisplayString (true));

            auto& view = mc().getThumbnail();

            if (view.getNumMarkers() > 0)
            {
                // Middle of the first zone, in the strip above the waveform,
                // where only the tint lies over the white background.
                const float length = (float) mc().getTransport().getLengthInSeconds();
                const float start = view.getMarkerTime (0);
                const float end = view.getNumMarkers() > 1 ? view.getMarkerTime (1) : length;
                const int x = view.getX() + (int) ((start + end) / 2.0f / length * (float) view.getZone().getWidth());
                const int y = view.getY() + 10;
                const auto entry = mc().getAnalysisChain()->getBarEntries()[0];
                const auto colour = MainComponent::colourForValue ((float) entry.label
                                                                   * (float) (1.0 / mc().getAnalysisChain()->getNumBarEntries()));
                const auto expected = juce::Colours::white.overlaidWith (colour);
                check (near (image.getPixelAt (x, y), expected, 3),
                       "zone tint " + image.getPixelAt (x, y).toDisplayString (false) + " is "
                           + expected.toDisplayString (false));
            }
        });

        // The transport starts at once; the buttons follow through its
        // change message, later on this thread.
        add ("play", [this] { mc().getPlayButton().triggerClick(); },
             [this] { return mc().getTransport().isPlaying(); }, 5.0);
        addButtonsShow ("while playing", "Stop", true);
        add ("a look at playback", [this] { playLook = look(); });
        addOutputPause (1.5);
        add ("position advances", [this] { checkPlayedOn ("playback", playLook, 1.5, false); });
        addPause (0.1);
        add ("playhead", [this]
        {
            check (mc().getThumbnail().getZone().getPlayhead().isVisible(), "playhead shown while playing");
        });

        // Jump: playback goes on as it would up to the jump point, and on
        // from the point's target by as much as it has played past the
        // point. From 0.3 s before a point, that point; from 0.08 s before
        // one, it lies too close to be used, and the next one is taken.
        addJumpFrom (0.3);
        addJumpFrom (0.08);

        // The cues move playback in the next block to a segment start. Each
        // starts well inside a segment, so that every start it could wrongly
        // reach lies seconds away from the right one and from ordinary
        // playback; cue back in the first second of a segment, which goes
        // one segment further, starts 0.75 s in.
        addMoveTo ("to the middle of the second segment", [this] { return middleOfSegment (1); });
        addMove ("cue forward", cueWith (&MainComponent::getCueForwardButton, &E2EScript::cueForwardFrom));
        addMoveTo ("to the middle of the third segment", [this] { return middleOfSegment (2); });
        addMove ("cue back", cueWith (&MainComponent::getCueBackButton, &E2EScript::cueBackFrom));
        addMoveTo ("to 0.75 s into the third segment", [this] { return segmentStart (2) + 0.75; });
        addMove ("cue back in the first second of a segment", cueWith (&MainComponent::getCueBackButton, &E2EScript::cueBackFrom));

        addSeamCheck();

        // A click on the waveform while playing jumps into the clicked
        // segment: the third, clicked from the middle of the first.
        addMoveTo ("to the middle of the first segment", [this] { return middleOfSegment (0); });
        addMove ("click", clickInto ([this]
        {
            auto& zone = mc().getThumbnail().getZone();
            const double length = mc().getTransport().getLengthInSeconds();
            const auto x = (float) (setClickedSegment (2) / length * zone.getWidth());
            const juce::Point<float> at (x, (float) zone.getHeight() / 2.0f);
            auto source = juce::Desktop::getInstance().getMainMouseSource();
            const auto now = juce::Time::getCurrentTime();
            zone.mouseDown (juce::MouseEvent (source, at, juce::ModifierKeys::leftButtonModifier,
                                              juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                              &zone, &zone, now, at, now, 1, false));
        }));

        addClickInTheLabelStrip();

        // Cue forward while a jump is pending, 0.05 s before a segment
        // start, so that the jump point lies after it: the cue moves
        // playback at once, and the pending jump is still taken at its
        // point. Judged when the jump is taken.
        addMoveTo ("0.05 s before the second segment", [this] { return segmentStart (1) - 0.05; });
        addMove ("cue forward with a jump pending",
                 { [this]
                   {
                       click (mc().getJumpButton());
                       expectedJump = jumpFrom (moveBefore.position);
                       const bool pending = mc().getJumpSource()->isJumpPending();
                       click (mc().getCueForwardButton());
                       expectedCue = cueForwardFrom (moveBefore.position);
                       check (pending && mc().getJumpSource()->isJumpPending(), "the cue leaves the pending jump alone");
                   },
                   [this]
                   {
                       return "after the cue to " + juce::String (expectedCue, 4) + " s, the pending jump "
                              + describe (expectedJump) + ", on from its destination";
                   },
                   [this] (const Look&, const Look& at) { return tookJump (expectedJump, moveBefore, at, expectedCue); },
                   [] (const Look& at) { return ! at.jumpPending; },
                   false, 3.0 });

        // Cue back while a jump is pending, in the first second of a
        // segment and later: playback moves at once, the jump still
        // pending, and is taken at its point once playback reaches it again.
        addCueBackWithAJumpPending (0.5);
        addCueBackWithAJumpPending (1.5);

        // Played to the end: the transport stops; Play reads Play again,
        // Jump and the cues are off, a click on the waveform starts (and at
        // once ends) where it stands, and Play starts again at 0 s.
        add ("near the end", [this] { mc().getJumpSource()->moveNow (mc().getTransport().getLengthInSeconds() - 0.4); },
             [this] { return ! mc().getTransport().isPlaying(); }, 5.0);
        addButtonsShow ("at the end", "Play", false);
        add ("a click at the end", [this] { mc().changeListenerCallback (&mc().getThumbnail()); });
        addPause (0.3);
        add ("click at the end", [this]
        {
            check (! mc().getTransport().isPlaying() && position() >= mc().getTransport().getLengthInSeconds() - 0.1,
                   "a click at the end starts where it stands and stops at once ("
                       + juce::String (position(), 3) + " s)");
            playFromTheStart ("Play after the end");
        });
        addOutputPause (0.3);
        add ("replay from the start", [this]
        {
            checkPlayedOn ("after the end, Play", playLook, 0.3, true);
            check (mc().getPlayButton().getButtonText() == "Stop",
                   "after the end Play reads Stop while it plays (reads " + mc().getPlayButton().getButtonText() + ")");
            check (mc().getJumpButton().isEnabled(), "after the end Jump is enabled again while it plays");
        });

        add ("screenshot", [this]
        {
            const auto image = window().createComponentSnapshot (window().getLocalBounds());
            auto file = work.getChildFile ("kestrin-e2e.png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat png;
            check (out.openedOk() && png.writeImageToStream (image, out), "screenshot " + file.getFullPathName());
        });

        // Stop with a jump pending returns to 0 s, and Play starts there.
        add ("stop with a jump pending", [this]
        {
            click (mc().getJumpButton());
            const bool pending = mc().getJumpSource()->isJumpPending();
            click (mc().getPlayButton());
            check (pending, "a jump was pending at Stop");
            check (! mc().getTransport().isPlaying() && position() == 0.0, "Stop returned to 0 s");
            check (mc().getPlayButton().getButtonText() == "Play", "Stop reads Play");
        });
        addPause (0.3);
        add ("play again", [this] { playFromTheStart ("Play after Stop"); });
        addOutputPause (0.6);
        add ("played from 0 s", [this] { checkPlayedOn ("after Stop, Play", playLook, 0.6, true); });

        // The space bar toggles playback. Activating the window (what a window
        // manager does when it shows it) puts the focus into the main
        // component, not on the window itself.
        add ("activate", [this] { window().toFront (true); },
             [this] { return mc().hasKeyboardFocus (true); }, 5.0);
        add ("space stops", [this]
        {
            // Through the window, as the keyboard delivers it: the main
            // component must have the focus without anything clicked.
            auto* peer = window().getPeer();
            check (peer != nullptr && peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)) == false,
                   "the window passes the space bar on");
            check (! mc().getTransport().isPlaying() && mc().getPlayButton().getButtonText() == "Play", "space stops");
        });
        add ("space plays", [this]
        {
            mc().keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
            check (mc().getTransport().isPlaying() && mc().getPlayButton().getButtonText() == "Stop", "space plays");
        });
        add ("space with shift does nothing", [this]
        {
            mc().keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0));
            check (mc().getTransport().isPlaying(), "shift-space leaves playback alone");
            click (mc().getPlayButton());
        });

        // A second file replaces the jump lists entirely.
        add ("remember lists", [this] { firstJumpTimes = mc().getJumpTimes(); });
        addLoad (secondFile);
        add ("second file", [this]
        {
            check (window().getName() == "quentor 1.0 - second.wav", "mono 48 kHz loads: " + window().getName());
            check (mc().getJumpTimes() == mc().getAnalysisChain()->getJumpTimes()
                       && mc().getJumpTimes() != firstJumpTimes,
                   "the second load replaced the jump lists");
            check (mc().getJumpTargets().size() == mc().getJumpTimes().size(), "one target per jump point");
        });

        addFailedLoadDetachesThePlayingFile();

        // A cancel clears the view, disables Play and shows nothing.
        addCancelledLoad ("cancel", cancelFile, [this] (juce::AlertWindow& progress, juce::Button& cancel)
        {
            // No nested loop waits for the analysis, yet the user sees a
            // modal window with a progress bar.
            std::vector<juce::ProgressBar*> bars;
            collect (progress, bars);
            check (progress.isCurrentlyModal() && window().isCurrentlyBlockedByAnotherModalComponent(),
                   "the analysis window is modal over the main window");
            check (bars.size() == 1 && cancel.getButtonText() == "Cancel",
                   "the analysis window shows a progress bar and a Cancel button");
            cancel.triggerClick();
        });
        addPause (0.3);
        add ("cancelled", [this]
        {
            check (cancelled, "the analysis window had a cancel button");
            check (alertWindows ("Error").empty(), "a cancel shows no message");
            check (! mc().getPlayButton().isEnabled(), "a cancel disables Play");
            check (mc().getThumbnail().getNumMarkers() == 0 && mc().getThumbnail().getHintLabel().isVisible(),
                   "a cancel clears the view");
            check (mc().getAnalysisChain() == nullptr && mc().getJumpTimes().isEmpty()
                       && mc().getJumpSource() == nullptr,
                   "after a cancel nothing of the loaded file is left to play or navigate");

            // What plays is what the window shows: nothing.
            mc().keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
            check (! mc().getTransport().isPlaying() && mc().getPlayButton().getButtonText() == "Play",
                   "after a cancel the space bar does nothing");
        });

        addCancelOfAQuickAnalysis();

        // A file that goes away during its analysis cannot be played.
        add ("vanishing file", [this]
        {
            auto copy = work.getChildFile ("vanishing.wav");
            mainFile.copyFileTo (copy);
            loadReturned = false;
            vanished = false;
            juce::MessageManager::callAsync ([this, copy]
            {
                mc().loadFile (copy.getFullPathName());
                loadReturned = true;
            });
        },
        [this]
        {
            if (mc().isLoading() && ! vanished)
                vanished = work.getChildFile ("vanishing.wav").deleteFile();

            return loadReturned && ! mc().isLoading();
        }, 40.0);
        addErrorCheck ("a file deleted during its analysis", "Sorry, the file could not be opened (No such file or directory).");
        add ("nothing attached", [this]
        {
            check (vanished, "the file was deleted during the analysis");
            mc().keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
            check (! mc().getTransport().isPlaying() && mc().getPlayButton().getButtonText() == "Play",
                   "space with nothing attached keeps Play");
        });

        addFilesWhoseHeadersLie();
        // Last: it closes the output device for good.
        addNoOutputDevice();
    }

    //==============================================================================
    // A click in the top 24 pixels of a zone, where its label lies, delivered
    // through the window as the mouse delivers it, reaches the waveform: the
    // second segment, clicked from the middle of the last.
    void addClickInTheLabelStrip()
    {
        addMoveTo ("to the middle of the last segment", [this] { return middleOfSegment ((int) segmentStarts().size() - 1); });
        addMove ("click in a zone's label strip", clickInto ([this]
        {
            auto& view = mc().getThumbnail();
            auto& zone = view.getZone();
            view.setViewPosition (0, 0);
            const double length = mc().getTransport().getLengthInSeconds();
            stripClickTime = setClickedSegment (1);
            const auto inZone = juce::Point<int> ((int) (stripClickTime / length * zone.getWidth()), 10);
            const auto inPeer = window().getLocalPoint (&zone, inZone).toFloat();
            auto* peer = window().getPeer();
            check (peer != nullptr, "the window has a peer");

            if (peer == nullptr)
                return;

            const auto now = juce::Time::currentTimeMillis();
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer,
                                    juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, now);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, juce::ModifierKeys(),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    now + 50);
        }));
        add ("label strip clicked", [this]
        {
            const double clicked = mc().getThumbnail().getClickedTime();
            check (std::abs (clicked - stripClickTime) < 0.5,
                   "a click at " + juce::String (stripClickTime, 3) + " s, 10 pixels below the zone's top, reached the "
                       + "waveform (its clicked time: " + juce::String (clicked, 3) + " s)");
            // A press delivered through the window leaves the keyboard focus
            // on the window itself on this bare display; give it back so
            // that the later space-bar steps start as before.
            if (! mc().hasKeyboardFocus (true))
            {
                std::cout << "note the click left the keyboard focus on the window" << std::endl;
                mc().grabKeyboardFocus();
            }
        });
    }

    // Load a song, play, load a 10-second file: once the load has failed the
    // song is gone, and the space bar neither moves anything nor sounds.
    void addFailedLoadDetachesThePlayingFile()
    {
        add ("play before a failing load", [this] { mc().keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)); },
             [this] { return mc().getTransport().isPlaying(); }, 5.0);
        addPause (0.5);
        add ("sounding", [this]
        {
            check (outputLevel != nullptr && outputLevel->getCurrentLevel() > 0.01,
                   "the song sounds (output level " + juce::String (outputLevel->getCurrentLevel(), 4) + ")");
        });
        addLoad (tenSecondFile);
        addErrorCheck ("a 10 s file loaded while a song plays", "Sorry, audio file must be longer than 20 seconds.");
        add ("space after the failed load", [this]
        {
            check (! mc().getTransport().isPlaying() && mc().getJumpSource() == nullptr
                       && mc().getAnalysisChain() == nullptr && mc().getJumpTimes().isEmpty(),
                   "the failed load stopped and detached the song and cleared its jump lists");
            check (! mc().getPlayButton().isEnabled() && ! mc().getJumpButton().isEnabled()
                       && ! mc().getCueBackButton().isEnabled() && ! mc().getCueForwardButton().isEnabled(),
                   "Play, Jump and the cues are disabled");
            levelAtSpace = outputLevel->getCurrentLevel();
            highestLevelSinceSpace = levelAtSpace;
            positionAtSpace = position();
            mc().keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
            pauseUntil = juce::Time::getMillisecondCounterHiRes() + 600.0;
        },
        [this]
        {
            highestLevelSinceSpace = juce::jmax (highestLevelSinceSpace, (double) outputLevel->getCurrentLevel());
            return juce::Time::getMillisecondCounterHiRes() >= pauseUntil;
        }, 5.0);
        add ("silence after space", [this]
        {
            check (! mc().getTransport().isPlaying() && position() == positionAtSpace
                       && mc().getPlayButton().getButtonText() == "Play",
                   "the space bar did not move the transport (" + juce::String (position(), 3) + " s)");
            check (highestLevelSinceSpace <= levelAtSpace,
                   "no output after the space bar (level " + juce::String (levelAtSpace, 4) + ", then at most "
                       + juce::String (highestLevelSinceSpace, 4) + ")");
        });
        // Playable again for what follows.
        addLoad (secondFile);
        add ("second file again", [this] { check (mc().getPlayButton().isEnabled(), "the second file loads again"); });
    }

    // Cancel pressed on a file that analyses in a moment: the press counts
    // even when the worker has already ended.
    void addCancelOfAQuickAnalysis()
    {
        addCancelledLoad ("cancel a quick analysis", quickFile,
                          [] (juce::AlertWindow&, juce::Button& cancel) { windowtest::pressAtOnce (cancel); });
        add ("quick analysis cancelled", [this]
        {
            check (cancelled, "Cancel was pressed while \"Analyzing file...\" showed");
            check (! mc().getPlayButton().isEnabled() && mc().getThumbnail().getNumMarkers() == 0
                       && mc().getJumpSource() == nullptr && window().getName() != "quentor 1.0 - quick.wav",
                   "a Cancel on a 21 s file is not lost: nothing was loaded");
        });
    }

    // With the output device gone, a file still analyses and shows its zones,
    // but nothing offers to play it.
    void addNoOutputDevice()
    {
        add ("close the output device", [this]
        {
            mc().getDeviceManager().removeAudioCallback (&deviceClock);
            deviceClockAdded = false;
            mc().getDeviceManager().closeAudioDevice();
        });
        addLoad (secondFile);
        add ("loaded without a device", [this]
        {
            check (mc().getThumbnail().getNumMarkers() > 0 && ! mc().getJumpTimes().isEmpty(),
                   "without a device the file is analysed and its zones drawn");
            check (! mc().getPlayButton().isEnabled() && ! mc().getJumpButton().isEnabled()
                       && ! mc().getCueBackButton().isEnabled() && ! mc().getCueForwardButton().isEnabled(),
                   "without a device Play, Jump and the cues stay disabled");
            check (mc().getNoticeLabel().getText() == "No audio output device",
                   "the notice reads \"" + mc().getNoticeLabel().getText() + "\"");
            mc().keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
            mc().changeListenerCallback (&mc().getThumbnail());
            check (! mc().getTransport().isPlaying() && mc().getPlayButton().getButtonText() == "Play",
                   "without a device neither the space bar nor a click starts anything");
        });
    }

    // What the jump source renders is recorded around a real Jump and a real
    // cue and matched against the file: up to each seam the file as it
    // plays, then a crossfade of the jump source's fade length whose largest
    // step stays within the larger of the two materials' own largest steps
    // plus 2 x peak / (fade + 1), then exactly the destination. The main
    // file's rate equals the device's, so the transport passes the file's
    // samples through unchanged.
    void addSeamCheck()
    {
        add ("record the seams", [this]
        {
            seamRecorder = std::make_unique<SeamRecorder> (*mc().getJumpSource(), 10 * 48000);
            mc().getPlayer().setSource (nullptr);
            mc().getPlayer().setSource (seamRecorder.get());
            seamRecorder->armed = true;
        });
        addOutputPause (0.2);
        add ("jump while recording", [this]
        {
            // The program reads the position as we do: no device block
            // between the two reads.
            const juce::ScopedLock betweenBlocks (mc().getDeviceManager().getAudioCallbackLock());
            seams.clear();
            seams.push_back (jumpFrom (position()));
            click (mc().getJumpButton());
        },
        [this] { return ! mc().getJumpSource()->isJumpPending(); }, 5.0);
        addOutputPause (0.3);
        add ("cue while recording", [this]
        {
            const juce::ScopedLock betweenBlocks (mc().getDeviceManager().getAudioCallbackLock());
            seams.push_back ({ std::numeric_limits<double>::quiet_NaN(), cueBackFrom (position()) });
            click (mc().getCueBackButton());
        });
        addOutputPause (0.3);
        add ("seams", [this]
        {
            seamRecorder->armed = false;
            mc().getPlayer().setSource (nullptr);
            mc().getPlayer().setSource (mc().getJumpSource());
            checkRecordedSeams();
            seamRecorder.reset();
        });
    }

    void checkRecordedSeams()
    {
        auto* device = mc().getDeviceManager().getCurrentAudioDevice();
        const double rate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (mainFile));

        if (! (reader != nullptr && rate == reader->sampleRate))
        {
            check (false, "seams: the device runs at the main file's rate (" + juce::String (rate) + " Hz)");
            return;
        }

        const int length = (int) reader->lengthInSamples;
        juce::AudioBuffer<float> file (1, length);
        reader->read (&file, 0, length, 0, true, false);
        const float* f = file.getReadPointer (0);
        const auto fileAt = [&] (juce::int64 k) { return k >= 0 && k < length ? f[k] : 0.0f; };

        const int count = seamRecorder->count.load();
        const float* x = seamRecorder->samples.data();
        const int fade = quentorAudioSource::seamFadeLength (rate);
        constexpr int kMatch = 64;      // samples that must match to place a stretch in the file

        // The file position whose next kMatch samples equal x[at...]; -1 when none does.
        const auto place = [&] (int at) -> juce::int64
        {
            if (at + kMatch > count)
                return -1;

            for (juce::int64 p = 0; p + kMatch <= length; ++p)
                if (std::equal (x + at, x + at + kMatch, f + p))
                    return p;

            return -1;
        };

        juce::int64 p = place (0);
        int i = 0;
        check (p >= 0, "seams: the recording starts as the file plays (" + juce::String (count) + " samples recorded)");

        for (size_t n = 0; n < seams.size() && p >= 0; ++n)
        {
            const juce::String what = n == 0 ? "the Jump seam" : "the cue seam";
            const auto [point, to] = seams[n];

            while (i < count && x[i] == fileAt (p + i))
                ++i;

            const int seam = i;
            const juce::int64 old = p + seam;                 // the old continuation's first sample
            const juce::int64 q = place (seam + fade);        // the destination once the fade has run
            const juce::int64 target = (juce::int64) (to * rate);

            // A jump leaves the file at its point's own sample, heard the
            // transport's read-ahead before the read position gets there; a
            // cue at the first sample of a device block (the recording
            // starts with one).
            if (std::isnan (point))
            {
                const int block = device->getCurrentBufferSizeSamples();
                check (block > 0 && seam % block == 0,
                       what + ": at sample " + juce::String (seam) + " of the recording, "
                           + juce::String (block > 0 ? seam % block : seam) + " into a device block of "
                           + juce::String (block));
            }
            else
            {
                const juce::int64 expectedOld = (juce::int64) (point * rate) - kTransportReadAheadSamples;
                check (old == expectedOld, what + ": the file left at its sample " + juce::String (old)
                                               + ", the jump point's " + juce::String (expectedOld) + " ("
                                               + juce::String (point, 4) + " s, heard "
                                               + juce::String (kTransportReadAheadSamples) + " samples early)");
            }

            const bool landed = q >= 0 && std::abs (q - fade - target) <= 1;
            check (landed, what + ": after " + juce::String (fade) + " samples of fade the output is the file from "
                               + juce::String ((double) (q - fade) / rate, 4) + " s, the destination "
                               + juce::String (to, 4) + " s");

            if (! landed || seam < 1)
                return;

            const juce::int64 destination = q - fade;         // the destination's first sample, at the seam
            float ownStep = 0.0f, peak = 0.0f, seamStep = 0.0f;

            for (int k = -1; k <= fade; ++k)
            {
                for (const juce::int64 at : { old + k, destination + k })
                {
                    ownStep = juce::jmax (ownStep, std::abs (fileAt (at) - fileAt (at - 1)));
                    peak = juce::jmax (peak, std::abs (fileAt (at)));
                }

                if (seam + k >= 1)
                    seamStep = juce::jmax (seamStep, std::abs (x[seam + k] - x[seam + k - 1]));
            }

            check (x[seam + fade - 1] != fileAt (destination + fade - 1),
                   what + ": the destination is still mixed with the old continuation on the fade's last sample");
            const float bound = ownStep + 2.0f * peak / (float) (fade + 1) + 1.0e-6f;
            check (seamStep <= bound, what + ": largest step in the fade " + juce::String (seamStep, 4)
                                          + ", bound " + juce::String (bound, 4) + " (the materials' own "
                                          + juce::String (ownStep, 4) + ", a hard cut "
                                          + juce::String (std::abs (fileAt (destination) - x[seam - 1]), 4) + ")");

            p = destination - seam;
            i = seam + fade;
        }
    }

    // Files whose chunks claim more than the file holds: one ending in an
    // odd-sized LIST/adtl chunk without its pad byte (the framework's parser
    // once went round for ever on it; now it never sees that chunk, and the
    // file plays), one whose data size claims hours over 40 s of sound (read
    // as the 40 s it holds); and a named pipe, which would block the opening
    // until some other program wrote to it (refused at once).
    void addFilesWhoseHeadersLie()
    {
        juce::MemoryBlock bytes;
        mainFile.loadFileAsData (bytes);
        const auto setLittleEndian = [] (juce::MemoryBlock& block, size_t at, juce::uint32 value)
        {
            for (size_t i = 0; i < 4; ++i)
                block[at + i] = (char) (value >> (8 * i));
        };

        auto adtl = bytes;
        adtl.append ("LIST\x05\0\0\0adtlX", 13);  // odd size 5, no pad byte, at the very end
        setLittleEndian (adtl, 4, (juce::uint32) adtl.getSize() - 8);
        const auto adtlFile = work.getChildFile ("adtl.wav");
        adtlFile.replaceWithData (adtl.getData(), adtl.getSize());

        auto hours = bytes;
        const auto* begin = static_cast<const char*> (hours.getData());
        const char dataId[] = { 'd', 'a', 't', 'a' };    // no header byte before the chunk spells it
        const auto dataAt = (size_t) (std::search (begin, begin + hours.getSize(), dataId, dataId + 4) - begin);
        setLittleEndian (hours, dataAt + 4, 0xfffffff0u);
        const auto hoursFile = work.getChildFile ("hours.wav");
        hoursFile.replaceWithData (hours.getData(), hours.getSize());

        const auto pipeFile = work.getChildFile ("pipe.wav");
        ::mkfifo (pipeFile.getFullPathName().toRawUTF8(), 0600);

        // The load of a file holding the 40 s of the main file plays them, whatever its header says.
        const auto addPlaysFortySeconds = [this] (const juce::File& file, const juce::String& what)
        {
            addLoad (file);
            add (what + " plays the 40 s it holds", [this, what]
            {
                check (alertWindows ("Error").empty(), what + ": no Error box");
                check (mc().getPlayButton().isEnabled(), what + ": Play enabled");
                const double seconds = mc().getTransport().getLengthInSeconds();
                check (std::abs (seconds - 40.0) < 0.001, what + ": playback is 40 s long (" + juce::String (seconds) + ")");
                const auto starts = segmentStarts();
                check (! starts.empty() && starts.back() < 40.0,
                       what + ": the segments lie in the 40 s (last at " + juce::String (starts.back()) + " s)");
            });
        };

        addPlaysFortySeconds (adtlFile, "adtl");

        auto taskBefore = std::make_shared<const void*> (nullptr);
        add ("before the named pipe", [this, taskBefore] { *taskBefore = mc().getAnalysisTask(); });
        addLoad (pipeFile, 1.0);
        add ("no analysis for a named pipe", [this, taskBefore]
        {
            check (mc().getAnalysisTask() == *taskBefore, "pipe: no analysis was started");
        });
        addErrorCheck ("a named pipe", "Sorry, only regular files can be read (this file: a named pipe).");

        // Channel counts and rates the analysers cannot take, refused before any analysis.
        const auto lowRateFile = writeWav (work.getChildFile ("8k.wav"), renderDrums (1.0, 8000.0, 1, "A"), 8000.0);
        const auto manyChannelsFile = writeWav (work.getChildFile ("65ch.wav"), renderDrums (0.1, 44100.0, 65, "A"), 44100.0);
        addLoad (lowRateFile, 5.0);
        addErrorCheck ("an 8 kHz file", "Sorry, sample rates from 11025 Hz to 384000 Hz are supported (this file: 8000 Hz).");
        addLoad (manyChannelsFile, 5.0);
        addErrorCheck ("a 65-channel file", "Sorry, files with up to 64 channels are supported (this file: 65 channels).");

        addPlaysFortySeconds (hoursFile, "hours");
    }

    void buildCloseWhenIdleScript()
    {
        add ("close", [this] { window().closeButtonPressed(); });
        addWait ("quit", [] { return false; }, 30.0);
    }

    // The JACK server stopped by its process id while the main file plays
    // with a jump pending. Within a second (times the scale of the run's
    // limits) the window offers nothing that needs the device, and keeps
    // doing so; the file stays loaded and named in the title; the space bar
    // starts nothing, a file loaded afterwards cannot be played either, and
    // closing the window ends the program cleanly.
    void buildDeviceLostScript (pid_t server)
    {
        add ("an output device", [this]
        {
            check (mc().getDeviceManager().getCurrentAudioDevice() != nullptr, "an audio device is open");
            mc().getDeviceManager().addAudioCallback (&deviceClock);
            deviceClockAdded = true;
        });
        addLoad (mainFile);
        add ("play", [this] { playFromTheStart ("Play"); });
        addOutputPause (1.0);
        add ("stop the JACK server", [this, server]
        {
            check (mc().getPlayButton().getButtonText() == "Stop" && mc().getJumpButton().isEnabled(),
                   "playing: the button reads Stop, Jump is enabled");
            click (mc().getJumpButton());
            check (mc().getJumpSource() != nullptr && mc().getJumpSource()->isJumpPending(), "a jump is pending");
            check (::kill (server, SIGTERM) == 0, "the JACK server (process " + juce::String ((int) server)
                                                      + ") is sent SIGTERM");
            serverStoppedAt = juce::Time::getMillisecondCounterHiRes();
        },
        [this] { return mc().getNoticeLabel().getText() == "No audio output device"; }, 1.0);

        const auto checkNothingToPlay = [this] (const juce::String& when)
        {
            check (! mc().getTransport().isPlaying(), when + ": playback has stopped");
            check (mc().getPlayButton().getButtonText() == "Play",
                   when + ": the button reads \"" + mc().getPlayButton().getButtonText() + "\"");
            check (! mc().getPlayButton().isEnabled() && ! mc().getJumpButton().isEnabled()
                       && ! mc().getCueBackButton().isEnabled() && ! mc().getCueForwardButton().isEnabled(),
                   when + ": Play, Jump and the cues are disabled");
            check (mc().getNoticeLabel().getText() == "No audio output device",
                   when + ": the notice reads \"" + mc().getNoticeLabel().getText() + "\"");
        };

        add ("the window without its device", [this, checkNothingToPlay]
        {
            // The step's own limit is looked at only after its condition:
            // a message thread held up meets the condition late but unseen.
            const auto tookMs = juce::Time::getMillisecondCounterHiRes() - serverStoppedAt;
            check (tookMs <= 1000.0 * timeoutScale,
                   "the notice changed " + juce::String (juce::roundToInt (tookMs))
                       + " ms after the server was sent SIGTERM (at most " + juce::String (1000.0 * timeoutScale, 0)
                       + " ms)");
            checkNothingToPlay ("once the server has gone");
            check (mc().getJumpSource() != nullptr && ! mc().getJumpSource()->isJumpPending(),
                   "the file stays attached, with no jump pending");
            check (mc().getCurrentFile() == mainFile && mc().getThumbnail().getNumMarkers() > 0,
                   "the file stays loaded and its zones shown");
            check (window().getName() == "quentor 1.0 - e2e.wav", "the title reads \"" + window().getName() + "\"");

            // Through the window, as the keyboard delivers it.
            if (auto* peer = window().getPeer())
                peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey));

            checkNothingToPlay ("after the space bar");
        });
        addPause (1.0);
        add ("a second later", [checkNothingToPlay] { checkNothingToPlay ("a second later"); });
        addLoad (quickFile);
        add ("a file loaded afterwards", [this, checkNothingToPlay]
        {
            check (window().getName() == "quentor 1.0 - quick.wav", "the title reads \"" + window().getName() + "\"");
            checkNothingToPlay ("after a later load");
        });
        add ("close", [this]
        {
            app.setApplicationReturnValue (juce::jmin (numFailures, 100));
            window().closeButtonPressed();
        });
        // The application quits by itself; the calling script bounds the wait.
        addWait ("quit", [] { return false; }, 30.0);
    }

    void buildCloseScript()
    {
        add ("close during analysis", [this]
        {
            juce::MessageManager::callAsync ([this] { mc().loadFile (cancelFile.getFullPathName()); });
        },
        [this]
        {
            if (! alertWindows ("Analyzing file...").empty())
            {
                std::cout << "ok   closing the window while \"Analyzing file...\" is shown" << std::endl;
                window().closeButtonPressed();
                return true;
            }

            return false;
        }, 20.0);
        // The application quits by itself; the calling script bounds the wait.
        addWait ("quit", [] { return false; }, 30.0);
    }

    //==============================================================================
    void timerCallback() override
    {
        if (current >= steps.size())
        {
            stopTimer();
            std::cout << (numFailures == 0 ? "all checks passed" : juce::String (numFailures) + " checks failed")
                      << std::endl;
            app.setApplicationReturnValue (juce::jmin (numFailures, 100));
            app.systemRequestedQuit();
            return;
        }

        auto& step = steps[current];

        if (! started)
        {
            started = true;
            stepStartedAt = juce::Time::getMillisecondCounterHiRes();
            step.start();
        }

        if (! step.done || step.done())
        {
            ++current;
            started = false;
            return;
        }

        if (juce::Time::getMillisecondCounterHiRes() - stepStartedAt > step.timeoutSeconds * timeoutScale * 1000.0)
        {
            check (false, "step \"" + step.name + "\" timed out");
            app.setApplicationReturnValue (100);
            stopTimer();
            std::_Exit (100);
        }
    }

    // Every step polls for what it waits on; its limit is multiplied by
    // KESTRIN_TIMEOUT_SCALE (the sanitizer builds run several times slower).
    static double readTimeoutScale()
    {
        const auto text = juce::SystemStats::getEnvironmentVariable ("KESTRIN_TIMEOUT_SCALE", "1");
        return juce::jmax (1.0, text.getDoubleValue());
    }

    kestrinApplication& app;
    const double timeoutScale = readTimeoutScale();
    juce::File work;
    juce::File mainFile, secondFile, shortFile, exactFile, cancelFile, textFile, truncatedFile, noChannelsFile, hugeFile;
    juce::File tenSecondFile, quickFile;
    std::vector<Step> steps;
    size_t current = 0;
    bool started = false;
    double stepStartedAt = 0.0;
    double pauseUntil = 0.0, pauseUntilOutput = 0.0;
    double serverStoppedAt = 0.0;       // juce::Time::getMillisecondCounterHiRes
    int numFailures = 0;

    bool loadReturned = false, dropped = false, cancelled = false, vanished = false;
    // The device's output level, measured only while someone holds it.
    juce::AudioDeviceManager::LevelMeter::Ptr outputLevel;
    double levelAtSpace = 0.0, positionAtSpace = 0.0, highestLevelSinceSpace = 0.0;
    double stripClickTime = 0.0;
    Look playLook;                      // at the start of a stretch of ordinary playback
    DeviceClock deviceClock;
    bool deviceClockAdded = false;
    Look moveBefore, movePrevious;      // at a move's action, and its last look still on the continuation
    std::pair<double, double> expectedJump;     // from, to: seconds
    double expectedCue = 0.0;                   // seconds
    double clickedSegmentStart = 0.0, clickedSegmentEnd = 0.0;
    juce::Array<float> firstJumpTimes, loadedJumpTimes;
    QuentorAudioChain* loadedChain = nullptr;
    std::unique_ptr<SeamRecorder> seamRecorder;
    // The Jump's point and destination, then the cue's destination (its
    // point not a number: the next device block's first sample); seconds.
    std::vector<std::pair<double, double>> seams;
};

//==============================================================================
class E2EApplication : public kestrinApplication
{
public:
    void initialise (const juce::String& commandLine) override
    {
        kestrinApplication::initialise (commandLine);
        const auto args = juce::StringArray::fromTokens (commandLine, true);

        if (args.isEmpty())
        {
            std::cout << "usage: kestrin_e2e <work folder> [close | close-during-analysis"
                         " | device-lost <JACK server's process id>]" << std::endl;
            setApplicationReturnValue (2);
            systemRequestedQuit();
            return;
        }

        const auto mode = args.contains ("close-during-analysis") ? E2EScript::Mode::closeDuringAnalysis
                        : args.contains ("close") ? E2EScript::Mode::closeWhenIdle
                        : args.contains ("device-lost") ? E2EScript::Mode::deviceLost
                                                        : E2EScript::Mode::full;
        const auto server = (pid_t) args[args.indexOf ("device-lost") + 1].getIntValue();

        if (mode == E2EScript::Mode::deviceLost && server <= 0)
        {
            std::cout << "device-lost needs the JACK server's process id" << std::endl;
            setApplicationReturnValue (2);
            systemRequestedQuit();
            return;
        }

        script = std::make_unique<E2EScript> (*this, juce::File (args[0].unquoted()), mode, server);
    }

    void shutdown() override
    {
        script.reset();
        kestrinApplication::shutdown();

        // Started once and stopped once: a second start would leave them running.
        if (parameterUpdatesRunning())
        {
            std::cout << "FAIL the parameter types still drain their queues after shutdown" << std::endl;
            setApplicationReturnValue (1);
        }
    }

private:
    std::unique_ptr<E2EScript> script;
};

START_JUCE_APPLICATION (E2EApplication)
