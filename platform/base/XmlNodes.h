// A small DOM over pugixml for the XFA and XMP packets: documents loaded from memory, element nodes
// with their children, text and attributes, and serialisation of one element or of a whole packet.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/qvTypes.h"

namespace qv {

class TXmlDocument;

// A handle on an element of a document (null when it refers to none); it does not own the node.
class TXmlNode {
public:
    TXmlNode() = default;
    bool IsNull() const { return FNode == nullptr; }
    std::string NodeName() const;
    // The element children, in document order.
    int ChildCount() const;
    TXmlNode Child(int Index) const;
    // Every element child in one walk (Child(i) walks from the first each time).
    std::vector<TXmlNode> Children() const;
    void DeleteChild(int Index);
    bool HasChildNodes() const { return ChildCount() > 0; }
    // The concatenated text of the node's own text children; writing replaces every child with one
    // text.
    std::string Text() const;
    void SetText(const std::string& Value);
    // False when the attribute is absent.
    bool Attribute(const std::string& Name, std::string& Value) const;
    void SetAttribute(const std::string& Name, const std::string& Value);
    // Every attribute as name and value, in document order.
    std::vector<std::pair<std::string, std::string>> Attributes() const;
    // A new element child inserted before element child Index (at the end when Index is past it).
    TXmlNode AddChild(const std::string& Name, int Index);
    // The element and everything in it as UTF-8, without a declaration.
    std::string Serialize() const;

private:
    friend class TXmlDocument;
    explicit TXmlNode(void* Node) : FNode(Node) {}
    void* FNode = nullptr;
};

class TXmlDocument {
public:
    TXmlDocument();
    ~TXmlDocument();
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;
    // False (an empty document) when the bytes are no well-formed XML.
    bool Load(const Bytes& Data);
    // As Load, keeping what a packet carries around its elements (processing instructions, the
    // declaration, comments) and every white-space text, so that Save gives it back as it was.
    bool LoadPacket(const Bytes& Data);
    // The whole document as UTF-8 without added declaration or indentation.
    std::string Save() const;
    TXmlNode DocumentElement() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace qv
