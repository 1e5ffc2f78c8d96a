#pragma once
// The common base of the bar analyser's frame features. A feature is made once
// for a frame geometry (input values per frame and the sample rate they were
// taken at), computes its value(s) for one frame in Process and copies them out
// with GetValues. The features are ordinary heap objects owned by the analyser.

class CvynFeatureBase
{
public:
    CvynFeatureBase(int frameLength, float sampleRate);
    virtual ~CvynFeatureBase() = default;

    CvynFeatureBase(const CvynFeatureBase&) = delete;
    CvynFeatureBase& operator=(const CvynFeatureBase&) = delete;

    // Computes the feature of one frame of n input values; 0, or 6 where the
    // class computes nothing.
    virtual int Process(const float* input, int n);

    // Values per frame.
    int GetNumDims() const { return 1; }
    // Writes the value to dst[0]; 0.
    int GetValues(float* dst) const;

    int frameLength; // input values per frame
    float sampleRate; // hertz
    float value = 0.0f;
};

// Code of an operation a feature does not offer.
constexpr int kFeatureNotSupported = 6;
