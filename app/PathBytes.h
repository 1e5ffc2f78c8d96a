#pragma once

// File paths as the system takes them: bytes, which need not be UTF-8
// text. The framework's strings hold UTF-8. A string made of a path's very
// bytes (as the framework makes the paths of a drop) takes any path to the
// system unchanged, but the framework's own string functions read the
// bytes as UTF-8: in a name that is not, they misplace what they find (an
// extension, a file name), and some sequences (a lone 0x80 byte, an
// overlong form) they read as no character or as a shorter one, so that a
// copy made through that reading is cut, or written past its end. Here:
// text that shows any path and gives its bytes back, a path's parts found
// by its bytes, and the path whose name a file dialog handed back cut.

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
    // its own length, so that a copy of the path through that reading keeps
    // all of it: UTF-8 text, and most names in one-byte encodings, such as
    // Latin-1's "caf\xe9.wav".
    bool frameworkCopiesWhole (const juce::String& path);

    // Valid UTF-8 throughout (no overlong forms, surrogates, or code points
    // past U+10FFFF).
    bool isUtf8 (const std::string& bytes);
    // UTF-8 text that gives the bytes back: UTF-8 sequences as they are, a
    // backslash as "\\", and each other byte as "\x" and its value in two
    // lower-case hex digits ("caf\xe9.wav" for Latin-1's café.wav).
    std::string escaped (const std::string& bytes);

    // The last name of the path: all after its last slash.
    std::string fileName (const std::string& path);

    // For a path that names nothing: the path of a name that the framework
    // does not copy whole and that begins with this path's first missing
    // name, as a file dialog hands such a name back, cut. Empty when the
    // folder that name would be in holds none.
    std::string cutFrom (const std::string& missingPath);
}
