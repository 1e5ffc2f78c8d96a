#pragma once

// Reads of one file that fail from a byte on, as from a failing disk, or
// that meet the end of the file there, as when another program cuts the
// file while it is read: put in place of pread through the file stream's
// read-function seam, for as long as the object lives. Every stream of the
// file (by device and inode) is affected from its next read on, whichever
// thread reads it; other files read as ever. One at a time.

#include "controllable/audio/RegularFileInputStream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrinTest
{

class FailingReads
{
public:
    // Reads of bytes from fromByte on fail with errorNumber (0: the file ends
    // at fromByte), times times (-1: every time); a read that starts before
    // fromByte gets the bytes before it, as pread gives what it has.
    FailingReads(const juce::File& file, juce::int64 fromByte, int errorNumber, int times = -1)
    {
        struct stat info {};
        const bool found = ::stat(file.getFullPathName().toRawUTF8(), &info) == 0;
        auto& s = state();
        s.device.store(found ? info.st_dev : 0);
        s.inode.store(found ? info.st_ino : 0);
        s.fromByte.store(fromByte);
        s.errorNumber.store(errorNumber);
        s.timesLeft.store(times);
        s.failures.store(0);
        vynControllableAudio::RegularFileInputStream::setReadFunction(&read);
    }

    ~FailingReads() { vynControllableAudio::RegularFileInputStream::setReadFunction(nullptr); }

    // Reads refused so far.
    static int failures() { return state().failures.load(); }

private:
    struct State
    {
        std::atomic<dev_t> device{0};
        std::atomic<ino_t> inode{0};
        std::atomic<juce::int64> fromByte{0};
        std::atomic<int> errorNumber{0};
        std::atomic<int> timesLeft{0};
        std::atomic<int> failures{0};
    };

    static State& state()
    {
        static State s;
        return s;
    }

    static ssize_t read(int fd, void* into, size_t bytes, off_t offset)
    {
        auto& s = state();
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_dev == s.device.load() && info.st_ino == s.inode.load()
            && s.timesLeft.load() != 0)
        {
            const auto from = s.fromByte.load();
            if (offset >= from)
            {
                if (s.timesLeft.load() > 0)
                    s.timesLeft.fetch_sub(1);
                s.failures.fetch_add(1);
                if (s.errorNumber.load() == 0)
                    return 0;
                errno = s.errorNumber.load();
                return -1;
            }
            bytes = std::min(bytes, static_cast<size_t>(from - offset));
        }
        return ::pread(fd, into, bytes, offset);
    }
};

} // namespace kestrinTest
