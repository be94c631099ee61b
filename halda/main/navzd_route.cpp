// The display link's route records (see navzd.h): the leg list "x" of the active plan from the
// leg before the active leg on, the route header "X" and the leg records "W" that carry every leg
// with its turn geometry, sent from a snapshot so that one pass describes one plan. All multi-byte
// fields least significant byte first. navzd thread only.
#include "navzd.h"

#include <cstring>

#include "le_bytes.h"
#include "maprecords.h"
#include "numutil.h"

namespace {

constexpr uint8_t kCr = '\r';
constexpr uint8_t kTypeMask = 3;                // turn-direction bits
constexpr uint8_t kComputedStart = 0x80;        // a segment whose first point is a computed point
constexpr double kRadiusScale = 65536.0;        // radius in nm as 16.16 fixed point

// List flags.
constexpr uint8_t kListActive = 1u << 0;
constexpr uint8_t kListLast = 1u << 1;
constexpr uint8_t kListNotIdent = 1u << 2;
constexpr uint8_t kListAltitude = 1u << 3;

int16_t pointType(const uint8_t* point) { return readLeS16(point + kWptType); }

// The legs of a copied plan the records read: its count byte may say more legs than the image
// holds, and every look at the next leg stops at the image's end.
int32_t legsOf(const NavPlanImage& plan) { return plan.header.legCount <= kNavPlanLegs ? plan.header.legCount : kNavPlanLegs; }

uint8_t* NavZdPutPoint(uint8_t* out, const uint8_t* point)
{
    writeLeS32(out, readLeS32(point + kWptLatitude));
    writeLeS32(out + 4, readLeS32(point + kWptLongitude));
    return out + 8;
}

// The display's start point is the piece's first point, the one at the start of the builder's
// record (its endPoint field): that is where the builder marks computed points, so the flag reads
// it too. The point behind it (startPoint) is the display's end point.
uint8_t* NavZdPutSegment(uint8_t* out, const PathSegment& s)
{
    const uint8_t* first = s.endPoint;
    const uint8_t* second = s.startPoint;
    out = NavZdPutPoint(out, first);
    out = NavZdPutPoint(out, second);
    *out++ = static_cast<uint8_t>((s.turnFlags & kTypeMask) | (pointType(first) == kPointComputed ? kComputedStart : 0));
    out = NavZdPutPoint(out, s.centre);
    *out++ = static_cast<uint8_t>(s.connection);
    writeLeS32(out, TruncToInt32(static_cast<double>(s.radius) * kRadiusScale));
    return out + 4;
}

uint8_t* NavZdPutTransition(uint8_t* out, const LegTransition& t)
{
    // The count comes with a copied plan: never more pieces than the record holds.
    const uint8_t count = t.pieceCount <= kTransitionPieces ? t.pieceCount : static_cast<uint8_t>(kTransitionPieces);
    *out++ = count;
    for (uint8_t i = 0; i < count; ++i) out = NavZdPutSegment(out, t.pieces[i]);
    *out++ = static_cast<uint8_t>(t.kind);
    return out;
}

bool isType(const NavLeg& leg, std::initializer_list<int32_t> types)
{
    for (int32_t t : types)
        if (leg.type == t) return true;
    return false;
}

bool isHold(const NavLeg& leg) { return isType(leg, {LEG_HA, LEG_HF, LEG_HM}); }

// One "x" record's label rules, the first that matches.
struct ListLabel {
    char text[6];
    uint8_t flags;
    bool setsPending;
};

ListLabel listLabel(const NavPlanImage& plan, int32_t i, bool fromMode)
{
    const NavLeg& leg = plan.legs[i];
    const int32_t count = legsOf(plan);
    const bool nextIs = i + 1 < count;
    if (isType(leg, {LEG_CD, LEG_CI, LEG_CR, LEG_FA, LEG_FC, LEG_FD, LEG_VD, LEG_VI, LEG_VR})) return {"p-nav", kListNotIdent, false};
    if (isHold(leg)) return {"hold ", kListNotIdent, false};
    if (isType(leg, {LEG_VM, LEG_FM})) return {"vect ", kListNotIdent, false};
    if (isType(leg, {LEG_VA, LEG_CA})) return {"alt  ", kListAltitude, false};
    if (leg.type == LEG_PI) return {"pturn", kListNotIdent, false};
    if (leg.type == LEG_DSC) return {"disco", kListNotIdent, false};
    const bool ifIntoCourse = leg.type == LEG_IF && nextIs && isType(plan.legs[i + 1], {LEG_CF, LEG_FM});
    if (leg.type == LEG_BK || ifIntoCourse || (fromMode && isType(leg, {LEG_CF, LEG_FM})))
        return {"-----", kListNotIdent, leg.type == LEG_BK};
    if (nextIs && plan.legs[i + 1].type == LEG_OB) return {"obs  ", kListNotIdent, false};
    if (fromMode && leg.type == LEG_DF) return {"PPOS ", 0, false};
    ListLabel label{"     ", 0, false};
    const uint8_t* point = fromMode ? leg.from : leg.to;
    const char* ident = reinterpret_cast<const char*>(point + kWptIdent);
    for (size_t k = 0; k < 5 && k < kWptIdentSize && ident[k]; ++k) label.text[k] = ident[k];
    return label;
}

char listTypeLetter(const NavPlanImage& plan, int32_t i, bool fromMode)
{
    const NavLeg& leg = plan.legs[i];
    // "d" marks the point a direct-to leg starts from: the to point before a DF leg, and the DF
    // leg's own from point (its "PPOS " record).
    const int32_t starting = fromMode ? i : i + 1;
    if (starting < legsOf(plan) && plan.legs[starting].type == LEG_DF) return 'd';
    if (isType(leg, {LEG_PI, LEG_HA, LEG_HF, LEG_HM, LEG_DSC, LEG_VA, LEG_CA, LEG_VM, LEG_FM, LEG_VD, LEG_BK})) return 'x';
    return NavZdWaypointTypeChar(leg, fromMode ? leg.from : leg.to);
}

}  // namespace

