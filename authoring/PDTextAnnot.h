// A note shown as an icon.
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

class TqvPDTextAnnot : public TqvPDAnnot {
public:
    TqvPDTextAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotText);
    }
    // A new note, closed.
    TqvPDTextAnnot() { SetAnnotType(annotText); }

    // /Open, /State and /StateModel. A present entry of the wrong kind raises ExBadAnnot; the
    // setters change a present entry of the right kind in place, else add one.
    bool GetOpen();
    void SetOpen(bool Value);
    AnsiString GetState();
    void SetState(const AnsiString& Value);
    AnsiString GetStateModel();
    void SetStateModel(const AnsiString& Value);

private:
    AnsiString ReadString(const char* Key, AnsiString& Field);
    void WriteString(const char* Key, const AnsiString& Value, AnsiString& Field);

    bool FOpen = false;
    AnsiString FState;
    AnsiString FStateModel;
};

} // namespace qv
