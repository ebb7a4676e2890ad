// Reading GPX files through the XML document model: the reader opens and parses a file and
// hands out its waypoints and its tracks, segments and points. Reading errors travel as
// CGPXFile::Error inside the GPX code; the loaders catch them and report them.
#pragma once

#include "platform/xml/XmlDom.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CGPXTrack;

class CGPXFile {
public:
    struct Error {
        std::wstring m_Message;
    };

    virtual ~CGPXFile() = default;
    // Each returns a new track that the caller deletes; at the end it has no element.
    virtual CGPXTrack* GetFirstTrack() = 0;
    virtual CGPXTrack* GetNextTrack() = 0;
};

// One child element of a waypoint (or of its extensions).
class CGPXField {
public:
    virtual ~CGPXField() = default;
    virtual bool IsEnd() const = 0;
    virtual std::wstring GetName() const = 0;
    virtual std::wstring GetText() const = 0;
    // Empty when absent.
    virtual std::wstring GetAttribute(const std::wstring& name) const = 0;
    virtual std::wstring GetKey() const { return GetAttribute(L"k"); }
    virtual std::wstring GetValue() const { return GetAttribute(L"v"); }
};

class CDOMGPXField final : public CGPXField {
public:
    explicit CDOMGPXField(platform::CXmlNode node) : m_Node(node) {}
    bool IsEnd() const override { return m_Node.IsNull(); }
    std::wstring GetName() const override;
    std::wstring GetText() const override;
    std::wstring GetAttribute(const std::wstring& name) const override;

private:
    platform::CXmlNode m_Node;
};

class CGPXWaypoint {
public:
    static constexpr double kNoElevation = -777;
    // A decimal integer prefix after white space (the radius), 0 when there is none; values
    // beyond int stop at its limits.
    static int ParseInteger(const std::wstring& text);

    virtual ~CGPXWaypoint() = default;
    virtual double GetLongitude() const = 0;
    virtual double GetLatitude() const = 0;
    virtual bool HasField(const std::wstring& name) const = 0;
    virtual std::wstring GetFieldText(const std::wstring& name) const = 0;
    virtual bool HasExtension(const std::wstring& name) const = 0;
    virtual std::wstring GetExtensionText(const std::wstring& name) const = 0;
    virtual bool HasName() const = 0;
    virtual std::wstring GetName() const = 0;
    virtual bool HasElevation() const = 0;
    virtual double GetElevation() const = 0;
    virtual bool HasRadius() const = 0;
    virtual int GetRadius() const = 0;
    // Each returns a new field owned by the caller. The walk visits the children of the
    // waypoint; an "extensions" element after the first child is replaced by its children.
    virtual CGPXField* GetFirstField() = 0;
    virtual CGPXField* GetNextField() = 0;
};

class CDOMGPXWaypoint final : public CGPXWaypoint {
public:
    CDOMGPXWaypoint() = default;
    explicit CDOMGPXWaypoint(platform::CXmlNode element) : m_Element(element) {}

    bool HasElement() const { return !m_Element.IsNull(); }
    double GetLongitude() const override;
    double GetLatitude() const override;
    bool HasField(const std::wstring& name) const override;
    std::wstring GetFieldText(const std::wstring& name) const override;
    bool HasExtension(const std::wstring& name) const override;
    std::wstring GetExtensionText(const std::wstring& name) const override;
    bool HasName() const override { return HasField(L"name"); }
    std::wstring GetName() const override { return GetFieldText(L"name"); }
    bool HasElevation() const override { return HasField(L"ele"); }
    double GetElevation() const override;
    bool HasRadius() const override;
    int GetRadius() const override;
    CGPXField* GetFirstField() override;
    CGPXField* GetNextField() override;

private:
    double GetCoordinate(const wchar_t* name) const;

    platform::CXmlNode m_Element;
    platform::CXmlNode m_Field;
};

class CGPXWaypointIterator {
public:
    explicit CGPXWaypointIterator(std::vector<platform::CXmlNode> elements);
    // The current waypoint; it has no element once the iteration has ended.
    CDOMGPXWaypoint& Current() { return m_Current; }
    void Next();

private:
    std::vector<platform::CXmlNode> m_Elements;
    size_t m_Index = 0;
    CDOMGPXWaypoint m_Current;
};

class CGPXFileReader;

