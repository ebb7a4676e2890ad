// The settings the settings dialog edits, bound to the test's registry key.
#pragma once

#include "dialogs/SettingsDlg.h"
#include "foundation/FormatSettings.h"
#include "foundation/RegBase.h"
#include "tests/dialogs/DialogsTestSupport.h"
#include "tracks/TrackSettings.h"

namespace dialogs_test {

class SettingsValuesTest : public DialogTest {
protected:
    // Binds every value the dialog shows to the test's key; the serial port is `device`.
    void InitSettings(const wchar_t* device)
    {
        port_.Init(key_, L"Port");
        speed_.Init(key_, L"PortSpeed");
        proxy_.Init(key_, L"Proxy");
        geoid_.Init(key_, L"GeoidMode");
        days_.Init(key_, L"OldTileDays", 90);
        GetTrackSettings().TrackStep.Init(key_, L"TrackStep", 1);
        GetFormatSettings().CoordinateFormat.Init(key_, L"CoordinateFormat", 0);
        GetFormatSettings().UTMZone.Init(key_, L"UTMZone", 0);
        GetFormatSettings().MetricSystem.Init(key_, L"MetricSystem", 0);
        port_.Set(device);
        speed_.Set(L"4800");
        geoid_.Set(L"Auto");
    }

    // The dialog's context over those values; the callers add what their test needs.
    CSettingsDlg::Context SettingsContext()
    {
        CSettingsDlg::Context context;
        context.port = &port_;
        context.portSpeed = &speed_;
        context.proxy = &proxy_;
        context.geoidMode = &geoid_;
        context.oldTileDays = &days_;
        return context;
    }

    CRegString port_, speed_, proxy_, geoid_;
    CRegScalar<int, 3> days_;
};

} // namespace dialogs_test
