#pragma once
// The onset list: a mark list with an optional view restricted to the marks
// whose value exceeds a threshold. While the view is active, GetNumMarks and
// GetPosition read through it; every other operation addresses the full list.
// Clear, KeepLast and CopyFrom drop the view, whose indices would be stale.

#include <memory>

#include "beattracker/CBeatMarks.h"

class COnsetMarks : public CBeatMarks
{
public:
    COnsetMarks() = default;
    ~COnsetMarks() override;

    int Clear() override;
    int KeepLast(int n) override;
    int GetNumMarks() const override;
    int GetPosition(int i) const override;
    int SetThreshold(float t) override;
    int CopyFrom(const BeatMark* src, int n) override;

    // Whether a threshold view is active.
    bool IsThresholdActive() const { return thresholdActive != 0; }

private:
    void DropThresholdView();

    std::unique_ptr<int[]> thresholdIndex; // ascending indices of the marks above the threshold
    int thresholdCount = 0;
    int thresholdActive = 0;
    float threshold = 0.0f;
};
