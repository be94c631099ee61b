// The nearest lists (see nrst.h): the reference, the searches and their expansion into rows, the
// distances and bearings, the waypoint of a row and the runway limits. The drawing of the rows and
// the console's view are in nrst_draw.cpp. Module state (nrst_state.h): the nearest page's thread
// only.
#include "nrst.h"

#include <cstdio>
#include <cstring>

#include "AIRSPACE.h"
#include "bounded_text.h"
#include "c_declar.h"
#include "cdts.h"
#include "E2Prom.h"
#include "enterwpt.h"
#include "geo.h"
#include "info.h"
#include "le_bytes.h"
#include "magvar.h"
#include "nrst_state.h"
#include "numutil.h"
#include "sua.h"
#include "sysmode.h"

// Finds the facilities and airspaces near a reference point and turns them into rows with
// distance, bearing and magnetic variation. A refresh runs in a fixed order: NrstGetPosition
// updates the GPS and altitude copies, NrstSetReference fixes the point, NrstUpdateList searches
// and unpacks the records, and NrstComputeList then adds the figures. All of them share this one
// state, which holds a single list, so updating another category replaces the rows before it. The
// runway limits are kept here too, and are passed to the database search whenever they are loaded
// or saved.
NrstState g_nrst;

namespace {

constexpr double kStatuteMilesPerNm = 1.150779356061;
constexpr double kKilometresPerNm = 1.852;

// Airport frequency uses the row offers, in order of preference, with their labels.
struct FreqChoice {
    // Compared with the low five bits of a frequency entry's first byte.
    uint8_t use;
    // The labels are all four characters long, hence the blank after "TWR".
    const char* label;
};
constexpr FreqChoice kAirportFreqChoices[] = {{6, "TWR "}, {9, "CTAF"}, {8, "UNIC"}};

// The one list of accepted categories: NrstIsCategory searches it, so a new category must be added
// here as well as to the switches below.
constexpr uint8_t kCategories[] = {NRST_INT, NRST_AIRPORT, NRST_VOR, NRST_NDB, NRST_AIRSPACE, NRST_ARTCC, NRST_FSS, NRST_USER};

// The airspace search's altitude and motion: the copies' values with a present-position reference,
// nothing with a waypoint reference. CheckAirspace's units: whole feet and knots, tenths of a degree.
struct Motion {
    int32_t altitude = 0, altitudeValid = 0, groundSpeed = 0;
    int16_t track = 0;
};

// The zeros of a fresh Motion are the answer for a waypoint reference: the aircraft's height and
// speed say nothing about another place, so altitudeValid stays 0 as well.
Motion referenceMotion()
{
    Motion m;
    if (!g_nrst.presentPosition) return m;
    const double feet = g_nrst.altitude.ownBaroAltitudeFt;
    m.altitude = TruncToInt32(feet);
    // The altitude is passed on even without a source; this flag is what tells the search whether
    // it counts.
    m.altitudeValid = g_nrst.altitude.ownAltitudeSource != ALT_SOURCE_NONE ? 1 : 0;
    m.groundSpeed = TruncToInt32(g_nrst.gps.groundSpeedKt);
    // Keeps the track below a full circle: 3600 becomes 0. The result fits 16 bits.
    m.track = static_cast<int16_t>(g_nrst.gps.trueTrack % 3600);
    return m;
}

void reportUpdate(const char* tag, uint8_t category)
{
    G2_REPORT(REPORT_TRACE, tag, "Type: %d Lat: %d Lon: %d", category, g_nrst.reference.lat, g_nrst.reference.lon);
}

// Clears the old results first, so a shorter list leaves no entries of the previous search behind
// its end.
void search(uint16_t type)
{
    std::memset(g_nrst.entries, 0, sizeof g_nrst.entries);
    g_nrst.count = 0;
    DbNearest(type, g_nrst.reference.lat, g_nrst.reference.lon, kNrstRangeNm, kNrstMaxRows, g_nrst.entries, &g_nrst.count);
    // The later loops index arrays of kNrstMaxRows elements with this count, so it is capped
    // whatever the search reports.
    if (g_nrst.count > kNrstMaxRows) g_nrst.count = kNrstMaxRows;
}

// The basic record must be unpacked before the detail, because AptUnpkDetail works from it, and
// the frequency choice in turn needs the detail. The chosen label and text are stored in the row.
void expandAirport(NearestItem& item, const NearestEntry& e)
{
    std::memset(&item.airport, 0, sizeof item.airport);
    std::memset(&item.airportDetail, 0, sizeof item.airportDetail);
    // A copy, since the entry is const here and the unpacker takes a pointer to a key it could
    // change.
    DbKey key = e.key;
    AptUnpk(&key, &item.airport);
    AptUnpkDetail(&item.airport, &item.airportDetail, kAptPartsAll);
    NrstChooseAirportFreq(item.airportDetail, item.freqLabel, sizeof item.freqLabel, item.freqText, sizeof item.freqText);
}

// ARTCC and FSS: one row per frequency of the facilities in result order, at most 20 rows; rows
// past the last frequency are cleared and the count is the number of rows filled.
void expandComm(uint8_t category)
{
    reportUpdate("ECOM: ", category);
    search(category);
    const uint16_t facilities = g_nrst.count;
    uint16_t rows = 0;
    for (uint16_t f = 0; f < facilities && rows < kNrstMaxRows; ++f) {
        DbKey key = g_nrst.entries[f].key;
        // One shared record serves as the work area for each facility in turn; what a row needs is
        // copied out before the next one overwrites it.
        CommInfo& c = g_nrst.comm;
        std::memset(&c, 0, sizeof c);
        CommUnpk(&key, &c);
        G2_REPORT(REPORT_TRACE, "ECOM: ", "%s %s Freqs:%d", c.name, c.place, static_cast<int>(c.frequencyCount));
        const uint32_t freqs = c.frequencyCount <= kDbMaxCommFreqs ? c.frequencyCount : kDbMaxCommFreqs;
        // Both limits matter: with 18 of the 20 rows filled, a facility with five frequencies adds
        // its first two and the list ends there.
        for (uint32_t i = 0; i < freqs && rows < kNrstMaxRows; ++i, ++rows) {
            CommInfo& row = g_nrst.items[rows].comm;
            std::memset(&row, 0, sizeof row);
            row.lat = c.lat;
            row.lon = c.lon;
            std::memcpy(row.name, c.name, sizeof row.name);
            std::memcpy(row.place, c.place, sizeof row.place);
            // A row stands for one frequency, so its record says 1 however many the facility has;
            // the frequency itself goes to index 0.
            row.frequencyCount = 1;
            std::memcpy(row.frequencies[0], c.frequencies[i], sizeof row.frequencies[0]);
            row.frequencies[0][sizeof row.frequencies[0] - 1] = '\0';
            // Rows and search entries do not match one to one here. If the first facility has
            // three frequencies, rows 0 to 2 all point to entry 0; NrstComputeList follows this
            // index to find the key.
            g_nrst.rowEntry[rows] = static_cast<uint8_t>(f);
        }
    }
    for (uint16_t r = rows; r < kNrstMaxRows; ++r) std::memset(&g_nrst.items[r].comm, 0, sizeof g_nrst.items[r].comm);
    // Until here the count was the number of facilities; from now on it is the number of rows that
    // the other functions may read.
    g_nrst.count = rows;
}

void expandAirspaces()
{
    std::memset(g_nrst.airspaces, 0, sizeof g_nrst.airspaces);
    const Motion m = referenceMotion();
    // These variables carry the search from one step to the next, so they are set up once, outside
    // the loop.
    int16_t state = 0, found = 0, cellPosition = 0;
    uint16_t cells = 0, count = 0;
    // The search takes one cell a step: a bounded number of steps always ends it.
    for (uint32_t step = 0; step < kNearAirspaceCells + 2; ++step) {
        DbNearestAirspace(g_nrst.reference.lat, g_nrst.reference.lon, m.altitude, m.altitudeValid, m.groundSpeed, m.track,
                          &state, &found, &cells, &cellPosition, g_nrst.cells, g_nrst.airspaces, kNrstMaxRows, &count);
        // State 1 means that the search wants another step; any other value ends it. If the steps
        // run out first, the airspaces found so far are kept.
        if (state != 1) break;
    }
    g_nrst.count = count <= kNrstMaxRows ? count : kNrstMaxRows;
    // Row i is described by two arrays at the same index: airspaces[i] keeps the distance and
    // bearing, items[i].airspace the unpacked record. rowEntry is not used for airspaces.
    for (uint16_t i = 0; i < g_nrst.count; ++i) {
        DbKey key = g_nrst.airspaces[i].key;
        AspUnpk(&key, &g_nrst.items[i].airspace);
    }
}

// Position of a row's facility (not for airspaces).
void rowPosition(uint8_t category, const NearestItem& item, Semicircle* lat, Semicircle* lon)
{
    switch (category) {
    case NRST_AIRPORT: *lat = item.airport.lat; *lon = item.airport.lon; break;
    case NRST_VOR: *lat = item.vor.lat; *lon = item.vor.lon; break;
    case NRST_NDB: *lat = item.ndb.lat; *lon = item.ndb.lon; break;
    case NRST_INT: *lat = item.intersection.lat; *lon = item.intersection.lon; break;
    case NRST_USER: *lat = item.user.lat; *lon = item.user.lon; break;
    // ARTCC and FSS rows both keep their position in the comm record.
    default: *lat = item.comm.lat; *lon = item.comm.lon; break;
    }
}

// Zeroes all seven bytes before copying at most six characters, so nothing is left undefined
// behind a short ident. The size is that of the source field.
void copyIdent(char out[7], const char* ident, size_t size)
{
    std::memset(out, 0, 7);
    copyBoundedText(out, 7, ident, size);
}

}  // namespace

