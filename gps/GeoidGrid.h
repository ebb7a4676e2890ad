// The built-in 10-degree grid of geoid separations (metres above the WGS-84 ellipsoid).
#pragma once

#include <cstdint>

constexpr int kGeoidGridRows = 37;    // longitudes -180, -170, ..., 180
constexpr int kGeoidGridColumns = 19; // latitudes -90, -80, ..., 90
constexpr int kGeoidGridSize = kGeoidGridRows * kGeoidGridColumns;

// The cell of longitude row r and latitude column c is g_GeoidGrid[19 * r + c].
extern const int8_t g_GeoidGrid[kGeoidGridSize];
