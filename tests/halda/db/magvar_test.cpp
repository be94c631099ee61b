// Magnetic variation: the synthesis against the World Magnetic Model's published test values,
// the section loader, the sources and statuses of MagVarGet, and the course conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exec_fixture.h"
#include "hostclock.h"
#include "le_bytes.h"
#include "magvar.h"
#include "magvar_section.h"
#include "sysmode.h"

namespace {

// QOR_SOURCE_DIR comes from the build and has to be a string literal for this to compile as a path
// prefix.
std::string dataPath(const std::string& relative) { return std::string(QOR_SOURCE_DIR) + "/" + relative; }

std::vector<uint8_t> sectionOf(const char* cof)
{
    // EXPECT_TRUE is used because an ASSERT macro cannot return from a function with a result.
    // After a failed read the model is still encoded, so the caller goes on with whatever section
    // comes out and the failure is already recorded.
    MagModelCoefficients model;
    std::string error;
    EXPECT_TRUE(MagReadCofFile(dataPath(std::string("data/wmm/") + cof).c_str(), model, &error)) << error;
    return MagEncodeSection(model);
}

Semicircle semi(double degrees) { return static_cast<Semicircle>(std::llround(degrees * 11930464.711111112)); }

// The system mode record the variation reads (variation mode and manual variation).
SysModeData g_sysMode{};

// The model state is module-wide: every test starts without a model and without the database's
// reader, in automatic variation mode.
class MagVarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The unload and the empty sources drop what an earlier test in the same process left
        // behind. The mode record is filled before SysModeInit receives it, so the initial state
        // already holds automatic mode.
        MagVarUnloadModel();
        MagVarSetSources(MagVarSources{});
        g_sysMode = SysModeData{};
        g_sysMode.baro = 29.92f;
        // Despite the field's name, 1 selects automatic variation and 0 selects the manual value;
        // the tables below rely on this.
        g_sysMode.manual_magvar = 1;
        SysModeInit(&g_sysMode);
        MagVarSetModeSource(SysModeGetMagVar);   // as the start-up installs it
    }
    void TearDown() override
    {
        // The sources may still hold the FakeVor hook and the model is shared by the whole
        // process, so both are cleared for whichever test runs next.
        MagVarUnloadModel();
        MagVarSetSources(MagVarSources{});
    }
};

// x, y and z are the north, east and down components in nanotesla and declDeg is in degrees. text
// keeps the whole input line so that a failed check can name its row.
struct TestValue {
    std::string model;
    double year, altKm, lat, lon, x, y, z, declDeg;
    std::string text;
};

std::vector<TestValue> readTestValues()
{
    // A file that cannot be opened yields no rows and no error here; the caller's check on the
    // number of rows reports it.
    std::ifstream in(dataPath("tests/data/magvar/wmm_test_values.csv"));
    std::vector<TestValue> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string cell;
        std::vector<std::string> cells;
        while (std::getline(fields, cell, ',')) cells.push_back(cell);
        // Lines with another number of cells are dropped silently, again left to the caller's row
        // count. The number conversions below throw on text that is not numeric, so a heading line
        // has to start with '#'.
        if (cells.size() != 12) continue;
        TestValue v;
        v.model = cells[0];
        v.year = std::stod(cells[1]);
        v.altKm = std::stod(cells[2]);
        v.lat = std::stod(cells[3]);
        v.lon = std::stod(cells[4]);
        v.x = std::stod(cells[5]);
        v.y = std::stod(cells[6]);
        v.z = std::stod(cells[7]);
        // The declination is the twelfth cell; the three cells before it are not used.
        v.declDeg = std::stod(cells[11]);
        v.text = line;
        rows.push_back(v);
    }
    return rows;
}