// ---- categories -------------------------------------------------------------------------------------

bool NrstIsCategory(uint8_t category)
{
    for (uint8_t c : kCategories)
        if (c == category) return true;
    return false;
}

uint8_t NrstRowsPerWindow(uint8_t category)
{
    // Airspace, ARTCC and FSS rows come three to a window, all others four.
    return category == NRST_AIRSPACE || category == NRST_ARTCC || category == NRST_FSS ? 3 : 4;
}

// ---- reference and searches --------------------------------------------------------------------------

void NrstSetContext(DisplayContext* dc)
{
    // Must run before NrstGetPosition: it registers the two copies in the state as the places that
    // the later GetCommonData calls refresh, under the same destination.
    g_nrst.dc = dc;
    SubscribeCommonData(CDTS_GPS, CDTS_DEST_NRST_LISTS, &g_nrst.gps);
    SubscribeCommonData(CDTS_ALTITUDE, CDTS_DEST_NRST_LISTS, &g_nrst.altitude);
}

int NrstIsDbReady() { return g_dbValid ? 1 : 0; }

// The result speaks for the GPS fix alone. Whether the altitude can be used is decided later, in
// referenceMotion, from its source.
int NrstGetPosition()
{
    GetCommonData(CDTS_GPS, CDTS_DEST_NRST_LISTS);
    GetCommonData(CDTS_ALTITUDE, CDTS_DEST_NRST_LISTS);
    return g_nrst.gps.fixValid != 0 ? 1 : 0;
}

