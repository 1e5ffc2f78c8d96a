#pragma once

// The analysis report of one file: the application's own analysis chain (the
// streaming file source into the analysis bridge) pulled through by the
// analysis task's loop on a worker thread, headless, while this thread
// drains the parameter updates as the application's message thread does.
// The report holds what the application computes: the beat list, the bar
// phase, the segments, the jump points with the index of each one's target
// among them, the message the application's window gives for a file it
// does not show once analysed (the same checks in the same order), the
// seconds spent reading and pre-analysing and in the post-analysis
// (elapsed, and CPU of the analysis thread), and the process's peak memory.
// A file that could not be read to its end has no result.
//
// Call it on the message thread (a juce::ScopedJuceInitialiser_GUI must
// exist), between startAsyncParameterUpdates and stopAsyncParameterUpdates.

#include <sys/resource.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "app/AudioAnalysisTask.h"
#include "app/FileRefusals.h"
#include "app/PathBytes.h"
#include "app/QuentorAudioChain.h"

namespace analysisreport
{
constexpr int kBlockFrames = 512;     // the application's block
constexpr int kPumpMilliseconds = 5;  // message-loop slice while the worker runs

// CPU seconds the calling thread has used so far.
inline double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

inline long long PeakMemoryBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<long long>(usage.ru_maxrss) * 1024; // Linux reports kilobytes
}

// The analysis task's worker without its window.
class Worker : public juce::Thread
{
public:
    explicit Worker(QuentorAudioChain& c) : juce::Thread("analysis"), chain(c) {}

    void run() override
    {
        using Clock = std::chrono::steady_clock;
        // Block reading and pre-analysis, then the release (the post-analysis),
        // timed apart: the loop's release is the chain's release.
        ReleaseTimer timed(*chain.getAudioSource());
        const auto start = Clock::now();
        const double cpuStart = ThreadCpuSeconds();
        AudioAnalysisTask::pullThrough(timed, chain.getSourcePositionable(), chain.getFileLength(),
                                       chain.getFileSampleRate(), chain.getFileNumChannels(), kBlockFrames,
                                       [this] { return threadShouldExit(); }, {},
                                       [this] { return chain.hasReadFailed(); });
        const auto end = Clock::now();
        const double cpuEnd = ThreadCpuSeconds();
        postAnalysisSeconds = std::chrono::duration<double>(end - timed.releaseStart).count();
        blockSeconds = std::chrono::duration<double>(timed.releaseStart - start).count();
        postAnalysisCpuSeconds = cpuEnd - timed.releaseCpu;
        blockCpuSeconds = timed.releaseCpu - cpuStart;
    }

    double blockSeconds = 0.0;
    double postAnalysisSeconds = 0.0;
    double blockCpuSeconds = 0.0;        // of the analysis thread
    double postAnalysisCpuSeconds = 0.0; // of the analysis thread

private:
    struct ReleaseTimer : juce::AudioSource
    {
        explicit ReleaseTimer(juce::AudioSource& s) : source(s) {}
        void prepareToPlay(int n, double rate) override { source.prepareToPlay(n, rate); }
        void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override { source.getNextAudioBlock(info); }
        void releaseResources() override
        {
            releaseStart = std::chrono::steady_clock::now();
            releaseCpu = ThreadCpuSeconds();
            source.releaseResources();
        }
        juce::AudioSource& source;
        std::chrono::steady_clock::time_point releaseStart = std::chrono::steady_clock::now();
        double releaseCpu = ThreadCpuSeconds();
    };

    QuentorAudioChain& chain;
};

