// Helpers for tests of outlines and document information: an in-memory document with pages, a
// catalog and a stand-in facade, an outline builder, a flat view of an outline tree, and qpdf's
// and pdfinfo's views of a file.
#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "core/PDElement.h"
#include "core/PDElementDoc.h"
#include "support/PDObjectsSupport.h"

namespace qv {
class TqvPDBookmark;
class TqvPDDictionary;
} // namespace qv

namespace qvtest {

// The object store, also answering the information dictionary.
class TOutlineDoc : public TFakeDoc {
public:
    qv::TqvPDBaseObject* GetDocInfo() override { return Info; }
    qv::TqvPDBaseObject* Info = nullptr;
};

// A page element over a page dictionary.
class TFakePage : public qv::TqvPDElement {
public:
    TFakePage(qv::TqvPDElementDoc* ADoc, qv::TqvPDBaseObject* ADict)
    {
        FParentDoc = ADoc;
        FBaseObject = ADict;
    }
};

// A document in memory: catalog, page tree with pages, named destinations and XMP text, with
// the operations elements ask of their facade.
class TFakeFacade : public qv::TqvPDElementDoc {
public:
    // A catalog and a page tree with PageCount pages of 612 x PageHeight points.
    explicit TFakeFacade(int PageCount = 3, double PageHeight = 792);
    ~TFakeFacade() override;

    qv::TqvPDBaseDoc* GetBaseDoc() override { return nullptr; }
    qv::TqvPDVersion GetVersion() override { return qv::v17; }
    qv::AnsiString GetFileName() override { return "memory.pdf"; }
    int GetPageCount() override { return static_cast<int>(Pages.size()); }
    qv::TqvPDPage* GetPage(int) override { return nullptr; }
    uint32_t GetLastObjectNumber() override { return Last; }
    void SetLastObjectNumber(uint32_t Value) override { Last = Value; }
    qv::AnsiString GetXMPMetadata() override { return Xmp; }
    void AddToCollection(std::unique_ptr<qv::TqvPDBaseObject> AObject) override;
    qv::TqvPDElement* GetPageByIndRef(qv::TqvPDBaseObject* ARef) override;
    qv::TqvPDBaseObject* GetNamedDestination(const qv::AnsiString& AName) override;

    // A new indirect dictionary registered with the document.
    qv::TqvPDDictionary* NewDict();
    // 1-based number of a page element; 0 for none.
    int PageNumber(qv::TqvPDElement* APage) const;
    qv::TqvPDElement* Page(int Number) const { return Pages.at(Number - 1).get(); }

    TOutlineDoc Objects;
    uint32_t Last = 0;
    qv::TqvPDDictionary* Catalog = nullptr;
    qv::TqvPDDictionary* PageTree = nullptr;
    std::vector<std::unique_ptr<TFakePage>> Pages;
    std::map<qv::AnsiString, qv::TqvPDBaseObject*> Named;
    qv::AnsiString Xmp;
};

// One outline item in document order.
struct OutlineLine {
    int level = 0;           // 0 for top-level items
    std::string title;       // UTF-8
    int page = 0;            // 1-based target page, 0 for none
    bool operator==(const OutlineLine&) const = default;
};
std::ostream& operator<<(std::ostream& Out, const OutlineLine& Line);

// An item to build: its level, title bytes as written, target page (0: none) and whether the
// title is written as a hex string.
struct OutlineEntry {
    int level;
    std::string title;
    int page = 0;
    bool hex = false;
};
// Builds an /Outlines tree (linked /First, /Last, /Next, /Prev, /Parent, /Count, /Dest [page /Fit])
// and sets it as the catalog's /Outlines; answers the root dictionary. Items are listed in
// document order; each level is at most one deeper than the one before.
qv::TqvPDDictionary* BuildOutline(TFakeFacade& Doc, const std::vector<OutlineEntry>& Items);

// The items below Root in document order (Root itself excluded); the target page comes from
// /Dest, or from /A's destination for GoTo actions. PageNumber maps a page element to 1-based.
std::vector<OutlineLine> FlattenOutline(qv::TqvPDBookmark* Root,
                                        const std::function<int(qv::TqvPDElement*)>& PageNumber);

// qpdf's outline of a file (--json-key=outlines), flattened in document order.
std::vector<OutlineLine> QpdfOutline(const std::string& Path, const std::string& Password = {});

// mutool's outline of a file (mutool show FILE outline), in document order: the page of an item
// whose link mutool cannot take to a page is 0. What mutool wrote to its error output goes to
// Errors.
std::vector<OutlineLine> MutoolOutline(const std::string& Path, std::string* Errors = nullptr);

// pdfinfo's text fields of a file (Title, Author, ...) and its dates in ISO form (-isodates).
using InfoFields = std::map<std::string, std::string>;
InfoFields PdfInfo(const std::string& Path, const std::string& Password = {});
// The same for many files at once (path, password), run in parallel.
std::vector<InfoFields> PdfInfoBatch(const std::vector<std::pair<std::string, std::string>>& Files);

std::string Utf8(const qv::WideString& W);

} // namespace qvtest
