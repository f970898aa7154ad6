// A movie annotation. /Movie and /A are not read: the properties answer their defaults and
// setting them changes nothing. Title and Rotate here hide the base's (/T, /Rotate).
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

struct TqvDiamension {
    double Width = 0;
    double Height = 0;
};

enum TqvMoviePlayMode { mmOnce, mmOpen, mmRepeat, mmPalindrome };

class TqvPDMovieAnnot : public TqvPDAnnot {
public:
    // The empty tag object carries no data; it selects a base constructor other than the
    // three-argument one the link annotation uses.
    TqvPDMovieAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(TBareInit{}, AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotMovie);
    }

    const AnsiString& GetTitle() const { return FTitle; }
    // The parameter is unnamed because the argument is dropped: after SetTitle("x"), GetTitle
    // still answers the empty default. The other setters work alike.
    void SetTitle(const AnsiString&) {}
    const AnsiString& GetFileName() const { return FFileName; }
    void SetFileName(const AnsiString&) {}
    // Answered by value, so a caller who changes the result changes only a copy.
    TqvDiamension GetAspect() const { return FAspect; }
    void SetAspect(const TqvDiamension&) {}
    int GetRotate() const { return FRotate; }
    void SetRotate(int) {}
    bool GetHasPoster() const { return FHasPoster; }
    void SetHasPoster(bool) {}
    // Rate and volume answer 0 whatever the annotation's dictionary holds, so a caller cannot take
    // them for values read from the document.
    double GetRate() const { return FRate; }
    void SetRate(double) {}
    double GetVolume() const { return FVolume; }
    void SetVolume(double) {}
    bool GetShowControls() const { return FShowControls; }
    void SetShowControls(bool) {}
    TqvMoviePlayMode GetPlayMode() const { return FPlayMode; }
    void SetPlayMode(TqvMoviePlayMode) {}
    bool GetSynchronous() const { return FSynchronous; }
    void SetSynchronous(bool) {}
    double GetXPos() const { return FXPos; }
    void SetXPos(double) {}
    double GetYPos() const { return FYPos; }
    void SetYPos(double) {}

private:
    // No member function here writes these fields; the initializers below are what the getters
    // answer.
    AnsiString FTitle;
    AnsiString FFileName;
    TqvDiamension FAspect;
    int FRotate = 0;
    bool FHasPoster = false;
    double FRate = 0;
    double FVolume = 0;
    bool FShowControls = false;
    TqvMoviePlayMode FPlayMode = mmOnce;
    bool FSynchronous = false;
    double FXPos = 0;
    double FYPos = 0;
};

} // namespace qv
