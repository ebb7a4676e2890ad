// The property editor over one waypoint record: numbering, labels, values, edits of numbers,
// coordinates (UTM too) and tags.
#include "tracks/WaypointEditor.h"

#include "foundation/FormatSettings.h"
#include "foundation/Geodesy.h"
#include "foundation/TranslationDictionary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The settings objects are unbound here: Set keeps the value in memory.
class WaypointEditor : public ::testing::Test {
protected:
    // Format 2 is the decimal form with a hemisphere letter that these tests read and type, such
    // as N48.10000°. A test that needs another format calls Use again in its own body.
    void SetUp() override { Use(2, 0); }
    void TearDown() override
    {
        // The settings and the dictionary are reached through global getters, so a format or
        // translation left behind would change the captions and values that the next test
        // compares.
        Use(0, 0);
        DestroyTranslationDictionary(GetTranslationDictionary());
    }
    static void Use(int coordinateFormat, int utmZone)
    {
        GetFormatSettings().CoordinateFormat.Set(coordinateFormat);
        GetFormatSettings().UTMZone.Set(utmZone);
    }
    static void Translate(const std::wstring& source, const std::wstring& translation)
    {
        // The getter hands out the address of the dictionary pointer, so the dictionary can be
        // created on the first call and further translations are added to the same one.
        CTranslationDictionary** holder = GetTranslationDictionary();
        if (!*holder)
            CreateTranslationDictionary(holder);
        (*holder)->Set(source, translation);
    }
};

struct Row {
    int type;
    std::wstring name, value;
    bool deletable;
};

// Reads the editor the way a property list would: the count first, then one property per index. A
// null property is reported and skipped, which shifts later rows down, so a caller must check the
// size before it indexes the rows.
std::vector<Row> Rows(CWaypoints::CPointEditor& editor)
{
    std::vector<Row> rows;
    for (int i = 0; i < editor.GetPropertyCount(); ++i) {
        auto prop = editor.CreateProperty(i);
        EXPECT_TRUE(prop) << i;
        if (prop)
            rows.push_back({prop->GetType(), prop->GetName(), prop->GetValue(), prop->IsDeletable()});
    }
    return rows;
}

} // namespace

TEST_F(WaypointEditor, PropertiesInOrder)
{
    // The caption is looked up with its colon, so the key here is "Label:". The other captions
    // have no translation and come out as they are.
    Translate(L"Label:", L"Name:");
    // The constructor takes the longitude before the latitude, while the editor lists the latitude
    // as property 1 and the longitude as property 2.
    CWaypoints::CPoint p(11.5, 48.1, CWaypoints::CPoint::kNoAltitude, L"Home");
    p.m_iRadius = 120;
    p.m_Tags.emplace_back(2, L"amenity", L"cafe");
    CWaypoints::CPointEditor editor(&p);
    // Five fixed properties come first and the tags follow, so one tag makes 5 + 1 = 6 and the tag
    // has index 5.
    ASSERT_EQ(editor.GetPropertyCount(), 6);
    const auto rows = Rows(editor);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].name, L"Name:");
    EXPECT_EQ(rows[0].value, L"Home");
    EXPECT_EQ(rows[1].name, L"Latitude:");
    EXPECT_EQ(rows[1].value, L"N48.10000\u00b0");
    EXPECT_EQ(rows[2].name, L"Longitude:");
    EXPECT_EQ(rows[2].value, L"E11.50000\u00b0");
    EXPECT_EQ(rows[3].name, L"Radius:");
    EXPECT_EQ(rows[3].value, L"120");
    EXPECT_EQ(rows[4].name, L"Altitude:");
    // An unknown altitude is shown as its raw marker number, not as an empty text.
    EXPECT_EQ(rows[4].value, L"-777");
    EXPECT_EQ(rows[5].name, L"amenity");
    EXPECT_EQ(rows[5].value, L"cafe");
    const std::vector<int> types = {0, 0, 0, 1, 0, 2};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].type, types[i]) << i;
        EXPECT_EQ(rows[i].deletable, i == 5) << i;
    }
    EXPECT_FALSE(editor.CreateProperty(6));
    EXPECT_FALSE(editor.CreateProperty(-1));

    CWaypoints::CPoint bare(0, 0, 0, L"");
    CWaypoints::CPointEditor bareEditor(&bare);
    EXPECT_EQ(bareEditor.GetPropertyCount(), 5);
    EXPECT_FALSE(bareEditor.CreateProperty(5));
}