// For the present position this takes the GPS copy as last fetched, so NrstGetPosition has to come
// first, and the reference stays put until the next call. Only latitude and longitude are replaced
// then; ident, type and key keep their earlier values, so check presentPosition before using them.
void NrstSetReference(WaypointRef ref, int useWaypoint)
{
    if (useWaypoint) {
        g_nrst.reference = ref;
        g_nrst.presentPosition = 0;
    } else {
        g_nrst.reference.lat = g_nrst.gps.latitude;
        g_nrst.reference.lon = g_nrst.gps.longitude;
        g_nrst.presentPosition = 1;
    }
}

uint8_t NrstUpdateList(uint8_t category)
{
    reportUpdate("Update List: ", category);
    // An unknown category leaves the list and its category untouched and returns the count of the
    // list that is still there.
    if (!NrstIsCategory(category)) return static_cast<uint8_t>(g_nrst.count);
    g_nrst.category = category;
    switch (category) {
    case NRST_ARTCC:
    case NRST_FSS: expandComm(category); break;
    case NRST_AIRSPACE: expandAirspaces(); break;
    default:
        search(category);
        for (uint16_t i = 0; i < g_nrst.count; ++i) {
            NearestItem& item = g_nrst.items[i];
            DbKey key = g_nrst.entries[i].key;
            // One row per entry here, but the index is still set because NrstComputeList looks up
            // keys through it for every category except airspaces.
            g_nrst.rowEntry[i] = static_cast<uint8_t>(i);
            switch (category) {
            case NRST_AIRPORT: expandAirport(item, g_nrst.entries[i]); break;
            case NRST_VOR:
                std::memset(&item.vor, 0, sizeof item.vor);
                VorUnpk(&key, &item.vor, 0);
                break;
            case NRST_NDB: NdbUnpk(&key, &item.ndb, 0); break;
            case NRST_INT: IntUnpk(&key, &item.intersection, 0); break;
            case NRST_USER:
                UserUnpk(&key, &item.user, 0);
                InfoCleanUserRecord(&item.user);
                break;
            default: break;
            }
        }
        break;
    }
    return static_cast<uint8_t>(g_nrst.count);
}

