// Fuzz target: a bar analyser's pre-analysis block from untrusted bytes,
// then the structure analysis with the frames as beats and both jump
// queries. Whatever the bytes, nothing may read or write out of bounds,
// overflow, or take memory without bound.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "baranalyser/QuentorIf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The block is read as ints: an aligned copy, exactly as long as the input.
    std::vector<int> block((size + 3) / 4);
    if (size > 0)
        std::memcpy(block.data(), data, size);
    QuentorIf* bars = nullptr;
    if (QuentorIf::CreateInstance(&bars, 44100.0f, 2) == 0 &&
        bars->SetPreAnalysisData(block.data(), static_cast<int>(size)) == 0 && bars->Process(nullptr) == 0)
    {
        for (float t : {-1.0f, 0.0f, 0.5f, 3.0f, 1e6f})
            bars->GetJumpTargetIndex(t);
        bars->GetJumpTarget(0.0f, 2.0f);
        bars->GetJumpTarget(2.0f, 0.0f);
        bars->GetJumpTarget(1e6f, -1.0f);
    }
    QuentorIf::DestroyInstance(&bars);
    return 0;
}
