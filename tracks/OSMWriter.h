// The streaming writer of OpenStreetMap 0.5 files: the tagged waypoints as new nodes. Like the
// GPX writer it keeps the node under construction in memory, writes UTF-8, and replaces the
// target only when Close has written everything. Failures throw CGPXFile::Error.
#pragma once

#include "tracks/XmlFileSink.h"

#include <string>

class COSMWriter {
public:
    COSMWriter() = default;
    ~COSMWriter() = default;
    COSMWriter(const COSMWriter&) = delete;
    COSMWriter& operator=(const COSMWriter&) = delete;

    // Starts the file with the declaration and the osm start tag; the node counter is 0.
    // Throws CGPXFile::Error("Error while opening file") when the file cannot be created.
    void Open(const std::wstring& path, const std::wstring& generator);
    // Writes the node under construction, if any, and starts the next one: ids count down
    // from -1, as new nodes have in OpenStreetMap files.
    void BeginNode(double latitude, double longitude);
    // Appends a tag to the node under construction; key and value are escaped.
    void AddTag(const std::wstring& key, const std::wstring& value);
    // Writes the node under construction and the end of the file, and puts the file in place
    // of the target. Nothing when the file is not open. Throws CGPXFile::Error("Error while
    // writing file" and the reason) when any write failed; the target then is as it was.
    void Close();
    // Appends the text as UTF-8.
    void Write(const std::wstring& text);

private:
    CXmlFileSink m_File;
    std::wstring m_Node;
    bool m_bHasNode = false;
    int m_iCounter = 0;
};
