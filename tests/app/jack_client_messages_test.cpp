#include "app/JackClientMessages.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
    // What the JACK client library writes on standard error while it tries to
    // reach a server that does not run (a fresh name per call).
    std::string stderrOfAFailedJackConnect (void* library)
    {
        using Open = void* (*) (const char*, int, int*, ...);
        auto open = reinterpret_cast<Open> (dlsym (library, "jack_client_open"));
        if (open == nullptr)
            return "no jack_client_open";

        static int attempt = 0;
        const auto server = "kestrin-absent-" + std::to_string (getpid()) + "-" + std::to_string (++attempt);
        setenv ("JACK_DEFAULT_SERVER", server.c_str(), 1);

        char path[] = "/tmp/kestrin-jack-stderr.XXXXXX";
        const int file = mkstemp (path);
        std::fflush (stderr);
        const int savedStderr = dup (2);
        dup2 (file, 2);

        constexpr int kNoStartServer = 0x01;
        int status = 0;
        void* client = open ("kestrin-test", kNoStartServer, &status);

        std::fflush (stderr);
        dup2 (savedStderr, 2);
        close (savedStderr);
        close (file);
        unsetenv ("JACK_DEFAULT_SERVER");

        std::ifstream in (path);
        std::stringstream text;
        text << in.rdbuf();
        std::remove (path);
        return client == nullptr ? text.str() : "a server answered";
    }
}

// The library must fall silent while the guard lives, and speak again after
// it: a guard that silenced nothing, or silenced the library for good, fails.
TEST (QuietJackClientMessagesTest, SilencesTheClientLibraryOnlyWhileItLives)
{
    void* library = dlopen ("libjack.so.0", RTLD_LAZY);
    if (library == nullptr)
        GTEST_SKIP() << "the JACK client library is not installed";

    {
        const QuietJackClientMessages quiet;
        EXPECT_EQ (stderrOfAFailedJackConnect (library), "");
    }
    const auto afterwards = stderrOfAFailedJackConnect (library);
    EXPECT_NE (afterwards.find ("server"), std::string::npos) << afterwards;

    // Left loaded, as the program leaves it: the library keeps two objects
    // for the life of the process, which the leak checker can only name (and
    // its suppression file excuse) while the library is still mapped.
}

// While the guard lives, an error that names a thread still reaches the
// handler that was there before it (the library's own, which writes it on
// standard error), as the library's one warning before it may end the
// program must stay visible; the complaints of a missing server do not.
TEST (QuietJackClientMessagesTest, LetsTheLibrarysThreadWarningThrough)
{
    void* library = dlopen ("libjack.so.0", RTLD_LAZY);
    if (library == nullptr)
        GTEST_SKIP() << "the JACK client library is not installed";

    using MessageHandler = void (*) (const char*);
    auto* errorHandler = reinterpret_cast<MessageHandler*> (dlsym (library, "jack_error_callback"));
    ASSERT_NE (errorHandler, nullptr);

    static std::string received;
    const auto previous = *errorHandler;
    *errorHandler = [] (const char* message) { received += std::string (message) + "\n"; };

    struct Row { const char* message; bool passes; };
    const Row rows[] = {
        { "JackMessageBuffer::Create cannot start thread", true },
        { "Cannot create thread res = 11", true },
        { "Cannot connect to server socket err = No such file or directory", false },
        { "jack server is not running or cannot be started", false },
        { "JackShmReadWritePtr::~JackShmReadWritePtr - Init not done for -1, skipping unlock", false },
    };

    {
        const QuietJackClientMessages quiet;
        ASSERT_NE (*errorHandler, nullptr);

        for (const auto& row : rows)
        {
            received.clear();
            (*errorHandler) (row.message);
            EXPECT_EQ (received, row.passes ? std::string (row.message) + "\n" : std::string()) << row.message;
        }
    }

    *errorHandler = previous;
}
