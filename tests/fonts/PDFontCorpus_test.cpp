// The simple and composite fonts of every page of the corpus, read from the pages' resources and
// compared with what independent tools make of the same fonts: the kind, embedding, subset and
// ToUnicode columns of pdffonts, the widths qpdf reads from simple fonts' dictionaries, and the
// text pdftotext extracts.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "support/BaseDocFacade.h"
#include "support/PagesSupport.h"
#include "support/TestSupport.h"
#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDLexer.h"
#include "core/PDName.h"
#include "core/PDParser.h"
#include "core/PDStream.h"
#include "core/PDTypes.h"
#include "fonts/PDCIDFont.h"
#include "fonts/PDCMapParser.h"
#include "graphics/PDPage.h"
#include "support/FontSupport.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "fonts/PD8bitFont.h"
#include "graphics/PDResource.h"

using namespace qv;
using namespace qvtest;

namespace {

// One row of pdffonts.
struct TListedFont {
    std::string Name, Type, Encoding;
    bool Emb = false, Sub = false, Uni = false;
};

std::string Trimmed(const std::string& Text)
{
    const size_t a = Text.find_first_not_of(' ');
    if (a == std::string::npos)
        return {};
    return Text.substr(a, Text.find_last_not_of(' ') - a + 1);
}

// pdffonts output by object number; the columns are found from the dashes under the header.
std::map<uint32_t, TListedFont> ParsePdffonts(const std::string& Text)
{
    std::map<uint32_t, TListedFont> out;
    std::istringstream lines(Text);
    std::string line;
    std::vector<std::pair<size_t, size_t>> cols;
    while (std::getline(lines, line)) {
        if (cols.empty()) {
            if (line.rfind("----", 0) != 0)
                continue;
            for (size_t at = 0; at < line.size();) {
                const size_t end = line.find(' ', at);
                cols.push_back({at, (end == std::string::npos ? line.size() : end) - at});
                at = end == std::string::npos ? line.size() : end + 1;
            }
            continue;
        }
        if (cols.size() < 7 || line.size() < cols[6].first)
            continue;
        auto col = [&](size_t i) { return Trimmed(line.substr(cols[i].first, cols[i].second)); };
        TListedFont f{col(0), col(1), col(2), col(3) == "yes", col(4) == "yes", col(5) == "yes"};
        const std::string id = Trimmed(line.substr(cols[6].first));
        const size_t digits = id.find_first_not_of("0123456789");
        if (digits == 0 || id.empty() || digits > 9)
            continue;
        out[static_cast<uint32_t>(std::stoul(id.substr(0, digits)))] = f;
    }
    return out;
}

const std::map<std::string, TqvPDFontType> kListedTypes = {
    {"Type 1", Type1},     {"Type 1C", Type1C},     {"Type 1C (OT)", Type1COT},
    {"Type 3", Type3},     {"TrueType", TrueType},  {"TrueType (OT)", TrueTypeOT},
    {"CID Type 0", CIDType0}, {"CID Type 0C", CIDType0C}, {"CID Type 0C (OT)", CIDType0COT},
    {"CID TrueType", CIDType2}, {"CID TrueType (OT)", CIDType2OT}, {"unknown", UnknowType},
};

double NumberOf(TqvPDBaseObject* Obj, double Absent)
{
    return Obj && Obj->IsNumber() ? Obj->GetNumberValue() : Absent;
}

struct TCounts {
    int Fonts = 0, Listed = 0, WidthsChecked = 0, ToUnicode = 0, Composite = 0, Programs = 0;
};

// The widths of a well-formed dictionary as qpdf reads it: /Widths from /FirstChar to /LastChar,
// the missing width elsewhere.
void CheckWidths(TqvPD8bitFont& Font, TqvPDDictionary* QpdfFont, TCounts& Counts, const std::string& Where)
{
    TqvPDBaseObject* first = QpdfFont->LookUp("FirstChar");
    TqvPDBaseObject* last = QpdfFont->LookUp("LastChar");
    TqvPDBaseObject* widths = QpdfFont->LookUp("Widths");
    if (!first || !first->IsInteger() || !last || !last->IsInteger() || !widths || !widths->IsArray())
        return;
    const int64_t f = static_cast<TqvPDInteger*>(first)->GetValue(), l = static_cast<TqvPDInteger*>(last)->GetValue();
    auto* array = static_cast<TqvPDArray*>(widths);
    if (f < 0 || l > 255 || f > l || array->GetLength() < l - f + 1)
        return;
    double missing = 0;
    if (TqvPDBaseObject* desc = QpdfFont->LookUp("FontDescriptor"); desc && desc->IsDict())
        missing = std::nearbyint(NumberOf(static_cast<TqvPDDictionary*>(desc)->LookUp("MissingWidth"), 0));
    const double scale = Font.GetFontType() == Type3 ? 1.0 : 0.001;
    for (int code = 0; code < 256; ++code) {
        const double want = code >= f && code <= l ? NumberOf(array->Get(static_cast<int>(code - f)), missing * 0.001 / scale) * scale
                                                   : missing * 0.001;
        ASSERT_NEAR(Font.GetWidth(code), want, 1e-9) << Where << " code " << code;
    }
    ++Counts.WidthsChecked;
}

// The decoded bytes of a page's /Contents (a stream or an array of them), joined by newlines.
Bytes PageContent(TqvPDPage* Page)
{
    auto* dict = Page && Page->GetBaseObject() && Page->GetBaseObject()->IsDict()
                     ? static_cast<TqvPDDictionary*>(Page->GetBaseObject())
                     : nullptr;
    TqvPDBaseObject* contents = dict ? dict->LookUp("Contents") : nullptr;
    std::vector<TqvPDBaseObject*> parts;
    if (contents && contents->IsArray())
        for (int i = 0; i < static_cast<TqvPDArray*>(contents)->GetLength(); ++i)
            parts.push_back(static_cast<TqvPDArray*>(contents)->Get(i));
    else
        parts.push_back(contents);
    Bytes out;
    for (TqvPDBaseObject* part : parts) {
        if (!part || !part->IsStream())
            continue;
        try {
            const Bytes data = static_cast<TqvPDStream*>(part)->ReadAll(16u << 20);
            out.insert(out.end(), data.begin(), data.end());
            out.push_back('\n');
        } catch (const std::exception&) {
        }
    }
    return out;
}

// The characters a font gives the bytes of a shown string: the ToUnicode value, else the code
// the font steps to when that is a Unicode value (a glyph-list name, or a plain byte of a font
// whose bytes are Latin text).
void AppendText(TqvPDFont& Font, const AnsiString& Shown, std::u32string& Out)
{
    auto* simple = dynamic_cast<TqvPD8bitFont*>(&Font);
    auto* composite = dynamic_cast<TqvPDCIDFont*>(&Font);
    for (int index = 1; index <= static_cast<int>(Shown.size());) {
        int processed = 0, code = 0;
        AnsiString name;
        double dx, dy, ox, oy;
        if (!Font.GetNextChar(Shown, index, processed, code, name, dx, dy, ox, oy) || processed < 1)
            break;
        // The code as the string holds it: the bytes the font took, big-endian.
        int byte = 0;
        for (int k = 0; k < processed; ++k)
            byte = byte << 8 | static_cast<uint8_t>(Shown[static_cast<size_t>(index + k) - 1]);
        index += processed;
        if (composite) {
            const int32_t u = Font.GetToUnicode() ? Font.GetToUnicode()->GetCID(byte) : -1;
            if (u > 0)
                Out += static_cast<char32_t>(u);
            // Without ToUnicode, fonts drawn without their program step to Unicode values
            // through the collection's UCS2 map.
            else if (!Font.GetToUnicode() && !Font.GetEmbeddedFontStream() && composite->GetCMap() &&
                     composite->GetCMap()->GetUCSParser() && code > 0)
                Out += static_cast<char32_t>(code);
            continue;
        }
        if (Font.GetToUnicode()) {
            const int32_t u = Font.GetToUnicode()->GetCID(byte);
            if (u > 0)
                Out += static_cast<char32_t>(u);
            continue;
        }
        // A byte standing for itself means text only when the encoding is a Latin one.
        if (code == byte && (!simple || !simple->GetHasEncoding() || simple->GetHasDifferences() ||
                             Font.GetEmbeddingType() != etNone || Font.IsSymbolic()))
            continue;
        if (code > 0)
            Out += static_cast<char32_t>(code);
    }
}

// The shown strings of a page's content, through the fonts of its resources. Inline images end
// the walk (their data is not PDF syntax).
std::u32string PageText(TqvPDElementDoc* Doc, TqvPDPage* Page)
{
    std::u32string out;
    TqvPDResource* res = Page->GetResource();
    if (!res)
        return out;
    std::map<AnsiString, std::unique_ptr<TqvPDFont>> fonts;
    for (const TqvPDResourceEntry& entry : res->GetEntries(resFont)) {
        TqvPDBaseObject* dict = entry.Object;
        if (dict && dict->IsIndirectRef())
            dict = res->SubDict(resFont)->LookUp(entry.Name);
        fonts[entry.Name] = TqvPDFont::MakeFont(Doc, res, entry.Name, dict);
    }
    const Bytes content = PageContent(Page);
    TMemoryStream store(content);
    TqvMemoryStream text(&store, 0, content.size(), false, false);
    TqvPDParser parser(static_cast<TqvPDObjectDoc*>(nullptr), new TqvPDLexer(text.MakeSubStream(0, 0, false), true), false);
    std::vector<std::unique_ptr<TqvPDBaseObject>> operands;
    TqvPDFont* font = nullptr;
    for (int guard = 0; guard < 2000000; ++guard) {
        auto obj = parser.GetObject();
        if (!obj || obj->IsEOF() || obj->IsError())
            break;
        if (!obj->IsCommand()) {
            operands.push_back(std::move(obj));
            continue;
        }
        if (obj->IsCommand("BI"))
            break;
        if (obj->IsCommand("Tf") && operands.size() >= 2 && operands[operands.size() - 2]->IsName()) {
            auto it = fonts.find(static_cast<TqvPDName*>(operands[operands.size() - 2].get())->GetValue());
            font = it == fonts.end() ? nullptr : it->second.get();
        } else if (font && !operands.empty() && (obj->IsCommand("Tj") || obj->IsCommand("'") || obj->IsCommand("\""))) {
            AppendText(*font, PDBytesOf(operands.back().get()), out);
        } else if (font && !operands.empty() && obj->IsCommand("TJ") && operands.back()->IsArray()) {
            auto* array = static_cast<TqvPDArray*>(operands.back().get());
            for (int i = 0; i < array->GetLength(); ++i)
                if (array->Get(i) && array->Get(i)->IsString())
                    AppendText(*font, PDBytesOf(array->Get(i)), out);
        }
        operands.clear();
    }
    return out;
}

// A corpus file with its page tree; nullptr when it does not load.
std::unique_ptr<TLoadedPages> LoadPages(const std::string& File)
{
    try {
        auto doc = std::make_unique<TLoadedPages>(CorpusFile(File));
        if (const std::string cmaps = PredefinedCMapDir(); !cmaps.empty())
            doc->Facade->CMapPath = cmaps + "/";
        return doc->Tree ? std::move(doc) : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Whether the decoded program of an embedded font starts as programs of Kind do; nullptr when it
// does (or the font holds none), else what is wrong.
const char* ProgramMismatch(TqvPDFont& Font, TqvPDFontType Kind)
{
    if (!Font.GetEmbededFontIndRef())
        return nullptr;
    TStream* program = Font.GetEmbeddedFontStream();
    if (!program)
        return "not decoded";
    uint8_t head[4] = {};
    program->SetPosition(0);
    const int64_t got = program->Read(head, 4);
    program->SetPosition(0);
    if (got < 4)
        return "shorter than 4 bytes";
    const uint32_t tag = uint32_t(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
    switch (Kind) {
    case TrueType:
        return tag == 0x00010000 || tag == 0x74727565 /* true */ ? nullptr : "not TrueType";
    case TrueTypeOT:
    case Type1COT:
    case CIDType0COT:
        return tag == 0x4F54544F /* OTTO */ || tag == 0x00010000 ? nullptr : "not OpenType";
    case Type1:
        return (head[0] == '%' && head[1] == '!') || (head[0] == 0x80 && head[1] == 1) ? nullptr : "not Type 1";
    case CIDType2:
        return tag == 0x00010000 || tag == 0x74727565 /* true */ ? nullptr : "not TrueType";
    case Type1C:
    case CIDType0C:
        return head[0] == 1 && head[2] >= 4 ? nullptr : "not CFF"; // major version 1, header size
    default:
        return nullptr;
    }
}

// A composite font of a file read whole: a CMap, the CIDs of two-byte strings step inside the
// string with the advances GetCharWidth gives, and hostile strings end the walk.
void CheckComposite(TqvPDCIDFont& Font, const std::string& Where, std::set<std::string>& Mismatches)
{
    if (!Font.GetCMap()) {
        // A Type 0 font without a usable descendant is of no kind (pdffonts: unknown).
        if (Font.GetFontType() != UnknowType)
            Mismatches.insert(Where + ": no CMap for " + Font.GetEncodingName());
        return;
    }
    AnsiString all;
    for (int c = 0; c < 512; ++c) {
        all += static_cast<char>(c >> 1);
        all += static_cast<char>(c * 37);
    }
    all += '\x01';
    const bool horizontal = Font.GetCMap()->GetWMode() == wmHorizontal;
    const bool identity = Font.GetCMap()->IsIdentity();
    for (int index = 1; index <= static_cast<int>(all.size());) {
        int processed = 0, code = 0;
        AnsiString name;
        double dx, dy, ox, oy;
        ASSERT_EQ(Font.GetNextChar(all, index, processed, code, name, dx, dy, ox, oy), 1) << Where;
        ASSERT_GE(processed, 1);
        ASSERT_LE(index + processed - 1, static_cast<int>(all.size())) << Where;
        if (identity) {
            ASSERT_EQ(processed, index < static_cast<int>(all.size()) ? 2 : 1) << Where;
            const int cid = processed == 2 ? static_cast<uint8_t>(all[index - 1]) << 8 | static_cast<uint8_t>(all[index]) : static_cast<uint8_t>(all[index - 1]);
            if (horizontal)
                ASSERT_EQ(dx, Font.GetCharWidth(cid)) << Where << " CID " << cid;
        }
        index += processed;
    }
}

// Counts of ASCII letters and digits.
std::map<char32_t, int> Alnums(const std::u32string& Text)
{
    std::map<char32_t, int> out;
    for (char32_t c : Text)
        if ((c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'))
            ++out[c];
    return out;
}

std::u32string FromUtf8(const std::string& Text)
{
    std::u32string out;
    for (size_t i = 0; i < Text.size();) {
        const uint8_t b = static_cast<uint8_t>(Text[i]);
        const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = len == 1 ? b : b & (0x3F >> (len - 1));
        for (int k = 1; k < len && i + k < Text.size(); ++k)
            c = c << 6 | (static_cast<uint8_t>(Text[i + k]) & 0x3F);
        out += c;
        i += len;
    }
    return out;
}

} // namespace

// The letters and digits the page fonts give the strings a page shows are found in the text
// pdftotext extracts from the same file (which also holds text of forms and annotations, and
// leaves out what lies off the page).
TEST(PDFontCorpus, ShownTextAgreesWithPdftotext)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    std::vector<std::string> files;
    for (const ManifestRow& row : ReadManifest())
        if (row.password.empty() &&
            row.features.find("encrypt") == std::string::npos && row.pagesQpdf != "ERR")
            files.push_back(row.file);
    const std::string dir = MakeTempDir();
    std::vector<std::string> commands;
    for (size_t i = 0; i < files.size(); ++i)
        commands.push_back("timeout 60 pdftotext -enc UTF-8 '" + CorpusFile(files[i]) + "' '" + dir + "/" +
                           std::to_string(i) + ".txt' 2>/dev/null");
    RunInParallel(commands, dir);

    int filesWithText = 0;
    long long letters = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        std::unique_ptr<TLoadedPages> doc = LoadPages(files[i]);
        if (!doc)
            continue;
        std::u32string ours;
        for (int p = 1; p <= doc->Tree->GetCount(); ++p)
            if (TqvPDPage* page = doc->Tree->GetPage(p))
                ours += PageText(doc->Facade.get(), page);
        const std::map<char32_t, int> mine = Alnums(ours);
        std::map<char32_t, int> theirs = Alnums(FromUtf8(ReadFileText(dir + "/" + std::to_string(i) + ".txt")));
        // Text drawn wholly off the page is left out by pdftotext.
        if (theirs.empty())
            continue;
        int extra = 0, total = 0;
        for (auto [c, n] : mine) {
            total += n;
            // Counts may fall short where pdftotext clips runs at the page edge; a letter it
            // never gives is a wrong code.
            if (theirs.count(c) == 0)
                extra += n;
        }
        if (total == 0)
            continue;
        ++filesWithText;
        letters += total;
        EXPECT_LE(extra, total / 50) << "of " << total << " letters and digits, " << extra << " not in pdftotext's text";
    }
    std::cout << "files with text " << filesWithText << ", letters and digits " << letters << "\n";
    EXPECT_GT(filesWithText, 10);
}

TEST(PDFontCorpus, PageFontsAgreeWithPdffontsAndQpdf)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTools({"pdffonts", "qpdf"}));

    std::vector<std::string> files;
    for (const ManifestRow& row : ReadManifest())
        if (row.password.empty() && row.features.find("encrypt") == std::string::npos &&
            row.pagesQpdf != "ERR" && row.pagesMutool != "ERR")
            files.push_back(row.file);
    ASSERT_GT(files.size(), 50u);

    const std::string dir = MakeTempDir();
    std::vector<std::string> commands;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string path = CorpusFile(files[i]);
        commands.push_back("timeout 30 pdffonts '" + path + "' > '" + dir + "/" + std::to_string(i) + ".fonts' 2>/dev/null; " +
                           "timeout 60 qpdf --json=2 --json-key=qpdf '" + path + "' > '" + dir + "/" + std::to_string(i) +
                           ".json' 2>/dev/null");
    }
    RunInParallel(commands, dir);

