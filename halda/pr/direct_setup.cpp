// The direct-to page's course and hold set-ups (see direct_page.h): the course leg's distance and
// the preview's scale, the courses to and from the target, the knob rules of the course and hold
// screens. Runs on the direct process's thread.
#include <algorithm>
#include <cmath>

#include "cdts.h"
#include "direct_page.h"
#include "key_codes.h"
#include "magvar.h"
#include "menu.h"
#include "navmapsym.h"
#include "numutil.h"

namespace {

// Turns the direct-to target and the latest GPS data into the page state that the course and hold
// screens draw. directCourseSetup and directHoldSetup write into the shared DirectPage, both
// through previewAroundTarget, and call directRedraw last. directCourseSetup reads the stored
// variation, so directTakeVariation has to run for the same target first. The knob functions keep
// no state: they take a value and return the changed one, which the caller has to store.
constexpr double kMinDistanceNm = 20.0;
constexpr double kMaxDistanceNm = 300.0;
constexpr double kCourseFromDistanceNm = 100.0;
constexpr double kDegreesPerSemicircle = 180.0 / 2147483648.0;

double degrees(Semicircle s) { return static_cast<double>(s) * kDegreesPerSemicircle; }

// (whole degrees + addend) truncated into 0..359; the sum is finite and positive for every
// bearing 0..360 and variation -127..127 the page meets.
int16_t wholeCourse(double value)
{
    if (!std::isfinite(value)) return 0;
    // Truncation becomes rounding because callers add 0.5 first: 359.6 arrives as 360.1, truncates
    // to 360 and wraps to 0.
    const int32_t c = TruncToInt32(value) % 360;
    return static_cast<int16_t>(c < 0 ? c + 360 : c);
}

// b - a in -180..180.
double angleBetween(double a, double b)
{
    // fmod keeps the sign and leaves less than a full turn, so one correction is enough: from 350
    // to 10 gives -340, then 20.
    double d = std::fmod(b - a, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    return d;
}

// The bearing and distance from the target to the aircraft and the preview around the target.
void previewAroundTarget(DirectPage& p)
{
    double distance = 0.0, bearing = 0.0;
    // The target comes first, so the bearing runs from the target to the aircraft; the course
    // formulas depend on that direction.
    MapGcDistBearing(degrees(p.target.lat), degrees(p.target.lon), degrees(p.gps.latitude), degrees(p.gps.longitude),
                     &distance, &bearing);
    const DirectRange range = directPreviewRange(distance);
    p.distance = range.distance;
    p.scale = range.scale;
    p.bearing = bearing;
    p.previewLat = p.target.lat;
    p.previewLon = p.target.lon;
}

}  // namespace

DirectRange directPreviewRange(double distanceNm)
{
    // An infinite or NaN distance is treated as the minimum, not as the 300 NM ceiling.
    if (!std::isfinite(distanceNm) || distanceNm < kMinDistanceNm) distanceNm = kMinDistanceNm;
    if (distanceNm > kMaxDistanceNm) return {kMaxDistanceNm, kMaxDistanceNm};
    return {distanceNm, MapNextScale(distanceNm)};
}

int16_t directCourseTo(int16_t variation, double bearingFromTarget)
{
    // 180 gives the reciprocal and 0.5 the rounding: bearing 200 with variation -10 gives 370.5,
    // hence course 10.
    return wholeCourse(variation + bearingFromTarget + 180.5);
}

int16_t directCourseFrom(int16_t variation, double bearingFromTarget, double trackDeg, bool trackValid)
{
    // The signed difference handles north: bearing 10 and track 350 differ by -20, so the aircraft
    // flies away. Exactly 90 counts as not away.
    const bool away = !trackValid || std::fabs(angleBetween(bearingFromTarget, trackDeg)) < 90.0;
    // The extra full turn keeps the sum positive: bearing 5 with variation -10 gives 355.5, hence
    // 355.
    return wholeCourse(bearingFromTarget + variation + (away ? 360.5 : 180.5));
}

int16_t directStepCourse(int16_t course, uint8_t key)
{
    int32_t step = 0;
    switch (key) {
    case KEY_INNER_LEFT:
    case KEY_INNER_LEFT_FAST: step = -1; break;
    case KEY_INNER_RIGHT:
    case KEY_INNER_RIGHT_FAST: step = 1; break;
    case KEY_OUTER_LEFT:
    case KEY_OUTER_LEFT_FAST: step = -10; break;
    case KEY_OUTER_RIGHT:
    case KEY_OUTER_RIGHT_FAST: step = 10; break;
    default: return course;
    }
    // The remainder keeps the sign of a negative sum: 355 + 10 gives 5, while 0 - 1 gives -1 and
    // then 359.
    const int32_t c = (course + step) % 360;
    return static_cast<int16_t>(c < 0 ? c + 360 : c);
}

DirectHold directHoldKnob(const DirectHold& hold, uint8_t key)
{
    DirectHold h = hold;
    // These range tests rely on each knob's four key codes being contiguous, from left to right
    // fast.
    const bool outer = key >= KEY_OUTER_LEFT && key <= KEY_OUTER_RIGHT_FAST;
    const bool inner = key >= KEY_INNER_LEFT && key <= KEY_INNER_RIGHT_FAST;
    const bool up = key == KEY_OUTER_RIGHT || key == KEY_OUTER_RIGHT_FAST || key == KEY_INNER_RIGHT ||
                    key == KEY_INNER_RIGHT_FAST;
    if (outer) {
        h.field = std::clamp(h.field + (up ? 1 : -1), 0, kDirectHoldFields - 1);
        return h;
    }
    if (!inner) return h;
    const int32_t delta = up ? 1 : -1;
    switch (h.field) {
    // Two-way fields toggle whichever way the knob turns.
    case 0: h.left = h.left ? 0 : 1; break;
    case 7: h.timed = h.timed ? 0 : 1; break;
    case 1:
    case 2:
    case 3: {
        // One digit steps alone (no carry); the hundreds stop at 3 and a course beyond 359 is 359.
        const int32_t weight = h.field == 1 ? 100 : h.field == 2 ? 10 : 1;
        const int32_t limit = h.field == 1 ? 3 : 9;
        const int32_t digit = (h.course / weight) % 10;
        const int32_t next = std::clamp(digit + delta, 0, limit);
        // Only the chosen digit's weight is added: 275 with the hundreds turned up becomes 375,
        // which the next line holds at 359.
        const int32_t course = h.course + (next - digit) * weight;
        h.course = static_cast<int16_t>(std::min(course, 359));
        break;
    }
    case 4:
    case 5:
    case 6: {
        // Tens, units, tenths of the length: a digit moves only while it stays within 0..9.
        const int32_t weight = h.field == 4 ? 100 : h.field == 5 ? 10 : 1;
        const int32_t digit = (h.tenths / weight) % 10;
        if (digit + delta >= 0 && digit + delta <= 9) h.tenths += delta * weight;
        break;
    }
    default: break;
    }
    return h;
}

void directTakeVariation()
{
    DirectPage& p = directPage();
    int16_t variation = 0;
    const uint32_t key = p.target.key;
    const int32_t status = MagVarGet(p.target.lat, p.target.lon, key ? &key : nullptr, 1, variation);
    p.variation = variation;
    p.trueReference = status < 0 ? 1 : 0;
}

void directCourseSetup(bool to)
{
    DirectPage& p = directPage();
    p.menu = DIRECT_MENU_HIDDEN;
    menuHide();
    // Must precede the course calculation, which reads the bearing stored here.
    previewAroundTarget(p);
    if (to) {
        p.course = directCourseTo(p.variation, p.bearing);
    } else {
        // Replaces only the leg length; the preview scale still follows the actual distance.
        p.distance = kCourseFromDistanceNm;
        p.course = directCourseFrom(p.variation, p.bearing, p.gps.trueTrack / 10.0, p.gps.trackValid != 0);
    }
    p.source = to ? DIRECT_SRC_COURSE_TO : DIRECT_SRC_COURSE_FROM;
    directRedraw();
}

void directHoldSetup()
{
    DirectPage& p = directPage();
    const int32_t guidance = GetCommonData(CDTS_NAV_INFO, CDTS_DEST_DIRECT);
    int16_t course = 0;
    int32_t targetRow = -1;
    if (p.planHasLegs) {
        const uint8_t leg = FindWaypointInActiveFp(p.target);
        if (leg != kNone) {
            uint8_t count = 0, revision = kNone;
            targetRow = GetFpLegList(FLIGHT_ACT, p.lookup, &count, &revision, leg, 1, 1, 1, 1);
            if (targetRow >= count) targetRow = -1;
        }
    }
    // The row test comes first so that -1 never indexes the listing. Angles are in tenths of a
    // degree: 1234 gives course 123.
    if (targetRow > 1 && p.lookup[targetRow].angle1 >= 0) {
        course = static_cast<int16_t>(p.lookup[targetRow].angle1 / 10);
    } else if (guidance && p.navInfo.bearingValid) {
        course = static_cast<int16_t>(p.navInfo.bearingMagnetic / 10);
    }
    p.menu = DIRECT_MENU_HIDDEN;
    menuHide();
    p.source = DIRECT_SRC_HOLD;
    p.hold = DirectHold{};
    p.hold.course = static_cast<int16_t>(std::clamp<int32_t>(course, 0, 359));
    p.hold.field = 1;
    p.hold.left = 0;
    // Legs start timed only with a fresh, valid fix, otherwise by distance; the length of 10
    // tenths means 1.0 of either unit.
    p.hold.timed = p.gpsFresh && p.gps.fixValid ? 1 : 0;
    p.hold.tenths = 10;
    previewAroundTarget(p);
    directRedraw();
}
