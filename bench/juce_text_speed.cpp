// The framework's text comparisons as the file dialog and the program use
// them, on file names of ASCII and of valid UTF-8: == and compare of equal
// names and of names that differ early or late, the case-blind and the
// natural comparisons, StringArray's three sorts, the length of a name, and
// a listing of a large folder made as JUCE's own file dialog makes it. The
// build compiles this source twice, against the patched modules the program
// uses and against Debian's unpatched juce_core; juce-text-speed.sh runs the
// two side by side.
//
// Each benchmark walks all its names once per iteration; the counter
// "items" says how many, so the time of one comparison is the iteration's
// time divided by it.

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int kNumNames = 2000;
constexpr int kNumFolderFiles = 1500;

// Words of names. A name's upper-case twin has its ASCII letters in capitals
// (the case mapping of the characters beyond ASCII depends on the locale),
// so that the case-blind comparisons walk the whole name. The UTF-8 words
// begin and end with a character of two, three or four bytes.
const char* const kAsciiWords[] = {"song", "river", "night", "drum", "live", "mix", "dub", "take",
                                   "intro", "outro", "summer", "blue", "remix", "edit", "version"};

const char* const kUtf8Words[] = {
    "\xc3\xa9t\xc3\xa9",                                 // été
    "\xc3\xbc" "ber\xc3\xa0",                             // überà
    "\xc3\xb1" "and\xc3\xba",                             // ñandú
    "\xce\xb5\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1",     // ελλάδα
    "\xd0\xbc\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0",     // москва
    "\xe6\x9d\xb1\xe4\xba\xac",                         // 東京
    "\xe9\x9f\xb3\xe6\xa5\xbd",                         // 音楽
    "\xc5\x93uvr\xc3\xa9",                               // œuvré
    "\xf0\x9f\x8e\xb5",                                 // a musical note
    "\xc3\xa7" "a\xc3\xa7",                               // çaç
};

enum class Script
{
    ascii,
    utf8
};

const char* scriptName(Script script)
{
    return script == Script::ascii ? "ascii" : "utf8";
}

// The first code point of a UTF-8 character and its length in bytes.
std::pair<uint32_t, int> decodeFirst(const std::string& s, size_t at)
{
    const auto lead = static_cast<unsigned char>(s[at]);
    const int numBytes = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    uint32_t c = numBytes == 1 ? lead : lead & (0x7fu >> numBytes);
    for (int i = 1; i < numBytes; ++i)
        c = (c << 6) | (static_cast<unsigned char>(s[at + static_cast<size_t>(i)]) & 0x3fu);
    return {c, numBytes};
}

std::string encode(uint32_t c, int numBytes)
{
    std::string out;
    if (numBytes == 1)
        out += static_cast<char>(c);
    else
    {
        const unsigned char leads[] = {0, 0, 0xc0, 0xe0, 0xf0};
        out += static_cast<char>(leads[numBytes] | (c >> (6 * (numBytes - 1))));
        for (int i = numBytes - 2; i >= 0; --i)
            out += static_cast<char>(0x80 | ((c >> (6 * i)) & 0x3f));
    }
    return out;
}

// The name with its character at byte `at` replaced by the next code point
// of the same length (the last letter of the alphabet by the one before),
// so that the two differ in that one character only.
std::string withCharacterChanged(const std::string& name, size_t at)
{
    const auto [c, numBytes] = decodeFirst(name, at);
    const auto next = (c == 'z' || c == 'Z' || c == '9') ? c - 1 : c + 1;
    return name.substr(0, at) + encode(next, numBytes) + name.substr(at + static_cast<size_t>(numBytes));
}

// File-name-like names: words, a track number, an extension, in the
// script's words; the same seed gives the same names in both builds.
struct Names
{
    std::vector<std::string> lower, upper;
};

Names makeNames(Script script, int count, uint32_t seed)
{
    std::mt19937 random(seed);
    const char* const* words = script == Script::ascii ? kAsciiWords : kUtf8Words;
    const size_t numWords = script == Script::ascii ? std::size(kAsciiWords) : std::size(kUtf8Words);
    const char* extensions[] = {".wav", ".aif", ".aiff", ".txt"};
    Names names;

    for (int i = 0; i < count; ++i)
    {
        std::string name = words[random() % numWords];
        name += " - " + std::to_string(random() % 120 + 1) + " ";
        for (auto n = random() % 3 + 1; n > 0; --n)
            name += std::string(words[random() % numWords]) + " ";
        name += words[random() % numWords];
        name += " (" + std::to_string(i) + ") ";
        name += words[random() % numWords];
        name += extensions[random() % std::size(extensions)];

        auto upper = name;
        for (auto& c : upper)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        names.lower.push_back(name);
        names.upper.push_back(upper);
    }

    return names;
}

