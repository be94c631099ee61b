// Procedure leg decoding: leg records (raw, behind the test image) into navigation legs, the
// bounded chain walk, and the database helpers for variations, frequencies and runway ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "db_format.h"
#include "geo.h"
#include "proc.h"
#include "proc_test_image.h"
#include "turngeom.h"

namespace {

// Bit 29 of a stored altitude marks a flight level. The bits below it hold the number, in hundreds
// of feet when the flag is set and in feet otherwise: 1500 with the flag reads back as 150000
// feet.
constexpr uint32_t kFlightLevel = 1u << 29;

// One leg record; the description bits follow from the fields given.
struct Leg {
    uint8_t code = 18;   // TF
    uint8_t d1 = 0;      // turn and approach-fix bits (the navaid bit is added for `navaid`)
    bool last = true;
    bool withD2 = true;
    DbKey fix = 0;
    // -1 leaves a field out. Zero cannot mean absent, since an altitude word of 0 is a real value
    // (-1000 feet) and runway code 0x00 is the first runway end.
    int a1 = -1, skipWord = -1, length = -1, course = -1, dme = -1, radial = -1;
    DbKey navaid = 0, refFix = 0, loc = 0;
    int word1 = -1, word2 = -1, byte1 = -1, runway = -1, skipByte = -1, byte2 = -1, a2 = -1;
};

// The leading word carries the leg code in its low bits and the presence flags above it. The bytes
// D1, D2 and D3 follow, then the fields in a fixed order. The fields have no tags, so one written
// without its bit, or out of order, would shift everything after it.
RawBytes encode(const Leg& l)
{
    uint8_t d1 = l.d1 | (l.navaid ? 0x08 : 0);
    uint8_t d2 = (l.last ? kDbLegLast : 0) | (l.refFix ? 0x01 : 0) | (l.word1 >= 0 ? 0x02 : 0) |
                 (l.word2 >= 0 ? 0x10 : 0) | (l.byte1 >= 0 ? 0x20 : 0) | (l.runway >= 0 ? 0x40 : 0) | (l.loc ? 0x80 : 0);
    uint8_t d3 = (l.skipByte >= 0 ? 0x01 : 0) | (l.byte2 >= 0 ? 0x02 : 0) | (l.a2 >= 0 ? 0x04 : 0);
    uint16_t p = l.code;
    // A zero D1 or D3 is left out along with its flag, but D2 is written even when zero, as for a
    // leg that is not the last and has no optional fields.
    if (d1) p |= kDbLegHasD1;
    if (l.withD2) p |= kDbLegHasD2;
    if (d3) p |= kDbLegHasD3;
    if (l.fix) p |= kDbLegHasFix;
    if (l.a1 >= 0) p |= kDbLegHasAlt1;
    if (l.skipWord >= 0) p |= kDbLegHasSkip;
    if (l.length >= 0) p |= kDbLegHasLength;
    if (l.course >= 0) p |= kDbLegHasCourse;
    if (l.dme >= 0) p |= kDbLegHasDmeDist;
    if (l.radial >= 0) p |= kDbLegHasRadial;
    RawBytes r;
    r.u16(p);
    if (d1) r.u8(d1);
    if (l.withD2) r.u8(d2);
    if (d3) r.u8(d3);
    if (l.fix) r.u32(l.fix);
    for (int w : {l.a1, l.skipWord, l.length, l.course, l.dme, l.radial})
        if (w >= 0) r.u16(static_cast<uint32_t>(w));
    // Although its bit sits in D1, the navaid key comes after the six words above.
    if (l.navaid) r.u32(l.navaid);
    if (l.refFix) r.u32(l.refFix);
    if (l.word1 >= 0) r.u16(static_cast<uint32_t>(l.word1));
    if (l.word2 >= 0) r.u16(static_cast<uint32_t>(l.word2));
    if (l.byte1 >= 0) r.u8(static_cast<uint32_t>(l.byte1));
    if (l.runway >= 0) r.u8(static_cast<uint32_t>(l.runway));
    if (l.loc) r.u32(l.loc);
    if (l.skipByte >= 0) r.u8(static_cast<uint32_t>(l.skipByte));
    if (l.byte2 >= 0) r.u8(static_cast<uint32_t>(l.byte2));
    if (l.a2 >= 0) r.u16(static_cast<uint32_t>(l.a2));
    return r;
}

// Joins the records without separators. The decoder finds the next record from the size that the
// flags of the current one imply, and it stops at the last-leg bit, so `last` must be cleared on
// each leg but the final one.
RawBytes chainOf(std::initializer_list<Leg> legs)
{
    RawBytes all;
    for (const Leg& l : legs) {
        const RawBytes r = encode(l);
        all.b.insert(all.b.end(), r.b.begin(), r.b.end());
    }
    return all;
}

// A leg stores its waypoints as byte arrays, so the reference is copied out instead of cast, which
// avoids alignment and aliasing trouble. Taking the array by reference makes a field of another
// size a compile error.
WaypointRef refOf(const uint8_t (&field)[kWaypointRefSize])
{
    WaypointRef w;
    std::memcpy(&w, field, sizeof w);
    return w;
}

// Looks at each byte, padding included, which works because the plan is cleared with memset and a
// refused chain must leave it so.
bool legIsClear(const NavLeg& leg)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&leg);
    for (size_t i = 0; i < sizeof leg; ++i)
        if (p[i]) return false;
    return true;
}

