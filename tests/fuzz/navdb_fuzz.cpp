// libFuzzer target: random images through the database's open and decode path.
//
// Each input is taken as an image. When its section table holds CRC records, their sums are made
// right first, so that the readers do not stop at the check and every walk and decoder runs on
// the damaged content: `navdb verify` (the start-up walk DbInit, then every region, index, cell
// run and record), then the decoders at keys read from the input's last bytes, the searches, the
// airway lists built from those keys taken as nearby facilities and from a nearby search, the grid
// altitude at positions read from the input, and the airspace proximity test.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "AIRSPACE.h"
#include "db.h"
#include "db_near.h"
#include "db_search.h"
#include "db_unpk.h"
#include "db_user.h"
#include "navdb_verify.h"
#include "sua.h"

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

// The searches over the installed image, at positions and texts made from the input.
void walkSearches(const std::vector<uint8_t>& img)
{
    auto word = [&](size_t i) { return img.size() >= 4 ? readLe32(&img[(i * 4) % (img.size() - 3)]) : 0u; };
    const Semicircle positions[][2] = {
        {0x21000000, static_cast<Semicircle>(0xA8000000u)},        // 46 N, 123 W: ring search
        {0x2A000000, static_cast<Semicircle>(0xA0000000u)},        // 59 N: sorted-cell search
        {0x3FFFFF00, 0},                                           // by the north pole
        {static_cast<Semicircle>(0xC0000100u), 0x7FFFFF00},        // by the south pole, on 180 degrees
        {static_cast<Semicircle>(word(1) & 0x7FFFFFFF) - 0x40000000, static_cast<Semicircle>(word(2))},
    };
    static NearbyResult lists;
    for (auto& p : positions) {
        NearestEntry list[6];
        uint16_t n = 0;
        for (uint16_t type : {1, 2, 3, 4, 5, 7, 8, 9, 15, 30}) DbNearest(type, p[0], p[1], static_cast<uint16_t>(word(3) % 1500), 5, list, &n);
        DbNearRingSearch(DBR_STATION, p[0], p[1], 200, 5, list, &n, word(4) & 0xFF);
        DbNearestHighLat(DBR_VOR, p[0], p[1], 200, 5, list, &n, word(4) & 0xFF);
        const uint16_t limits[8] = {3, 3, 3, 3, 3, 3, 3, 3};
        uint16_t copy[8], counts[8];
        DbNearAllTypes(p[0], p[1], 150, limits, &lists, copy, counts);
        DbNearFindAirspace(&lists, counts[7], word(5));
        DbNearListHas(&lists, counts, static_cast<uint8_t>(word(6) % 8), word(7));
        NearestEntry cells[kNearAirspaceCells + 1];
        AirspaceEntry found[11];
        int16_t state = 0, foundCount = 0, position = 0;
        uint16_t cellCount = 0, count = 0;
        for (int step = 0; step < 40 && state != 2; ++step)
            DbNearestAirspace(p[0], p[1], 3000, 1, 120, 900, &state, &foundCount, &cellCount, &position, cells, found, 10, &count);
    }
    char text[7] = {};
    for (size_t i = 0; i < 6; ++i) text[i] = static_cast<char>(img[(i * 7) % img.size()]);
    for (const char* t : {static_cast<const char*>("ABC   "), static_cast<const char*>("#U0000"), static_cast<const char*>(text)}) {
        uint8_t region = 0;
        DbKey slot = 0;
        for (uint8_t index = 0; index < 6; ++index) DbFindIdent(static_cast<uint16_t>(word(8) % 32), t, 6, index, &region, &slot);
        DbFindIdentAt(t, DBR_AIRPORT, static_cast<uint8_t>(word(9) % 4), static_cast<Semicircle>(word(10)), static_cast<Semicircle>(word(11)));
        DbKey key = 0;
        DbFindIdentNear(t, DBR_VOR, static_cast<Semicircle>(word(10)), static_cast<Semicircle>(word(11)), &key);
    }
    WaypointSummary s{};
    const DbKey any = word(12);
    GenUnpk(&any, &s);
    DbSelectDuplicate(static_cast<uint8_t>(word(13) % 4), any, &s);
    uint8_t symbolClass = 0;
    WptSymbolClass(0, 0, static_cast<int16_t>(word(14) % 32), &any, &symbolClass);
    DbTunedVorDecl(11300, "ABC ");
    DbTunedStationRange(11030, "ABC ", 1, 0);

    UserWaypointForm form{};
    DbKey key = 0;
    DbUserNewForm(&form);
    std::memcpy(form.latText, " 58@30.00N", 11);
    DbUserAdd(&form, &key, 1);
    UserWaypointForm back{};
    UserUnpk(&key, &back, 0);
    DbUserModify(&back, &key, 1);
    NearestEntry list[6];
    uint16_t n = 0;
    DbUserNearest(positions[1][0], positions[1][1], 300, 5, list, &n);
    DbUserDelete(&key);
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
    walkSearches(img);
    walkAirwaysAndGrid(img);
    DbSetImage(nullptr, 0);
    return 0;
}
