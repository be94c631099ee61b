// The moving-map output (see mapcom.h): state, start, the one-second cycle, the text and nearest
// records and the relay. The route window and the radio slot are in mapcom_route.cpp.
#include "mapcom.h"

#include <cstdlib>
#include <cstring>

#include "bounded_text.h"
#include "c_declar.h"
#include "cdts.h"
#include "cio.h"
#include "db_format.h"
#include "db_near.h"
#include "fp_navif.h"
#include "le_bytes.h"
#include "qorsimdoc.h"
#include "sig_payload.h"

// Keeps local copies of the GPS, altitude, navigation, CDI and I/O data and of the flight plan,
// and turns them into moving-map records once per cycle. MapComReset comes first, then MapComOpen,
// which subscribes the copies and opens the devices; a later reset would discard the device
// handles. MapComCycle refreshes the copies, sends navigation, nearest, guidance and route records
// as one STX to ETX frame, then serves a radio slot. The build functions fill a buffer from the
// state and the send functions pass it to simSendMapCom. MapComRouteChanged and MapComRelay work
// outside that cycle on the same shared state.
static_assert(signalPayloadSize(SIG_MAPCOM_SENTENCE) == kMapComSentencePayload);

namespace {

// One instance is shared by the cycle, the plan synchronisation and the relay. No lock is taken
// here, so calls that touch it must not overlap.
MapComState g_state;

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kCr = 0x0D;

// A copy whose revision byte is this is copied whole by its first synchronisation.
constexpr uint8_t kPlanRevisionUnknown = 134;

constexpr size_t kTextRecordsBytes = 250;
constexpr size_t kNearestBytes = 20;

// Nearest search: range and the identifier bytes of the Z record.
constexpr uint16_t kNearRangeNm = 600;
// In the 16-byte Z record these are bytes 3 to 7; the encoded position starts at byte 8 and the
// carriage return is byte 15.
constexpr size_t kNearIdentBytes = 5;
constexpr uint8_t kNearLastFlag = 0x80;
constexpr uint8_t kNearEmpty = 0xFF;

// The classes of the nearest rotation, in their order, with their letters.
struct NearClass {
    uint16_t type;
    char letter;
};
constexpr NearClass kNearClasses[] = {
    {DBR_AIRPORT, 'a'}, {DBR_VOR, 'v'}, {DBR_NDB, 'n'}, {DBR_INTERSECTION, 'i'}, {DBR_USER, 'u'},
};
constexpr size_t kNearClassCount = sizeof kNearClasses / sizeof kNearClasses[0];

// An unlisted type falls back to index 0, the airports, so the result can index the table without
// a check.
size_t nearClassIndex(uint16_t type)
{
    for (size_t i = 0; i < kNearClassCount; ++i)
        if (kNearClasses[i].type == type) return i;
    return 0;
}

// The masks of the five status characters of the "a" record, in order.
constexpr uint16_t kStatusMasks[] = {2, 2, 16, 4, 8};
// The two discrete words of the I/O record the status characters compare.
constexpr size_t kIoDiscreteA = 0;
constexpr size_t kIoDiscreteB = 2;

// Bounds of the fixed-width guidance records.
constexpr int32_t kMaxRollTenths = 999;
constexpr int32_t kMaxDestinationTenths = 999999;

struct Subscription {
    int32_t item;
    const char* failure;
};
// Each item listed here needs its own case in copyOf, because an item without one is given the I/O
// buffer as its destination.
constexpr Subscription kSubscriptions[] = {
    {CDTS_GPS, "Unable to access shared GPS data"},
    {CDTS_ALTITUDE, "Unable to access shared Altitude data"},
    {CDTS_NAV_INFO, "Unable to access shared NavInfo data"},
    {CDTS_CDI, "Unable to access shared CDI data"},
    {CDTS_IO, "Unable to access shared IO data"},
};

void* copyOf(MapComCopies& c, int32_t item)
{
    switch (item) {
    case CDTS_GPS: return &c.gps;
    case CDTS_ALTITUDE: return &c.altitude;
    case CDTS_NAV_INFO: return &c.nav;
    case CDTS_CDI: return &c.cdi;
    default: return c.io;
    }
}

constexpr const char* kDeviceNames[] = {"MAPCOM1", "MAPCOM2", "MAPCOM3"};

bool gpsUsable(const MapComCopies& in)
{
    return in.gpsFresh && in.gps.fixValid != 0 && in.gps.source != POSITION_SOURCE_DEAD_RECKONING;
}

// A fresh copy is not enough: the guidance flag must be set too. Callers still test the validity
// flag of the single value they send.
bool guidanceUsable(const MapComCopies& in) { return in.navFresh && in.nav.guidanceValid != 0; }

// The active leg of the plan copy, or -1 (none, or an index outside the copy's legs).
int32_t activeLegOf(const NavPlanImage& plan)
{
    const int32_t a = plan.header.activeLeg;
    return a >= 0 && a < kNavPlanLegs ? a : -1;
}

// Up to `max` characters of an identifier of a `width`-byte field, without the blanks the plan
// and the database fill it with (a blank inside a user waypoint's name stays).
size_t identLength(const char* ident, size_t width, size_t max)
{
    const size_t n = trimmedLength(ident, width);
    return n < max ? n : max;
}

void write(const MapRecordBuffer& b) { simSendMapCom(b.data(), b.count()); }

}  // namespace

