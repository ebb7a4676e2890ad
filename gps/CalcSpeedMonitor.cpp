/*
 * Turns successive fixes into a smoothed speed: Update divides the distance from the previous fix
 * by the hours between them, puts the result in a ring and publishes the ring's mean. Update calls
 * Reset with the global lock already held, so that lock must allow nesting.
 */
#include "gps/CalcSpeedMonitor.h"

#include "foundation/GlobalLock.h"
#include "gps/EllipsoidDistance.h"

double CCalcSpeedMonitor::EllipsoidDistance(double lat1, double lon1, double lat2, double lon2)
{
    // The leading :: picks the free function; without it this would call itself.
    return ::EllipsoidDistance(lat1, lon1, lat2, lon2);
}

void CCalcSpeedMonitor::Clear()
{
    m_dPrevLon = kNoFix;
    m_dPrevLat = 0;
    m_dPrevTime = 0;
    for (double& v : m_Ring)
        v = 0;
    m_nRingIndex = 0;
}

void CCalcSpeedMonitor::Reset()
{
    CGlobalLock lock;
    CSpeedMonitor::Reset();
    Clear();
}

void CCalcSpeedMonitor::Update(double lon, double lat, double t)
{
    CGlobalLock lock;
    if (m_dPrevLon == kNoFix) {
        m_dPrevLon = lon;
        m_dPrevLat = lat;
        m_dPrevTime = t;
        return;
    }
    const double d = EllipsoidDistance(m_dPrevLat, m_dPrevLon, lat, lon);
    const double dt = t - m_dPrevTime;
    if (!(dt > 0)) { // also a time that is not a number
        Reset();
        return;
    }
    m_Ring[m_nRingIndex] = d / dt;
    m_nRingIndex = (m_nRingIndex + 1) % kRingSize;
    double sum = 0;
    for (double v : m_Ring)
        sum += v;
    // The factor is 1 / kRingSize and must change with it. At a steady 80 km/h the first result is
    // 10, the second 20, the eighth 80.
    SetValue(sum * 0.125); // always over 8: the speed grows while the ring fills
    m_dPrevLon = lon;
    m_dPrevLat = lat;
    m_dPrevTime = t;
}