TEST_F(WaypointEditor, NameAndNumbersFromText)
{
    CWaypoints::CPoint p(0, 0, 100, L"x");
    p.m_iRadius = 50;
    CWaypoints::CPointEditor editor(&p);
    auto name = editor.CreateProperty(0);
    // Commas in a label are turned into full stops when it is set. The caption of a fixed property
    // cannot be changed: SetName is accepted and does nothing.
    name->SetValue(L"Bakery, old town");
    name->SetName(L"ignored");
    EXPECT_EQ(p.GetName(), L"Bakery. old town");
    EXPECT_EQ(name->GetName(), L"Label:");

    struct Case {
        const wchar_t* text;
        int expected; // the value before stays when the text is refused
    };
    // The order matters, because each row starts from the value the row before left. "+7" stores
    // 7, and the refused texts from "1e3" to "99999999999" expect that same 7. The last two rows
    // are the limits of a 32-bit int, which must still be accepted.
    const std::vector<Case> cases = {
        {L"250", 250}, {L"250m", 250}, {L"", 0}, {L"  -12", -12}, {L"+7", 7}, {L"7.5", 7}, {L"1e3", 7},
        {L"12 ", 7}, {L"   ", 7}, {L"-", 7}, {L"99999999999", 7}, {L"2147483647", 2147483647}, {L"-2147483648", -2147483648},
    };
    for (int number : {3, 4}) {
        auto prop = editor.CreateProperty(number);
        // Binding to the record's own field shows that a number is written at once by SetValue,
        // with no apply step such as the coordinates need.
        int& field = number == 3 ? p.m_iRadius : p.m_iAltitude;
        for (const Case& c : cases) {
            prop->SetValue(c.text);
            // A cleared altitude is unknown, not sea level.
            const bool blank = std::wstring(c.text).find_first_not_of(L' ') == std::wstring::npos;
            // Radius and altitude differ only for blank text. An empty text sets the radius to 0
            // and three spaces leave it at 7, but both make the altitude unknown. The field is
            // then put back to 0 or 7, or the "-" row would find the marker instead of 7.
            const int expected = number == 4 && blank ? CWaypoints::CPoint::kNoAltitude : c.expected;
            EXPECT_EQ(field, expected) << number << " '" << std::wstring(c.text).size() << "' " << c.expected;
            if (number == 4 && blank)
                field = c.expected; // the next case starts from the value the table expects
        }
        prop->SetName(L"ignored");
        EXPECT_EQ(prop->GetName(), number == 3 ? L"Radius:" : L"Altitude:");
    }
}

TEST_F(WaypointEditor, CoordinatesMoveOnlyWhenBothWereEdited)
{
    CWaypoints::CPoint p(11.5, 48.1, 0, L"x");
    {
        CWaypoints::CPointEditor editor(&p);
        // The typed text is held by the editor, not by the property object, which is dropped here.
        // That is why this latitude still counts in the second ApplyCoordinates, once the
        // longitude has been typed too.
        editor.CreateProperty(1)->SetValue(L"N50.5");
        editor.ApplyCoordinates();
        EXPECT_EQ(p.m_dLat, 48.1);
        EXPECT_EQ(p.m_dLon, 11.5);
        editor.CreateProperty(2)->SetValue(L"W3.25");
        editor.ApplyCoordinates();
        EXPECT_DOUBLE_EQ(p.m_dLat, 50.5);
        EXPECT_DOUBLE_EQ(p.m_dLon, -3.25);
        // The record keeps its place twice, in degrees and in integer units. Both must move
        // together, with the longitude first in the pair.
        EXPECT_EQ(p.m_Position, GeoPoint({DegreesToUnits(-3.25), DegreesToUnits(50.5)}));
    }
    {
        // A fresh editor has edited nothing.
        CWaypoints::CPointEditor editor(&p);
        editor.ApplyCoordinates();
        EXPECT_DOUBLE_EQ(p.m_dLat, 50.5);
    }
}

