// The analysis report, which runs the application's analysis chain headless,
// on a piece whose sections repeat sample for sample: its jump points must
// lead from each repeat into another repeat of the same section, on the
// same place in the bar.

#include "bench/AnalysisReport.h"

#include <gtest/gtest.h>

#include <cmath>

#include "AnalysisTestAudio.h"
#include "controllable/lib/ParameterTypes.h"

namespace
{
    constexpr double kSectionSeconds = 60.0 / analysistest::kBpm * analysistest::kBeatsPerBar * analysistest::kBarsPerSection;
    constexpr double kBarSeconds = 60.0 / analysistest::kBpm * analysistest::kBeatsPerBar;
    constexpr double kBeatSeconds = 60.0 / analysistest::kBpm;
    constexpr double kTimingTolerance = 0.06;   // beat times against the grid, seconds

    class AnalysisReportTest : public ::testing::Test
    {
    protected:
        void SetUp() override { vynControllableLib::startAsyncParameterUpdates(); }
        void TearDown() override { vynControllableLib::stopAsyncParameterUpdates(); }

        juce::ScopedJuceInitialiser_GUI juce;
        analysistest::TempFolder folder;
    };
}

TEST_F (AnalysisReportTest, JumpsInsideARepeatLandOnTheSameBarPositionOfAnotherRepeat)
{
    const std::string layout = "ABACABA";
    const auto file = folder.write ("repeats.wav", analysistest::renderPiece (layout, 44100.0, 2), 44100.0);
    const auto report = analysisreport::Analyse (file);

    ASSERT_EQ (report["errors"], "");
    ASSERT_GE (report["bars"].size(), 2u);
    const auto& points = report["jumpPoints"];
    ASSERT_GT (points.size(), 0u);

    int checked = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const double t = points[i]["time"];
        const int section = (int) (t / kSectionSeconds);
        const double offset = t - section * kSectionSeconds;
        // Points on a section's edge belong to either side.
        if (section >= (int) layout.size() || offset < kBeatSeconds || offset > kSectionSeconds - kBeatSeconds)
            continue;
        if (std::count (layout.begin(), layout.end(), layout[(size_t) section]) < 2)
            continue;

        const int target = points[i]["target"];
        ASSERT_GE (target, 0) << "point at " << t << " s";
        ASSERT_LT (target, (int) points.size());
        const double u = points[(size_t) target]["time"];
        const int into = (int) (u / kSectionSeconds);
        SCOPED_TRACE ("point at " + std::to_string (t) + " s jumps to " + std::to_string (u) + " s");
        ASSERT_LT (into, (int) layout.size());
        EXPECT_NE (into, section) << "another repeat, not its own";
        EXPECT_EQ (layout[(size_t) into], layout[(size_t) section]) << "a repeat of the same section";
        const double barOffset = std::remainder ((u - into * kSectionSeconds) - offset, kBarSeconds);
        EXPECT_LT (std::abs (barOffset), kTimingTolerance) << "the same place in the bar";
        ++checked;
    }
    EXPECT_GT (checked, (int) points.size() / 2) << "most points lie inside repeats";
}
