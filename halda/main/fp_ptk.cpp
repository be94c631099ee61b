// The parallel track of the active plan (see fp.h): an offset image built into the navigation
// buffer that is not current, whose legs from the active one on are displaced sideways on the
// turn bisectors, then an initial-fix leg back onto the route. State: the offset (an atomic, read
// by the navigation executive without a lock); the images belong to ACT, under its lock.
#include <atomic>
#include <cmath>
#include <cstring>

#include "c_declar.h"
#include "fp.h"
#include "g2_sig.h"
#include "geo.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

// Signed nautical miles: positive lies right of course, negative left, 0 means no parallel track.
// OffsetFix and OffsetTurnFix read it directly, so it must be stored before an image is built.
std::atomic<int8_t> g_offset{0};
constexpr int16_t kOffsetFixType = 31;
// Positions are 32-bit semicircles, 2^31 to pi radians, so a latitude of 2^30 is pi/2, the pole.
constexpr double kSemicircleToRad = kPi / 2147483648.0;

void setFix(uint8_t (&field)[kWaypointRefSize], const WaypointRef& w) { std::memcpy(field, &w, sizeof w); }

double radLat(const WaypointRef& w) { return w.lat * kSemicircleToRad; }
double radLon(const WaypointRef& w) { return w.lon * kSemicircleToRad; }

// Bearing (radians, 0..2 pi) from a to b.
double bearing(const WaypointRef& a, const WaypointRef& b)
{
    float distance = 0;
    float course = 0;
    GeoDistBearing(a.lat, a.lon, b.lat, b.lon, distance, course);
    return course;
}

double mod2Pi(double a)
{
    a = std::fmod(a, 2 * kPi);
    return a < 0 ? a + 2 * kPi : a;
}

// Solves the spherical direct problem from `base`: position in degrees, distance as an arc, any
// direction because it is reduced to 0..2 pi first. The new fix keeps the key of `base` but gets
// the offset type and a prefixed ident.
WaypointRef pointFrom(const WaypointRef& base, double direction, double nm)
{
    double back = 0, lat = 0, lon = 0;
    GeoDirect(radLat(base) * kDegreesPerRadian, radLon(base) * kDegreesPerRadian, GeoArcFromNm(nm), mod2Pi(direction),
              back, lat, lon);
    WaypointRef out{};
    out.type = kOffsetFixType;
    out.key = base.key;
    PtkIdent(out.ident, base.ident);
    out.lat = GeoSemicirclesFromDegrees(lat);
    out.lon = GeoSemicirclesFromDegrees(lon);
    return out;
}

void sendState(int32_t on)
{
    g2sOutputWord(SIG_PTK_STATE, 0, makePid(TASK_PARTRK, 0), on);
    g2sOutputWord(SIG_CDI_PTK_STATE, 0, makePid(TASK_CDI, 0), on);
}

// Back to the un-offset image with a new revision, and everyone told.
void endOffset(FlightRecord* f)
{
    // The swap carries the active leg back to the un-offset image. The new revision goes on after
    // the swap, because CurrentNav must already name the image that is flown from here on, and
    // before the signal that announces it.
    g_offset.store(0);
    FpSetPtkActive(false);
    SwapNavBuffers(f);
    CurrentNav(f).image.header.revision = NavRevisionCounter.load();
    g2s_create_output(SIG_ACTIVE_PLAN_CHANGED, 0, makePid(TASK_NAVEXE, 0));
    sendState(0);
}

}  // namespace

// Writes seven bytes: 'p', at most five characters of `base`, then zeros. "ABCDE" becomes
// "pABCDE"; a sixth character is dropped.
void PtkIdent(char* out, const char* base)
{
    out[0] = 'p';
    size_t i = 0;
    for (; i < 5 && base[i] != 0; ++i) out[1 + i] = base[i];
    for (; i < 6; ++i) out[1 + i] = 0;
}

int8_t GetPtkOffset() { return g_offset.load(); }