// The report of the file at path (absolute, or relative to the working
// folder), or {"file", "error"} when the application refuses it at open (no
// audio, too many channels, a rate outside the supported range). The path's
// bytes need not be UTF-8 (PathBytes::toString makes a string of any): the
// file the system opens for them is opened (".." after a link, a leading
// "~" as the system takes them), and "file" shows them as PathBytes::escaped
// does.
// withBeatList: include every beat (long for long files).
inline nlohmann::ordered_json Analyse(const juce::String& path, bool withBeatList = true)
{
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    nlohmann::ordered_json report;
    report["file"] = PathBytes::escaped(PathBytes::bytesOf(path));

    // The framework takes a path as text: it resolves ".." against the name
    // before it, which after a link is not where the system goes, and
    // expands a leading "~". The path the system resolves itself holds
    // neither and starts at the root, so the file source opens the file the
    // system names; where the system resolves none, its reason is the
    // refusal the application gives for a path it cannot open.
    char* const resolved = ::realpath(PathBytes::bytesOf(path).c_str(), nullptr);
    if (resolved == nullptr)
    {
        vynControllableAudio::AudioFileRefusal cannotOpen;
        cannotOpen.kind = vynControllableAudio::AudioFileRefusal::Kind::cannotOpen;
        cannotOpen.errorNumber = errno;
        report["error"] = FileRefusals::refusalAtOpen(cannotOpen, 0, 0.0, 0).toStdString();
        return report;
    }
    const auto systemPath = PathBytes::toString(resolved);
    std::free(resolved);

    QuentorAudioChain::Ptr chain = new QuentorAudioChain();
    chain->setAudioFileName(systemPath);
    const int channels = chain->getFileNumChannels();
    const auto refusal = FileRefusals::refusalAtOpen(chain->getFileRefusal(), chain->getFileLength(),
                                                     chain->getFileSampleRate(), channels);
    if (refusal.isNotEmpty())
    {
        report["error"] = refusal.toStdString();
        return report;
    }
    chain->setNumAnalysisChannels(channels);

    Worker worker(*chain);
    worker.startThread();
    while (worker.isThreadRunning())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(kPumpMilliseconds);
    worker.stopThread(-1);

    CvynHarloQuentorSource& bridge = chain->getAnalysisSource();
    const CPulsorResultIf* beats = bridge.GetBeatResult();
    QuentorIf* bars = bridge.GetBarAnalyser();

    report["sampleRate"] = chain->getFileSampleRate();
    report["channels"] = channels;
    report["seconds"] = static_cast<double>(chain->getFileLength()) / chain->getFileSampleRate();
    report["tempo"] = beats != nullptr ? beats->GetTempo() : 0.0f;
    report["beatsPerBar"] = beats != nullptr ? beats->GetBeatsPerBar() : 0;
    report["downbeatOffset"] = beats != nullptr ? beats->GetDownbeatOffset() : 0;
    report["numBeats"] = beats != nullptr ? beats->GetNumBeats() : 0;
    if (withBeatList)
    {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (int i = 0; beats != nullptr && i < beats->GetNumBeats(); ++i)
            list.push_back({{"time", beats->GetBeat(i, 0)}, {"tempo", beats->GetBeat(i, 1)},
                            {"confidence", beats->GetBeat(i, 2)}});
        report["beats"] = std::move(list);
    }
    report["phase"] = bars != nullptr ? bars->GetPhase() : -1;

    nlohmann::ordered_json segments = nlohmann::ordered_json::array();
    for (const auto& entry : chain->getBarEntries())
        segments.push_back({{"start", entry.time}, {"label", entry.label}});
    report["bars"] = std::move(segments);

    // Every second beat, with the index among these points of its target.
    nlohmann::ordered_json points = nlohmann::ordered_json::array();
    const auto times = chain->getJumpTimes();
    const auto targets = chain->getJumpTargets();
    for (int i = 0; i < times.size(); ++i)
        points.push_back({{"time", times[i]}, {"target", targets[i]}});
    report["jumpPoints"] = std::move(points);
    report["errors"] = chain->getRefusalAfterAnalysis().toStdString();

    chain = nullptr;
    report["timings"] = {{"blocks", worker.blockSeconds},
                         {"postAnalysis", worker.postAnalysisSeconds},
                         {"blocksCpu", worker.blockCpuSeconds},
                         {"postAnalysisCpu", worker.postAnalysisCpuSeconds},
                         {"total", std::chrono::duration<double>(Clock::now() - started).count()}};
    report["peakMemoryBytes"] = PeakMemoryBytes();
    return report;
}
} // namespace analysisreport
