// The three settings that formatting and parsing of values follow. They live here, below the
// application object, so that every folder can format values; the application object binds
// them to its settings key during its initialisation, with the other integer settings:
//     GetFormatSettings().CoordinateFormat.Init(key, L"CoordinateFormat", 0);
//     GetFormatSettings().UTMZone.Init(key, L"UTMZone", 0);
//     GetFormatSettings().MetricSystem.Init(key, L"MetricSystem", 0);
// and uses these same objects wherever it reads or changes those settings (settings dialog).
// Until then they hold 0: degrees-minutes-seconds, zone from the longitude, metric.
#pragma once

#include "foundation/RegBase.h"

enum enumCoordinateFormat : int {
    CoordinateFormatDMS = 0,        // N37°27'36"
    CoordinateFormatDM = 1,         // N37°27.5941'
    CoordinateFormatDegrees = 2,    // N37.45990°
    CoordinateFormatSigned = 3,     // +37.45990°
    CoordinateFormatDMSHundredths = 4, // N37°27'35.64"
    CoordinateFormatUTM = 5,
};

enum enumMetricSystem : int {
    MetricSystemMetric = 0,
    MetricSystemNautical = 1,
    MetricSystemImperial = 2,
};

struct CFormatSettings {
    CRegScalar<int, 3> CoordinateFormat; // enumCoordinateFormat
    CRegScalar<int, 3> MetricSystem;     // enumMetricSystem
    CRegScalar<int, 3> UTMZone;          // 0: from the longitude; negative: southern hemisphere
};

CFormatSettings& GetFormatSettings();
