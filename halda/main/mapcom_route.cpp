// The moving-map output's route window and radio slot (see mapcom.h): the "w" and "t" records of
// the legs ahead of the aircraft, the airport frequency sentences and the VOR list.
#include "mapcom.h"

#include <cstdio>
#include <cstring>

#include "c_declar.h"
#include "db_format.h"
#include "db_near.h"
#include "db_unpk.h"
#include "le_bytes.h"
#include "magvar.h"
#include "qorsimdoc.h"
#include "radio_sentence.h"

namespace {

constexpr uint8_t kCr = 0x0D;

// ---- route window ----------------------------------------------------------------------------

constexpr size_t kRouteIdentChars = 5;
constexpr uint8_t kRouteFlagNumberMask = 0x1F;
constexpr uint8_t kRouteFlagActive = 0x20;
constexpr uint8_t kRouteFlagLast = 0x40;
constexpr size_t kRouteFlagsByte = 3;

// The legs of one plan copy as the window reads them: a leg at or beyond the leg count (or before
// the first) is of no type and has no points.
class RouteLegs {
public:
    explicit RouteLegs(const NavPlanImage& plan)
        : plan_(plan), count_(plan.header.legCount < kNavPlanLegs ? plan.header.legCount : kNavPlanLegs)
    {
    }
    int32_t count() const { return count_; }
    bool exists(int32_t i) const { return i >= 0 && i < count_; }
    bool is(int32_t i, NavLegType type) const { return exists(i) && plan_.legs[i].type == type; }
    // CF, DF, FM, IF and TF legs, and the types beyond the numbered ones.
    bool isRoute(int32_t i) const
    {
        if (!exists(i)) return false;
        const int32_t t = plan_.legs[i].type;
        return t == LEG_CF || t == LEG_DF || t == LEG_FM || t == LEG_IF || t == LEG_TF || t > LEG_BK;
    }
    const uint8_t* from(int32_t i) const { return plan_.legs[i].from; }
    const uint8_t* to(int32_t i) const { return plan_.legs[i].to; }
    uint16_t fixBits(int32_t i) const { return plan_.legs[i].flags2; }

private:
    const NavPlanImage& plan_;
    int32_t count_;
};

int16_t pointType(const uint8_t* point) { return readLeS16(point + kWptType); }

bool isRealPoint(int16_t type) { return type != kPointComputed && type != kPointNoFix; }

// The variation word of a route point: (-16 x whole degrees, west positive) / 10, high byte first.
void putVariation(uint8_t* out, const uint8_t* point)
{
    const uint32_t key = readLe32(point + kWptKey);
    int16_t variation = 0;
    MagVarGet(readLeS32(point + kWptLatitude), readLeS32(point + kWptLongitude), key != 0 ? &key : nullptr, 1,
              variation);
    const auto word = static_cast<uint16_t>(static_cast<int16_t>(-16 * variation / 10));
    out[0] = static_cast<uint8_t>(word >> 8);
    out[1] = static_cast<uint8_t>(word & 0xFF);
}

struct RouteRecords {
    uint8_t w[kMapComRoutePoints * kMapComRouteRecordBytes];
    char t[kMapComRoutePoints + 2];
    size_t points;
};

void addPoint(RouteRecords& r, const uint8_t* point, bool ppos, char letter, bool active, bool last)
{
    uint8_t* rec = r.w + r.points * kMapComRouteRecordBytes;
    const size_t n = r.points + 1;
    rec[0] = 'w';
    rec[1] = static_cast<uint8_t>('0' + n / 10 % 10);
    rec[2] = static_cast<uint8_t>('0' + n % 10);
    uint8_t flags = static_cast<uint8_t>((n - 1) & kRouteFlagNumberMask);
    if (active) flags |= kRouteFlagActive;
    if (last) flags |= kRouteFlagLast;
    rec[kRouteFlagsByte] = static_cast<uint8_t>(flags + 1);
    std::memset(rec + 4, ' ', kRouteIdentChars);
    if (ppos) {
        std::memcpy(rec + 4, "PPOS", 4);
    } else {
        const char* ident = reinterpret_cast<const char*>(point + kWptIdent);
        const size_t len = strnlen(ident, kRouteIdentChars);
        std::memcpy(rec + 4, ident, len);
    }
    MapComEncodeLatLon(rec + 9, readLeS32(point + kWptLatitude), readLeS32(point + kWptLongitude));
    putVariation(rec + 16, point);
    rec[18] = kCr;
    r.t[1 + r.points] = letter;
    r.points = n;
}

// The first leg of the window, or -1 when no point is sent.
int32_t windowStart(const RouteLegs& legs, int16_t activeLeg)
{
    // The active index is read as 8 bits, as the plan header's counts are: "none" (-1) is 255,
    // beyond every leg.
    int32_t a = static_cast<uint8_t>(activeLeg);
    while (a < legs.count() && !legs.isRoute(a)) ++a;
    if (a >= legs.count()) return legs.count();
    return a - 1;
}

// The point of leg i, or nullptr when the leg gives none.
const uint8_t* legPoint(const RouteLegs& legs, int32_t i, int32_t a, int32_t last, bool directPending)
{
    if (i == a && legs.is(i + 1, LEG_DF)) return legs.from(i + 1);
    if (!directPending && isRealPoint(pointType(legs.to(i))) && !legs.is(i, LEG_BK)) return legs.to(i);
    if (directPending) {
        // The present-position point of a direct-to: where the leg after it starts, or (the
        // direct-to is the plan's last leg) where the direct-to itself starts.
        return legs.exists(i + 1) ? legs.from(i + 1) : legs.from(i);
    }
    if (i + 1 <= last && legs.exists(i + 1)) {
        const int16_t t = pointType(legs.from(i + 1));
        if (t != 0 && isRealPoint(t)) return legs.from(i + 1);
    }
    return nullptr;
}

}  // namespace

