// The value texts the display draws (scale-bar lengths, heights of contour lines and
// summits) and the unit system they follow. The application points these at its
// formatters and settings at start; until then metric texts are used.
#pragma once

#include <string>

using DistanceFormatter = std::wstring (*)(double metres);
using AltitudeFormatter = std::wstring (*)(double metres);
using MetricSystemReader = int (*)(); // 0 metric, 1 nautical, 2 imperial

void SetDisplayFormatters(DistanceFormatter distance, AltitudeFormatter altitude, MetricSystemReader metricSystem);

std::wstring DisplayFormatDistance(double metres);
std::wstring DisplayFormatAltitude(double metres);
int DisplayMetricSystem();

// Locale-free number: optional sign, digits with at most one '.', no exponent; 0 when
// there is no number.
double DisplayParseDouble(const wchar_t* text);