// A hand-made section: degree, epoch, and (n, m, g, h, gRate, hRate) records as given.
std::vector<uint8_t> handSection(int mainDegree, int rateDegree, double epoch,
                                 const std::vector<MagCoefficient>& records, int count = -1)
{
    // The bytes start as zero, so header fields not set below, such as the name, stay zero.
    std::vector<uint8_t> bytes(kMagSecRecords + records.size() * kMagRecSize, 0);
    bytes[kMagSecMainDegree] = static_cast<uint8_t>(mainDegree);
    bytes[kMagSecRateDegree] = static_cast<uint8_t>(rateDegree);
    writeLeDouble(&bytes[kMagSecEpoch], epoch);
    // The default of -1 writes the true number of records. Another value makes the header disagree
    // with the data: 4 with five records tests a count that is too small for the degree.
    bytes[kMagSecRecordCount] = static_cast<uint8_t>(count < 0 ? static_cast<int>(records.size()) : count);
    for (size_t i = 0; i < records.size(); ++i) {
        uint8_t* rec = &bytes[kMagSecRecords + i * kMagRecSize];
        // The coefficient lists degree n before order m, as in {2, 1, ...} for n = 2 and m = 1, so
        // the two are stored by named offset and not by position.
        rec[kMagRecOrder] = static_cast<uint8_t>(records[i].m);
        rec[kMagRecDegree] = static_cast<uint8_t>(records[i].n);
        writeLeDouble(rec + kMagRecG, records[i].g);
        writeLeDouble(rec + kMagRecH, records[i].h);
        writeLeDouble(rec + kMagRecGRate, records[i].gRate);
        writeLeDouble(rec + kMagRecHRate, records[i].hRate);
    }
    return bytes;
}

}  // namespace

TEST_F(MagVarTest, SynthesisReproducesPublishedTestValues)
{
    const std::vector<uint8_t> wmm2015 = sectionOf("WMM2015.COF");
    const std::vector<uint8_t> wmm2025 = sectionOf("WMM2025.COF");
    const std::vector<TestValue> values = readTestValues();
    // Guards the loop: a missing file or dropped lines would otherwise let the test pass with few
    // or no comparisons.
    ASSERT_EQ(values.size(), 112u);
    int atSeaLevel = 0;
    for (const TestValue& v : values) {
        const std::vector<uint8_t>& section = (v.model == "WMM2015") ? wmm2015 : wmm2025;
        // The year is applied while loading, and MagVarSynth takes none, so the section is loaded
        // again for each row.
        ASSERT_EQ(MagVarLoadModel(section.data(), section.size(), v.year), 1) << v.text;
        ASSERT_EQ(MagVarModelDegree(), 12);
        MagVarField field;
        // The synthesis fills north, east and down; MagVarDeclination then derives the angles from
        // them in the same structure, so the order of the two calls matters.
        MagVarSynth(v.lat, v.lon, v.altKm, MagVarModelDegree(), field);
        MagVarDeclination(field);
        // Angles in the field are radians, hence the factor 180 / pi before comparing with the
        // published degrees.
        EXPECT_NEAR(field.declination * 57.29577951308232, v.declDeg, 0.01) << v.text;
        // The components to within the reference program's older ellipsoid constants.
        EXPECT_NEAR(field.north, v.x, 5.0) << v.text;
        EXPECT_NEAR(field.east, v.y, 5.0) << v.text;
        EXPECT_NEAR(field.down, v.z, 5.0) << v.text;
        if (v.altKm == 0.0) ++atSeaLevel;
    }
    EXPECT_GE(atSeaLevel, 6) << "points at altitude 0";
}

