// The user-waypoint field editor: spinning by field and column, the cursor's path over the fields
// (references, metres), the limits a field is held to when it is left, the texts of a stored
// waypoint and the form they store (what the record can hold), radial and distance from a
// reference in both directions and units, and the identifier entry put on the user waypoints.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "db.h"
#include "db_format.h"
#include "db_user.h"
#include "exec_fixture.h"
#include "file.h"
#include "geo.h"
#include "geotext.h"
#include "info.h"
#include "key_codes.h"
#include "magvar.h"
#include "navdb_image.h"
#include "temp_dir.h"
#include "userwp_fields.h"
#include "userwp_text.h"

namespace {

// An editor on a new waypoint's placeholders, cursor on the given field and column.
UserWptEditor editor(int32_t field = UWF_IDENT, uint8_t column = 2, uint8_t altitudeUnits = 0)
{
    UserWptEditor e{};
    const char* texts[kUserWptFieldCount] = {"#U0000", " 47@30.00N", "122@18.00W", "", "____._", "___", "______",
                                             "118.000", "_____", "______"};
    for (int32_t i = 0; i < kUserWptFieldCount; ++i) std::snprintf(e.fields.text[i], kUserWptTextSize, "%s", texts[i]);
    e.field = field;
    e.column = column;
    e.altitudeUnits = altitudeUnits;
    return e;
}

void spin(UserWptEditor& e, uint8_t key, int n = 1)
{
    for (int i = 0; i < n; ++i) UserWptSpin(e, key);
}

TEST(UserWptEdit, TheFrequencyPairSpinsThroughTheQuarters)
{
    UserWptEditor e = editor(UWF_FREQ, 6);
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(UserWptSpin(e, KEY_INNER_RIGHT));
        seen.push_back(e.fields.text[UWF_FREQ]);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"118.025", "118.050", "118.075", "118.000"}));
    ASSERT_TRUE(UserWptSpin(e, KEY_INNER_LEFT));
    EXPECT_STREQ(e.fields.text[UWF_FREQ], "118.075");
    EXPECT_EQ(UserWptCursorLength(e), 2);
    EXPECT_EQ(e.changed, 1);
}

TEST(UserWptEdit, SpinSetsByFieldAndColumn)
{
    struct Case {
        const char* name;
        int32_t field;
        uint8_t column;
        uint8_t key;
        int steps;
        uint8_t altitudeUnits;
        const char* after;
    } cases[] = {
        {"identifier letter", UWF_IDENT, 2, KEY_INNER_RIGHT, 1, 0, "#V0000"},
        {"hemisphere swaps", UWF_LAT, 10, KEY_INNER_LEFT, 1, 0, " 47@30.00S"},
        {"minute tens 0-5", UWF_LAT, 5, KEY_INNER_RIGHT, 3, 0, " 47@00.00N"},
        {"longitude hundreds 0-1", UWF_LON, 1, KEY_INNER_RIGHT, 1, 0, "022@18.00W"},
        {"east and west", UWF_LON, 10, KEY_INNER_RIGHT, 1, 0, "122@18.00E"},
        {"radial hundreds 0-3", UWF_RADIAL, 1, KEY_INNER_LEFT, 1, 0, "3__"},
        {"distance digit", UWF_DISTANCE, 4, KEY_INNER_RIGHT, 1, 0, "___0._"},
        {"frequency tens 1-3", UWF_FREQ, 2, KEY_INNER_RIGHT, 2, 0, "138.000"},
        {"runway feet 0-1", UWF_RUNWAY, 1, KEY_INNER_LEFT, 1, 0, "1____"},
        {"runway metres 0-4", UWF_RUNWAY, 2, KEY_INNER_LEFT, 1, 1, "_4___"},
        {"elevation sign", UWF_ELEVATION, 1, KEY_INNER_RIGHT, 1, 0, "-_____"},
        {"elevation sign back", UWF_ELEVATION, 1, KEY_INNER_RIGHT, 2, 0, "+_____"},
        {"elevation feet 0-3", UWF_ELEVATION, 2, KEY_INNER_LEFT, 1, 0, "_3____"},
        {"the fast code is one step", UWF_RADIAL, 3, KEY_INNER_RIGHT_FAST, 1, 0, "__0"},
    };
    for (const Case& c : cases) {
        UserWptEditor e = editor(c.field, c.column, c.altitudeUnits);
        spin(e, c.key, c.steps);
        EXPECT_STREQ(e.fields.text[c.field], c.after) << c.name;
    }
    // Columns without a set: the reference, the degree sign, the frequency's point, column 1 of
    // the runway and column 2 of the elevation in metres.
    const struct {
        int32_t field;
        uint8_t column, units;
    } fixed[] = {{UWF_REFERENCE, 1, 0}, {UWF_LAT, 4, 0}, {UWF_FREQ, 4, 0}, {UWF_RUNWAY, 1, 1}, {UWF_ELEVATION, 2, 1}};
    for (const auto& f : fixed) {
        UserWptEditor e = editor(f.field, f.column, f.units);
        EXPECT_FALSE(UserWptSpin(e, KEY_INNER_RIGHT)) << f.field << " column " << int(f.column);
        EXPECT_EQ(e.changed, 0);
    }
}

