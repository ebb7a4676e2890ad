// The list of waypoints: named points set on the map or at the GPS position, imported from
// files, navigated to, and with an optional radius that sounds an alarm when the receiver
// comes near. The user's list is bound to a file and written back after every change; other
// instances (the place-search results, the file commands' temporaries) are never bound.
#pragma once

#include "foundation/GeoPoint.h"
#include "platform/RegularFile.h"

#include <list>
#include <optional>
#include <string>
#include <vector>

class IPainter;
class IListAcceptor;
class IListAcceptor2;

class CWaypoints {
public:
    // One editable property of a waypoint as the property dialogs see it: a kind, a label or
    // key, and a value as text.
    class CPointProp {
    public:
        virtual int GetType() const = 0;
        virtual std::wstring GetName() const = 0;
        virtual std::wstring GetValue() const = 0;
        virtual bool IsDeletable() const = 0;
        virtual void SetValue(const std::wstring& value) = 0;
        virtual void SetName(const std::wstring& name) = 0;

        // Property objects made by the editor are owned and deleted through this interface.
        virtual ~CPointProp() = default;
    };

    // One OpenStreetMap tag of a waypoint (kind 2), held by value in the record.
    class CStringProp final : public CPointProp {
    public:
        static constexpr int kTag = 2;
        CStringProp() = default;
        CStringProp(int kind, std::wstring key, std::wstring value)
            : m_Kind(kind), m_Key(std::move(key)), m_Value(std::move(value)) {}
        CStringProp(const CStringProp&) = default;
        CStringProp& operator=(const CStringProp&) = default;
        ~CStringProp() override = default;

        int GetType() const override { return m_Kind; }
        std::wstring GetName() const override { return m_Key; }
        std::wstring GetValue() const override { return m_Value; }
        bool IsDeletable() const override { return true; }
        void SetValue(const std::wstring& value) override { m_Value = value; }
        void SetName(const std::wstring& name) override { m_Key = name; }

    private:
        int m_Kind = kTag;
        std::wstring m_Key;
        std::wstring m_Value;
    };

    // Numbers the properties of one record for the properties dialog (WaypointEditor.h).
    class CPointEditor;

    // One waypoint. The id identifies the record for the whole run and is never stored.
    class CPoint {
    public:
        static constexpr int kNoAltitude = -777;

        // Position 0,0, no name, id 0 (no real record has it), creation time 0.
        CPoint() = default;
        // A new record: the next id, created now, no radius, no tags.
        CPoint(double lon, double lat, int altitude, const std::wstring& name);
        CPoint(const CPoint& other) = default;      // keeps the id
        CPoint& operator=(const CPoint& other);     // copies everything but the id
        // Copies only the proximity radius, the inside flag and the tags.
        void CopyTags(const CPoint& other);

        void SetName(const std::wstring& name);     // a ',' becomes '.'
        std::wstring GetName() const { return m_Name; }
        // Sets the degrees and the position from them.
        void SetDegrees(double lon, double lat);

        double m_dLon = 0;
        double m_dLat = 0;
        GeoPoint m_Position{0, 0};
        std::wstring m_Name;
        int m_iId = 0;
        // UTC creation time as a FILETIME count (100 ns since 1601-01-01) in a double.
        double m_dCreationTime = 0;
        int m_iRadius = 0;      // metres; 0: no proximity alarm
        bool m_bInside = false; // the last proximity check found the receiver within the radius
        int m_iAltitude = kNoAltitude;
        std::vector<CStringProp> m_Tags;
    };

    // Names beginning with this are templates whose radius and tags can be copied.
    static constexpr wchar_t kTemplatePrefix = L'~';

    CWaypoints() = default;
    CWaypoints(const CWaypoints&) = delete;
    CWaypoints& operator=(const CWaypoints&) = delete;

    std::wstring GetFileName() const { return m_FileName; }
    // Binds the store to a file without reading it (a new file that the write-back fills).
    void SetFileName(const std::wstring& fileName)
    {
        m_FileName = fileName;
        m_Stamp.reset();
    }
    bool IsOwnFile() const { return m_bOwnFile; }
    void SetOwnFile(bool own) { m_bOwnFile = own; }
    // Replaces the list by the content of the file and binds the store to it. False when the
    // file could not be read: the list is then empty and nothing is written back to the
    // file, so that a file the program does not understand is never overwritten. A file whose
    // folder is missing (a card not mounted) or that cannot be read now is read again at each
    // change and, once it reads whole, joined with what was added meanwhile. The first change
    // that cannot be saved says so once.
    bool Load(const std::wstring& path);
    // Writes the list to the file in the format of its extension; false when nothing was
    // written (the file then is as it was).
    bool Save(const std::wstring& fileName);
    // Writes the whole list as an OziExplorer waypoint file, replacing the file whole. Reports
    // a failure itself; false then, and the file is as it was.
    bool SaveWpt(const std::wstring& fileName) const;
    // Adds one point at the end of an OziExplorer waypoint file and leaves every byte before it
    // as it was; a file that does not exist yet is created with the header. Refuses a file
    // that is not a waypoint file or cannot be read, and reports every failure itself.
    static bool AppendWpt(const std::wstring& fileName, const CPoint& point);
    // Writes the whole list as a GPX waypoint file with the program's marker, replacing the
    // file whole. Reports a failure itself; false then, and the file is as it was.
    bool SaveGpx(const std::wstring& fileName) const;
    // Writes the tagged points that are no templates as new nodes of an OpenStreetMap file and
    // tells how many; reports a failure itself (false then, and the file is as it was).
    bool ExportOsm(const std::wstring& path) const;
    // Whether the name is a default name made of the date and time ("2024.05.01 12:30:15").
    static bool IsTimestampName(const std::wstring& name);
    // Appends the points of an OziExplorer waypoint file and sets the own-file flag. False,
    // with a message, when the file exists but cannot be read or is no waypoint file (the flag
    // then stays as it was): writing the list back would destroy it. A file that does not
    // exist yet in a folder that exists reads as empty.
    bool LoadWpt(const std::wstring& fileName);
    // Appends the waypoints of a GPX file and sets the own-file flag from the program's
    // marker in its metadata. Reports a file it cannot read itself, empties the list and
    // returns false.
    bool LoadGpx(const std::wstring& path);
    // What a reader found besides the points.
    struct CReadState {
        // No file of that name in a folder that exists: a new file, which the first change
        // creates.
        bool newFile = false;
        // Refused for what is not there or cannot be read now (a card not mounted, a read
        // error), not for what the file holds: reading it again later may succeed.
        bool retry = false;
    };
    // The readers behind LoadWpt and LoadGpx: they fill a list of their own, without the
    // global lock and without a message, so that the shared list is only locked for the swap.
    // False with the reason when the file is refused; a file whose folder is missing is
    // refused, not taken for a new one.
    static bool ReadWpt(const std::wstring& fileName, std::list<CPoint>& points, std::wstring& reason,
                        CReadState* state = nullptr);
    static bool ReadGpx(const std::wstring& path, std::list<CPoint>& points, bool& ownFile, std::wstring& reason);
    void BeginUpdate();
    void EndUpdate();
    // Announces a change: written back at once, or at the end of the outermost edit lock.
    void MarkModified();

