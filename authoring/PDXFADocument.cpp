/*
 * Holds the template and datasets packets of an XFA form as two XML trees, searches and edits
 * them, and writes them back into the form's /XFA array. The edit methods share one recursive
 * walk, Scan, which asks Matches whether a child is meant and then applies the operation. Edits
 * touch only the trees in memory; Update must follow to put them into the document.
 */
#include "authoring/PDXFADocument.h"

#include "authoring/PDFormField.h"
#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "filters/PDFilterManager.h"
#include "platform/base/RtlStreams.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDElementDoc.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDStream.h"
#include "core/PDString.h"

namespace qv {

namespace {

// XML nesting deeper than this is not scanned (a hostile packet may nest without end).
constexpr int kMaxXmlDepth = 256;

} // namespace

TqvPDXFADocument::TqvPDXFADocument(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                   const Bytes& ADataSetStream, const Bytes& ATemplateStream)
    : TqvPDElement(AParentDoc, AParentElement, nullptr)
{
    FDataSetDoc.Load(ADataSetStream);
    FTemplateDoc.Load(ATemplateStream);
    FDataRootNode = FDataSetDoc.DocumentElement();
    FTempRootNode = FTemplateDoc.DocumentElement();
}

TqvPDXFADocument::~TqvPDXFADocument() = default;

// Returns the text of the first descendant with that name in document order. The root itself is
// not compared, and a missing node gives the same empty text as an empty one.
AnsiString TqvPDXFADocument::GetNodeValue(TXmlNode ARootNode, const AnsiString& ANodeName)
{
    // Depth first with an explicit stack: a child is compared, then its subtree searched.
    std::vector<std::pair<TXmlNode, int>> stack{{ARootNode, 0}};
    while (!stack.empty()) {
        auto [node, next] = stack.back();
        if (node.IsNull() || next >= node.ChildCount()) {
            stack.pop_back();
            continue;
        }
        // Advanced before the child is pushed, so that the walk resumes at the next sibling once
        // the subtree is done.
        ++stack.back().second;
        TXmlNode child = node.Child(next);
        if (child.NodeName() == ANodeName)
            return child.Text();
        if (child.HasChildNodes() && stack.size() < kMaxXmlDepth)
            stack.emplace_back(child, 0);
    }
    return {};
}

// Data nodes are known by their element name, template fields by an attribute. For SetAttr, A is
// the attribute and B its present value: with "access" and "open", a field whose access is "open"
// matches.
bool TqvPDXFADocument::Matches(TXmlNode Child, TOp Op, const AnsiString& A, const AnsiString& B) const
{
    const std::string name = Child.NodeName();
    std::string value;
    switch (Op) {
    case TOp::SetValue:
    case TOp::UpdateAt:
    case TOp::DeleteData:
        return name == A;
    case TOp::DeleteTemplate:
        return name == "field" && Child.Attribute("name", value) && value == A;
    case TOp::SetName:
        return (name == "field" || name == "exclGroup") && Child.Attribute("name", value) && value == A;
    case TOp::SetAttr:
        return (name == "field" || name == "exclGroup") && Child.Attribute(A, value) && value == B;
    }
    return false;
}

// A, B and C change meaning with the operation; the callers below show the order. A match ends the
// walk of that parent's children only, and the levels above go on. Two groups that each hold a
// matching child are therefore both edited, while a second match in the same group is left.
void TqvPDXFADocument::Scan(TXmlNode Node, TOp Op, const AnsiString& A, const AnsiString& B, const AnsiString& C,
                            int Depth)
{
    if (Node.IsNull() || Depth > kMaxXmlDepth)
        return;
    const int count = Node.ChildCount();
    for (int i = 0; i < count && i < Node.ChildCount(); ++i) {
        TXmlNode child = Node.Child(i);
        if (Matches(child, Op, A, B)) {
            switch (Op) {
            case TOp::SetValue: child.SetText(B); break;
            case TOp::UpdateAt:
                // The new node goes in at the index just freed, so the order of the siblings is
                // kept. It starts with only the given text; children and attributes of the old one
                // are gone.
                Node.DeleteChild(i);
                Node.AddChild(B, i).SetText(C);
                break;
            case TOp::DeleteData:
            case TOp::DeleteTemplate: Node.DeleteChild(i); break;
            case TOp::SetName: child.SetAttribute("name", B); break;
            case TOp::SetAttr: child.SetAttribute(A, C); break;
            }
            // Leaving here also keeps the loop from going on with an index that a deletion has
            // shifted.
            return;
        }
        const std::string name = child.NodeName();
        // Fields that do not match are not searched inside (exclusion groups too, for renames).
        if (Op == TOp::DeleteTemplate && name == "field")
            continue;
        // Deletion skips only fields, so a field inside an exclusion group can still be deleted,
        // whereas a rename or attribute change does not reach it.
        if ((Op == TOp::SetName || Op == TOp::SetAttr) && (name == "field" || name == "exclGroup"))
            continue;
        if (child.HasChildNodes())
            Scan(child, Op, A, B, C, Depth + 1);
    }
}

void TqvPDXFADocument::SetNodeValue(TXmlNode ARootNode, const AnsiString& ANodeName, const AnsiString& AValue)
{
    Scan(ARootNode, TOp::SetValue, ANodeName, AValue, {}, 0);
}

void TqvPDXFADocument::UpdateNodeAt(TXmlNode ARootNode, const AnsiString& ANodeName, const AnsiString& ANewNodeName,
                                    const AnsiString& ANewNodeValue)
{
    Scan(ARootNode, TOp::UpdateAt, ANodeName, ANewNodeName, ANewNodeValue, 0);
}

void TqvPDXFADocument::DeleteNodeInDataSets(TXmlNode ARootNode, const AnsiString& ANodeName)
{
    Scan(ARootNode, TOp::DeleteData, ANodeName, {}, {}, 0);
}

void TqvPDXFADocument::DeleteNodeInTemplate(TXmlNode ARootNode, const AnsiString& ANodeName)
{
    Scan(ARootNode, TOp::DeleteTemplate, ANodeName, {}, {}, 0);
}

void TqvPDXFADocument::SetNodeName(TXmlNode ARootNode, const AnsiString& ANodeName, const AnsiString& ANewNodeName)
{
    Scan(ARootNode, TOp::SetName, ANodeName, ANewNodeName, {}, 0);
}

void TqvPDXFADocument::SetAttributes(TXmlNode ARootNode, const AnsiString& AAttribute, const AnsiString& AValue,
                                     const AnsiString& ANewValue)
{
    Scan(ARootNode, TOp::SetAttr, AAttribute, AValue, ANewValue, 0);
}

// Replaces the packet called AName in /XFA, an array in which each name is followed by its stream.
// Nothing happens when the parent element is no catalog, when /XFA is no array, or when the tree
// is empty.
void TqvPDXFADocument::WritePacket(const char* AName, TXmlNode ARoot)
{
    auto* catalog = dynamic_cast<TqvPDCatalog*>(GetParentElement());
    TqvPDDictionary* form = catalog ? FieldDictOf(catalog->GetAcroFormField()) : nullptr;
    TqvPDBaseObject* xfaObj = form ? form->LookUp("XFA") : nullptr;
    if (!xfaObj || !xfaObj->IsArray() || ARoot.IsNull() || !GetParentDoc())
        return;
    // The packet element is the wrapper's child of that name (the catalog wraps each packet).
    TXmlNode packet;
    for (int i = 0; i < ARoot.ChildCount() && packet.IsNull(); ++i) {
        const std::string name = ARoot.Child(i).NodeName();
        const size_t colon = name.find(':');
        // Compares without the namespace prefix: "xfa:datasets" has its colon at 3, so the part
        // from 4 on, "datasets", is what counts.
        if ((colon == std::string::npos ? name : name.substr(colon + 1)) == AName)
            packet = ARoot.Child(i);
    }
    // With no such child the root is taken to be the packet itself.
    if (packet.IsNull())
        packet = ARoot;
    const std::string text = packet.Serialize();
    auto* xfa = static_cast<TqvPDArray*>(xfaObj);
    // The stream after the name's position; a name as the last element has nothing to replace.
    for (int i = 0; i + 1 < xfa->GetLength(); ++i) {
        TqvPDBaseObject* entry = xfa->Get(i);
        if (!entry || !entry->IsString() || PDBytesOf(entry) != AName)
            continue;
        // Only /Length is set and no /Filter, so the packet is stored as plain XML. The length is
        // the size in bytes of the same text that fills the stream.
        auto dict = std::make_unique<TqvPDDictionary>(form->GetParentDoc());
        dict->Add("Length", std::make_unique<TqvPDInteger>(static_cast<int64_t>(text.size())));
        auto* store = new TMemoryStream(Bytes(text.begin(), text.end()));
        auto* data = new TqvMemoryStream(store, 0, text.size(), true, true);
        auto stream = TqvPDFilterManager::GetFilter(std::move(dict), data);
        stream->SetIsChanged(true);
        TqvPDBaseObject* added = GetParentDoc()->AddNewObject(std::move(stream));
        // The array gets a reference to a new object at the place after the name; the old stream
        // is not modified.
        xfa->SetValue(std::make_unique<TqvPDIndirectRef>(TqvObjNum(added->GetObjNumber()), TqvGenNum(0)), i + 1);
        xfa->SetIsChanged(true);
        form->SetIsChanged(true);
    }
}

// Each packet is written on its own, so a form lacking one of them still gets the other.
void TqvPDXFADocument::Update()
{
    WritePacket("template", FTempRootNode);
    WritePacket("datasets", FDataRootNode);
}

} // namespace qv