TEST_F(MagVarTest, SectionLoader)
{
    const std::vector<uint8_t> good = sectionOf("WMM2025.COF");
    // A model of degree n has n(n + 3) / 2 coefficients without (0, 0), so degree 12 has 90. With
    // 34 bytes each (two single bytes and four doubles) after a 27-byte header, that gives 3060 +
    // 27 = 3087.
    ASSERT_EQ(good.size(), 3087u);

    // Records of a degree-2 model in order.
    const std::vector<MagCoefficient> degree2 = {
        {1, 0, -29000, 0, 10, 0}, {1, 1, -1500, 4500, 5, -20}, {2, 0, -2500, 0, -10, 0},
        {2, 1, 3000, -3000, -5, -25}, {2, 2, 1600, -800, -8, -12}};
    std::vector<MagCoefficient> skipped = degree2;
    // (2, 2) now follows (2, 0) directly, so the sequence breaks in the middle and not at its end.
    skipped.erase(skipped.begin() + 3);   // (2, 1) missing
    std::vector<MagCoefficient> nanRate = degree2;
    nanRate[2].gRate = std::nan("");

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t loaded;
        int32_t degree;
    };
    std::vector<uint8_t> oversized = good;
    // One byte over the accepted length. The added zeros lie behind an otherwise valid model, so
    // the length alone is what differs.
    oversized.resize(3428, 0);
    std::vector<uint8_t> noRecords = good;
    // The records themselves stay in place; just the count byte changes.
    noRecords[kMagSecRecordCount] = 0;
    std::vector<uint8_t> degree13 = good;
    degree13[kMagSecMainDegree] = 13;
    // The header still announces 90 records, but 2000 bytes hold 58 whole ones, so a loader that
    // trusted the count would read past the end.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + 2000);
    std::vector<uint8_t> nanEpoch = good;
    writeLeDouble(&nanEpoch[kMagSecEpoch], std::nan(""));

    const Case cases[] = {
        {"degree 12, 90 records", good, 1, 12},
        {"degree 2", handSection(2, 2, 2020.0, degree2), 1, 2},
        {"main degree 2, rates of degree 1", handSection(2, 1, 2020.0, degree2), 1, 2},
        {"records skip an order", handSection(2, 2, 2020.0, skipped), 0, 0},
        {"count below the records needed", handSection(2, 2, 2020.0, degree2, 4), 0, 0},
        {"longer than 3427 bytes", oversized, 0, 0},
        {"no records", noRecords, 0, 0},
        {"degree above 12", degree13, 0, 0},
        {"truncated", truncated, 0, 0},
        {"not a number", handSection(2, 2, 2020.0, nanRate), 0, 0},
        {"epoch not a number", nanEpoch, 0, 0},
        {"empty", {}, 0, 0},
        {"header only", std::vector<uint8_t>(26, 0), 0, 0},
    };
    for (const Case& c : cases) {
        // Needed before each case: a refused section leaves the previous model loaded, and the
        // call would then return 1.
        MagVarUnloadModel();
        EXPECT_EQ(MagVarLoadModel(c.bytes.data(), c.bytes.size(), 2026.0), c.loaded) << c.name;
        EXPECT_EQ(MagVarModelLoaded(), c.loaded) << c.name;
        EXPECT_EQ(MagVarModelDegree(), c.degree) << c.name;
    }

    // A failed load leaves a loaded model as it was.
    ASSERT_EQ(MagVarLoadModel(good.data(), good.size(), 2026.0), 1);
    // The result tells whether a model is loaded afterwards, not whether this section was
    // accepted. Here the section is refused, yet 1 comes back because the earlier model is still
    // there.
    EXPECT_EQ(MagVarLoadModel(noRecords.data(), noRecords.size(), 2026.0), 1);
    EXPECT_EQ(MagVarModelDegree(), 12);
}

TEST_F(MagVarTest, EpochAdjustmentOfUnequalDegrees)
{
    // Main degree 2 with rates of degree 1: the degree-2 terms keep their main values and the
    // degree-1 terms move with their rates; only g(1,0) has a rate (100 nT a year).
    const std::vector<MagCoefficient> records = {
        {1, 0, -29000, 0, 100, 0}, {1, 1, -1500, 4500, 0, 0}, {2, 0, -2500, 0, 0, 0},
        {2, 1, 3000, -3000, 0, 0}, {2, 2, 1600, -800, 0, 0}};
    const std::vector<uint8_t> bytes = handSection(2, 1, 2020.0, records);
    // Loading at the model's own epoch adds no rate, so this field is the baseline for the
    // difference.
    ASSERT_EQ(MagVarLoadModel(bytes.data(), bytes.size(), 2020.0), 1);
    MagVarField at2020;
    MagVarSynth(30.0, 40.0, 0.0, 2, at2020);
    ASSERT_EQ(MagVarLoadModel(bytes.data(), bytes.size(), 2030.0), 1);
    MagVarField at2030;
    MagVarSynth(30.0, 40.0, 0.0, 2, at2030);
    // g(1,0) grew by 1000 nT in ten years: the axial dipole's down component, -2 sin(lat) g(1,0)
    // near the surface, moves by about -1000 nT at 30 N; the east component does not move.
    EXPECT_NEAR(at2030.down - at2020.down, -1000.0, 20.0);
    // An axial term does not vary with longitude and so adds nothing to the east component, which
    // is why this tolerance is far tighter than the one above.
    EXPECT_NEAR(at2030.east, at2020.east, 1e-9);
}

