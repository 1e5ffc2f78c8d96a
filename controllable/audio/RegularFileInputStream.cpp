#include "controllable/audio/RegularFileInputStream.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vynControllableAudio
{

namespace
{
std::atomic<RegularFileInputStream::ReadFunction> readFunction{::pread};

// What a path is, when it is not a regular file.
juce::String otherKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    return "not a regular file";
}

// The reason the call that just failed gave.
AudioFileRefusal systemError()
{
    AudioFileRefusal why;
    why.kind = AudioFileRefusal::Kind::cannotOpen;
    why.errorNumber = errno;
    return why;
}

AudioFileRefusal notRegular(const struct stat& info)
{
    return {AudioFileRefusal::Kind::notRegularFile, otherKind(info.st_mode)};
}

// Why the path looked at (statResult and info of its stat or fstat) is no
// regular file; kind none when it is one.
AudioFileRefusal unlessRegular(int statResult, const struct stat& info)
{
    if (statResult != 0)
        return systemError();
    if (!S_ISREG(info.st_mode))
        return notRegular(info);
    return {};
}
} // namespace

bool namesNoFile(const juce::File& file, AudioFileRefusal& why)
{
    struct stat info {};
    if (::stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        why = systemError();
    else if (S_ISDIR(info.st_mode))
        why = notRegular(info);
    else
        return false;
    return true;
}

RegularFileInputStream::~RegularFileInputStream()
{
    ::close(fd);
}

std::unique_ptr<RegularFileInputStream> RegularFileInputStream::open(const juce::File& file, AudioFileRefusal& why)
{
    const auto path = file.getFullPathName();

    // Looked at before any open: opening some devices has effects of its own.
    struct stat info {};
    why = unlessRegular(::stat(path.toRawUTF8(), &info), info);
    if (why.refused())
        return nullptr;

    // Opened without waiting and looked at again: the path may have been
    // replaced in between.
    const int fd = ::open(path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        why = systemError();
        return nullptr;
    }
    why = unlessRegular(::fstat(fd, &info), info);
    if (why.refused())
    {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<RegularFileInputStream>(new RegularFileInputStream(fd, info.st_size));
}

int RegularFileInputStream::read(void* destBuffer, int maxBytesToRead)
{
    if (failures->hasFailed())
        return 0;

    const auto end = juce::jmin(totalBytes, readEnd);
    const auto wanted = static_cast<int>(juce::jmax<juce::int64>(0, juce::jmin<juce::int64>(maxBytesToRead, end - position)));
    int total = 0;
    auto* into = static_cast<char*>(destBuffer);
    while (total < wanted)
    {
        const auto got =
            readFunction.load(std::memory_order_acquire)(fd, into + total, static_cast<size_t>(wanted - total), position);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            // Before the size the file had at open: it failed, or was cut meanwhile.
            failures->record(position, got < 0 ? errno : 0);
            break;
        }
        total += static_cast<int>(got);
        position += got;
    }
    return total;
}

void RegularFileInputStream::setReadFunction(ReadFunction function)
{
    readFunction.store(function != nullptr ? function : ::pread, std::memory_order_release);
}

bool RegularFileInputStream::setPosition(juce::int64 newPosition)
{
    position = juce::jmax<juce::int64>(0, newPosition);
    return true;
}

} // namespace vynControllableAudio
