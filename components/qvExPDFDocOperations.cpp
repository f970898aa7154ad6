// Operations of the extended document component beyond pages: custom XMP properties, blank
// pages, annotations, attachments saved as new files, fonts, FDF export and stitching.
#include <climits>
#include <cstring>
#include <iterator>

#include "components/qvExPDFDoc.h"
#include "core/MemoryStream.h"
#include "core/PDDocument.h"
#include "core/PDFileSpec.h"
#include "core/PDRect.h"
#include "authoring/PDAction.h"
#include "authoring/PDAnnot.h"
#include "authoring/PDFileAttachmentAnnot.h"
#include "core/PDCatalog.h"
#include "core/PDPageTree.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/SafeFile.h"
#include "platform/base/XmlNodes.h"

namespace qv {

namespace {

// Used both by the default packet and by the rdf:RDF element that XMPWithProperty adds, so the two
// declare the same namespace.
constexpr const char* kRdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr const char* kIXNamespace = "http://ns.adobe.com/iX/1.0/";

// An XML name without prefix: a letter, "_" or a byte of a multi-byte character first, then
// those, digits, "-" and ".".
bool IsXmlNCName(const std::string& S)
{
    // This also rejects the bare attribute "xmlns:", whose part after the colon is empty.
    if (S.empty())
        return false;
    for (size_t i = 0; i < S.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(S[i]);
        // The cast to unsigned char matters: with a signed char, bytes from 0x80 up would be
        // negative and fail the last test. A colon is in neither set, so a name that brings its
        // own prefix is refused.
        const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        // Digits, "-" and "." count only after the first position: "a1" passes, "1a" fails at i =
        // 0.
        if (!start && !(i > 0 && other))
            return false;
    }
    return true;
}

// Cuts at the first colon, so "rdf:RDF" gives "RDF"; a name without a colon comes back whole.
std::string LocalName(const std::string& Name)
{
    const size_t colon = Name.find(':');
    return colon == std::string::npos ? Name : Name.substr(colon + 1);
}

// The counterpart of LocalName: "rdf:RDF" gives "rdf" and "RDF" gives an empty string, which
// XMPWithProperty takes to mean that new elements need no prefix.
std::string PrefixOf(const std::string& Name)
{
    const size_t colon = Name.find(':');
    return colon == std::string::npos ? std::string() : Name.substr(0, colon);
}

// The first rdf:RDF element, depth first, under bounded work (packets are hostile).
TXmlNode FindRdf(TXmlNode Root)
{
    // Counts the nodes taken from the stack. Running out gives the same null node as finding
    // nothing, so the caller then adds an RDF element of its own.
    constexpr int kMaxVisits = 100000;
    std::vector<TXmlNode> stack{Root};
    for (int visits = 0; !stack.empty() && visits < kMaxVisits; ++visits) {
        TXmlNode n = stack.back();
        stack.pop_back();
        // Only the local name is compared, so the element is found under whatever prefix the
        // packet uses; its namespace is not checked.
        if (LocalName(n.NodeName()) == "RDF")
            return n;
        const std::vector<TXmlNode> children = n.Children();
        // Children go on in reverse so that the first child is on top and is visited next, which
        // keeps document order.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return {};
}

// Puts the length of the text into the xpacket header's bytes= attribute, if it has one; the
// count includes the digits written.
void UpdatePacketBytes(std::string& S)
{
    const size_t pi = S.find("<?xpacket");
    if (pi == std::string::npos)
        return;
    const size_t piEnd = S.find("?>", pi);
    size_t at = S.find("bytes=", pi);
    // A match past the header's "?>" belongs to the packet's content and must not be touched. The
    // last test keeps the read of the quote at at + 6 inside the string.
    if (at == std::string::npos || (piEnd != std::string::npos && at > piEnd) || at + 6 >= S.size())
        return;
    const char quote = S[at + 6];
    // Without a quote there is no way to tell where the value ends, so the text stays unchanged.
    if (quote != '\'' && quote != '"')
        return;
    const size_t from = at + 7;
    const size_t to = S.find(quote, from);
    if (to == std::string::npos || (piEnd != std::string::npos && to > piEnd))
        return;
    size_t oldLen = to - from;
    // The digit count changes the length at most twice.
    for (int round = 0; round < 3; ++round) {
        // With an empty value and 998 bytes in all, round one writes 998 and the text grows to
        // 1001. Round two writes 1001 and makes it 1002. Round three writes 1002, the length stays
        // 1002 and the loop ends.
        const std::string count = std::to_string(S.size());
        S.replace(from, oldLen, count);
        if (std::to_string(S.size()) == count)
            break;
        // The next replace must cover exactly the digits just written, or it would leave some
        // behind or eat the closing quote.
        oldLen = count.size();
    }
}

} // namespace

// Built on the first call and kept for the rest of the program, so callers may hold the reference.
// It has an empty rdf:RDF for XMPWithProperty to fill, and its header carries no bytes= attribute.
const AnsiString& DefaultXMPPacket()
{
    static const AnsiString kPacket = std::string("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\r\n") +
                                      "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\r\n" + "<rdf:RDF xmlns:rdf='" +
                                      kRdfNamespace + "'\r\n" + "xmlns:iX='" + kIXNamespace + "'>\r\n" +
                                      "</rdf:RDF>\r\n" + "</x:xmpmeta>\r\n" + "<?xpacket end='w'?>\r\n";
    return kPacket;
}

// Parses the packet, finds or creates the RDF element and a matching description inside it,
// appends the property there and returns the new text. The caller's packet is not changed. Each
// call appends an element; an existing property of the same name is not looked for.
AnsiString XMPWithProperty(const AnsiString& Packet, const TqvXMPSchema& Schema, const std::string& Name,
                           const std::string& Value)
{
    const AnsiString& source = Packet.empty() ? DefaultXMPPacket() : Packet;
    TXmlDocument doc;
    if (!doc.LoadPacket(Bytes(source.begin(), source.end())))
        throw EXMLLoadError();
    // The name becomes part of an element name, so it is checked before the tree is changed. A
    // packet that does not load is reported ahead of a bad name.
    if (!IsXmlNCName(Name))
        throw EXMLNameError(Name);
    TXmlNode rdf = FindRdf(doc.DocumentElement());
    if (rdf.IsNull()) {
        // A packet without RDF gets one inside its root.
        TXmlNode root = doc.DocumentElement();
        rdf = root.AddChild("rdf:RDF", INT_MAX);
        rdf.SetAttribute("xmlns:rdf", kRdfNamespace);
    }
    // Read only once an RDF element is certain to exist, so that a new description matches its
    // parent: under "r:RDF" it becomes "r:Description".
    const std::string rdfPrefix = PrefixOf(rdf.NodeName());
    // A description that already declares the namespace takes the property under its prefix.
    TXmlNode target;
    // Schema.Prefix is only the default. If a description binds the same namespace to "foo", the
    // property is written as "foo:Name", because under another prefix it would not be declared
    // there.
    std::string prefix = Schema.Prefix;
    for (const TXmlNode& d : rdf.Children()) {
        // The break further down leaves only the attribute loop, so this test ends the outer one
        // and lets the first matching description win.
        if (!target.IsNull())
            break;
        if (LocalName(d.NodeName()) != "Description")
            continue;
        // Only prefixed declarations on the description itself count. A namespace declared further
        // up, or as the default namespace, leads to a new description with its own declaration.
        for (const auto& [attr, uri] : d.Attributes())
            if (attr.rfind("xmlns:", 0) == 0 && uri == Schema.NamespaceURI && IsXmlNCName(attr.substr(6))) {
                target = d;
                prefix = attr.substr(6);
                break;
            }
    }
    // The new description declares the schema's own prefix, the value that prefix still has when
    // the search found nothing.
    if (target.IsNull()) {
        target = rdf.AddChild(rdfPrefix.empty() ? "Description" : rdfPrefix + ":Description", INT_MAX);
        target.SetAttribute("about", "");
        target.SetAttribute(std::string("xmlns:") + Schema.Prefix, Schema.NamespaceURI);
    }
    TXmlNode property = target.AddChild(prefix + ":" + Name, INT_MAX);
    property.SetText(Value);
    std::string out = doc.Save();
    // The reader is lenient where the writer is not: a packet that would not load again is
    // refused as it came, never stored unreadable.
    TXmlDocument again;
    if (!again.LoadPacket(Bytes(out.begin(), out.end())))
        throw EXMLLoadError();
    // Comes last because the count must describe the final text.
    UpdatePacketBytes(out);
    return out;
}

// ---- The component's operations ----

void TqvExPDFDocument::SetXMLMetadata(const WideString& AXMLMetaData)
{
    // The lock is held until the method returns, as in the other operations that work on the
    // loaded document, so the check below still holds when the document is used.
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded())
        return;
    // Replaces the whole packet with the caller's text as UTF-8; unlike AddXMPProperty, nothing is
    // parsed or merged here.
    GetPDDocument()->SetXMPMetadata(WideToUtf8(AXMLMetaData));
}

// Reading, changing and storing the packet happen under one lock, so no other caller of the lock
// can change it in between. If XMPWithProperty throws, the store is never reached and the old
// packet stays.
void TqvExPDFDocument::AddXMPProperty(const TqvXMPSchema& Schema, const std::string& Name, const std::string& Value)
{
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded())
        return;
    TqvPDDocument& doc = *GetPDDocument();
    doc.SetXMPMetadata(XMPWithProperty(doc.GetXMPMetadata(), Schema, Name, Value));
}

