// The generator's geometry checks (see navdb_checks.h): each procedure is walked as the unit
// joins its chains (a departure's runway legs, common route and transition; an arrival's
// transition, common route and runway legs; an approach's transition and final), every leg whose
// codes place something is measured against the fixes, and every miss is told once.
#include "navdb_checks.h"

#include <cmath>
#include <cstdio>
#include <set>

#include "geo.h"

using nlohmann::json;

namespace {

struct Point {
    double lat = 0.0;
    double lon = 0.0;
};

// ---- geodesy on the WGS-84 ellipsoid -------------------------------------------------------------

double distanceNm(const Point& a, const Point& b)
{
    double d = 0.0, brg = 0.0;
    GeoVincentyInverse(a.lat, a.lon, b.lat, b.lon, d, brg);
    return d;
}

// Initial true bearing from a to b, degrees 0..360.
double bearingDeg(const Point& a, const Point& b)
{
    double d = 0.0, brg = 0.0;
    GeoVincentyInverse(a.lat, a.lon, b.lat, b.lon, d, brg);
    return brg * kDegreesPerRadian;
}

// The true course arriving at b from a (the reverse of the bearing from b to a).
double arrivingDeg(const Point& a, const Point& b) { return std::fmod(bearingDeg(b, a) + 180.0, 360.0); }

Point destination(const Point& from, double bearingDegrees, double nm)
{
    double back = 0.0;
    Point p;
    GeoDirect(from.lat, from.lon, GeoArcFromNm(nm), std::fmod(bearingDegrees + 720.0, 360.0) * kRadiansPerDegree, back, p.lat, p.lon);
    return p;
}

// a - b folded into -180..180.
double angleDiff(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    return d;
}

double norm360(double a)
{
    a = std::fmod(a, 360.0);
    return a < 0.0 ? a + 360.0 : a;
}

// A message part with up to three numbers, as long as the numbers make it: the text is measured
// first and written whole into a string of that size, so no number is ever cut off.
std::string fmt(const char* format, double a, double b = 0.0, double c = 0.0)
{
    const int n = std::snprintf(nullptr, 0, format, a, b, c);
    if (n <= 0) return std::string();
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, a, b, c);
    text.resize(static_cast<size_t>(n));
    return text;
}

// ---- the airport and its legs ----------------------------------------------------------------------

