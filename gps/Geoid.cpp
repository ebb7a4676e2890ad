#include "gps/Geoid.h"

#include "gps/GeoidGrid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cwchar>

namespace {

// Written by the user-interface thread, read by the GPS thread for every fix: a relaxed
// atomic byte, so neither ever waits.
std::atomic<int8_t> g_GeoidMode{gmAuto};

int Cell(int row, int column)
{
    return g_GeoidGrid[kGeoidGridColumns * row + column];
}

} // namespace

void ParseGeoidMode(const std::wstring& text)
{
    int8_t mode;
    if (text == L"Auto")
        mode = gmAuto;
    else if (text == L"Never")
        mode = gmNever;
    else if (text == L"Always")
        mode = gmAlways;
    else {
        const long value = std::wcstol(text.c_str(), nullptr, 10);
        const auto lowByte = static_cast<uint8_t>(static_cast<unsigned long>(value) & 0xFF);
        mode = static_cast<int8_t>(lowByte);
        if (mode == 0 && text != L"0")
            mode = gmAuto; // not a number, or a multiple of 256
    }
    g_GeoidMode.store(mode, std::memory_order_relaxed);
}

enumGeoidMode GetGeoidMode()
{
    return static_cast<enumGeoidMode>(g_GeoidMode.load(std::memory_order_relaxed));
}

void CorrectAltitude(double lat, double lon, double& altitude, double& separation)
{
    const int8_t mode = g_GeoidMode.load(std::memory_order_relaxed);
    double geoid;
    switch (mode) {
    case gmNever:
        return;
    case gmAuto:
        if (separation != 0)
            return; // the receiver knows its geoid
        geoid = GetGeoidSeparation(lat, lon);
        break;
    case gmAlways:
        geoid = GetGeoidSeparation(lat, lon);
        break;
    default:
        geoid = mode;
        break;
    }
    altitude = altitude + separation - geoid;
    separation = geoid;
}

double GetGeoidSeparation(double lat, double lon)
{
    // A garbled sentence can carry any position; the cells read must stay inside the grid.
    if (!std::isfinite(lat) || !std::isfinite(lon))
        return 0;
    lat = std::clamp(lat, -90.0, 90.0);
    if (lon < -180 || lon > 180)
        lon -= 360 * std::floor((lon + 180) / 360);

    double c0 = std::floor(lat / 10);
    double fc = lat / 10 - c0;
    double r0 = std::floor(lon / 10);
    double fr = lon / 10 - r0;
    // Latitude 90 and longitude 180 are the far edge of the last cell, not a cell of their own.
    if (c0 > 8) {
        c0 = 8;
        fc = 1;
    }
    if (r0 > 17) {
        r0 = 17;
        fr = 1;
    }
    const int row = static_cast<int>(r0) + 18;
    const int column = static_cast<int>(c0) + 9;

    const double a = Cell(row, column) + (Cell(row, column + 1) - Cell(row, column)) * fc;
    const double b = Cell(row + 1, column) + (Cell(row + 1, column + 1) - Cell(row + 1, column)) * fc;
    return a + (b - a) * fr;
}
