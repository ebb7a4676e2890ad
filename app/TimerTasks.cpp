// Small accessors of the application object that the workers read under the lock.
#include "app/MapApp.h"

#include "foundation/GlobalLock.h"
#include "foundation/Options.h"
#include "tracks/TrackSettings.h"

int CMapApp::GetTrackStep()
{
    CGlobalLock lock;
    return GetTrackSettings().TrackStep.Get();
}
