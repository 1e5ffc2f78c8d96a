#pragma once

// Captures what is written to std::cerr while it lives (the framework's own
// debug output, failed assertions included, goes there too).

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>

namespace kestrinTest
{

class CerrCapture
{
public:
    CerrCapture() : previous(std::cerr.rdbuf(captured.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(previous); }
    CerrCapture(const CerrCapture&) = delete;
    CerrCapture& operator=(const CerrCapture&) = delete;

    std::string text() const { return captured.str(); }
    int lines() const
    {
        const auto all = captured.str();
        return static_cast<int>(std::count(all.begin(), all.end(), '\n'));
    }

private:
    std::ostringstream captured;
    std::streambuf* previous;
};

} // namespace kestrinTest
