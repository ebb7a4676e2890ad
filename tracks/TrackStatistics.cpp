// The statistics of a track: lengths and elevation differences with and without smoothing,
// times, for the whole track and for the part between its cursors.
#include "tracks/TrackStatistics.h"

#include "foundation/Formatting.h"
#include "foundation/TranslationDictionary.h"
#include "tracks/Track.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>

namespace {

std::wstring T(const wchar_t* text)
{
    return Translate(GetTranslationDictionary(), text);
}

// A difference of two point times. Times need not grow along a track (points placed by hand
// carry 0), so the difference is signed and its sign shown.
std::wstring Duration(uint32_t from, uint32_t to)
{
    const int64_t d = static_cast<int64_t>(to) - static_cast<int64_t>(from);
    if (d < 0)
        return L"-" + FormatDuration(static_cast<int>(-d));
    return FormatDuration(static_cast<int>(d));
}

std::wstring Heading(const wchar_t* caption)
{
    return L"-- " + T(caption) + L" --";
}

} // namespace

void CTrack::ComputeElevation(int s, int e, int threshold, int& fullUp, int& partialUp, int& fullDown,
                              int& partialDown, int& fullGapUp, int& partialGapUp, int& fullGapDown,
                              int& partialGapDown, int& segmentCount) const
{
    const int64_t upper = e < 0 ? INT_MAX : e;
    auto inRange = [&](int i) { return s < i && i <= upper; };
    // Summed in 64 bits: altitudes read from a file may be anything an int holds.
    enum { kUp, kDown, kGapUp, kGapDown };
    int64_t partial[4] = {}, outside[4] = {};
    segmentCount = 0;
    auto add = [&](int i, int64_t difference, bool gap) {
        const int which = gap ? (difference >= 0 ? kGapUp : kGapDown) : (difference >= 0 ? kUp : kDown);
        (inRange(i) ? partial : outside)[which] += difference;
    };

    // c: the last counted altitude. A point without altitude (-777) is no height of -777 m:
    // counting it would add the better part of a kilometre up and down for every loss of the
    // altitude, so such points are passed over and the next known altitude is compared with
    // the last known one.
    int64_t c = 0;
    bool haveC = false;
    int i = -1;
    for (const CSegment& segment : m_Segments) {
        ++segmentCount;
        // The first point of the segment with a known altitude closes the gap from the
        // previous segment and is always counted.
        bool first = true;
        for (auto it = segment.begin(); it != segment.end(); ++it) {
            ++i;
            if (it->altitude == kNoAltitude)
                continue;
            const int64_t altitude = it->altitude;
            if (first) {
                first = false;
                if (haveC)
                    add(i, altitude - c, true);
                c = altitude;
                haveC = true;
                continue;
            }
            const int64_t difference = altitude - c;
            const bool lastOfSegment = std::next(it) == segment.end();
            if ((difference < 0 ? -difference : difference) < threshold && i != s && i != e && !lastOfSegment)
                continue;
            add(i, difference, false);
            c = altitude;
        }
    }
    auto clamp = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); };
    partialUp = clamp(partial[kUp]);
    partialDown = clamp(partial[kDown]);
    partialGapUp = clamp(partial[kGapUp]);
    partialGapDown = clamp(partial[kGapDown]);
    fullUp = clamp(partial[kUp] + outside[kUp]);
    fullDown = clamp(partial[kDown] + outside[kDown]);
    fullGapUp = clamp(partial[kGapUp] + outside[kGapUp]);
    fullGapDown = clamp(partial[kGapDown] + outside[kGapDown]);
}

void CTrack::ComputeTimes(int s, int e, uint32_t& firstTime, uint32_t& lastTime, uint32_t& timeAtS,
                          uint32_t& timeAtE) const
{
    firstTime = lastTime = timeAtS = timeAtE = 0;
    bool haveFirst = false;
    int i = 0;
    for (const CSegment& segment : m_Segments) {
        for (const CPoint& point : segment) {
            if (!haveFirst) {
                firstTime = point.time;
                haveFirst = true;
            }
            lastTime = point.time;
            if (i == s)
                timeAtS = point.time;
            if (i == e)
                timeAtE = point.time;
            ++i;
        }
    }
    // A cursor of -1 leaves that end of the range open: the range starts at the first point
    // or ends at the last one, and its time is theirs (not 0, which would show a date of 1899
    // and a duration of a hundred years).
    if (s == -1)
        timeAtS = firstTime;
    if (e == -1)
        timeAtE = lastTime;
}

