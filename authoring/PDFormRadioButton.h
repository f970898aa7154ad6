// The radio button (/FT /Btn with the Radio bit): its widgets as radio items, each with the kid
// it stands for and its on-state name, and the selection written through the kids' /AS and /V.
#pragma once

#include <vector>

#include "authoring/PDFormCheckBox.h"
#include "authoring/PDRadioItem.h"

namespace qv {

class TqvPDFormRadioButton : public TqvPDFormField {
public:
    TqvPDFormRadioButton(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    TqvPDFormRadioButton();
    ~TqvPDFormRadioButton() override;

    std::unique_ptr<TqvPDFormField> Clone() override;

    // The on-state name of item N as text; empty out of range. A widget of a group answers the
    // group's.
    WideString GetOption(int N);
    int GetOptionCount();
    int GetItemCount();
    // nullptr out of range; the item belongs to the button.
    TqvPDRadioItem* GetRadioItem(int AIndex);
    // Takes the item over; answers its index.
    int AddRadioItem(std::unique_ptr<TqvPDRadioItem> ARadioItem);
    // /AS of item Index's widget becomes State; a state other than Off also becomes the field's
    // /V and /DV.
    void SetItemState(int Index, const AnsiString& State);
    int GetSelectedItemIndex();
    void SetSelectedItemIndex(int Value);
    bool GetAtleastOneSelectedItem();
    void SetAtleastOneSelectedItem(bool Value);
    TqvSelectionSymbol GetSymbol();
    void SetSymbol(TqvSelectionSymbol Value);
    void SetTransparent(bool Value) override;

protected:
    void WriteValue(const WideString& Value) override;
    bool NormalizeValue(WideString& Value) override;

private:
    struct TItem {
        std::unique_ptr<TqvPDRadioItem> Item;
        // Position in /Kids, -1 for an item added by a caller.
        int Kid = -1;
        AnsiString OnState;
    };
    void FillItems();
    // This button, or the group it is one widget of.
    TqvPDFormRadioButton* OptionSource();
    // The on-state names of the items (and of the field's own appearance when it is its own
    // widget), as stored.
    std::vector<AnsiString> StateNames();

    int FSelectedItemIndex = -1;
    bool FAtleastOneSelectedItem = false;
    TqvSelectionSymbol FSymbol = csCheck;
    bool FItemsRead = false;
    std::vector<TItem> FItems;
};

} // namespace qv