// Fills in the figures of the rows that the last NrstUpdateList left, and can be repeated without
// a new search as the reference moves. The category must be the one of that update, since it
// decides which record of a row is read. The result is 1 in every case.
int NrstComputeList(uint8_t category)
{
    if (!NrstIsCategory(category)) return 1;
    const Motion m = referenceMotion();
    const Semicircle lat = g_nrst.reference.lat, lon = g_nrst.reference.lon;
    // Read once before the loop, so that all rows of a pass use the same unit.
    const uint8_t units = SysModeGetDistanceUnits();
    for (uint16_t i = 0; i < g_nrst.count && i < kNrstMaxRows; ++i) {
        NearestItem& item = g_nrst.items[i];
        int32_t distance = 0;
        int16_t bearing = 0;
        uint32_t key = 0;
        if (category == NRST_AIRSPACE) {
            AirspaceEntry& a = g_nrst.airspaces[i];
            // With a present-position reference the entry is evaluated again for the current
            // motion; with a waypoint reference the figures from the search stand.
            if (g_nrst.presentPosition) CheckAirspace(&a, lat, lon, m.altitude, m.altitudeValid, m.groundSpeed, m.track);
            bearing = a.bearing;
            distance = a.distance;
        } else {
            Semicircle rLat = 0, rLon = 0;
            rowPosition(category, item, &rLat, &rLon);
            if (category == NRST_VOR) {
                // From the station: the radial the reference lies on; the course to fly is its reciprocal.
                int16_t radial = 0;
                GeoDistBearingInt(rLat, rLon, lat, lon, distance, radial);
                // A reference on radial 270 gets 450 % 360 = 90, the course towards the station.
                bearing = static_cast<int16_t>((radial + 180) % 360);
            } else {
                GeoDistBearingInt(lat, lon, rLat, rLon, distance, bearing);
            }
            // An index outside the entries falls back to entry 0 instead of reading past the
            // array.
            key = g_nrst.entries[g_nrst.rowEntry[i] < kNrstMaxRows ? g_nrst.rowEntry[i] : 0].key;
        }
        item.bearing = static_cast<int16_t>(bearing % 360);
        int16_t variation = 0;
        // The variation is asked for at the reference, not at the facility. Airspaces pass no key
        // because theirs are not in the entries array.
        item.magStatus = MagVarGet(lat, lon, category == NRST_AIRSPACE ? nullptr : &key, 1, variation);
        item.magVar = variation;
        // The % operator keeps the sign, so 360 is added before the second one: bearing 5 with
        // variation -12 gives -7, then 353. With status 0 the field is not written, and
        // NrstFormatRowBearing does not read it then.
        if (item.magStatus != 0) item.magBearing = ((item.bearing + item.magVar) % 360 + 360) % 360;
        // Converted last, from tenths of a nautical mile to tenths of the chosen unit; the row
        // formatting then needs no unit.
        item.distance = NrstConvertDistance(distance, units);
    }
    return 1;
}

uint8_t NrstGetListCount(uint8_t category)
{
    // The category is checked for being valid, not for being the one listed: the count is that of
    // the current list.
    return NrstIsCategory(category) ? static_cast<uint8_t>(g_nrst.count) : 0;
}

WaypointRef NrstGetEntryWaypoint(uint8_t category, uint8_t row)
{
    WaypointRef ref{};
    // A row past the end gives an all-zero reference, the same answer as for the categories
    // without waypoints.
    if (row >= g_nrst.count || row >= kNrstMaxRows) return ref;
    const NearestItem& item = g_nrst.items[row];
    switch (category) {
    case NRST_INT: copyIdent(ref.ident, item.intersection.ident, sizeof item.intersection.ident); break;
    case NRST_AIRPORT: copyIdent(ref.ident, item.airport.ident, sizeof item.airport.ident); break;
    case NRST_VOR: copyIdent(ref.ident, item.vor.ident, sizeof item.vor.ident); break;
    case NRST_NDB: copyIdent(ref.ident, item.ndb.ident, sizeof item.ndb.ident); break;
    case NRST_USER: copyIdent(ref.ident, item.user.ident, sizeof item.user.ident); break;
    default: return ref;   // airspaces, ARTCC, FSS and no list: all zero
    }
    ref.type = category;
    // Indexing by row is right here because the categories that reach this line have one entry per
    // row; ARTCC and FSS, where the two differ, have already returned.
    ref.key = g_nrst.entries[row].key;
    Semicircle lat = 0, lon = 0;   // the record is packed: no pointers into it
    rowPosition(category, item, &lat, &lon);
    ref.lat = lat;
    ref.lon = lon;
    return ref;
}