TEST_F(MagVarTest, DeclinationCornerCases)
{
    struct Case {
        const char* name;
        double x, y, z;
        double declination, inclination;
    };
    // Declination needs a horizontal field, inclination any field: the vertical case has an
    // inclination of pi / 2 but no declination. For due south the inclination uses the horizontal
    // strength 20000, not the signed north component -20000.
    const Case cases[] = {
        {"no field", 0.0, 0.0, 0.0, kMagVarUndetermined, kMagVarUndetermined},
        {"vertical field", 0.0, 0.0, 50000.0, kMagVarUndetermined, std::atan2(50000.0, 0.0)},
        {"due south", -20000.0, 0.0, 30000.0, 3.141592653589793, std::atan2(30000.0, 20000.0)},
        {"east", 0.0, 20000.0, 0.0, 3.141592653589793 / 2.0, 0.0},
    };
    for (const Case& c : cases) {
        MagVarField f;
        f.north = c.x;
        f.east = c.y;
        f.down = c.z;
        MagVarDeclination(f);
        // The comparison needs kMagVarUndetermined to be an ordinary finite number; a NaN would
        // fail even against itself.
        EXPECT_NEAR(f.declination, c.declination, 1e-12) << c.name;
        EXPECT_NEAR(f.inclination, c.inclination, 1e-12) << c.name;
    }

    // At the pole the cosine is taken at 89.999 degrees and the result stays finite.
    const std::vector<uint8_t> bytes = sectionOf("WMM2025.COF");
    ASSERT_EQ(MagVarLoadModel(bytes.data(), bytes.size(), 2025.0), 1);
    for (double lat : {90.0, -90.0}) {
        MagVarField f;
        MagVarSynth(lat, 0.0, 0.0, 12, f);
        MagVarDeclination(f);
        EXPECT_TRUE(std::isfinite(f.declination) && std::isfinite(f.east)) << lat;
    }

    struct RoundCase { double value, rounded; };
    // Halves go up, towards plus infinity, so -2.5 gives -2 where std::round would give -3. This
    // decides the result when a value is negated before or after rounding.
    const RoundCase rounds[] = {{2.5, 3.0}, {-2.5, -2.0}, {-2.6, -3.0}, {2.49, 2.0}, {0.0, 0.0}};
    for (const RoundCase& r : rounds) EXPECT_EQ(MagVarRound(r.value), r.rounded) << r.value;
}

namespace {

// A database behind the VOR hook: one VOR record.
struct FakeVor {
    // The hook is installed as a plain function address without an object, so the record it
    // answers with is kept in static members that each case overwrites.
    static inline uint32_t key = 0;
    static inline const char* text = "";
    static inline char letter = 0;

    static bool read(uint32_t k, char* out, size_t size, char* outLetter)
    {
        // A key that does not match is reported as not being a VOR, with both outputs left
        // untouched.
        if (k != key) return false;
        std::snprintf(out, size, "%s", text);
        *outLetter = letter;
        return true;
    }
};

}  // namespace

