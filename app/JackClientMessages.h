#pragma once

/*
    Keeps the JACK client library quiet while it lives. When no JACK server
    runs, the framework's JACK backend still opens a probing client at start,
    and the library then prints its failure to connect ("Cannot connect to
    server socket", "jack server is not running ...") on standard error, which
    looks like a fault of the program although playback simply goes to ALSA.
    While an object of this class lives, the library's info messages and its
    error messages go nowhere, except an error that names a thread (the
    library's "cannot start thread", after which it may end the program),
    which goes on to the library's previous handler; afterwards the library's previous handlers are back (unless
    something else replaced ours in the meantime, as the framework does once
    it has a client). Without the JACK library it does nothing.

    Construct it on the message thread around the audio device manager's
    initialisation.
*/
class QuietJackClientMessages
{
public:
    QuietJackClientMessages();
    ~QuietJackClientMessages();

    QuietJackClientMessages (const QuietJackClientMessages&) = delete;
    QuietJackClientMessages& operator= (const QuietJackClientMessages&) = delete;

private:
    using MessageHandler = void (*) (const char*);

    void* library = nullptr;                  // our reference to libjack, or null
    MessageHandler* errorHandler = nullptr;   // the library's handler variables
    MessageHandler* infoHandler = nullptr;
    MessageHandler previousError = nullptr;
    MessageHandler previousInfo = nullptr;
};
