// A sound annotation. /Sound is not read: the properties answer their defaults and setting them
// changes nothing.
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

class TStream;

// The first value of each enumeration is the one a new annotation answers.
enum TqvSoundAnnotIcon { siSpeaker, siMic };
enum TqvSoundEncoding { seRaw, seSigned, semuLaw, seALaw };

class TqvPDSoundAnnot : public TqvPDAnnot {
public:
    // Goes through the base constructor marked by TBareInit, unlike the text and markup
    // annotations, which use the one without a marker.
    TqvPDSoundAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(TBareInit{}, AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotSound);
    }

    TStream* GetSoundStream() const { return FSoundStream; }
    // The stream is neither kept nor freed, so it stays with the caller.
    void SetSoundStream(TStream*) {}
    TqvSoundAnnotIcon GetIconName() const { return FIconName; }
    void SetIconName(TqvSoundAnnotIcon) {}
    double GetSampleRate() const { return FSamplingRate; }
    void SetSampleRate(double) {}
    int GetNoOfSoundChannels() const { return FNoOfSoundChannels; }
    void SetNoOfSoundChannels(int) {}
    int GetNoOfBitsPerSample() const { return FNoOfBitsPerSample; }
    void SetNoOfBitsPerSample(int) {}
    TqvSoundEncoding GetSoundEncoding() const { return FSoundEncoding; }
    void SetSoundEncoding(TqvSoundEncoding) {}

private:
    // Remains null, so callers must test GetSoundStream before reading from it.
    TStream* FSoundStream = nullptr;
    TqvSoundAnnotIcon FIconName = siSpeaker;
    // Zero means that no rate is known; check it before dividing by it.
    double FSamplingRate = 0;
    int FNoOfSoundChannels = 0;
    int FNoOfBitsPerSample = 0;
    TqvSoundEncoding FSoundEncoding = seRaw;
};

} // namespace qv