// Resets the two flags only: no buffer swap, no new revision, no signal. Undoing an offset image
// that is being flown takes CancelPtk.
void ClearPtkState()
{
    g_offset.store(0);
    FpSetPtkActive(false);
}

// Signed turn from a to b within -pi..pi, positive to the right. From 350 to 10 degrees the
// difference is -340, which wraps to +20. One correction is enough because fmod leaves less than a
// full circle.
double WrapPi(double a, double b)
{
    double d = std::fmod(b - a, 2 * kPi);
    if (d > kPi) d -= 2 * kPi;
    if (d < -kPi) d += 2 * kPi;
    return d;
}

double LegTurnAngle(const WaypointRef& p1, const WaypointRef& p2, const WaypointRef& p3, const WaypointRef& p4)
{
    return WrapPi(bearing(p1, p2), bearing(p3, p4));
}

void OffsetFix(const WaypointRef& p1, const WaypointRef& p2, int32_t atStart, WaypointRef& out)
{
    // A great circle's course changes along the leg, so it is taken at the end being displaced: at
    // p2 it is the bearing back to p1, reversed. On course 090 an offset of 5 goes towards 180 and
    // one of -5 towards 360.
    const double course = atStart ? bearing(p1, p2) : bearing(p2, p1) + kPi;
    const int8_t offset = g_offset.load();
    const double direction = offset > 0 ? course + kPi / 2 : course + 2 * kPi - kPi / 2;
    out = pointFrom(atStart ? p1 : p2, direction, std::abs(static_cast<int32_t>(offset)));
    PtkIdent(out.ident, (atStart ? p1 : p2).ident);
}

// Displaces p2 along the bisector of the angle between its two legs, so that both offset legs meet
// in one point. Returns the signed turn in degrees, which BuildPtkFp uses to decide whether the
// track may go on.
double OffsetTurnFix(const WaypointRef& p1, const WaypointRef& p2, const WaypointRef& p3, WaypointRef& out)
{
    const double b1 = bearing(p2, p1);
    const double b3 = bearing(p2, p3);
    double bisector = (b1 + b3) / 2;
    const double turn = WrapPi(mod2Pi(b1 + kPi), b3);
    const double turnDegrees = turn * kDegreesPerRadian;
    const double half = std::fabs(WrapPi(b1, b3)) / 2;
    // The turn is tested before the division: a reversal has no bisector point (sin(half) 0).
    if (std::fabs(turnDegrees) > 120.0 || std::sin(half) < 1e-6) {
        OffsetFix(p1, p2, 0, out);
        return turnDegrees;
    }
    // The plain mean of two bearings can point to the outside of the turn: 350 and 060 average
    // 205, while the inside bisector is 025. The half turn added here puts it back inside.
    if ((turn > 0) != (WrapPi(b3, bisector) > 0)) bisector += kPi;
    const int8_t offset = g_offset.load();
    // The inside of a right turn is the right-hand side, so an offset to the side opposite the
    // turn needs the outer bisector.
    if ((turn > 0 && offset < 0) || (turn < 0 && offset > 0)) bisector += kPi;
    const double d = std::abs(static_cast<int32_t>(offset));
    // The point lies farther from p2 than the offset: for a 90 degree turn half is 45 degrees, and
    // 5 nm gives 7.07 nm. Above 50 nm the spherical sine rule replaces the flat one, with the
    // ratio capped at 1 to stay within asin's range.
    double nm = d / std::sin(half);
    if (d > 50) nm = GeoNmFromArc(std::asin(std::fmin(1.0, std::sin(GeoArcFromNm(d)) / std::sin(half))));
    out = pointFrom(p2, bisector, nm);
    return turnDegrees;
}

void SwapNavBuffers(FlightRecord* f)
{
    NavBuffer& cur = CurrentNav(f);
    NavBuffer& other = OtherNav(f);
    other.image.header.activeLeg = cur.image.header.activeLeg;
    f->curNav = static_cast<uint8_t>((f->curNav & 1) ^ 1);
}

