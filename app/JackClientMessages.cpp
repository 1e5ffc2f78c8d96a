#include "app/JackClientMessages.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>

namespace
{
    using MessageHandler = void (*) (const char*);

    // The handler that an error the library must not hide goes to; the
    // library may report from a thread of its own.
    std::atomic<MessageHandler> errorsPassedTo { nullptr };

    // A missing server is no fault of ours and goes unsaid. A thread that
    // the library could not start is said: the library then goes on with an
    // object that it has freed, and the program may end in its scan for
    // devices; the warning says why.
    void quietError (const char* message)
    {
        if (message != nullptr && ::strcasestr (message, "thread") != nullptr)
            if (auto handler = errorsPassedTo.load (std::memory_order_acquire))
                handler (message);
    }

    void ignoreMessage (const char*) {}
}

QuietJackClientMessages::QuietJackClientMessages()
{
    // The same library, by the same names, that the framework loads: one
    // copy in the process, whose handlers the framework's client then uses.
    library = dlopen ("libjack.so.0", RTLD_LAZY);
    if (library == nullptr)
        library = dlopen ("libjack.so", RTLD_LAZY);
    if (library == nullptr)
        return;

    errorHandler = reinterpret_cast<MessageHandler*> (dlsym (library, "jack_error_callback"));
    infoHandler = reinterpret_cast<MessageHandler*> (dlsym (library, "jack_info_callback"));
    using SetHandler = void (*) (MessageHandler);
    auto setError = reinterpret_cast<SetHandler> (dlsym (library, "jack_set_error_function"));
    auto setInfo = reinterpret_cast<SetHandler> (dlsym (library, "jack_set_info_function"));

    if (errorHandler == nullptr || infoHandler == nullptr || setError == nullptr || setInfo == nullptr)
    {
        errorHandler = infoHandler = nullptr;
        return;
    }

    previousError = *errorHandler;
    previousInfo = *infoHandler;
    errorsPassedTo.store (previousError, std::memory_order_release);
    setError (quietError);
    setInfo (ignoreMessage);
}

QuietJackClientMessages::~QuietJackClientMessages()
{
    if (errorHandler != nullptr && *errorHandler == quietError)
        *errorHandler = previousError;
    if (infoHandler != nullptr && *infoHandler == ignoreMessage)
        *infoHandler = previousInfo;

    if (library != nullptr)
        dlclose (library);
}
