#pragma once
// The bar result object behind QuentorResultIf: two rows of numEntries values,
// the start times and the labels, filled by the analyser through SetSize and
// SetEntries.

#include "baranalyser/QuentorResultIf.h"
#include "vectorlib/CTBuffer.h"

namespace vynquentor
{
class QuentorResult : public QuentorResultIf
{
public:
    QuentorResult() = default;
    ~QuentorResult() override = default;
    QuentorResult(const QuentorResult&) = delete;
    QuentorResult& operator=(const QuentorResult&) = delete;

    int GetNumEntries() const override { return numEntries; }
    QuentorResultEntry GetEntry(int index) const override;

    // numEntries = n (negative counts as 0); both rows re-made as n zeros.
    // std::bad_alloc leaves the result empty.
    bool SetSize(int n);
    // Copies numEntries labels and numEntries start times (seconds).
    bool SetEntries(const int* labels, const float* times);

private:
    int numEntries = 0;
    CTBuffer<float> times;
    CTBuffer<int> labels;
};
} // namespace vynquentor