    // x, y in GeoPoint units; returns the new id.
    int AddPoint(int x, int y, int altitude, const std::wstring& name, int radius);
    // Appends a copy that keeps the record's id; returns it.
    int InsertPoint(const CPoint& point);
    // Appends the other store's points whose degrees are not here yet.
    void Merge(const CWaypoints& other);

    // The record with the id, or an empty record (shared and read-only) when there is none.
    const CPoint& GetPoint(int id) const;
    // The record with the id for changing it (the caller then calls MarkModified), or null.
    CPoint* GetPointForEdit(int id);
    GeoPoint GetPointPosition(int id) const;
    std::wstring GetPointName(int id) const;
    void MovePoint(int id, int x, int y);
    void DeletePoint(int id);
    int GetPointCount() const { return static_cast<int>(m_Points.size()); }
    const std::list<CPoint>& GetPoints() const { return m_Points; }

    // The id of the nearest point closer than maxDistance metres, or -1.
    int FindNearestPoint(const GeoPoint& position, double maxDistance) const;
    void EnumPointsNear(IListAcceptor& acceptor, const GeoPoint& position, int maxDistance) const;
    // Rows of name, latitude (column 2) and longitude (column 3); each row's parameter is the id.
    void EnumPoints(IListAcceptor2& acceptor) const;
    // Draws every point; with a position, points whose radius holds it get the inside type.
    void Paint(IPainter& painter, const GeoPoint* position) const;
    // True when the position entered the radius of at least one point in this call.
    bool CheckProximity(int x, int y);

    int SearchTemplatePoints();
    // The template point found at that index by the last search, or the empty record.
    const CPoint& GetSearchResult(size_t index) const;

    // Whether changes were made that no file holds yet (the bound file was refused); they are
    // lost when another file is loaded in their place.
    bool HasUnsavedChanges() const { return m_bUnsavedShown; }

    bool IsGpxFile() const { return IsGpxName(m_FileName); }
    // Whether the name ends in ".gpx" in any case.
    static bool IsGpxName(const std::wstring& name);

    static constexpr unsigned kWaypointType = 0xFFFF;
    static constexpr unsigned kWaypointInsideType = 0xFFFE;

private:
    static std::string FormatWpt(const std::list<CPoint>& points);
    // The reader of the file's format; the reason of a refusal names the file.
    static bool ReadFile(const std::wstring& path, std::list<CPoint>& points, bool& ownFile, std::wstring& reason,
                         CReadState& state);
    // The write-back of the bound file after a change, with the checks that keep a file the
    // list does not hold whole from being replaced.
    void WriteBack();
    // Reads what is at the bound file now and puts the list together with it: the file's
    // points, then those of the list that the file does not hold. False, told once, when the
    // file is still refused.
    bool TakeInFile();
    // Tells once, with the reason, that changes stay in memory only.
    void TellUnsaved(const std::wstring& reason);
    // A failed write of the bound file is told once, until a write succeeds again: every
    // change would otherwise bring the same box.
    void ReportWriteError(const std::wstring& text, const std::wstring& caption) const;
    void WriteSucceeded() const { m_bWriteErrorShown = false; }
    static void ReportReadError(bool gpx, const std::wstring& reason);
    std::list<CPoint>::iterator Find(int id);
    std::list<CPoint>::const_iterator Find(int id) const;

    std::list<CPoint> m_Points;
    std::wstring m_FileName;
    bool m_bOwnFile = false;
    int m_iLockCount = 0;
    bool m_bModified = false;
    std::vector<int> m_TemplateIds;
    mutable bool m_bWriteErrorShown = false;
    // Why the bound file is not written back: it was refused when it was read. Empty when it
    // was read whole (or is new), or the store is bound to no file of its own.
    std::wstring m_Refused;
    // The refusal may go away (the card comes back): each change reads the file again.
    bool m_bRetryRead = false;
    // The file as the last load or write left it. A file that has appeared there since (the
    // load found none) or that another program has changed is read and joined before the
    // list is written over it.
    // Only for a file bound through Load: an export replaces its target as it was chosen.
    std::optional<platform::FileStamp> m_Stamp;
    bool m_bUnsavedShown = false;
};