    TCounts counts;
    std::set<std::string> mismatches;
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        const std::map<uint32_t, TListedFont> listed = ParsePdffonts(ReadFileText(dir + "/" + std::to_string(i) + ".fonts"));
        uint32_t root = 0;
        std::unique_ptr<TPagesDoc> qpdf;
        try {
            qpdf = QpdfObjectsDoc(ReadFileText(dir + "/" + std::to_string(i) + ".json"), root);
        } catch (const std::exception&) {
        }
        std::unique_ptr<TLoadedPages> doc = LoadPages(files[i]);
        if (!doc)
            continue;
        std::set<uint32_t> seen;
        for (int p = 1; p <= doc->Tree->GetCount(); ++p) {
            TqvPDPage* page = doc->Tree->GetPage(p);
            TqvPDResource* res = page ? page->GetResource() : nullptr;
            if (!res)
                continue;
            for (const TqvPDResourceEntry& entry : res->GetEntries(resFont)) {
                TqvPDBaseObject* dict = entry.Object;
                const uint32_t number = dict && dict->IsIndirectRef() ? dict->GetObjNumber() : 0;
                if (number && !seen.insert(number).second)
                    continue;
                if (number)
                    dict = doc->Core.GetObject(number);
                std::unique_ptr<TqvPDFont> font = TqvPDFont::MakeFont(doc->Facade.get(), res, entry.Name, dict);
                auto it = number ? listed.find(number) : listed.end();
                if (!font) {
                    mismatches.insert(files[i] + " font " + std::to_string(number) + " not made");
                    continue;
                }
                ++counts.Fonts;
                EXPECT_EQ(font->GetTag(), entry.Name);
                EXPECT_EQ(font->GetParentElement(), res);
                if (auto* cid = dynamic_cast<TqvPDCIDFont*>(font.get())) {
                    ++counts.Composite;
                    CheckComposite(*cid, files[i] + " font " + std::to_string(number), mismatches);
                } else {
                // Every code steps as one byte inside its width.
                AnsiString all(256, '\0');
                for (int c = 0; c < 256; ++c)
                    all[c] = static_cast<char>(c);
                for (int c = 0; c < 256; ++c) {
                    int processed = 0, code = 0;
                    AnsiString name;
                    double dx, dy, ox, oy;
                    ASSERT_EQ(font->GetNextChar(all, c + 1, processed, code, name, dx, dy, ox, oy), 1);
                    EXPECT_EQ(processed, 1);
                    EXPECT_EQ(dx, font->GetCharWidth(c));
                }
                }
                if (font->GetToUnicode())
                    ++counts.ToUnicode;
                const std::string where = files[i] + " font " + std::to_string(number) + " " + font->GetName();
                // Some files label a program as another kind (a TrueType program /Type1C, an
                // OpenType program /CIDFontType0C, a CFF program /FontFile): the label makes the
                // kind, and pdffonts, which looks at the data, names the program's kind.
                const auto listedType = it == listed.end() ? kListedTypes.end() : kListedTypes.find(it->second.Type);
                const bool mislabelled =
                    font->GetEmbeddedFontStream() &&
                    ((font->GetFontType() == Type1C && !ProgramMismatch(*font, TrueType)) ||
                     (font->IsCIDFont() && listedType != kListedTypes.end() && listedType->second != UnknowType &&
                      !ProgramMismatch(*font, listedType->second) &&
                      (ProgramMismatch(*font, font->GetFontType()) || font->GetFontType() == CIDType0)));
                if (const char* bad = ProgramMismatch(*font, font->GetFontType()); bad && !mislabelled)
                    mismatches.insert(where + ": program " + bad);
                if (font->GetEmbeddedFontStream())
                    ++counts.Programs;
                if (qpdf && number && !font->IsCIDFont()) {
                    TqvPDBaseObject* q = qpdf->Objects.GetObject(number);
                    if (q && q->IsDict())
                        CheckWidths(static_cast<TqvPD8bitFont&>(*font), static_cast<TqvPDDictionary*>(q), counts, where);
                }
                if (it == listed.end())
                    continue;
                ++counts.Listed;
                const TListedFont& want = it->second;
                auto type = kListedTypes.find(want.Type);
                if (type == kListedTypes.end()) {
                    mismatches.insert(where + ": pdffonts type " + want.Type);
                    continue;
                }
                if (font->GetFontType() != type->second && !(mislabelled && (type->second == TrueType || font->IsCIDFont())))
                    mismatches.insert(where + ": type " + std::to_string(font->GetFontType()) + ", pdffonts " + want.Type);
                if (font->GetFontType() != Type3 && (font->GetEmbeddingType() != etNone) != want.Emb)
                    mismatches.insert(where + ": embedding " + std::to_string(font->GetEmbeddingType()));
                if (type->second == UnknowType)
                    continue;
                // pdffonts judges a composite font by its Type 0 name, we by the descendant's.
                const bool tagged = font->GetName().size() > 6 && font->GetName()[6] == '+';
                if (want.Emb && font->GetFontType() != Type3 && (!font->IsCIDFont() || tagged) &&
                    (font->GetEmbeddingType() == etSubset) != want.Sub)
                    mismatches.insert(where + ": subset " + std::to_string(font->GetEmbeddingType()));
                // pdffonts counts ToUnicode streams; a composite font's /ToUnicode named
                // /Identity-H is the identity map to us, as to the peers' text extraction.
                TqvPDBaseObject* named = dict && dict->IsDict() ? static_cast<TqvPDDictionary*>(dict)->LookUp("ToUnicode")
                                                                : nullptr;
                const bool identityName = font->IsCIDFont() && named && named->IsName() &&
                                          (static_cast<TqvPDName*>(named)->GetValue() == "Identity-H" ||
                                           static_cast<TqvPDName*>(named)->GetValue() == "Identity-V");
                if ((font->GetToUnicode() != nullptr) != (want.Uni || identityName))
                    mismatches.insert(where + ": ToUnicode " + std::to_string(font->GetToUnicode() != nullptr));
            }
        }
    }
    for (const std::string& m : mismatches)
        ADD_FAILURE() << m;
    std::cout << "fonts " << counts.Fonts << ", listed by pdffonts " << counts.Listed << ", widths checked "
              << counts.WidthsChecked << ", with ToUnicode " << counts.ToUnicode << ", programs " << counts.Programs << ", composite "
              << counts.Composite << "\n";
    EXPECT_GT(counts.Listed, 50);
    EXPECT_GT(counts.WidthsChecked, 50);
    EXPECT_GT(counts.Composite, 20);
}