class ProcLegs : public ProcImageTest {
protected:
    std::unique_ptr<NavPlanImage> plan = std::make_unique<NavPlanImage>();
    ReportRecorder reports;
    void SetUp() override
    {
        ProcImageTest::SetUp();
        std::memset(plan.get(), 0, sizeof *plan);
    }
    // Decodes one leg alone into leg 0.
    const NavLeg& decode(const Leg& l)
    {
        const DbKey key = append(encode(l));
        // Append flag 0 restarts the plan at leg 0. The returned reference points into the shared
        // plan, so the next decode overwrites what it refers to.
        EXPECT_EQ(GetProcLegs(airport(), key, 0, plan.get()), 1);
        return plan->legs[0];
    }
    DbKey fix(const char* ident) { return navdbFindRecord(1, ident); }
    DbKey vor(const char* ident) { return navdbFindRecord(3, ident); }
    // A localiser is named by the key of a runway end; this is the first end of the first runway,
    // which has one in the test data.
    DbKey localiserEnd()
    {
        DbKey apt = airport();
        AirportInfo info{};
        AptUnpk(&apt, &info);
        AirportDetail detail{};
        AptUnpkDetail(&info, &detail, kAptPartRunways | kAptPartRunwayEnds);
        return detail.runways[0].firstKeys[0];
    }
};

// A word holds the altitude doubled, with bit 0 as the flight-level flag. Without the flag, 1000
// is subtracted: 0x0BB8 is 3000, half is 1500, stored as 500. With it nothing is subtracted:
// 0x0BB9 gives 1500 plus the flag. Negative results are kept in 29-bit two's complement, so that
// their sign bits do not look like the flag.
TEST_F(ProcLegs, AltitudesKeepTheirSignAndTheFlightLevelFlag)
{
    struct Case {
        const char* name;
        uint16_t word;
        uint32_t stored;
        double feet;
    } cases[] = {
        {"1000 less 1000", 0x07D0, 0, 0},
        {"1500 less 1000", 0x0BB8, 500, 500},
        {"flight level flag", 0x0BB9, 1500 | kFlightLevel, 150000},
        {"1 less 1000, below sea level", 0x0002, static_cast<uint32_t>(-999) & (kFlightLevel - 1), -999},
        {"0 less 1000", 0x0000, static_cast<uint32_t>(-1000) & (kFlightLevel - 1), -1000},
    };
    for (const Case& c : cases) {
        Leg l;
        l.a1 = c.word;
        l.a2 = c.word;
        const NavLeg& leg = decode(l);
        EXPECT_EQ(leg.altitude, c.stored) << c.name;
        EXPECT_EQ(leg.altitude2, c.stored) << c.name << " (second altitude)";
        EXPECT_EQ(AltitudeFeet(leg.altitude), c.feet) << c.name;
        // Bits 10 and 11 say that the first and second altitudes exist, which the value alone
        // cannot: the first case stores 0 for a real altitude of 0 feet.
        EXPECT_TRUE(leg.builtFlags2 & (1u << 10)) << c.name;
        EXPECT_TRUE(leg.builtFlags2 & (1u << 11)) << c.name;
    }
}