// Leaving a field holds it to its limits; the runway and elevation limits are what the record's
// bit fields hold (16383 ft; -1000 to 31767 ft; 9682 m is the last metre value below 31767 ft).
TEST(UserWptEdit, CommitClampsEachField)
{
    struct Case {
        const char* name;
        int32_t field;
        const char* text;
        uint8_t column, altitudeUnits;
        const char* after;
    } cases[] = {
        {"frequency below the band", UWF_FREQ, "117.500", 3, 0, "118.000"},
        {"frequency above the band", UWF_FREQ, "137.000", 3, 0, "136.975"},
        {"frequency in the band", UWF_FREQ, "121.500", 3, 0, "121.500"},
        {"radial 370", UWF_RADIAL, "370", 2, 0, "359"},
        {"radial with only its tens", UWF_RADIAL, "_7_", 2, 0, "_70"},
        {"latitude 95", UWF_LAT, " 95@12.34N", 3, 0, " 90@00.00N"},
        {"longitude 185", UWF_LON, "185@30.00E", 2, 0, "180@00.00E"},
        {"longitude 179", UWF_LON, "179@59.99W", 2, 0, "179@59.99W"},
        {"runway 19000 ft", UWF_RUNWAY, "19000", 1, 0, "16383"},
        {"runway 16384 ft", UWF_RUNWAY, "16384", 5, 0, "16383"},
        {"runway 4999 m", UWF_RUNWAY, "_4999", 2, 1, "_4993"},
        {"runway typed from its tens", UWF_RUNWAY, "__35_", 4, 0, "__350"},
        {"elevation -2000 ft", UWF_ELEVATION, "-_2000", 3, 0, "-_1000"},
        {"elevation 35000 ft", UWF_ELEVATION, "_35000", 2, 0, "_31767"},
        {"elevation 31767 ft stays", UWF_ELEVATION, "_31767", 2, 0, "_31767"},
        {"elevation -400 m", UWF_ELEVATION, "-__400", 4, 1, "-__305"},
        {"elevation 9999 m", UWF_ELEVATION, "__9999", 3, 1, "__9682"},
        {"elevation 9683 m", UWF_ELEVATION, "__9683", 3, 1, "__9682"},
        {"elevation sign only", UWF_ELEVATION, "-_____", 1, 0, "-_____"},
        {"distance zero fill", UWF_DISTANCE, "_1__._", 2, 0, "_100.0"},
    };
    for (const Case& c : cases) {
        UserWptEditor e = editor(c.field, c.column, c.altitudeUnits);
        std::snprintf(e.fields.text[c.field], kUserWptTextSize, "%s", c.text);
        e.fields.text[c.field][kUserWptFieldWidth[c.field]] = '\0';
        e.changed = 1;
        UserWptCommitField(e);
        EXPECT_STREQ(e.fields.text[c.field], c.after) << c.name;
        EXPECT_EQ(e.changed, 0) << c.name;
    }
}