// A string in an allocation of its own, so that == cannot stop at a shared
// pointer.
juce::String own(const std::string& bytes)
{
    return juce::String(juce::CharPointer_UTF8(bytes.c_str()));
}

struct Pairs
{
    std::vector<juce::String> names, equal, upper, early, late;
};

const Pairs& pairsFor(Script script)
{
    static const auto make = [](Script s) {
        const auto names = makeNames(s, kNumNames, 1u);
        Pairs pairs;
        for (size_t i = 0; i < names.lower.size(); ++i)
        {
            const auto& name = names.lower[i];
            pairs.names.push_back(own(name));
            pairs.equal.push_back(own(name));
            pairs.upper.push_back(own(names.upper[i]));
            pairs.early.push_back(own(withCharacterChanged(name, 0)));
            // The last character before the extension: a letter of the
            // word that ends the name.
            auto last = name.rfind('.') - 1;
            while ((static_cast<unsigned char>(name[last]) & 0xc0) == 0x80)
                --last;
            pairs.late.push_back(own(withCharacterChanged(name, last)));
        }
        return pairs;
    };
    static const Pairs ascii = make(Script::ascii);
    static const Pairs utf8 = make(Script::utf8);
    return script == Script::ascii ? ascii : utf8;
}

using PairOp = int (*)(const juce::String&, const juce::String&);