// Bit 0 picks the unit in both words. Length 0x0065 is 101, so a time of 50 tenths of a minute,
// marked by 0x8000; 0x00C8 is 200, so 100 tenths of a mile, or 1000 hundredths. Course 0x005B is
// 91, so 45 whole degrees true, kept as 450 with 0x8000; 0x0384 is 900, so 450 tenths magnetic.
// Length 0xFFFE gives 327670 hundredths, which legDistance holds in full while legLength stops at
// 0x7FFF.
TEST_F(ProcLegs, LengthAndCourseWords)
{
    struct Case {
        const char* name;
        int length, course;
        uint16_t legLength;
        int32_t legDistance;
        uint16_t legCourse;
        bool trueCourse;
    } cases[] = {
        {"time 5.0 min", 0x0065, -1, 0x8000 | 50, 0, 0, false},
        {"distance 10.0 NM in hundredths", 0x00C8, -1, 1000, 1000, 0, false},
        {"distance too long for the 15-bit length", 0xFFFE, -1, 0x7FFF, 327670, 0, false},
        {"true course 45 degrees", -1, 0x005B, 0, 0, 0x8000 | 450, true},
        {"magnetic course 45.0 degrees", -1, 0x0384, 0, 0, 450, false},
    };
    for (const Case& c : cases) {
        Leg l;
        l.length = c.length;
        l.course = c.course;
        // PRC has a variation of its own (3.0 E), so the zero checked for a true course comes from
        // the course's kind and not from want of a source.
        l.navaid = vor("PRC");
        const NavLeg& leg = decode(l);
        EXPECT_EQ(leg.legLength, c.legLength) << c.name;
        EXPECT_EQ(leg.legDistance, c.legDistance) << c.name;
        EXPECT_EQ(leg.course, c.legCourse) << c.name;
        EXPECT_EQ((leg.builtFlags2 & (1u << 14)) != 0, c.trueCourse) << c.name;
        if (c.trueCourse) {
            EXPECT_EQ(leg.magVar, 0) << c.name << ": a true course needs no variation";
        }
    }
}

// Codes without a leg type of their own, such as 1, 24 and 31, come out as LEG_AF rather than as
// an error.
TEST_F(ProcLegs, PathTerminatorCodes)
{
    struct Case {
        uint8_t code;
        NavLegType type;
        uint8_t fromFix;
    } cases[] = {
        {0, LEG_AF, 0},  {1, LEG_AF, 0},  {2, LEG_CA, 0},  {7, LEG_DF, 0},  {8, LEG_FA, 1},  {9, LEG_FC, 1},
        {10, LEG_FD, 1}, {11, LEG_FM, 1}, {12, LEG_HF, 0}, {13, LEG_HA, 0}, {14, LEG_HM, 0}, {15, LEG_IF, 0},
        {16, LEG_PI, 1}, {17, LEG_RF, 0}, {23, LEG_VR, 0}, {24, LEG_AF, 0}, {31, LEG_AF, 0},
    };
    for (const Case& c : cases) {
        // 9 is neither of the two results, so a call that leaves the flag unwritten fails the
        // check.
        uint8_t from = 9;
        EXPECT_EQ(DbLegToLegType(c.code, &from), c.type) << "code " << int(c.code);
        EXPECT_EQ(from, c.fromFix) << "code " << int(c.code);
    }
    // The fix goes to the from-fix of the types that start at it, else to the to-fix.
    for (uint8_t code : {uint8_t{8}, uint8_t{4}}) {
        Leg l;
        l.code = code;
        l.fix = fix("ALPHA");
        const NavLeg& leg = decode(l);
        const WaypointRef from = refOf(leg.from), to = refOf(leg.to);
        EXPECT_EQ(from.key, code == 8 ? l.fix : 0u) << "code " << int(code);
        EXPECT_EQ(to.key, code == 8 ? 0u : l.fix) << "code " << int(code);
        EXPECT_STREQ(code == 8 ? from.ident : to.ident, "ALPHA ");
        EXPECT_EQ(leg.type, code == 8 ? LEG_FA : LEG_CF);
    }
}