TEST(UserWptEdit, TheCursorWalksTheFieldsAndSkipsWhatCannotBeEdited)
{
    struct Step {
        uint8_t key;
        int32_t field;
        uint8_t column;
    };
    // Right from the identifier's last column, over the latitude's degree sign and point, through
    // the longitude, onto the reference and (without one) straight on to the frequency name.
    UserWptEditor e = editor(UWF_IDENT, 6);
    const Step right[] = {{KEY_OUTER_RIGHT, UWF_LAT, 2},  {KEY_OUTER_RIGHT, UWF_LAT, 3},  {KEY_OUTER_RIGHT, UWF_LAT, 5},
                          {KEY_OUTER_RIGHT, UWF_LAT, 6},  {KEY_OUTER_RIGHT, UWF_LAT, 8},  {KEY_OUTER_RIGHT, UWF_LAT, 9},
                          {KEY_OUTER_RIGHT, UWF_LAT, 10}, {KEY_OUTER_RIGHT, UWF_LON, 1}};
    for (const Step& s : right) {
        UserWptMoveCursor(e, s.key);
        EXPECT_EQ(e.field, s.field);
        EXPECT_EQ(e.column, s.column) << "field " << s.field;
    }
    e = editor(UWF_LON, 10);
    const Step around[] = {{KEY_OUTER_RIGHT, UWF_REFERENCE, 1}, {KEY_OUTER_RIGHT, UWF_FREQ_NAME, 1},
                           {KEY_OUTER_LEFT, UWF_REFERENCE, 1},  {KEY_OUTER_LEFT, UWF_LON, 10},
                           {KEY_OUTER_LEFT, UWF_LON, 9}};
    for (const Step& s : around) {
        UserWptMoveCursor(e, s.key);
        EXPECT_EQ(e.field, s.field);
        EXPECT_EQ(e.column, s.column);
    }
    // The frequency ends at its 25 kHz pair; left of its column 2 is the frequency name.
    e = editor(UWF_FREQ, 5);
    UserWptMoveCursor(e, KEY_OUTER_RIGHT);
    EXPECT_EQ(e.column, 6);
    UserWptMoveCursor(e, KEY_OUTER_RIGHT);
    EXPECT_EQ(e.field, UWF_RUNWAY);
    EXPECT_EQ(e.column, 1);
    e = editor(UWF_FREQ, 2);
    UserWptMoveCursor(e, KEY_OUTER_LEFT);
    EXPECT_EQ(e.field, UWF_FREQ_NAME);
    EXPECT_EQ(e.column, 6);
    // The elevation wraps round to the identifier's column 2, and back.
    e = editor(UWF_ELEVATION, 6);
    UserWptMoveCursor(e, KEY_OUTER_RIGHT_FAST);
    EXPECT_EQ(e.field, UWF_IDENT);
    EXPECT_EQ(e.column, 2);
    UserWptMoveCursor(e, KEY_OUTER_LEFT_FAST);
    EXPECT_EQ(e.field, UWF_ELEVATION);
    EXPECT_EQ(e.column, 6);
    // In metres the cursor never stops on column 1 of the runway or column 2 of the elevation.
    e = editor(UWF_FREQ, 6, 1);
    UserWptMoveCursor(e, KEY_OUTER_RIGHT);
    EXPECT_EQ(e.field, UWF_RUNWAY);
    EXPECT_EQ(e.column, 2);
    UserWptMoveCursor(e, KEY_OUTER_LEFT);
    EXPECT_EQ(e.field, UWF_FREQ) << "left of the runway's column 2 in metres";
    e = editor(UWF_ELEVATION, 1, 1);
    UserWptMoveCursor(e, KEY_OUTER_RIGHT);
    EXPECT_EQ(e.column, 3);
    UserWptMoveCursor(e, KEY_OUTER_LEFT);
    EXPECT_EQ(e.column, 1);
    // Leaving a number field blanks its leading zeros; a zero distance shows as 0.0.
    e = editor(UWF_DISTANCE, 6);
    std::snprintf(e.fields.text[UWF_DISTANCE], kUserWptTextSize, "0000.0");
    e.fields.text[UWF_REFERENCE][0] = 'X';
    UserWptMoveCursor(e, KEY_OUTER_RIGHT);
    EXPECT_EQ(e.field, UWF_RADIAL);
    EXPECT_STREQ(e.fields.text[UWF_DISTANCE], "___0.0");
    e = editor(UWF_ELEVATION, 6);
    std::snprintf(e.fields.text[UWF_ELEVATION], kUserWptTextSize, "-00500");
    UserWptMoveCursor(e, KEY_OUTER_RIGHT);
    EXPECT_STREQ(e.fields.text[UWF_ELEVATION], "-__500") << "the sign stays, the zeros after it go";
}