TEST_F(MagVarTest, SourcesAndStatuses)
{
    const std::vector<uint8_t> model = sectionOf("WMM2025.COF");
    const Semicircle lat = semi(51.0), lon = semi(-114.0);   // the model gives about 13 E there
    MagVarField reference;
    ASSERT_EQ(MagVarLoadModel(model.data(), model.size(), 2025.0), 1);
    MagVarSynth(51.0, -114.0, 0.0, 12, reference);
    MagVarDeclination(reference);
    // Rounded first, negated second: 14.5 E gives -15, while rounding -14.5 would give -14. The
    // "VOR east" row expects the same order.
    const int16_t modelVariation =
        static_cast<int16_t>(-MagVarRound(reference.declination * 57.29577951308232));
    // The value must also be clearly different from 0, or the rows that expect the model could not
    // be told from those that expect no variation.
    ASSERT_LT(modelVariation, -5) << "east declination reads as negative (west positive)";

    const uint32_t vorKey = 0x1234;
    const uint32_t otherKey = 0x5678;
    // A key with the value 0 is a different input from a null key pointer; both lead to the model.
    const uint32_t zeroKey = 0;
    // sysMode goes into manual_magvar (1 automatic, 0 manual) and manual into magvar, while mode
    // is the caller's own argument. With mode 0 the manual setting is passed over: the model is
    // used if loaded, otherwise the status is MAGVAR_NONE even with a manual value of 9.
    struct Case {
        const char* name;
        bool modelLoaded;
        const uint32_t* key;
        const char* text;
        char letter;
        uint8_t sysMode;
        int16_t manual;
        int32_t mode;
        int32_t status;
        int16_t variation;
    };
    // A VOR's declination counts just when a model is loaded; without one the same key falls
    // through to the manual value or to none. East reads as negative, so "14.5" with 'E' becomes
    // -15 and " 3.4" with 'W' becomes 3.
    const Case cases[] = {
        {"VOR east", true, &vorKey, "14.5", 'E', 1, 0, 1, MAGVAR_VOR, -15},
        {"VOR west", true, &vorKey, " 3.4", 'W', 1, 0, 1, MAGVAR_VOR, 3},
        {"VOR true-north aligned", true, &vorKey, " 0.0", 'T', 1, 0, 1, MAGVAR_VOR_TRUE, 0},
        {"VOR without a model: manual", false, &vorKey, "14.5", 'E', 0, 6, 1, MAGVAR_MANUAL, 6},
        {"VOR without a model: none", false, &vorKey, "14.5", 'E', 1, 6, 1, MAGVAR_NONE, 0},
        {"not a VOR: model", true, &otherKey, "", 0, 1, 0, 1, MAGVAR_MODEL, modelVariation},
        {"key 0: model", true, &zeroKey, "", 0, 1, 0, 1, MAGVAR_MODEL, modelVariation},
        {"no key: model", true, nullptr, "", 0, 1, 0, 1, MAGVAR_MODEL, modelVariation},
        {"manual mode", true, nullptr, "", 0, 0, -7, 1, MAGVAR_MANUAL, -7},
        {"manual mode, zero", true, nullptr, "", 0, 0, 0, 1, MAGVAR_MANUAL_ZERO, 0},
        {"manual mode, caller asks for the model", true, nullptr, "", 0, 0, 9, 0, MAGVAR_MODEL, modelVariation},
        {"no model, automatic", false, nullptr, "", 0, 1, 9, 1, MAGVAR_NONE, 0},
        {"no model, mode 0", false, nullptr, "", 0, 0, 9, 0, MAGVAR_NONE, 0},
    };
    MagVarSources sources;
    sources.readVorDeclination = &FakeVor::read;
    MagVarSetSources(sources);
    for (const Case& c : cases) {
        // Unloading first keeps the model of the previous row out of the rows that must run
        // without one.
        MagVarUnloadModel();
        if (c.modelLoaded) {
            ASSERT_EQ(MagVarLoadModel(model.data(), model.size(), 2025.0), 1);
        }
        FakeVor::key = vorKey;
        FakeVor::text = c.text;
        FakeVor::letter = c.letter;
        g_sysMode.manual_magvar = c.sysMode;
        g_sysMode.magvar = c.manual;
        SysModePublish();   // the accessors read the published copy
        // No row expects 99, so an output left unwritten shows up, including for MAGVAR_NONE,
        // which must still store 0.
        int16_t variation = 99;
        EXPECT_EQ(MagVarGet(lat, lon, c.key, c.mode, variation), c.status) << c.name;
        EXPECT_EQ(variation, c.variation) << c.name;
        // This checks the status constants themselves: the true-north bit belongs to the two
        // statuses whose source states a zero variation. MAGVAR_NONE also stores 0 but does not
        // carry the bit.
        EXPECT_EQ((c.status & MAGVAR_TRUE_NORTH) != 0, c.status == MAGVAR_VOR_TRUE || c.status == MAGVAR_MANUAL_ZERO)
            << c.name;
    }

    // Without the database's reader no key is a VOR record.
    MagVarSetSources(MagVarSources{});
    // The last row left manual mode set, which would win over the model here.
    g_sysMode.manual_magvar = 1;
    SysModePublish();   // the accessors read the published copy
    ASSERT_EQ(MagVarLoadModel(model.data(), model.size(), 2025.0), 1);
    int16_t variation = 99;
    EXPECT_EQ(MagVarGet(lat, lon, &vorKey, 1, variation), MAGVAR_MODEL);
    EXPECT_EQ(variation, modelVariation);
}