// Variation is in tenths of a degree, west positive: 10.0 W is 100 and 3.0 E is -30. The airport's
// value is the fallback; a navaid's replaces it and a localiser's replaces that. A true course
// forces 0 yet still gets its frequencies. The frequency 113.40 reads as 108, which is (113.40 -
// 108.00) / 0.05.
TEST_F(ProcLegs, VariationComesFromTheNavaidsOrTheAirport)
{
    struct Case {
        const char* name;
        const char* navaid;
        bool localiser;
        int course;
        int16_t magVar;
        uint8_t vorFrequency, locFrequency;
    } cases[] = {
        {"no navaid: the airport's 10.0 W", nullptr, false, 0x0384, 100, 0, 0},
        {"VOR 3.0 E at 113.40", "PRC", false, 0x0384, -30, 108, 0},
        {"VOR declination of kind true counts as supplied", "TRU", false, 0x0384, 0, 4, 0},
        {"the localiser's variation follows the VOR's", "PRC", true, 0x0384, 100, 108, 58},
        {"true course", "PRC", true, 0x005B, 0, 108, 58},
    };
    for (const Case& c : cases) {
        Leg l;
        l.course = c.course;
        if (c.navaid) l.navaid = vor(c.navaid);
        if (c.localiser) l.loc = localiserEnd();
        const NavLeg& leg = decode(l);
        EXPECT_EQ(leg.magVar, c.magVar) << c.name;
        EXPECT_EQ(leg.vorFrequency, c.vorFrequency) << c.name;
        EXPECT_EQ(leg.locFrequency, c.locFrequency) << c.name;
        EXPECT_EQ(refOf(leg.navaid).key, l.navaid) << c.name;
        EXPECT_EQ((leg.builtFlags2 & 1u) != 0, l.navaid != 0) << c.name;
    }
}

TEST_F(ProcLegs, DescriptionBitsAndKeptFieldsAfterSkippedOnes)
{
    // Bit 4 of D1 counts only on legs after the final approach fix's leg.
    Leg before, finalFix, after;
    before.d1 = 0x01 | 0x10 | 0x40;   // left turn, initial approach fix
    before.last = false;
    finalFix.d1 = 0x02 | 0x10 | 0x80;   // right turn, final approach fix
    finalFix.last = false;
    after.d1 = 0x10 | 0x20 | 0x04;      // missed-approach point
    // A value the decoder must step over without storing. If it were not consumed, the course that
    // follows would read as 0xFFFF; the skipped byte guards byte2 in the same way.
    after.skipWord = 0xFFFF;
    after.course = 0x0384;
    after.refFix = fix("BRAVO");
    after.word1 = 0x1234;
    after.word2 = 250;
    after.byte1 = 7;
    after.skipByte = 0xEE;
    after.byte2 = 9;
    after.dme = 123;
    after.radial = 2700;
    const DbKey key = append(chainOf({before, finalFix, after}));
    ASSERT_EQ(GetProcLegs(airport(), key, 0, plan.get()), 3);
    const NavLeg* legs = plan->legs;
    EXPECT_EQ(legs[0].builtFlags, 1u);
    EXPECT_EQ(legs[1].builtFlags, 2u);
    EXPECT_EQ(legs[2].builtFlags, 0u);
    EXPECT_EQ(legs[0].builtFlags2 & 0x1F, 1u << 3) << "initial approach fix, bit 4 not yet taken";
    EXPECT_EQ(legs[1].builtFlags2 & 0x1F, 1u << 4) << "the final approach fix's leg does not take bit 4 itself";
    // The D1 bit 4 that the first two legs dropped shows here as bit 1. The leg's other two D1
    // bits show as bits 2 and 15.
    EXPECT_EQ(legs[2].builtFlags2 & 0x1F, (1u << 1) | (1u << 2));
    EXPECT_TRUE(legs[2].builtFlags2 & (1u << 15));
    // D2 bits 0, 1, 2 (last), 4 and 5; D3 bit 1.
    const uint16_t d2Bits = (1u << 5) | (1u << 6) | (1u << 7) | (1u << 9) | (1u << 12) | (1u << 13);
    EXPECT_EQ(legs[2].builtFlags2 & d2Bits, d2Bits);
    EXPECT_FALSE(legs[1].builtFlags2 & (1u << 7)) << "only the last leg carries the last-leg bit";
    EXPECT_EQ(legs[2].course, 450);
    EXPECT_EQ(legs[2].dmeDistance, 123);
    EXPECT_EQ(legs[2].radial, 2700);
    EXPECT_EQ(refOf(legs[2].arcCentre).key, after.refFix);
    EXPECT_EQ(legs[2].procWord1, 0x1234);
    EXPECT_EQ(legs[2].procWord2, 250);
    EXPECT_EQ(legs[2].procByte1, 7);
    EXPECT_EQ(legs[2].procByte2, 9);
    EXPECT_EQ(legs[2].type, LEG_TF);
    EXPECT_EQ(legs[2].built, 0);
}

