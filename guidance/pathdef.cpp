// The path definition builder (see pathdef.h): joins every pair of consecutive legs of a
// navigation plan image with its transition. Runs on the caller's thread over the image the
// caller gives; no state of its own.
#include "pathdef.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "geo.h"
#include "intercept.h"
#include "numutil.h"
#include "pathpoint.h"
#include "turngeom.h"

namespace {

// A track change up to and including this gets no turn at all: BuildFlyByTurn clears both sides of
// the joint.
constexpr int32_t kNoTurnChange = 50;       // 5.0 degrees
constexpr int16_t kMaxFlyByChange = 1200;   // 120.0 degrees

// Resets only the count and the kind. The pieces and the bank keep their old contents, so
// pieces[0] means nothing after this until something writes it again.
void clearTransition(LegTransition& t)
{
    t.pieceCount = 0;
    t.kind = TRANSITION_OVER;
}

// The low two bits of flags, handed to ComputeDirectToTurn along with the radius and track.
int32_t legTurn(const NavLeg& leg) { return static_cast<int32_t>(leg.flags & 3u); }

}  // namespace

// Sets the kind alone. BuildFlyByTurn relies on a kind set beforehand, because its ordinary fly-by
// result writes the kind only on the entry side.
void SetExitTransitionKind(NavLeg& leg)
{
    leg.exit.kind = (leg.flags2 & kFlags2NoFlyBy) != 0 ? TRANSITION_OVER : TRANSITION_FLYBY;
}

// Fixes where leg starts. After most exits that is simply previous.to; after the four kinds tested
// here the start has to be worked out, and previous.pathLength is measured again to match it.
void JoinPreviousLegEnd(NavLeg& previous, NavLeg& leg)
{
    const int32_t k = previous.exit.kind;
    if (k != TRANSITION_MAN && k != TRANSITION_END && k != TRANSITION_DISCO && k != TRANSITION_PNAV) {
        CopyPoint(leg.from, previous.to);
        return;
    }
    CopyPoint(leg.from, previous.type == LEG_BK ? previous.to : leg.to);
    // An AF leg starts on its arc, so the start is projected from the navaid: a dmeDistance of 150
    // goes in as 15.0, along LegTrueCourse. The end of previous moves to the same spot, otherwise
    // the two legs would not meet.
    if (leg.type == LEG_AF) {
        Semicircle lat = 0, lon = 0;
        PathDestination(PointLat(leg.navaid), PointLon(leg.navaid), leg.dmeDistance / 10.0,
                        RadiansOfTenths(LegTrueCourse(leg)), lat, lon);
        SetPointPosition(leg.from, lat, lon);
        SetPointLatLon(previous.to, lat, lon);
        previous.pathLength = PointDistance(previous.from, leg.from);
    } else {
        previous.pathLength = PointDistance(previous.to, leg.from);
    }
}

void ClearFlyByExit(NavLeg& previous)
{
    if (previous.exit.kind == TRANSITION_FLYBY) clearTransition(previous.exit);
}

// With no pieces, pieces[0].endCourse serves as the place for the exit course. With pieces, that
// field belongs to a real piece and is left alone.
void SetExitCourse(uint16_t course, LegTransition& transition)
{
    if (transition.pieceCount == 0) transition.pieces[0].endCourse = static_cast<int16_t>(course);
}

// An IF leg has no course of its own here and takes the caller's; an arc gives its course at the
// end, not at the start.
void LegExitCourse(const NavLeg& leg, uint16_t course, uint16_t& exitCourse)
{
    if (leg.type == LEG_IF) exitCourse = course;
    else if (IsArcLeg(leg)) exitCourse = static_cast<uint16_t>(ArcLegCourse(leg, true));
    else exitCourse = LegTrueCourse(leg);
}

// Angles are tenths of a degree, and aligned means less than 5.0 degrees off the end radial or its
// reciprocal. The test above 3550 handles north: course 3590 against radial 10 differs by 3580,
// really 2.0 degrees. A difference of exactly 50 is not aligned.
void IsArcAlignedWithCourse(const NavLeg& leg, uint16_t course, int32_t& result)
{
    result = 0;
    if (leg.type != LEG_AF) return;
    const int32_t d = std::abs(course - LegTrueEndRadial(leg));
    result = (d < 50 || d > 3550 || (d > 1750 && d < 1850)) ? 1 : 0;
}

