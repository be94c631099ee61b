// The shared record encoders of the display outputs: positions, frequencies and the text records
// both formats carry, byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "geo.h"
#include "gps.h"
#include "maprecords.h"

namespace {

// The length goes along with the pointer, so zero bytes inside the records survive and nothing
// relies on a terminator.
std::string textOf(const MapRecordBuffer& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

using LatLon = std::array<uint8_t, kMapLatLonBytes>;

LatLon encode(double lat, double lon)
{
    // The array starts zeroed and is compared whole, so all seven bytes count, including those
    // expected to be 0.
    LatLon out{};
    MapComEncodeLatLon(out.data(), GeoSemicirclesFromDegrees(lat), GeoSemicirclesFromDegrees(lon));
    return out;
}

// Byte 0 holds the latitude sign and degrees, so -45 gives 0x80 | 45 = 0xAD. Longitude reaches
// 180, too much for seven bits, so its sign has byte 3 to itself and the degrees follow in byte 4.
// Minutes and hundredths end each half: 0.447943 degrees is 26.876 minutes, stored as 26 and 87
// where rounding would give 88.
TEST(MapRecords, SevenBytePositionCarriesTheSignsInBitSevenAndTruncates)
{
    struct Case {
        const char* name;
        double lat, lon;
        LatLon bytes;
    };
    const Case cases[] = {
        {"south west whole degrees", -45.0, -90.0, {0xAD, 0, 0, 0x80, 90, 0, 0}},
        {"origin", 0.0, 0.0, {0, 0, 0, 0, 0, 0, 0}},
        // 47.447943 = 47 deg 26.876 min; -122.310276 = 122 deg 18.616 min
        {"the main airport", 47.447943, -122.310276, {47, 26, 87, 0x80, 122, 18, 61}},
        {"north east", 22.5, 168.75, {22, 30, 0, 0, 168, 45, 0}},
        {"south pole", -90.0, 0.0, {0x80 | 90, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(encode(c.lat, c.lon), c.bytes) << c.name;
}

// The high byte is MHz minus 48, the low byte 0x30 plus the number of 25 kHz steps: 136.975 gives
// 88 = 0x58 and 0x30 + 39 = 0x57. A valid low byte is at least 0x30, so the failure value 0 can't
// be mistaken for a frequency, not even for 48.00.
TEST(MapRecords, FrequencyTextBecomesTwoCharacters)
{
    struct Case {
        const char* text;
        uint16_t word;
    };
    const Case cases[] = {
        {"118.300", 0x463C},   // 70 = 'F', '0' + 300 / 25 = '<'
        {"118.30", 0x463C},    // short text: the fraction is in tens of kHz
        {"118.025", 0x4631},
        {"136.975", 0x5857},
        {"108.10", 0x3C34},
        {"117.95", 0x4556},
        {" 48.00", 0x0030},
        {"", 0},
        {"---.--", 0},
        {"118", 0},
        {"118.", 0},
        {"47.50", 0},          // below the encodable MHz
        {"304.00", 0},         // above them
        {"99999999999.5", 0},
        {"118.3000", 0},       // a fraction finer than the two characters carry
    };
    for (const Case& c : cases) EXPECT_EQ(MapComParseFreq(c.text), c.word) << '"' << c.text << '"';
    EXPECT_EQ(MapComParseFreq(nullptr), 0);
}

// The distance goes out in hundredths. The letter follows the sign of the input, not of the
// rounded number, so -0.004 prints 0000 and still reads R. A value of 150 would need 15000 and
// stops at 9999.
TEST(MapRecords, CrossTrackRecordsAreSignedRoundedAndBounded)
{
    struct Case {
        bool valid;
        float nm;
        const char* text;
    };
    const Case cases[] = {
        {true, 0.0f, "GL0000\r"},
        {true, -0.004f, "GR0000\r"},
        {true, -0.006f, "GR0001\r"},
        {true, 1.234f, "GL0123\r"},
        {true, 150.0f, "GL9999\r"},
        {true, -150.0f, "GR9999\r"},
        {true, std::numeric_limits<float>::quiet_NaN(), "GL0000\r"},
        {false, 1.0f, "G-----\r"},
    };
    for (const Case& c : cases) {
        MapRecordStore<16> b;
        ASSERT_TRUE(MapRecCrossTrack(b, c.valid, c.nm));
        EXPECT_EQ(textOf(b), c.text) << c.nm;
    }
}

// Seconds become hundredths of a minute and are cut off: 37 * 100 / 60 = 61.67 gives 61. Ground
// speed is rounded instead, so 119.99 prints as 120.
TEST(MapRecords, TextRecordsOfTheGpsRecord)
{
    GpsData gps{};
    gps.latitudeHemisphere = 'N';
    gps.latitudeDegrees = 47;
    gps.latitudeMinutes = 26;
    gps.latitudeSeconds = 52;   // 86 hundredths of a minute
    gps.longitudeHemisphere = 'W';
    gps.longitudeDegrees = 122;
    gps.longitudeMinutes = 18;
    gps.longitudeSeconds = 37;
    gps.groundSpeedCms = 6173;   // 119.99 kt
    gps.variationSide = 'E';
    gps.variationMagnitude = 157;
    MapRecordStore<128> b;
    ASSERT_TRUE(MapRecPosition(b, gps));
    ASSERT_TRUE(MapRecGroundSpeed(b, gps));
    ASSERT_TRUE(MapRecVariation(b, true, gps));
    ASSERT_TRUE(MapRecVariation(b, false, gps));
    EXPECT_EQ(textOf(b), "AN 47 2686\rBW 122 1861\rD120\rQE157\rT---------\rQ----\rT---A-----\r");
}

// Distance is printed in tenths, course digits pass unchanged, and altitude is in tens with the
// rest dropped: 5009 gives 0500. The sign takes its own place, and 200000 is held at 9999.
TEST(MapRecords, GuidanceAndAltitudeRecords)
{
    MapRecordStore<128> b;
    ASSERT_TRUE(MapRecWaypointDistance(b, true, 12.34f));
    ASSERT_TRUE(MapRecWaypointDistance(b, false, 12.34f));
    ASSERT_TRUE(MapRecCourse(b, 'I', true, 3595));
    ASSERT_TRUE(MapRecCourse(b, 'L', false, 3595));
    ASSERT_TRUE(MapRecPressureAltitude(b, true, 5009.0f));
    ASSERT_TRUE(MapRecPressureAltitude(b, true, -120.0f));
    ASSERT_TRUE(MapRecPressureAltitude(b, true, 200000.0f));
    ASSERT_TRUE(MapRecPressureAltitude(b, false, 0.0f));
    EXPECT_EQ(textOf(b), "E00123\rE-----\rI3595\rL----\rp+0500\rp-0012\rp+9999\rp-----\r");
}

TEST(MapRecords, ARecordThatDoesNotFitIsNotWrittenAtAll)
{
    MapRecordStore<10> b;
    ASSERT_TRUE(b.text("D%03d\r", 120));
    EXPECT_FALSE(b.overflowed());
    // The refusal sets the overflow mark but doesn't close the store: the next record still fits
    // and is taken.
    EXPECT_FALSE(b.text("E%05d\r", 12));   // 7 bytes, 5 left
    EXPECT_TRUE(b.overflowed());
    const uint8_t four[] = {1, 2, 3, 4};
    EXPECT_TRUE(b.bytes(four, 4));
    EXPECT_FALSE(b.bytes(four, 2));
    EXPECT_EQ(b.size(), 9u);
    EXPECT_EQ(textOf(b), std::string("D120\r\x01\x02\x03\x04", 9));
    // One byte was left when the two-byte record was refused; a partial copy would have put a 1
    // here.
    EXPECT_EQ(b.data()[9], 0) << "the byte behind the records stays cleared";
}

}  // namespace

// Where several bits are set, final wins over 0x04 and 0x04 over 0x02, so 0x14 gives F and 0x06
// gives M. With no bits set the type decides, and types without a letter of their own, negative
// ones included, give P.
TEST(MapRecords, RoutePointLetterOfBothFormats)
{
    // The approach-fix bits go before the waypoint type, initial and final together first.
    struct Case {
        uint16_t bits;
        int16_t type;
        char letter;
    };
    const Case cases[] = {
        {0x18, 2, 'A'}, {0x08, 2, 'I'}, {0x10, 2, 'F'}, {0x14, 2, 'F'}, {0x04, 2, 'M'}, {0x06, 2, 'M'},
        {0x02, 2, 'H'}, {0x01, 1, 'i'}, {0, 2, 'a'},    {0, 3, 'v'},    {0, 4, 'n'},    {0, 30, 'u'},
        {0, 31, 'p'},   {0, 0, 'P'},    {0, 29, 'P'},   {0, -1, 'P'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapRecPointLetter(c.bits, c.type), c.letter) << "bits " << c.bits << " type " << c.type;
}