// Bit 4 of the code picks the runway's other end and the low bits pick the runway: 0x10 is the
// first runway's second end, 0x01 the second runway's first. 0x0F asks for a sixteenth runway,
// which is reported while the leg still decodes, with an empty fix.
TEST_F(ProcLegs, RunwayCodeGivesARunwayEnd)
{
    struct Case {
        const char* name;
        int code;
        const char* ident;
        double lat, lon;
    } cases[] = {
        {"first end", 0x00, "RW09", 45.0, -100.02},
        {"other end", 0x10, "RW27", 45.0, -99.98},
        {"second runway", 0x01, "RW04L", 44.99, -100.01},
        {"no such runway", 0x0F, "", 0, 0},
    };
    for (const Case& c : cases) {
        Leg l;
        l.code = 15;   // IF
        l.runway = c.code;
        const WaypointRef to = refOf(decode(l).to);
        EXPECT_STREQ(to.ident, c.ident) << c.name;
        EXPECT_EQ(to.key, 0u) << c.name;
        if (c.ident[0]) {
            EXPECT_NEAR((to.lat * kDegreesPerSemicircle), c.lat, 1e-4) << c.name;
            EXPECT_NEAR((to.lon * kDegreesPerSemicircle), c.lon, 1e-4) << c.name;
        }
    }
    EXPECT_TRUE(reports.anyTextContains("Rwy record not found"));
}

// With append flag 1 the chain goes after the header's leg count, so legs 2, 3 and 4 are written
// and the count becomes 5. With 0 it starts over at leg 0 and the count becomes 3.
TEST_F(ProcLegs, ChainsAppendAndSetTheLegCount)
{
    Leg a, b, c;
    a.code = 15;
    a.fix = fix("ALPHA");
    a.last = b.last = false;
    b.fix = fix("BRAVO");
    c.code = 22;   // VM
    c.course = 0x0384;
    const DbKey key = append(chainOf({a, b, c}));
    plan->header.legCount = 2;
    EXPECT_EQ(GetProcLegs(airport(), key, 1, plan.get()), 3);
    EXPECT_EQ(plan->header.legCount, 5);
    EXPECT_EQ(plan->legs[2].type, LEG_IF);
    EXPECT_EQ(plan->legs[4].type, LEG_VM);
    EXPECT_EQ(GetProcLegs(airport(), key, 0, plan.get()), 3);
    EXPECT_EQ(plan->header.legCount, 3);
    EXPECT_EQ(refOf(plan->legs[1].to).key, b.fix);

    EXPECT_EQ(GetProcLegs(airport(), 0, 1, plan.get()), 0);
    EXPECT_EQ(plan->header.legCount, 3);
    EXPECT_TRUE(reports.anyTextContains("GetProcLegs key is zero."));
}

