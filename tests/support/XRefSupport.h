// Helpers for tests of the cross-reference table and the document core: PDF files built in
// memory with exact offsets, documents loaded from bytes, and qpdf's view of a file's objects.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/PDBaseDoc.h"
#include "support/PDObjectsSupport.h"

namespace qvtest {

// Builds a file object by object; Offset tells where each object was put.
class PdfBuilder {
public:
    explicit PdfBuilder(const std::string& Header = "%PDF-1.5\n");
    // Appends "N G obj\n<Body>\nendobj\n" and records its offset.
    void Object(int Num, const std::string& Body, int Gen = 0);
    // Appends raw bytes.
    void Raw(const std::string& Bytes) { FData += Bytes; }
    // A classic table with one subsection 0..highest (objects never added are free; objects keep
    // the generation they were added with), the trailer
    // "<< /Size N <TrailerBody> >>", startxref and %%EOF. Answers the table's offset.
    size_t ClassicTable(const std::string& TrailerBody);
    // A cross-reference stream object Num (W [1 4 2], uncompressed) listing every object added
    // plus the compressed ones given (number -> stream number, index). Answers its offset.
    size_t XRefStream(int Num, const std::string& DictExtra, const std::map<int, std::pair<int, int>>& Compressed = {});
    // "startxref\n<Offset>\n%%EOF\n".
    void StartXref(size_t Offset);
    size_t Offset(int Num) const { return FOffsets.at(Num); }
    size_t Size() const { return FData.size(); }
    const std::string& Data() const { return FData; }

private:
    std::string FData;
    std::map<int, size_t> FOffsets;
    std::map<int, int> FGens;
};

// Objects 1 (catalog) and 2 (empty page tree): the smallest file a document core accepts.
void CatalogAndPages(PdfBuilder& B);

// An object stream body ("<< /Type /ObjStm /N .. /First .. /Length .. >> stream ... endstream")
// holding the objects given in order; APad puts bytes before the first object.
std::string ObjStmBody(const std::vector<std::pair<int, std::string>>& Objects, const std::string& APad = "");

// A document core loaded from bytes; the bytes live as long as the document.
struct LoadedDoc {
    std::unique_ptr<qv::TMemoryStream> Data;
    std::unique_ptr<qv::TqvPDBaseDoc> Doc;
};
// Loads the bytes (exceptions of the load pass through).
LoadedDoc LoadPdf(const std::string& Bytes, const std::string& Password = "");

// The PDF text of an object (the write protocol, direct).
std::string Text(qv::TqvPDBaseObject* Obj);

// qpdf's objects of a file ("N G" -> value; streams by their dictionary) and its trailer; files
// with warnings are read too. Throws when qpdf cannot open the file.
struct QpdfView {
    std::map<std::string, JsonValue> Objects;
    std::map<std::string, bool> IsStream;
    JsonValue Trailer;
};
QpdfView QpdfRead(const std::string& Path, const std::string& Password = "");

// Whether an object equals qpdf's JSON value: same kinds, numbers, names, string bytes, references
// and, for containers, the same members; a stream is compared by its dictionary. Why tells
// the first difference.
bool SameAsQpdf(qv::TqvPDBaseObject* Obj, const JsonValue& Value, std::string& Why);

} // namespace qvtest