TEST(UserWptEdit, DistanceTexts)
{
    struct Case {
        int32_t tenths;
        const char* text;
    } cases[] = {{0, "___0.0"}, {123, "__12.3"}, {1005, "_100.5"}, {12345, "1234.5"}, {99999, "9999.9"},
                 {150000, "9999.9"}, {-7, "___0.0"}};
    for (const Case& c : cases) {
        char t[16];
        UserWptFormatDistance(c.tenths, t, sizeof t);
        EXPECT_STREQ(t, c.text) << c.tenths;
    }
}

class UserWptStore : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        ASSERT_EQ(FileSystemInit(), 1);
        navdbInstall(navdbSmallImage());
    }
    void TearDown() override
    {
        navdbInstall({});
        ExecTest::TearDown();
    }
    static UserWptFields fields(const char* ident, const char* runway = "_____", const char* elevation = "______")
    {
        UserWptEditor e = editor();
        std::snprintf(e.fields.text[UWF_IDENT], kUserWptTextSize, "%s", ident);
        std::snprintf(e.fields.text[UWF_RUNWAY], kUserWptTextSize, "%s", runway);
        std::snprintf(e.fields.text[UWF_ELEVATION], kUserWptTextSize, "%s", elevation);
        std::snprintf(e.fields.text[UWF_FREQ_NAME], kUserWptTextSize, "UNICOM");
        std::snprintf(e.fields.text[UWF_FREQ], kUserWptTextSize, "122.800");
        return e.fields;
    }
    TempDataDir dir_;
};

// The stored waypoint's texts come back as they were typed, in feet and in metres; a value the
// record cannot hold never reaches it (it would wrap to another value).
TEST_F(UserWptStore, FieldsStoreAndComeBackInEitherUnit)
{
    struct Case {
        const char* name;
        const char* runway;
        const char* elevation;
        uint8_t units;
        const char* runwayBack;
        const char* elevationBack;
        const char* feetRunway;
        const char* feetElevation;
    } cases[] = {
        {"feet", "_3500", "__1433", 0, "_3500", "__1433", "3500", "1433"},
        {"no elevation", "_____", "______", 0, "____0", "_____0", "0", "0"},
        {"below sea level", "_____", "-__120", 0, "____0", "-__120", "0", "-120"},
        {"record limits", "16383", "_31767", 0, "16383", "_31767", "16383", "31767"},
        {"past the limits", "19000", "_35000", 0, "16383", "_31767", "16383", "31767"},
        {"metres", "_1067", "___437", 1, "_1067", "___437", "3501", "1434"},
        {"metre limits", "_4993", "__9682", 1, "_4993", "__9682", "16381", "31765"},
        {"past the metre limits", "_4999", "__9683", 1, "_4993", "__9682", "16383", "31767"},
        {"lowest in metres", "_____", "-__305", 1, "____0", "-__305", "0", "-1000"},
    };
    int n = 0;
    for (const Case& c : cases) {
        char ident[24];
        std::snprintf(ident, sizeof ident, "#CASE%d", n++);
        DbKey key = 0;
        ASSERT_EQ(UserWptAdd(fields(ident, c.runway, c.elevation), 0, c.units, &key), DBU_DONE) << c.name;
        UserWaypointForm form{};
        UserUnpk(&key, &form, 0);
        EXPECT_STREQ(form.runway, c.feetRunway) << c.name;
        EXPECT_STREQ(form.elevation, c.feetElevation) << c.name;
        EXPECT_STREQ(form.frequency, "122.800") << c.name;
        EXPECT_EQ(std::string(form.reference), "UNICOM") << c.name;
        UserWptFields back{};
        UserWptLoadFields(GetWaypoint(key), back, c.units);
        EXPECT_STREQ(back.text[UWF_RUNWAY], c.runwayBack) << c.name;
        EXPECT_STREQ(back.text[UWF_ELEVATION], c.elevationBack) << c.name;
        EXPECT_STREQ(back.text[UWF_IDENT], ident) << c.name;
        EXPECT_STREQ(back.text[UWF_LAT], " 47@30.00N") << c.name;
        EXPECT_STREQ(back.text[UWF_LON], "122@18.00W") << c.name;
        EXPECT_STREQ(back.text[UWF_DISTANCE], "____._") << c.name;
        EXPECT_STREQ(back.text[UWF_REFERENCE], "") << c.name;
    }
}

