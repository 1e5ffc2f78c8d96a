// analysis-report: a developer tool that analyses one WAV or AIFF file
// exactly as the application does, with the application's own code: the
// analysis chain (streaming file source into the analysis bridge) pulled
// through in 512-sample blocks by the analysis task's loop on a worker
// thread, headless (no progress window), while the main thread drains the
// parameter updates as the message thread does. It prints one JSON object:
// the beat list (tempo, meter, downbeat offset, every beat), the bar phase,
// the segments, the jump points with the index of each one's target among
// them, why the window would not show the file ("errors", empty when it
// would), the seconds spent reading and pre-analysing and in the
// post-analysis, and the peak resident memory of the process.
//
//   analysis-report FILE
//
// Exit status: 0 after printing the report (also when the analysis failed:
// see errors), 1 when the application would refuse the file at open (see
// error), 2 for a wrong
// command line.

#include <iostream>
#include <string>

#include "bench/AnalysisReport.h"
#include "controllable/lib/ParameterTypes.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: analysis-report FILE.wav|FILE.aiff" << std::endl;
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    vynControllableLib::startAsyncParameterUpdates();
    // The path's very bytes: a name need not be UTF-8.
    const nlohmann::ordered_json report = analysisreport::Analyse(PathBytes::toString(argv[1]));
    vynControllableLib::stopAsyncParameterUpdates();

    std::cout << report.dump(2) << std::endl;
    return report.contains("error") ? 1 : 0;
}
