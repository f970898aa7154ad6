// Helpers for tests of the document structure: a document facade over in-memory objects, object
// text for fixtures, and documents rebuilt from qpdf's JSON view of a file.
#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/PDObjectsSupport.h"
#include "core/PDElementDoc.h"

namespace qv {
class TqvPDDictionary;
class TqvPDPage;
class TqvPDPageTree;
class TqvPDRect;
} // namespace qv

namespace qvtest {

// Objects in memory behind a small document facade. New objects take numbers after the highest
// one put so far.
class TPagesDoc : public qv::TqvPDElementDoc {
public:
    TPagesDoc();
    ~TPagesDoc() override;

    // Parses Text (PDF object syntax) and registers it as object Number, generation 0.
    qv::TqvPDBaseObject* Obj(uint32_t Number, const std::string& Text);
    // A stream object: the dictionary text (its /Filter decodes Data) over the bytes.
    qv::TqvPDBaseObject* StreamObj(uint32_t Number, const std::string& DictText, const std::string& Data);
    // A direct object for this document.
    std::unique_ptr<qv::TqvPDBaseObject> Direct(const std::string& Text);
    qv::TqvPDDictionary* Dict(uint32_t Number);
    // The page tree consulted by GetPage and GetPageCount.
    qv::TqvPDPageTree* Tree = nullptr;

    qv::TqvPDBaseDoc* GetBaseDoc() override { return nullptr; }
    qv::TqvPDVersion GetVersion() override { return qv::v17; }
    qv::AnsiString GetFileName() override { return {}; }
    int GetPageCount() override;
    qv::TqvPDPage* GetPage(int Index) override;
    uint32_t GetLastObjectNumber() override { return FLast; }
    void SetLastObjectNumber(uint32_t Value) override { FLast = Value; }
    qv::AnsiString GetXMPMetadata() override { return {}; }
    void AddToCollection(std::unique_ptr<qv::TqvPDBaseObject> AObject) override;
    qv::TqvPDElement* GetPageByIndRef(qv::TqvPDBaseObject* ARef) override;
    qv::TqvPDBaseObject* GetNamedDestination(const qv::AnsiString&) override { return nullptr; }
    qv::AnsiString GetCMapPath() const override { return CMapPath; }

    TFakeDoc Objects;
    // Folder of predefined CMaps the fonts read (with its trailing separator).
    qv::AnsiString CMapPath;
    int Added = 0;

private:
    uint32_t FLast = 0;
};

// Parses one object in PDF syntax (numbers, names, strings, arrays, dictionaries, references,
// booleans, null) for the document; throws on text it cannot read.
std::unique_ptr<qv::TqvPDBaseObject> ParseObjectText(const std::string& Text, qv::TqvPDObjectDoc* Doc);

// Every object of a file as qpdf reads it (stream objects as their dictionaries), in a new
// document; Root receives the trailer's /Root object number (0 when none).
std::unique_ptr<TPagesDoc> LoadQpdfObjects(const std::string& Path, uint32_t& Root);
// The same from the text qpdf's JSON gave.
std::unique_ptr<TPagesDoc> QpdfObjectsDoc(const std::string& Json, uint32_t& Root);

// Every object of a file as mutool reads it (stream objects as their dictionaries), in a new
// document; Root receives the trailer's /Root object number and PageOfObject mutool's page
// number of each page object.
std::unique_ptr<TPagesDoc> LoadMutoolObjects(const std::string& Path, uint32_t& Root,
                                             std::map<uint32_t, int>& PageOfObject);

// A page's boxes (four numbers each, empty when the page has none) and rotation.
struct TPageInfo {
    std::vector<double> MediaBox;
    std::vector<double> CropBox;
    int Rotate = 0;
    bool operator==(const TPageInfo&) const = default;
};
std::ostream& operator<<(std::ostream& Out, const TPageInfo& Info);
std::vector<double> Sides(const qv::TqvPDRect* Rect);
TPageInfo InfoOf(qv::TqvPDPage* Page);
// What qpdf makes of every page of a file once it has pushed the inherited attributes down into
// the pages. False when qpdf cannot copy the pages.
bool QpdfPageInfo(const std::string& Path, std::vector<TPageInfo>& Pages);
// The shell command that writes into Out the JSON QpdfPageInfoFromJson reads (for running many
// files in parallel).
std::string QpdfPagesCommand(const std::string& Path, const std::string& Password, const std::string& Out);
bool QpdfPageInfoFromJson(const std::string& Json, std::vector<TPageInfo>& Pages);

std::string ReadFileText(const std::string& Path);
// Runs the shell commands, as many at once as there are cores.
void RunInParallel(const std::vector<std::string>& Commands, const std::string& Dir);

} // namespace qvtest
