// The sample database's regions: every facility of its three sources bears the region code and
// region mask of the state or province it stands in, as the coarse outlines of
// data/navdb/borders.json tell it; nearer to a border than the outlines can tell, a table below
// says. The airports (their states from the OurAirports data) check the outlines at the same time.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

struct LatLon {
    double lat, lon;
};

struct Region {
    std::string code;
    int mask;
    std::vector<LatLon> outline;
};

struct Area {
    std::string name;
    double withinKm;   // nearer to an edge, the outlines cannot tell the side
    std::vector<Region> regions;
};

json readSource(const std::string& relative)
{
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/" + relative);
    return json::parse(in);
}

std::vector<Area> sampleAreas()
{
    std::vector<Area> areas;
    const json borders = readSource("data/navdb/borders.json");
    for (const json& a : borders.at("areas")) {
        Area area{a.at("name").get<std::string>(), a.at("within_km").get<double>(), {}};
        for (const json& r : a.at("regions")) {
            Region region{r.at("region").get<std::string>(), r.at("mask").get<int>(), {}};
            for (const json& p : r.at("outline")) region.outline.push_back({p.at(0).get<double>(), p.at(1).get<double>()});
            area.regions.push_back(region);
        }
        areas.push_back(area);
    }
    return areas;
}

// Whether `p` lies inside the closed outline: a line from it towards the south crosses an odd
// count of its edges.
bool inside(const LatLon& p, const std::vector<LatLon>& outline)
{
    bool crossed = false;
    for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
        const LatLon& a = outline[i];
        const LatLon& b = outline[j];
        if ((a.lon > p.lon) != (b.lon > p.lon) && p.lat < a.lat + (p.lon - a.lon) * (b.lat - a.lat) / (b.lon - a.lon))
            crossed = !crossed;
    }
    return crossed;
}

// Kilometres from `p` to the edge a-b, on a plane about `p` (edges of a few tens of kilometres).
double edgeKm(const LatLon& p, const LatLon& a, const LatLon& b)
{
    constexpr double kKmPerDegree = 60.0 * 1.852;
    const double east = std::cos(p.lat * M_PI / 180.0) * kKmPerDegree;
    const double ax = (a.lon - p.lon) * east, ay = (a.lat - p.lat) * kKmPerDegree;
    const double bx = (b.lon - p.lon) * east, by = (b.lat - p.lat) * kKmPerDegree;
    const double dx = bx - ax, dy = by - ay;
    const double t = std::fmax(0.0, std::fmin(1.0, -(ax * dx + ay * dy) / (dx * dx + dy * dy)));
    return std::hypot(ax + t * dx, ay + t * dy);
}

double nearestEdgeKm(const LatLon& p, const Area& area)
{
    double nearest = INFINITY;
    for (const Region& r : area.regions) {
        for (size_t i = 0, j = r.outline.size() - 1; i < r.outline.size(); j = i++)
            nearest = std::fmin(nearest, edgeKm(p, r.outline[i], r.outline[j]));
    }
    return nearest;
}

// A record of a source with a position and a region code or mask: an airport, navaid, DME or
// localiser station, intersection or communication facility.
struct Facility {
    std::string file, kind, ident;   // kind: the list it is in ("vors", "stations", ...)
    LatLon at;
    std::string region;              // empty: none given
    int mask;                        // -1: none given
};

void collect(const json& j, const std::string& file, const std::string& kind, std::vector<Facility>* out)
{
    if (j.is_array()) {
        for (const json& e : j) collect(e, file, kind, out);
        return;
    }
    if (!j.is_object()) return;
    if (j.contains("lat") && j.contains("lon") && (j.contains("region") || j.contains("mask"))) {
        out->push_back({file, kind, j.value("ident", j.value("name", std::string("?"))),
                        {j["lat"].get<double>(), j["lon"].get<double>()}, j.value("region", std::string()),
                        j.value("mask", -1)});
    }
    for (const auto& [key, value] : j.items()) {
        if (value.is_structured()) collect(value, file, value.is_array() ? key : kind, out);
    }
}

