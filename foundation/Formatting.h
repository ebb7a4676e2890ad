// Formatting and parsing of the values the user sees or types: coordinates in the chosen
// coordinate format (UTM included), distances, speeds and altitudes in the chosen unit system,
// byte sizes, dates and durations, and the locale-free number parser of the file and protocol
// readers. Units and captions pass through Translate. The settings (FormatSettings.h) are read
// at each call, so a change shows at the next paint. Numbers always use "." as the decimal
// point, whatever the process locale.
#pragma once

#include <string>

// Simple numbers: "%.*f", "%d", "%x".
std::wstring FormatDouble(double value, int precision);
std::string FormatDoubleA(double value, int precision);
std::wstring FormatInt(int value);
std::wstring FormatHex(int value);

// One coordinate in format 0 to 4 (any other value formats as 0).
std::wstring FormatCoordinate(double degrees, bool isLatitude, int format);
// Both coordinates in the "CoordinateFormat" setting; for UTM the texts are "easting zZone" and
// "northing". An unknown format leaves both texts unchanged.
void FormatCoordinates(double lon, double lat, std::wstring& lonText, std::wstring& latText);
// Degrees from a text such as N37°27.8743', S33°54' or 37.5.
double ParseCoordinate(const std::wstring& text);
// The reverse of FormatCoordinates; UTM texts that cannot be read give 0 and 0.
void ParseCoordinates(const std::wstring& lonText, const std::wstring& latText, double& lon, double& lat);
std::wstring GetLongitudeCaption();
std::wstring GetLatitudeCaption();
// "33 (12° to 18°, north hemisphere)".
std::wstring FormatUTMZone(int zone);

// In the "MetricSystem" setting; an unknown system gives an empty text.
std::wstring FormatDistance(double metres);
std::wstring FormatSpeed(double kmh);
std::wstring FormatAltitude(double metres);
std::wstring FormatByteSize(unsigned bytes);

// "YYYY-MM-DD hh:mm:ss" in local time, from seconds since 1899-12-30 00:00 UTC.
std::wstring FormatLocalDateTime(unsigned seconds);
// "hh:mm:ss" under a day, else "D days hh:mm:ss".
std::wstring FormatDuration(int seconds);
// An OLE automation date in UTC to local time; false (and 0.0) when it cannot be converted.
bool UTCToLocalTime(double utcDate, double& localDate);

// Leading white space, an optional sign, digits with at most one "."; no exponent. 0 when the
// text holds no number.
double ParseDouble(const std::string& text);
double ParseDoubleW(const std::wstring& text);

// `path` as it stands when it begins with a slash or backslash or when `base` holds neither;
// otherwise the folder of `base` (up to its last slash or backslash) followed by `path`.
std::wstring ResolveRelativePath(const std::wstring& path, const std::wstring& base);
// True when this exact path names something that is not a folder ("*" and "?" are plain
// characters here).
bool FileExists(const std::wstring& path);
