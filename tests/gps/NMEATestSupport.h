// Helpers for the parser tests: sentences with their checksum, and a client that records
// every call in order.
#pragma once

#include "gps/IGPSClient.h"
#include "foundation/Geodesy.h"

#include <cstdio>
#include <string>
#include <vector>

// "$body*hh\r\n" with the right checksum.
inline std::string Nmea(const std::string& body)
{
    // XOR of the bytes between "$" and "*". Reading them as unsigned char keeps the sum within two
    // hex digits: "AB" gives 41 XOR 42 = 03, so the tail is "*03\r\n".
    unsigned sum = 0;
    for (unsigned char c : body)
        sum ^= c;
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// The list of calls keeps the order across all kinds of call; the other lists keep the arguments,
// each indexed by its own kind only.
struct RecordingClient : IGPSClient {
    struct FixRecord {
        GeoPoint point;
        double time, hdop;
    };
    std::vector<std::string> calls;
    std::vector<FixRecord> fixes;
    std::vector<std::pair<double, double>> altitudes;
    std::vector<int> statuses;

    void NoFix() override { calls.push_back("NoFix"); }
    void Fix(const GeoPoint& point, double time, double hdop) override
    {
        calls.push_back("Fix");
        fixes.push_back(FixRecord{point, time, hdop});
    }
    void NoAltitude() override { calls.push_back("NoAltitude"); }
    void Altitude(double altitude, double separation) override
    {
        calls.push_back("Altitude");
        altitudes.emplace_back(altitude, separation);
    }
    void Status(int status) override
    {
        calls.push_back("Status" + std::to_string(status));
        statuses.push_back(status);
    }
    // Empties all four lists together, so index 0 then means the first call after this point.
    void Clear()
    {
        calls.clear();
        fixes.clear();
        altitudes.clear();
        statuses.clear();
    }
};
