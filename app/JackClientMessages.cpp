#include "app/JackClientMessages.h"

#include <dlfcn.h>

namespace
{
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
    setError (ignoreMessage);
    setInfo (ignoreMessage);
}

QuietJackClientMessages::~QuietJackClientMessages()
{
    if (errorHandler != nullptr && *errorHandler == ignoreMessage)
        *errorHandler = previousError;
    if (infoHandler != nullptr && *infoHandler == ignoreMessage)
        *infoHandler = previousInfo;

    if (library != nullptr)
        dlclose (library);
}