// Takes no lock itself: it reads only its argument and a table, and AddXMPProperty locks before it
// touches the document.
void TqvExPDFDocument::AddCustomPDFInfo(const TqvCustomPDFInfo& CustomDocInfo)
{
    const int schema = static_cast<int>(CustomDocInfo.GetSchema());
    // The enum value indexes the table, so a value outside it is dropped silently instead of
    // reading past the end.
    if (schema < 0 || schema >= static_cast<int>(std::size(kCustomInfoSchemas)))
        return;
    AddXMPProperty(kCustomInfoSchemas[schema], WideToUtf8(CustomDocInfo.GetName()), WideToUtf8(CustomDocInfo.GetValue()));
}

namespace {

// The model action to write for a wrapper: a go-to action's prepared copy (kept in Prepared),
// else the wrapper's own; nullptr for a wrapper without one.
TqvPDAction* ActionToWrite(TqvCustomPDFDocument& Doc, TqvPDFAction* Action, std::unique_ptr<TqvPDAction>& Prepared)
{
    if (!Action || !Action->GetPDAction())
        return nullptr;
    // Prepared owns the copy, so the returned pointer lives only as long as the caller's
    // unique_ptr. Another call with the same Prepared destroys the earlier copy.
    Prepared = Doc.PrepareActionDestination(Action);
    return Prepared ? Prepared.get() : Action->GetPDAction();
}

} // namespace