void comparePairs(benchmark::State& state, Script script, std::vector<juce::String> Pairs::*other, PairOp op)
{
    const auto& pairs = pairsFor(script);
    const auto& a = pairs.names;
    const auto& b = pairs.*other;

    for (auto _ : state)
    {
        int sum = 0;
        for (size_t i = 0; i < a.size(); ++i)
            sum += op(a[i], b[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["items"] = static_cast<double>(a.size());
}

void lengths(benchmark::State& state, Script script)
{
    const auto& names = pairsFor(script).names;
    for (auto _ : state)
    {
        int sum = 0;
        for (const auto& name : names)
            sum += name.length();
        benchmark::DoNotOptimize(sum);
    }
    state.counters["items"] = static_cast<double>(names.size());
}

enum class Sort
{
    caseSensitive,
    caseBlind,
    natural
};

void sortNames(benchmark::State& state, Script script, Sort sort)
{
    juce::StringArray shuffled;
    for (const auto& name : pairsFor(script).names)
        shuffled.add(name);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(2u));

    for (auto _ : state)
    {
        state.PauseTiming();
        auto names = shuffled;
        state.ResumeTiming();
        if (sort == Sort::natural)
            names.sortNatural();
        else
            names.sort(sort == Sort::caseBlind);
        benchmark::DoNotOptimize(names.strings.data());
    }
    state.counters["items"] = 1;
}

// A folder of kNumFolderFiles files, made once and removed at exit.
struct Folder
{
    explicit Folder(Script script)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-text-speed-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path = pattern;
        for (const auto& name : makeNames(script, kNumFolderFiles, 3u).lower)
            std::ofstream(path / name) << name;
        for (int i = 0; i < 20; ++i)
            std::filesystem::create_directory(path / ("folder " + std::to_string(i)));
    }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// What JUCE's file dialog (FileBrowserComponent over a DirectoryContentsList)
// does with each entry of the folder it lists, with only juce_core: the
// walk, the dialog's filter of the audio files' patterns (folders always
// pass), each name checked against every name listed so far, and the whole
// list sorted in the natural order after each name is added.
struct Listed
{
    juce::String filename;
    juce::int64 fileSize;
    juce::Time modificationTime, creationTime;
    bool isDirectory, isReadOnly;
};

size_t listFolder(const juce::File& root, const juce::WildcardFileFilter& filter)
{
    std::vector<std::unique_ptr<Listed>> files;

    for (const auto& entry : juce::RangedDirectoryIterator(root, false, "*",
                                                           juce::File::findFilesAndDirectories
                                                               | juce::File::ignoreHiddenFiles))
    {
        const auto file = entry.getFile();
        if (!entry.isDirectory() && !filter.isFileSuitable(file))
            continue;

        auto info = std::make_unique<Listed>();
        info->filename = file.getFileName();
        info->fileSize = entry.getFileSize();
        info->modificationTime = entry.getModificationTime();
        info->creationTime = entry.getCreationTime();
        info->isDirectory = entry.isDirectory();
        info->isReadOnly = entry.isReadOnly();

        const bool listed = std::any_of(files.begin(), files.end(),
                                        [&](const auto& other) { return other->filename == info->filename; });
        if (listed)
            continue;

        files.push_back(std::move(info));
        std::sort(files.begin(), files.end(),
                  [](const auto& a, const auto& b) { return a->filename.compareNatural(b->filename) < 0; });
    }

    return files.size();
}

void listLargeFolder(benchmark::State& state, Script script)
{
    static Folder ascii(Script::ascii), utf8(Script::utf8);
    const juce::File root(juce::String(juce::CharPointer_UTF8((script == Script::ascii ? ascii : utf8).path.c_str())));
    const juce::WildcardFileFilter filter("*.wav;*.aiff;*.aif", {}, {});

    for (auto _ : state)
        benchmark::DoNotOptimize(listFolder(root, filter));
    state.counters["items"] = 1;
}

void registerAll()
{
    struct Op
    {
        const char* name;
        std::vector<juce::String> Pairs::*other;
        PairOp op;
    };
    const Op ops[] = {
        {"==/equal", &Pairs::equal, [](const juce::String& a, const juce::String& b) { return int(a == b); }},
        {"compare/equal", &Pairs::equal, [](const juce::String& a, const juce::String& b) { return a.compare(b); }},
        {"==/differ-early", &Pairs::early, [](const juce::String& a, const juce::String& b) { return int(a == b); }},
        {"compare/differ-early", &Pairs::early,
         [](const juce::String& a, const juce::String& b) { return a.compare(b); }},
        {"==/differ-late", &Pairs::late, [](const juce::String& a, const juce::String& b) { return int(a == b); }},
        {"compare/differ-late", &Pairs::late, [](const juce::String& a, const juce::String& b) { return a.compare(b); }},
        {"<(StringRef)/differ-late", &Pairs::late,
         [](const juce::String& a, const juce::String& b) { return int(a < juce::StringRef(b)); }},
        {"equalsIgnoreCase/case", &Pairs::upper,
         [](const juce::String& a, const juce::String& b) { return int(a.equalsIgnoreCase(b)); }},
        {"compareIgnoreCase/case", &Pairs::upper,
         [](const juce::String& a, const juce::String& b) { return a.compareIgnoreCase(b); }},
        {"compareIgnoreCase/differ-late", &Pairs::late,
         [](const juce::String& a, const juce::String& b) { return a.compareIgnoreCase(b); }},
        {"compareNatural/equal", &Pairs::equal,
         [](const juce::String& a, const juce::String& b) { return a.compareNatural(b); }},
        {"compareNatural/differ-late", &Pairs::late,
         [](const juce::String& a, const juce::String& b) { return a.compareNatural(b); }},
        {"compareNatural-case-blind/case", &Pairs::upper,
         [](const juce::String& a, const juce::String& b) { return a.compareNatural(b, false); }},
    };

    for (const auto script : {Script::ascii, Script::utf8})
    {
        const std::string suffix = std::string("/") + scriptName(script);
        for (const auto& op : ops)
            benchmark::RegisterBenchmark((op.name + suffix).c_str(), comparePairs, script, op.other, op.op);
        benchmark::RegisterBenchmark(("length" + suffix).c_str(), lengths, script);
        benchmark::RegisterBenchmark(("StringArray::sort" + suffix).c_str(), sortNames, script, Sort::caseSensitive);
        benchmark::RegisterBenchmark(("StringArray::sort-case-blind" + suffix).c_str(), sortNames, script,
                                     Sort::caseBlind);
        benchmark::RegisterBenchmark(("StringArray::sortNatural" + suffix).c_str(), sortNames, script, Sort::natural);
        benchmark::RegisterBenchmark(("dialog-listing-1500" + suffix).c_str(), listLargeFolder, script)
            ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
