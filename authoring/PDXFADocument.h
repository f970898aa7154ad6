// The XFA form data of a hybrid form: the template and datasets packets as XML documents, edited
// by node name or attribute, and written back into /AcroForm /XFA as new streams.
#pragma once

#include <memory>

#include "core/PDElement.h"
#include "platform/base/XmlNodes.h"

namespace qv {

class TqvPDXFADocument : public TqvPDElement {
public:
    // Each stream holds one whole XML document (the catalog wraps each packet); a document that
    // does not parse leaves its root null.
    TqvPDXFADocument(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, const Bytes& ADataSetStream,
                     const Bytes& ATemplateStream);
    ~TqvPDXFADocument() override;

    TXmlNode GetTempRootNode() const { return FTempRootNode; }
    TXmlNode GetDataRootNode() const { return FDataRootNode; }

    // The text of the first node named ANodeName, depth first; empty when there is none.
    AnsiString GetNodeValue(TXmlNode ARootNode, const AnsiString& ANodeName);
    // The level scans: at every level the first matching child is treated and the scan of that
    // level ends; children before it that do not match are searched.
    void SetNodeValue(TXmlNode ARootNode, const AnsiString& ANodeName, const AnsiString& AValue);
    void UpdateNodeAt(TXmlNode ARootNode, const AnsiString& ANodeName, const AnsiString& ANewNodeName,
                      const AnsiString& ANewNodeValue);
    void DeleteNodeInDataSets(TXmlNode ARootNode, const AnsiString& ANodeName);
    // A <field> whose name attribute is ANodeName.
    void DeleteNodeInTemplate(TXmlNode ARootNode, const AnsiString& ANodeName);
    // The name attribute of a <field> or <exclGroup>.
    void SetNodeName(TXmlNode ARootNode, const AnsiString& ANodeName, const AnsiString& ANewNodeName);
    void SetAttributes(TXmlNode ARootNode, const AnsiString& AAttribute, const AnsiString& AValue,
                       const AnsiString& ANewValue);
    // Writes the template and datasets packet elements (each element itself, no declaration) as
    // new streams after their names in /XFA.
    void Update() override;

private:
    enum class TOp { SetValue, UpdateAt, DeleteData, DeleteTemplate, SetName, SetAttr };
    void Scan(TXmlNode Node, TOp Op, const AnsiString& A, const AnsiString& B, const AnsiString& C, int Depth);
    bool Matches(TXmlNode Child, TOp Op, const AnsiString& A, const AnsiString& B) const;
    void WritePacket(const char* AName, TXmlNode ARoot);

    TXmlDocument FTemplateDoc;
    TXmlDocument FDataSetDoc;
    TXmlNode FTempRootNode;
    TXmlNode FDataRootNode;
};

} // namespace qv
