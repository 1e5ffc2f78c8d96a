// analysis-report: a developer tool that decodes one WAV or AIFF file, runs
// the beat tracker over it exactly as the application does (version 1,
// 30-second windows, four-beat preference, 512-sample blocks of per-channel
// float pointers, FinishPreAnalysis(true), TrackBeats(0, 0, false, false),
// GetResult of list 0) and the bar analyser beside it on the same blocks
// (PreProcess, FinishPreAnalysis, Process with the beat result, its segments
// and the jump target of every jump point), and prints one JSON object with
// what they found, the seconds each stage took and the peak resident memory
// of the process.
//
//   analysis-report FILE
//
// Exit status: 0 after printing the report (also when the tracker found too
// little to work with: see finishCode and trackCode), 1 when the file cannot
// be decoded, 2 for a wrong command line.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>
#include <nlohmann/json.hpp>

#include "baranalyser/QuentorIf.h"
#include "baranalyser/QuentorResultIf.h"
#include "beattracker/CPulsorResultIf.h"
#include "beattracker/CPulsor_If.h"

namespace
{
constexpr int kEngineVersion = 1;
constexpr float kWindowSeconds = 30.0f;
constexpr int kBlockFrames = 512;          // the application's block
constexpr int kDecodeFrames = 512 * 128;   // frames decoded per reader call

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long long PeakMemoryBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<long long>(usage.ru_maxrss) * 1024; // Linux reports kilobytes
}

