// Latitude and longitude texts: formatting with rounding and carry, reading back, round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "geotext.h"

namespace {

// Semicircles of degrees + minutes (exact 2^31 / 180 scale, rounded to the nearest count).
Semicircle semi(double degrees, double minutes)
{
    // A degree is 2^31 / 180 counts. Minutes are added to the degrees as signed, so a south or
    // west value with minutes is written as -semi(100, 59.995); semi(-100, 59.995) would land near
    // 99 degrees.
    return static_cast<Semicircle>(std::llround((degrees + minutes / 60.0) * 11930464.711111112));
}

}  // namespace

TEST(GeoPosToText, FieldsLettersAndCarry)
{
    struct Case {
        const char* name;
        Semicircle lat, lon;
        const char* latText;
        const char* lonText;
    };
    // 59.996 minutes round to 60.00, so the minutes restart at 00.00 and 89 degrees become 90. One
    // count below zero is far less than a hundredth of a minute but still shows S and W: the
    // letter follows the sign of the count, not the rounded digits.
    const Case cases[] = {
        {"origin", 0, 0, " 00@00.00N", "000@00.00E"},
        {"one below zero", -1, -1, " 00@00.00S", "000@00.00W"},
        {"45 30.25 N, 7 05.50 W", 542885632, -84606976, " 45@30.25N", "007@05.50W"},
        {"59.996 minutes carry into degrees", semi(89, 59.996), semi(12, 59.996), " 90@00.00N", "013@00.00E"},
        {"59.995 rounds up too", semi(10, 59.995), -semi(100, 59.995), " 11@00.00N", "101@00.00W"},
        {"59.994 stays", semi(10, 59.994), -semi(100, 59.994), " 10@59.99N", "100@59.99W"},
        {"hundredths carry into minutes", semi(33, 12.996), semi(1, 12.996), " 33@13.00N", "001@13.00E"},
        {"smallest longitude reads 180", semi(-90, 0), std::numeric_limits<int32_t>::min(), " 90@00.00S", "180@00.00W"},
    };
    for (const Case& c : cases) {
        char lat[kGeoTextSize];
        char lon[kGeoTextSize];
        GeoPosToText(c.lat, c.lon, lat, lon);
        EXPECT_STREQ(lat, c.latText) << c.name;
        EXPECT_STREQ(lon, c.lonText) << c.name;
    }
}

TEST(GeoTextToPos, ReadsFieldsHemispheresAndPlaceholders)
{
    struct Case {
        const char* name;
        const char* latText;
        const char* lonText;
        Semicircle lat, lon;
    };
    // The low 8 bits are cleared downwards, towards minus infinity, so opposite hemispheres differ
    // in size. 45 30.25 is about 542885855 counts: north gives 542885632 (2120647 * 256), south
    // gives -542885888 (-2120648 * 256).
    const Case cases[] = {
        {"45 30.25 N, 7 05.50 W", " 45@30.25N", "007@05.50W", 542885632, -84606976},
        {"south and east", " 45@30.25S", "007@05.50E", -542885888, 84606720},
        {"blanks", "          ", "          ", 0, 0},
        {"placeholders", " __@__.__N", "___@__.__E", 0, 0},
        {"empty", "", "", 0, 0},
        {"short text", " 10", "020", 119304448, 238609152},
        {"60 minutes add a degree", " 10@60.00N", "000@00.00E", 131235072, 0},
    };
    for (const Case& c : cases) {
        // Starting at 1 makes a call that leaves an output unwritten fail, even where 0 is
        // expected.
        Semicircle lat = 1, lon = 1;
        GeoTextToPos(c.latText, c.lonText, lat, lon);
        EXPECT_EQ(lat, c.lat) << c.name;
        EXPECT_EQ(lon, c.lon) << c.name;
        EXPECT_EQ(lat & 0xFF, 0) << c.name << ": the database's 24-bit resolution";
    }

    // Texts that overflow the fields (a malformed edit) still give a value, never a fault.
    Semicircle lat = 0, lon = 0;
    // The values from this call are not checked, just that it returns. The null texts that follow
    // must then overwrite both outputs with 0.
    GeoTextToPos("9999999999", "-99999999W", lat, lon);
    GeoTextToPos(nullptr, nullptr, lat, lon);
    EXPECT_EQ(lat, 0);
    EXPECT_EQ(lon, 0);
}

TEST(GeoTexts, RoundTripAtTheTextsResolution)
{
    // Every hundredth of a minute the text can show reads back to a value that shows the same.
    const char* latTexts[] = {" 00@00.01N", " 12@34.56S", " 89@59.99N", " 45@00.00S", " 01@59.99N"};
    const char* lonTexts[] = {"000@00.01W", "123@45.67E", "179@59.99W", "180@00.00E", "099@00.50W"};
    for (const char* latText : latTexts) {
        for (const char* lonText : lonTexts) {
            // Reading drops less than 256 counts, about 0.0013 minutes. That is under half a
            // hundredth, so formatting rounds back to the same digits.
            Semicircle lat = 0, lon = 0;
            GeoTextToPos(latText, lonText, lat, lon);
            char latBack[kGeoTextSize];
            char lonBack[kGeoTextSize];
            GeoPosToText(lat, lon, latBack, lonBack);
            EXPECT_STREQ(latBack, latText);
            // 180 E reads as -2^31, which shows as 180 W.
            EXPECT_STREQ(lonBack, std::string(lonText) == "180@00.00E" ? "180@00.00W" : lonText);
        }
    }
}