void TqvExPDFDocument::AddDocumentLevelAction(const TqvPDFDocumentLevelAction& AAction)
{
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded())
        return;
    // Shared by both calls below. This works because the open action has been handed to AddAction
    // before the second call replaces the copy; the last copy dies on return.
    std::unique_ptr<TqvPDAction> prepared;
    if (TqvPDAction* open = ActionToWrite(*this, AAction.GetOpenAction(), prepared))
        GetPDDocument()->AddAction(open, atBeforeDocOpen);
    // The trigger is converted by number, so the component's enum and the model's must keep
    // matching values.
    if (TqvPDAction* more = ActionToWrite(*this, AAction.GetAdditionalAction(), prepared))
        GetPDDocument()->AddAction(more, static_cast<TqvDocActionTrigger>(AAction.GetTriggerType()));
}

void TqvExPDFDocument::AddPageLevelAction(const TqvPDFPageLevelAction& AAction, int APageNo)
{
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded())
        return;
    std::unique_ptr<TqvPDAction> prepared;
    if (TqvPDAction* action = ActionToWrite(*this, AAction.GetAdditionalAction(), prepared)) {
        // Page triggers are mapped by name, not by number: everything other than aatAfterPageClose
        // becomes atBeforePageOpen.
        PageOf(APageNo).AddAction(action, AAction.GetTriggerType() == qvExPDFDoc::aatAfterPageClose ? atAfterPageClose
                                                                                                    : atBeforePageOpen);
        // Inside the condition, so a wrapper without an action leaves the page unmarked.
        MarkPageChanged(APageNo);
    }
}

