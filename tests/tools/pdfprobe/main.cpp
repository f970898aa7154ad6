// Test driver for the corpus tests: opens each file through the document facade, resolves every
// object its cross-reference table lists and prints one JSON object per file on its own line.
//
//   pdfprobe [--password PW] [--streams] [--list] [--pages] [--text] [--annots] [--fields] [--signatures] FILE...
//   pdfprobe [--password PW] [--touch N]... (--save OUT | --save-incremental OUT) FILE
//   pdfprobe [--password PW] --edit OP... [--save OUT] FILE
//
// Fields: file, ok, error (when not ok), encrypted (the trailer names /Encrypt, also when the file
// was refused), objects (objects resolved), missing (numbers
// listed by the table that gave no object), pages (the page tree's count, when ok), own_error
// (when not ok: true when the failure is one of the toolkit's own exceptions). --list adds numbers (every object resolved);
// --streams adds streams: per stream object obj, gen, length and md5 of the decoded data, or error.
// --pages adds page_info: per page mediabox and cropbox (four numbers as the file gives them
// after inheritance, null when the page has none) and rotate.
// --annots adds annots: per annotation of /Annots, in page order, page, subtype, rect (/Rect as
// stored), flags (/F), ap (an appearance is found), contents (UTF-8), and color and border when
// the annotation has /C or /BS, as the annotation classes read them; per kind, when present: line
// (/L), vertices (/Vertices), inklist (/InkList, one array per stroke), quadpoints (/QuadPoints),
// all as stored; interior (/IC), action ({type: /S, and uri, page (1-based) or file}) and file
// (the attachment's file name), as the classes read them.
// --fields adds fields: per form field of the catalog name (qualified), type, kind, value (UTF-8),
// flags, and for choice fields options ([export, display] per option).
// --signatures adds signatures: per signed signature field field, subfilter, signer, signed_at (ISO
// 8601 from /M), valid and covers_whole_file.
// --text adds text: the exported text of every page (lines ending in a line feed, pages separated
// by a form feed), UTF-8.
// --save writes the document in full to OUT through the facade, --save-incremental appends an
// update to a copy of FILE (after --touch has marked objects N changed); both add saved (true, or the error text).
// --edit OP (repeatable) edits pages through the facade before the save, in order: stitch:TO:FROM,
// side:TO:FROM, insert:AFTER:OTHER.pdf[:FIRST:COUNT], thumb:PAGE:W:H:RGBFILE,
// trans:PAGE:EFFECT:SECONDS (EFFECT a number 0..16 or a name such as WipeTopToBottom), fdf:OUT.fdf;
// adds edits (the number of operations done) and, with fdf, fdf (true, or false when not written, then
// with fdf_error, the reason).
// A malformed operation fails the file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "authoring/PDAction.h"
#include "authoring/PDAnnot.h"
#include "authoring/PDAppearanceStream.h"
#include "authoring/PDDestination.h"
#include "authoring/PDFileAttachmentAnnot.h"
#include "authoring/PDLineAnnot.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDDocument.h"
#include "core/PDModelException.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "core/PDXRef.h"
#include "core/Utils/qvMethods.h"
#include "filters/CryptStream.h"
#include "fonts/PDFont.h"
#include "tests/tools/FileEncryption.h"
#include "graphics/PDPage.h"
#include "graphics/PDTextExportDev.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/RtlStreams.h"
#include "tests/tools/FormsJson.h"
#include "tests/tools/JsonText.h"

