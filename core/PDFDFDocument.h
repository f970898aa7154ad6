// Writes the values of a document's form fields as an FDF file: the header line, object 1 with the
// /FDF dictionary and its field list, a trailer naming object 1, and the end marker. No
// cross-reference table is written. The objects made for the file belong to no document, so
// nothing of the source document is written into it and no string is encrypted.
#pragma once

#include <memory>

#include "core/PDElement.h"

namespace qv {

class TMemoryStream;
class TqvPDArray;
class TqvPDDictionary;
class TqvPDXRef;
class TqvStream;

class TqvPDFDFDocument : public TqvPDElement {
public:
    // Writes to AStream at its position; AIsOwned hands the stream over.
    TqvPDFDFDocument(TqvPDElementDoc* AParentDoc, TqvStream* AStream, bool AIsOwned);
    // Creates (or replaces) the file FDFDocumentPath at the export, only once it is complete.
    TqvPDFDFDocument(TqvPDElementDoc* AParentDoc, const AnsiString& FDFDocumentPath);
    ~TqvPDFDFDocument() override;

    // Header, body, trailer and end marker; true. Failures are raised: ExFileCreateError when the
    // file cannot be created or written whole, anything of the page and field layers as it comes.
    bool ExportToFDFDocument();

    const AnsiString& GetHeader() const { return FHeader; }
    TqvPDDictionary* GetTrailer() const { return FTrailer.get(); }

private:
    void WriteHeader();
    void WriteBody();
    void WriteTrailer();
    void WriteEOF();
    // One entry per form field of every page, in page order; push buttons are left out.
    std::unique_ptr<TqvPDArray> GetFieldsArray();

    AnsiString FHeader;
    bool FIsOwned = false;
    std::unique_ptr<TqvPDDictionary> FTrailer;
    // Object 1; its /FDF entry is the body dictionary.
    std::unique_ptr<TqvPDDictionary> FRoot;
    TqvPDDictionary* FBody = nullptr;
    TqvStream* FStream = nullptr;
    // The file's bytes, written out whole at the end of the export.
    std::unique_ptr<TMemoryStream> FMemory;
    AnsiString FFileName;
    std::unique_ptr<TqvPDXRef> FXref;
};

} // namespace qv
