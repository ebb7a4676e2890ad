// The five operations through which GPS data reaches the application: the NMEA parser and
// the track player call them (on the GPS thread, with g_GlobalLock held); the application
// object implements them.
#pragma once

#include "foundation/GeoPoint.h"

enum enumGPSStatus : int {
    gpsConnected = 1, // a stream started, nothing known yet
    gpsNoFix = 2,
    gpsFix = 3,
    gpsPaused = 4,    // a periodic connection waits for its next turn
    gpsDisabled = 5,  // the GPS is switched off
};

class IGPSClient {
public:
    virtual void NoFix() = 0;
    // time: an OLE automation date in UTC, or 0.0 when the fix has no time.
    virtual void Fix(const GeoPoint& point, double time, double hdop) = 0;
    virtual void NoAltitude() = 0;
    // Metres above the geoid, and the geoid's separation from the ellipsoid in metres.
    virtual void Altitude(double altitude, double separation) = 0;
    virtual void Status(int status) = 0; // enumGPSStatus

protected:
    ~IGPSClient() = default; // never deleted through this interface
};
