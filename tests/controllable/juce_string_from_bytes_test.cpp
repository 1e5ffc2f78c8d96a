// Every way the framework makes a string from a run of bytes: a file name
// reaches it as a std::string, as a pointer and a length, as a stream's or a
// child process's output (the native file dialog's answer), and whatever its
// bytes, the string holds them, in an allocation that fits them (under
// AddressSanitizer a copy that writes more than it sized for is a reported
// write past the end). Text with a byte-order mark reads as it always has.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
    std::string bytesOf (const juce::String& s)
    {
        return std::string (s.toRawUTF8());
    }

    // Every row's bytes are the text the string must hold: no byte-order
    // mark, no zero byte.
    struct Name { std::string bytes; const char* why; };

    const Name names[] = {
        { "Na\xefvet\xe9 \xe0 la cr\xe8me br\xfbl\xe9" "e \xe9t\xe9 \xabLive\xbb \xe0 Z\xfcrich.wav",
          "a long Latin-1 name: each of its bytes above 0x7f is a character of its own" },
        { "caf\xe9.wav", "Latin-1's e acute" },
        { "\xe9", "one Latin-1 byte alone" },
        { "a", "one ASCII byte alone" },
        { "x\x80y.wav", "a lone continuation byte" },
        { "ab\xc0\xaf.wav", "an overlong '/'" },
        { "\xed\xa0\x80 \xf4\x90\x80\x80 \xf8\x88\x80\x80\x80.wav", "a surrogate, a code point past U+10FFFF, a 5-byte form" },
        { "abc.wav\xf0", "a lead byte at the very end" },
        { "\xe9t\xe9 \xf0 a summer song by the river at the end of the long afternoon.wav",
          "a long Latin-1 name (0xf0 is eth)" },
        { std::string (300, '\xa0'), "a long run of no-break spaces" },
        { "caf\xc3\xa9.wav", "valid UTF-8: as Debian's framework keeps it" },
        { "m\xc3\xbasica \xe2\x99\xab \xf0\x9f\x8e\xb5.wav", "valid UTF-8 of two, three and four bytes" },
        { "/home/user/music/song.wav", "ASCII" },
    };

    struct Way { const char* name; std::function<juce::String (const std::string&)> make; };

    // (Each from a buffer of exactly the row's bytes, without a terminating
    // zero where the way takes a length, so a read past them is reported.)
    const Way ways[] = {
        { "String (const std::string&)", [] (const std::string& b) { return juce::String (b); } },
        { "String (const char*, size_t)", [] (const std::string& b)
          {
              const std::vector<char> exact (b.begin(), b.end());
              return juce::String (exact.data(), exact.size());
          } },
        { "String (const char*)", [] (const std::string& b) { return juce::String (b.c_str()); } },
        { "String::createStringFromData", [] (const std::string& b)
          {
              const std::vector<char> exact (b.begin(), b.end());
              return juce::String::createStringFromData (exact.data(), (int) exact.size());
          } },
        { "String::fromUTF8 with a length", [] (const std::string& b)
          {
              const std::vector<char> exact (b.begin(), b.end());
              return juce::String::fromUTF8 (exact.data(), (int) exact.size());
          } },
        { "MemoryOutputStream::toString", [] (const std::string& b)
          {
              juce::MemoryOutputStream out;
              out.write (b.data(), b.size());
              return out.toString();
          } },
        { "MemoryOutputStream::toUTF8", [] (const std::string& b)
          {
              juce::MemoryOutputStream out;
              out.write (b.data(), b.size());
              return out.toUTF8();
          } },
        { "ChildProcess::readAllProcessOutput", [] (const std::string& b)
          {
              // printf writes its argument's bytes as they are.
              juce::ChildProcess printer;
              const juce::StringArray command { "printf", "%s", juce::String (juce::CharPointer_UTF8 (b.c_str())) };
              EXPECT_TRUE (printer.start (command, juce::ChildProcess::wantStdOut));
              auto output = printer.readAllProcessOutput();
              printer.waitForProcessToFinish (10000);
              return output;
          } },
    };
}

TEST (JuceStringFromBytes, EveryWayOfMakingAStringFromBytesKeepsThemAll)
{
    for (const auto& way : ways)
    {
        for (const auto& name : names)
        {
            SCOPED_TRACE (std::string (way.name) + ": " + name.why);
            const auto made = way.make (name.bytes);
            EXPECT_EQ (bytesOf (made), name.bytes);
            EXPECT_EQ (made.getNumBytesAsUTF8(), name.bytes.size());
            // Read as the text of the same bytes made by pointer.
            EXPECT_EQ (made, juce::String (juce::CharPointer_UTF8 (name.bytes.c_str())));
        }
    }
}

// A length cuts the text at that byte: the rest, and a zero byte's
// followers, are not part of it.
TEST (JuceStringFromBytes, ALengthCutsAtThatByteAndAZeroByteEndsTheText)
{
    struct Row { const char* way; juce::String made; std::string expected; };
    const char latin1[] = { 'c', 'a', 'f', '\xe9', '.', 'w', 'a', 'v' };
    const std::string withZero ("caf\xe9\0.wav", 9);

    const Row rows[] = {
        { "String (const char*, size_t), cut after the Latin-1 byte", juce::String (latin1, 4), "caf\xe9" },
        { "String (const char*, size_t), cut inside a UTF-8 sequence", juce::String ("caf\xc3\xa9", 4), "caf\xc3" },
        { "String (const char*, size_t), longer than the text", juce::String ("caf\xe9", 100), "caf\xe9" },
        { "String (const char*, size_t), of nothing", juce::String ((const char*) nullptr, 4), "" },
        { "String (const std::string&) that holds a zero byte", juce::String (withZero), "caf\xe9" },
        { "createStringFromData of bytes that hold a zero byte",
          juce::String::createStringFromData (withZero.data(), (int) withZero.size()), "caf\xe9" },
        { "fromUTF8 cut after the Latin-1 byte", juce::String::fromUTF8 (latin1, 4), "caf\xe9" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (bytesOf (row.made), row.expected) << row.way;
}

// A byte-order mark says how to read what follows, as in Debian's framework:
// UTF-8's is dropped, and text after UTF-16's is read as UTF-16. The bytes
// after UTF-8's mark are kept whatever they are.
TEST (JuceStringFromBytes, DataWithAByteOrderMarkReadsAsBefore)
{
    struct Row { const char* what; std::string data; std::string expected; };
    const Row rows[] = {
        { "UTF-8's mark before UTF-8", "\xef\xbb\xbf" "caf\xc3\xa9", "caf\xc3\xa9" },
        { "UTF-8's mark before Latin-1", "\xef\xbb\xbf" "caf\xe9", "caf\xe9" },
        { "UTF-8's mark alone", "\xef\xbb\xbf", "" },
        { "UTF-16 little-endian", std::string ("\xff\xfe" "c\0a\0f\0\xe9\0", 10), "caf\xc3\xa9" },
        { "UTF-16 big-endian", std::string ("\xfe\xff" "\0c\0a\0f\0\xe9", 10), "caf\xc3\xa9" },
    };

    for (const auto& row : rows)
    {
        const std::vector<char> exact (row.data.begin(), row.data.end());
        EXPECT_EQ (bytesOf (juce::String::createStringFromData (exact.data(), (int) exact.size())), row.expected)
            << row.what;

        juce::MemoryOutputStream out;
        out.write (row.data.data(), row.data.size());
        EXPECT_EQ (bytesOf (out.toString()), row.expected) << row.what << ", through a stream";
    }
}