void TqvExPDFDocument::RemoveExistingDocActions(qvExPDFDoc::TqvDocActionTriggers ATriggerType)
{
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded())
        return;
    // The same conversion by number as in AddDocumentLevelAction, so one trigger value means the
    // same event when adding and removing.
    GetPDDocument()->RemoveAction(static_cast<TqvDocActionTrigger>(ATriggerType));
}

void TqvExPDFDocument::RemoveExistingPageActions(int APageNo, qvExPDFDoc::TqvPageActionTriggers ATriggerType)
{
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded())
        return;
    PageOf(APageNo).RemoveAction(ATriggerType == qvExPDFDoc::aatAfterPageClose ? atAfterPageClose : atBeforePageOpen);
    MarkPageChanged(APageNo);
}

// Wraps the page's annotations in objects of the matching class. The caller owns the returned list
// and FAnnotList only points to it. Null means no loaded document; a page without annotations
// gives an empty list.
std::unique_ptr<TqvAnnotationList> TqvExPDFDocument::GetAnnotations(int PageNum)
{
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded())
        return nullptr;
    auto list = std::make_unique<TqvAnnotationList>();
    if (const std::vector<TqvPDAnnot*>* annots = PageOf(PageNum).GetAnnots())
        for (TqvPDAnnot* a : *annots) {
            std::unique_ptr<TqvPDFAnnotation> wrapper;
            switch (a->GetAnnotType()) {
            case annotText: wrapper = std::make_unique<TqvPDFTextAnnotation>(a); break;
            case annotLink: wrapper = std::make_unique<TqvPDFLinkAnnotation>(a); break;
            case annotFreeText: wrapper = std::make_unique<TqvPDFFreeTextAnnotation>(a); break;
            case annotLine: wrapper = std::make_unique<TqvPDFLineAnnotation>(a); break;
            case annotSquare: wrapper = std::make_unique<TqvPDFSquareAnnotation>(a); break;
            case annotCircle: wrapper = std::make_unique<TqvPDFCircleAnnotation>(a); break;
            case annotFileAttachment: wrapper = std::make_unique<TqvPDFFileAttachment>(a); break;
            // Continues the annotation loop, not just the switch, so form widgets are left out.
            // Positions can therefore differ from the page's own: for a widget followed by a link,
            // the link comes first in the list.
            case annotWidget: continue;
            // A kind without a class of its own is still listed, under the base wrapper;
            // InsertAnnotation ignores such a wrapper.
            default: wrapper = std::make_unique<TqvPDFAnnotation>(a); break;
            }
            wrapper->SetPageNo(PageNum);
            list->Add(std::move(wrapper));
        }
    FAnnotList = list.get();
    return list;
}

void TqvExPDFDocument::InsertAnnotation(TqvPDFAnnotation& Annot, int PageNumber)
{
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded() || !Annot.GetAnnot())
        return;
    Annot.SetMeasurementUnit(GetMeasurementUnit());
    // Accepts the kinds that GetAnnotations gives a class of their own, and classes derived from
    // them. Anything else returns without an error and without marking the page.
    const bool creatable = dynamic_cast<TqvPDFLineAnnotation*>(&Annot) || dynamic_cast<TqvPDFCircleAnnotation*>(&Annot) ||
                           dynamic_cast<TqvPDFSquareAnnotation*>(&Annot) || dynamic_cast<TqvPDFLinkAnnotation*>(&Annot) ||
                           dynamic_cast<TqvPDFTextAnnotation*>(&Annot) ||
                           dynamic_cast<TqvPDFFreeTextAnnotation*>(&Annot) || dynamic_cast<TqvPDFFileAttachment*>(&Annot);
    if (!creatable)
        return;
    PageOf(PageNumber).InsertAnnotation(Annot.GetAnnot());
    MarkPageChanged(PageNumber);
}