std::wstring CTrack::GetStatisticsSection(int section) const
{
    const int s = m_StartCursor;
    const int e = m_EndCursor;
    std::wstring text;
    switch (section) {
    case 0:
        return T(L"Name") + L": " + m_TrackName;
    case 1:
        return T(L"Point count") + L": " + FormatInt(m_PointCount);
    case 2: {
        double full = 0, partial = 0, fullGaps = 0, partialGaps = 0;
        int segments = 0;
        ComputeLengths(s, e, 0.0, full, partial, fullGaps, partialGaps, segments);
        text = Heading(L"Raw lengths");
        text += L"\n" + T(L"Full") + L": " + FormatDistance(full);
        if (segments > 0)
            text += L", " + T(L"Gaps") + L": " + FormatDistance(fullGaps);
        text += L"\n" + T(L"Partial") + L": " + FormatDistance(partial);
        if (segments > 0)
            text += L", " + T(L"Gaps") + L": " + FormatDistance(partialGaps);
        text += L"\n" + T(L"Segment count") + L": " + FormatInt(segments) + L"\n";
        return text;
    }
    case 3: {
        double full = 0, partial = 0, fullGaps = 0, partialGaps = 0;
        int segments = 0;
        ComputeLengths(s, e, 10.0, full, partial, fullGaps, partialGaps, segments);
        text = Heading(L"Smoothed lengths (10m) ");
        text += L"\n" + T(L"Full") + L": " + FormatDistance(full);
        text += L"\n" + T(L"Partial") + L": " + FormatDistance(partial) + L"\n";
        return text;
    }
    case 4: {
        uint32_t first = 0, last = 0, atS = 0, atE = 0;
        ComputeTimes(s, e, first, last, atS, atE);
        text = Heading(L"Times");
        text += L"\n" + T(L"Start time") + L": " + FormatLocalDateTime(first);
        text += L"\n" + T(L"End time") + L": " + FormatLocalDateTime(last);
        text += L"\n" + T(L"Duration") + L": " + Duration(first, last);
        if (s != -1 || e != -1) {
            text += L"\n" + T(L"Start cursor") + L": " + FormatInt(s);
            text += L"\n" + T(L"End cursor") + L": " + FormatInt(e);
            text += L"\n" + T(L"Partial Start time") + L": " + FormatLocalDateTime(atS);
            text += L"\n" + T(L"Partial End time") + L": " + FormatLocalDateTime(atE);
            text += L"\n" + T(L"Partial Duration") + L": " + Duration(atS, atE);
        }
        text += L"\n";
        return text;
    }
    case 5:
    case 6: {
        const bool smoothed = section == 6;
        int fullUp = 0, partialUp = 0, fullDown = 0, partialDown = 0;
        int fullGapUp = 0, partialGapUp = 0, fullGapDown = 0, partialGapDown = 0, segments = 0;
        ComputeElevation(s, e, smoothed ? 30 : 0, fullUp, partialUp, fullDown, partialDown, fullGapUp, partialGapUp,
                         fullGapDown, partialGapDown, segments);
        const bool gaps = !smoothed && segments > 0;
        text = Heading(smoothed ? L"Elevation differences, smoothed (30m)" : L"Elevation differences");
        text += L"\n" + T(L"Full") + L": " + FormatAltitude(fullUp) + L", " + FormatAltitude(fullDown);
        if (gaps)
            text += L"\n " + T(L"Gaps") + L": " + FormatAltitude(fullGapUp) + L", " + FormatAltitude(fullGapDown);
        text += L"\n" + T(L"Partial") + L": " + FormatAltitude(partialUp) + L", " + FormatAltitude(partialDown);
        if (gaps)
            text += L"\n " + T(L"Gaps") + L": " + FormatAltitude(partialGapUp) + L", " +
                    FormatAltitude(partialGapDown);
        text += L"\n";
        return text;
    }
    default:
        return std::wstring();
    }
}

std::wstring GetTrackStatisticsText(const CTrack& track)
{
    std::wstring text;
    for (int i = 0; i < track.GetStatisticsSectionCount(); ++i)
        text += track.GetStatisticsSection(i) + L" \n";
    return text;
}
