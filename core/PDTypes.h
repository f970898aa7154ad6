// Small types shared by the document structure: catalog modes, action triggers, destination
// display options, outline flags, permissions, page sizes and the values handed down a form-field
// tree.
#pragma once

#include <vector>

#include "core/qvTypes.h"
#include "filters/EncryptionSettings.h"

namespace qv {

class TqvPDBaseObject;

enum class TqvPDColorSpaceType { Transparent, DeviceGray, DeviceRGB, DeviceCMYK };

// A colour of outlines, annotations and fields: its space and up to four component values.
struct TqvPDColorValue {
    TqvPDColorSpaceType ColorSpace = TqvPDColorSpaceType::Transparent;
    double Values[4] = {0, 0, 0, 0};
};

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

// A point of the page-editing operations, in points.
struct TPDPoint {
    double X = 0;
    double Y = 0;
};
using TPDPoints = std::vector<TPDPoint>;

// Whether and how a font's program is embedded.
enum TqvPDFFontEmbeddingType { etNone, etFull, etSubset };

// The transition shown when a page is presented.
enum TqvPDTransitionEffect {
    teNone, teSplitHorizontalInward, teSplitHorizontalOutward, teSplitVerticalInward, teSplitVerticalOutward,
    teBlindsHorizontal, teBlindsVertical, teBoxInward, teBoxOutward, teWipeLeftToRight, teWipeBottomToTop,
    teWipeRightToLeft, teWipeTopToBottom, teDissolve, teGlitterLeftToRight, teGlitterTopToBottom,
    teGlitterTopLeftToBottomRight
};

// Whether a document has been trapped.
enum TqvPDTrapped { trapFalse, trapTrue, trapUnknown };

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

// The security handler's three strengths (one set of values for both units).
using TqvEncryptionLevel = EncryptionSettings::TqvPDFEncryptionLevel;

// User permissions with the passwords and strength: what a caller asks for when it authorizes a
// save, and what a loaded document grants.
struct TqvPDPermissions {
    bool Print = false;
    bool PrintHighQuality = false;
    bool ModifyContents = false;
    bool CopyText = false;
    bool ModifyTextAnnots = false;
    bool FillForms = false;
    bool AssmbleDoc = false;
    bool PrintToDigitalCopy = false;
    AnsiString OwnerPassword;
    AnsiString UserPassword;
    TqvEncryptionLevel Level = EncryptionSettings::elRC4_40Bit;
    bool Enable = false;
};

// The permission byte of a record and the record's flags set from a byte.
EncryptionSettings::TqvUserPermissions PermissionsToSet(const TqvPDPermissions& APermissions);
void SetPermissionsFrom(TqvPDPermissions& APermissions, EncryptionSettings::TqvUserPermissions ASet);

// A string object as text: UTF-16BE after a FE FF mark, UTF-8 after EF BB BF, else
// PDFDocEncoding; a hex string's digits are decoded first. Empty for anything but a string.
WideString PDTextOf(const TqvPDBaseObject* Obj);
// A string object's bytes (a hex string's digits decoded); empty for anything but a string.
AnsiString PDBytesOf(const TqvPDBaseObject* Obj);
// A name's bytes as text: UTF-8 when they are well-formed UTF-8, else the ANSI code page (as
// names were read before they were written in UTF-8).
WideString PDNameText(const AnsiString& Bytes);
// Text as name bytes that PDNameText reads back as that text: the ANSI code page where it does,
// else UTF-8.
AnsiString PDNameBytes(const WideString& Text);

} // namespace qv

namespace qv {

// Colour components of the graphics model: signed 16.16 fixed point, 0x10000 being 1.0. Only the
// first components a colour space counts are meaningful; stored components are not clipped.
constexpr int kMaxColorComps = 32;
struct TqvColor {
    int64_t Comps[kMaxColorComps] = {};
};
// Conversion results, each 0..0x10000 after clipping.
struct TqvRGB {
    int64_t R = 0;
    int64_t G = 0;
    int64_t B = 0;
};
struct TqvCMYK {
    int64_t C = 0;
    int64_t M = 0;
    int64_t Y = 0;
    int64_t K = 0;
};
// Per-component decode minima or ranges of images.
struct TqvImageDecodeArray {
    double Values[513] = {};
    double& operator[](int Index) { return Values[Index]; }
    double operator[](int Index) const { return Values[Index]; }
};

} // namespace qv
