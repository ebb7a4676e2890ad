// A monitor is one named value shown in a cell of the monitor bar (speed, distances, times,
// satellites, options...). IMonitor is what the bar sees; CMonitorBase keeps what every
// monitor shares: its id and translated label, whether it holds a value, the cell's cached
// bitmap and the value text painted last, so a cell is rendered again only when its text
// (or its size, which the painter checks) changed.
#pragma once

#include "display/IListAcceptor.h"
#include "display/IMonitorPainter.h"

#include <atomic>
#include <functional>
#include <string>

class IMonitor {
public:
    virtual void Paint(IMonitorPainter& painter) = 0;
    // The id under which the monitor bar stores the monitor.
    virtual const wchar_t* GetId() = 0;
    // Adds the monitor's own items to its cell's context menu as (text, id).
    virtual void PrepareContextMenu(IListAcceptor& menu) = 0;
    virtual void ProcessMenuCommand(int id) = 0;
    // The monitor shows no value any more.
    virtual void Reset() = 0;

protected:
    ~IMonitor() = default; // monitors are never deleted through this interface
};

class CMonitorBase : public IMonitor {
public:
    CMonitorBase() = default;
    // Copies the texts, the flag and the sizes and shares the cell bitmap's context.
    CMonitorBase(const CMonitorBase& other);
    CMonitorBase& operator=(const CMonitorBase& other);
    virtual ~CMonitorBase() = default;

    const wchar_t* GetId() override { return m_Id.c_str(); }
    void PrepareContextMenu(IListAcceptor&) override {}
    void ProcessMenuCommand(int) override {}
    void Reset() override { m_bHasValue.store(false); }

    // The id is the name; the label shown is its translation.
    void SetName(const std::wstring& id);
    // A label other than the id's translation (the coordinate monitors name the UTM parts).
    void SetLabel(const std::wstring& label) { m_Label = label; }
    const std::wstring& GetLabel() const { return m_Label; }
    bool HasValue() const { return m_bHasValue.load(); }
    void SetHasValue(bool has) { m_bHasValue.store(has); }

    // Where monitors tell the user of a failure that a menu item of theirs met (a clock that
    // may not be set): the application shows a message box. Without a handler the message
    // goes to the standard error stream.
    using MessageHandler = std::function<void(const std::wstring& text, const std::wstring& caption)>;
    static void SetMessageHandler(MessageHandler handler);
    static void ShowMessage(const std::wstring& text, const std::wstring& caption);

protected:
    // The common last step of every Paint: paints the text and remembers it.
    void PaintText(IMonitorPainter& painter, const std::wstring& text);

    std::wstring m_Label;
    std::wstring m_Id;
    std::atomic<bool> m_bHasValue{false};
    CMonitorBitmap m_Bitmap;
    std::wstring m_Current;
    std::wstring m_Previous;
};

// The text of an absent value.
inline constexpr const wchar_t* kNoValueText = L"-";