uint8_t NavZdChecksum(const uint8_t* bytes, size_t first, size_t end)
{
    uint8_t sum = 0;
    for (size_t i = first; i < end; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    return sum;
}

int NavZdBuildLegRecord(const NavLeg& leg, uint8_t legIndex, uint8_t* out)
{
    uint8_t* p = out + 2;
    *p++ = legIndex;
    p = NavZdPutTransition(p, leg.entry);
    p = NavZdPutTransition(p, leg.exit);
    p = NavZdPutPoint(p, leg.from);
    p = NavZdPutPoint(p, leg.to);
    *p++ = static_cast<uint8_t>(leg.type);
    writeLe16(p, leg.course);
    writeLeS16(p + 2, leg.magVar);
    writeLeS16(p + 4, leg.dmeDistance);
    writeLe16(p + 6, leg.radial);
    p = NavZdPutPoint(p + 8, leg.arcCentre);
    *p++ = static_cast<uint8_t>(leg.flags & kTypeMask);
    writeLe16(p, leg.legLength);
    p += 2;
    const size_t length = static_cast<size_t>(p - out) + 1;
    writeLe16(out, static_cast<uint16_t>(length));
    *p = NavZdChecksum(out, 0, length - 1);
    return static_cast<int>(length);
}

void NavZdBuildRoute(const NavPlanImage& plan, NavZdRoute& route)
{
    const uint8_t count = plan.header.legCount <= kNavPlanLegs ? plan.header.legCount : static_cast<uint8_t>(kNavPlanLegs);
    route.legCount = count;
    route.activeLeg = plan.header.activeLeg;
    route.activeStamp = plan.header.word56;
    for (uint8_t i = 0; i < count; ++i) {
        route.length[i] = static_cast<uint16_t>(NavZdBuildLegRecord(plan.legs[i], i, route.payload[i]));
    }
}

void NavZdBuildRouteHeader(const NavZdRoute& route, uint8_t out[kNavZdHeaderBytes])
{
    out[0] = 'X';
    out[1] = route.legCount;
    writeLeS16(out + 2, route.activeLeg);
    writeLeS32(out + 4, route.activeStamp);
    // The display checks bytes 1 to 6: the stamp's top byte is not summed.
    out[8] = NavZdChecksum(out, 1, 7);
    out[9] = kCr;
}

size_t NavZdBuildLegLine(const NavZdRoute& route, uint8_t index, uint8_t* out)
{
    if (index >= route.legCount) return 0;
    const size_t n = route.length[index] <= kNavZdLegPayloadMax ? route.length[index] : 0;
    out[0] = 'W';
    std::memcpy(out + 1, route.payload[index], n);
    out[1 + n] = kCr;
    return n + 2;
}

void NavZdSendRouteHeader(const NavZdRoute& route, NavZdFrame& frame)
{
    uint8_t header[kNavZdHeaderBytes];
    NavZdBuildRouteHeader(route, header);
    frame.addWrite(header, sizeof header);
}

bool NavZdSendLegRecord(const NavZdRoute& route, uint8_t index, NavZdFrame& frame)
{
    uint8_t line[kNavZdLegPayloadMax + 2];
    const size_t n = NavZdBuildLegLine(route, index, line);
    // The frame's ETX must still fit behind it.
    if (frame.size() + n + 1 > kNavZdLineBudget) return false;
    frame.addWrite(line, n);
    return true;
}

char NavZdWaypointTypeChar(const NavLeg& leg, const uint8_t* point) { return MapRecPointLetter(leg.flags2, pointType(point)); }

void NavZdSendLegList(const NavPlanImage& plan, NavZdFrame& frame)
{
    const int32_t count = legsOf(plan);
    const int32_t active = plan.header.activeLeg;
    uint8_t number = 1;
    bool pending = false;
    bool fromMode = false;
    int32_t i = active > 0 ? active - 1 : 0;
    while (i < count) {
        if (pending) {
            fromMode = true;
            pending = false;
        }
        const NavLeg& leg = plan.legs[i];
        uint8_t flags = 0;
        if (!fromMode) {
            const bool nextHoldActive = i + 1 == active && i + 1 < count && isHold(plan.legs[i + 1]);
            if (nextHoldActive || (i == active && !isHold(leg))) flags |= kListActive;
            if (i == count - 1) flags |= kListLast;
        }
        const ListLabel label = listLabel(plan, i, fromMode);
        // A from-point record is followed by the same leg's own record, which sets it again.
        if (label.setsPending && !fromMode) pending = true;
        uint8_t record[kNavZdListRecordBytes];
        record[0] = 'x';
        record[1] = number;
        std::memcpy(record + 2, label.text, 5);
        record[7] = static_cast<uint8_t>(listTypeLetter(plan, i, fromMode));
        record[8] = static_cast<uint8_t>(flags | label.flags);
        const uint8_t* point = fromMode ? leg.from : leg.to;
        NavZdEncodeLatLon(record + 9, readLeS32(point + kWptLatitude), readLeS32(point + kWptLongitude));
        // The display checks bytes 1 to 14: the position's last byte is not summed.
        record[16] = NavZdChecksum(record, 1, 15);
        record[17] = kCr;
        frame.addWrite(record, sizeof record);
        ++number;
        if (fromMode) {
            // The same leg once more, by its to point.
            fromMode = false;
            continue;
        }
        if (leg.type != LEG_IF && i + 1 < count && plan.legs[i + 1].type == LEG_DF) pending = true;
        ++i;
    }
}
