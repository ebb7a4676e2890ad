// Small accessors of the application object that the workers read under the lock.
#include "app/MapApp.h"

#include "foundation/GlobalLock.h"
#include "foundation/Options.h"
#include "tracks/TrackSettings.h"

std::wstring CMapApp::GetServerHost()
{
    // Neither host has a built-in value: the settings (or their "Def" presets) name them.
    const bool test = GetOptions().Get(optTestServer);
    CGlobalLock lock;
    return test ? m_TestServerHost.Get() : m_ServerHost.Get();
}

int CMapApp::GetTrackStep()
{
    CGlobalLock lock;
    return GetTrackSettings().TrackStep.Get();
}