TEST_F(WaypointEditor, UtmCaptionsValuesAndEdits)
{
    Use(5, 0);
    Translate(L"UTM Easting, Zone", L"UTM-Rechtswert, Zone");
    CWaypoints::CPoint p(13.4, 52.5, 0, L"x");
    CWaypoints::CPointEditor editor(&p);
    auto lon = editor.CreateProperty(2);
    auto lat = editor.CreateProperty(1);
    EXPECT_EQ(lon->GetName(), L"UTM-Rechtswert, Zone:");
    EXPECT_EQ(lat->GetName(), L"UTM Northing:");
    const std::wstring easting = lon->GetValue(), northing = lat->GetValue();
    EXPECT_NE(easting.find(L" z33"), std::wstring::npos) << easting;
    // The shown texts applied again are no edit: the point stays exactly where it was.
    lon->SetValue(easting);
    lat->SetValue(northing);
    EXPECT_TRUE(editor.ApplyCoordinates());
    EXPECT_EQ(p.m_dLat, 52.5);
    EXPECT_EQ(p.m_dLon, 13.4);
}

// What is shown and handed back unchanged never moves the point, in any format: a rename
// alone would otherwise move it to the precision of the display (whole seconds: up to 21 m).
// An edit of one coordinate leaves the other one exact.
TEST_F(WaypointEditor, TextsAsShownLeaveThePointExactlyWhereItWas)
{
    for (int format = 0; format <= 5; ++format) {
        Use(format, format == 5 ? 33 : 0);
        CWaypoints::CPoint p(11.123456789, 48.987654321, 0, L"x");
        CWaypoints::CPointEditor editor(&p);
        editor.CreateProperty(0)->SetValue(L"renamed");
        editor.CreateProperty(1)->SetValue(editor.CreateProperty(1)->GetValue());
        editor.CreateProperty(2)->SetValue(editor.CreateProperty(2)->GetValue());
        EXPECT_TRUE(editor.ApplyCoordinates()) << format;
        EXPECT_EQ(p.m_dLat, 48.987654321) << format;
        EXPECT_EQ(p.m_dLon, 11.123456789) << format;
    }
    Use(2, 0);
    CWaypoints::CPoint p(11.123456789, 48.987654321, 0, L"x");
    CWaypoints::CPointEditor editor(&p);
    editor.CreateProperty(1)->SetValue(L"N47.5");
    editor.CreateProperty(2)->SetValue(editor.CreateProperty(2)->GetValue());
    EXPECT_TRUE(editor.ApplyCoordinates());
    EXPECT_EQ(p.m_dLat, 47.5);
    EXPECT_EQ(p.m_dLon, 11.123456789);
}

// With a fixed zone the formatter goes on in that zone for points of the other hemisphere and
// far from its meridian (negative northings, eastings of thousands of kilometres): every such
// text reads back to the point it was written from, to the metre of its rounding.
TEST_F(WaypointEditor, FixedUtmZonesReadBackEveryPointTheyFormat)
{
    struct Place {
        double lon, lat;
    };
    const std::vector<Place> places = {
        {15.0, 48.0}, {15.0, -30.0}, {21.0, 48.0}, {9.0, -48.0}, {45.0, 48.0}, {-15.0, -20.0},
        {75.0, 60.0}, {-45.0, 10.0}, {100.0, 10.0}, {-70.0, -33.0}, {14.0, 89.0}, {16.0, -89.0},
        {15.0, 0.0}, {80.0, -5.0}, {-60.0, 70.0},
    };
    for (int fixed : {33, -33, 3, -58}) {
        for (const Place& place : places) {
            // The places lie around the meridian of zone 33; the others see them shifted.
            const double shift = (6.0 * std::abs(fixed) - 183.0) - 15.0;
            double lon = place.lon + shift;
            lon = lon > 180 ? lon - 360 : lon < -180 ? lon + 360 : lon;
            Use(5, fixed);
            CWaypoints::CPoint shown(lon, place.lat, 0, L"x");
            CWaypoints::CPointEditor shower(&shown);
            const std::wstring easting = shower.CreateProperty(2)->GetValue();
            const std::wstring northing = shower.CreateProperty(1)->GetValue();
            EXPECT_NE(easting.find(L" z" + std::to_wstring(fixed)), std::wstring::npos) << easting;
            // Parsed into another point, as when the text is typed or pasted there.
            CWaypoints::CPoint p(0.5, 0.5, 0, L"y");
            CWaypoints::CPointEditor editor(&p);
            editor.CreateProperty(2)->SetValue(easting);
            editor.CreateProperty(1)->SetValue(northing);
            std::wstring wrong;
            ASSERT_TRUE(editor.ApplyCoordinates(&wrong)) << fixed << " " << lon << " " << place.lat << ": " << wrong;
            // Rounded to the metre: about 1e-5 degrees of latitude, more of longitude towards
            // the poles.
            const double tolerance = 2e-5;
            EXPECT_NEAR(p.m_dLat, place.lat, tolerance) << fixed << " " << easting << " " << northing;
            EXPECT_NEAR(p.m_dLon, lon, tolerance / std::cos(place.lat * M_PI / 180))
                << fixed << " " << easting << " " << northing;
        }
    }
}

