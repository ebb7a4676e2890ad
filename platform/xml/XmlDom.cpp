#include "platform/xml/XmlDom.h"

#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <pugixml.hpp>

#include <cstdio>
#include <string>

namespace platform {

namespace {

pugi::xml_node Wrap(pugi::xml_node_struct* node)
{
    return pugi::xml_node(node);
}

// Walks the subtree in document order without recursion: a hostile file nests elements deep
// enough to overflow any stack.
void AppendText(const pugi::xml_node& node, std::string& text)
{
    pugi::xml_node child = node.first_child();
    while (child) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
        if (child.type() == pugi::node_element && child.first_child()) {
            child = child.first_child();
            continue;
        }
        // Up until a node with a next sibling, never above the start.
        while (!child.next_sibling()) {
            child = child.parent();
            if (child == node)
                return;
        }
        child = child.next_sibling();
    }
}

// The element and text children only: comments and instructions are not part of the data.
bool IsDataNode(const pugi::xml_node& node)
{
    return node.type() == pugi::node_element || node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

pugi::xml_node SkipToData(pugi::xml_node node)
{
    while (node && !IsDataNode(node))
        node = node.next_sibling();
    return node;
}

pugi::xml_attribute AttributeAt(const pugi::xml_node& node, int index)
{
    if (index < 0)
        return {};
    pugi::xml_attribute a = node.first_attribute();
    for (int i = 0; a && i < index; ++i)
        a = a.next_attribute();
    return a;
}

} // namespace

std::wstring CXmlNode::NodeName() const
{
    const pugi::xml_node node = Wrap(m_pNode);
    switch (node.type()) {
    case pugi::node_pcdata:
        return L"#text";
    case pugi::node_cdata:
        return L"#cdata-section";
    case pugi::node_document:
        return L"#document";
    default:
        return FromUtf8(node.name());
    }
}

std::wstring CXmlNode::Text() const
{
    const pugi::xml_node node = Wrap(m_pNode);
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
        return FromUtf8(node.value());
    std::string text;
    AppendText(node, text);
    return FromUtf8(text);
}

CXmlNode CXmlNode::FirstChild() const
{
    return CXmlNode(SkipToData(Wrap(m_pNode).first_child()).internal_object());
}

CXmlNode CXmlNode::NextSibling() const
{
    return CXmlNode(SkipToData(Wrap(m_pNode).next_sibling()).internal_object());
}

CXmlNode CXmlNode::SelectSingleNode(const std::wstring& name) const
{
    return CXmlNode(Wrap(m_pNode).child(ToUtf8(name).c_str()).internal_object());
}

std::vector<CXmlNode> CXmlNode::SelectNodes(const std::wstring& name) const
{
    std::vector<CXmlNode> nodes;
    const std::string n = ToUtf8(name);
    for (pugi::xml_node child : Wrap(m_pNode).children(n.c_str()))
        nodes.push_back(CXmlNode(child.internal_object()));
    return nodes;
}

int CXmlNode::AttributeCount() const
{
    int count = 0;
    for (pugi::xml_attribute a = Wrap(m_pNode).first_attribute(); a; a = a.next_attribute())
        ++count;
    return count;
}

std::wstring CXmlNode::AttributeName(int index) const
{
    return FromUtf8(AttributeAt(Wrap(m_pNode), index).name());
}

std::wstring CXmlNode::AttributeValue(int index) const
{
    return FromUtf8(AttributeAt(Wrap(m_pNode), index).value());
}

bool CXmlNode::GetNamedItem(const std::wstring& name, std::wstring& value) const
{
    const pugi::xml_attribute a = Wrap(m_pNode).attribute(ToUtf8(name).c_str());
    if (!a)
        return false;
    value = FromUtf8(a.value());
    return true;
}

CXmlDocument::CXmlDocument() : m_Document(std::make_unique<pugi::xml_document>()) {}

CXmlDocument::~CXmlDocument() = default;

bool CXmlDocument::Load(const std::wstring& path, std::wstring& reason)
{
    m_Document->reset();
    // Opened once and read from that open file: a FIFO or a device put in place of the file
    // after any look at the path would hold the parser for good, and a folder holds no
    // document. The open itself never blocks.
    std::FILE* file = OpenRegularFile(path, reason);
    if (!file)
        return false;
    // The bytes go into a buffer of the parser's own allocator that the document takes over
    // and parses in place: the text is held once, not twice.
    void* buffer = nullptr;
    size_t size = 0;
    bool read = std::fseek(file, 0, SEEK_END) == 0;
    const long end = read ? std::ftell(file) : -1;
    read = end >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (read) {
        size = static_cast<size_t>(end);
        buffer = pugi::get_memory_allocation_function()(size > 0 ? size : 1);
        read = buffer && std::fread(buffer, 1, size, file) == size;
    }
    std::fclose(file);
    if (!read) {
        if (buffer)
            pugi::get_memory_deallocation_function()(buffer);
        // The parser's own words, as when it read the file itself.
        pugi::xml_parse_result failed;
        failed.status = buffer || end < 0 ? pugi::status_io_error : pugi::status_out_of_memory;
        reason = FromUtf8(failed.description());
        return false;
    }
    // Predefined and character entities only: a document type's own entities stay as they
    // are written, so an entity bomb costs nothing.
    const unsigned options = pugi::parse_default & ~pugi::parse_doctype;
    const pugi::xml_parse_result result = m_Document->load_buffer_inplace_own(buffer, size, options, pugi::encoding_auto);
    if (result)
        return true;
    m_Document->reset();
    reason = FromUtf8(result.description());
    if (result.status != pugi::status_io_error)
        reason += FromUtf8(" at offset " + std::to_string(result.offset));
    return false;
}

CXmlNode CXmlDocument::Root() const
{
    return CXmlNode(m_Document->internal_object());
}

} // namespace platform
