// What document elements (pages, catalog, outlines, ...) require of the document facade they
// belong to. The facade implements it.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "core/PDObjectDoc.h"
#include "core/qvObject.h"
#include "core/qvTypes.h"

namespace qv {

class TqvPDBaseDoc;
class TqvDecodedImageCache;
class TqvFontProgramCache;
class TqvPDCatalog;
class TqvPDBaseObject;
class TqvPDElement;
class TqvPDFormField;
class TqvPDPage;

// The fonts the content writer made in a document: later text reuses them, and before a save
// their widths, ToUnicode maps and embedded subsets are brought up to what was shown.
class TqvWrittenFontIndex {
public:
    virtual ~TqvWrittenFontIndex() = default;
    virtual void UpdateFonts() = 0;
};

// The PDF version of a document, 1.0 to 1.7, and 2.0 (after 1.7, so that comparisons hold).
enum TqvPDVersion { v10, v11, v12, v13, v14, v15, v16, v17, v20 };

class TqvPDElementDoc : public TqvObject {
public:
    TqvPDElementDoc();
    ~TqvPDElementDoc() override;

    // The document core.
    virtual TqvPDBaseDoc* GetBaseDoc() = 0;
    virtual TqvPDVersion GetVersion() = 0;
    // The name of the file last loaded by name.
    virtual AnsiString GetFileName() = 0;
    virtual int GetPageCount() = 0;
    // The page with a 1-based number, owned by the page tree; nullptr when there is none.
    virtual TqvPDPage* GetPage(int Index) = 0;
    // The reading table's highest object number; elements that create an indirect object take
    // the next one and store it back.
    virtual uint32_t GetLastObjectNumber() = 0;
    virtual void SetLastObjectNumber(uint32_t Value) = 0;
    // The XMP metadata packet; empty when there is none.
    virtual AnsiString GetXMPMetadata() = 0;
    // Registers a new indirect object with the document core's collection, which owns it from
    // then on and writes it at the next save.
    virtual void AddToCollection(std::unique_ptr<TqvPDBaseObject> AObject) = 0;

    // Gives AObject the next object number (stored back) and generation 0, registers it and
    // answers it.
    TqvPDBaseObject* AddNewObject(std::unique_ptr<TqvPDBaseObject> AObject);

    // The page (owned by the page tree) whose dictionary ARef, an element as stored, refers
    // to; nullptr when ARef refers to no page.
    virtual TqvPDElement* GetPageByIndRef(TqvPDBaseObject* ARef) = 0;
    // The destination array the catalog's named destinations hold for the name whose string
    // bytes are AName (owned by the document); nullptr when the name is not there.
    virtual TqvPDBaseObject* GetNamedDestination(const AnsiString& AName) = 0;
    // The form field the catalog's field tree holds for a field or widget dictionary (owned by
    // the document); nullptr when the document has no field for it.
    virtual TqvPDFormField* GetFormFieldByRef(TqvPDBaseObject*) { return nullptr; }
    // The document catalog; nullptr when none is loaded.
    virtual TqvPDCatalog* GetCatalog() const { return nullptr; }
    // Gives every form field whose fully qualified name is AQualifiedName, on every page, the
    // value AValue.
    virtual void SetQualifiedFormValue(const WideString& /*AQualifiedName*/, const WideString& /*AValue*/) {}
    // A signature field of the document holds a signature.
    virtual bool GetIsSigned() { return false; }
    // The folder of predefined CMap files, ending in its separator; empty when there is none.
    virtual AnsiString GetCMapPath() const { return {}; }

    // The content writer's font index (made by the writer on first use; its fonts point into the
    // document's objects, so it goes whenever those are released).
    std::unique_ptr<TqvWrittenFontIndex>& WrittenFonts() { return FWrittenFonts; }
    // Savers call this after the pages' update (which may shape field values into these fonts),
    // before writing.
    void UpdateWrittenFonts()
    {
        if (FWrittenFonts)
            FWrittenFonts->UpdateFonts();
    }

    // Image objects whose decoding failed: every page that shows one skips it instead of
    // decoding it again. At most kMaxFailedImages are kept; the facade forgets them whenever it
    // releases its elements (load, save, close).
    static constexpr size_t kMaxFailedImages = 4096;
    bool IsFailedImage(TqvObjNum ANumber, TqvGenNum AGeneration) const;
    void NoteFailedImage(TqvObjNum ANumber, TqvGenNum AGeneration);
    void ForgetFailedImages() { FFailedImages.clear(); }

    // The embedded font programs read so far, shared by the font objects of every page (fonts/
    // FontProgramCache); the facade empties it whenever it releases its elements.
    TqvFontProgramCache& FontPrograms();
    void ForgetFontPrograms();

    // Pictures decoded for drawing, shared by the pages that show them (graphics/
    // DecodedImageCache); the facade empties it whenever it releases its elements.
    TqvDecodedImageCache& DecodedImages();
    void ForgetDecodedImages();

private:
    std::unique_ptr<TqvWrittenFontIndex> FWrittenFonts;
    std::unique_ptr<TqvFontProgramCache> FFontPrograms;
    std::unique_ptr<TqvDecodedImageCache> FDecodedImages;
    std::set<std::pair<uint32_t, uint32_t>> FFailedImages;
};

} // namespace qv