TEST_F(UserWptStore, AddModifyDeleteAndTheHolderOfAnIdentifier)
{
    DbKey a = 0, b = 0;
    ASSERT_EQ(UserWptAdd(fields("#AAA__"), 0, 0, &a), DBU_DONE);
    ASSERT_EQ(UserWptAdd(fields("#BBB__"), 0, 0, &b), DBU_DONE);
    EXPECT_EQ(UserWptHolderOf("#AAA__", 0), a) << "'_' reads as blank";
    EXPECT_EQ(UserWptHolderOf("#AAA  ", a), 0u) << "the waypoint itself is not another holder";
    EXPECT_EQ(UserWptHolderOf("#CCC__", 0), 0u);
    DbKey again = 0;
    EXPECT_EQ(UserWptAdd(fields("#AAA__"), 0, 0, &again), DBU_EXISTS);
    EXPECT_EQ(UserWptModify(GetWaypoint(b), fields("#AAA__"), 0, 0), DBU_EXISTS);
    EXPECT_EQ(UserWptModify(GetWaypoint(b), fields("#AAA__"), 1, 0), DBU_DONE) << "the other holder goes";
    EXPECT_EQ(DbUserCount(), 1);
    EXPECT_EQ(UserWptHolderOf("#AAA", 0), b);
    WaypointRef gone = GetWaypoint(b);
    gone.key = a;
    EXPECT_EQ(UserWptModify(gone, fields("#ZZZ__"), 0, 0), DBU_BAD_KEY);
    EXPECT_EQ(UserWptDelete(GetWaypoint(b)), 1) << "the store is empty";
    EXPECT_EQ(DbUserIsEmpty(), 1);
}

