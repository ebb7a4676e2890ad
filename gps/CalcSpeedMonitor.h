// The "CalcSpeed" monitor: a speed worked out from successive fixes, as the distance on the
// WGS-84 ellipsoid over the time between them, averaged over the last 8 fixes. Unlike the
// receiver's own speed it also works with receivers that send no RMC speed.
#pragma once

#include "display/Monitors.h"

class CCalcSpeedMonitor : public CSpeedMonitor {
public:
    CCalcSpeedMonitor() { Clear(); }

    // Kilometres between two points in degrees (Andoyer-Lambert); 0 for equal points.
    static double EllipsoidDistance(double lat1, double lon1, double lat2, double lon2);

    // A fix at lon, lat (degrees) at time t (hours). The first fix only starts the motion; a
    // time that does not move forward starts afresh.
    void Update(double lon, double lat, double t);
    // No value, no previous fix, the ring emptied.
    void Reset() override;

private:
    void Clear();

    static constexpr double kNoFix = -9999.0;
    static constexpr int kRingSize = 8;
    double m_dPrevLon = kNoFix;
    double m_dPrevLat = 0;
    double m_dPrevTime = 0;
    double m_Ring[kRingSize] = {};
    int m_nRingIndex = 0;
};