// Page numbers start at 1, and one out of range is ignored rather than passed to PageOf.
void TqvExPDFDocument::RemoveAnnotation(int PageIndex, TqvPDFAnnotation& AnnotObject)
{
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded() || PageIndex < 1 || PageIndex > GetPageCount() || !AnnotObject.GetAnnot())
        return;
    PageOf(PageIndex).RemoveAnnot(AnnotObject.GetAnnot());
    MarkPageChanged(PageIndex);
}

// Checks the page number as the other overload does; the annotation index goes to the page as it
// came.
void TqvExPDFDocument::RemoveAnnotation(int PageIndex, int AnnotIndex)
{
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded() || PageIndex < 1 || PageIndex > GetPageCount())
        return;
    PageOf(PageIndex).RemoveAnnot(AnnotIndex);
    MarkPageChanged(PageIndex);
}

// Where the other operations give up without a document, this one starts an empty document and
// puts the page there.
void TqvExPDFDocument::InsertBlankPageAt(int APageNumber, double PageWidth, double PageHeight)
{
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded())
        LoadEmptyDocument();
    // Tested again because the attempt above may not have left a loaded document.
    if (!GetPDDocument() || !GetIsLoaded())
        return;
    // The sizes come in the component's current unit while the box is in points: 8.5 by 11 inches
    // gives 612 by 792.
    const TqvPDRect box(0, 0, ConvertToPoints(GetMeasurementUnit(), PageWidth),
                        ConvertToPoints(GetMeasurementUnit(), PageHeight));
    if (GetPDDocument()->CreatePage(APageNumber, box))
        MarkPageChanged(APageNumber);
}

// Writes the document's embedded files first, then the attachments of each page in order, and
// returns what was written in that order. Without a loaded document the result is empty.
std::vector<AnsiString> TqvExPDFDocument::SaveFileAttachmentTo(const AnsiString& APathName)
{
    const auto lock = LockDocument();
    std::vector<AnsiString> written;
    if (!GetPDDocument() || !GetIsLoaded())
        return written;
    TqvPDDocument& doc = *GetPDDocument();
    written = doc.SaveEmbeddedFiles(APathName);
    int copy = 0;
    for (int p = 1, n = GetPageCount(); p <= n; ++p) {
        TqvPDPage& page = PageOf(p);
        for (int i = 0, count = page.GetAttachmentCount(); i < count; ++i) {
            TqvPDFileAttachmentAnnot* annot = page.GetAttachment(i);
            if (!annot)
                continue;
            AnsiString fileName = annot->GetFileName();
            AnsiString newName;
            // The handler may fill in another name; if it leaves newName empty, the file's own
            // name is used.
            if (OnAttachmentNameChange)
                OnAttachmentNameChange(this, fileName, newName);
            // A name from the file or from the handler never leaves the folder; one that
            // reduces to nothing is refused.
            AnsiString name = newName.empty() ? fileName : newName;
            // "#5C" is the PDF escape for a backslash, so "a#5Cb.txt" becomes "a\b.txt". This must
            // come before SafeBaseName, which would otherwise see no separator there. Each round
            // shortens the name by two characters, so the loop ends.
            for (size_t at; (at = name.find("#5C")) != AnsiString::npos;)
                name.replace(at, 3, "\\");
            name = SafeBaseName(name);
            if (name.empty())
                continue;
            TMemoryStream data;
            annot->SaveToStream(&data);
            written.push_back(WriteNewFileIn(APathName, name, data.Memory(), size_t(data.GetSize()), copy));
        }
    }
    return written;
}