MapComState& mapComState() { return g_state; }

// Of the plan only the header is cleared; the leg bytes stay until a synchronisation overwrites
// them. The handles become -1, which MapComOpen then replaces.
void MapComReset()
{
    MapComState& s = g_state;
    std::memset(&s.copies, 0, sizeof s.copies);
    std::memset(&s.plan.header, 0, sizeof s.plan.header);
    s.nearClass = DBR_AIRPORT;
    s.nearIndex = 0;
    s.nearCount = 0;
    std::memset(s.nearList, 0, sizeof s.nearList);
    s.airportSlot = 0;
    s.radioSlot = 0;
    std::memset(s.relay, 0, sizeof s.relay);
    for (size_t i = 0; i < 3; ++i) {
        s.devices[i] = -1;
        s.deviceOpen[i] = false;
    }
}

void MapComOpen()
{
    MapComState& s = g_state;
    // G2_CHECK is given the failure condition, so a return of 0 from SubscribeCommonData counts as
    // a failed subscription.
    for (const Subscription& sub : kSubscriptions)
        G2_CHECK(SubscribeCommonData(sub.item, CDTS_DEST_MAPCOM, copyOf(s.copies, sub.item)) == 0, REPORT_WARNING,
                 "F000", "%s", sub.failure);
    // Must follow MapComReset, which zeroes the header and with it this revision byte.
    s.plan.header.revision = kPlanRevisionUnknown;
    for (size_t i = 0; i < 3; ++i) {
        int32_t error = 0;
        s.devices[i] = cioOpen(kDeviceNames[i], nullptr, &error);
        s.deviceOpen[i] = s.devices[i] >= 0;
        G2_CHECK(!s.deviceOpen[i], REPORT_SDL, "F000", "Unable to open MapCom%d - %d", static_cast<int>(i + 1),
                 static_cast<int>(error));
    }
}

// MapComCycle has no synchronisation step of its own, so a plan change has to be announced through
// this call.
void MapComRouteChanged() { SyncNavPlanImage(&g_state.plan); }

// The payload must hold the full character field followed by a four-byte little-endian length,
// whatever the sentence's real length. The characters are copied before the length is checked, so
// a dropped sentence still replaces the previous relay contents.
void MapComRelay(const uint8_t* payload)
{
    MapComState& s = g_state;
    std::memcpy(s.relay, payload, kMapComSentenceChars);
    const int32_t length = readLeS32(payload + kMapComSentenceChars);
    if (length <= 0 || length > static_cast<int32_t>(kMapComSentenceChars)) {
        G2_REPORT(REPORT_WARNING, "MAPCOM", "Relayed sentence length %d dropped", static_cast<int>(length));
        return;
    }
    simSendMapCom(s.relay, length);
}

void MapComBuildNavRecords(const MapComCopies& in, const NavPlanImage& plan, MapRecordBuffer& out)
{
    const bool gps = gpsUsable(in);
    const bool guidance = guidanceUsable(in);
    const int32_t active = activeLegOf(plan);
    const bool leg = active >= 0;
    if (gps) {
        MapRecPosition(out, in.gps);
        // Tenths of a degree to whole degrees, rounded; 359.5 and above read 000.
        const int32_t tenths = ((in.gps.magneticTrack % 3600) + 3600) % 3600;
        // A track of -900 tenths was wrapped to 2700 above and gives C270. 3594 gives 359, while
        // 3595 gives 360, which the last modulo turns into 000.
        out.text("C%03d\r", (tenths + 5) / 10 % 360);
        MapRecGroundSpeed(out, in.gps);
    } else {
        // Without a usable fix the four records still go out, filled with dashes, so the display
        // gets explicit blanks.
        out.text("A---------\rB----------\rC---\rD---\r");
    }
    // Distance, cross-track, course and bearing each need usable guidance, their own validity flag
    // and an active leg in the plan copy.
    MapRecWaypointDistance(out, guidance && in.nav.distanceValid != 0 && leg, in.nav.distance);
    MapRecCrossTrack(out, guidance && in.nav.crossTrackValid != 0 && leg, in.nav.crossTrack);
    MapRecCourse(out, 'I', guidance && in.nav.desiredTrackValid != 0 && leg, in.nav.desiredTrackMagnetic);
    if (leg && guidance) {
        const char* ident = reinterpret_cast<const char*>(plan.legs[active].to + kWptIdent);
        // The name is that of the active leg's "to" waypoint, cut to five characters. The field is
        // printed with an explicit length, and an all-blank name sends no K record.
        const size_t n = identLength(ident, kWptIdentSize, 5);
        if (n > 0) out.text("K%.*s\r", static_cast<int>(n), ident);
    }
    MapRecCourse(out, 'L', guidance && in.nav.bearingValid != 0 && leg, in.nav.bearingMagnetic);
    MapRecVariation(out, gps, in.gps);
}

