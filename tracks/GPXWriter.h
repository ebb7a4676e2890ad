// The streaming writer of GPX 1.1 waypoint files: the program's extension elements for the
// proximity radius and the OpenStreetMap tags, and the marker that makes a file one of the
// program's own waypoint files. It keeps the element under construction in memory and writes it
// whole when the next one begins, converting every text to UTF-8 as it goes.
//
// The bytes go to a temporary file that replaces the target only when Close has written
// everything: a full disk or a crash never leaves a half-written waypoint file behind, and the
// file keeps what it held before. Failures throw CGPXFile::Error.
#pragma once

#include "tracks/XmlFileSink.h"

#include <optional>
#include <string>

// The text with &, <, > and the double quote written as entities, and every character that an
// XML document cannot hold (control characters but tab, line feed and carriage return; U+FFFE,
// U+FFFF and lone surrogates) replaced by U+FFFD, so that the file always reads back.
std::wstring EscapeXmlText(const std::wstring& text);

// The creator of written files: "Tolmo major.minor.build".
std::wstring WaypointFileCreator();

// The namespace bound to the prefix of the program's extension elements.
constexpr wchar_t kTolmoNamespace[] = L"http://tolmo.invalid/xmlschemas/waypoints/1";

class CGPXWriter {
public:
    // One wpt element as it is built: its start tag and its children so far.
    class CWaypointElement {
    public:
        CWaypointElement(double latitude, double longitude);

        // Appends "<name>text</name>"; the text is escaped.
        void AddField(const std::wstring& name, const std::wstring& text);
        // Appends ele with the value without decimals, unless it is the unknown altitude -777.
        void SetElevation(double elevation);
        // Unless 0: the radius extension.
        void SetRadius(int radius);
        // Unless the key is empty: one tag extension.
        void AddOsmTag(const std::wstring& key, const std::wstring& value);
        // The whole element, closed.
        std::wstring Finish() const;

    private:
        void OpenExtensions();

        std::wstring m_Text;
        bool m_bExtensionsOpened = false;
    };

    CGPXWriter() = default;
    // A writer that was not closed leaves the target as it was.
    ~CGPXWriter() = default;
    CGPXWriter(const CGPXWriter&) = delete;
    CGPXWriter& operator=(const CGPXWriter&) = delete;

    // Starts the file with the declaration, the gpx start tag and the metadata with the marker.
    // Throws CGPXFile::Error("Error while opening file") when the file cannot be created.
    void Open(const std::wstring& path, const std::wstring& creator);
    // Writes the element under construction, if any, and starts a new one. The reference is
    // valid until the next call.
    CWaypointElement& BeginWaypoint(double latitude, double longitude);
    // Writes the element under construction and the end of the file, and puts the file in
    // place of the target. Nothing when the file is not open. Throws CGPXFile::Error ("Error
    // while writing file" and the system's reason) when any write failed; the target then is
    // as it was.
    void Close();
    // Appends the text as UTF-8.
    void Write(const std::wstring& text);

private:
    CXmlFileSink m_File;
    std::optional<CWaypointElement> m_Element;
};
