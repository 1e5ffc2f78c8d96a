// Structured mutations of good WAV and AIFF files, fed through a fuzz
// target's entry point (the audio_file target: the application's whole
// opening and analysis path). Where libFuzzer flips bytes anywhere, this
// changes what a header means: container and chunk sizes (odd, one off,
// past the end, the largest 32-bit values), pad bytes dropped, metadata
// chunks added before or after the audio with sizes that lie, files cut at
// and around chunk boundaries, and the format fields (tag, channels, rate,
// block alignment, bits; for an AIFF its 80-bit rate and compression type).
//
//   <target>_mutate SEEDS [COUNT] [SEED]
//
// SEEDS is a folder of good files (the target's corpus; inputs named
// "failed-*" are skipped). Each of COUNT mutants (default 2000) gets at most
// kSecondsPerInput. Before it runs, a mutant is
// written to last-mutant.wav/.aiff in the working folder, so an input that
// crashes the program or trips a sanitizer is kept there; one that runs out
// of time is reported and the program exits 1. Exit status 0: every
// mutant ran in time.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/controllable/ExtendedFloat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace
{
constexpr int kSecondsPerInput = 10;
constexpr int kDefaultCount = 2000;

using Bytes = std::vector<uint8_t>;

struct ChunkAt
{
    std::string id;
    size_t offset; // of the chunk header
    uint32_t size;
};

bool bigEndianFile(const Bytes& file)
{
    return file.size() >= 4 && std::memcmp(file.data(), "FORM", 4) == 0;
}

uint32_t get32(const Bytes& file, size_t at, bool bigEndian)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(file[at + i]) << (bigEndian ? 8 * (3 - i) : 8 * i);
    return v;
}

void put32(Bytes& file, size_t at, uint32_t v, bool bigEndian)
{
    if (at + 4 > file.size())
        return;
    for (int i = 0; i < 4; ++i)
        file[at + i] = static_cast<uint8_t>(v >> (bigEndian ? 8 * (3 - i) : 8 * i));
}

void put16(Bytes& file, size_t at, uint16_t v, bool bigEndian)
{
    if (at + 2 > file.size())
        return;
    file[at] = static_cast<uint8_t>(bigEndian ? v >> 8 : v);
    file[at + 1] = static_cast<uint8_t>(bigEndian ? v : v >> 8);
}

std::vector<ChunkAt> chunksOf(const Bytes& file)
{
    std::vector<ChunkAt> chunks;
    const bool be = bigEndianFile(file);
    for (size_t at = 12; at + 8 <= file.size() && chunks.size() < 64;)
    {
        const uint32_t size = get32(file, at + 4, be);
        chunks.push_back({std::string(reinterpret_cast<const char*>(&file[at]), 4), at, size});
        at += 8 + static_cast<size_t>(size) + (size & 1);
    }
    return chunks;
}

const ChunkAt* find(const std::vector<ChunkAt>& chunks, const char* id)
{
    for (const auto& c : chunks)
        if (c.id == id)
            return &c;
    return nullptr;
}

class Mutator
{
public:
    explicit Mutator(uint32_t seed) : random(seed) {}

