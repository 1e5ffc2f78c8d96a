/*
 * Computes the autocorrelation of a block through one FFT. The samples are zero-padded to L,
 * transformed, multiplied by their own conjugate spectrum and transformed back. CreateInstance
 * builds the FFT and the work buffer, Process reuses both on every call, and DestroyInstance frees
 * them through the destructor.
 */
#include "beattracker/CAutocorrelation.h"

#include <cstring>
#include <new>

#include "vectorlib/vynf.h"

void* CAutocorrelation::operator new(std::size_t size)
{
    return vynfAllocAligned(static_cast<int>(size), 4);
}

void CAutocorrelation::operator delete(void* p)
{
    vynfFree(p);
}

int CAutocorrelation::CreateInstance(CAutocorrelation** pp, int length)
{
    if (pp == nullptr)
        return kVynErrInvalidArgument;
    *pp = nullptr;
    vynfInit(-1);

    CAutocorrelation* object = new CAutocorrelation();
    object->length = length;
    int code = kVynErrNone;
    try
    {
        code = vynfFunctionTable.CreateFft(&object->fft, length, 1, CvynfFFT_If::kRectangular);
        if (code == kVynErrNone)
            object->work = static_cast<float*>(vynfAllocAligned(length * static_cast<int>(sizeof(float)), 4));
    }
    catch (...)
    {
        // The partly built object is freed before the exception goes on, so nothing leaks; *pp is
        // still null at this point.
        delete object;
        throw;
    }
    *pp = object;
    return code;
}

void CAutocorrelation::DestroyInstance(CAutocorrelation** pp)
{
    if (pp == nullptr || *pp == nullptr)
        return;
    delete *pp;
    *pp = nullptr;
}

CAutocorrelation::~CAutocorrelation()
{
    if (fft != nullptr)
        vynfFunctionTable.DestroyFft(&fft);
    vynfFree(work);
}

int CAutocorrelation::Process(const float* src, float* dst, int n)
{
    if (fft == nullptr || src == nullptr || dst == nullptr)
        return kVynErrNone;
    // Keeping n at L / 2 or less leaves at least n padding zeros, so the circular product cannot
    // wrap lags into each other.
    if (n > length / 2)
        n = length / 2;

    vynfFunctionTable.Zero(dst, length);
    if (n > 0)
        std::memcpy(dst, src, static_cast<std::size_t>(n) * sizeof(float));

    fft->Forward(work, dst);
    // The spectrum is kept in dst so that work can be conjugated in place and then multiplied by
    // it.
    std::memcpy(dst, work, static_cast<std::size_t>(length) * sizeof(float));
    // conj(X) * X leaves |X|^2 in the real parts, whose inverse is the
    // autocorrelation; the zero padding to L >= 2n keeps it linear.
    vynfFunctionTable.ConjPerm_I(work, length);
    vynfFunctionTable.MulPerm_I(work, dst, length / 2);
    fft->Inverse(dst, work);
    return kVynErrNone;
}