// Unlike the arc test, the reciprocal does not count, since the leg is flown in one direction
// only. Leg types other than DF and TF give 0.
void IsStraightAlignedWithCourse(const NavLeg& previous, const NavLeg& leg, uint16_t course, int32_t& result)
{
    result = 0;
    if (previous.type != LEG_DF && previous.type != LEG_TF) return;
    const int32_t d = std::abs(PointBearing(previous.to, leg.to) - course);
    result = (d < 50 || d > 3550) ? 1 : 0;
}

int32_t LegStartCourse(const NavLeg& leg)
{
    if (IsArcLeg(leg)) return ArcLegCourse(leg, false);
    // A PI leg's course is read from its entry's first piece, so that entry must be filled in
    // before this is called.
    if (leg.type == LEG_PI) return Mod3600(leg.entry.pieces[0].endCourse);
    return PointBearing(leg.from, leg.to);
}

// Measures the turn at the joint, so leg.from must already be set. For a straight previous leg the
// bearing is taken backwards from the joint and reversed, which gives the course on arrival there.
// From 3500 to 100 the raw difference is -3400, standing for 20.0 degrees to the right, hence the
// normalizing. The side goes to direction and change is left without a sign.
void LegTrackChange(const NavLeg& previous, const NavLeg& leg, int32_t& direction, int16_t& change)
{
    int32_t pc = 0;
    if (IsArcLeg(previous)) pc = ArcLegCourse(previous, true);
    else pc = Mod3600(PointBearing(leg.from, previous.from) + 1800);
    const int32_t lc = LegStartCourse(leg);
    int16_t c = static_cast<int16_t>(lc - pc);
    NormalizeTrackChange(c, direction);
    change = static_cast<int16_t>(std::abs(c));
}

// The same measurement between two pieces, taken at b.startPoint. BuildFixTurnArc centres its turn
// on a.endPoint, so the two points should coincide.
void FixTrackChange(const PathSegment& a, const PathSegment& b, int32_t& direction, int16_t& change)
{
    const int32_t ac = Mod3600(PointBearing(b.startPoint, a.startPoint) + 1800);
    const int32_t bc = PointBearing(b.startPoint, b.endPoint);
    int16_t c = static_cast<int16_t>(bc - ac);
    NormalizeTrackChange(c, direction);
    change = static_cast<int16_t>(std::abs(c));
}

void BuildFixTurnArc(uint16_t bank, const PathSegment& a, PathSegment& b, const NavLeg& leg)
{
    b.connection = kConnectArc;
    int32_t direction = kTurnNone;
    int16_t change = 0;
    FixTrackChange(a, b, direction, change);
    float radius = 0.0f, anticipation = 0.0f;
    ComputeTurnDistance(leg.planningSpeed, bank, change, 0, leg.secondPhase, radius, anticipation);
    b.turnAngle = change;
    SetPieceDirection(b, direction);
    b.radius = radius;
    // Called last because b must already hold its angle, direction and radius.
    ComputeTurnPoints(PointLat(a.endPoint), PointLon(a.endPoint), radius, anticipation, b);
}

