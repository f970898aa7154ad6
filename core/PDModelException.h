// Exceptions of the PDF model and the file layer, each with one fixed text.
#pragma once

#include <stdexcept>
#include <string>

namespace qv {

// Base of every exception the toolkit raises on purpose.
class EDolvrin : public std::runtime_error {
public:
    explicit EDolvrin(const std::string& Message) : std::runtime_error(Message) {}
};

#define QV_DECLARE_EXCEPTION(Name, Base, Text)                                 \
    class Name : public Base {                                                 \
    public:                                                                    \
        Name() : Base(Text) {}                                                 \
        explicit Name(const std::string& Message) : Base(Message) {}           \
    }

namespace PDModelException {
QV_DECLARE_EXCEPTION(ExFileNotFound, EDolvrin, "File Not Found");
QV_DECLARE_EXCEPTION(ExFileOpenError, EDolvrin, "File Open error");
QV_DECLARE_EXCEPTION(ExFileCreateError, EDolvrin, "Error occured when creating the File");
QV_DECLARE_EXCEPTION(ExInvalidPDFFile, EDolvrin, "Invalid PDF Document");
QV_DECLARE_EXCEPTION(ExBadRootObj, EDolvrin, "Catalog not found");
QV_DECLARE_EXCEPTION(ExNoPageTreeObj, EDolvrin, "No Page Entry in Catalog");
QV_DECLARE_EXCEPTION(ExInvalidPassword, EDolvrin, "Invalid password");
QV_DECLARE_EXCEPTION(ExPasswordRequired, EDolvrin, "Encrypted PDF: Password required for loading");
QV_DECLARE_EXCEPTION(ExBadPage, EDolvrin, "Bad Page object");
QV_DECLARE_EXCEPTION(ExBadAction, EDolvrin, "Bad Action object");
QV_DECLARE_EXCEPTION(ExBadAnnot, EDolvrin, "Bad Annotation object");
// A document action other than the open action must be a script.
QV_DECLARE_EXCEPTION(ExJavaScriptActionRequired, EDolvrin, "Java Script Action required");
// Encryption that this handler cannot open (other handlers, AES-256): never a password problem.
QV_DECLARE_EXCEPTION(ExUnsupportedEncryption, EDolvrin, "Unsupported encryption");
// Another program changed the file a document reads after it was opened (raised with the file's
// name after this text): what the document would read from it now is not the file it loaded.
QV_DECLARE_EXCEPTION(ExFileChanged, EDolvrin, "File changed while it was open");
// A save released the document's objects: it must be loaded again before it is saved again.
QV_DECLARE_EXCEPTION(ExDocumentSaved, EDolvrin, "Document already saved: load it again before saving it again");
} // namespace PDModelException


} // namespace qv