// Direction 0 shows radial and distance of the position from the reference; direction 1 places
// the position from them. Statute miles and kilometres round to the nearest tenth (the rounding
// term is in the pilot's unit on both ways).
TEST_F(UserWptStore, RadialAndDistanceFromAReference)
{
    const WaypointRef vor = GetWaypoint(navdbFindRecord(DBR_VOR, "TST"));
    ASSERT_NE(vor.key, 0u);
    // A position 12.34 NM from the VOR, true course 090.
    double back = 0, lat = 0, lon = 0;
    const double toDegrees = 180.0 / 2147483648.0;
    GeoDirect(vor.lat * toDegrees, vor.lon * toDegrees, GeoArcFromNm(12.34), 90.0 * kRadiansPerDegree, back, lat, lon);
    uint32_t key = vor.key;
    int16_t radial = 0;
    TrueToMag(vor.lat, vor.lon, &key, 90, radial);
    char expectedRadial[8];
    std::snprintf(expectedRadial, sizeof expectedRadial, radial > 99 ? "%3d" : "_%2d", radial);
    struct Case {
        uint8_t units;
        const char* distance;
    } cases[] = {{0, "__12.3"}, {1, "__14.2"}, {2, "__22.8"}};
    for (const Case& c : cases) {
        UserWptEditor e = editor();
        UserWptFormatLatLon(GeoSemicirclesFromDegrees(lat), GeoSemicirclesFromDegrees(lon), e.fields.text[UWF_LAT],
                            e.fields.text[UWF_LON]);
        UserWptRadDist(vor, e.fields, 0, c.units);
        EXPECT_STREQ(e.fields.text[UWF_DISTANCE], c.distance) << int(c.units);
        EXPECT_STREQ(e.fields.text[UWF_RADIAL], expectedRadial) << int(c.units);
        EXPECT_STREQ(e.fields.text[UWF_REFERENCE], "TST   ");
    }
    // Direction 1: 10.0 in each unit on the radial just shown.
    struct Place {
        uint8_t units;
        double nm;
    } places[] = {{0, 10.0}, {1, 10.05 / 1.150779356061}, {2, 10.05 / 1.852}};
    for (const Place& p : places) {
        UserWptEditor e = editor();
        std::snprintf(e.fields.text[UWF_RADIAL], kUserWptTextSize, "%s", expectedRadial);
        std::snprintf(e.fields.text[UWF_DISTANCE], kUserWptTextSize, "__10.0");
        UserWptRadDist(vor, e.fields, 1, p.units);
        Semicircle la = 0, lo = 0;
        GeoTextToPos(e.fields.text[UWF_LAT], e.fields.text[UWF_LON], la, lo);
        float d = 0, b = 0;
        GeoDistBearing(vor.lat, vor.lon, la, lo, d, b);
        EXPECT_NEAR(d, p.nm, 0.01) << int(p.units);   // the texts keep hundredths of a minute
        EXPECT_NEAR(b * kDegreesPerRadian, 90.0, 0.1) << int(p.units);
    }
    // Through the editor: the distance typed, then the cursor leaves the field.
    UserWptEditor e = editor(UWF_DISTANCE, 3);
    e.reference = vor;
    std::snprintf(e.fields.text[UWF_REFERENCE], kUserWptTextSize, "TST");
    std::snprintf(e.fields.text[UWF_RADIAL], kUserWptTextSize, "%s", expectedRadial);
    spin(e, KEY_INNER_RIGHT, 1);   // "__0_._"
    UserWptMoveCursor(e, KEY_OUTER_RIGHT);
    EXPECT_STREQ(e.fields.text[UWF_DISTANCE], "__00.0");
    e.field = UWF_DISTANCE;
    e.column = 2;
    spin(e, KEY_INNER_RIGHT, 2);   // "_100.0"
    UserWptMoveCursor(e, KEY_OUTER_RIGHT);
    Semicircle la = 0, lo = 0;
    GeoTextToPos(e.fields.text[UWF_LAT], e.fields.text[UWF_LON], la, lo);
    float d = 0, b = 0;
    GeoDistBearing(vor.lat, vor.lon, la, lo, d, b);
    EXPECT_NEAR(d, 100.0, 0.02);
}

