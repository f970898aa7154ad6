// Builds a document graph from the input (pages with annotations, field chains, contents and
// resources; name trees of file references with embedded streams; shared and cyclic
// references), then reads the embedded files through their name tree and file references,
// exports the form fields as FDF into memory (which must parse back), and stitches pages.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDFDFDocument.h"
#include "core/PDFileSpec.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDLexer.h"
#include "core/PDModelException.h"
#include "core/PDName.h"
#include "core/PDNameTree.h"
#include "core/PDPageTree.h"
#include "core/PDParser.h"
#include "core/PDReal.h"
#include "core/PDStream.h"
#include "core/PDString.h"
#include "filters/PDFilterManager.h"
#include "graphics/PDPage.h"
#include "platform/base/RtlStreams.h"
#include "tests/support/FuzzGraph.h"
#include "tests/support/MemoryPagesDoc.h"

using namespace qv;

namespace {

// The memory document whose pages are those of a page tree.
class TDoc : public qvtest::TMemoryPagesDoc {
public:
    TqvPDPageTree* Tree = nullptr;
    int GetPageCount() override { return Tree ? Tree->GetCount() : 0; }
    TqvPDPage* GetPage(int Index) override { return Tree ? Tree->GetPage(Index) : nullptr; }
    AnsiString GetFileName() override { return "/in/a(b).pdf"; }
};

const char* const kKeys[] = {"Type", "Kids", "Parent", "MediaBox", "CropBox", "Rotate", "Resources", "Names",
                             "EF", "F", "UF", "Desc", "V", "FS", "Annots", "FT", "T", "Ff", "Contents",
                             "Font", "XObject", "ColorSpace", "ExtGState", "Subtype", "Limits"};
const char* const kNames[] = {"Page", "Pages", "Tx", "Btn", "Ch", "Sig", "URL", "Widget", "Off", "F1"};
const char* const kTexts[] = {"a", "b(c)\\", "\xFE\xFF\x04\x1F", "", "\xFE\xFF\x00", "x.pdf"};

constexpr uint32_t kObjects = 40;

const qvtest::TFuzzVocabulary kVocabulary{kKeys,  std::size(kKeys),  kNames,   std::size(kNames),
                                          kTexts, std::size(kTexts), kObjects, true};

std::unique_ptr<TqvPDBaseObject> StreamObject(qvtest::TFuzzInput& In, TDoc& Doc, uint32_t Number)
{
    auto dict = std::make_unique<TqvPDDictionary>(static_cast<TqvPDObjectDoc*>(&Doc));
    if (In.Byte() & 1)
        dict->Add("Filter", std::make_unique<TqvPDName>("FlateDecode"));
    Bytes data;
    for (int k = In.Byte() % 32; k > 0; --k)
        data.push_back(In.Byte());
    dict->Add("Length", std::make_unique<TqvPDInteger>(static_cast<int64_t>(data.size())));
    auto* store = new TMemoryStream(data);
    auto* window = new TqvMemoryStream(store, 0, data.size(), true, true);
    std::unique_ptr<TqvPDBaseObject> stream = TqvPDFilterManager::GetFilter(std::move(dict), window);
    stream->SetObjNumber(Number);
    stream->SetGenNumber(0);
    return stream;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    qvtest::TFuzzInput in{Data, Size};
    TDoc doc;
    for (uint32_t i = 1; i <= kObjects && in.n; ++i) {
        const uint8_t type = in.Byte() % 5;
        if (type == 4) {
            doc.Objects[i] = StreamObject(in, doc, i);
        } else {
            auto d = std::make_unique<TqvPDDictionary>(TqvObjNum(i), TqvGenNum(0), static_cast<TqvPDObjectDoc*>(&doc));
            if (type < 2)
                d->Add("Type", std::make_unique<TqvPDName>(type ? "Pages" : "Page"));
            for (int k = in.Byte() % 6; k > 0; --k)
                d->Add(kKeys[in.Byte() % std::size(kKeys)], qvtest::FuzzValue(in, static_cast<TqvPDObjectDoc*>(&doc), kVocabulary, 0));
            doc.Objects[i] = std::move(d);
        }
        doc.Last = i;
    }
    if (doc.Objects.empty())
        return 0;

    // Every object as the root of a name tree of file references.
    for (uint32_t i = 1; i <= doc.Last; ++i) {
        TqvPDNameTree tree(&doc, nullptr, doc.GetObject(i), nttEmbeddedFiles);
        for (const TqvPDNameTreeEntry& e : tree.GetEntries()) {
            TqvPDFileSpec fileRef(e.Value);
            fileRef.GetFileName();
            fileRef.GetUnicodeFileName();
            fileRef.GetDescription();
            fileRef.GetIsVolatile();
            fileRef.GetFileSystem();
            if (fileRef.GetIsEmbedded())
                fileRef.ReadEmbeddedFile(1 << 16);
        }
    }

    TqvPDBaseObject* root = doc.GetObject(1);
    if (!root || !root->IsDict())
        return 0;
    TqvPDPageTree tree(&doc, nullptr, root);
    doc.Tree = &tree;
    const int count = tree.GetCount();

    // The FDF text must parse back into a dictionary with the field list.
    {
        TMemoryStream mem;
        TqvPDFDFDocument fdf(&doc, new TqvMemoryStream(&mem, 0, 0, false, false), true);
        try {
            fdf.ExportToFDFDocument();
        } catch (const PDModelException::ExBadPage&) {
        }
        const std::string text(mem.Data().begin(), mem.Data().end());
        const size_t at = text.find("1 0 obj\r\n");
        if (at != std::string::npos) {
            const std::string body = text.substr(at + 9);
            auto* store = new TMemoryStream(Bytes(body.begin(), body.end()));
            TqvPDParser parser(static_cast<TqvPDObjectDoc*>(nullptr),
                               new TqvPDLexer(new TqvMemoryStream(store, 0, body.size(), true, true), true), false);
            std::unique_ptr<TqvPDBaseObject> obj = parser.GetObject();
            TqvPDBaseObject* fdfDict = obj && obj->IsDict() ? static_cast<TqvPDDictionary*>(obj.get())->LookUp("FDF") : nullptr;
            TqvPDBaseObject* fields = fdfDict && fdfDict->IsDict() ? static_cast<TqvPDDictionary*>(fdfDict)->LookUp("Fields") : nullptr;
            if (!fields || !fields->IsArray())
                __builtin_trap();
        }
    }

    // Stitching with numbers in and out of range; boxes that are no arrays raise ExBadPage.
    const uint8_t a = in.Byte(), b = in.Byte();
    try {
        tree.StitchPagesSideBySide(a % (count + 2), b % (count + 2));
        tree.StitchPages(b % (count + 2), a % (count + 2));
        tree.CopyResource(a % (count + 2), (a + b) % (count + 2));
    } catch (const PDModelException::ExBadPage&) {
    }
    return 0;
}