// Writes the same material in the same order as the other overload, but all into one stream.
void TqvExPDFDocument::SaveFileAttachmentTo(TStream& AStream)
{
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded())
        return;
    TqvPDDocument& doc = *GetPDDocument();
    doc.SaveEmbeddedFiles(&AStream);
    for (int p = 1, n = GetPageCount(); p <= n; ++p) {
        TqvPDPage& page = PageOf(p);
        for (int i = 0, count = page.GetAttachmentCount(); i < count; ++i) {
            if (OnAttachmentNameChange)
                if (TqvPDFileAttachmentAnnot* annot = page.GetAttachment(i)) {
                    AnsiString ignored;
                    // The handler still hears of each attachment, but a stream keeps no file
                    // names, so its answer is dropped.
                    OnAttachmentNameChange(this, annot->GetFileName(), ignored);
                }
            doc.SaveAttachments(&AStream, p, i);
        }
    }
}

std::vector<AnsiString> TqvExPDFDocument::GetEmbeddedFileNames()
{
    const auto lock = LockDocument();
    std::vector<AnsiString> names;
    if (!GetPDDocument() || !GetIsLoaded())
        return names;
    // Only the first half of each entry, the name, is passed on.
    for (const auto& entry : GetPDDocument()->GetEmbeddedFileNames())
        names.push_back(entry.first);
    return names;
}

TqvPDFFontList* TqvExPDFDocument::GetFontList()
{
    // Page 0 stands for the whole document.
    return GetFontList(0);
}

// Lists are built on first request and kept by the component, one for each page number, with 0 for
// the fonts used in the whole document. Callers must not delete them, and a pointer holds only
// until a later call sees another page tree.
TqvPDFFontList* TqvExPDFDocument::GetFontList(int APageNo)
{
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded())
        return nullptr;
    TqvPDDocument& doc = *GetPDDocument();
    TqvPDCatalog* catalog = doc.GetCatalog();
    const uint64_t serial = catalog && catalog->GetPageTree() ? catalog->GetPageTree()->GetSerial() : 0;
    // Lists of another page tree name fonts that may be gone.
    if (serial != FFontListSerial) {
        FFontLists.clear();
        FFontListSerial = serial;
    }
    // The index operator adds an empty slot for a new page number, and the reference lets the code
    // below fill that slot in place.
    std::unique_ptr<TqvPDFFontList>& list = FFontLists[APageNo];
    if (!list) {
        list = std::make_unique<TqvPDFFontList>();
        for (TqvPDFont* font : APageNo == 0 ? doc.GetUsedFontList() : doc.GetFontList(APageNo))
            list->Add(std::make_unique<TqvPDFFontObject>(font));
    }
    return list.get();
}

int TqvExPDFDocument::EmbedUsedTrueTypeFonts()
{
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded())
        return 0;
    return GetPDDocument()->EmbedUsedTrueTypeFonts();
}

int TqvExPDFDocument::EmbedUsedTrueTypeFonts(const AnsiString& AFontName, TFontStyles AFontStyles)
{
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded())
        return 0;
    return GetPDDocument()->EmbedUsedTrueTypeFonts(AFontName, AFontStyles);
}

bool TqvExPDFDocument::ExportFDFDataTo(const AnsiString& AFileName)
{
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded())
        return false;
    // No result is tested, so a refusal has to arrive as an exception; it must come before the
    // export starts to write.
    RefuseHeldFile(AFileName);
    return GetPDDocument()->ExportToFDF(AFileName);
}

void TqvExPDFDocument::Stitch(int AStitchToPageNo, int AStitchFromPageNo)
{
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded())
        return;
    GetPDDocument()->Stitch(AStitchToPageNo, AStitchFromPageNo);
    // Only the page stitched to is marked as changed, not the one stitched from.
    MarkPageChanged(AStitchToPageNo);
}

void TqvExPDFDocument::StitchSideBySide(int AStitchToPageNo, int AStitchFromPageNo)
{
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded())
        return;
    GetPDDocument()->StitchPagesSideBySide(AStitchToPageNo, AStitchFromPageNo);
    MarkPageChanged(AStitchToPageNo);
}

// Asks about the system and not about a document, so it needs neither the lock nor a loaded file.
std::vector<std::string> TqvExPDFDocument::GetSystemFontNameMap()
{
    return TqvPDDocument::ScreenFontNames();
}

} // namespace qv
