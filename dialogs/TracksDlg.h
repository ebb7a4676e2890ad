// CTracksDlg: the loaded tracks by name, with unloading one, its statistics, or following it
// as the route. Each row's parameter is the track's index in the track list, kept in step
// when a track above it is unloaded.
#pragma once

#include "ui/ListView.h"
#include "ui/MADialog.h"

#include <functional>

class CTrack;
class CTrackList;
class CGDIPainter;

class CTracksDlg : public CMADialog {
public:
    static constexpr int kCmdDone = 1;
    static constexpr int kCmdUnload = 1000;
    static constexpr int kCmdInformation = 1001;
    static constexpr int kCmdFollow = 1002;

    // What the dialog works on, set by its opener (all borrowed).
    struct Context {
        CTrackList* tracks = nullptr;
        CGDIPainter* painter = nullptr;
        // The statistics of a track, over the given window.
        std::function<void(HWND owner, const CTrack& track)> showTrackInfo;
        // The loaded track with that index becomes the route and is followed.
        std::function<void(int index)> followTrack;
    };
    void SetContext(Context context) { m_Context = std::move(context); }
    // A track's row: the file of its path first, then its folder in brackets; a GPX track's
    // own name ahead of them as it is, whatever it holds.
    static std::wstring RowText(const std::wstring& name);

    void InitDialog(HWND dialog) override;
    void Layout(HWND dialog) override;
    void OnCommand(HWND dialog, int command) override;

    CListView& GetList() { return m_List; }

private:
    void Unload();

    CListView m_List;
    Context m_Context;
};
