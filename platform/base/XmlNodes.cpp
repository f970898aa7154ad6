/*
 * Keeps a pugixml tree behind TXmlDocument and hands out TXmlNode handles, which store a node's
 * internal pointer as void* so that the header needs no pugixml. Load or LoadPacket parses bytes
 * into the tree, DocumentElement gives the first handle, and Save or Serialize turns nodes back
 * into text. Edits through a handle change the shared tree at once. A handle must not be used once
 * its element is deleted or its document is loaded again or destroyed; a null handle reads as
 * empty and ignores writes.
 */
#include "platform/base/XmlNodes.h"

#include <sstream>

#include <pugixml.hpp>

namespace qv {

namespace {

pugi::xml_node NodeOf(void* P)
{
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(P));
}

// The Index-th element child; null when there is none.
pugi::xml_node ElementChild(pugi::xml_node Node, int Index)
{
    // A negative index could not count down to 0, so the walk is skipped; AddChild then appends.
    if (Index < 0)
        return {};
    // The type is tested first, so text and comments do not use up the index: with text, a, text,
    // b and Index 1, a lowers it to 0 and b is returned.
    for (pugi::xml_node c = Node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && Index-- == 0)
            return c;
    return {};
}

} // namespace

struct TXmlDocument::TImpl {
    pugi::xml_document doc;
};

std::string TXmlNode::NodeName() const
{
    return FNode ? NodeOf(FNode).name() : "";
}

int TXmlNode::ChildCount() const
{
    int n = 0;
    if (FNode)
        for (pugi::xml_node c = NodeOf(FNode).first_child(); c; c = c.next_sibling())
            n += c.type() == pugi::node_element;
    return n;
}

TXmlNode TXmlNode::Child(int Index) const
{
    pugi::xml_node c = FNode ? ElementChild(NodeOf(FNode), Index) : pugi::xml_node();
    return TXmlNode(c.internal_object());
}

std::vector<TXmlNode> TXmlNode::Children() const
{
    std::vector<TXmlNode> out;
    if (FNode)
        for (pugi::xml_node c = NodeOf(FNode).first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                out.push_back(TXmlNode(c.internal_object()));
    return out;
}

// Element children after the deleted one move down by one index. An index that names no element
// changes nothing.
void TXmlNode::DeleteChild(int Index)
{
    if (!FNode)
        return;
    if (pugi::xml_node c = ElementChild(NodeOf(FNode), Index))
        NodeOf(FNode).remove_child(c);
}

std::string TXmlNode::Text() const
{
    std::string out;
    if (FNode)
        for (pugi::xml_node c = NodeOf(FNode).first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                out += c.value();
    return out;
}

void TXmlNode::SetText(const std::string& Value)
{
    if (!FNode)
        return;
    pugi::xml_node node = NodeOf(FNode);
    // Clears child elements and comments as well as text; the attributes stay.
    while (node.first_child())
        node.remove_child(node.first_child());
    // The value is stored unescaped; pugixml escapes characters such as & when the tree is
    // written.
    node.append_child(pugi::node_pcdata).set_value(Value.c_str());
}

bool TXmlNode::Attribute(const std::string& Name, std::string& Value) const
{
    pugi::xml_attribute a = FNode ? NodeOf(FNode).attribute(Name.c_str()) : pugi::xml_attribute();
    if (!a)
        return false;
    Value = a.value();
    return true;
}

void TXmlNode::SetAttribute(const std::string& Name, const std::string& Value)
{
    if (!FNode)
        return;
    pugi::xml_node node = NodeOf(FNode);
    pugi::xml_attribute a = node.attribute(Name.c_str());
    if (!a)
        a = node.append_attribute(Name.c_str());
    a.set_value(Value.c_str());
}

std::vector<std::pair<std::string, std::string>> TXmlNode::Attributes() const
{
    std::vector<std::pair<std::string, std::string>> out;
    if (FNode)
        for (pugi::xml_attribute a = NodeOf(FNode).first_attribute(); a; a = a.next_attribute())
            out.emplace_back(a.name(), a.value());
    return out;
}

TXmlNode TXmlNode::AddChild(const std::string& Name, int Index)
{
    if (!FNode)
        return {};
    pugi::xml_node node = NodeOf(FNode);
    pugi::xml_node before = ElementChild(node, Index);
    // The new element goes directly before the one found, after any text preceding that. With no
    // element at Index it follows every existing child, text included.
    pugi::xml_node added = before ? node.insert_child_before(Name.c_str(), before) : node.append_child(Name.c_str());
    return TXmlNode(added.internal_object());
}

std::string TXmlNode::Serialize() const
{
    if (!FNode)
        return {};
    std::ostringstream out;
    NodeOf(FNode).print(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

TXmlDocument::TXmlDocument() : FImpl(std::make_unique<TImpl>()) {}

TXmlDocument::~TXmlDocument() = default;

bool TXmlDocument::Load(const Bytes& Data)
{
    FImpl->doc.reset();
    // parse_ws_pcdata_single keeps white-space text where it is an element's sole child and drops
    // the indentation between elements.
    const pugi::xml_parse_result r =
        FImpl->doc.load_buffer(Data.data(), Data.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    // A failed parse can leave the part read so far in the tree, hence the second reset.
    if (!r) {
        FImpl->doc.reset();
        return false;
    }
    return true;
}

bool TXmlDocument::LoadPacket(const Bytes& Data)
{
    FImpl->doc.reset();
    // Save adds no indentation of its own, so the line breaks between elements survive only as the
    // white-space text kept here.
    const unsigned options = pugi::parse_default | pugi::parse_pi | pugi::parse_declaration | pugi::parse_comments |
                             pugi::parse_ws_pcdata;
    const pugi::xml_parse_result r = FImpl->doc.load_buffer(Data.data(), Data.size(), options);
    if (!r || !FImpl->doc.document_element()) {
        FImpl->doc.reset();
        return false;
    }
    return true;
}

std::string TXmlDocument::Save() const
{
    std::ostringstream out;
    // format_no_declaration stops pugixml from adding a declaration; one that LoadPacket kept is a
    // node of the tree and is still written.
    FImpl->doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

TXmlNode TXmlDocument::DocumentElement() const
{
    return TXmlNode(FImpl->doc.document_element().internal_object());
}

} // namespace qv
