/*
 * Implements the cross-correlation object and its factory. CreateCcf checks n, allocates a
 * CvynfCcf through the class's aligned operator new and calls Init. Init sets the length, then
 * creates the FFT and both buffers through the bound function table, or the generic one if none is
 * bound. A refused FFT size becomes BadSize and kVynErrInvalidArgument; any other exception
 * deletes the object and propagates. DestroyCcf deletes through the virtual destructor, which
 * releases the FFT and the buffers.
 */
#include "vectorlib/CvynfCcf_If.h"

#include "vectorlib/CvynfFFT_If.h"
#include "vectorlib/vynfErrors.h"
#include "vectorlib/vynfFunctionTable.h"
#include "vectorlib/vynfLevels.h"
#include "vectorlib/vynfMemory.h"
#include "vectorlib/vynfPowerOfTwo.h"

namespace
{
constexpr int kObjectAlignmentBytes = 16;

// The bound table, or the generic one when nothing is bound yet.
const VynfFunctionTable& Table()
{
    // A non-null CreateFft is taken as the sign that a level has been bound.
    return vynfFunctionTable.CreateFft != nullptr ? vynfFunctionTable : vynfTableGeneric;
}

class CvynfCcf final : public CvynfCcf_If
{
public:
    ~CvynfCcf() override
    {
        if (fft != nullptr)
            Table().DestroyFft(&fft);
        // The buffers start null, so this also runs for an object whose Init stopped early.
        Table().Free(&buffers[0]);
        Table().Free(&buffers[1]);
    }

    void Init(int n, int param_)
    {
        // For example, n 300 gives 600, which rounds up to a length of 1024.
        length = vynfNextPowerOfTwo(2 * n);
        param = param_;
        const VynfFunctionTable& table = Table();
        if (table.CreateFft(&fft, length, 1, CvynfFFT_If::kRectangular) != kVynErrNone)
            throw BadSize();
        buffers[0] = table.Alloc(length);
        buffers[1] = table.Alloc(length);
    }

    struct BadSize
    {
    };
};
} // namespace

CvynfCcf_If::~CvynfCcf_If() = default;

void* CvynfCcf_If::operator new(std::size_t size)
{
    return vynfAllocAligned(static_cast<int>(size), kObjectAlignmentBytes);
}

void CvynfCcf_If::operator delete(void* p)
{
    vynfFree(p);
}

namespace vynfgen
{
int CreateCcf(CvynfCcf_If** pp, int n, int param)
{
    if (pp == nullptr)
        return kVynErrInvalidArgument;
    *pp = nullptr;
    // The length 2n rounded up must be an FFT length: at least 4, at most 2^30.
    if (n < 2 || n > kVynfMaxPowerOfTwo / 2)
        return kVynErrInvalidArgument;
    CvynfCcf* ccf = new CvynfCcf();
    try
    {
        ccf->Init(n, param);
    }
    catch (const CvynfCcf::BadSize&)
    {
        // The FFT size was refused, so this counts as a bad argument rather than an exception.
        delete ccf;
        return kVynErrInvalidArgument;
    }
    catch (...)
    {
        delete ccf;
        throw;
    }
    *pp = ccf;
    return kVynErrNone;
}

int DestroyCcf(CvynfCcf_If** pp)
{
    if (pp == nullptr || *pp == nullptr)
        return kVynErrInvalidArgument;
    delete *pp;
    *pp = nullptr;
    return kVynErrNone;
}
} // namespace vynfgen