    Bytes mutate(Bytes file)
    {
        const int steps = 1 + pick(3);
        for (int i = 0; i < steps; ++i)
        {
            switch (pick(9))
            {
                case 0: containerSize(file); break;
                case 1: chunkSize(file); break;
                case 2: cut(file); break;
                case 3: addChunk(file, true); break;
                case 4: addChunk(file, false); break;
                case 5: dropPadByte(file); break;
                default: formatField(file); break;
            }
        }
        return file;
    }

private:
    int pick(int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); }
    template <size_t N>
    uint32_t oneOf(const std::array<uint32_t, N>& values)
    {
        return values[static_cast<size_t>(pick(static_cast<int>(N)))];
    }

    uint32_t lyingSize(uint32_t truth, size_t left)
    {
        const auto rest = static_cast<uint32_t>(left);
        const std::array<uint32_t, 14> sizes = {0u, 1u, truth + 1, truth - 1, truth + 2, truth | 1u, truth * 2,
                                                rest, rest + 1, rest + 100, 0x7fffffffu, 0x80000000u,
                                                0xfffffff8u, 0xffffffffu};
        return sizes[static_cast<size_t>(pick(static_cast<int>(sizes.size())))];
    }

    void containerSize(Bytes& file)
    {
        if (file.size() < 12)
            return;
        const auto truth = static_cast<uint32_t>(file.size() - 8);
        const std::array<uint32_t, 12> sizes = {0u, 4u, truth + 1, truth + 2, truth + 6, truth + 100, truth - 2,
                                                0x7ffffff8u, 0x7fffffffu, 0x80000000u, 0xfffffff0u, 0xffffffffu};
        put32(file, 4, sizes[static_cast<size_t>(pick(static_cast<int>(sizes.size())))], bigEndianFile(file));
    }

    void chunkSize(Bytes& file)
    {
        const auto chunks = chunksOf(file);
        if (chunks.empty())
            return;
        const auto& c = chunks[static_cast<size_t>(pick(static_cast<int>(chunks.size())))];
        put32(file, c.offset + 4, lyingSize(c.size, file.size() - c.offset - 8), bigEndianFile(file));
    }

    void cut(Bytes& file)
    {
        const auto chunks = chunksOf(file);
        size_t at = static_cast<size_t>(random() % (file.size() + 1));
        if (!chunks.empty() && pick(2) == 0)
        {
            const auto& c = chunks[static_cast<size_t>(pick(static_cast<int>(chunks.size())))];
            at = c.offset + static_cast<size_t>(pick(24));
        }
        file.resize(std::min(at, file.size()));
    }

    // A metadata chunk at the end or before the first chunk, whose size may
    // lie and whose pad byte may be missing; the container's size may count it.
    void addChunk(Bytes& file, bool atEnd)
    {
        const bool be = bigEndianFile(file);
        if (file.size() < 12)
            return;
        static const char* const waveIds[] = {"LIST", "LIST", "cue ", "smpl", "inst", "bext", "iXML", "acid", "JUNK"};
        static const char* const aiffIds[] = {"COMT", "MARK", "ANNO", "INST", "NAME", "basc", "cate", "FVER"};
        const char* id = be ? aiffIds[pick(8)] : waveIds[pick(9)];
        Bytes body;
        if (std::strcmp(id, "LIST") == 0)
        {
            const char* sub = pick(2) == 0 ? "adtl" : "INFO";
            body.insert(body.end(), sub, sub + 4);
        }
        const int extra = pick(14);
        for (int i = 0; i < extra; ++i)
            body.push_back(static_cast<uint8_t>(random()));
        const auto truth = static_cast<uint32_t>(body.size());
        const uint32_t claimed = pick(2) == 0 ? truth : lyingSize(truth, body.size());

        Bytes chunk(id, id + 4);
        chunk.resize(8);
        put32(chunk, 4, claimed, be);
        chunk.insert(chunk.end(), body.begin(), body.end());
        if ((truth & 1) != 0 && pick(2) == 0)
            chunk.push_back(0);
        file.insert(atEnd ? file.end() : file.begin() + 12, chunk.begin(), chunk.end());
        if (pick(3) != 0)
            put32(file, 4, static_cast<uint32_t>(file.size() - 8), be);
    }

    // Makes the audio chunk odd by one byte and drops its pad byte, so the
    // chunk after it starts one byte early.
    void dropPadByte(Bytes& file)
    {
        const bool be = bigEndianFile(file);
        const auto chunks = chunksOf(file);
        const auto* audio = find(chunks, be ? "SSND" : "data");
        if (audio == nullptr || (audio->size & 1) != 0 || audio->size == 0)
            return;
        const size_t end = audio->offset + 8 + audio->size;
        if (end > file.size())
            return;
        file.erase(file.begin() + static_cast<long>(end) - 1);
        put32(file, audio->offset + 4, audio->size - 1, be);
        if (end - 1 == file.size())
        {
            const char tail[] = {'L', 'I', 'S', 'T', 5, 0, 0, 0, 'a', 'd', 't', 'l', 'X'};
            Bytes list(tail, tail + sizeof(tail));
            if (be)
                put32(list, 4, 5, true);
            file.insert(file.end(), list.begin(), list.end());
        }
        if (pick(2) == 0)
            put32(file, 4, static_cast<uint32_t>(file.size() - 8 + static_cast<size_t>(pick(2))), be);
    }

    void formatField(Bytes& file)
    {
        const bool be = bigEndianFile(file);
        const auto chunks = chunksOf(file);
        const auto* format = find(chunks, be ? "COMM" : "fmt ");
        if (format == nullptr)
            return;
        const size_t body = format->offset + 8;
        const std::array<uint32_t, 16> bits = {0, 1, 4, 7, 8, 12, 16, 17, 20, 24, 31, 32, 40, 48, 64, 65535};
        const std::array<uint32_t, 8> channels = {0, 1, 2, 3, 64, 65, 32767, 65535};
        if (!be)
        {
            switch (pick(5))
            {
                case 0: put16(file, body + 14, static_cast<uint16_t>(oneOf(bits)), false); break;
                case 1: put16(file, body + 12, static_cast<uint16_t>(pick(2) == 0 ? pick(9) : pick(70000)), false); break;
                case 2:
                    put16(file, body, static_cast<uint16_t>(oneOf(std::array<uint32_t, 8>{1, 3, 2, 6, 7, 0x55, 0xfffe, 0})),
                          false);
                    break;
                case 3: put16(file, body + 2, static_cast<uint16_t>(oneOf(channels)), false); break;
                default:
                    put32(file, body + 4,
                          oneOf(std::array<uint32_t, 10>{0, 1, 8000, 11025, 44100, 384000, 384001, 0x7fffffffu,
                                                         0x80000000u, 0xffffffffu}),
                          false);
                    break;
            }
            return;
        }
        switch (pick(5))
        {
            case 0: put16(file, body + 6, static_cast<uint16_t>(oneOf(bits)), true); break;
            case 1: put16(file, body, static_cast<uint16_t>(oneOf(channels)), true); break;
            case 2:
                put32(file, body + 2, oneOf(std::array<uint32_t, 5>{0, 1, 0x7fffffffu, 0x80000000u, 0xffffffffu}), true);
                break;
            case 3: aiffRate(file, body + 8); break;
            default: compression(file, *format); break;
        }
    }

    void aiffRate(Bytes& file, size_t at)
    {
        if (at + 10 > file.size())
            return;
        static const double plain[] = {0.0, -44100.0, 1.0, 1.5, 2.0, 1073741824.0, 44100.0, 44100.5, 1.0e300, 8000.0};
        std::array<uint8_t, 10> rate{};
        switch (pick(4))
        {
            case 0: rate = {0x7f, 0xff, 0x80}; break;       // infinity
            case 1: rate = {0x7f, 0xff, 0xc0}; break;       // not a number
            case 2: rate = {0x00, 0x00, 0x40}; break;       // denormal
            default: rate = kestrinTest::extended(plain[pick(10)]); break;
        }
        std::copy(rate.begin(), rate.end(), file.begin() + static_cast<long>(at));
    }

    // An AIFC compression type, written over the chunk's first bytes past
    // the plain COMM fields (growing the chunk when it has none).
    void compression(Bytes& file, const ChunkAt& comm)
    {
        static const char* const types[] = {"NONE", "twos", "sowt", "fl32", "FL32", "fl64", "ima4", "ulaw", "in24", "\x01\x02\x03\x04"};
        const char* type = types[pick(10)];
        const size_t at = comm.offset + 8 + 18;
        if (comm.size < 22)
        {
            const uint8_t grown[] = {0, 0, 0, 0, 0, 0};
            file.insert(file.begin() + static_cast<long>(std::min(at, file.size())), grown, grown + 6);
            put32(file, comm.offset + 4, comm.size + 6, true);
            put32(file, 4, static_cast<uint32_t>(file.size() - 8), true);
        }
        if (at + 4 <= file.size())
            std::copy(type, type + 4, file.begin() + static_cast<long>(at));
    }

    std::mt19937 random;
};

