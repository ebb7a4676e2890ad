// The properties of one waypoint as the properties dialog shows them: the name, the two
// coordinates, the proximity radius, the altitude and each OpenStreetMap tag, numbered in that
// order, each as a label and an editable text.
#pragma once

#include "tracks/Waypoints.h"

#include <memory>
#include <string>

class CWaypoints::CPointEditor {
public:
    explicit CPointEditor(CPoint* point) : m_pPoint(point) {}

    // 5 fixed properties plus one per tag.
    int GetPropertyCount() const;
    // A new property object for the number, or null past the last one. A tag's object stays
    // valid only while the record's tags are not added to or removed.
    std::unique_ptr<CPointProp> CreateProperty(int number);
    // Moves the record to the edited coordinates; nothing when one of them was not handed in.
    // A text as the record shows it now is no edit and leaves that coordinate exactly as it
    // is. Text that does not read as a coordinate of the format in use, or that lies outside
    // the range of latitudes and longitudes, moves nothing: false then, with the text at fault.
    bool ApplyCoordinates(std::wstring* wrongText = nullptr);
    // True when the number names a tag and it was removed.
    bool DeleteProperty(int number);
    // Appends an empty tag (kind 2) and returns it (valid until the tags change).
    CPointProp* AddTag();

    class CNameProp;
    class CLatitudeProp;
    class CLongitudeProp;
    class CRadiusProp;
    class CAltitudeProp;
    class CPropProxy;

private:
    static constexpr int kFixedProperties = 5;

    CPoint* m_pPoint;
    std::wstring m_LonText;
    std::wstring m_LatText;
};

// The record's name; commas become full stops.
class CWaypoints::CPointEditor::CNameProp final : public CPointProp {
public:
    explicit CNameProp(CPoint* point) : m_pPoint(point) {}
    int GetType() const override { return 0; }
    std::wstring GetName() const override;
    std::wstring GetValue() const override { return m_pPoint->GetName(); }
    bool IsDeletable() const override { return false; }
    void SetValue(const std::wstring& value) override { m_pPoint->SetName(value); }
    void SetName(const std::wstring&) override {}

private:
    CPoint* m_pPoint;
};

// The latitude in the coordinate format; an edit is kept as text until ApplyCoordinates.
class CWaypoints::CPointEditor::CLatitudeProp final : public CPointProp {
public:
    CLatitudeProp(CPoint* point, CPointEditor* editor) : m_pPoint(point), m_pEditor(editor) {}
    int GetType() const override { return 0; }
    std::wstring GetName() const override;
    std::wstring GetValue() const override;
    bool IsDeletable() const override { return false; }
    void SetValue(const std::wstring& value) override { m_pEditor->m_LatText = value; }
    void SetName(const std::wstring&) override {}

private:
    CPoint* m_pPoint;
    CPointEditor* m_pEditor;
};

// The longitude (for UTM: easting and zone); an edit is kept as text until ApplyCoordinates.
class CWaypoints::CPointEditor::CLongitudeProp final : public CPointProp {
public:
    CLongitudeProp(CPoint* point, CPointEditor* editor) : m_pPoint(point), m_pEditor(editor) {}
    int GetType() const override { return 0; }
    std::wstring GetName() const override;
    std::wstring GetValue() const override;
    bool IsDeletable() const override { return false; }
    void SetValue(const std::wstring& value) override { m_pEditor->m_LonText = value; }
    void SetName(const std::wstring&) override {}

private:
    CPoint* m_pPoint;
    CPointEditor* m_pEditor;
};

// The proximity radius in metres, written to GPX files as an extension of the program.
class CWaypoints::CPointEditor::CRadiusProp final : public CPointProp {
public:
    explicit CRadiusProp(CPoint* point) : m_pPoint(point) {}
    int GetType() const override { return 1; }
    std::wstring GetName() const override;
    std::wstring GetValue() const override;
    bool IsDeletable() const override { return false; }
    void SetValue(const std::wstring& value) override;
    void SetName(const std::wstring&) override {}

private:
    CPoint* m_pPoint;
};

// The altitude in metres (-777: unknown; an empty text clears it to unknown).
class CWaypoints::CPointEditor::CAltitudeProp final : public CPointProp {
public:
    explicit CAltitudeProp(CPoint* point) : m_pPoint(point) {}
    int GetType() const override { return 0; }
    std::wstring GetName() const override;
    std::wstring GetValue() const override;
    bool IsDeletable() const override { return false; }
    void SetValue(const std::wstring& value) override;
    void SetName(const std::wstring&) override {}

private:
    CPoint* m_pPoint;
};

// One tag of the record, reached in place.
class CWaypoints::CPointEditor::CPropProxy final : public CPointProp {
public:
    explicit CPropProxy(CStringProp* tag) : m_pTag(tag) {}
    int GetType() const override { return m_pTag->GetType(); }
    std::wstring GetName() const override { return m_pTag->GetName(); }
    std::wstring GetValue() const override { return m_pTag->GetValue(); }
    bool IsDeletable() const override { return m_pTag->IsDeletable(); }
    void SetValue(const std::wstring& value) override { m_pTag->SetValue(value); }
    void SetName(const std::wstring& name) override { m_pTag->SetName(name); }

private:
    CStringProp* m_pTag;
};
