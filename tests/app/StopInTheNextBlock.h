#pragma once

// Stop pressed at a chosen block, for the playback tests that are the device
// themselves. The transport's stop() marks it stopped at once and then waits
// until the device has rendered the block that fades it out, so it runs on a
// helper thread while the test renders that block; whenever that thread
// starts, the Stop lands in the next block the test renders, no earlier and
// no later.

#include <juce_audio_devices/juce_audio_devices.h>

#include <thread>

namespace playbacktest
{
    // Presses Stop, renders the one block it lands in with renderBlock, and
    // returns once stop() has returned.
    template <typename RenderBlock>
    void stopInTheNextBlock (juce::AudioTransportSource& transport, RenderBlock&& renderBlock)
    {
        std::thread pressStop ([&transport] { transport.stop(); });

        while (transport.isPlaying())
            std::this_thread::yield();

        renderBlock();
        pressStop.join();
    }
}
