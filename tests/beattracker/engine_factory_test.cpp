// Creating and destroying beat-tracker engines by version.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "beattracker/CPulsor.h"
#include "beattracker/CPulsor3.h"
#include "beattracker/CPulsor_If.h"
#include "tests/vectorlib/failing_memory_hooks.h"
#include "vectorlib/vynfErrors.h"

namespace
{

TEST(EngineFactory, CreatesByVersion)
{
    struct Case
    {
        // The version selects the engine; the expected type is the name from typeid, or null where
        // no engine may be made.
        int version;
        int sampleRate;
        int channels;
        float windowSeconds;
        int code;
        const char* type; // null: no engine
        const char* why;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {1, 44100, 2, 30.0f, 0, typeid(CPulsor3).name(), "the application's engine"},
        {0, 44100, 2, 30.0f, 0, typeid(CPulsor).name(), "the plain engine, window unused"},
        {0, 48000, 1, 0.0f, 0, typeid(CPulsor).name(), "the plain engine ignores the window"},
        {2, 44100, 2, 30.0f, 0, nullptr, "an unknown version is no failure, but gives no engine"},
        {-1, 44100, 2, 30.0f, 0, nullptr, "neither is a negative version"},
        {1, 8000, 2, 30.0f, kVynErrSampleRate, nullptr, "the onset tracker needs 11025 Hz: a refused rate"},
        {1, 11024, 2, 30.0f, kVynErrSampleRate, nullptr, "just below the lowest rate"},
        {1, 11025, 2, 30.0f, 0, typeid(CPulsor3).name(), "the lowest rate"},
        {1, 0, 2, 30.0f, kVynErrSampleRate, nullptr, "no rate at all"},
        {1, 4194305, 2, 30.0f, kVynErrSampleRate, nullptr, "just above the highest rate the onset tracker takes"},
        {0, 8000, 2, 30.0f, kVynErrMemory, nullptr, "the plain engine reports any failure as memory"},
        {1, 44100, 0, 30.0f, kVynErrMemory, nullptr, "no channel"},
        {1, 44100, 2, 0.0f, kVynErrMemory, nullptr, "a window of 0 s"},
        {1, 44100, 2, -30.0f, kVynErrMemory, nullptr, "a negative window"},
        {1, 44100, 2, nan, kVynErrMemory, nullptr, "a NaN window"},
        {1, 44100, 2, 30000.0f, kVynErrMemory, nullptr, "a buffer of two windows beyond the int range"},
        {1, 44100, 2, 0.00002f, kVynErrMemory, nullptr, "a window too short to advance"},
    };
    for (const Case& c : cases)
    {
        // The pointer starts at its own address, a non-null value, so a CreateInstance that leaves
        // it unwritten fails the null or type checks below.
        CPulsor_If* engine = reinterpret_cast<CPulsor_If*>(&engine); // must be overwritten
        // A nonzero code is expected for refused rates and arguments, while versions 2 and -1
        // return 0 with a null engine.
        EXPECT_EQ(CPulsor_If::CreateInstance(&engine, c.sampleRate, c.channels, c.version, c.windowSeconds), c.code)
            << c.why;
        if (c.type == nullptr)
        {
            EXPECT_EQ(engine, nullptr) << c.why;
            continue;
        }
        ASSERT_NE(engine, nullptr) << c.why;
        // typeid on the dereferenced interface gives the dynamic type; names are compared as
        // strings since the returned pointers need not match.
        EXPECT_STREQ(typeid(*engine).name(), c.type) << c.why;
        EXPECT_EQ(CPulsor_If::DestroyInstance(&engine), 0) << c.why;
        // DestroyInstance must also null the caller's pointer.
        EXPECT_EQ(engine, nullptr) << c.why;
    }
    // A null output address is refused rather than written through.
    EXPECT_EQ(CPulsor_If::CreateInstance(nullptr, 44100, 2, 1, 30.0f), kVynErrInvalidArgument);
}

TEST(EngineFactory, BothEnginesRefuseMoreChannelsThanAFileMayHave)
{
    struct Case
    {
        int channels;
        int code;
        const char* why;
    };
    const Case cases[] = {
        {kVynMaxChannels, 0, "the most a file may have"},
        {kVynMaxChannels + 1, kVynErrChannels, "one more"},
        {32767, kVynErrChannels, "a header's absurd count"},
    };
    for (const Case& c : cases)
    {
        CPulsor_If* engine = nullptr;
        // The windowed engine takes a window length; both engines must agree on the channel limit.
        EXPECT_EQ(CPulsor3::CreateInstance(&engine, 44100, c.channels, 30.0f, nullptr), c.code) << c.why;
        // An engine must exist exactly when the code is 0.
        EXPECT_EQ(engine != nullptr, c.code == 0) << c.why;
        if (engine != nullptr)
            CPulsor_If::DestroyInstance(&engine);
        // The previous DestroyInstance nulled engine, so this call starts from a null pointer too.
        EXPECT_EQ(CPulsor::CreateInstance(&engine, 44100, c.channels, nullptr), c.code) << c.why;
        EXPECT_EQ(engine != nullptr, c.code == 0) << c.why;
        if (engine != nullptr)
            CPulsor_If::DestroyInstance(&engine);
    }
}

TEST(EngineFactory, RunningOutOfMemoryPartWayLeavesNothingBehind)
{
    // Allocation 1, 2, ... of a creation fails in turn until a creation
    // needs no failure: every failure gives the memory code, no engine and
    // no block left allocated.
    ScopedFailingHooks hooks;
    for (int version : {0, 1})
    {
        for (int k = 1;; ++k)
        {
            SCOPED_TRACE("version " + std::to_string(version) + ", allocation " + std::to_string(k) + " fails");
            // 500 attempts bound the loop in case creation keeps failing.
            ASSERT_LT(k, 500) << "never succeeded";
            FailingHooks::countdown = k;
            CPulsor_If* engine = nullptr;
            const int code = CPulsor_If::CreateInstance(&engine, 44100, 2, version, 30.0f);
            // A countdown that reached 0 means the k-th allocation was reached and failed; a
            // creation needing fewer allocations leaves it above 0 and ends the loop.
            const bool failed = FailingHooks::countdown == 0;
            // The countdown is cleared before any cleanup, so DestroyInstance and later creations
            // are not made to fail.
            FailingHooks::countdown = 0;
            if (!failed)
            {
                EXPECT_EQ(code, 0);
                ASSERT_NE(engine, nullptr);
                EXPECT_EQ(CPulsor_If::DestroyInstance(&engine), 0);
                // live counts blocks still allocated; it must be 0 both after a clean destroy and
                // after each failed creation.
                EXPECT_EQ(FailingHooks::live, 0);
                break;
            }
            EXPECT_EQ(code, kVynErrMemory);
            EXPECT_EQ(engine, nullptr);
            EXPECT_EQ(FailingHooks::live, 0) << "blocks leaked";
        }
    }
}

// An engine of neither version: the factory must not destroy it.
class ForeignEngine : public CPulsor_If
{
public:
    // Every override does nothing and returns 0, false or 0.0f; the class exists only to be an
    // engine neither factory made.
    int Reset() override { return 0; }
    int PreProcess(const float* const*, int) override { return 0; }
    int FinishPreAnalysis(bool) override { return 0; }
    bool IsTempoAvailable() override { return false; }
    float GetTempo() override { return 0.0f; }
    int GetPreAnalysisData(const BeatMark**, int*, const float**, int*, float*, int*, int*) override { return 0; }
    int SetPreAnalysisData(const BeatMark*, int, const float*, int, float, int, int) override { return 0; }
    float GetRawTempo() override { return 0.0f; }
    int SetTempo(float) override { return 0; }
    int TrackBeats(float, int, bool, bool) override { return 0; }
    int GetNumBeats(int) override { return 0; }
    float GetAverageTempo(int) override { return 0.0f; }
    int GetBeatsPerBar(int) override { return 0; }
    int GetDownbeatOffset(int, int) override { return 0; }
    int GetBeat(PulsorBeat*, int, int) override { return 0; }
    void SetPreferFourBeatMeter(bool) override {}
    int GetResult(CPulsorResultIf*, int) override { return 0; }
};

TEST(EngineFactory, DestroyRefusesWhatItDidNotMake)
{
    CPulsor_If* none = nullptr;
    EXPECT_EQ(CPulsor_If::DestroyInstance(&none), kVynErrInvalidArgument);
    EXPECT_EQ(CPulsor_If::DestroyInstance(nullptr), kVynErrInvalidArgument);

    ForeignEngine foreign;
    CPulsor_If* pointer = &foreign;
    // Passing a pointer to a foreign engine must fail and leave the pointer as it was, so the
    // stack object is never freed.
    EXPECT_EQ(CPulsor_If::DestroyInstance(&pointer), kVynErrInvalidArgument);
    EXPECT_EQ(pointer, &foreign);
    EXPECT_EQ(CPulsor::DestroyInstance(&pointer), kVynErrInvalidArgument);
    // Both engines' own DestroyInstance refuse it as well.
    EXPECT_EQ(CPulsor3::DestroyInstance(&pointer), kVynErrInvalidArgument);
    EXPECT_EQ(pointer, &foreign);
}

} // namespace
