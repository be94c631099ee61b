// libFuzzer target: random images through the database's open and decode path.
//
// Each input is taken as an image. When its section table holds CRC records, their sums are made
// right first, so that the readers do not stop at the check and every walk and decoder runs on
// the damaged content: `navdb verify` (the start-up walk DbInit, then every region, index, cell
// run and record), then the decoders at keys read from the input's last bytes, the airway lists
// built from those keys taken as nearby facilities and from a nearby search, the grid altitude
// at positions read from the input, and the airspace proximity test.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "AIRSPACE.h"
#include "db.h"
#include "db_unpk.h"
#include "navdb_verify.h"
#include "sua.h"

// The user-waypoint store that the start-up walk loads pulls in the record files and the math
// helpers; the target leaves out the power-fail task and the main start-up module behind them:
// record-file writes are refused (the fuzzer never writes the drive) and the degree conversion of
// the trigonometric table is the start-up module's.
int32_t pwrfWriteAllowed() { return 0; }
void pwrfLockWrites() {}
void pwrfUnlockWrites() {}
double DegToRad(double degrees) { return degrees * 0.017453293; }

namespace {

void fixCrcs(std::vector<uint8_t>& img)
{
    if (img.size() < kDbSectionSize) return;
    const uint32_t table = readLe32(&img[kDbSectionKeyOff]), length = readLe32(&img[kDbSectionLengthOff]);
    if (length >= kDbSectionTableLimit || table > img.size() || length > img.size() - table) return;
    for (uint32_t at = 0; at + kDbSectionSize <= length; at += kDbSectionSize) {
        const uint32_t pos = table + at;
        if (img[pos] == DBS_CRC) writeLe32(&img[pos + kDbSectionKeyOff], Crc32Update(0, img.data(), pos + 1));
    }
}

// The airway lists from the input's last keys taken as intersections, VORs, NDBs and display
// records, then from a nearby search around a position read from the input; grid altitudes and a
// short track there; the airspace test on the same keys.
void walkAirwaysAndGrid(const std::vector<uint8_t>& img)
{
    static NearbyResult nearby;
    static AirwayListImage lists;
    uint16_t counts[kNearbyLists] = {};
    for (size_t i = 0; i + 4 <= img.size() && i < 64; i += 4) {
        const DbKey k = readLe32(&img[img.size() - 4 - i]);
        for (uint32_t list : {NEARBY_INTERSECTION, NEARBY_VOR, NEARBY_NDB, NEARBY_AIRWAY_DISPLAY})
            nearby.list[list][counts[list]++] = {k, 0, static_cast<int32_t>(k), static_cast<int32_t>(~k)};
    }
    AirspaceBuildAirwayList(&nearby, counts, &lists);

    const Semicircle lat = img.size() >= 8 ? static_cast<Semicircle>(readLe32(&img[0])) / 2 : 0;   // within +-90 degrees
    const Semicircle lon = img.size() >= 8 ? static_cast<Semicircle>(readLe32(&img[4])) : 0;
    uint16_t copy[kNearbyLists];
    const uint16_t limits[kNearbyLists] = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
    DbNearAllTypes(lat, lon, 100, limits, &nearby, copy, counts);
    AirspaceBuildAirwayList(&nearby, counts, &lists);

    const DbSection grid = DbSectionOf(DBS_GRID_ALT);
    uint16_t altitude = 0;
    auto shifted = [](Semicircle v, int64_t by) { return static_cast<Semicircle>(static_cast<uint32_t>(v) + static_cast<uint32_t>(by)); };
    for (int d = -2; d <= 2; ++d) DbGridAltAt(shifted(lat, d * 0x1000000), shifted(lon, -d * 0x2000000), &altitude, grid);
    int16_t maximum = 0;
    DbGridAltAlongTrack(lat, lon, shifted(lat, 0x400000), shifted(lon, -0x400000), &maximum, grid);

    for (uint32_t i = 0; i < counts[NEARBY_AIRSPACE] && i < 16; ++i) {
        AirspaceEntry e{};
        e.key = nearby.list[NEARBY_AIRSPACE][i].key;
        CheckAirspace(&e, lat, lon, 5000, 1, 0x1FFFF, static_cast<int16_t>(lat));
    }
    for (size_t i = 0; i + 4 <= img.size() && i < 32; i += 4) {
        AirspaceEntry e{};
        e.key = readLe32(&img[img.size() - 4 - i]);
        CheckAirspace(&e, lat, lon, -200, 1, 300, 3599);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FILE* sink = std::fopen("/dev/null", "w");
    std::vector<uint8_t> img(data, data + size);
    fixCrcs(img);
    if (img.empty()) img.push_back(0);
    navdbVerify(img.data(), img.size(), true, sink);   // installs the image and runs DbInit
    // Decoders at keys taken from the end of the input (any value, also outside the image).
    for (size_t i = 0; i + 4 <= img.size() && i < 64; i += 4) {
        DbKey k = readLe32(&img[img.size() - 4 - i]);
        WaypointSummary s{};
        GenUnpk(&k, &s);
        AirportInfo a{};
        AptUnpk(&k, &a);
        AirportDetail d{};
        AptUnpkDetail(&a, &d, kAptPartsAll);
        for (uint8_t r = 0; r < 16; ++r) {
            RunwayTexts t{};
            RwyText(&d, r, &t);
        }
        FrequencyInfo f{};
        FreqUnpk(&d, static_cast<uint8_t>(i), &f);
        AirspaceInfo asp{};
        AspUnpk(&k, &asp);
        CommFacilityInfo c{};
        CommUnpk(&k, &c);
        ProcLegList l{};
        ProcLegUnpk(k, &l, 1);
        ExpandSymbolText(reinterpret_cast<const uint8_t*>("AB\x01\x5B\xFE\xFF"), s.name, sizeof s.name);
    }
    walkAirwaysAndGrid(img);
    DbSetImage(nullptr, 0);
    return 0;
}
