// CSearchOSMDlg: the text of a place-name search, turned into the request that the online
// worker sends to the OpenStreetMap name finder. CSearchResultsDlg: the places found, one row
// each; choosing one centres the map on it.
#pragma once

#include "ui/Control.h"
#include "ui/ListView.h"
#include "ui/MADialog.h"

#include <functional>
#include <string>

class CGDIPainter;
class CWaypoints;

class CSearchOSMDlg : public CMADialog {
public:
    static constexpr int kCmdSearch = 1000;
    static constexpr int kCmdClose = 1002;
    // The name finder's service.
    static constexpr const char* kServiceAddress = "http://gazetteer.openstreetmap.org";
    // The longest text taken from the field, and the longest UTF-8 form of it sent.
    static constexpr size_t kMaxText = 999;
    static constexpr size_t kMaxBytes = 2999;

    // Where the request goes: it becomes the pending search of the application.
    void SetRequestSink(std::function<void(const std::string& url)> sink) { m_RequestSink = std::move(sink); }

    // The request for a typed text. The text is percent-encoded byte by byte, so that it
    // cannot add a parameter or change where the request goes.
    static std::string BuildRequestUrl(const std::wstring& text);

    void InitDialog(HWND dialog) override;
    void Layout(HWND dialog) override;
    void OnCommand(HWND dialog, int command) override;

    CEditText& GetEdit() { return m_Edit; }

private:
    CEditText m_Edit;
    std::function<void(const std::string& url)> m_RequestSink;
};

class CSearchResultsDlg : public CMADialog {
public:
    static constexpr int kCmdToMap = 1001;
    static constexpr int kCmdClose = 1002;

    // The results store and the painter that centres the map (borrowed).
    void SetResults(CWaypoints* results, CGDIPainter* painter)
    {
        m_pResults = results;
        m_pPainter = painter;
    }

    void InitDialog(HWND dialog) override;
    void Layout(HWND dialog) override;
    void OnCommand(HWND dialog, int command) override;

    CListView& GetList() { return m_List; }

private:
    CListView m_List;
    CWaypoints* m_pResults = nullptr;
    CGDIPainter* m_pPainter = nullptr;
};