TEST_F(WaypointEditor, TagsAddDeleteAndProxies)
{
    CWaypoints::CPoint p(0, 0, 0, L"x");
    p.m_Tags.emplace_back(2, L"first", L"1");
    p.m_Tags.emplace_back(2, L"second", L"2");
    CWaypoints::CPointEditor editor(&p);
    for (int fixed = 0; fixed < 5; ++fixed)
        EXPECT_FALSE(editor.DeleteProperty(fixed)) << fixed;
    EXPECT_EQ(p.m_Tags.size(), 2u);
    // With two tags the valid indexes are 0 to 6, so 7 is the first one past the end.
    EXPECT_FALSE(editor.DeleteProperty(7));
    EXPECT_FALSE(editor.DeleteProperty(-3));

    // Property 6 is tag 6 - 5 = 1. A tag's name can be changed, unlike a fixed caption, and both
    // setters write straight into the record.
    auto proxy = editor.CreateProperty(6);
    proxy->SetName(L"renamed");
    proxy->SetValue(L"two");
    EXPECT_EQ(p.m_Tags[1].GetName(), L"renamed");
    EXPECT_EQ(p.m_Tags[1].GetValue(), L"two");

    // Removing the first tag moves the second from index 6 to 5, so a property must be asked for
    // again by its new index after a delete.
    EXPECT_TRUE(editor.DeleteProperty(5));
    ASSERT_EQ(p.m_Tags.size(), 1u);
    EXPECT_EQ(editor.CreateProperty(5)->GetName(), L"renamed");

    CWaypoints::CPointProp* added = editor.AddTag();
    EXPECT_EQ(added->GetType(), 2);
    EXPECT_EQ(added->GetName(), L"");
    EXPECT_TRUE(added->IsDeletable());
    added->SetValue(L"v");
    // One tag was left after the delete and one was added: 5 + 2 = 7, with the new tag last at
    // index 6.
    EXPECT_EQ(editor.GetPropertyCount(), 7);
    EXPECT_EQ(p.m_Tags.back().GetName(), L"");
    EXPECT_EQ(p.m_Tags.back().GetValue(), L"v");
    EXPECT_EQ(editor.CreateProperty(6)->GetValue(), L"v");
}