void NrstFormatText(WaypointRef ref, char* buffer, size_t size)
{
    // One byte longer than the field and zero-filled, so the text ends even when the ident fills
    // its field completely.
    char ident[sizeof ref.ident + 1] = {};
    std::memcpy(ident, ref.ident, sizeof ref.ident);
    std::snprintf(buffer, size, "%s", ident);
}

// Points into the shared state: the next NrstUpdateList overwrites the row, so the pointer should
// not be kept across it.
const NearestItem* NrstItem(uint8_t category, uint8_t row)
{
    if (!NrstIsCategory(category) || row >= g_nrst.count || row >= kNrstMaxRows) return nullptr;
    return &g_nrst.items[row];
}

WaypointRef NrstReference(int* presentPosition)
{
    if (presentPosition) *presentPosition = g_nrst.presentPosition;
    return g_nrst.reference;
}

// ---- rules ------------------------------------------------------------------------------------------

int32_t NrstConvertDistance(int32_t tenthsNm, uint8_t units)
{
    // The factors apply to tenths and the fraction is cut, not rounded: 100 (10.0 NM) becomes 115
    // with units 1 and 185 with units 2. Any other unit value leaves nautical miles.
    switch (units) {
    case 1: return TruncToInt32(tenthsNm * kStatuteMilesPerNm);
    case 2: return TruncToInt32(tenthsNm * kKilometresPerNm);
    default: return tenthsNm;
    }
}

void NrstChooseAirportFreq(const AirportDetail& detail, char* label, size_t labelSize, char* text, size_t textSize)
{
    const uint32_t count = detail.frequencyCount <= kDbMaxFrequencies ? detail.frequencyCount : kDbMaxFrequencies;
    // The preference is the outer loop, so a tower frequency at the end of the airport's list
    // still wins over a CTAF at its start. Within one use the first entry is taken.
    for (const FreqChoice& choice : kAirportFreqChoices) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* entry = detail.frequencies[i];
            if ((entry[0] & 0x1F) != choice.use) continue;
            // The code is 12 bits wide and starts at bit 2 of the little-endian word at byte 3: a
            // word of 800 gives code 200.
            const uint32_t code = (readLe32(entry + 3) >> 2) & 0xFFF;
            // 5 kHz steps from 117.000 MHz: code 200 is 118.000.
            const int32_t khz = 117000 + 5 * static_cast<int32_t>(code);
            copyBoundedText(label, labelSize, choice.label);
            // The three-digit padding matters: 118005 kHz must read "118.005", not "118.5".
            std::snprintf(text, textSize, "%d.%03d", khz / 1000, khz % 1000);
            return;
        }
    }
    copyBoundedText(label, labelSize, "");
    copyBoundedText(text, textSize, "------");
}

void NrstFormatRowDistance(int32_t tenths, char* buffer, size_t size)
{
    // Distances of 100 and more lose their tenth, without rounding: 1239 shows "123", while 87
    // shows "  8.7". The remainder is made positive so that -15 reads " -1.5" and not " -1.-5".
    const int32_t d = tenths / 10;
    if (d > 999) std::snprintf(buffer, size, "%d", d);
    else if (d >= 100) std::snprintf(buffer, size, "%3d", d);
    else std::snprintf(buffer, size, "%3d.%1d", d, (tenths < 0 ? -tenths : tenths) % 10);
}

// Returns 0 when the text is a magnetic bearing, marked with "@", and 1 when it falls back to the
// true bearing without a mark.
int NrstFormatRowBearing(const NearestItem& item, char* buffer, size_t size)
{
    if (item.magStatus > 0) {
        std::snprintf(buffer, size, "%3d%c", static_cast<int>(item.magBearing), '@');
        return 0;
    }
    std::snprintf(buffer, size, "%3d", static_cast<int>(item.bearing));
    return 1;
}

// ---- runway limits ----------------------------------------------------------------------------------

