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