void CancelPtk(FlightRecord* f)
{
    // The offset image is the active flight's: another flight has none to undo.
    if (g_offset.load() == 0 || f->id != FLIGHT_ACT) return;
    endOffset(f);
}

void CancelPtkActive()
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return;
    CancelPtk(a);
    ReleaseFlight(a);
}

// Reads the current image S and writes only the other one, D, which becomes current at the very
// end. A refusal therefore leaves both images untouched and just clears the offset state.
int32_t BuildPtkFp(FlightRecord* f)
{
    NavBuffer& S = CurrentNav(f);
    NavBuffer& D = OtherNav(f);
    const NavPlanHeader& sh = S.image.header;
    const int32_t k = sh.activeLeg;
    const int32_t count = sh.legCount;
    // The leg before the active one is read and changed, hence k >= 1; the added initial-fix leg
    // needs a free place, hence count below kNavPlanLegs.
    bool ok = k >= 1 && k < count && count < kNavPlanLegs;
    if (ok) {
        const NavLeg& A = S.image.legs[k];
        const bool phaseOk = A.phase == PHASE_DP || A.phase == PHASE_ENR || A.phase == PHASE_ARV || A.phase == PHASE_APR;
        ok = phaseOk && (A.type == LEG_TF || A.type == LEG_DF);
    }
    if (!ok) {
        g_offset.store(0);
        FpSetPtkActive(false);
        sendState(0);
        return 0;
    }
    NavPlanHeader& dh = D.image.header;
    std::memset(&dh, 0, sizeof dh);
    dh.revision = sh.revision;
    std::memcpy(dh.origin, sh.origin, sizeof dh.origin);
    std::memcpy(dh.destination, sh.destination, sizeof dh.destination);
    dh.approachType = sh.approachType;
    dh.approachOption = sh.approachOption;
    std::memcpy(dh.approachCode, sh.approachCode, sizeof dh.approachCode);
    dh.activeLeg = sh.activeLeg;
    dh.word56 = sh.word56;
    dh.finalApproachLeg = sh.finalApproachLeg;
    dh.missedApproachLeg = sh.missedApproachLeg;
    const NavLeg* s = S.image.legs;
    NavLeg* d = D.image.legs;
    for (int32_t i = 0; i < k; ++i) std::memcpy(&d[i], &s[i], sizeof(NavLeg));
    int32_t p = k - 1, c = k, n = k + 1;
    // A TF leg starts at the `to` fix of the leg before it, so that fix is displaced; a DF leg
    // carries its own `from`, displaced further down.
    if (s[k].type == LEG_TF) {
        WaypointRef w;
        OffsetFix(NavFix(s[k - 1].to), NavFix(s[k].to), 1, w);
        setFix(d[k - 1].to, w);
    }
    // p, c and n are the previous, current and next leg. Only the active leg can be DF here, since
    // the walk moves on to TF legs alone.
    while (n < count && s[n].type == LEG_TF && (s[c].flags2 & (1u << 3)) == 0) {
        std::memcpy(&d[c], &s[c], sizeof(NavLeg));
        WaypointRef to;
        double turn = 0;
        double drift = 0;
        if (s[c].type == LEG_DF) {
            WaypointRef from;
            OffsetFix(NavFix(s[c].from), NavFix(s[c].to), 1, from);
            setFix(d[c].from, from);
            turn = OffsetTurnFix(NavFix(s[c].from), NavFix(s[c].to), NavFix(s[n].to), to);
            drift = LegTurnAngle(NavFix(s[c].from), NavFix(s[c].to), from, to);
        } else {
            turn = OffsetTurnFix(NavFix(s[p].to), NavFix(s[c].to), NavFix(s[n].to), to);
            // Compares the original course with the course between displaced fixes. It needs
            // d[p].to, which the step before (or the active leg's start) has already written.
            drift = LegTurnAngle(NavFix(s[p].to), NavFix(s[c].to), NavFix(d[p].to), to);
        }
        setFix(d[c].to, to);
        // On either break c stays where it is, so the leg that failed the test becomes the last
        // offset leg, and its turn fix is replaced below by a point abeam its end.
        if (std::fabs(turn) > 120.0) break;
        if (std::fabs(drift) * kDegreesPerRadian > 10.0) break;
        p = c;
        c = n;
        n = n + 1;
    }
    std::memcpy(&d[c], &s[c], sizeof(NavLeg));
    if (s[c].type == LEG_DF) {
        WaypointRef from, to;
        OffsetFix(NavFix(s[c].from), NavFix(s[c].to), 1, from);
        OffsetFix(NavFix(s[c].from), NavFix(s[c].to), 0, to);
        setFix(d[c].from, from);
        setFix(d[c].to, to);
    } else {
        WaypointRef to;
        OffsetFix(NavFix(s[p].to), NavFix(s[c].to), 0, to);
        setFix(d[c].to, to);
    }
    d[k].entry.pieceCount = 0;
    reinterpret_cast<uint8_t*>(&d[k].entry)[0] = 0;
    d[k].entry.kind = 0;
    dh.approachEndLeg = static_cast<uint8_t>(n);
    // The inserted leg copies s[c], whose `to` is still the undisplaced fix: this is the point
    // back on the route.
    std::memcpy(&d[n], &s[c], sizeof(NavLeg));
    d[n].type = LEG_IF;
    // The remaining legs move up by one. With 6 legs and c = 3, the initial fix is leg 4, old legs
    // 4 and 5 become 5 and 6, and the count is 7; uiToNav gets the same shift for entries above c.
    for (int32_t i = n; i < count; ++i) std::memcpy(&d[i + 1], &s[i], sizeof(NavLeg));
    for (int32_t i = 0; i < kPlanLegs; ++i) {
        const uint8_t m = S.uiToNav[i];
        if (m > c && m <= count) D.uiToNav[i] = static_cast<uint8_t>(m + 1);
        else D.uiToNav[i] = m;
        if (m > count && m < kNavPlanLegs) std::memcpy(&d[m], &s[m], sizeof(NavLeg));
    }
    dh.legCount = static_cast<uint8_t>(count + 1);
    PathPosition position{};
    FpReadPosition(position);
    BuildPathDef(&D.image, &position);
    dh.revision = NavRevisionCounter.load();
    // Switched only after legs, map, path and revision are complete, so the current image is never
    // a half-built one.
    f->curNav = static_cast<uint8_t>((f->curNav & 1) ^ 1);
    FpSetPtkActive(true);
    return 1;
}