RunwayLimits NrstCorrectRwyLimits(RunwayLimits stored)
{
    // Each field is judged alone, so one bad value does not discard the other two. A length must
    // also be a whole multiple of the step; one in between goes back to the default and is not
    // rounded.
    RunwayLimits l = stored;
    if (l.surface < 0 || l.surface > 2) l.surface = kRunwayLimitsDefault.surface;
    if (l.lighting < 0 || l.lighting > 1) l.lighting = kRunwayLimitsDefault.lighting;
    if (l.minLength < 0 || l.minLength > kRwyLengthMax || l.minLength % kRwyLengthStep != 0)
        l.minLength = kRunwayLimitsDefault.minLength;
    return l;
}

void NrstLoadRwyLimits()
{
    uint8_t stored[12] = {};
    // If the read fails, the defaults are used and written back, so a later load can find a
    // complete record. The record is three little-endian 32-bit values: surface, lighting, minimum
    // length.
    if (E2PromRead(stored, E2_NRST_RWY_LIMITS) != 0) {
        G2_REPORT(REPORT_TRACE, "NRST", "NrstLoadRwyLimits EEPPROMRead runway limits fails.");
        g_nrst.limits = kRunwayLimitsDefault;
        writeLeS32(stored, g_nrst.limits.surface);
        writeLeS32(stored + 4, g_nrst.limits.lighting);
        writeLeS32(stored + 8, g_nrst.limits.minLength);
        E2PromWrite(stored, E2_NRST_RWY_LIMITS);
    } else {
        // Stored values are corrected in memory only; the EEPROM keeps what it held until the next
        // save.
        g_nrst.limits = NrstCorrectRwyLimits({readLeS32(stored), readLeS32(stored + 4), readLeS32(stored + 8)});
    }
    // Needed on both paths, since the database search works with the limits it was last given.
    DbNearSetRunwayLimits(g_nrst.limits);
}

void NrstSaveRwyLimits(RunwayLimitsPacked limits)
{
    // Corrected before anything else sees them, so the state, the EEPROM and the search all get
    // the same values.
    g_nrst.limits = NrstCorrectRwyLimits({limits.surface, limits.lighting, limits.minLength});
    uint8_t stored[12];
    writeLeS32(stored, g_nrst.limits.surface);
    writeLeS32(stored + 4, g_nrst.limits.lighting);
    writeLeS32(stored + 8, g_nrst.limits.minLength);
    E2PromWrite(stored, E2_NRST_RWY_LIMITS);
    DbNearSetRunwayLimits(g_nrst.limits);
    // The map's nearby search filters airports by the same limits.
    AirspaceInvalidate();
}

RunwayLimitsPacked NrstGetRwyLimits()
{
    // Load and save both pass the limits through NrstCorrectRwyLimits, so surface (0 to 2) and
    // lighting (0 or 1) fit the bytes they are narrowed to.
    return {static_cast<uint8_t>(g_nrst.limits.surface), static_cast<uint8_t>(g_nrst.limits.lighting), g_nrst.limits.minLength};
}

void NrstFormatRwyLength(int minLength, char* buffer, size_t size)
{
    // A minimum of 0 excludes no runway, so it is shown in words.
    if (minLength == 0) copyBoundedText(buffer, size, "All length");
    else std::snprintf(buffer, size, "%d", minLength);
}

// ---- operations the unit does not call -----------------------------------------------------------------

void NrstFormatDistance(WaypointRef ref, char* ident, size_t identSize, char* distance, size_t distanceSize,
                        int* relativeBearing)
{
    NrstFormatText(ref, ident, identSize);
    // Distance and bearing are measured from the aircraft's GPS position, not from the list's
    // reference, so the copy is refreshed first.
    NrstGetPosition();
    int32_t tenths = 0;
    int16_t bearing = 0;
    GeoDistBearingInt(g_nrst.gps.latitude, g_nrst.gps.longitude, ref.lat, ref.lon, tenths, bearing);
    NrstFormatRowDistance(NrstConvertDistance(tenths, SysModeGetDistanceUnits()), distance, distanceSize);
    const int track = g_nrst.gps.trueTrack / 10;
    // Both angles are whole degrees, as the track was cut from tenths above. Bearing 10 on track
    // 350 gives 10 - 350 + 360 = 20, that is 20 degrees to the right.
    if (relativeBearing) *relativeBearing = ((bearing - track + 360) % 360 + 360) % 360;
}

void NrstLoadEntry(WaypointRef ref)
{
    // Terminated the same way as in NrstFormatText, because the ident is passed on as a plain
    // string.
    char ident[sizeof ref.ident + 1] = {};
    std::memcpy(ident, ref.ident, sizeof ref.ident);
    EnterWptLoad(ident, static_cast<uint8_t>(ref.type), ref.lat, ref.lon);
}