// Typed coordinates are taken only when they read as a whole in the format in use and lie
// within the ranges; any other text moves nothing and is named back.
TEST_F(WaypointEditor, TypedCoordinatesAreCheckedBeforeTheyMove)
{
    struct Case {
        int format;
        const wchar_t* lon;
        const wchar_t* lat;
        bool taken;
        double lonDeg, latDeg; // when taken
        const wchar_t* wrong;  // when refused
    };
    // The formats used are 0 for degrees, minutes and seconds, 1 for degrees and minutes, 2 for
    // degrees and 5 for UTM. So 52°30'36" is 52 + 30/60 + 36/3600 = 52.51, and W3°15' is -3.25.
    // The limits 180 and -90 themselves are accepted. A refused UTM pair is named as both texts,
    // easting first, since neither gives a position alone.
    const Case cases[] = {
        {2, L"E11.5", L"N48.25", true, 11.5, 48.25, L""},
        {2, L"-11.5", L"S48.25", true, -11.5, -48.25, L""},
        {2, L"11.5", L"48.25N", true, 11.5, 48.25, L""},
        {1, L"W3\u00b015.0000'", L"N50\u00b030.0000'", true, -3.25, 50.5, L""},
        {0, L"E13\u00b024'0\"", L"N52\u00b030'36\"", true, 13.4, 52.51, L""},
        {1, L"E 11 \u00b0 30'", L"N 48\u00b0 15'", true, 11.5, 48.25, L""},
        {2, L"11.5", L"48,5", false, 0, 0, L"48,5"},
        {1, L"E11.5", L"N48 06.000", false, 0, 0, L"N48 06.000"},
        {2, L"garden", L"N48", false, 0, 0, L"garden"},
        {2, L"garden", L"N4x8", false, 0, 0, L"N4x8"}, // the latitude is named first
        {2, L"11", L"91", false, 0, 0, L"91"},
        {2, L"-180.5", L"10", false, 0, 0, L"-180.5"},
        {2, L"180", L"-90", true, 180, -90, L""},
        {0, L"E11\u00b030'15", L"N48", false, 0, 0, L"E11\u00b030'15"}, // an unmarked rest
        {0, L"E11'30\u00b0", L"N48", false, 0, 0, L"E11'30\u00b0"},    // marks out of order
        {0, L"E11\u00b075'", L"N48", false, 0, 0, L"E11\u00b075'"},
        {2, L"E1.2.3", L"N48", false, 0, 0, L"E1.2.3"},
        {2, L"N11", L"N48", false, 0, 0, L"N11"}, // a latitude letter on a longitude
        {2, L"-E11", L"N48", false, 0, 0, L"-E11"},
        {2, L"E11W", L"N48", false, 0, 0, L"E11W"},
        {2, L" ", L"N48", false, 0, 0, L" "},
        {5, L"391391 z33", L"5817855", true, 13.4, 52.5, L""},
        {5, L"391391", L"5817855", false, 0, 0, L"391391, 5817855"},
        {5, L"391391 z61", L"5817855", false, 0, 0, L"391391 z61, 5817855"},
        {5, L"391391 z33", L"58178,55", false, 0, 0, L"391391 z33, 58178,55"},
        {5, L"391391 z33 x", L"5817855", false, 0, 0, L"391391 z33 x, 5817855"},
    };
    for (const Case& c : cases) {
        Use(c.format, 0);
        // The start at 7, 8 matches no accepted row, so a point that moved and one that stayed
        // cannot be confused.
        CWaypoints::CPoint p(7, 8, 0, L"x");
        CWaypoints::CPointEditor editor(&p);
        editor.CreateProperty(2)->SetValue(c.lon);
        editor.CreateProperty(1)->SetValue(c.lat);
        std::wstring wrong;
        EXPECT_EQ(editor.ApplyCoordinates(&wrong), c.taken) << c.format << " " << c.lon << " " << c.lat;
        if (c.taken) {
            EXPECT_NEAR(p.m_dLon, c.lonDeg, 1e-4) << c.lon;
            EXPECT_NEAR(p.m_dLat, c.latDeg, 1e-4) << c.lat;
            // The units are compared with the degrees just stored, not with the table, so the two
            // copies must agree exactly whatever rounding the text brought.
            EXPECT_EQ(p.m_Position, GeoPoint({DegreesToUnits(p.m_dLon), DegreesToUnits(p.m_dLat)}));
        } else {
            EXPECT_EQ(wrong, c.wrong) << c.lon << " " << c.lat;
            EXPECT_EQ(p.m_dLon, 7) << c.lon;
            EXPECT_EQ(p.m_dLat, 8) << c.lat;
        }
    }
    // What the editor shows in every format is taken back as it stands.
    for (int format = 0; format <= 5; ++format) {
        Use(format, 0);
        // The last pair sits just below 12°, where UTM zone 32 meets 33, and just above the
        // equator. Rounding carries there: with five decimals 11.999999 is shown as 12.00000.
        for (const auto& [lon, lat] : {std::pair{13.4, 52.5}, {-3.25, -40.125}, {11.999999, 0.000001}}) {
            CWaypoints::CPoint p(lon, lat, 0, L"x");
            CWaypoints::CPointEditor editor(&p);
            editor.CreateProperty(2)->SetValue(editor.CreateProperty(2)->GetValue());
            editor.CreateProperty(1)->SetValue(editor.CreateProperty(1)->GetValue());
            std::wstring wrong;
            EXPECT_TRUE(editor.ApplyCoordinates(&wrong)) << format << " " << wrong;
            EXPECT_NEAR(p.m_dLat, lat, 1e-4) << format;
        }
    }
}