int timedOutMutant = 0;
char timedOutName[32] = {};

void reportTimeOut(int)
{
    char line[128];
    const int n = std::snprintf(line, sizeof(line), "mutate: mutant %d (kept as %s) ran longer than %d s\n",
                                timedOutMutant, timedOutName, kSecondsPerInput);
    if (n > 0)
        [[maybe_unused]] const auto written = write(2, line, static_cast<size_t>(n));
    std::_Exit(1);
}

Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
} // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc < 2 || !fs::is_directory(argv[1]))
    {
        std::fprintf(stderr, "usage: %s SEEDS [COUNT] [SEED]\n", argv[0]);
        return 2;
    }
    const int count = argc > 2 ? std::atoi(argv[2]) : kDefaultCount;
    const auto seed = static_cast<uint32_t>(argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1u);
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize(&argc, &argv);

    std::vector<Bytes> seeds;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(argv[1]))
        if (entry.is_regular_file() && entry.path().filename().string().rfind("failed-", 0) != 0)
            paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths)
        seeds.push_back(readFile(path));
    if (seeds.empty())
    {
        std::fprintf(stderr, "mutate: no seeds in %s\n", argv[1]);
        return 1;
    }

    Mutator mutator(seed);
    for (int i = 0; i < count; ++i)
    {
        const auto mutant = std::make_unique<Bytes>(mutator.mutate(seeds[static_cast<size_t>(i) % seeds.size()]));
        const std::string name = bigEndianFile(*mutant) ? "last-mutant.aiff" : "last-mutant.wav";
        writeFile(name, *mutant);

        // On this thread: the target pumps the message loop, which only the
        // thread that started the framework may do. The alarm ends a mutant
        // that runs out of time, and the program with it.
        timedOutMutant = i;
        std::snprintf(timedOutName, sizeof(timedOutName), "%s", name.c_str());
        std::signal(SIGALRM, reportTimeOut);
        alarm(kSecondsPerInput);
        static const uint8_t empty = 0;
        LLVMFuzzerTestOneInput(mutant->empty() ? &empty : mutant->data(), mutant->size());
        alarm(0);
    }
    std::printf("mutated %d inputs from %zu seeds\n", count, seeds.size());
    return 0;
}
