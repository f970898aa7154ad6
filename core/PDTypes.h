// Small types shared by the document structure: catalog modes, action triggers, destination
// display options, outline flags, page sizes and the values handed down a form-field tree.
#pragma once

#include "core/qvTypes.h"

namespace qv {

class TqvPDBaseObject;

enum TqvPDLayoutMode {
    lmNone, lmSinglePage, lmOneColumn, lmTwoColumnLeft, lmTwoColumnRight, lmTwoPageLeft, lmTwoPageRight
};

enum TqvPDPageMode {
    pmNone, pmUseNone, pmUseThumbs, pmUseBookmarks, pmFullScreen, pmOCVisible, pmAttachmentsVisible
};

enum TqvDocActionTrigger {
    atBeforeDocClose, atBeforeDocSave, atAfterDocSave, atBeforeDocPrint, atAfterDocPrint, atBeforeDocOpen
};

enum class TqvPageDisplayOptions {
    None, FitZoom, FitAll, FitHeight, FitWidth, FitRect, FitBoundingBox, FitBoundingBoxHeight,
    FitBoundingBoxWidth
};

struct TqvPDOutlineFlag {
    bool Italic = false;
    bool Bold = false;
    bool Underline = false;
    bool StrikeOut = false;
};

// Width and height of a page box in points.
struct TqvPageSize {
    double Width = 0;
    double Height = 0;
};

// What a page insertion brings along besides the page.
enum TqvPageInsertFlage { InsertBookmarks, InsertThreads, InsertAll };

// Values handed down the form-field tree to the field factory.
struct TqvFormFieldVals {
    // The qualified name built so far.
    WideString FieldName;
    // Inherited /DA and /DV texts.
    WideString DAValue;
    WideString DefaultValue;
    // The /DR /Font dictionary at hand (belongs to the document).
    TqvPDBaseObject* FontDict = nullptr;
    // The annotation flags /F and the field flags /Ff.
    int FFlag = 0;
    int FfFlag = 0;
};

// A string object as text: UTF-16BE after a FE FF mark, UTF-8 after EF BB BF, else
// PDFDocEncoding; a hex string's digits are decoded first. Empty for anything but a string.
WideString PDTextOf(const TqvPDBaseObject* Obj);
// A string object's bytes (a hex string's digits decoded); empty for anything but a string.
AnsiString PDBytesOf(const TqvPDBaseObject* Obj);

} // namespace qv
