#pragma once

// The update queue of one parameter type: parameters changed outside the
// message thread put themselves here, and the type's timer takes them out on
// the message thread so that their normal listeners hear of the change there.
//
// Writers (push, removeAll, clear) take turns under `lock`; the single reader
// (the message-thread drain) takes no lock and relies on the FIFO's atomic
// positions. Slots are atomic because removeAll and clear may null an entry
// while the drain reads it. An entry holds no reference to its parameter; a
// null entry is a withdrawn update that the drain skips.

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace vynControllableAPI
{
class Parameter;
}

namespace vynControllableLib
{

class LockFreeParameterFifo
{
public:
    static constexpr int kNumSlots = 65536;   // one slot always stays empty: 65,535 entries at most

    LockFreeParameterFifo();

    // Queues p. On a full queue the update is lost: writes the overrun line to
    // std::cerr and returns false. Any thread; constant time.
    bool push(vynControllableAPI::Parameter* p);

    // Nulls every waiting entry that is p; true when there was one. Any thread.
    bool removeAll(vynControllableAPI::Parameter* p);

    // Nulls every slot; the waiting entries are consumed later and skipped.
    void clear();

    // Reader side, message thread only: takes the oldest entry (possibly null)
    // into out and frees its slot before returning. False when none is waiting.
    bool pop(vynControllableAPI::Parameter*& out);

    // Entries waiting to be read.
    int getNumReady() const noexcept { return fifo.getNumReady(); }

private:
    juce::CriticalSection lock;
    juce::AbstractFifo fifo{kNumSlots};
    std::unique_ptr<std::atomic<vynControllableAPI::Parameter*>[]> buffer;

    JUCE_DECLARE_NON_COPYABLE(LockFreeParameterFifo)
};

} // namespace vynControllableLib