TEST_F(MagVarTest, DueSouthFieldClampsTo127)
{
    // A dipole along the 0 meridian: at 45 N 180 E its horizontal field points due south, so the
    // declination is 180 degrees east and the variation -180, kept at -127.
    const std::vector<uint8_t> bytes = handSection(1, 1, 2025.0, {{1, 0, 0, 0, 0, 0}, {1, 1, 30000, 0, 0, 0}});
    ASSERT_EQ(MagVarLoadModel(bytes.data(), bytes.size(), 2025.0), 1);
    int16_t variation = 0;
    // semi(180.0) comes to 2^31, one more than 32 bits can hold, and wraps to -2^31, which is the
    // same meridian.
    EXPECT_EQ(MagVarGet(semi(45.0), semi(180.0), nullptr, 1, variation), MAGVAR_MODEL);
    EXPECT_EQ(variation, -127);

    // No field at all: the declination is undetermined and the variation 0.
    const std::vector<uint8_t> empty = handSection(1, 1, 2025.0, {{1, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}});
    ASSERT_EQ(MagVarLoadModel(empty.data(), empty.size(), 2025.0), 1);
    variation = 99;
    // The status is still MAGVAR_MODEL, so a caller cannot tell an undetermined declination from a
    // true variation of 0 by the status.
    EXPECT_EQ(MagVarGet(semi(10.0), semi(10.0), nullptr, 1, variation), MAGVAR_MODEL);
    EXPECT_EQ(variation, 0);
}

TEST_F(MagVarTest, CourseConversionsWrapAt360)
{
    // Manual mode lets the table set the variation directly, so no model is loaded and the
    // position 0, 0 has no influence.
    g_sysMode.manual_magvar = 0;
    struct Case { int16_t manual, magnetic, trueCourse; };
    // True is magnetic minus variation, kept in 0 to 359: 5 - 10 = -5 becomes 355, and back, 355 +
    // 10 = 365 becomes 5. In the second row 350 + 10 = 360 must read 0, not 360.
    const Case cases[] = {{10, 5, 355}, {10, 0, 350}, {-10, 355, 5}, {-3, 359, 2}, {0, 0, 0}};
    for (const Case& c : cases) {
        g_sysMode.magvar = c.manual;
        SysModePublish();   // the accessors read the published copy
        int16_t out = -1;
        MagToTrue(0, 0, nullptr, c.magnetic, out);
        EXPECT_EQ(out, c.trueCourse) << "MagToTrue " << c.magnetic << " var " << c.manual;
        TrueToMag(0, 0, nullptr, c.trueCourse, out);
        EXPECT_EQ(out, c.magnetic) << "TrueToMag " << c.trueCourse << " var " << c.manual;
    }
    g_sysMode.magvar = 0;
    SysModePublish();   // the accessors read the published copy
    int16_t out = -1;
    // The conversions return the status of the variation they used, so a manual 0 is reported here
    // while the course passes unchanged.
    EXPECT_EQ(MagToTrue(0, 0, nullptr, 90, out), MAGVAR_MANUAL_ZERO);
    EXPECT_EQ(out, 90);
}

