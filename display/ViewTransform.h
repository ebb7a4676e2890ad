// The state of the map view: centre and scale (kept in the settings), the copies a paint
// pass draws with, rotation, screen centre, cursor, key acceleration and the follow hold.
#pragma once

#include "foundation/GeoPoint.h"
#include "foundation/RegBase.h"
#include "platform/gdi/GdiTypes.h"

#include <cstdint>

struct CViewTransform {
    CRegScalar<GeoPoint, 3> m_Center; // "Center"
    GeoPoint m_PendingCenter;
    bool m_bCenterChanged = false;
    CRegScalar<int, 4> m_ScaleD; // "ScaleD": ScaleD / 40 map units per pixel north-south

    // Copies taken at the start of a paint pass.
    GeoPoint m_CachedCenter;
    int m_CachedScale = 500;
    int m_CosFactor = 100; // 100 x cos of the cached centre's latitude, at least 1

    int m_Angle = 0; // rotation in tenths of a degree
    int m_Cos = 100; // 100 x cos, truncated
    int m_Sin = 0;

    int m_X0 = 0;
    int m_Y0 = 0;

    bool m_bCursorMode = false;
    platform::gdi::Point m_CursorOffset; // cursor at (X0 - ox, Y0 - oy)

    std::uint32_t m_LastStepTick = 0;
    int m_LastDirX = 0;
    int m_LastDirY = 0;
    int m_RepeatCount = 0;
    bool m_bHadStep = false;

    int m_FollowHold = 0;
};