// Compares one bit group in both I/O words. With mask 2, words 2 and 0 give 'B', 2 and 2 give 'O',
// 0 and 0 give '-'. Stale I/O data also gives '-'.
void MapComStatusChar(char* out, uint16_t mask, const MapComCopies& in)
{
    const uint16_t a = readLe16(in.io + kIoDiscreteA) & mask;
    const uint16_t b = readLe16(in.io + kIoDiscreteB) & mask;
    if (in.ioFresh && a != b) *out = 'B';
    else if (in.ioFresh && a != 0) *out = 'O';
    else *out = '-';
}

void MapComBuildGuidance(const MapComCopies& in, MapRecordBuffer& out)
{
    const bool guidance = guidanceUsable(in);
    if (in.gpsFresh && in.gps.source != POSITION_SOURCE_DEAD_RECKONING && guidance) {
        const double roll = in.nav.rollCommand;
        // The sign goes into the letter and the magnitude is sent in tenths: a roll command of
        // -12.3 gives hL123, and exactly 0 uses the R form.
        out.text(roll < 0.0 ? "hL%03d\r" : "hR%03d\r", MapRoundedUnits(std::abs(roll) * 10.0, kMaxRollTenths));
    } else {
        out.text("hX000\r");
    }
    // Unlike the roll record, this one is left out entirely when the distance is not valid.
    if (guidance && in.nav.destinationDistanceValid != 0)
        out.text("l%06d\r", MapRoundedUnits(in.nav.destinationDistance * 10.0, kMaxDestinationTenths));
    // The extra zeroed element ends the string for the %s below. Two of the masks are equal, so
    // the first two characters always match.
    char status[sizeof kStatusMasks / sizeof kStatusMasks[0] + 1] = {};
    for (size_t i = 0; i < sizeof kStatusMasks / sizeof kStatusMasks[0]; ++i)
        MapComStatusChar(&status[i], kStatusMasks[i], in);
    const uint32_t flags = in.cdi.flags;
    // The "to" flag wins if both flags are set.
    const char toFrom = (flags & kCdiFlagTo) ? 'T' : (flags & kCdiFlagFrom) ? 'F' : '-';
    out.text("a%s%c\r", status, toFrom);
    if (in.cdiFresh && (flags & kCdiFlagLateralValid)) {
        const int32_t d = in.cdi.lateralDeviation;
        // The sign selects the letter: -45 gives cvL045, 45 gives cvR045.
        out.text(d > 0 ? "cvR%03d\r" : d < 0 ? "cvL%03d\r" : "cvC%03d\r", std::abs(d));
    } else {
        out.text("c-C000\r");
    }
    MapRecPressureAltitude(out, in.altitudeFresh && in.altitude.altitudeSource != ALT_SOURCE_NONE,
                           in.altitude.pressureAltitudeFt);
    if (in.cdiFresh && (flags & kCdiFlagVerticalValid)) {
        const int32_t d = in.cdi.verticalDeviation;
        // Positive is D and negative is U here, so -45 gives vvU045.
        out.text(d > 0 ? "vvD%03d\r" : d < 0 ? "vvU%03d\r" : "vvC%03d\r", std::abs(d));
    } else {
        out.text("v-C000\r");
    }
}

