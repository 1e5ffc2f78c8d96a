// Fuzz target: one WAV or AIFF file, given as bytes, opened and analysed the
// way the application does it. The bytes go to a temporary file named .wav
// or .aiff after their first four bytes, as a user's files are named (the
// reader is chosen by the content); then the playback and waveform path
// opens it through the chunk walk and reads every frame, and the analysis
// chain (file source, bridge, both analysers) analyses it after the
// application's own open-time checks.
//
// Inputs that hold more samples than kMaxFuzzSamples (three seconds of
// stereo at 44.1 kHz, counting every channel) are skipped, so each run stays
// short; lengths up to that still cross every code path.

#include "app/FileRefusals.h"
#include "bench/AnalysisReport.h"
#include "controllable/audio/PresentLengthReader.h"
#include "controllable/lib/ParameterTypes.h"
#include "vectorlib/vynfErrors.h"

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
constexpr juce::int64 kMaxFuzzSamples = 3 * 44100 * 2;
constexpr int kReadBlockFrames = 4096;

struct FuzzSession
{
    FuzzSession() { vynControllableLib::startAsyncParameterUpdates(); }
    ~FuzzSession() { vynControllableLib::stopAsyncParameterUpdates(); }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::TemporaryFile wav{".wav"};
    juce::TemporaryFile aiff{".aiff"};
};

FuzzSession* session = nullptr;

// Every frame, block by block, as the playback reader and the view read them.
void readEveryFrame(juce::AudioFormatReader& reader)
{
    const int channels = static_cast<int>(juce::jmin<unsigned int>(reader.numChannels, kVynMaxChannels));
    juce::AudioBuffer<float> block(juce::jmax(1, channels), kReadBlockFrames);
    for (juce::int64 at = 0; at < reader.lengthInSamples; at += kReadBlockFrames)
    {
        const auto frames = static_cast<int>(juce::jmin<juce::int64>(kReadBlockFrames, reader.lengthInSamples - at));
        reader.read(&block, 0, frames, at, true, true);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Serves every input and goes at exit, with its two files, before the
    // framework's own statics (made during its construction) go.
    session = new FuzzSession();
    std::atexit([] { delete session; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bool looksAiff = size >= 4 && std::memcmp(data, "FORM", 4) == 0;
    const juce::File file = (looksAiff ? session->aiff : session->wav).getFile();
    if (!file.replaceWithData(data, size))
        return 0;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto opening = vynControllableAudio::openAudioFile(formats, file);
    auto& reader = opening.reader;
    if (reader == nullptr)
        return 0;

    // A reader is only ever made for a layout it decodes, and never claims
    // more frames than the file has bytes for: anything else would be read
    // as silence or at a wrong length, a failure reported as success.
    const auto bits = reader->bitsPerSample;
    const bool decodable = reader->usesFloatingPointData ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!decodable
        || reader->lengthInSamples * reader->numChannels * static_cast<juce::int64>(bits / 8) > static_cast<juce::int64>(size))
        std::abort();

    if (FileRefusals::refusalAtOpen(opening.refusal, reader->lengthInSamples, reader->sampleRate,
                                    static_cast<int>(reader->numChannels))
            .isNotEmpty()
        || reader->lengthInSamples * reader->numChannels > kMaxFuzzSamples)
        return 0;
    readEveryFrame(*reader);
    reader.reset();

    analysisreport::Analyse(file.getFullPathName(), false);
    return 0;
}