void MapComSendRoute(const NavPlanImage& plan, uint16_t window, MapComWrite write)
{
    const RouteLegs legs(plan);
    RouteRecords r{};
    r.t[0] = 't';
    const size_t capacity = window + 1u < kMapComRoutePoints ? window + 1u : kMapComRoutePoints;
    const int32_t a = legs.count() == 0 ? -1 : windowStart(legs, plan.header.activeLeg);
    if (a >= 0) {
        int32_t last = (a + window - 1) % 256;
        if (last > legs.count() - 1) last = legs.count() - 1;
        for (int32_t i = a + 1; i <= last; ++i) {
            if (!legs.isRoute(i)) {
                last = i - 1;
                break;
            }
        }
        bool direct = false;   // the direct-to leg ahead gets its present-position point first
        for (int32_t i = a; i <= last && r.points < capacity;) {
            const uint8_t* point = legPoint(legs, i, a, last, direct);
            if (point == nullptr) {
                if (legs.is(i + 1, LEG_DF) && i + 1 <= last) direct = true;
                ++i;
                continue;
            }
            const bool ppos = !legs.is(i - 1, LEG_IF) && legs.is(i, LEG_DF) && direct;
            const bool startsDirect = legs.is(i, LEG_IF) && legs.is(i + 1, LEG_DF) && i < last;
            const char letter = startsDirect || direct ? 'd' : MapRecPointLetter(legs.fixBits(i), pointType(point));
            // A point of the window's last leg is marked last, and so is the last one that fits.
            const bool lastPoint = i == last || r.points + 1 == capacity;
            const bool retake = direct;
            addPoint(r, point, ppos, letter, i == plan.header.activeLeg, lastPoint);
            if (!legs.is(i, LEG_IF) && legs.is(i + 1, LEG_DF) && i < last) {
                direct = true;
                ++i;
            } else if (retake) {
                direct = false;   // the same leg once more, for the direct-to's own fix
            } else {
                ++i;
            }
        }
    }
    write(r.w, static_cast<int32_t>(r.points * kMapComRouteRecordBytes));
    r.t[1 + r.points] = static_cast<char>(kCr);
    write(r.t, static_cast<int32_t>(r.points + 2));
}

// ---- radio slot ----------------------------------------------------------------------------------

namespace {

// Sentence sizes: the longest radio slot sentence is 18 bytes.
constexpr size_t kSentenceBuffer = 20;
constexpr uint16_t kVorRangeNm = 600;
constexpr size_t kSlotIdentChars = 4;
constexpr uint8_t kSlotCount = 3;

// The frequency use characters of the airport frequency entries, by use name.
struct UseChar {
    const char* use;
    char code;
};
constexpr UseChar kUseChars[] = {
    {"ATIS", '2'}, {"ClrD", '7'}, {"ClrT", '7'}, {"Appr", '4'}, {"Dep", '9'},  {"Twr", '0'},
    {"Grnd", '1'}, {"Unic", '<'}, {"CTAF", '8'}, {"MF", '='},   {"AWOS", '6'}, {"FSS", ':'},
    {"RFS", ';'},  {"Cntr", '5'}, {"ATF", '3'},  {"ClsB", '5'}, {"ClsC", '5'}, {"ClsD", '5'},
};
constexpr char kUnknownUse = '?';

// The first four characters of an identifier, blank-filled when it is shorter, so that the fields
// behind it keep their places.
void slotIdent(char out[kSlotIdentChars + 1], const char* ident, size_t max)
{
    std::memset(out, ' ', kSlotIdentChars);
    out[kSlotIdentChars] = '\0';
    const size_t n = strnlen(ident, max < kSlotIdentChars ? max : kSlotIdentChars);
    std::memcpy(out, ident, n);
}

uint32_t pointKey(const uint8_t* point) { return readLe32(point + kWptKey); }

}  // namespace

