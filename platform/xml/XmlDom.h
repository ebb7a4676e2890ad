// A small read-only XML document object model: a document parsed from a file, its element
// nodes, their attributes and text. Names are matched as written in the file (prefix and
// local name), never through namespace URIs. External entities are never fetched and entity
// declarations of a document type are not expanded.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pugi {
class xml_document;
struct xml_node_struct;
} // namespace pugi

namespace platform {

class CXmlNode {
public:
    CXmlNode() = default;

    bool IsNull() const { return m_pNode == nullptr; }
    // The qualified name of an element; "#text" for text.
    std::wstring NodeName() const;
    // The text of the node and all its descendants, in document order.
    std::wstring Text() const;
    CXmlNode FirstChild() const;
    CXmlNode NextSibling() const;
    // The first child element of that name, or a null node.
    CXmlNode SelectSingleNode(const std::wstring& name) const;
    // Every child element of that name, in document order.
    std::vector<CXmlNode> SelectNodes(const std::wstring& name) const;

    int AttributeCount() const;
    std::wstring AttributeName(int index) const;
    std::wstring AttributeValue(int index) const;
    // False when there is no such attribute.
    bool GetNamedItem(const std::wstring& name, std::wstring& value) const;

private:
    friend class CXmlDocument;
    explicit CXmlNode(pugi::xml_node_struct* node) : m_pNode(node) {}
    pugi::xml_node_struct* m_pNode = nullptr;
};

class CXmlDocument {
public:
    CXmlDocument();
    ~CXmlDocument();
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    // Parses the file; false with the parser's reason when it is missing or not well-formed.
    // White space between elements is not kept.
    bool Load(const std::wstring& path, std::wstring& reason);
    // The document node (parent of the root element).
    CXmlNode Root() const;

private:
    std::unique_ptr<pugi::xml_document> m_Document;
};

} // namespace platform
