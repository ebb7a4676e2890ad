/*
 * Turns distances and heights into display text through replaceable function pointers, and reads
 * plain numbers out of text. Each call loads its pointer afresh from an atomic, so formatters can
 * be swapped while another thread is drawing. The three are stored one after another, so a call in
 * between can meet a mix of old and new.
 */
#include "display/DisplayFormat.h"

#include <atomic>
#include <cwchar>
#include <cwctype>

namespace {

std::wstring MetricDistance(double d)
{
    wchar_t buf[64];
    // Limits are tested before rounding, so 99.97 still takes this branch and prints as 100.0m.
    if (d < 100)
        std::swprintf(buf, 64, L"%.1fm", d);
    else if (d < 2000)
        std::swprintf(buf, 64, L"%dm", static_cast<int>(d + 0.5));
    else if (d < 20000)
        std::swprintf(buf, 64, L"%.1fkm", d * 0.001);
    else
        std::swprintf(buf, 64, L"%dkm", static_cast<int>(d * 0.001 + 0.5));
    return buf;
}

std::wstring MetricAltitude(double h)
{
    wchar_t buf[64];
    std::swprintf(buf, 64, L"%dm", static_cast<int>(h + 0.5));
    return buf;
}

int Metric() { return 0; }

std::atomic<DistanceFormatter> g_Distance{&MetricDistance};
std::atomic<AltitudeFormatter> g_Altitude{&MetricAltitude};
std::atomic<MetricSystemReader> g_Metric{&Metric};

} // namespace

void SetDisplayFormatters(DistanceFormatter distance, AltitudeFormatter altitude, MetricSystemReader metricSystem)
{
    // A null argument puts the built-in metric function back, so the stored pointers can be called
    // without a check.
    g_Distance = distance ? distance : &MetricDistance;
    g_Altitude = altitude ? altitude : &MetricAltitude;
    g_Metric = metricSystem ? metricSystem : &Metric;
}

std::wstring DisplayFormatDistance(double metres) { return g_Distance.load()(metres); }
std::wstring DisplayFormatAltitude(double metres) { return g_Altitude.load()(metres); }
int DisplayMetricSystem() { return g_Metric.load()(); }

double DisplayParseDouble(const wchar_t* text)
{
    if (!text)
        return 0;
    while (*text && std::iswspace(static_cast<wint_t>(*text)))
        ++text;
    double sign = 1;
    if (*text == L'+' || *text == L'-') {
        sign = *text == L'-' ? -1 : 1;
        ++text;
    }
    double value = 0;
    // Also the weight of the last decimal read: the dot sets it to 1 and each digit divides it by
    // ten, so "12.5" gives 12 + 5 * 0.1. A second dot ends the number.
    double factor = 0; // 0: integer part
    for (; *text; ++text) {
        if (*text >= L'0' && *text <= L'9') {
            if (factor == 0) {
                value = value * 10 + (*text - L'0');
            } else {
                factor *= 0.1;
                value += (*text - L'0') * factor;
            }
        } else if (*text == L'.' && factor == 0) {
            factor = 1;
        } else {
            break;
        }
    }
    return sign * value;
}