TEST_F(MagVarTest, LoadsForTheClocksYear)
{
    // Noon on 2 July is 182.5 days into a year of 365, exactly half. The tolerance of 0.002 years
    // is about 17.5 hours.
    clockUseManual(0, localTime(2027, 7, 2, 12));
    EXPECT_NEAR(MagVarDecimalYear(), 2027.5, 0.002);

    const std::vector<uint8_t> bytes = sectionOf("WMM2025.COF");
    ASSERT_EQ(MagVarLoadModelNow(bytes.data(), bytes.size()), 1);
    MagVarField now;
    MagVarSynth(51.0, -114.0, 0.0, 12, now);
    ASSERT_EQ(MagVarLoadModel(bytes.data(), bytes.size(), MagVarDecimalYear()), 1);
    MagVarField explicitYear;
    MagVarSynth(51.0, -114.0, 0.0, 12, explicitYear);
    // The near-exact comparison rests on both loads using the same year, which the manual clock
    // provides.
    EXPECT_DOUBLE_EQ(now.east, explicitYear.east);
    // A year 25 years before the epoch is accepted; the rates are simply carried backwards.
    ASSERT_EQ(MagVarLoadModel(bytes.data(), bytes.size(), 2000.0), 1);
    MagVarField year2000;
    MagVarSynth(51.0, -114.0, 0.0, 12, year2000);
    EXPECT_GT(std::fabs(now.east - year2000.east), 100.0) << "the year matters";
    // The clock is shared by the process and TearDown does not reset it, so it is put back here.
    clockUseReal();
}

TEST(MagSection, CoefficientFilesAndEncoding)
{
    MagModelCoefficients model;
    std::string error;
    ASSERT_TRUE(MagReadCofFile(dataPath("data/wmm/WMM2025.COF").c_str(), model, &error)) << error;
    EXPECT_EQ(model.degree, 12);
    EXPECT_EQ(model.epoch, 2025.0);
    EXPECT_EQ(model.name, "WMM-2025");
    ASSERT_EQ(model.coefficients.size(), 90u);

    const std::vector<uint8_t> bytes = MagEncodeSection(model);
    ASSERT_EQ(bytes.size(), 3087u);
    EXPECT_EQ(bytes[kMagSecMainDegree], 12);
    EXPECT_EQ(bytes[kMagSecRateDegree], 12);
    EXPECT_EQ(readLeDouble(&bytes[kMagSecEpoch]), 2025.0);
    // Reading the name as a C string depends on the section storing a terminating zero after it.
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[kMagSecName]), "WMM-2025");
    EXPECT_EQ(bytes[kMagSecRecordCount], 90);
    // First record (1, 0) and last record (12, 12).
    EXPECT_EQ(bytes[kMagSecRecords + kMagRecOrder], 0);
    EXPECT_EQ(bytes[kMagSecRecords + kMagRecDegree], 1);
    // Exact equality holds because the decimal text and this literal give the same nearest double,
    // and storing it as bytes loses nothing.
    EXPECT_EQ(readLeDouble(&bytes[kMagSecRecords + kMagRecG]), -29351.8);
    EXPECT_EQ(readLeDouble(&bytes[kMagSecRecords + kMagRecGRate]), 12.0);
    // Index 89 is the last of the 90 records.
    const size_t last = kMagSecRecords + 89 * kMagRecSize;
    EXPECT_EQ(bytes[last + kMagRecOrder], 12);
    EXPECT_EQ(bytes[last + kMagRecDegree], 12);
    EXPECT_EQ(readLeDouble(&bytes[last + kMagRecH]), 0.2);

    struct Case { const char* name; const char* text; };
    // Each text has one defect. "given twice" holds the full degree-1 set plus a repeat, so the
    // repeat is what must be refused, and "short line" has four numbers where six are needed.
    const Case bad[] = {
        {"empty", ""},
        {"no epoch", "WMM\n  1  0 1 2 3 4\n"},
        {"missing (1, 1)", "2025.0 X\n  1  0 1 0 0 0\n9999\n"},
        {"given twice", "2025.0 X\n  1  0 1 0 0 0\n  1  1 1 0 0 0\n  1  1 1 0 0 0\n"},
        {"order above degree", "2025.0 X\n  1  2 1 0 0 0\n"},
        {"degree 13", "2025.0 X\n 13  0 1 0 0 0\n"},
        {"short line", "2025.0 X\n  1  0 1 0\n"},
    };
    for (const Case& c : bad) {
        MagModelCoefficients m;
        EXPECT_FALSE(MagParseCof(c.text, m, &error)) << c.name;
    }
    MagModelCoefficients incomplete;
    incomplete.degree = 2;
    // Encoding has no error text: an empty result is the sign of failure, here for degree 2
    // without its five coefficients.
    EXPECT_TRUE(MagEncodeSection(incomplete).empty());
}