namespace {

using namespace qv;

using qvtool::JsonText;

// A string that need not be text (a URI, a file name) as UTF-8: UTF-8, as the authoring
// stores a URI given to it, stays; a byte-order mark, or bytes that are no UTF-8, are read by
// the rules for text strings (UTF-16BE or UTF-8 after the mark, else PDFDocEncoding).
std::string StringValueText(const AnsiString& Bytes)
{
    const bool marked = Bytes.rfind("\xFE\xFF", 0) == 0 || Bytes.rfind("\xEF\xBB\xBF", 0) == 0;
    bool utf8 = !marked;
    for (size_t i = 0; utf8 && i < Bytes.size(); ++i) {
        uint32_t code = 0;
        if (static_cast<unsigned char>(Bytes[i]) < 0x80)
            continue;
        const size_t n = qvtool::Utf8SequenceAt(Bytes, i, code);
        utf8 = n > 0;
        i += n > 0 ? n - 1 : 0;
    }
    return utf8 ? Bytes : WideToUtf8(PDFTextBytesToWide(Bytes));
}

std::string NumberList(const std::vector<uint32_t>& Numbers)
{
    std::string out = "[";
    for (size_t i = 0; i < Numbers.size(); ++i)
        out += (i ? "," : "") + std::to_string(Numbers[i]);
    return out + "]";
}

struct Options {
    std::string password;
    bool streams = false;
    bool list = false;
    std::string saveTo;
    bool incremental = false;
    std::vector<uint32_t> touch;
    bool pages = false;
    bool text = false;
    bool annots = false;
    bool fields = false;
    bool signatures = false;
    std::vector<std::string> edits;
    bool fonts = false;
    bool embedFonts = false;
    std::string saveFiles;
};

// The fonts of every page as the font classes read them.
std::string FontsJson(TqvPDDocument& Doc)
{
    std::string out = ",\"fonts\":[";
    bool first = true;
    for (int p = 1; p <= Doc.GetPageCount(); ++p)
        for (TqvPDFont* f : Doc.GetFontList(p)) {
            std::string type;
            if (auto* d = f->GetBaseObject() && f->GetBaseObject()->IsDict()
                              ? static_cast<TqvPDDictionary*>(f->GetBaseObject())
                              : nullptr)
                if (TqvPDBaseObject* sub = d->LookUp("Subtype"); sub && sub->IsName())
                    type = static_cast<TqvPDName*>(sub)->GetValue();
            out += std::string(first ? "" : ",") + "{\"page\":" + std::to_string(p) + ",\"tag\":" + JsonText(f->GetTag()) +
                   ",\"name\":" + JsonText(f->GetName()) + ",\"type\":" + JsonText(type) +
                   ",\"embedded\":" + (f->GetEmbeddedFontStream() ? "true" : "false") + "}";
            first = false;
        }
    return out + "]";
}

class ExBadEdit : public std::runtime_error {
public:
    explicit ExBadEdit(const std::string& Op) : std::runtime_error("bad edit: " + Op) {}
};

std::vector<std::string> SplitColons(const std::string& S)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = S.find(':', from);
        parts.push_back(S.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

// Parts From..To joined again: a file name may hold colons of its own.
std::string Joined(const std::vector<std::string>& Parts, size_t From, size_t To)
{
    std::string out;
    for (size_t i = From; i < To; ++i)
        out += (i > From ? ":" : "") + Parts[i];
    return out;
}

bool ToInt(const std::string& S, int& Out)
{
    if (S.empty())
        return false;
    char* end = nullptr;
    const long v = std::strtol(S.c_str(), &end, 10);
    if (*end || v < -1000000000L || v > 1000000000L)
        return false;
    Out = static_cast<int>(v);
    return true;
}

bool ToDouble(const std::string& S, double& Out)
{
    if (S.empty())
        return false;
    char* end = nullptr;
    Out = std::strtod(S.c_str(), &end);
    return !*end;
}

const char* const kEffectNames[] = {
    "None", "SplitHorizontalInward", "SplitHorizontalOutward", "SplitVerticalInward", "SplitVerticalOutward",
    "BlindsHorizontal", "BlindsVertical", "BoxInward", "BoxOutward", "WipeLeftToRight", "WipeBottomToTop",
    "WipeRightToLeft", "WipeTopToBottom", "Dissolve", "GlitterLeftToRight", "GlitterTopToBottom",
    "GlitterTopLeftToBottomRight"};

bool ToEffect(const std::string& S, TqvPDTransitionEffect& Out)
{
    int n = -1;
    if (!ToInt(S, n)) {
        const std::string name = S.rfind("te", 0) == 0 ? S.substr(2) : S;
        for (int i = 0; i < 17; ++i)
            if (name == kEffectNames[i])
                n = i;
    }
    if (n < 0 || n > 16)
        return false;
    Out = static_cast<TqvPDTransitionEffect>(n);
    return true;
}

// Applies the edits in order; answers how many were done. Sources of insertions are kept in
// Keep until the document is saved.
int ApplyEdits(TqvPDDocument& Doc, const std::vector<std::string>& Edits,
               std::vector<std::unique_ptr<TqvPDDocument>>& Keep, const std::string& Password, std::string& Fdf)
{
    int done = 0;
    for (const std::string& op : Edits) {
        const std::vector<std::string> p = SplitColons(op);
        int a = 0, b = 0;
        if ((p[0] == "stitch" || p[0] == "side") && p.size() == 3 && ToInt(p[1], a) && ToInt(p[2], b)) {
            if (a < 1 || a > Doc.GetPageCount() || b < 1 || b > Doc.GetPageCount())
                continue;
            if (p[0] == "stitch")
                Doc.Stitch(a, b);
            else
                Doc.StitchPagesSideBySide(a, b);
            ++done;
        } else if (p[0] == "insert" && p.size() >= 3 && ToInt(p[1], a)) {
            int first = 1, count = -1;
            std::string file;
            if (p.size() >= 5 && ToInt(p[p.size() - 2], first) && ToInt(p[p.size() - 1], count)) {
                file = Joined(p, 2, p.size() - 2);
            } else {
                first = 1;
                file = Joined(p, 2, p.size());
            }
            auto source = std::make_unique<TqvPDDocument>();
            source->SetPassword(Password);
            source->LoadDocument(file);
            if (count < 0)
                count = source->GetPageCount() - first + 1;
            const int before = Doc.GetPageCount();
            Doc.InsertPages(a, source.get(), first, count, InsertAll);
            Keep.push_back(std::move(source));
            done += Doc.GetPageCount() != before;
        } else if (p[0] == "thumb" && p.size() >= 5 && ToInt(p[1], a)) {
            double w = 0, h = 0;
            const std::string file = Joined(p, 4, p.size());
            if (!ToDouble(p[2], w) || !ToDouble(p[3], h))
                throw ExBadEdit(op);
            TqvPDPage* page = a >= 1 && a <= Doc.GetPageCount() ? Doc.GetPage(a) : nullptr;
            TFileStream data(file, TFileMode::fmOpenRead);
            done += page && page->AddThumbnail(&data, w, h);
        } else if (p[0] == "trans" && p.size() == 4 && ToInt(p[1], a)) {
            TqvPDTransitionEffect effect;
            double seconds = 0;
            if (!ToEffect(p[2], effect) || !ToDouble(p[3], seconds))
                throw ExBadEdit(op);
            if (TqvPDPage* page = a >= 1 && a <= Doc.GetPageCount() ? Doc.GetPage(a) : nullptr) {
                page->SetPageTransitionEffect(static_cast<float>(seconds), effect);
                ++done;
            }
        } else if (p[0] == "fdf" && p.size() >= 2) {
            const std::string file = Joined(p, 1, p.size());
            // A failure is the system's own message, given beside the false.
            try {
                const bool written = Doc.ExportToFDF(file);
                Fdf = written ? "true" : "false";
                done += written;
            } catch (const std::exception& e) {
                Fdf = "false,\"fdf_error\":" + JsonText(e.what());
            }
        } else {
            throw ExBadEdit(op);
        }
    }
    return done;
}

std::string Number(double V)
{
    return qvtool::JsonNumber(V, 17);
}

std::string BoxJson(TqvPDRect* Box)
{
    if (!Box)
        return "null";
    return "[" + Number(Box->GetLeft()) + "," + Number(Box->GetTop()) + "," + Number(Box->GetRight()) + "," +
           Number(Box->GetBottom()) + "]";
}

// "page_info" of a loaded document.
std::string PageInfoJson(TqvPDDocument& Doc)
{
    std::string out = ",\"page_info\":[";
    for (int i = 1; i <= Doc.GetPageCount(); ++i) {
        TqvPDPage* page = Doc.GetPage(i);
        out += i > 1 ? "," : "";
        // Built apart, so that a page failing half-way still gives one whole entry.
        std::string entry;
        try {
            entry = "{\"mediabox\":" + BoxJson(page->GetMediabox());
            entry += ",\"cropbox\":" + BoxJson(page->GetCropbox());
            entry += ",\"rotate\":" + std::to_string(page->GetRotate()) + "}";
        } catch (const std::exception& e) {
            entry = "{\"error\":" + JsonText(e.what()) + "}";
        }
        out += entry;
    }
    return out + "]";
}

// The numbers of an array as stored (entries that are no number as 0).
std::string NumberArray(TqvPDBaseObject* Obj)
{
    std::string out = "[";
    auto* a = static_cast<TqvPDArray*>(Obj);
    for (int k = 0; k < a->GetLength(); ++k) {
        TqvPDBaseObject* v = a->Get(k);
        out += (k ? "," : "") + Number(v && v->IsNumber() ? v->GetNumberValue() : 0);
    }
    return out + "]";
}

// The per-kind fields of one annotation.
std::string AnnotKindFields(TqvPDDocument& Doc, TqvPDPage* Page, TqvPDDictionary* A)
{
    std::string out;
    auto arrayAt = [&](const char* Key) -> TqvPDBaseObject* {
        TqvPDBaseObject* v = A->LookUp(Key);
        return v && v->IsArray() ? v : nullptr;
    };
    if (TqvPDBaseObject* l = arrayAt("L"))
        out += ",\"line\":" + NumberArray(l);
    if (TqvPDBaseObject* v = arrayAt("Vertices"))
        out += ",\"vertices\":" + NumberArray(v);
    if (TqvPDBaseObject* ink = arrayAt("InkList")) {
        out += ",\"inklist\":[";
        auto* strokes = static_cast<TqvPDArray*>(ink);
        for (int k = 0; k < strokes->GetLength(); ++k) {
            TqvPDBaseObject* stroke = strokes->Get(k);
            out += (k ? "," : "") + (stroke && stroke->IsArray() ? NumberArray(stroke) : std::string("[]"));
        }
        out += "]";
    }
    if (TqvPDBaseObject* q = arrayAt("QuadPoints"))
        out += ",\"quadpoints\":" + NumberArray(q);
    if (arrayAt("IC")) {
        TqvPDColorValue ic;
        ReadInteriorColor(A, ic);
        out += ",\"interior\":[" + Number(ic.Values[0]) + "," + Number(ic.Values[1]) + "," + Number(ic.Values[2]) + "]";
    }
    if (TqvPDBaseObject* a = A->LookUp("A"); a && a->IsDict()) {
        TqvPDBaseObject* s = static_cast<TqvPDDictionary*>(a)->LookUp("S");
        out += ",\"action\":{\"type\":" + JsonText(s && s->IsName() ? static_cast<TqvPDName*>(s)->GetValue() : "");
        // An action that cannot be read leaves the type alone; the annotation's own fields stay.
        std::unique_ptr<TqvPDAction> action;
        try {
            action = TqvPDAction::MakeAction(&Doc, Page, a);
            if (action)
                action->GetActionType();
        } catch (const std::exception&) {
            action.reset();
        }
        std::string extra;
        try {
            if (action) {
                const TqvPDActionType type = action->GetActionType();
                if (type == actionURI) {
                    extra += ",\"uri\":" + JsonText(StringValueText(action->GetURI()));
                } else if (type == actionGoTo) {
                    TqvPDDestination* d = action->GetDestination();
                    TqvPDElement* target = d ? d->GetPage() : nullptr;
                    int number = 0;
                    for (int p = 1; target && p <= Doc.GetPageCount() && !number; ++p)
                        if (Doc.GetPage(p) == target)
                            number = p;
                    extra += ",\"page\":" + std::to_string(number);
                } else if (type == actionGoToR || type == actionLaunch || type == actionGoToE) {
                    extra += ",\"file\":" + JsonText(StringValueText(action->GetFileName()));
                }
            }
        } catch (const std::exception&) {
            extra.clear();
        }
        out += extra;
        out += "}";
    }
    if (TqvPDBaseObject* sub = A->LookUp("Subtype"); sub && sub->IsName() &&
                                                      static_cast<TqvPDName*>(sub)->GetValue() == "FileAttachment") {
        TqvPDFileAttachmentAnnot attachment(&Doc, Page, A);
        out += ",\"file\":" + JsonText(WideToUtf8(AnsiToWide(attachment.GetFileName())));
    }
    return out;
}

// "annots" of a loaded document: every annotation dictionary of every page's /Annots (an
// indirect one listed twice once).
std::string AnnotsJson(TqvPDDocument& Doc)
{
    std::string out = ",\"annots\":[";
    bool first = true;
    for (int p = 1; p <= Doc.GetPageCount(); ++p) {
        TqvPDPage* page = Doc.GetPage(p);
        TqvPDDictionary* dict = page ? page->PageDict() : nullptr;
        TqvPDBaseObject* list = dict ? dict->LookUp("Annots") : nullptr;
        if (!list || !list->IsArray())
            continue;
        auto* annots = static_cast<TqvPDArray*>(list);
        std::vector<uint32_t> seen;
        for (int i = 0; i < annots->GetLength(); ++i) {
            TqvPDBaseObject* obj = annots->Get(i);
            if (!obj || !obj->IsDict())
                continue;
            if (!obj->IsDirect()) {
                if (std::find(seen.begin(), seen.end(), obj->GetObjNumber()) != seen.end())
                    continue;
                seen.push_back(obj->GetObjNumber());
            }
            auto* a = static_cast<TqvPDDictionary*>(obj);
            std::string entry;
            try {
                TqvPDAnnot annot(&Doc, page, a);
                TqvPDBaseObject* sub = a->LookUp("Subtype");
                entry = "{\"page\":" + std::to_string(p) + ",\"subtype\":" +
                        JsonText(sub && sub->IsName() ? static_cast<TqvPDName*>(sub)->GetValue() : "");
                std::string rect = "null";
                if (TqvPDBaseObject* r = a->LookUp("Rect"); r && r->IsArray()) {
                    rect = "[";
                    for (int k = 0; k < static_cast<TqvPDArray*>(r)->GetLength(); ++k) {
                        TqvPDBaseObject* v = static_cast<TqvPDArray*>(r)->Get(k);
                        rect += (k ? "," : "") + Number(v && v->IsNumber() ? v->GetNumberValue() : 0);
                    }
                    rect += "]";
                }
                TqvPDBaseObject* f = a->LookUp("F");
                entry += ",\"rect\":" + rect + ",\"flags\":" +
                         std::to_string(f && f->IsInteger() ? static_cast<TqvPDInteger*>(f)->GetValue() : 0);
                TqvPDAppearanceStream* ap = annot.GetNormalAP();
                // The file's own appearance: one drawn from /MK for a widget without any is not listed.
                entry += std::string(",\"ap\":") + (ap && a->LookUp("AP") && ap->GetFormXObject() ? "true" : "false");
                entry += ",\"contents\":" + JsonText(WideToUtf8(PDTextOf(a->LookUp("Contents"))));
                if (a->LookUp("C")) {
                    const TqvPDColorValue c = annot.GetColor();
                    entry += ",\"color\":[" + Number(c.Values[0]) + "," + Number(c.Values[1]) + "," +
                             Number(c.Values[2]) + "]";
                }
                if (a->LookUp("BS")) {
                    static const char* const styles[] = {"S", "D", "B", "I", "U"};
                    entry += ",\"border\":{\"style\":\"" + std::string(styles[annot.GetBorderStyle()]) +
                             "\",\"width\":" + Number(annot.GetBorderWidth()) + "}";
                }
                entry += AnnotKindFields(Doc, page, a);
                entry += "}";
            } catch (const std::exception& e) {
                entry = "{\"page\":" + std::to_string(p) + ",\"error\":" + JsonText(e.what()) + "}";
            }
            out += (first ? "" : ",") + entry;
            first = false;
        }
    }
    return out + "]";
}

// Pages whose display fails give no text of their own.
std::string DocumentText(TqvPDDocument& Doc)
{
    WideString text;
    for (int p = 1; p <= Doc.GetPageCount(); ++p) {
        if (p > 1)
            text += u'\f';
        TqvWideStringList lines;
        try {
            // Through the facade's entry point, as the components extract text: what the page
            // loaded is released once its text is out.
            TqvTextExport dev(&lines, false);
            Doc.DisplayPage(&dev, p, 72, 72, 0, true, false, false, false);
        } catch (const PDModelException::ExFileChanged&) {
            // No page of a file changed under the document is its own.
            throw;
        } catch (const std::exception&) {
        }
        for (int64_t i = 0; i < lines.GetCount(); ++i)
            text += lines.GetString(i) + u'\n';
    }
    return WideToUtf8(text);
}

std::string StreamEntry(TqvPDStream* Stream, uint32_t Number)
{
    std::string out = "{\"obj\":" + std::to_string(Number) + ",\"gen\":" + std::to_string(Stream->GetGenNumber());
    try {
        const Bytes data = Stream->ReadAll();
        const MD5Digest digest = TqvCryptStream::MD5(data.data(), data.size());
        static const char hex[] = "0123456789abcdef";
        std::string md5;
        for (uint8_t b : digest) {
            md5.push_back(hex[b >> 4]);
            md5.push_back(hex[b & 15]);
        }
        out += ",\"length\":" + std::to_string(data.size()) + ",\"md5\":\"" + md5 + "\"";
    } catch (const std::exception& e) {
        out += ",\"error\":" + JsonText(e.what());
    }
    return out + "}";
}

void Probe(const std::string& File, const Options& Opt)
{
    std::string line = "{\"file\":" + JsonText(File);
    bool ok = true;
    std::string error;
    bool ownError = false;
    int objects = 0;
    std::vector<uint32_t> resolved, missing;
    std::vector<std::string> streams;
    bool encrypted = false;
    std::string saved;
    if (!Opt.saveTo.empty())
        saved = "false";
    std::string pages;
    std::string edits, fdf;
    // Sources of inserted pages live until the save is done.
    std::vector<std::unique_ptr<TqvPDDocument>> sources;
    try {
        TqvPDDocument doc;
        doc.SetPassword(Opt.password);
        doc.LoadDocument(File);
        TqvPDBaseDoc& core = *doc.GetBaseDoc();
        encrypted = core.GetIsEncrypted();
        for (uint32_t n : core.GetXRef()->GetObjectNumbers()) {
            TqvPDBaseObject* obj = core.GetObject(n);
            if (!obj) {
                missing.push_back(n);
                continue;
            }
            ++objects;
            resolved.push_back(n);
            if (Opt.streams && obj->IsStream())
                streams.push_back(StreamEntry(static_cast<TqvPDStream*>(obj), n));
        }
        pages = ",\"pages\":" + std::to_string(doc.GetPageCount());
        if (Opt.pages)
            pages += PageInfoJson(doc);
        if (Opt.text)
            pages += ",\"text\":" + JsonText(DocumentText(doc));
        if (Opt.annots)
            pages += AnnotsJson(doc);
        if (Opt.fields)
            pages += qvtool::FieldsJson(doc);
        if (Opt.signatures)
            pages += qvtool::SignaturesJson(doc);
        if (Opt.fonts)
            pages += FontsJson(doc);
        if (!Opt.saveFiles.empty()) {
            std::vector<AnsiString> names = doc.SaveEmbeddedFiles(Opt.saveFiles);
            for (const AnsiString& n : doc.SaveAttachments(Opt.saveFiles))
                names.push_back(n);
            pages += ",\"files\":[";
            for (size_t i = 0; i < names.size(); ++i)
                pages += (i ? "," : "") + JsonText(names[i]);
            pages += "]";
        }
        if (Opt.embedFonts)
            pages += ",\"embedded_fonts\":" + std::to_string(doc.EmbedUsedTrueTypeFonts());
        if (!Opt.edits.empty())
            edits = ",\"edits\":" + std::to_string(ApplyEdits(doc, Opt.edits, sources, Opt.password, fdf));
        if (!Opt.saveTo.empty()) {
            try {
                for (uint32_t n : Opt.touch)
                    if (TqvPDBaseObject* obj = core.GetObject(n))
                        obj->SetIsChanged(true);
                TqvPDSaveFlags flags;
                flags.Incremental = Opt.incremental;
                flags.Full = !Opt.incremental;
                doc.SaveDocument(Opt.saveTo, flags);
                saved = "true";
            } catch (const std::exception& e) {
                saved = JsonText(e.what());
            }
        }
    } catch (const EDolvrin& e) {
        ok = false;
        ownError = true;
        error = e.what();
    } catch (const std::exception& e) {
        ok = false;
        error = e.what();
    }
    // A refused file (wrong password, a handler we do not have) is encrypted all the same.
    if (!ok)
        encrypted = qvtool::FileIsEncrypted(File, Opt.password);
    if (!saved.empty())
        line += ",\"saved\":" + saved;
    line += std::string(",\"ok\":") + (ok ? "true" : "false");
    if (!ok)
        line += ",\"error\":" + JsonText(error) + ",\"own_error\":" + (ownError ? "true" : "false");
    line += std::string(",\"encrypted\":") + (encrypted ? "true" : "false");
    line += ",\"objects\":" + std::to_string(objects);
    line += ",\"missing\":" + NumberList(missing);
    if (Opt.list)
        line += ",\"numbers\":" + NumberList(resolved);
    line += pages;
    line += edits;
    if (!fdf.empty())
        line += ",\"fdf\":" + fdf;
    if (Opt.streams) {
        line += ",\"streams\":[";
        for (size_t i = 0; i < streams.size(); ++i)
            line += (i ? "," : "") + streams[i];
        line += "]";
    }
    line += "}\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    Options opt;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--password" && i + 1 < argc) {
            opt.password = argv[++i];
        } else if (arg == "--streams") {
            opt.streams = true;
        } else if (arg == "--list") {
            opt.list = true;
        } else if ((arg == "--save" || arg == "--save-incremental") && i + 1 < argc) {
            opt.saveTo = argv[++i];
            opt.incremental = arg == "--save-incremental";
        } else if (arg == "--touch" && i + 1 < argc) {
            opt.touch.push_back(static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10)));
        } else if (arg == "--edit" && i + 1 < argc) {
            opt.edits.push_back(argv[++i]);
        } else if (arg == "--pages") {
            opt.pages = true;
        } else if (arg == "--annots") {
            opt.annots = true;
        } else if (arg == "--fields") {
            opt.fields = true;
        } else if (arg == "--signatures") {
            opt.signatures = true;
        } else if (arg == "--text") {
            opt.text = true;
        } else if (arg == "--fonts") {
            opt.fonts = true;
        } else if (arg == "--embed-fonts") {
            opt.embedFonts = true;
        } else if (arg == "--save-files" && i + 1 < argc) {
            opt.saveFiles = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            std::fputs("usage: pdfprobe [--password PW] [--streams] [--list] [--pages] [--annots] [--fields] [--signatures] [--text] [--fonts] [--embed-fonts] [--save-files DIR] [--touch N]... [--edit OP]... [--save OUT | --save-incremental OUT] FILE...\n", stdout);
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            std::fprintf(stderr, "pdfprobe: unknown option %s\n", arg.c_str());
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    if ((!opt.saveTo.empty() || !opt.edits.empty()) && files.size() != 1) {
        std::fputs("pdfprobe: --save, --save-incremental and --edit take one input file\n", stderr);
        return 2;
    }
    if (files.empty()) {
        std::fputs("usage: pdfprobe [--password PW] [--streams] [--list] [--pages] [--annots] [--fields] [--signatures] [--text] [--fonts] [--embed-fonts] [--save-files DIR] [--touch N]... [--edit OP]... [--save OUT | --save-incremental OUT] FILE...\n", stderr);
        return 2;
    }
    for (const std::string& file : files)
        Probe(file, opt);
    return 0;
}