std::string text(const json& j, const char* key)
{
    return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

// The member `key` of an object, or an empty array when there is none (the build has refused a
// source whose procedures are not laid out as it needs before it checks them).
const json& member(const json& j, const char* key)
{
    static const json kNone = json::array();
    if (!j.is_object()) return kNone;
    const auto it = j.find(key);
    return it == j.end() ? kNone : *it;
}

std::optional<double> number(const json& j, const char* key)
{
    if (!j.contains(key) || !j[key].is_number()) return std::nullopt;
    return j[key].get<double>();
}

// One leg of a walked procedure: where it comes from, for the messages.
struct Step {
    const json* leg;
    std::string chain;        // "final", "transition SUMMA", "runway 34R", "common route"
    size_t index;             // 1-based within its chain
    bool joinsChain = false;  // an IF starting a chain that follows another
};

class AirportChecks {
public:
    AirportChecks(const json& airport, const NavdbFixLookup& fixes) : a_(airport), fixes_(fixes)
    {
        ident_ = text(a_, "ident");
        variation_ = navdbDegreesEast(member(a_, "variation"));
    }

    // Every procedure of the airport walked; the misses found, each once.
    std::vector<std::string> procedures()
    {
        for (const json& d : member(a_, "departures")) departure(d);
        for (const json& r : member(a_, "arrivals")) arrival(r);
        for (const json& p : member(a_, "approaches")) approach(p);
        return misses_;
    }

private:
    const json& a_;
    const NavdbFixLookup& fixes_;
    std::string ident_;
    double variation_ = 0.0;
    std::string procedure_;
    // The largest turn at an approach transition's fix without a course reversal coded there (none
    // outside approaches): 90 degrees on an RNAV approach, 120 on one flown on ground-based aids.
    std::optional<double> turnLimit_;
    std::set<std::string> told_;
    std::vector<std::string> misses_;

    using Chain = std::pair<std::string, const json*>;   // name, legs

    void departure(const json& d) { terminal(d, "departure ", true); }
    void arrival(const json& r) { terminal(r, "arrival ", false); }

    // Every route through a departure (runway, common route, transition) or an arrival
    // (transition, common route, runway), each walked as it is flown.
    void terminal(const json& proc, const std::string& kind, bool runwayFirst)
    {
        procedure_ = kind + text(proc, "ident");
        turnLimit_.reset();
        std::vector<Chain> runways, transitions;
        for (const json& r : member(proc, "runways")) runways.push_back({"runway " + text(r, "runway"), &member(r, "legs")});
        for (const json& t : member(proc, "transitions"))
            transitions.push_back({"transition " + text(t, "name"), &member(t, "legs")});
        const Chain common = {"common route", &member(proc, "common")};
        if (runways.empty()) runways.push_back({"", nullptr});
        if (transitions.empty()) transitions.push_back({"", nullptr});
        const std::vector<Chain>& first = runwayFirst ? runways : transitions;
        const std::vector<Chain>& last = runwayFirst ? transitions : runways;
        for (const Chain& f : first)
            for (const Chain& l : last) walk({f, common, l});
    }

    void approach(const json& p)
    {
        const std::string type = text(p, "type");
        std::string name;
        if (type == "ils") name = "ILS";
        else if (type == "loc") name = "LOC";
        else if (type == "locbc") name = "LOC BC";
        else if (type == "vor") name = p.value("dme", false) ? "VOR/DME" : "VOR";
        else if (type == "ndb") name = p.value("dme", false) ? "NDB/DME" : "NDB";
        else if (type == "rnav") name = p.value("gps", false) ? "RNAV (GPS)" : "RNAV";
        else {
            name = type;
            for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
        if (!text(p, "letter").empty()) name += " " + text(p, "letter");
        if (!text(p, "runway").empty()) name += " " + text(p, "runway");
        procedure_ = name;
        turnLimit_ = type == "rnav" ? 90.0 : 120.0;
        const Chain fin = {"final", &member(p, "final")};
        walk({fin});
        for (const json& t : member(p, "transitions")) walk({{"transition " + text(t, "name"), &member(t, "legs")}, fin});
        finalCourse(member(p, "final"));
    }

    void miss(const Step& s, const std::string& what)
    {
        std::string line = ident_ + " " + procedure_ + " " + s.chain + " leg " + std::to_string(s.index) + " (" + text(*s.leg, "pt") + "): " + what;
        if (told_.insert(line).second) misses_.push_back(line);
    }

    std::optional<Point> fixPoint(const std::string& ref, std::optional<double>* declination = nullptr) const
    {
        if (ref.empty()) return std::nullopt;
        const std::optional<NavdbCheckFix> f = fixes_(ref);
        if (!f) return std::nullopt;
        if (declination) *declination = f->declinationEast;
        return Point{f->lat, f->lon};
    }

    static std::string identOf(const std::string& ref)
    {
        const size_t colon = ref.find(':');
        return colon == std::string::npos ? ref : ref.substr(colon + 1);
    }

    // The runway end named "16L" and the true course along the runway from it.
    std::optional<Point> threshold(const std::string& name) const
    {
        for (const json& r : member(a_, "runways")) {
            const json& ends = member(r, "ends");
            if (!ends.is_array() || ends.size() != 2) continue;
            int end = text(r, "first") == name ? 0 : text(r, "second") == name ? 1 : -1;
            if (end < 0) continue;
            const json& p = ends[static_cast<size_t>(end)];
            if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number()) return std::nullopt;
            return Point{p[0].get<double>(), p[1].get<double>()};
        }
        return std::nullopt;
    }

    // Degrees east that the unit adds to the leg's magnetic course: none for a true course, the
    // airport's for a localiser, the VOR's declination for a VOR navaid, else the airport's.
    double legVariation(const json& leg) const
    {
        if (leg.value("course_true", false)) return 0.0;
        if (leg.contains("loc")) return variation_;
        std::optional<double> decl;
        if (leg.contains("navaid") && fixPoint(text(leg, "navaid"), &decl) && decl) return *decl;
        return variation_;
    }

    std::optional<double> trueCourse(const json& leg) const
    {
        const std::optional<double> c = number(leg, "course");
        if (!c) return std::nullopt;
        return norm360(*c + legVariation(leg));
    }

    // Where a leg ends, when its codes put the end at a fix or a runway end.
    std::optional<Point> endOf(const json& leg) const
    {
        const std::string pt = text(leg, "pt");
        if (pt != "IF" && pt != "TF" && pt != "CF" && pt != "DF" && pt != "AF" && pt != "RF" && pt != "HF" && pt != "HA" && pt != "HM")
            return std::nullopt;
        return leg.contains("runway") ? threshold(text(leg, "runway")) : fixPoint(text(leg, "fix"));
    }

    // ---- one walk through joined chains ----------------------------------------------------------

    void walk(const std::vector<Chain>& chains)
    {
        std::vector<Step> steps;
        for (const Chain& c : chains) {
            if (!c.second || !c.second->is_array()) continue;
            for (size_t i = 0; i < c.second->size(); ++i)
                steps.push_back({&(*c.second)[i], c.first, i + 1, i == 0 && !steps.empty() && text((*c.second)[i], "pt") == "IF"});
        }
        std::vector<std::optional<Point>> ends(steps.size());
        std::vector<std::optional<double>> tracks(steps.size());   // true track at each leg's end
        // Where each leg ends as far as the checks can place it: its fix, or the DME distance a
        // course or heading to a DME distance reaches (where an intercept after it starts).
        std::vector<std::optional<Point>> reached(steps.size());
        for (size_t i = 0; i < steps.size(); ++i) {
            const json& leg = *steps[i].leg;
            const std::string pt = text(leg, "pt");
            ends[i] = endOf(leg);
            reached[i] = ends[i];
            if ((pt == "VD" || pt == "CD") && i > 0 && reached[i - 1]) reached[i] = toDme(leg, *reached[i - 1]);
            if ((pt == "VI" || pt == "CI" || pt == "VR" || pt == "CR") && i > 0 && reached[i - 1]) meets(steps, i, *reached[i - 1]);
            // A chain's first IF at the fix where the chain before ended passes on that leg's track.
            if (steps[i].joinsChain && i > 0 && ends[i - 1] && ends[i] && distanceNm(*ends[i - 1], *ends[i]) <= kNavdbCheckNm) {
                tracks[i] = tracks[i - 1];
                continue;
            }
            std::optional<Point> from;
            if (i > 0) from = ends[i - 1];
            if (pt == "AF") tracks[i] = arc(steps[i], from);
            else if (pt == "RF") tracks[i] = radiusToFix(steps, i, from, i > 0 ? tracks[i - 1] : std::nullopt);
            else if (pt == "CF") tracks[i] = courseToFix(steps[i], from, ends[i]);
            else if (pt == "TF" && from && ends[i] && distanceNm(*from, *ends[i]) > kNavdbCheckNm) tracks[i] = arrivingDeg(*from, *ends[i]);
            if (pt != "AF" && pt != "RF") radialFix(steps[i]);
            if (pt == "VI" || pt == "CI") intercept(steps, i);
        }
        for (size_t i = 0; i < steps.size(); ++i) transitionTurn(steps, ends, tracks, i);
    }

    // The turn at the end of an approach transition's leg onto the leg after it (past the IF that
    // starts the final): charts keep it within the limit unless a course reversal (a procedure
    // turn or a hold) is coded at the fix, which turns the aircraft round on its own legs. A larger
    // fly-by turn swings the aircraft wide of the course after it, across the final.
    void transitionTurn(const std::vector<Step>& steps, const std::vector<std::optional<Point>>& ends,
                        const std::vector<std::optional<double>>& tracks, size_t i)
    {
        if (!turnLimit_ || steps[i].chain.rfind("transition ", 0) != 0 || !tracks[i] || !ends[i]) return;
        size_t n = i + 1;
        if (n < steps.size() && steps[n].joinsChain) ++n;
        if (n >= steps.size()) return;
        // A course reversal's own legs have no course to join here (startCourse gives none).
        const std::optional<double> next = startCourse(steps, n, ends[n - 1]);
        if (!next) return;
        // A turn direction coded on the leg after the fix is flown that way, however far round.
        const std::string turn = text(*steps[n].leg, "turn");
        const double by = turn == "R" ? norm360(*next - *tracks[i]) : turn == "L" ? norm360(*tracks[i] - *next)
                                                                              : std::fabs(angleDiff(*next, *tracks[i]));
        if (by <= *turnLimit_ + 1e-9) return;
        const json& leg = *steps[i].leg;
        const std::string at = leg.contains("runway") ? "RW" + text(leg, "runway") : identOf(text(leg, "fix"));
        miss(steps[i], at + fmt(": a turn of %.1f from %.1f onto %.1f (true)", by, *tracks[i], *next) +
                           fmt(", more than %.0f with no course reversal (PI, HF, HA, HM) coded there", *turnLimit_));
    }

    // The course a leg starts on, where its codes give one (for the turn onto it).
    std::optional<double> startCourse(const std::vector<Step>& steps, size_t i, const std::optional<Point>& from) const
    {
        const json& leg = *steps[i].leg;
        const std::string pt = text(leg, "pt");
        if (pt == "CF") return trueCourse(leg);
        if (pt == "TF") {
            const std::optional<Point> to = endOf(leg);
            if (from && to && distanceNm(*from, *to) > kNavdbCheckNm) return bearingDeg(*from, *to);
        }
        if (pt == "RF" && from) {
            const std::optional<Point> centre = fixPoint(text(leg, "ref_fix"));
            if (centre) return tangent(*from, *centre, text(leg, "turn"));
        }
        return std::nullopt;
    }

    // The track along a circle round `centre` at `at`, turning "L" or "R".
    static double tangent(const Point& at, const Point& centre, const std::string& turn)
    {
        return norm360(bearingDeg(at, centre) + (turn == "L" ? 90.0 : -90.0));
    }

    // The arc's checks; the track along it at its end.
    std::optional<double> arc(const Step& s, const std::optional<Point>& from)
    {
        const json& leg = *s.leg;
        std::optional<double> decl;
        const std::optional<Point> navaid = fixPoint(text(leg, "navaid"), &decl);
        const std::optional<double> dme = number(leg, "dme_nm"), radial = number(leg, "radial");
        const std::optional<Point> to = endOf(leg);
        const std::string nav = identOf(text(leg, "navaid"));
        if (!navaid || !dme) {
            miss(s, "a DME arc needs its navaid and its DME distance");
            return std::nullopt;
        }
        if (from) {
            const double d = distanceNm(*navaid, *from);
            if (std::fabs(d - *dme) > kNavdbCheckNm) miss(s, fmt("starts %.2f nm from ", d) + nav + fmt(", coded %.2f", *dme));
        }
        if (!to) return std::nullopt;
        const double d = distanceNm(*navaid, *to);
        if (std::fabs(d - *dme) > kNavdbCheckNm) miss(s, fmt("ends %.2f nm from ", d) + nav + fmt(", coded %.2f", *dme));
        if (radial) {
            const double on = norm360(bearingDeg(*navaid, *to) - legVariation(leg));
            if (std::fabs(angleDiff(on, *radial)) > kNavdbCheckDegrees) miss(s, fmt("ends on radial %.1f of ", on) + nav + fmt(", coded %.1f", *radial));
        }
        const std::string turn = text(leg, "turn");
        if (turn != "L" && turn != "R") return std::nullopt;
        return tangent(*to, *navaid, turn);
    }

    std::optional<double> radiusToFix(const std::vector<Step>& steps, size_t i, const std::optional<Point>& from, const std::optional<double>& before)
    {
        const Step& s = steps[i];
        const json& leg = *s.leg;
        const std::optional<Point> centre = fixPoint(text(leg, "ref_fix")), to = endOf(leg);
        const std::string turn = text(leg, "turn"), c = identOf(text(leg, "ref_fix"));
        if (!centre || (turn != "L" && turn != "R")) {
            miss(s, "a radius-to-fix leg needs its centre (ref_fix) and its turn");
            return std::nullopt;
        }
        if (!to) return std::nullopt;
        const double r2 = distanceNm(*centre, *to);
        const double endTrack = tangent(*to, *centre, turn);
        if (from) {
            const double r1 = distanceNm(*centre, *from);
            if (std::fabs(r1 - r2) > kNavdbCheckNm) miss(s, fmt("starts %.2f and ends %.2f nm from ", r1, r2) + c + " (two radii)");
            const double startTrack = tangent(*from, *centre, turn);
            // An RF leg carries the magnetic course it starts on in the record's radial word (the
            // source's "radial"); the unit takes its courses from the centre, so the coded start
            // must be the circle's tangent there.
            const std::optional<double> coded = number(leg, "radial");
            if (coded) {
                const double t = norm360(*coded + legVariation(leg));
                if (std::fabs(angleDiff(t, startTrack)) > kNavdbCheckDegrees)
                    miss(s, fmt("coded to start on %.1f, its circle starts on %.1f", *coded, norm360(startTrack - legVariation(leg))));
            }
            if (before && std::fabs(angleDiff(*before, startTrack)) > kNavdbCheckDegrees)
                miss(s, fmt("starts on a track of %.1f, %.1f from the track %.1f before it (true)", startTrack, std::fabs(angleDiff(*before, startTrack)), *before));
        }
        // The leg after it (past an IF joining the next chain) starts along the circle's end.
        size_t n = i + 1;
        if (n < steps.size() && steps[n].joinsChain) ++n;
        if (n < steps.size()) {
            const std::optional<double> next = startCourse(steps, n, to);
            if (next && std::fabs(angleDiff(*next, endTrack)) > kNavdbCheckDegrees)
                miss(s, fmt("ends on a track of %.1f, %.1f from the course %.1f that follows (true)", endTrack, std::fabs(angleDiff(*next, endTrack)), *next));
        }
        return endTrack;
    }

    std::optional<double> courseToFix(const Step& s, const std::optional<Point>& from, const std::optional<Point>& to)
    {
        const json& leg = *s.leg;
        const std::optional<double> course = trueCourse(leg);
        const std::optional<double> length = number(leg, "length_nm");
        if (!to || !from) return course;
        const double d = distanceNm(*from, *to);
        // A length that rounds to 0.0 nm is none (the unit takes 30 nm; the build warns of it).
        if (length && *length >= 0.05 && std::fabs(*length - d) > kNavdbCheckNm) miss(s, fmt("coded %.1f nm long, its fixes are %.2f nm apart", *length, d));
        if (course && d > kNavdbCheckNm) {
            const double track = arrivingDeg(*from, *to);
            if (std::fabs(angleDiff(track, *course)) > kNavdbCheckDegrees) {
                const double v = legVariation(leg);
                miss(s, fmt("coded course %.1f, its fixes lie on %.1f (%.1f true)", *number(leg, "course"), norm360(track - v), track));
            }
        }
        return course;
    }

    // A fix coded by a navaid's radial and DME distance lies where they put it.
    void radialFix(const Step& s)
    {
        const json& leg = *s.leg;
        if (!leg.contains("fix") || !leg.contains("navaid")) return;
        const std::optional<double> dme = number(leg, "dme_nm"), radial = number(leg, "radial");
        if (!dme && !radial) return;
        std::optional<double> decl;
        // Only where the leg ends at its fix: a from-fix leg's distance or radial ends it elsewhere.
        const std::optional<Point> navaid = fixPoint(text(leg, "navaid"), &decl), at = endOf(leg);
        if (!navaid || !at) return;
        const std::string nav = identOf(text(leg, "navaid")), name = identOf(text(leg, "fix"));
        const double v = decl ? *decl : legVariation(leg);
        const double d = distanceNm(*navaid, *at);
        const double on = d > kNavdbCheckNm ? norm360(bearingDeg(*navaid, *at) - v) : 0.0;
        if (dme && radial) {
            const Point coded = destination(*navaid, *radial + v, *dme);
            const double off = distanceNm(coded, *at);
            if (off > kNavdbCheckNm)
                miss(s, name + fmt(" lies %.2f nm from where ", off) + nav + fmt(" radial %.1f at %.2f nm puts it", *radial, *dme) +
                            fmt(" (on radial %.1f at %.2f nm)", on, d));
        } else if (dme) {
            if (std::fabs(d - *dme) > kNavdbCheckNm) miss(s, name + fmt(" lies %.2f nm from ", d) + nav + fmt(", coded %.2f", *dme));
        } else if (d > kNavdbCheckNm && std::fabs(angleDiff(on, *radial)) > kNavdbCheckDegrees) {
            miss(s, name + fmt(" lies on radial %.1f of ", on) + nav + fmt(", coded %.1f", *radial));
        }
    }

    // An intercept leg ends where the aircraft meets the next leg's course: that leg must have one
    // (past an IF joining the next chain: vectors to a final's course).
    void intercept(const std::vector<Step>& steps, size_t i)
    {
        size_t n = i + 1;
        if (n < steps.size() && steps[n].joinsChain) ++n;
        if (n >= steps.size()) {
            miss(steps[i], "an intercept leg ends the procedure: no course to intercept");
            return;
        }
        const std::string next = text(*steps[n].leg, "pt");
        static const std::set<std::string> kCourses = {"AF", "CF", "FA", "FC", "FD", "FM"};
        if (!kCourses.count(next)) miss(steps[i], "followed by a " + next + " leg, which has no course to intercept");
    }

    // Where a course or heading from `from` first reaches the leg's DME distance from its navaid,
    // within kNavdbInterceptNm; nullopt when it does not.
    std::optional<Point> toDme(const json& leg, const Point& from) const
    {
        const std::optional<Point> navaid = fixPoint(text(leg, "navaid"));
        const std::optional<double> course = trueCourse(leg), dme = number(leg, "dme_nm");
        if (!navaid || !course || !dme) return std::nullopt;
        constexpr double kStep = 0.05;
        double before = distanceNm(*navaid, from) - *dme;
        for (double s = kStep; s <= kNavdbInterceptNm; s += kStep) {
            const Point p = destination(from, *course, s);
            const double off = distanceNm(*navaid, p) - *dme;
            if ((before < 0.0) != (off < 0.0) || off == 0.0) return destination(from, *course, s - kStep * off / (off - before));
            before = off;
        }
        return std::nullopt;
    }

    // An intercept leg (VI, CI) or a leg to a radial (VR, CR) ends where its course from `start`
    // meets the next leg's course or the radial: ahead, within kNavdbInterceptNm, on the radial's
    // side of its navaid. Measured in a plane round `start`, each point placed at its WGS-84
    // distance and bearing from it.
    void meets(const std::vector<Step>& steps, size_t i, const Point& start)
    {
        const json& leg = *steps[i].leg;
        const std::string pt = text(leg, "pt");
        const std::optional<double> course = trueCourse(leg);
        if (!course) return;
        std::optional<Point> origin;   // the line's point: the radial's navaid, or the next leg's fix
        std::optional<double> along;   // the line's true course there
        std::string what;
        bool halfLine = false;         // a radial runs out from its navaid only
        if (pt == "VR" || pt == "CR") {
            std::optional<double> decl;
            origin = fixPoint(text(leg, "navaid"), &decl);
            const std::optional<double> radial = number(leg, "radial");
            if (!origin || !radial) return;
            along = norm360(*radial + (decl ? *decl : variation_));
            what = fmt("radial %.1f of ", *radial) + identOf(text(leg, "navaid"));
            halfLine = true;
        } else {
            size_t n = i + 1;
            if (n < steps.size() && steps[n].joinsChain) ++n;
            if (n >= steps.size()) return;
            const json& next = *steps[n].leg;
            static const std::set<std::string> kLines = {"CF", "FA", "FC", "FD", "FM"};
            if (!kLines.count(text(next, "pt"))) return;   // an arc, or no course (told above)
            origin = fixPoint(text(next, "fix"));
            along = trueCourse(next);
            if (!origin || !along) return;
            what = fmt("the course %.1f ", *number(next, "course")) + (text(next, "pt") == "CF" ? "to " : "from ") + identOf(text(next, "fix"));
        }
        // Plane coordinates round the start: x east, y north, nm.
        const auto place = [&start](const Point& p) {
            const double d = distanceNm(start, p), b = d > 1e-9 ? bearingDeg(start, p) * kRadiansPerDegree : 0.0;
            return std::pair<double, double>{d * std::sin(b), d * std::cos(b)};
        };
        constexpr double kReach = 10.0;   // nm along the line to take its direction by
        const auto o = place(*origin);
        const auto g = place(destination(*origin, *along, kReach));
        const double lx = (g.first - o.first) / kReach, ly = (g.second - o.second) / kReach;
        const double ux = std::sin(*course * kRadiansPerDegree), uy = std::cos(*course * kRadiansPerDegree);
        const double cross = ux * ly - uy * lx;   // sine of the angle between the two
        const double off = o.first * ly - o.second * lx;   // the start's distance off the line, signed as `cross`
        const std::string head = fmt(pt[0] == 'V' ? "heading %.1f (%.1f true) " : "course %.1f (%.1f true) ", *number(leg, "course"), *course) +
                                 "never meets " + what;
        if (std::fabs(cross) < std::sin(kNavdbCheckDegrees * kRadiansPerDegree)) {
            if (std::fabs(off) > kNavdbCheckNm) miss(steps[i], head + fmt(": it runs parallel to it, %.2f nm off where the leg starts", std::fabs(off)));
            return;
        }
        const double s = off / cross;                                          // along the course
        const double t = (o.first * uy - o.second * ux) / cross;              // along the line from its origin
        if (s < -kNavdbCheckNm) {
            miss(steps[i], head + fmt(": the two meet %.2f nm behind where the leg starts", -s));
        } else if (halfLine && t < -kNavdbCheckNm) {
            miss(steps[i], head + fmt(": it crosses the reciprocal %.2f nm beyond ", -t) + identOf(text(leg, "navaid")));
        } else if (s > kNavdbInterceptNm) {
            miss(steps[i], head + fmt(": the two meet %.1f nm ahead, more than %.0f", s, kNavdbInterceptNm));
        }
    }

    // The final approach: its missed-approach point's course through its end is the final course's
    // line. The final approach fix (flagged, else the fix before the missed-approach point) lies on
    // it, before the missed-approach point; the intermediate segment from the fix before it joins
    // the final course at that fix within kNavdbIntermediateDegrees, as charts allow. The unit
    // takes the final as joined when the bearing to the final approach fix and the track are
    // within 45 degrees of the final course, so it flies such a join.
    void finalCourse(const json& legs)
    {
        if (!legs.is_array()) return;
        size_t map = legs.size();
        for (size_t i = 0; i < legs.size(); ++i)
            if (legs[i].value("map", false)) {
                map = i;
                break;
            }
        if (map == legs.size() || map == 0) return;
        const json& leg = legs[map];
        const std::optional<Point> end = endOf(leg), before = endOf(legs[map - 1]);
        if (!end) return;
        std::optional<double> course = text(leg, "pt") == "CF" ? trueCourse(leg) : std::nullopt;
        if (!course && before && distanceNm(*before, *end) > kNavdbCheckNm) course = arrivingDeg(*before, *end);
        if (!course) return;
        const std::string into = leg.contains("runway") ? "RW" + text(leg, "runway") : identOf(text(leg, "fix"));
        const double shown = number(leg, "course") ? *number(leg, "course") : norm360(*course - legVariation(leg));   // as coded or charted
        const std::string finalText = fmt(" (%.1f into ", shown) + into + ")";
        const auto isFix = [&](size_t i) {
            const std::string pt = text(legs[i], "pt");
            return pt == "IF" || pt == "CF" || pt == "TF";
        };
        size_t faf = map;
        for (size_t i = 0; i < map; ++i)
            if (legs[i].value("faf", false)) faf = i;
        if (faf == map) faf = isFix(map - 1) ? map - 1 : map;
        if (faf == map) return;
        const std::optional<Point> fafAt = endOf(legs[faf]);
        if (!fafAt) return;
        const std::string fafName = identOf(text(legs[faf], "fix"));
        const double d = distanceNm(*end, *fafAt);
        if (d > kNavdbCheckNm) {
            const double off = angleDiff(bearingDeg(*end, *fafAt), *course + 180.0);
            const double across = d * std::sin(off * kRadiansPerDegree), along = d * std::cos(off * kRadiansPerDegree);
            const Step s{&legs[faf], "final", faf + 1};
            if (std::fabs(across) > kNavdbCheckNm) miss(s, fafName + fmt(" lies %.2f nm off the final course", std::fabs(across)) + finalText);
            if (along < 0.0) miss(s, fafName + fmt(" lies %.2f nm beyond the missed-approach point on the final course", -along) + finalText);
        }
        if (faf == 0 || !isFix(faf - 1)) return;
        const std::optional<Point> ifAt = endOf(legs[faf - 1]);
        if (!ifAt || distanceNm(*ifAt, *fafAt) <= kNavdbCheckNm) return;
        const double join = std::fabs(angleDiff(arrivingDeg(*ifAt, *fafAt), *course));
        if (join > kNavdbIntermediateDegrees)
            miss({&legs[faf - 1], "final", faf}, identOf(text(legs[faf - 1], "fix")) + fmt(" joins the final course %.1f off it at ", join) + fafName +
                                                      fmt(", more than %.0f", kNavdbIntermediateDegrees) + finalText);
    }
};

}  // namespace

double navdbDegreesEast(const json& v)
{
    if (!v.is_object()) return 0.0;
    const std::string kind = text(v, "kind");
    const double tenths = number(v, "tenths").value_or(0.0);
    return kind == "E" ? tenths / 10.0 : kind == "W" ? -tenths / 10.0 : 0.0;
}

std::vector<std::string> navdbCheckAirport(const json& airport, const NavdbFixLookup& fixes)
{
    AirportChecks c(airport, fixes);
    return c.procedures();
}
