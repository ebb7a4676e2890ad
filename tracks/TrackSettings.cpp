#include "tracks/TrackSettings.h"

#include "foundation/GlobalLock.h"

#include <utility>

namespace {

TrackFileErrorHandler& Handler()
{
    static TrackFileErrorHandler handler;
    return handler;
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