// Adds one Z record per call and advances the rotation. With two airports found, the first call
// searches and sends number 1, the second sends number 2 with the last flag (0x82) and moves on to
// the VORs. No hits, or a fix lost partway through a list, sends the empty record and also moves
// on.
void MapComBuildNearest(MapComState& s, MapRecordBuffer& out)
{
    const size_t classIndex = nearClassIndex(s.nearClass);
    const NearClass& cls = kNearClasses[classIndex];
    if (s.copies.gps.fixValid == 0) {
        s.nearCount = 0;
    } else if (s.nearIndex == 0) {
        // The list is searched once per class, when its first entry is due; the rest of the class
        // is sent from it.
        uint16_t count = 0;
        DbNearest(cls.type, s.copies.gps.latitude, s.copies.gps.longitude, kNearRangeNm, kMapComNearMax, s.nearList,
                  &count);
        // The limit keeps nearIndex inside nearList in later calls, which reuse this count without
        // searching again.
        s.nearCount = count > kMapComNearMax ? kMapComNearMax : count;
    }
    if (s.nearCount == 0 || s.nearIndex >= s.nearCount) {
        const uint8_t empty[] = {'Z', kNearEmpty, static_cast<uint8_t>(cls.letter), kCr};
        out.bytes(empty, sizeof empty);
        s.nearIndex = 0;
    } else {
        char ident[7] = {};
        Semicircle lat = 0, lon = 0;
        const DbKey key = s.nearList[s.nearIndex].key;
        const uint16_t type = DbRecordIdent(&key, ident, &lat, &lon);
        // A user waypoint's identifier carries its "#" mark first; the display gets the name.
        const char* name = type == DBR_USER ? ident + 1 : ident;
        const size_t nameField = static_cast<size_t>(ident + sizeof ident - name);
        const bool last = s.nearIndex + 1 >= kMapComNearMax || s.nearIndex + 1 >= s.nearCount;
        uint8_t record[16] = {};
        record[0] = 'Z';
        // The flag is combined with the zero-based index before 1 is added: index 1 as last entry
        // gives 0x81 + 1 = 0x82.
        record[1] = static_cast<uint8_t>((last ? (s.nearIndex | kNearLastFlag) : s.nearIndex) + 1);
        record[2] = static_cast<uint8_t>(cls.letter);
        // Names shorter than five characters leave zero bytes behind them, from the cleared
        // record, not blanks.
        std::memcpy(record + 3, name, identLength(name, nameField, kNearIdentBytes));
        MapComEncodeLatLon(record + 3 + kNearIdentBytes, lat, lon);
        record[15] = kCr;
        out.bytes(record, sizeof record);
        s.nearIndex = static_cast<uint8_t>(s.nearIndex + 1);
    }
    // Index 0 here means the empty record was just sent; the other two tests catch the end of a
    // list. In each case the next call searches a new class.
    if (s.nearIndex == 0 || s.nearIndex >= kMapComNearMax || s.nearIndex >= s.nearCount) {
        s.nearIndex = 0;
        s.nearClass = kNearClasses[(classIndex + 1) % kNearClassCount].type;
    }
}

void MapComSendNavRecords()
{
    MapRecordStore<kTextRecordsBytes> b;
    MapComBuildNavRecords(g_state.copies, g_state.plan, b);
    write(b);
}

void MapComSendNearest()
{
    MapRecordStore<kNearestBytes> b;
    MapComBuildNearest(g_state, b);
    write(b);
}

void MapComSendGuidance()
{
    MapRecordStore<kTextRecordsBytes> b;
    MapComBuildGuidance(g_state.copies, b);
    write(b);
}

// The copies are refreshed before anything is built, so the freshness flags used throughout the
// frame belong to this cycle.
void MapComCycle()
{
    MapComState& s = g_state;
    MapComCopies& c = s.copies;
    c.gpsFresh = GetCommonData(CDTS_GPS, CDTS_DEST_MAPCOM) == 1;
    c.altitudeFresh = GetCommonData(CDTS_ALTITUDE, CDTS_DEST_MAPCOM) == 1;
    c.navFresh = GetCommonData(CDTS_NAV_INFO, CDTS_DEST_MAPCOM) == 1;
    c.cdiFresh = GetCommonData(CDTS_CDI, CDTS_DEST_MAPCOM) == 1;
    c.ioFresh = GetCommonData(CDTS_IO, CDTS_DEST_MAPCOM) == 1;

    // The port gets the frame whole or not at all: a reader that falls behind never sees one cut.
    simFrameBegin(SimOutput::MapCom);
    simSendMapCom(&kStx, 1);
    MapComSendNavRecords();
    MapComSendNearest();
    MapComSendGuidance();
    MapComSendRoute(s.plan, kMapComRouteWindow, simSendMapCom);
    simSendMapCom(&kEtx, 1);
    simFrameEnd(SimOutput::MapCom);

    // Five cycles make one round: three airport slots, one VOR slot and one without a radio
    // message. These messages follow simFrameEnd and so lie outside the frame.
    switch (s.radioSlot) {
    case 0:
    case 1:
    case 2: MapComSendAirportFreqs(s); break;
    case 3: MapComSendVorList(s); break;
    // Any unexpected value is forced to 4, so the step below brings it back to slot 0.
    default: s.radioSlot = 4; break;
    }
    s.radioSlot = static_cast<uint8_t>((s.radioSlot + 1) % 5);
}
