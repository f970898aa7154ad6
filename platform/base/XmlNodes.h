// A small DOM over pugixml for the XFA packets: documents loaded from memory, element nodes with
// their children, text and attributes, and serialisation of one element without a declaration.
#pragma once

#include <memory>
#include <string>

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
    void DeleteChild(int Index);
    bool HasChildNodes() const { return ChildCount() > 0; }
    // The concatenated text of the node's own text children; writing replaces every child with one
    // text.
    std::string Text() const;
    void SetText(const std::string& Value);
    // False when the attribute is absent.
    bool Attribute(const std::string& Name, std::string& Value) const;
    void SetAttribute(const std::string& Name, const std::string& Value);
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
    TXmlNode DocumentElement() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace qv
