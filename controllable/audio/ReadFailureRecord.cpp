/*
 * Keeps only the first failure: record claims the clear state, fills the fields and publishes
 * failed with release order, and failure() reads the fields only after seeing failed with acquire
 * order, so a half-written failure is never returned.
 */
#include "controllable/audio/ReadFailureRecord.h"

namespace vynControllableAudio
{

void ReadFailureRecord::record(juce::int64 byte, int error, juce::int64 frame) noexcept
{
    int expected = clear;
    // A second or concurrent failure finds writing or failed here and is dropped.
    if (!state.compare_exchange_strong(expected, writing, std::memory_order_acquire))
        return;
    errorNumber.store(error, std::memory_order_relaxed);
    failedByte.store(byte, std::memory_order_relaxed);
    failedFrame.store(frame, std::memory_order_relaxed);
    state.store(failed, std::memory_order_release);
}

bool ReadFailureRecord::hasFailed() const noexcept
{
    return state.load(std::memory_order_acquire) == failed;
}

std::optional<ReadFailure> ReadFailureRecord::failure() const noexcept
{
    if (!hasFailed())
        return std::nullopt;
    return ReadFailure{errorNumber.load(std::memory_order_relaxed), failedByte.load(std::memory_order_relaxed),
                       failedFrame.load(std::memory_order_relaxed)};
}

} // namespace vynControllableAudio