int32_t ActivatePtk(FlightRecord* f, int8_t offset)
{
    const int8_t current = g_offset.load();
    if (offset == current) return 1;
    if (offset == 0) {
        CancelPtk(f);
        return 1;
    }
    const bool wasOn = current != 0;
    if (wasOn) {
        // A changed offset is built from the un-offset image. Without this swap, going from 5 to
        // 10 would displace the already displaced fixes once more.
        SwapNavBuffers(f);
        FpSetPtkActive(false);
    }
    g_offset.store(offset);
    if (!BuildPtkFp(f)) {
        // A refused offset leaves the un-offset image flown, renewed and announced, as a cancel
        // does, so that the navigation executive never keeps an old offset image.
        if (wasOn) {
            CurrentNav(f).image.header.revision = NavRevisionCounter.load();
            g2s_create_output(SIG_ACTIVE_PLAN_CHANGED, 0, makePid(TASK_NAVEXE, 0));
        }
        return 0;
    }
    g2s_create_output(SIG_ACTIVE_PLAN_CHANGED, 0, makePid(TASK_NAVEXE, 0));
    sendState(1);
    return 1;
}

// Returns 1 when the offset is in force (or cancelled by 0), and 0 when the active flight cannot
// be had or its active leg does not allow a parallel track.
int32_t SetPtkOffset(int8_t offset)
{
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return 0;
    const int32_t r = ActivatePtk(a, offset);
    ReleaseFlight(a);
    return r;
}
