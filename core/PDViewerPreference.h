// Six Boolean entries of the catalog's /ViewerPreferences dictionary.
#pragma once

#include "core/PDElement.h"

namespace qv {

class TqvPDViewerPref : public TqvPDElement {
public:
    // ABaseObject is the /ViewerPreferences dictionary; AParentElement the catalog.
    TqvPDViewerPref(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);

    // True when the entry is the boolean true; read once, then kept (setters keep it current).
    bool GetHideToolBar() { return Get(FHideToolBar, "HideToolbar"); }
    bool GetHideMenuBar() { return Get(FHideMenuBar, "HideMenubar"); }
    bool GetHideWindowUI() { return Get(FHideWindowUI, "HideWindowUI"); }
    bool GetFitWindow() { return Get(FFitWindow, "FitWindow"); }
    bool GetCenterWindow() { return Get(FCenterWindow, "CenterWindow"); }
    bool GetDisplayDocTitle() { return Get(FDisPlayDocTitle, "DisplayDocTitle"); }
    // Write the entry (a boolean in place, else a new one) and the kept value.
    void SetHideToolBar(bool Value) { Set(FHideToolBar, "HideToolbar", Value); }
    void SetHideMenuBar(bool Value) { Set(FHideMenuBar, "HideMenubar", Value); }
    void SetHideWindowUI(bool Value) { Set(FHideWindowUI, "HideWindowUI", Value); }
    void SetFitWindow(bool Value) { Set(FFitWindow, "FitWindow", Value); }
    void SetCenterWindow(bool Value) { Set(FCenterWindow, "CenterWindow", Value); }
    void SetDisplayDocTitle(bool Value) { Set(FDisPlayDocTitle, "DisplayDocTitle", Value); }

private:
    bool Get(int& Cache, const char* Key);
    void Set(int& Cache, const char* Key, bool Value);

    // -1 not read yet, 0 false, 1 true.
    int FHideToolBar = -1;
    int FHideMenuBar = -1;
    int FHideWindowUI = -1;
    int FFitWindow = -1;
    int FCenterWindow = -1;
    int FDisPlayDocTitle = -1;
};

} // namespace qv