int Fail(const std::string& file, const std::string& message)
{
    nlohmann::ordered_json report;
    report["file"] = file;
    report["error"] = message;
    std::cout << report.dump(2) << std::endl;
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: analysis-report FILE.wav|FILE.aiff" << std::endl;
        return 2;
    }
    const std::string path = argv[1];
    const Clock::time_point started = Clock::now();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return Fail(path, "cannot decode the file (not a readable WAV or AIFF)");
    const int sampleRate = static_cast<int>(reader->sampleRate + 0.5);
    const int channels = static_cast<int>(reader->numChannels);
    const juce::int64 totalFrames = reader->lengthInSamples;
    if (channels < 1 || sampleRate < 1 || totalFrames < 0)
        return Fail(path, "the file holds no audio");

    CPulsor_If* engine = nullptr;
    const int createCode = CPulsor_If::CreateInstance(&engine, sampleRate, channels, kEngineVersion, kWindowSeconds);
    if (engine == nullptr)
        return Fail(path, "the beat tracker refused the format (code " + std::to_string(createCode) + ")");
    engine->SetPreferFourBeatMeter(true);
    QuentorIf* bars = nullptr;
    const int barCreateCode = QuentorIf::CreateInstance(&bars, static_cast<float>(reader->sampleRate), channels);
    if (barCreateCode != 0)
    {
        QuentorIf::DestroyInstance(&bars);
        CPulsor_If::DestroyInstance(&engine);
        return Fail(path, "the bar analyser refused the format (code " + std::to_string(barCreateCode) + ")");
    }
    std::vector<float*> barBlock(static_cast<size_t>(channels));
    double barPreProcessSeconds = 0.0;

    double decodeSeconds = 0.0;
    double preProcessSeconds = 0.0;
    juce::AudioBuffer<float> decoded(channels, kDecodeFrames);
    std::vector<const float*> block(static_cast<size_t>(channels));
    int preProcessCode = 0;
    for (juce::int64 at = 0; at < totalFrames;)
    {
        const int frames = static_cast<int>(std::min<juce::int64>(kDecodeFrames, totalFrames - at));
        Clock::time_point t = Clock::now();
        reader->read(&decoded, 0, frames, at, true, true);
        decodeSeconds += SecondsSince(t);
        at += frames;

        t = Clock::now();
        for (int offset = 0; offset < frames; offset += kBlockFrames)
        {
            const int n = std::min(kBlockFrames, frames - offset);
            for (int c = 0; c < channels; ++c)
                block[static_cast<size_t>(c)] = decoded.getReadPointer(c, offset);
            // As the application does: the bar analyser first, on the same block.
            const Clock::time_point barStart = Clock::now();
            for (int c = 0; c < channels; ++c)
                barBlock[static_cast<size_t>(c)] = const_cast<float*>(block[static_cast<size_t>(c)]);
            const int barCode = bars->PreProcess(barBlock.data(), n);
            if (barCode != 0 && preProcessCode == 0)
                preProcessCode = barCode;
            barPreProcessSeconds += SecondsSince(barStart);
            const int code = engine->PreProcess(block.data(), n);
            if (code != 0 && preProcessCode == 0)
                preProcessCode = code;
        }
        preProcessSeconds += SecondsSince(t);
    }
    preProcessSeconds -= barPreProcessSeconds;

    Clock::time_point barFinish = Clock::now();
    const int barFinishCode = bars->FinishPreAnalysis();
    barPreProcessSeconds += SecondsSince(barFinish);

    Clock::time_point t = Clock::now();
    const int finishCode = engine->FinishPreAnalysis(true);
    const double finishSeconds = SecondsSince(t);

    t = Clock::now();
    const int trackCode = engine->TrackBeats(0.0f, 0, false, false);
    const double trackSeconds = SecondsSince(t);

    CPulsorResultIf* result = nullptr;
    CPulsorResultIf::CreateInstance(&result);
    const int resultCode = engine->GetResult(result, 0);

    t = Clock::now();
    const int barProcessCode = bars->Process(result);
    QuentorResultIf* segments = nullptr;
    QuentorResultIf::CreateInstance(&segments);
    bars->GetResult(segments);
    // Jump points: every second beat, on the parity of the bar phase; each
    // with the position index the bar analyser gives as its target.
    const int phase = bars->GetPhase();
    nlohmann::ordered_json jumpPoints = nlohmann::ordered_json::array();
    if (barProcessCode == 0)
        for (int i = 0; i < result->GetNumBeats() / 2; ++i)
        {
            const float time = result->GetBeat(phase % 2 + 2 * i, 0);
            jumpPoints.push_back({{"time", time}, {"target", static_cast<int>(bars->GetJumpTargetIndex(time))}});
        }
    const double barProcessSeconds = SecondsSince(t);

    nlohmann::ordered_json report;
    report["file"] = path;
    report["sampleRate"] = sampleRate;
    report["channels"] = channels;
    report["seconds"] = static_cast<double>(totalFrames) / sampleRate;
    report["tempo"] = result->GetTempo();
    report["beatsPerBar"] = result->GetBeatsPerBar();
    report["downbeatOffset"] = result->GetDownbeatOffset();
    nlohmann::ordered_json beats = nlohmann::ordered_json::array();
    for (int i = 0; i < result->GetNumBeats(); ++i)
        beats.push_back({{"time", result->GetBeat(i, 0)}, {"tempo", result->GetBeat(i, 1)},
                         {"confidence", result->GetBeat(i, 2)}});
    report["beats"] = std::move(beats);
    report["preProcessCode"] = preProcessCode;
    report["finishCode"] = finishCode;
    report["trackCode"] = trackCode;
    report["resultCode"] = resultCode;
    report["phase"] = phase;
    nlohmann::ordered_json segmentList = nlohmann::ordered_json::array();
    for (int i = 0; i < segments->GetNumEntries(); ++i)
        segmentList.push_back({{"start", segments->GetEntry(i).time}, {"label", segments->GetEntry(i).label}});
    report["bars"] = std::move(segmentList);
    report["jumpPoints"] = std::move(jumpPoints);
    report["barFinishCode"] = barFinishCode;
    report["barProcessCode"] = barProcessCode;
    QuentorResultIf::DestroyInstance(&segments);
    QuentorIf::DestroyInstance(&bars);

    CPulsorResultIf::DestroyInstance(&result);
    CPulsor_If::DestroyInstance(&engine);
    report["timings"] = {{"decode", decodeSeconds},
                         {"preProcess", preProcessSeconds},
                         {"finish", finishSeconds},
                         {"trackBeats", trackSeconds},
                         {"barPreProcess", barPreProcessSeconds},
                         {"barProcess", barProcessSeconds},
                         {"total", SecondsSince(started)}};
    report["peakMemoryBytes"] = PeakMemoryBytes();
    std::cout << report.dump(2) << std::endl;
    return 0;
}