// The element under one of the track objects; none at the end of a sequence.
class CDOMGPXElem {
public:
    // A reader that streams the file stands in its own objects for the elements.
    virtual bool HasElement() const { return !m_Element.IsNull(); }

protected:
    CDOMGPXElem(platform::CXmlNode element, const CGPXFileReader* owner) : m_Element(element), m_pOwner(owner) {}
    ~CDOMGPXElem() = default;

    platform::CXmlNode m_Element;
    const CGPXFileReader* m_pOwner;
};

// Read whole when constructed; unreadable parts keep their defaults and raise nothing.
class CGPXTrackPoint : public CDOMGPXElem {
public:
    CGPXTrackPoint(platform::CXmlNode element, const CGPXFileReader* owner);
    virtual ~CGPXTrackPoint() = default;
    virtual double GetLongitude() const { return m_dLongitude; }
    virtual double GetLatitude() const { return m_dLatitude; }
    // OLE automation date in UTC; 0 when absent or unreadable.
    virtual double GetTime() const { return m_dTime; }
    // Metres; -777 when absent or unreadable.
    virtual double GetElevation() const { return m_dElevation; }

    // The instant of a GPX time ("2024-05-01T12:30:15.250Z", "2013-07-06T19:26:26+02:00") as
    // an OLE date in UTC, 0 when the text holds no complete date and time of day.
    static double ParseTime(const std::wstring& text);
    static double ParseTime(std::string_view text);
    // A number of a track point (lat, lon, ele): white space, a sign, digits, a fraction and an
    // exponent ("1e2"), in the C notation whatever the locale; text without a number reads as 0.
    // False for a number that is no finite double.
    static bool ParseNumber(std::string_view text, double& value);

protected:
    // A point read by a reader without a document.
    CGPXTrackPoint(double longitude, double latitude, double time, double elevation)
        : CDOMGPXElem(platform::CXmlNode(), nullptr), m_dLongitude(longitude), m_dLatitude(latitude), m_dTime(time),
          m_dElevation(elevation)
    {
    }

private:
    double m_dLongitude = 0;
    double m_dLatitude = 0;
    double m_dTime = 0;
    double m_dElevation = CGPXWaypoint::kNoElevation;
};

class CGPXTrackSeg : public CDOMGPXElem {
public:
    CGPXTrackSeg(platform::CXmlNode element, const CGPXFileReader* owner) : CDOMGPXElem(element, owner) {}
    virtual ~CGPXTrackSeg() = default;
    // Each returns a new point that the caller deletes.
    virtual CGPXTrackPoint* GetFirstPoint();
    virtual CGPXTrackPoint* GetNextPoint();

private:
    std::vector<platform::CXmlNode> m_Points;
    size_t m_Index = 0;
};

class CGPXTrack : public CDOMGPXElem {
public:
    CGPXTrack(platform::CXmlNode element, const CGPXFileReader* owner) : CDOMGPXElem(element, owner) {}
    virtual ~CGPXTrack() = default;
    // Each returns a new segment that the caller deletes.
    virtual CGPXTrackSeg* GetFirstSegment();
    virtual CGPXTrackSeg* GetNextSegment();
    // The text of the name child, empty when there is none.
    virtual std::wstring GetName() const;

private:
    std::vector<platform::CXmlNode> m_Segments;
    size_t m_Index = 0;
};

class CGPXFileReader final : public CGPXFile {
public:
    // Parses the file; throws Error with the parser's reason when it cannot.
    explicit CGPXFileReader(const std::wstring& path);

    // The root carries the marker of the program's own GPX waypoint files.
    bool IsOwnWaypointFile() const;
    // Over the wpt children of the root; throws Error when the file has no gpx root.
    CGPXWaypointIterator GetWaypoints() const;
    CGPXTrack* GetFirstTrack() override;
    CGPXTrack* GetNextTrack() override;

    void SetReadTimes(bool read) { m_bReadTimes = read; }
    void SetReadElevations(bool read) { m_bReadElevations = read; }
    bool ReadsTimes() const { return m_bReadTimes; }
    bool ReadsElevations() const { return m_bReadElevations; }

    // The marker text of the program's own waypoint files.
    static constexpr wchar_t kOwnFileMarker[] = L"Tolmo file only for waypoints";

private:
    const platform::CXmlNode& CheckedRoot() const;

    std::wstring m_FileName;
    std::unique_ptr<platform::CXmlDocument> m_Document;
    platform::CXmlNode m_Root;
    std::vector<platform::CXmlNode> m_Tracks;
    size_t m_TrackIndex = 0;
    bool m_bReadTimes = true;
    bool m_bReadElevations = true;
};
