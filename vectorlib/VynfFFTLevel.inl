// One FFT class per level, written once. The including translation unit
// defines VYNF_FFT_CLASS (the class name), VYNF_FFT_CREATE / VYNF_FFT_DESTROY
// (its factory and destroyer), kLevelAlignmentBytes, VYNF_TARGET, and has
// VynfFFTCore.inl compiled in an anonymous namespace before this file.

class VYNF_FFT_CLASS final : public CvynfFFT_If
{
public:
    VYNF_FFT_CLASS(int blockLength_, int zeroPadFactor, int windowType_)
        : CvynfFFT_If(blockLength_, zeroPadFactor), windowType(windowType_)
    {
    }

    ~VYNF_FFT_CLASS() override
    {
        vynfFree(window);
        window = nullptr;
        FreeSpec();
    }

    VYNF_TARGET int Forward(float* dst, const float* src) override
    {
        if (dst == nullptr || src == nullptr)
            return kVynErrInvalidArgument;
        RealForward(plan, dst, src, windowType == kRectangular ? nullptr : window, blockLength);
        return kVynErrNone;
    }

    VYNF_TARGET int Inverse(float* dst, const float* spectrum) override
    {
        if (dst == nullptr || spectrum == nullptr)
            return kVynErrInvalidArgument;
        RealInverse(plan, dst, spectrum, blockLength);
        return kVynErrNone;
    }

    int InitSpec() override
    {
        plan.Build(fftLength, kLevelAlignmentBytes);
        return 0;
    }

    void FreeSpec() override { plan.Release(); }

    void Init() override
    {
        window = vynfgen::AllocFloats(blockLength, kLevelAlignmentBytes);
        MakeWindow(windowType);
        errorFlags |= InitSpec();
    }

    int windowType;

private:
    VynfFftPlan plan;
};

int VYNF_FFT_CREATE(CvynfFFT_If** pp, int blockLength, int zeroPadFactor, int windowType)
{
    if (pp == nullptr)
        return kVynErrInvalidArgument;
    *pp = nullptr;
    const int check = vynfCheckFftArguments(blockLength, zeroPadFactor, windowType);
    if (check != kVynErrNone)
        return check;
    VYNF_FFT_CLASS* fft = new VYNF_FFT_CLASS(blockLength, zeroPadFactor, windowType);
    try
    {
        fft->Init();
    }
    catch (...)
    {
        delete fft; // releases whatever Init had taken
        throw;
    }
    *pp = fft;
    return kVynErrNone;
}

int VYNF_FFT_DESTROY(CvynfFFT_If** pp)
{
    if (pp == nullptr || *pp == nullptr || dynamic_cast<VYNF_FFT_CLASS*>(*pp) == nullptr)
        return kVynErrInvalidArgument;
    delete *pp;
    *pp = nullptr;
    return kVynErrNone;
}
