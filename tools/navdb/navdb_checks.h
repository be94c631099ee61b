// The generator's geometry checks: every procedure of a database must be drawn as its codes say,
// as charts are, before it is written. The unit flies the codes (a DME arc at its coded distance, a
// course-to-fix leg on its coded course and length, a radius-to-fix leg round its centre); fixes
// placed elsewhere make it join an arc miles off, turn steeply at a final approach fix or overshoot.
//
// Checked, within kNavdbCheckNm and kNavdbCheckDegrees, positions on the WGS-84 ellipsoid and
// magnetic courses made true with the variation the unit uses (a leg's VOR's declination where the
// leg names one as its navaid, the airport's where it names a localiser or nothing, none for a
// true course):
//   - a DME arc (AF) starts and ends at its DME distance from its navaid and ends on its radial;
//   - a radius-to-fix leg (RF) starts and ends on one circle round its centre, tangent to its coded
//     start course, to the leg before it and to the leg after it;
//   - a fix coded by a navaid's radial and distance lies where they put it;
//   - a course-to-fix leg's course and length agree with the fix before it;
//   - an approach's final approach fix lies on its final course's line (the missed-approach
//     point's course through its end), before the missed-approach point, and the intermediate
//     segment joins the final course there within kNavdbIntermediateDegrees;
//   - an approach transition turns at its fixes by at most 90 degrees (RNAV) or 120 (ground-based
//     aids) unless a course reversal is coded at the fix;
//   - an intercept leg (VI, CI) is followed by a leg with a course to intercept;
//   - an intercept leg (VI, CI) or a leg to a radial (VR, CR), from where it starts (a fix, or the
//     DME distance a VD/CD leg before it ends at), meets the course or radial ahead, within
//     kNavdbInterceptNm: a course that diverges from it, meets it only behind or only on the
//     reciprocal beyond the navaid is never ended in flight.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

constexpr double kNavdbCheckNm = 0.1;
constexpr double kNavdbCheckDegrees = 3.0;
// The largest angle at which an intermediate segment may join the final course (as charts allow).
constexpr double kNavdbIntermediateDegrees = 30.0;
// The farthest an intercept or a radial may lie ahead of where the leg starts along its course.
constexpr double kNavdbInterceptNm = 60.0;

// A waypoint as the checks see it: its position (degrees, as stored) and, for a VOR, its
// declination (degrees east).
struct NavdbCheckFix {
    double lat = 0.0;
    double lon = 0.0;
    std::optional<double> declinationEast;
};

// Finds a waypoint by its source reference ("vor:SEA"); nullopt when there is none.
using NavdbFixLookup = std::function<std::optional<NavdbCheckFix>(const std::string& ref)>;

// Degrees east of a variation or declination source ({"kind": "E", "tenths": 200}; any other kind,
// or none, is 0).
double navdbDegreesEast(const nlohmann::json& source);

// The misses of every procedure of one airport (a merged source with its variation and runway end
// points filled in): one line each, naming the airport, the procedure, the transition or runway,
// the leg and the miss. Empty when every procedure is drawn as its codes say.
std::vector<std::string> navdbCheckAirport(const nlohmann::json& airport, const NavdbFixLookup& fixes);