// The first leg has no predecessor to join, so its start is derived here by leg type. Both
// transitions are cleared even when the leg is not marked as built.
void BuildFirstLegTransition(NavLeg& leg0, const NavLeg& leg1, const PathPosition& position,
                             int32_t activeLegIndex, int32_t flag)
{
    clearTransition(leg0.entry);
    clearTransition(leg0.exit);
    if (!leg0.built) return;
    switch (leg0.type) {
    case LEG_DF: {
        leg0.steeringMode = 3;
        uint16_t bank = kPathBank;
        const float radius = ComputeTurn(position.groundSpeed, bank);
        leg0.entry.bank = bank;
        float remaining = 0.0f;
        PathSegment& piece = leg0.entry.pieces[0];
        ComputeDirectToTurn(position.latitude, position.longitude, PointLat(leg0.to), PointLon(leg0.to),
                            position.trueTrack, radius, legTurn(leg0), piece, remaining);
        leg0.entry.kind = TRANSITION_DTO;
        leg0.entry.pieceCount = 1;
        leg0.entry.guidanceFlag = 0;
        // The straight part begins where the turn ends, so the path length is the turn plus what
        // remains after it.
        CopyPoint(leg0.from, piece.endPoint);
        leg0.pathLength = remaining + piece.length;
        break;
    }
    case LEG_IF:
        // With the IF leg active and a DF leg next, the fix moves to the aircraft, so the direct
        // leg starts from there.
        if (activeLegIndex == 0 && flag && leg1.type == LEG_DF)
            SetPointLatLon(leg0.to, position.latitude, position.longitude);
        SetPointLatLon(leg0.from, PointLat(leg0.to), PointLon(leg0.to));
        break;
    case LEG_CF: {
        // The start is laid backwards from the end fix: course 900 gives back 2700, and a
        // legDistance of 500 is 5.0.
        const int32_t back = Mod3600(LegTrueCourse(leg0) + 1800);
        Semicircle lat = 0, lon = 0;
        PathDestinationDouble(PointLat(leg0.to), PointLon(leg0.to), leg0.legDistance / 100.0,
                              RadiansOfTenths(back), lat, lon);
        SetPointLatLon(leg0.from, lat, lon);
        leg0.pathLength = static_cast<float>(leg0.legDistance / 100.0);
        break;
    }
    default:
        break;
    }
}

// Lays one turn and stores it on both sides of the joint, as the exit of previous and the entry of
// leg; the two must stay alike.
void BuildFlyByTurn(NavLeg& previous, NavLeg& leg)
{
    PathSegment& piece = previous.exit.pieces[0];
    piece.connection = kConnectArc;
    SetPointType(piece.endPoint, 0);
    int32_t direction = kTurnNone;
    int16_t c = 0;
    LegTrackChange(previous, leg, direction, c);
    if (c <= kNoTurnChange) {
        clearTransition(previous.exit);
        clearTransition(leg.entry);
        return;
    }
    uint16_t bank = 0;
    BankForTrackChange(c, bank);
    float r = 0.0f, y = 0.0f;
    ComputeTurnDistance(previous.planningSpeed, bank, c, 0, previous.secondPhase, r, y);
    // The turn may use at most half of each leg, leaving room for a turn at the other end. Lengths
    // are compared in hundredths: an anticipation of 1.234 becomes 123.
    const int32_t halfP = previous.legDistance / 2;
    const int32_t halfL = leg.legDistance / 2;
    int32_t Y = TruncToInt32(y * 100.0 + 0.5);
    // Too long a turn is tried again with kPathBank. If it still does not fit, it becomes
    // TRANSITION_STEEP: pieces[0] holds the geometry, but a pieceCount of 0 keeps it from counting
    // as a piece.
    if (Y > halfP || Y > halfL) {
        bank = kPathBank;
        ComputeTurnDistance(previous.planningSpeed, bank, c, 0, previous.secondPhase, r, y);
        Y = TruncToInt32(y * 100.0 + 0.5);
        if (Y > halfP || Y > halfL) {
            piece.turnAngle = c;
            SetPieceDirection(piece, direction);
            piece.radius = r;
            const double half = (Y > halfP ? halfP : halfL) / 100.0;
            ComputeTurnPoints(PointLat(previous.to), PointLon(previous.to), r, static_cast<float>(half), piece);
            previous.exit.kind = TRANSITION_STEEP;
            leg.entry.kind = TRANSITION_STEEP;
            previous.exit.pieceCount = 0;
            leg.entry.pieceCount = 0;
            leg.entry.pieces[0] = piece;
            previous.exit.bank = kPathBank;
            leg.entry.bank = kPathBank;
            return;
        }
    }
    if (IsArcLeg(previous) || IsArcLeg(leg)) {
        const bool leaving = IsArcLeg(previous);
        const NavLeg& other = leaving ? leg : previous;
        float d = 0.0f;
        int16_t b = 0;
        LegRangeBearing(PointLat(other.from), PointLon(other.from), PointLat(other.to), PointLon(other.to), d, b);
        ComputeArcJoin(PointLat(previous.to), PointLon(previous.to), r, y, leaving ? 0 : 1,
                       static_cast<uint16_t>(Mod3600(b)), leaving ? previous : leg, previous.exit);
        previous.exit.pieces[1] = previous.exit.pieces[0];
        // Copies the whole transition, kind included, so the exit must be complete by now; only
        // the bank is set afterwards.
        leg.entry = previous.exit;
    } else {
        piece.turnAngle = c;
        SetPieceDirection(piece, direction);
        piece.radius = r;
        ComputeTurnPoints(PointLat(previous.to), PointLon(previous.to), r, y, piece);
        // Exactly 120.0 degrees is still a fly-by; anything sharper is marked steep.
        if (c <= kMaxFlyByChange) {
            previous.exit.pieceCount = 1;
            leg.entry.pieceCount = 1;
            leg.entry.kind = TRANSITION_FLYBY;
        } else {
            previous.exit.kind = TRANSITION_STEEP;
            leg.entry.kind = TRANSITION_STEEP;
            previous.exit.pieceCount = 0;
            leg.entry.pieceCount = 0;
            bank = kPathBank;
        }
        leg.entry.pieces[0] = piece;
    }
    leg.entry.bank = bank;
    previous.exit.bank = bank;
}

