// The least facade over a loaded document core that the document elements need, for tests and
// test drivers until the document facade exists.
#pragma once

#include <memory>
#include <string>

#include "core/PDBaseDoc.h"
#include "core/PDCatalog.h"
#include "core/PDElementDoc.h"
#include "core/PDPageTree.h"
#include "core/PDXRef.h"
#include "graphics/PDPage.h"

namespace qvtest {

class TBaseDocFacade : public qv::TqvPDElementDoc {
public:
    explicit TBaseDocFacade(qv::TqvPDBaseDoc& ADoc) : FDoc(ADoc) {}

    qv::TqvPDBaseDoc* GetBaseDoc() override { return &FDoc; }
    qv::TqvPDVersion GetVersion() override { return qv::v17; }
    qv::AnsiString GetFileName() override { return {}; }
    int GetPageCount() override { return Tree ? Tree->GetCount() : 0; }
    qv::TqvPDPage* GetPage(int Index) override { return Tree ? Tree->GetPage(Index) : nullptr; }
    uint32_t GetLastObjectNumber() override { return FDoc.GetXRef() ? FDoc.GetXRef()->GetLastObjectNumber() : 0; }
    void SetLastObjectNumber(uint32_t Value) override
    {
        if (FDoc.GetXRef())
            FDoc.GetXRef()->SetLastObjectNumber(Value);
    }
    qv::AnsiString GetXMPMetadata() override { return {}; }
    void AddToCollection(std::unique_ptr<qv::TqvPDBaseObject> AObject) override
    {
        FDoc.AddToCollection(std::move(AObject));
    }
    qv::TqvPDElement* GetPageByIndRef(qv::TqvPDBaseObject* ARef) override
    {
        return Tree ? Tree->GetPageByIndRef(ARef) : nullptr;
    }
    qv::TqvPDBaseObject* GetNamedDestination(const qv::AnsiString&) override { return nullptr; }
    qv::AnsiString GetCMapPath() const override { return CMapPath; }
    // Folder of predefined CMaps the fonts read (with its trailing separator).
    qv::AnsiString CMapPath;

    // The page tree GetPage and GetPageCount answer through.
    qv::TqvPDPageTree* Tree = nullptr;

private:
    qv::TqvPDBaseDoc& FDoc;
};

// A file loaded by the document core with its catalog and page tree behind the least facade.
struct TLoadedPages {
    qv::TqvPDBaseDoc Core;
    std::unique_ptr<TBaseDocFacade> Facade;
    std::unique_ptr<qv::TqvPDCatalog> Catalog;
    qv::TqvPDPageTree* Tree = nullptr;

    explicit TLoadedPages(const std::string& Path, const std::string& Password = "")
    {
        Core.LoadDocument(Path, Password);
        Facade = std::make_unique<TBaseDocFacade>(Core);
        Catalog = std::make_unique<qv::TqvPDCatalog>(Facade.get(), nullptr, Core.GetDocRoot());
        Tree = Catalog->GetPageTree();
        Facade->Tree = Tree;
    }
};

} // namespace qvtest
