#pragma once

// File paths as the system takes them: bytes, which need not be UTF-8
// text. The framework's strings hold UTF-8. A string made of a path's very
// bytes (as the framework makes the paths of a drop) takes any path to the
// system unchanged, but the framework's own string operations read some
// sequences that are not UTF-8 (a lone 0x80 byte, an overlong sequence) as
// no character or as a shorter one: the path is then cut where it is
// copied through that reading, or written past the end of the copy. Here:
// whether a path can be carried, text that shows any path and gives its
// bytes back, and the path whose name a file dialog handed back cut.

#include <juce_core/juce_core.h>

#include <string>

namespace PathBytes
{
    // A string that holds exactly these bytes.
    juce::String toString (const std::string& bytes);
    // The bytes a string holds, all of them (the framework's toStdString
    // stops where its reading of them ends).
    std::string bytesOf (const juce::String& path);

    // True when the framework reads each of the path's byte sequences at
    // its own length, so that every copy keeps all of it: UTF-8 text, and
    // most names in one-byte encodings, such as Latin-1's "caf\xe9.wav".
    bool frameworkCanCarry (const juce::String& path);

    // UTF-8 text that gives the bytes back: UTF-8 sequences as they are, a
    // backslash as "\\", and each other byte as "\x" and its value in two
    // lower-case hex digits ("caf\xe9.wav" for Latin-1's café.wav).
    std::string escaped (const std::string& bytes);

    // For a path that names nothing: a path whose name the framework cannot
    // carry and begins with this path's first missing name, as a file
    // dialog hands such a name back, cut. Empty when the folder the missing
    // name would be in holds none.
    std::string cutFrom (const std::string& missingPath);
}
