// The display link's records byte for byte (status, destination, NAV receiver, leg list, route
// header and leg records), the answer parser, the range index, and the frame rhythm through the
// host's output: the slow frame every fifth, the route passes and a frame the line has no room for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bsp.h"
#include "cdts.h"
#include "cio.h"
#include "exec_fixture.h"
#include "hostclock.h"
#include "le_bytes.h"
#include "navzd.h"
#include "os.h"
#include "pathpoint.h"
#include "qorsimdoc.h"
#include "turngeom.h"

#include "../../guidance/path_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Turns a raw write into a string so that records can be compared by their leading letters.
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The 8-bit sum of bytes first to end - 1: the checksums the display checks, worked out here and
// not by the link's own routine.
uint8_t byteSum(const uint8_t* bytes, size_t first, size_t end)
{
    // The sum wraps at 256. The end is exclusive, so passing the checksum's own position leaves it
    // out.
    uint8_t sum = 0;
    for (size_t i = first; i < end; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    return sum;
}

void setPoint(uint8_t* point, int16_t type, const char* ident, int32_t lat = 0, int32_t lon = 0)
{
    // Clearing first gives zeros in the fields not set here. An identifier as long as its field is
    // stored without a terminator, so whoever reads it must stop at kWptIdentSize.
    std::memset(point, 0, kWaypointRefSize);
    writeLeS16(point + kWptType, type);
    std::strncpy(reinterpret_cast<char*>(point + kWptIdent), ident, kWptIdentSize);
    writeLeS32(point + kWptLatitude, lat);
    writeLeS32(point + kWptLongitude, lon);
}

// The whole leg is cleared, transitions included, so a leg used before carries no pieces into the
// next case. Both ends get point type 4; tests that need another type call setPoint again
// afterwards.
void setLeg(NavLeg& leg, int32_t type, const char* to, const char* from = "")
{
    std::memset(&leg, 0, sizeof leg);
    leg.type = type;
    setPoint(leg.from, 4, from);
    setPoint(leg.to, 4, to);
}

// A link with a GPS fix, guidance to "AB" and an altimeter setting from an air-data source.
void fillLink(NavZdLink& l)
{
    // The link is one object shared by all tests, so each fill starts from a reset and leaves
    // nothing of the previous case behind.
    navzdReset();
    l.gpsFresh = l.navInfoFresh = l.altitudeFresh = true;
    GpsData& g = l.gps;
    g.fixValid = 1;
    g.source = 2;
    g.latitudeHemisphere = 'N';
    // 47 degrees 27 minutes 30 seconds goes out as "47 2750", seconds turned into hundredths of a
    // minute; 18 minutes 36 seconds becomes "1860" in the same way.
    g.latitudeDegrees = 47;
    g.latitudeMinutes = 27;
    g.latitudeSeconds = 30;
    g.longitudeHemisphere = 'W';
    g.longitudeDegrees = 122;
    g.longitudeMinutes = 18;
    g.longitudeSeconds = 36;
    // Tracks are in tenths of a degree. 359.6 rounds up to "360" and isn't wrapped to "000".
    g.magneticTrack = 3596;
    g.groundSpeedCms = 6173;   // 120 kt
    g.month = 2;
    g.day = 29;
    g.year = 2004;
    g.hour = 13;
    g.minute = 5;
    g.second = 9;
    g.variationSide = 'E';
    g.variationMagnitude = 152;
    g.altitudeBFt = 4500.4f;
    g.vpl = 20;
    g.hpl = 30;
    NavInfoData& n = l.navInfo;
    // A negative cross-track is sent with R and a positive one with L, in hundredths: -0.004 gives
    // "R0000", keeping its side even though the number rounds to zero.
    n.crossTrack = -0.004f;
    n.crossTrackValid = 1;
    // Distance goes out in tenths, so 12.34 becomes "00123".
    n.distance = 12.34f;
    n.distanceValid = 1;
    n.desiredTrackMagnetic = 1234;
    n.desiredTrackValid = 1;
    n.bearingMagnetic = 45;
    n.bearingValid = 1;
    AltitudeData& a = l.altitude;
    // Pressure altitude is sent in tens of feet with the rest cut off: 4567 gives "+0456", not
    // 0457.
    a.pressureAltitudeFt = 4567.0f;
    a.altitudeSource = ALT_SOURCE_AIR_DATA;
    a.altimeterSetting = 29.92f;
    a.baroSource = BARO_SOURCE_AIR_DATA;
    // Leg 1 is the active one, so its to point "AB" supplies the K record, filled with one blank
    // to three characters.
    l.plan.header.legCount = 2;
    l.plan.header.activeLeg = 1;
    setLeg(l.plan.legs[0], LEG_IF, "START");
    setLeg(l.plan.legs[1], LEG_TF, "AB");
}

std::string status(const NavZdLink& l, float range)
{
    char out[450];
    // The string is made from the returned length, so nothing here relies on the builder ending
    // its text with a zero.
    const size_t n = navzdBuildStatusRecords(l, range, out, sizeof out);
    return std::string(out, n);
}

// Pins the order of the records as well as their contents, since the whole text is compared. The
// range of 40 closes it as "z04000", in hundredths.
TEST(NavZdRecords, StatusRecordsWithAFixAndGuidance)
{
    NavZdLink& l = navzdLink();
    fillLink(l);
    EXPECT_EQ(status(l, 40.0f),
              "AN 47 2750\rBW 122 1860\rC360\rD120\ri02/29/04\rj13:05:09\rGR0000\rE00123\rI1234\rKAB \rL0045\r"
              "QE152\rT---------\rp+0456\rr2992\rg+04500\ru00000\rb00000\rm00020\rn00030\rz04000\r");
}

TEST(NavZdRecords, StatusRecordsCaseByCase)
{
    // A case edits one thing in a freshly filled link, then looks for pieces of text that must or
    // must not occur. Including the carriage returns in a piece proves that the records are
    // neighbours and the field ends there.
    struct Case {
        const char* name;
        void (*change)(NavZdLink&);
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Missing values are sent as dashes of the field's width, so the records stay in place; only K
    // is left out altogether. Values too large stop at the field's limit: 150 to the right would
    // be 15000 hundredths and goes out as 9999, and a distance of 12000 as 99999. -255 ft becomes
    // "-0025", cut towards zero.
    const Case cases[] = {
        {"no fix", [](NavZdLink& l) { l.gps.fixValid = 0; },
         {"A---------\rB----------\rC---\rD---\rU------\rW----\rG", "Q----\rT---A-----\r",
          "g------\ru----\rb----\rm-----\rn-----\rz"},
         {"AN ", "i02"}},
        {"GPS copy stale", [](NavZdLink& l) { l.gpsFresh = false; }, {"A---------\r", "g------\r"}, {"C360"}},
        {"dead reckoning", [](NavZdLink& l) { l.gps.source = 1; }, {"A---------\r"}, {"C360"}},
        {"track 359.4", [](NavZdLink& l) { l.gps.magneticTrack = 3594; }, {"C359\r"}, {}},
        {"no active leg", [](NavZdLink& l) { l.plan.header.activeLeg = -1; },
         {"G-----\rE-----\rI----\rL----\r"}, {"K"}},
        {"active leg past the count", [](NavZdLink& l) { l.plan.header.activeLeg = 5; }, {"G-----\r"}, {"KAB"}},
        {"guidance stale", [](NavZdLink& l) { l.navInfoFresh = false; }, {"G-----\rE-----\rI----\rL----\r"}, {"K"}},
        {"cross-track right", [](NavZdLink& l) { l.navInfo.crossTrack = 0.5f; }, {"GL0050\r"}, {}},
        {"cross-track at most 9999", [](NavZdLink& l) { l.navInfo.crossTrack = -150.0f; }, {"GR9999\r"}, {}},
        {"distance beyond the field", [](NavZdLink& l) { l.navInfo.distance = 12000.0f; }, {"E99999\r"}, {}},
        {"five-letter identifier", [](NavZdLink& l) { setPoint(l.plan.legs[1].to, 4, "ABCDEF"); }, {"KABCDE\r"}, {}},
        // Identifiers as the plan keeps them, blank-filled to six characters: the record takes the
        // identifier without its fill, and blanks only up to three characters.
        {"two letters as stored", [](NavZdLink& l) { setPoint(l.plan.legs[1].to, 4, "AB    "); }, {"\rKAB \rL"}, {}},
        {"three letters as stored", [](NavZdLink& l) { setPoint(l.plan.legs[1].to, 3, "SEA   "); }, {"\rKSEA\rL"}, {}},
        {"four letters as stored", [](NavZdLink& l) { setPoint(l.plan.legs[1].to, 2, "KBFI  "); }, {"\rKKBFI\rL"}, {}},
        {"five letters as stored", [](NavZdLink& l) { setPoint(l.plan.legs[1].to, 1, "ABCDE "); }, {"\rKABCDE\rL"}, {}},
        {"a blank inside the name", [](NavZdLink& l) { setPoint(l.plan.legs[1].to, 30, "A B   "); }, {"\rKA B\rL"}, {}},
        {"only blanks", [](NavZdLink& l) { setPoint(l.plan.legs[1].to, 255, "      "); }, {"I1234\rL0045"}, {"K"}},
        {"no identifier", [](NavZdLink& l) { setPoint(l.plan.legs[1].to, 255, ""); }, {"I1234\rL0045"}, {"K"}},
        {"setting from the display", [](NavZdLink& l) { l.altitude.baroSource = BARO_SOURCE_DISPLAY; }, {"r----\r"}, {}},
        {"the pilot's setting", [](NavZdLink& l) { l.altitude.baroSource = BARO_SOURCE_MANUAL; }, {"r----\r"}, {}},
        {"no altitude", [](NavZdLink& l) { l.altitude.altitudeSource = ALT_SOURCE_NONE; }, {"p-----\r"}, {}},
        {"altitude copy stale", [](NavZdLink& l) { l.altitudeFresh = false; }, {"p-----\rr----\r"}, {}},
        {"below sea level", [](NavZdLink& l) { l.altitude.pressureAltitudeFt = -255.0f; }, {"p-0025\r"}, {}},
    };
    for (const Case& c : cases) {
        NavZdLink& l = navzdLink();
        // Refilling the link for every row keeps one case's change out of the next.
        fillLink(l);
        c.change(l);
        const std::string s = status(l, 0.0f);
        for (const std::string& p : c.present) EXPECT_NE(s.find(p), std::string::npos) << c.name << ": " << p << " in " << s;
        for (const std::string& a : c.absent) EXPECT_EQ(s.find(a), std::string::npos) << c.name << ": " << a << " in " << s;
        // The range was given as 0, and its record comes last whatever else is missing. It is 7
        // characters long, carriage return included.
        EXPECT_EQ(s.substr(s.size() - 7), "z00000\r") << c.name;
    }
}

// Index 13 stands for 40, 1 for 0.25 and 19 for 300. From 20 upwards the range sent is 0, and the
// stored index must stay below kNavZdRanges because 255 can arrive in the byte too.
TEST(NavZdRecords, RangeIndexPicksTheMapsTableAndIsClamped)
{
    const struct {
        uint8_t index;
        const char* z;
    } cases[] = {{13, "z04000\r"}, {1, "z00025\r"}, {19, "z30000\r"}, {20, "z00000\r"}, {21, "z00000\r"}, {255, "z00000\r"}};
    for (const auto& c : cases) {
        NavZdLink& l = navzdLink();
        fillLink(l);
        NavZdSetRangeIndex(c.index);
        EXPECT_LT(l.rangeIndex, kNavZdRanges) << int(c.index);
        const std::string s = status(l, l.currentRange);
        EXPECT_EQ(s.substr(s.size() - 7), c.z) << int(c.index);
    }
    // After a reset the index already reads 13, but the current range is still 0: the two agree
    // only once NavZdSetRangeIndex has been called.
    fillLink(navzdLink());
    EXPECT_EQ(navzdLink().rangeIndex, 13);
    const std::string s = status(navzdLink(), navzdLink().currentRange);
    EXPECT_EQ(s.substr(s.size() - 7), "z00000\r") << "until the map sends its index";
}

std::string dest(const FpSummary& s)
{
    char out[100];
    return std::string(out, navzdBuildDestRecords(s, out, sizeof out));
}

// Each record is 'd', a letter, then 25 characters: 6 for the airport, 3 for the runway and 16 for
// the procedure. "RW16L" loses its RW. A departure reads procedure then transition, "SEA1.ALPSE",
// and an arrival the other way round, "ELN.HAWKZ6".
TEST(NavZdRecords, DestinationRecords)
{
    FpSummary s{};
    // 25 dashes, the full width of the three fields together.
    const std::string none(6 + 3 + 16, '-');
    EXPECT_EQ(dest(s), "dA" + none + "\rdD" + none + "\rdV" + none + "\r");
    // Without a database the airports have no identifier; the fields keep their widths.
    writeLe32(s.departure + kSelectionAirport, 0x1234);
    std::memcpy(s.departure + kSelectionIdent, "SEA1", 4);
    std::memcpy(s.departure + kSelectionRunway, "RW16L", 5);
    std::memcpy(s.departure + kSelectionTransition, "ALPSE", 5);
    writeLe32(s.arrival + kSelectionAirport, 0x5678);
    std::memcpy(s.arrival + kSelectionIdent, "HAWKZ6", 6);   // six characters, no terminator
    std::memcpy(s.arrival + kSelectionTransition, "ELN", 3);
    writeLe32(s.approach + kSelectionAirport, 0x5678);   // not found: not loaded
    EXPECT_EQ(dest(s), "dA" + none + "\r"
                       "dD      16LSEA1.ALPSE      \r"
                       "dV         ELN.HAWKZ6      \r");
}

std::string navRecords(const NavRadioData& r, bool fresh)
{
    char out[64];
    return std::string(out, navzdBuildNavRadioRecords(r, fresh, out, sizeof out));
}

// The frequency is in kHz, followed by V or L. The first digit needs both a fresh copy and flag
// 0x80, the second follows flag 0x01. Then come three characters of radial, four dashes and five
// of identifier. A stale copy keeps the radial but loses the identifier. In the standby record the
// radial's validity shows only for a VOR: 108100 is a localizer and reports 0 although the flag is
// set.
TEST(NavZdRecords, NavReceiverRecords)
{
    NavRadioData r{};
    r.activeHz = 113900000;
    r.standbyHz = 108100000;
    r.flags = 0x80;
    r.radialTextValid = 1;
    r.radialNumber = 123;
    r.identValid = 1;
    std::memcpy(r.ident, "SEA", 3);
    r.standbyRadialValid = 1;
    const struct {
        const char* name;
        void (*change)(NavRadioData&);
        bool fresh;
        const char* want;
    } cases[] = {
        {"tuned VOR", [](NavRadioData&) {}, true, "e113900V10123----SEA  \rs108100L0\r"},
        {"copy stale", [](NavRadioData&) {}, false, "e113900V00123---------\rs108100L0\r"},
        {"no radial", [](NavRadioData& x) { x.radialTextValid = 0; }, true, "e113900V10-------SEA  \rs108100L0\r"},
        {"back course on a localizer", [](NavRadioData& x) { x.activeHz = 109350000; x.flags = 0x81; }, true,
         "e109350L11123----SEA  \rs108100L0\r"},
        {"standby VOR", [](NavRadioData& x) { x.standbyHz = 117950000; }, true, "e113900V10123----SEA  \rs117950V1\r"},
        {"no identifier", [](NavRadioData& x) { x.identValid = 0; }, true, "e113900V10123---------\rs108100L0\r"},
    };
    for (const auto& c : cases) {
        // The change is made to a copy, so every row starts from the same tuned VOR.
        NavRadioData x = r;
        c.change(x);
        const std::string s = navRecords(x, c.fresh);
        EXPECT_EQ(s, c.want) << c.name;
        // One letter, six digits, the kind, two digits, 3 + 4 + 5 characters: 22 bytes before the
        // carriage return.
        EXPECT_EQ(s.find('\r'), 22u) << c.name << ": the e record is 23 bytes";
    }
}

// Without pieces a record is 44 bytes: length, index, a piece count and a kind for each
// transition, the two end points, the leg's data and the checksum. Values such as 0x01020304 and
// -2 have bytes that differ from their neighbours, so a swapped order or a lost sign shows.
TEST(NavZdRoute, LegRecordWithoutTransitions)
{
    NavLeg leg;
    setLeg(leg, LEG_TF, "B");
    writeLeS32(leg.from + kWptLatitude, 0x01020304);
    writeLeS32(leg.to + kWptLongitude, -2);
    // The top bit travels with the value: 0x8000 | 1234 is 0x84D2 and goes out as D2 84, and the
    // leg length 0x800F as 0F 80.
    leg.course = 0x8000 | 1234;
    leg.magVar = -152;
    leg.dmeDistance = 25;
    leg.radial = 900;
    writeLeS32(leg.arcCentre + kWptLatitude, 7);
    // Of 0x106 only the 2 for the turn may reach the record.
    leg.flags = 0x106;   // right turn, and bits the record leaves out
    leg.legLength = 0x8000 | 15;
    leg.entry.kind = TRANSITION_FLYBY;
    // The record has one byte for the kind, so 0x10E is sent as 0x0E.
    leg.exit.kind = 0x10E;
    uint8_t out[kNavZdLegPayloadMax];
    ASSERT_EQ(NavZdBuildLegRecord(leg, 7, out), 44);
    Bytes want = {44, 0, 7, 0, 1, 0, 0x0E, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 11,
                  0xD2, 0x84, 0x68, 0xFF, 25, 0, 0x84, 0x03, 7, 0, 0, 0, 0, 0, 0, 0, 2, 15, 0x80};
    // The checksum covers all 43 bytes before it, the two length bytes included.
    uint8_t sum = 0;
    for (uint8_t b : want) sum = static_cast<uint8_t>(sum + b);
    want.push_back(sum);
    EXPECT_EQ(Bytes(out, out + 44), want);
}

// IF A, TF B 60 nm east of A on the equator, then a third leg `setThird` makes, built by the path
// builder from a position west of A flying east.
std::unique_ptr<NavPlanImage> builtPlan(void (*setThird)(NavLeg& leg, const NavLeg& toB))
{
    // Three legs: IF A one degree west, TF B at 0 N 0 E, and the one passed in as a function. The
    // builder works out the transitions from neighbouring legs, so all three must be set before it
    // runs.
    auto image = pathtest::makeImage(3);
    NavLeg* legs = image->legs;
    legs[0].type = LEG_IF;
    pathtest::setPoint(legs[0].to, 0.0, -1.0);
    legs[1].type = LEG_TF;
    pathtest::setPoint(legs[1].to, 0.0, 0.0);
    setThird(legs[2], legs[1]);
    const PathPosition pos = pathtest::positionAt(0.0, -2.0, 1500, 900);
    BuildPathDef(image.get(), &pos);
    return image;
}

// A one-minute right-hand hold at B on 090.
void holdAtB(NavLeg& leg, const NavLeg& toB)
{
    leg.type = LEG_HM;
    // The hold uses the very point that ends the leg before it, so both legs meet at B exactly.
    CopyPoint(leg.to, toB.to);
    leg.course = 0x8000 | 900;
    // Ten is one minute in tenths, as 900 above is 090 degrees in tenths; both carry the 0x8000
    // bit as well.
    leg.legLength = 0x8000 | 10;
    leg.flags = kTurnRight;
}

// TF to C 60 nm north of B: a 90-degree left fly-by turn at B.
void northToC(NavLeg& leg, const NavLeg&)
{
    leg.type = LEG_TF;
    // C lies one degree north of B on the same meridian. Arriving on 090 and leaving on 360 gives
    // the 90-degree left turn.
    pathtest::setPoint(leg.to, 1.0, 0.0);
}

TEST(NavZdRoute, LegRecordSegmentsFromThePathBuilder)
{
    // Each segment goes out as the builder wrote it: its first point (the one at the start of the
    // builder's record, where computed points are marked) then its second, and 0x80 exactly where
    // that first point is computed.
    struct Case {
        const char* name;
        void (*setThird)(NavLeg& leg, const NavLeg& toB);
        int leg;
        bool exit;        // the leg's exit transition, else its entry
        int pieces;
        int computed;     // pieces, from the first, whose first point is computed
        int turn;         // of the turn arcs; straight pieces have none
    } const cases[] = {
        {"hold racetrack", holdAtB, 2, true, 4, 3, kTurnRight},
        {"fly-by turn leaving B", northToC, 1, true, 1, 0, kTurnLeft},
        {"fly-by turn entering C", northToC, 2, false, 1, 0, kTurnLeft},
    };
    for (const Case& c : cases) {
        // The plan is built anew for each case, since the transitions depend on the third leg.
        auto image = builtPlan(c.setThird);
        NavLeg& leg = image->legs[c.leg];
        const LegTransition& t = c.exit ? leg.exit : leg.entry;
        // The builder's own output is the reference. If it produced another number of pieces, the
        // byte offsets below would point at the wrong data, so the test stops here.
        ASSERT_EQ(t.pieceCount, c.pieces) << c.name;
        uint8_t out[kNavZdLegPayloadMax];
        const int length = NavZdBuildLegRecord(leg, static_cast<uint8_t>(c.leg), out);
        // A piece takes 30 bytes: two points of 8, one of flags, a centre of 8, one of connection
        // and 4 of radius. A transition of four pieces therefore adds 120 to the 44.
        ASSERT_EQ(length, 44 + 30 * (leg.entry.pieceCount + leg.exit.pieceCount)) << c.name;
        EXPECT_EQ(readLe16(out), length) << c.name;
        EXPECT_EQ(out[length - 1], byteSum(out, 0, length - 1)) << c.name << ": every byte from the length on";
        // Byte 3 is the entry's piece count, after the length and the leg index. To reach the
        // exit's count, skip that byte, the entry's pieces and the entry's kind byte.
        const uint8_t* counted = out + 3;
        if (c.exit) counted += 1 + 30 * leg.entry.pieceCount + 1;
        ASSERT_EQ(counted[0], c.pieces) << c.name;
        for (int k = 0; k < c.pieces; ++k) {
            const PathSegment& s = t.pieces[k];
            const std::string name = std::string(c.name) + ", piece " + std::to_string(k);
            // If both points were equal, a record that sent them in the wrong order would pass
            // unnoticed.
            ASSERT_FALSE(PointLat(s.endPoint) == PointLat(s.startPoint) && PointLon(s.endPoint) == PointLon(s.startPoint))
                << name << ": the two points differ";
            const uint8_t* seg = counted + 1 + 30 * k;
            EXPECT_EQ(readLeS32(seg), PointLat(s.endPoint)) << name << ": the first point first";
            EXPECT_EQ(readLeS32(seg + 4), PointLon(s.endPoint)) << name;
            EXPECT_EQ(readLeS32(seg + 8), PointLat(s.startPoint)) << name << ": then the second point";
            EXPECT_EQ(readLeS32(seg + 12), PointLon(s.startPoint)) << name;
            // In the racetrack the first three of the four pieces start at a computed point and
            // the last doesn't. The fly-by turns have none, so their flag must be clear.
            const int flag = k < c.computed ? 0x80 : 0;
            // Connection 10 marks the turn arcs; other pieces are straight and must carry no turn
            // bits.
            const int turn = s.connection == 10 ? c.turn : 0;
            EXPECT_EQ(seg[16], flag | turn) << name << ": the turn bits, and 0x80 only where the first point is computed";
            EXPECT_EQ(readLeS32(seg + 17), PointLat(s.centre)) << name;
            EXPECT_EQ(readLeS32(seg + 21), PointLon(s.centre)) << name;
            EXPECT_EQ(seg[25], s.connection) << name;
            // The radius is sent in fixed point with 16 fractional bits, cut and not rounded: 1.5
            // would go out as 98304.
            EXPECT_EQ(readLeS32(seg + 26), static_cast<int32_t>(std::trunc(s.radius * 65536.0))) << name;
        }
    }
    // A damaged count never reads past the five pieces.
    auto image = builtPlan(holdAtB);
    NavLeg& hold = image->legs[2];
    // The count is a byte and can claim 200 pieces while a transition holds five. The record must
    // be built from five at most, or it would read beyond the array and overrun the payload
    // buffer.
    hold.exit.pieceCount = 200;
    uint8_t out[kNavZdLegPayloadMax];
    EXPECT_EQ(NavZdBuildLegRecord(hold, 2, out), 44 + 30 * (hold.entry.pieceCount + 5));
}

TEST(NavZdRoute, HeaderChecksumLeavesOutTheStampsTopByte)
{
    NavZdRoute route{};
    // The route is filled in by hand because the header depends only on these three fields.
    route.legCount = 45;
    route.activeLeg = 3;
    route.activeStamp = 0x11223344;
    uint8_t h[kNavZdHeaderBytes];
    NavZdBuildRouteHeader(route, h);
    // The stamp is sent low byte first, 44 33 22 11, and the 11 stays out of the sum: 45 + 3 + 68
    // + 51 + 34 = 201. Adding it would give 218, so the two versions can't be confused.
    const uint8_t sum = static_cast<uint8_t>(45 + 3 + 0 + 0x44 + 0x33 + 0x22);
    EXPECT_EQ(Bytes(h, h + 10), (Bytes{'X', 45, 3, 0, 0x44, 0x33, 0x22, 0x11, sum, '\r'}));
}

// The parts of a list record that the tests compare: number, five-character label, type letter and
// flags. The seven position bytes aren't kept here; the direct-to test reads them from the frame
// itself.
struct ListRecord {
    int number;
    std::string label;
    char type;
    int flags;
};

std::vector<ListRecord> legList(const NavPlanImage& plan)
{
    // The records are collected in a local frame, so the list can be examined without the line or
    // the host.
    NavZdFrame f;
    NavZdSendLegList(plan, f);
    std::vector<ListRecord> out;
    uint32_t start = 0;
    // writeEnds holds the offset where each write ends, and the next one begins there. Every
    // record must be a write of its own, 18 bytes long: 'x', number, label, type, flags, position,
    // checksum and carriage return.
    for (uint32_t end : f.writeEnds) {
        const uint8_t* r = f.bytes.data() + start;
        EXPECT_EQ(end - start, kNavZdListRecordBytes);
        EXPECT_EQ(r[0], 'x');
        EXPECT_EQ(r[16], byteSum(r, 1, 15)) << "bytes 1 to 14";
        EXPECT_EQ(r[17], '\r');
        out.push_back({r[1], std::string(reinterpret_cast<const char*>(r + 2), 5), static_cast<char>(r[7]), r[8]});
        start = end;
    }
    return out;
}

// Makes a plan from pairs of leg type and to identifier. All from points are named "FROM", so a
// record taken from a leg's start can be recognised in the list by its label.
std::unique_ptr<NavPlanImage> plan(std::initializer_list<std::pair<int32_t, const char*>> legs, int16_t active)
{
    auto p = std::make_unique<NavPlanImage>();
    // The image starts out all zero, so points have position 0, 0 and no flags unless a test sets
    // them.
    std::memset(p.get(), 0, sizeof *p);
    int i = 0;
    for (const auto& [type, ident] : legs) setLeg(p->legs[i++], type, ident, "FROM");
    p->header.legCount = static_cast<uint8_t>(i);
    p->header.activeLeg = active;
    return p;
}

void expectList(const char* name, const NavPlanImage& p, const std::vector<ListRecord>& want)
{
    const std::vector<ListRecord> got = legList(p);
    // The sizes have to match before the loop, which indexes both lists by the expected length.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].number, want[i].number) << name << " #" << i;
        EXPECT_EQ(got[i].label, want[i].label) << name << " #" << i;
        EXPECT_EQ(got[i].type, want[i].type) << name << " #" << i;
        EXPECT_EQ(got[i].flags, want[i].flags) << name << " #" << i;
    }
}

// With leg 2 active the list begins at leg 1, and the numbers count from 1 at the start of the
// list, not of the plan. Flag 1 marks the active leg and 2 the last one. The letter is 'a' for a
// point of type 2, 'n' for type 4 and 'F' for the final approach fix; "CCCCCC" is cut to five
// characters.
TEST(NavZdRoute, LegListFromTheLegBeforeTheActiveLeg)
{
    auto p = plan({{LEG_IF, "AAA"}, {LEG_TF, "BBB"}, {LEG_TF, "CCCCCC"}, {LEG_TF, "DDD"}}, 2);
    p->legs[3].flags2 = 1u << 4;   // final approach fix
    setPoint(p->legs[1].to, 2, "BBB");
    expectList("en route", *p, {{1, "BBB  ", 'a', 0}, {2, "CCCCC", 'n', 1}, {3, "DDD  ", 'F', 2}});
    p->header.activeLeg = 0;
    EXPECT_EQ(legList(*p).size(), 4u) << "active leg 0 starts at leg 0";
    // Without an active leg the start must not be worked out as leg -2; the list takes the whole
    // plan.
    p->header.activeLeg = -1;
    EXPECT_EQ(legList(*p).size(), 4u);
}

TEST(NavZdRoute, DirectToInsideAPlanListsThePresentPosition)
{
    auto p = plan({{LEG_TF, "AAA"}, {LEG_TF, "BBB"}, {LEG_DF, "CCC"}, {LEG_TF, "DDD"}}, 2);
    // All other points sit at 0, 0, so this latitude shows whether the position of the extra
    // record really comes from the direct-to leg's from point.
    writeLeS32(p->legs[2].from + kWptLatitude, 1 << 28);
    const std::vector<ListRecord> want = {
        {1, "BBB  ", 'd', 0}, {2, "PPOS ", 'd', 0}, {3, "CCC  ", 'n', 1}, {4, "DDD  ", 'n', 2}};
    expectList("direct-to", *p, want);
    NavZdFrame f;
    NavZdSendLegList(*p, f);
    uint8_t pos[7];
    NavZdEncodeLatLon(pos, 1 << 28, 0);
    // The second record starts at byte 18, and its position fills bytes 9 to 15 of the record.
    EXPECT_EQ(Bytes(f.bytes.begin() + 18 + 9, f.bytes.begin() + 18 + 16), Bytes(pos, pos + 7))
        << "the PPOS record is at the DF leg's from point";
    // After an IF leg there is no from-point record.
    auto q = plan({{LEG_IF, "AAA"}, {LEG_DF, "CCC"}}, 1);
    expectList("IF then DF", *q, {{1, "AAA  ", 'd', 0}, {2, "CCC  ", 'n', 3}});
}

// A leg's record can depend on the leg after it: the IF before a CF reads "-----" and the TF
// before an OB reads "obs", so AAA and KKK never show. The first TF after the BK leg gets an extra
// record for its from point, which turns 12 legs into 13 records.
TEST(NavZdRoute, LegListLabels)
{
    auto p = plan({{LEG_IF, "AAA"}, {LEG_CF, "BBB"}, {LEG_HM, "CCC"}, {LEG_VA, "DDD"}, {LEG_PI, "EEE"},
                   {LEG_DSC, "FFF"}, {LEG_FD, "GGG"}, {LEG_VM, "HHH"}, {LEG_BK, "III"}, {LEG_TF, "JJJ"},
                   {LEG_TF, "KKK"}, {LEG_OB, "LLL"}},
                  -1);
    expectList("labels", *p,
               {{1, "-----", 'n', 4}, {2, "BBB  ", 'n', 0}, {3, "hold ", 'x', 4}, {4, "alt  ", 'x', 8},
                {5, "pturn", 'x', 4}, {6, "disco", 'x', 4}, {7, "p-nav", 'n', 4}, {8, "vect ", 'x', 4},
                {9, "-----", 'x', 4}, {10, "FROM ", 'n', 0}, {11, "JJJ  ", 'n', 0}, {12, "obs  ", 'n', 4},
                {13, "LLL  ", 'n', 2}});
    // The leg before an active hold is the active point.
    auto h = plan({{LEG_TF, "AAA"}, {LEG_HM, "BBB"}}, 1);
    expectList("hold", *h, {{1, "AAA  ", 'n', 1}, {2, "hold ", 'x', 6}});
}

// A plan image with memory behind it that reads as one more leg (as the link record's next
// member does behind its plan copy).
struct QOR_PACKED PlanAndMore {
    // Packing leaves no gap, so `beyond` lies exactly where a leg one past the end of the image
    // would be read.
    NavPlanImage plan;
    NavLeg beyond;
};

TEST(NavZdRoute, LegListStopsAtTheImagesEndWhateverTheCountSays)
{
    // A count byte beyond the image's legs: the list ends with the image's last leg, and neither
    // its label nor its type letter comes from what lies behind the image.
    auto p = std::make_unique<PlanAndMore>();
    std::memset(p.get(), 0, sizeof *p);
    for (auto& leg : p->plan.legs) setLeg(leg, LEG_TF, "AAA", "FROM");
    // The last real leg differs in type from the others, and it is the one whose record would
    // change if the leg after it were consulted.
    p->plan.legs[kNavPlanLegs - 1].type = LEG_IF;
    // The count is believed only up to kNavPlanLegs. With the last real leg active, the list must
    // be that leg and the one before it, and the last-leg flag must still be set: 1 + 2 = 3.
    p->plan.header.legCount = 200;
    p->plan.header.activeLeg = kNavPlanLegs - 1;
    // These are the types that alter the record of the leg before them, as the tests above show,
    // so reading too far would change the label or the letter.
    for (int32_t beyond : {LEG_DF, LEG_CF, LEG_OB}) {
        setLeg(p->beyond, beyond, "ZZZ", "ZZZ");
        expectList("count past the image", p->plan, {{1, "AAA  ", 'n', 0}, {2, "AAA  ", 'n', 3}});
    }
}

// An answer is STX, 'r', a number in hundredths and ETX; the result is 0 for anything refused.
// 2699 and 3300 fall outside the accepted range. Up to 31 characters between the frame marks are
// taken, 'r' included: 1 + 26 + 4 = 31 passes, one more zero loses the whole answer. In the row
// with a second STX the literal is split because "\x0292" would be read as one long hex escape.
TEST(NavZdAnswer, ParsedBoundedAndRangeChecked)
{
    const struct {
        const char* name;
        std::string bytes;
        float want;
    } cases[] = {
        {"setting", "\x02r2992\x03", 29.92f},
        {"decimal", "\x02r3012.0\x03", 30.12f},
        {"not r", "\x02x2992\x03", 0.0f},
        {"no number", "\x02r\x03", 0.0f},
        {"trailing text", "\x02r2992a\x03", 0.0f},
        {"sign", "\x02r-2992\x03", 0.0f},
        {"below the range", "\x02r2699\x03", 0.0f},
        {"above the range", "\x02r3300\x03", 0.0f},
        {"zero", "\x02r0\x03", 0.0f},
        {"too long", "\x02r" + std::string(40, '1') + "\x03", 0.0f},
        {"31 characters", "\x02r" + std::string(26, '0') + "2992\x03", 29.92f},
        {"32 characters: dropped whole", "\x02r" + std::string(27, '0') + "2992\x03", 0.0f},
        {"bytes outside a frame", "2992\x03r3000\x02r2992\x03", 29.92f},
        {"a second STX is a character", "\x02r29\x02" "92\x03", 0.0f},
        {"the last of several", "\x02r2992\x03\x02r3001\x03", 30.01f},
        {"a bad one after a good one", "\x02r2992\x03\x02rxx\x03", 29.92f},
    };
    for (const auto& c : cases) {
        // The parser gathers bytes over many calls, so a case must not inherit an unfinished
        // answer from the one before.
        navzdReset();
        float got = 0.0f;
        for (char ch : c.bytes) {
            const float v = navzdAnswerByte(static_cast<uint8_t>(ch));
            // A value appears only with the byte that completes a good answer, and other calls
            // return 0. Keeping the last positive one means a bad answer doesn't erase an earlier
            // good one.
            if (v > 0.0f) got = v;
        }
        EXPECT_FLOAT_EQ(got, c.want) << c.name;
    }
}

// The link opened on the test thread: the frames it writes go through the document to a sink.
class NavZdLinkTest : public ExecTest {
protected:
    // The order matters: the document and its sink are connected before the link is opened, so
    // that no write is lost, and the reset comes before NavZdOpen so that every test starts at the
    // first frame of the rhythm.
    void SetUp() override
    {
        ExecTest::SetUp();
        ASSERT_EQ(cioInit(), 0);
        ASSERT_EQ(InitCommonData(), 1);
        // Frames are written by whoever calls navzdLineWriteFrame, so a test decides when the line
        // moves and sees the writes in its own thread.
        navzdLineWriteOnCaller(true);
        simSetDocument(&doc_);
        // Each write is stored separately, which lets the tests count writes and check where one
        // record ends.
        doc_.SetSink(SimOutput::MapZd, [this](const uint8_t* b, size_t n) { writes_.emplace_back(b, b + n); });
        navzdReset();
        NavZdOpen();
    }
    void TearDown() override
    {
        // The document and the sink's captured pointer belong to this fixture, so the host must
        // let go of the document before the fixture is destroyed.
        simSetDocument(nullptr);
        navzdLineWriteOnCaller(false);
        ExecTest::TearDown();
    }
    // One frame, written: its writes.
    std::vector<Bytes> frame()
    {
        // Only the writes of this one frame are returned, provided the line was empty before.
        writes_.clear();
        NavZdCycle(navzdLink().currentRange);
        // One call writes one waiting frame, and the loop goes on until none is left, so the next
        // frame finds the whole budget free.
        while (navzdLineWriteFrame()) {
        }
        return writes_;
    }
    // A plan of `legs` TF legs, known to the link as after its first plan change.
    static void knownPlan(int legs, int16_t active = 0)
    {
        NavZdLink& l = navzdLink();
        for (int i = 0; i < legs; ++i) setLeg(l.plan.legs[i], LEG_TF, "WPT");
        l.plan.header.legCount = static_cast<uint8_t>(legs);
        l.plan.header.activeLeg = active;
        // The route is built here and marked as known, so the following slow frames send this
        // plan's header and legs from payload 0. A test that alters the legs afterwards has to
        // build the route again.
        NavZdBuildRoute(l.plan, l.route);
        l.routeKnown = true;
    }
    // The leg indexes of a frame's "W" records, and whether it carries the header.
    static std::vector<int> legRecords(const std::vector<Bytes>& writes, bool* header)
    {
        std::vector<int> out;
        *header = false;
        for (const Bytes& w : writes) {
            if (w[0] == 'X') *header = true;
            if (w[0] != 'W') continue;
            // The length at bytes 1 and 2 counts the payload with its checksum; the 'W' in front
            // and the carriage return behind add two.
            EXPECT_EQ(w.size(), readLe16(w.data() + 1) + 2u);
            EXPECT_EQ(w.back(), '\r');
            EXPECT_EQ(w[w.size() - 2], byteSum(w.data(), 1, w.size() - 2)) << "every byte after W";
            // After 'W' and the two length bytes comes the leg's index in the plan.
            out.push_back(w[3]);
        }
        return out;
    }

    CQORSimulatorDoc doc_{OutputPortSetting{}, OutputPortSetting{}};
    std::vector<Bytes> writes_;
};

TEST_F(NavZdLinkTest, EveryFifthFrameCarriesTheSlowRecords)
{
    for (int n = 0; n < 10; ++n) {
        const std::vector<Bytes> w = frame();
        // The counter runs from 0 to 4, so the first slow frame is the fifth, n = 4. An ordinary
        // frame is STX, status and ETX; the slow one adds the destination and NAV receiver
        // records, and no route is known here that could add more.
        const bool slow = n % 5 == 4;
        ASSERT_EQ(w.size(), slow ? 5u : 3u) << "frame " << n;
        EXPECT_EQ(w.front(), Bytes{0x02});
        EXPECT_EQ(w.back(), Bytes{0x03});
        EXPECT_EQ(text(w[1]).substr(0, 10), "A---------") << "no GPS record";
        if (slow) {
            EXPECT_EQ(text(w[2]).substr(0, 2), "dA");
            EXPECT_EQ(text(w[3]).substr(0, 1), "e");
        }
    }
    // Ten frames are two full rounds, which brings the counter back to its start.
    EXPECT_EQ(navzdLink().frameCounter, 0);
}

// Every cycle stamps the host tick (the host's sign that the link runs).
TEST_F(NavZdLinkTest, EveryCycleStampsTheHostTick)
{
    frame();
    // The stamp is compared with the simulated clock after every step, so a cycle that skipped it
    // would show the earlier tick.
    for (uint32_t ms : {500u, 500u, 1700u}) {
        clockAdvance(ms);
        frame();
        EXPECT_EQ(simTickStampRead(), osGetTicks()) << "after " << ms << " ms";
    }
}

TEST_F(NavZdLinkTest, PlanOf45LegsGoesInThreePasses)
{
    knownPlan(45, 3);
    // A pass takes up to 20 legs: 0 to 19, 20 to 39, then the 5 that remain. The fourth slow frame
    // begins again at leg 0.
    const std::vector<std::vector<int>> passes = {{0, 19}, {20, 39}, {40, 44}, {0, 19}};
    for (size_t pass = 0; pass < passes.size(); ++pass) {
        // Four ordinary frames come before each slow one and must carry no route records.
        for (int n = 0; n < 4; ++n) ASSERT_EQ(frame().size(), 3u);
        const std::vector<Bytes> w = frame();
        bool header = false;
        const std::vector<int> legs = legRecords(w, &header);
        ASSERT_FALSE(legs.empty()) << "pass " << pass;
        EXPECT_EQ(legs.front(), passes[pass][0]) << "pass " << pass;
        EXPECT_EQ(legs.back(), passes[pass][1]) << "pass " << pass;
        EXPECT_EQ(legs.size(), static_cast<size_t>(passes[pass][1] - passes[pass][0] + 1));
        EXPECT_EQ(header, passes[pass][0] == 0) << "the header only before payload 0, pass " << pass;
        size_t list = 0;
        for (const Bytes& b : w) list += b[0] == 'x';
        // The list isn't split over passes as the leg records are. With leg 3 active it starts at
        // leg 2, so all 45 - 2 = 43 records go out in every slow frame.
        EXPECT_EQ(list, 43u) << "from the leg before the active leg";
    }
}

TEST_F(NavZdLinkTest, EmptyRouteSendsTheHeaderEveryPass)
{
    // With no legs a pass is finished at once and the next slow frame starts over, so the display
    // still gets the header that says the route is empty.
    knownPlan(0, -1);
    for (int pass = 0; pass < 2; ++pass) {
        for (int n = 0; n < 4; ++n) frame();
        bool header = false;
        EXPECT_TRUE(legRecords(frame(), &header).empty());
        EXPECT_TRUE(header);
    }
}

TEST_F(NavZdLinkTest, FrameWithoutRoomIsDroppedWholeAndItsLegsWait)
{
    knownPlan(25);
    // These four bring the rhythm to the point where the next cycle is the slow frame.
    for (int n = 0; n < 4; ++n) frame();
    // The line is behind with an earlier frame: the slow frame does not fit beside it.
    NavZdFrame earlier;
    // The filler leaves 100 bytes of the budget, while twenty leg records of 46 bytes alone need
    // 920.
    const Bytes filler(kNavZdLineBudget - 100, 'F');
    earlier.addWrite(filler.data(), filler.size());
    ASSERT_TRUE(navzdLineOffer(earlier));
    // The cycle is called directly because frame() would also empty the line, and the filler must
    // still be waiting when the result is looked at.
    NavZdCycle(0.0f);
    EXPECT_EQ(navzdLineRefusedFrames(), 1u);
    EXPECT_EQ(navzdLink().framesRefused, 1u);
    EXPECT_EQ(navzdLink().sendingPosition, 0) << "the refused frame's legs wait";
    EXPECT_EQ(navzdLink().frameCounter, 0) << "the rhythm goes on";
    writes_.clear();
    // Writing out the filler frees the line; what arrives at the sink proves that no part of the
    // refused frame was queued.
    while (navzdLineWriteFrame()) {
    }
    ASSERT_EQ(writes_.size(), 1u) << "nothing of the refused frame was written";
    EXPECT_EQ(writes_[0], filler);
    // The pass that was refused comes again in full, header included, and only then do legs 20 to
    // 24 follow.
    const std::vector<std::vector<int>> passes = {{0, 19}, {20, 24}};
    for (const auto& pass : passes) {
        for (int n = 0; n < 4; ++n) frame();
        bool header = false;
        const std::vector<int> legs = legRecords(frame(), &header);
        ASSERT_FALSE(legs.empty());
        EXPECT_EQ(legs.front(), pass[0]);
        EXPECT_EQ(legs.back(), pass[1]);
        EXPECT_EQ(header, pass[0] == 0);
    }
}

TEST_F(NavZdLinkTest, SlowFrameStaysWithinTheLineBudget)
{
    // Long leg records (ten segments each, 344 bytes) and a list of 150 legs: not all twenty fit.
    NavZdLink& l = navzdLink();
    // Twenty records of 344 + 2 bytes would take 6920 bytes, on top of 150 list records of 18, or
    // 2700.
    knownPlan(150);
    for (int i = 0; i < 150; ++i) l.plan.legs[i].entry.pieceCount = l.plan.legs[i].exit.pieceCount = 5;
    // The records' sizes changed with the piece counts, so the route must be built again from the
    // altered plan.
    NavZdBuildRoute(l.plan, l.route);
    for (int n = 0; n < 4; ++n) frame();
    const std::vector<Bytes> w = frame();
    size_t bytes = 0;
    for (const Bytes& b : w) bytes += b.size();
    EXPECT_LE(bytes, kNavZdLineBudget);
    bool header = false;
    const std::vector<int> legs = legRecords(w, &header);
    ASSERT_FALSE(legs.empty());
    // The frame is filled with as many whole leg records as fit and stops early, instead of
    // growing past the budget and being refused every time.
    EXPECT_LT(legs.size(), 20u);
    // The pass began at leg 0, so the position equals the number of legs sent and none is skipped
    // or repeated.
    EXPECT_EQ(l.sendingPosition, legs.size()) << "the next slow frame goes on from there";
}

TEST_F(NavZdLinkTest, AnswersArriveThroughTheReceiveQueue)
{
    const std::string answer = "\x02r2992\x03";
    // The first three bytes are STX, 'r' and '2', so the answer is broken off inside its number.
    NavZdRxCallback(reinterpret_cast<const uint8_t*>(answer.data()), 3);
    EXPECT_FLOAT_EQ(NavZdReadBaro(), 0.0f) << "half an answer";
    NavZdRxCallback(reinterpret_cast<const uint8_t*>(answer.data()) + 3, static_cast<int32_t>(answer.size() - 3));
    // The bytes taken by the first read stay with the parser, and the rest completes them. A
    // setting is handed out once: the next read gives 0, which means no new value and not a
    // pressure of zero.
    EXPECT_FLOAT_EQ(NavZdReadBaro(), 29.92f);
    EXPECT_FLOAT_EQ(NavZdReadBaro(), 0.0f) << "nothing new";
}

}  // namespace
