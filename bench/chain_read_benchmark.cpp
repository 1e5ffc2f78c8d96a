// What reading a file through the audio-source chain costs beyond decoding:
// a 5-minute 16-bit stereo WAV pulled in 512-sample blocks, once through
// the bare JUCE reader and once through a chain whose source is the
// streaming file source (with and without one pass-through stage).
//
// As in the application, the blocks are read on a worker thread while the
// message thread drains the parameter update queues; the time is the
// worker's. A last case reads on the message thread itself, where every
// change of "nextReadPosition" calls its normal listeners at once.

#include "controllable/audio/AudioSourceChain.h"
#include "controllable/audio/StreamingFileAudioSource.h"
#include "controllable/lib/ForwardingStrategies.h"
#include "controllable/lib/ParameterTypes.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace
{

constexpr double kSampleRate = 44100.0;
constexpr int kSeconds = 300;
constexpr int kFrames = kSeconds * static_cast<int>(kSampleRate);
constexpr int kBlockSamples = 512;

juce::File benchFile;

bool writeBenchFile(const juce::File& file)
{
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        juce::WavAudioFormat().createWriterFor(stream.get(), kSampleRate, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();

    juce::AudioBuffer<float> chunk(2, 44100);
    juce::Random random(42);
    for (int written = 0; written < kFrames; written += chunk.getNumSamples())
    {
        const int n = juce::jmin(chunk.getNumSamples(), kFrames - written);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                chunk.setSample(c, i, random.nextFloat() * 1.6f - 0.8f);
        if (!writer->writeFromAudioSampleBuffer(chunk, 0, n))
            return false;
    }
    return true;
}

// Runs job on this thread; returns its duration in seconds.
double timeHere(const std::function<void()>& job)
{
    const auto start = std::chrono::steady_clock::now();
    job();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs job on a new thread while this (the message) thread pumps; returns
// the job's own duration in seconds.
double timeOnWorker(const std::function<void()>& job)
{
    std::atomic<bool> done{false};
    double seconds = 0.0;
    std::thread worker([&] {
        seconds = timeHere(job);
        done = true;
    });
    while (!done.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    worker.join();
    return seconds;
}

void setFramesProcessed(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kFrames));
}

void BM_BareReader(benchmark::State& state)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(benchFile));
    juce::AudioBuffer<float> buffer(2, kBlockSamples);

    for (auto _ : state)
    {
        state.SetIterationTime(timeOnWorker([&] {
            for (juce::int64 position = 0; position < kFrames; position += kBlockSamples)
            {
                const int n = static_cast<int>(juce::jmin<juce::int64>(kBlockSamples, kFrames - position));
                reader->read(&buffer, 0, n, position, true, true);
            }
        }));
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    setFramesProcessed(state);
}

// Leaves the block as it is, like an analysis stage that only reads.
class PassThrough : public juce::AudioSource
{
public:
    void prepareToPlay(int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override
    {
        benchmark::DoNotOptimize(info.buffer->getReadPointer(0, info.startSample));
    }
};

void BM_Chain(benchmark::State& state)
{
    const bool withStage = state.range(0) != 0;
    const bool onWorker = state.range(1) != 0;
    const vynControllableAudio::StreamingFileAudioSource::Ptr source =
        new vynControllableAudio::StreamingFileAudioSource();
    source->getParameter("audioFileName")->getValue()->setString(benchFile.getFullPathName());
    const vynControllableAudio::AudioSourceChain::Ptr chain =
        new vynControllableAudio::AudioSourceChain(new vynControllableLib::ForwardToFirstStrategy(), nullptr);
    chain->setSourceProvider(source.get());
    PassThrough stage;
    if (withStage)
        chain->addSource(&stage, false);
    juce::AudioBuffer<float> buffer(2, kBlockSamples);

    const auto readAll = [&] {
        chain->getSourcePositionable()->setNextReadPosition(0);
        chain->prepareToPlay(kBlockSamples, kSampleRate);
        for (juce::int64 position = 0; position < kFrames; position += kBlockSamples)
        {
            const int n = static_cast<int>(juce::jmin<juce::int64>(kBlockSamples, kFrames - position));
            chain->getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, n));
        }
        chain->releaseResources();
    };

    for (auto _ : state)
    {
        state.SetIterationTime(onWorker ? timeOnWorker(readAll) : timeHere(readAll));
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    // Leave no queued update behind for the next case.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    setFramesProcessed(state);
}

} // namespace

BENCHMARK(BM_BareReader)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chain)
    ->ArgNames({"stage", "worker"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    vynControllableLib::startAsyncParameterUpdates();
    benchFile = juce::File::getSpecialLocation(juce::File::tempDirectory)
                    .getNonexistentChildFile("kestrin-chain-bench", ".wav", false);
    if (!writeBenchFile(benchFile))
    {
        std::fprintf(stderr, "could not write %s\n", benchFile.getFullPathName().toRawUTF8());
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vynControllableLib::stopAsyncParameterUpdates();
    benchFile.deleteFile();
    return 0;
}
