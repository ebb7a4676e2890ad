#include "tracks/TrackSettings.h"

#include "foundation/GlobalLock.h"

#include <utility>

namespace {

TrackFileErrorHandler& Handler()
{
    // Never destroyed: the track writer may report the last failures while the program's
    // static objects are being destroyed.
    static auto* handler = new TrackFileErrorHandler;
    return *handler;
}

} // namespace

CTrackSettings& GetTrackSettings()
{
    static CTrackSettings settings;
    return settings;
}

void SetTrackFileErrorHandler(TrackFileErrorHandler handler)
{
    CGlobalLock lock;
    Handler() = std::move(handler);
}

void ReportTrackFileError(const std::wstring& path, const std::wstring& message)
{
    CGlobalLock lock;
    if (Handler())
        Handler()(path, message);
}