// With a reference chosen, every step of the inner knob in the distance, the radial, the latitude
// or the longitude brings the other way of giving the position along at once: the texts after the
// step are those the cursor leaving the field gives, and the position lies on the radial and at the
// distance shown. The radial steps as a pilot sets it last (099 to 090, then 091).
TEST_F(UserWptStore, ThePositionFollowsEveryStepOfEveryField)
{
    const WaypointRef vor = GetWaypoint(navdbFindRecord(DBR_VOR, "TST"));
    ASSERT_NE(vor.key, 0u);
    struct Case {
        const char* name;
        int32_t field;
        uint8_t column;
        const char* distance;   // before the steps
        const char* radial;
        std::vector<uint8_t> steps;
    } cases[] = {
        {"radial set last", UWF_RADIAL, 3, "__10.0", "099", {KEY_INNER_RIGHT, KEY_INNER_RIGHT}},
        {"radial tens", UWF_RADIAL, 2, "__10.0", "090", {KEY_INNER_LEFT, KEY_INNER_LEFT}},
        {"distance tens", UWF_DISTANCE, 3, "__10.0", "090", {KEY_INNER_RIGHT, KEY_INNER_RIGHT}},
        {"distance tenths", UWF_DISTANCE, 6, "__30.0", "090", {KEY_INNER_RIGHT, KEY_INNER_LEFT, KEY_INNER_LEFT}},
        {"latitude minutes", UWF_LAT, 6, "__10.0", "090", {KEY_INNER_RIGHT, KEY_INNER_RIGHT}},
        {"latitude degrees", UWF_LAT, 3, "__10.0", "090", {KEY_INNER_LEFT}},
        {"longitude minutes", UWF_LON, 6, "__10.0", "090", {KEY_INNER_LEFT, KEY_INNER_LEFT}},
        {"longitude hundredths", UWF_LON, 9, "__10.0", "180", {KEY_INNER_RIGHT, KEY_INNER_RIGHT, KEY_INNER_RIGHT}},
    };
    for (const Case& c : cases) {
        UserWptEditor e = editor(c.field, c.column);
        e.reference = vor;
        std::snprintf(e.fields.text[UWF_DISTANCE], kUserWptTextSize, "%s", c.distance);
        std::snprintf(e.fields.text[UWF_RADIAL], kUserWptTextSize, "%s", c.radial);
        std::snprintf(e.fields.text[UWF_REFERENCE], kUserWptTextSize, "TST   ");
        UserWptRadDist(vor, e.fields, 1, 0);   // the position of the texts before the steps
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(i + 1));
            const UserWptFields before = e.fields;
            ASSERT_TRUE(UserWptSpin(e, c.steps[i]));
            UserWptEditor left = e;   // the cursor away and back: the field committed
            UserWptMoveCursor(left, KEY_OUTER_LEFT);
            for (int32_t f : {UWF_LAT, UWF_LON, UWF_REFERENCE, UWF_DISTANCE, UWF_RADIAL}) {
                if (f != c.field) {
                    EXPECT_STREQ(e.fields.text[f], left.fields.text[f]) << "field " << f;
                }
            }
            const bool polar = c.field == UWF_DISTANCE || c.field == UWF_RADIAL;
            const auto followers = [polar](const UserWptFields& f) {
                return polar ? std::string(f.text[UWF_LAT]) + f.text[UWF_LON]
                             : std::string(f.text[UWF_RADIAL]) + f.text[UWF_DISTANCE];
            };
            if (polar || c.column < 9) {
                EXPECT_NE(followers(e.fields), followers(before)) << "the step moved nothing";
            }
            // The position on the radial and at the distance shown (the texts keep hundredths of a
            // minute and tenths of a mile; the radial whole degrees).
            Semicircle la = 0, lo = 0;
            GeoTextToPos(e.fields.text[UWF_LAT], e.fields.text[UWF_LON], la, lo);
            float d = 0, b = 0;
            GeoDistBearing(vor.lat, vor.lon, la, lo, d, b);
            uint32_t key = vor.key;
            int16_t trueCourse = 0;
            MagToTrue(vor.lat, vor.lon, &key, static_cast<int16_t>(ParseUnderscoreInt(e.fields.text[UWF_RADIAL])),
                      trueCourse);
            const double off = GeoAngleDiff(b * kDegreesPerRadian, trueCourse);
            char distance[kUserWptTextSize];
            std::snprintf(distance, sizeof distance, "%s", e.fields.text[UWF_DISTANCE]);
            FieldZeroFill(distance, 1);
            const double shown = std::strtod(distance, nullptr);
            if (polar) {
                EXPECT_NEAR(d, shown, 0.02);
                EXPECT_NEAR(off, 0.0, 0.1);
            } else {   // the distance shown is cut to tenths, the radial rounded
                EXPECT_GE(d, shown - 0.001);
                EXPECT_LT(d, shown + 0.101);
                EXPECT_NEAR(off, 0.0, 0.51);
            }
        }
    }
}