// The sample facilities nearer to a border than its outlines can tell, with the region each
// stands in.
struct NearBorder {
    const char* file;
    const char* kind;
    const char* ident;
    const char* region;
};
const NearBorder kNearBorder[] = {
    // The Columbia between Washington and Oregon.
    {"pnw_airports.json", "airports", "KCZK", "US-OR"},        // Cascade Locks, on the south bank
    {"pnw_airports.json", "airports", "KVUO", "US-WA"},        // Pearson Field, Vancouver's waterfront
    {"pnw_airports.json", "airports", "WA63", "US-WA"},        // on the north bank east of Washougal
    {"pnw_airports.json", "airports", "1S8", "US-OR"},         // Arlington, on the south bank
    {"pnw_authored.json", "ndbs", "PD", "US-OR"},              // by Hayden Island: Portland's side
    {"pnw_authored.json", "intersections", "DUUZE", "US-OR"},  // KPDX's final approach fix, over the channel
    // Invented around Juneau, where the outlines are coarsest: the side they give.
    {"pnw_search.json", "vors", "QAA", "US-AK"},               // west of the coast mountains, north of Juneau
    {"pnw_search.json", "vors", "QAB", "US-AK"},               // south of the Stikine's crossing
    {"pnw_search.json", "ndbs", "JH", "US-AK"},                // between Skagway and the Chilkat
    {"pnw_search.json", "ndbs", "JU", "US-AK"},                // in the Klehini valley below Chilkat Pass
    {"pnw_search.json", "stations", "QAAL", "CA-BC"},          // east of the coast mountains, south of the Taku
    {"pnw_search.json", "stations", "QAAF", "CA-YT"},          // 2.5 km north of 60 degrees
    {"pnw_search.json", "stations", "QAAS", "CA-BC"},          // 2 km south of 60 degrees
    {"pnw_search.json", "stations", "QAAV", "CA-YT"},          // 8 km north of 60 degrees
};

const NearBorder* nearBorderEntry(const Facility& f)
{
    for (const NearBorder& n : kNearBorder) {
        if (f.file == n.file && f.kind == n.kind && f.ident == n.ident) return &n;
    }
    return nullptr;
}

// Every facility stands inside exactly one outline, and bears that outline's region code and mask;
// nearer to a border than the outlines can tell, those of the table. Below its mouth the Columbia
// runs north of 46 degrees (Astoria is Oregon's), above Portland south of it (Battle Ground is
// Washington's); Alaska reaches east of Ketchikan, and north of 60 degrees lies Yukon.
TEST(SampleRegions, EveryFacilityBearsTheRegionItStandsIn)
{
    const std::vector<Area> areas = sampleAreas();
    ASSERT_EQ(areas.size(), 2u);
    std::vector<Facility> facilities;
    for (const char* name : {"pnw_airports.json", "pnw_authored.json", "pnw_search.json"})
        collect(readSource(std::string("data/navdb/") + name), name, "", &facilities);
    EXPECT_GT(facilities.size(), 1000u) << "the sources' facilities found";

    std::set<const NearBorder*> met;
    for (const Facility& f : facilities) {
        const std::string what = f.file + " " + f.kind + " " + f.ident + " (" + f.region + ")";
        const Area* area = nullptr;
        const Region* standsIn = nullptr;
        int outlines = 0;
        for (const Area& a : areas) {
            for (const Region& r : a.regions) {
                if (!inside(f.at, r.outline)) continue;
                ++outlines;
                area = &a;
                standsIn = &r;
            }
        }
        if (outlines != 1) {
            ADD_FAILURE() << what << " lies in " << outlines << " outlines";
            continue;
        }
        const NearBorder* near = nearBorderEntry(f);
        if (near) met.insert(near);
        const double km = nearestEdgeKm(f.at, *area);
        std::string region = standsIn->code;
        if (km < area->withinKm) {
            if (near == nullptr) {
                ADD_FAILURE() << what << " is " << km << " km from an edge of its outline: the table says where it stands";
                continue;
            }
            region = near->region;
        } else {
            EXPECT_EQ(near, nullptr) << what << " is " << km << " km from the nearest edge: the outline tells";
        }
        int mask = -1;
        for (const Region& r : area->regions) {
            if (r.code == region) mask = r.mask;
        }
        if (!f.region.empty()) {
            EXPECT_EQ(f.region, region) << what << " stands in " << region;
        }
        if (f.mask >= 0) {
            EXPECT_EQ(f.mask, mask) << what << " stands in " << region;
        }
    }
    for (const NearBorder& n : kNearBorder)
        EXPECT_EQ(met.count(&n), 1u) << n.file << " " << n.kind << " " << n.ident << " is in no source";
}

}  // namespace