TEST_F(ProcLegs, ChainsThatDoNotFitOrEndAreRefusedWhole)
{
    Leg unmarked;
    unmarked.last = false;
    RawBytes endless;
    for (int i = 0; i < 200; ++i) {
        const RawBytes r = encode(unmarked);
        endless.b.insert(endless.b.end(), r.b.begin(), r.b.end());
    }
    Leg marked;
    const RawBytes three = chainOf({unmarked, unmarked, marked});
    Leg cut;
    cut.fix = fix("ALPHA");
    RawBytes truncated = encode(cut);
    // The record is 7 bytes: the leading word, D2 and a 4-byte key. Cutting 2 leaves half the key.
    truncated.b.resize(truncated.b.size() - 2);   // the fix key runs off the image

    struct Case {
        const char* name;
        const RawBytes* chain;
        // Legs already in the plan. The capacity is 160, so a three-leg chain fits at 157 (157 + 3
        // = 160) and fails at 158.
        uint8_t start;
        int32_t result;
        const char* report;
    } cases[] = {
        {"no last-leg mark before the 160th leg", &endless, 0, kProcLegsRefused, "Procedure failed to load due to length"},
        {"appended past the 160th leg", &three, 158, kProcLegsRefused, "Procedure failed to load due to length"},
        {"a leg count already past the image", &three, 200, kProcLegsRefused, "Procedure failed to load due to length"},
        {"the last record runs off the image", &truncated, 3, kProcLegsRefused, "beyond the image"},
        {"exactly up to the 160th leg", &three, 157, 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        std::memset(plan.get(), 0, sizeof *plan);
        // The record that runs off the image must be the image's last bytes.
        const DbKey key = append(*c.chain);
        plan->header.legCount = c.start;
        EXPECT_EQ(GetProcLegs(airport(), key, 1, plan.get()), c.result);
        if (c.result == kProcLegsRefused) {
            EXPECT_EQ(plan->header.legCount, c.start);
            // Legs decoded before the failure was found must be gone as well, hence the look at
            // the whole plan and not just at the first slot.
            for (int i = 0; i < kNavPlanLegs; ++i) ASSERT_TRUE(legIsClear(plan->legs[i])) << "leg " << i;
            EXPECT_TRUE(reports.anyTextContains(c.report));
        } else {
            EXPECT_EQ(plan->header.legCount, kNavPlanLegs);
            EXPECT_TRUE(plan->legs[159].builtFlags2 & (1u << 7));
        }
    }
}

TEST_F(ProcLegs, RunwayThresholdsAndCourses)
{
    struct Case {
        const char* text;
        uint8_t result;
        double lat, lon;
        int16_t course;
    } cases[] = {
        {"RW09", 1, 45.0, -100.02, 90},
        {"RW27", 1, 45.0, -99.98, 270},
        {"RW22R", 1, 45.01, -99.99, 0},
        {"RW04R", 0, 0, 0, 0},   // no end points in the database
        {"RW18", 0, 0, 0, 0},
        {"RW", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Semicircle lat = 0, lon = 0;
        int16_t course = -1;
        EXPECT_EQ(GetRunwayLatLon(airport(), c.text, &lat, &lon, &course), c.result) << c.text;
        if (!c.result) continue;
        EXPECT_NEAR((lat * kDegreesPerSemicircle), c.lat, 1e-4) << c.text;
        EXPECT_NEAR((lon * kDegreesPerSemicircle), c.lon, 1e-4) << c.text;
        if (c.course) {
            EXPECT_EQ(course, c.course) << c.text;
        }
    }
    // 22R runs back along the 04L-22R line: the reciprocal of 04L's course.
    Semicircle lat = 0, lon = 0;
    int16_t c04 = 0, c22 = 0;
    ASSERT_EQ(GetRunwayLatLon(airport(), "RW04L", &lat, &lon, &c04), 1);
    ASSERT_EQ(GetRunwayLatLon(airport(), "RW22R", &lat, &lon, &c22), 1);
    // The line runs about 35 degrees east of north (0.02 degrees north, 0.02 x cos 45 = 0.014
    // east), so the two courses are near 35 and 215 and their plain difference needs no wrap at
    // 360. One degree is allowed for rounding.
    EXPECT_NEAR(std::abs(c22 - c04), 180, 1);
    EXPECT_EQ(GetRunwayLatLon(0, "RW09", &lat, &lon, &c04), 0);
    EXPECT_TRUE(reports.anyTextContains("GetRunwayLatLon key is zero."));
}

// The second argument of GetApprFreq says what the key names: 0 a navaid, 1 a runway end with a
// localiser. A 2 is refused with frequency 0.
TEST_F(ProcLegs, AirportVariationAndNavaidFrequencies)
{
    EXPECT_EQ(GetLfacMagVar(airport()), 100);
    EXPECT_EQ(GetLfacMagVar(airport("KNOP")), 0);
    EXPECT_EQ(GetLfacMagVar(0), 0);

    // A marker value that shows whether a call wrote the variation: the VOR does, the NDB leaves
    // it alone.
    int16_t variation = 77;
    EXPECT_EQ(GetApprFreq(vor("PRC"), 0, &variation), 108);
    EXPECT_EQ(variation, -30);
    variation = 77;
    EXPECT_EQ(GetApprFreq(navdbFindRecord(4, "PR"), 0, &variation), 0) << "only a VOR has a frequency here";
    EXPECT_EQ(variation, 77);
    EXPECT_EQ(GetApprFreq(localiserEnd(), 1, &variation), 58);
    EXPECT_EQ(variation, 100);
    EXPECT_EQ(GetApprFreq(vor("PRC"), 2, &variation), 0);
    EXPECT_EQ(GetApprFreq(0, 0, &variation), 0);
    EXPECT_TRUE(reports.anyTextContains("GetApprFreq key is zero."));
}

}  // namespace