// A step that brings the other way of giving the position along leaves every field within its
// width, also the fields the step does not touch when the page handed them over longer (each is
// drawn into a box of its own width), in either direction.
TEST_F(UserWptStore, AStepLeavesEveryFieldWithinItsWidth)
{
    const WaypointRef vor = GetWaypoint(navdbFindRecord(DBR_VOR, "TST"));
    ASSERT_NE(vor.key, 0u);
    for (const auto& [field, column] : {std::pair<int32_t, uint8_t>{UWF_RADIAL, 3}, {UWF_LAT, 6}}) {
        SCOPED_TRACE("field " + std::to_string(field));
        UserWptEditor e = editor(field, column);
        e.reference = vor;
        std::snprintf(e.fields.text[UWF_DISTANCE], kUserWptTextSize, "__10.0");
        std::snprintf(e.fields.text[UWF_RADIAL], kUserWptTextSize, "090");
        std::snprintf(e.fields.text[UWF_REFERENCE], kUserWptTextSize, "TST   ");
        UserWptRadDist(vor, e.fields, 1, 0);
        std::snprintf(e.fields.text[UWF_IDENT], kUserWptTextSize, "#U0000LONGER");
        std::snprintf(e.fields.text[UWF_FREQ_NAME], kUserWptTextSize, "UNICOMTOWER");
        std::snprintf(e.fields.text[UWF_FREQ], kUserWptTextSize, "122.8000");
        std::snprintf(e.fields.text[UWF_ELEVATION], kUserWptTextSize, "__1234567");
        ASSERT_TRUE(UserWptSpin(e, KEY_INNER_RIGHT));
        for (int32_t f = 0; f < kUserWptFieldCount; ++f) {
            EXPECT_LE(std::strlen(e.fields.text[f]), kUserWptFieldWidth[f]) << "field " << f << ": " << e.fields.text[f];
        }
    }
}

// A damaged current copy of the store's file: the load takes the other copy, and the next save
// replaces the damaged copy, never the good one.
TEST_F(UserWptStore, ADamagedCopyFallsBackToTheOtherBeforeAnythingIsWritten)
{
    ASSERT_EQ(UserWptAdd(fields("#AAA__"), 0, 0, nullptr), DBU_DONE);
    ASSERT_EQ(UserWptAdd(fields("#BBB__"), 0, 0, nullptr), DBU_DONE);
    const std::string current = std::string("USER/WAYPNT") + char('0' + dir_.read("USER/WAYPNT.DAT").at(0)) + ".DAT";
    const std::string other = current == "USER/WAYPNT0.DAT" ? "USER/WAYPNT1.DAT" : "USER/WAYPNT0.DAT";
    std::vector<uint8_t> damaged = dir_.read(current);
    ASSERT_EQ(damaged.size(), kDbUserFileSize + 4);
    damaged[12] ^= 0x40;
    dir_.write(current, damaged);
    const std::vector<uint8_t> good = dir_.read(other);

    DbUserLoad();
    EXPECT_EQ(DbUserCount(), 1) << "the other copy holds the store before the last change";
    EXPECT_NE(UserWptHolderOf("#AAA__", 0), 0u);
    EXPECT_EQ(dir_.read(other), good) << "the load wrote nothing over the good copy";
    ASSERT_EQ(UserWptAdd(fields("#CCC__"), 0, 0, nullptr), DBU_DONE);
    EXPECT_EQ(dir_.read(other), good) << "the save went to the damaged copy";
    DbUserLoad();
    EXPECT_EQ(DbUserCount(), 2);
    EXPECT_NE(UserWptHolderOf("#CCC__", 0), 0u);
}

TEST_F(UserWptStore, TheEntryIsPutOnTheFirstUserWaypoint)
{
    UserWptEntrySelectUser();   // empty store: nothing to select
    DbKey b = 0, a = 0;
    ASSERT_EQ(UserWptAdd(fields("#BRAVO"), 0, 0, &b), DBU_DONE);
    ASSERT_EQ(UserWptAdd(fields("#ALPHA"), 0, 0, &a), DBU_DONE);
    UserWptEntrySelectUser();
    EXPECT_EQ(g_dbSearch.currentKey, a) << "identifier order";
    EXPECT_EQ(g_dbSearch.region[g_dbSearch.currentRegion].recordType, DBR_USER);
    EXPECT_EQ(g_dbSearch.cursorColumn, 1);
    EXPECT_EQ(g_dbSearch.listMode, 0);
    EnterWptSetCursor(4);
    EXPECT_EQ(g_dbSearch.cursorColumn, 3);
    g_dbSearch.entryShown = 1;
    EXPECT_EQ(EnterWptEnd(), &g_dbSearch);
    EXPECT_EQ(g_dbSearch.entryShown, 0);
    UserWptDelete(GetWaypoint(a));
    EXPECT_EQ(UserWptDelete(GetWaypoint(b)), 1);
    EXPECT_EQ(g_dbSearch.currentRegion, 0) << "the entry leaves the empty user region";
}

}  // namespace
