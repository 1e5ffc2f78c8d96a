// What opening a WAV file costs when its chunks are laid out to make the
// chunk walk work hard, per MiB of file: files of 1 MiB and 64 MiB whose
// sizes were never written (RIFF and data sizes 0, so the end of the audio
// is searched for among the chunks a writer adds after it), made in a
// temporary file and opened the way every reader in the program opens a
// file (openAudioFile: the chunk walk, then the framework's reader).
//
//   emptyChunks     the audio, then empty 'fact' chunks to the very end
//   emptyHeaders/N  N empty 'data' headers before the same chain of empty
//                   chunks, ended by a chunk of an unknown name
//   longestChains   the audio, then chains of empty 'fact' chunks as long
//                   as the walk follows, each ended by a chunk of an
//                   unknown name, to the end of the file
//   plain           a finished file of the same size, for comparison
//
// "s_per_MiB" is the time of one opening over the file's size.

#include "controllable/audio/PresentLengthReader.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <memory>

namespace
{

constexpr juce::int64 kMiB = 1 << 20;
constexpr juce::int64 kChunkHeaderBytes = 8;
constexpr juce::int64 kAudioBytes = 64 * 1024; // the recording's frames before its trailer

enum class Layout
{
    emptyChunks,
    emptyHeaders,
    longestChains,
    plain
};

void putId(juce::MemoryOutputStream& out, const char* id, juce::uint32 size)
{
    out.write(id, 4);
    out.writeInt(static_cast<int>(size));
}

// A 16-bit stereo WAV of fileBytes in the layout; emptyHeaders is the count
// of empty 'data' headers for that layout.
juce::MemoryBlock hostileFile(Layout layout, juce::int64 fileBytes, int emptyHeaders)
{
    juce::MemoryOutputStream out;
    const bool finished = layout == Layout::plain;
    out.write("RIFF", 4);
    out.writeInt(finished ? static_cast<int>(fileBytes - 8) : 0);
    out.write("WAVE", 4);
    putId(out, "fmt ", 16);
    out.writeShort(1);
    out.writeShort(2);
    out.writeInt(44100);
    out.writeInt(44100 * 4);
    out.writeShort(4);
    out.writeShort(16);
    if (layout == Layout::emptyHeaders)
        for (int i = 0; i < emptyHeaders; ++i)
            putId(out, "data", 0);
    const auto audioStart = static_cast<juce::int64>(out.getDataSize()) + kChunkHeaderBytes;
    putId(out, "data", finished ? static_cast<juce::uint32>(fileBytes - audioStart) : 0);
    juce::Random random(7);
    const auto audioBytes = finished ? fileBytes - audioStart : kAudioBytes;
    for (juce::int64 i = 0; i < audioBytes; ++i)
        out.writeByte(static_cast<char>(random.nextInt(256)));

    // Chain ends: an unknown chunk of no length, where a chain must not reach the end.
    const int chainChunks = layout == Layout::longestChains ? 4095 : 0;
    const bool unknownEnd = layout != Layout::emptyChunks;
    int inChain = 0;
    while (static_cast<juce::int64>(out.getDataSize()) + kChunkHeaderBytes * (unknownEnd ? 2 : 1) <= fileBytes
           && !finished)
    {
        if (chainChunks > 0 && ++inChain > chainChunks)
        {
            putId(out, "zzzz", 0);
            inChain = 0;
        }
        else
            putId(out, "fact", 0);
    }
    if (unknownEnd && !finished)
        putId(out, "zzzz", 0);
    return out.getMemoryBlock();
}

void openHostile(benchmark::State& state, Layout layout)
{
    const auto fileBytes = state.range(0) * kMiB;
    const auto file = juce::File::createTempFile(".wav");
    file.replaceWithData(hostileFile(layout, fileBytes, static_cast<int>(state.range(1))).getData(),
                         static_cast<size_t>(fileBytes));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (auto _ : state)
    {
        auto opening = vynControllableAudio::openAudioFile(formats, file);
        benchmark::DoNotOptimize(opening.reader);
        if (opening.reader == nullptr)
            state.SkipWithError("the file was refused");
    }
    state.counters["s_per_MiB"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                     benchmark::Counter::kIsIterationInvariantRate
                                                         | benchmark::Counter::kInvert);
    file.deleteFile();
}

void emptyChunks(benchmark::State& state) { openHostile(state, Layout::emptyChunks); }
void emptyHeaders(benchmark::State& state) { openHostile(state, Layout::emptyHeaders); }
void longestChains(benchmark::State& state) { openHostile(state, Layout::longestChains); }
void plain(benchmark::State& state) { openHostile(state, Layout::plain); }

// Arguments: MiB of file, empty data headers.
BENCHMARK(emptyChunks)->Args({1, 0})->Args({64, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(emptyHeaders)->Args({1, 7})->Args({64, 7})->Args({1, 4000})->Args({64, 4000})->Unit(benchmark::kMillisecond);
BENCHMARK(longestChains)->Args({1, 0})->Args({64, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(plain)->Args({1, 0})->Args({64, 0})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