char MapComFreqUseChar(const char* use)
{
    for (const UseChar& u : kUseChars)
        if (std::strncmp(use, u.use, 5) == 0) return u.code;
    return kUnknownUse;
}

void MapComSendSentence(const char* body, uint8_t dataCount)
{
    uint8_t sentence[kSentenceBuffer] = {};
    const size_t total = static_cast<size_t>(dataCount) + kRadioFrameChars;
    // "$PXQV", the talker and the data must leave room for the checksum, CR and LF.
    if (total > sizeof sentence) return;
    std::memcpy(sentence, "$PXQV", 5);
    // The body is copied by its count, not as a string: a data byte may be 0.
    std::memcpy(sentence + 5, body, static_cast<size_t>(dataCount) + 1u);
    ComMsgAppendChecksum(sentence + kRadioPrefixChars, dataCount);
    simSendMapCom(sentence, static_cast<int32_t>(total));
}

void MapComSendAirportFreqs(MapComState& s)
{
    const NavPlanImage& plan = s.plan;
    const int32_t active = plan.header.activeLeg;
    if (active < 0 || active >= kNavPlanLegs) return;
    const uint8_t* to = plan.legs[active].to;
    const uint32_t toKey = pointKey(to);
    const uint32_t originKey = pointKey(plan.header.origin);
    const uint32_t destKey = pointKey(plan.header.destination);
    if (s.airportSlot == 1 && originKey == toKey) s.airportSlot = 2;
    if (s.airportSlot == 2 && (toKey == destKey || originKey == destKey)) s.airportSlot = 0;
    const uint8_t* point = s.airportSlot == 0 ? plan.header.origin : s.airportSlot == 1 ? to : plan.header.destination;
    const int slot = s.airportSlot;
    s.airportSlot = static_cast<uint8_t>((s.airportSlot + 1) % kSlotCount);
    if ((pointType(point) & 0xFF) != DBR_AIRPORT) return;

    const uint32_t key = pointKey(point);
    static AirportInfo info;       // the slot's airport, on the process's thread only
    static AirportDetail detail;   // 3,744 bytes: kept off the thread's stack
    std::memset(&info, 0, sizeof info);
    std::memset(&detail, 0, sizeof detail);
    AptUnpk(&key, &info);
    AptUnpkDetail(&info, &detail, kAptPartsAll);
    char ident[kSlotIdentChars + 1];
    slotIdent(ident, info.ident, sizeof info.ident);
    char body[kSentenceBuffer] = {};
    std::snprintf(body, sizeof body, "C04%d%s", slot, ident);
    MapComSendSentence(body, 7);
    const uint8_t count = detail.frequencyCount < kDbMaxFrequencies ? detail.frequencyCount : kDbMaxFrequencies;
    for (uint8_t i = 0; i < count; ++i) {
        FrequencyInfo f{};
        FreqUnpk(&detail, i, &f);
        f.use[sizeof f.use - 1] = '\0';
        f.frequency[sizeof f.frequency - 1] = '\0';
        const uint16_t code = MapComParseFreq(f.frequency);
        if (code == 0) continue;   // no frequency the two characters can carry
        std::snprintf(body, sizeof body, "C05%d%c%c%c", slot, MapComFreqUseChar(f.use), code >> 8, code & 0xFF);
        MapComSendSentence(body, 6);
    }
}

void MapComSendVorList(const MapComState& s)
{
    NearestEntry list[kMapComNearMax + 1] = {};
    uint16_t count = 0;
    DbNearest(DBR_VOR, s.copies.gps.latitude, s.copies.gps.longitude, kVorRangeNm, kMapComNearMax, list, &count);
    if (count == 0) return;
    if (count > kMapComNearMax) count = kMapComNearMax;
    for (uint16_t i = 0; i < count; ++i) {
        VorInfo vor{};
        const DbKey key = list[i].key;
        VorUnpk(&key, &vor, 0);
        vor.frequency[sizeof vor.frequency - 1] = '\0';
        const uint16_t code = MapComParseFreq(vor.frequency);
        if (code == 0) continue;
        char ident[kSlotIdentChars + 1];
        slotIdent(ident, vor.ident, sizeof vor.ident);
        char body[kSentenceBuffer] = {};
        std::snprintf(body, sizeof body, "V20%s%c%c", ident, code >> 8, code & 0xFF);
        MapComSendSentence(body, 8);
    }
    MapComSendSentence("V21", 2);
}