// Walks the plan in order, because each pass leaves legs[i + 1] ready to be the previous leg of
// the next. Does nothing on a null image or position.
void BuildPathDef(NavPlanImage* image, const PathPosition* position)
{
    if (image == nullptr || position == nullptr) return;
    NavLeg* legs = image->legs;
    const int32_t count = image->header.legCount > kNavPlanLegs ? kNavPlanLegs : image->header.legCount;
    const int32_t active = image->header.activeLeg;
    const int32_t ptkEnd = image->header.approachEndLeg;
    // A leg that does not exist (past the leg count) reads as an all-zero leg.
    static const NavLeg kNoLeg{};

    BuildFirstLegTransition(legs[0], count > 1 ? legs[1] : kNoLeg, *position, active, 1);
    int32_t i = 0;
    for (; i < count - 1; ++i) {
        NavLeg& P = legs[i];
        NavLeg& L = legs[i + 1];
        const int32_t nextExists = i < count - 2 ? 1 : 0;
        const int32_t legIsActive = active == i + 1 ? 1 : 0;
        const NavLeg& N = nextExists ? legs[i + 2] : kNoLeg;
        // The active leg is rebuilt freely only while its built flag is set. The flag is cleared
        // below, so a later run over the same image keeps the entry.
        if (L.built || !legIsActive) {
            BuildLegTransitions(P, L, N, *position, legIsActive, nextExists, ptkEnd);
        } else {
            // The turn the aircraft is flying is not moved under it, and neither is the leg it
            // joins: a direct-to or an intercept may have been laid from where the aircraft was,
            // and the leg's start, course and lengths go with that entry (the turn at its end is
            // then built from the course the leg is flown on).
            const NavLeg laid = L;
            BuildLegTransitions(P, L, N, *position, legIsActive, nextExists, ptkEnd);
            // Must follow the build, which would otherwise overwrite it. Whatever is not copied
            // back from laid comes from the fresh build.
            L.entry = laid.entry;
            if (laid.exit.kind == TRANSITION_HOLD || laid.exit.kind == TRANSITION_PTURN) L.exit = laid.exit;
            if (laid.entry.kind == TRANSITION_DTO || laid.entry.kind == TRANSITION_CFDTO) {
                std::memcpy(L.from, laid.from, sizeof L.from);
                L.course = laid.course;
                L.legDistance = laid.legDistance;
                L.pathLength = laid.pathLength;
            }
        }
        L.built = 0;
        // Breaks the path before leg ptkEnd: with 5, between legs 4 and 5. It comes after the
        // restore and so overrides a kept entry too. A ptkEnd of 0 or less matches no pass.
        if (i == ptkEnd - 1) {
            P.exit.kind = TRANSITION_PTKEND;
            P.exit.pieceCount = 0;
            L.entry.kind = TRANSITION_OVER;
            L.entry.pieceCount = 0;
        }
    }
    // i is now count - 1, or 0 when the loop did not run. A hold stays as the plan's ending; any
    // other exit becomes TRANSITION_END, with the course in pieces[0] as SetExitCourse does.
    NavLeg& last = legs[i];
    if (last.exit.kind != TRANSITION_HOLD) {
        last.exit.kind = TRANSITION_END;
        last.exit.pieceCount = 0;
        last.exit.pieces[0].endCourse = static_cast<int16_t>(LegTrueCourse(last));
    }
}
