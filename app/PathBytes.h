#pragma once

// File paths as the system takes them: bytes, which need not be UTF-8
// text. The framework's strings hold UTF-8, and keep any path's bytes
// whole, but its own string functions read the bytes as UTF-8: in a name
// that is not, they misplace what they find (an extension, a file name).
// Here: text that shows any path and gives its bytes back, and a path's
// parts found by its bytes.

#include <juce_core/juce_core.h>

#include <string>

namespace PathBytes
{
    // A string that holds exactly these bytes.
    juce::String toString (const std::string& bytes);
    // The bytes a string holds, all of them (the framework's toStdString
    // stops where its reading of them ends).
    std::string bytesOf (const juce::String& path);

    // Valid UTF-8 throughout (no overlong forms, surrogates, or code points
    // past U+10FFFF).
    bool isUtf8 (const std::string& bytes);
    // UTF-8 text that gives the bytes back: UTF-8 sequences as they are, a
    // backslash as "\\", and each other byte as "\x" and its value in two
    // lower-case hex digits ("caf\xe9.wav" for Latin-1's café.wav).
    std::string escaped (const std::string& bytes);

    // The last name of the path: all after its last slash.
    std::string fileName (const std::string& path);
}
