// Altitude correction: how the receiver's altitude and geoid separation are passed on, by the
// process-wide "GeoidMode", with a built-in geoid grid when the receiver reports none.
#pragma once

#include <cstdint>
#include <string>

// The mode byte: one of these, or any other value as a fixed geoid separation in whole metres.
enum enumGeoidMode : int8_t {
    gmAuto = -127,   // the grid only when the receiver reports no separation
    gmNever = -126,  // pass the receiver's values on unchanged
    gmAlways = -125, // always the grid
};

// Sets the mode from the text of the "GeoidMode" setting: "Auto", "Never", "Always" or a number
// of metres (its low 8 bits); a text that reads as 0 but is not "0" gives "Auto".
void ParseGeoidMode(const std::wstring& text);
enumGeoidMode GetGeoidMode();

// Rewrites altitude and separation (metres) for a fix at lat, lon (degrees) by the mode.
void CorrectAltitude(double lat, double lon, double& altitude, double& separation);

// The grid's separation at lat, lon (degrees), bilinear between its nodes.
double GetGeoidSeparation(double lat, double lon);
