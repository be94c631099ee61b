// Test support of airways in plans: the flight-plan manager's fixture on a database whose
// intersections lie on airways with both-way and one-way segments.
//
//   V1  WPA WPB WPC WPD WPE        both ways
//   V2  WPB WPC WPD WPE WPF        one way, towards WPF
//   V3  WPC WPD WPE WPF WPG        both ways from WPC to WPE, one way (towards WPG) from WPE on
//   J1-J4  WPC WPS                 both ways (WPC lies on seven airways)
//   K1, K2  WPE WPH                both ways (WPE lies on five airways, the last point of V1)
//   V8  WPS WPH                    one way towards WPS only (WPS, its first point, cannot start it)
//   V9  WPG WPS                    one way towards WPS (WPS, its last point, cannot start it)
//   V10 WPS WPA                    both ways
//   V11 WPU WPS                    one way towards WPU only: WPU has no usable airway
#pragma once

#include <string>

#include "AIRSPACE.h"
#include "fp_fixture.h"
#include "proc_airway.h"

inline const char* kAirwayTestSource = R"({"database": {"enabled_mask": 1},
  "airports": [{"ident": "AAAA", "name": "ALPHA", "lat": 10.0, "lon": 10.0},
               {"ident": "BBBB", "name": "BRAVO", "lat": 10.0, "lon": 12.0}],
  "intersections": [{"ident": "WPA", "lat": 10.0, "lon": 10.2}, {"ident": "WPB", "lat": 10.0, "lon": 10.4},
                    {"ident": "WPC", "lat": 10.0, "lon": 10.6}, {"ident": "WPD", "lat": 10.0, "lon": 10.8},
                    {"ident": "WPE", "lat": 10.0, "lon": 11.0}, {"ident": "WPF", "lat": 10.0, "lon": 11.2},
                    {"ident": "WPG", "lat": 10.0, "lon": 11.4}, {"ident": "WPH", "lat": 10.0, "lon": 11.6},
                    {"ident": "WPS", "lat": 9.5, "lon": 11.0}, {"ident": "WPU", "lat": 9.0, "lon": 11.0}],
  "airways": [
    {"name": "V1", "points": ["int:WPA", "int:WPB", "int:WPC", "int:WPD", "int:WPE"]},
    {"name": "V2", "direction": 1, "points": ["int:WPB", "int:WPC", "int:WPD", "int:WPE", "int:WPF"]},
    {"name": "V3", "directions": [0, 0, 1, 1, 1], "points": ["int:WPC", "int:WPD", "int:WPE", "int:WPF", "int:WPG"]},
    {"name": "J1", "points": ["int:WPC", "int:WPS"]}, {"name": "J2", "points": ["int:WPC", "int:WPS"]},
    {"name": "J3", "points": ["int:WPC", "int:WPS"]}, {"name": "J4", "points": ["int:WPC", "int:WPS"]},
    {"name": "K1", "points": ["int:WPE", "int:WPH"]}, {"name": "K2", "points": ["int:WPE", "int:WPH"]},
    {"name": "V8", "direction": 2, "points": ["int:WPS", "int:WPH"]},
    {"name": "V9", "direction": 1, "points": ["int:WPG", "int:WPS"]},
    {"name": "V10", "points": ["int:WPS", "int:WPA"]},
    {"name": "V11", "direction": 2, "points": ["int:WPU", "int:WPS"]}]})";

class AirwayTest : public FpTest {
public:
    void SetUp() override
    {
        FpTest::SetUp();
        install(kAirwayTestSource);
    }
    // Installs the image of a source (built once per test process).
    static void install(const std::string& source) { ASSERT_NO_FATAL_FAILURE(fpInstallDatabase(source)); }
    static DbKey key(const char* ident) { return wp(ident).key; }
    // An airway name as the database holds it: 5 characters, blank-padded.
    static std::string name5(const char* airway) { return (std::string(airway) + "     ").substr(0, 5); }
    // The chain position of the waypoint on the named airway (0 when it is not on it).
    static uint32_t position(const char* ident, const char* airway)
    {
        uint8_t tail[kDbMaxTailLength];
        Semicircle lat = 0, lon = 0;
        if (!DbAirwayReadTail(key(ident), tail, &lat, &lon)) return 0;
        for (uint32_t i = 0; i < tail[0]; ++i) {
            const uint32_t reference = readLe32(tail + 1 + 4 * i);
            const DbAirwayPoint p = DbAirwayReadPoint(DbAirwayEntryPoint(reference));
            if (std::memcmp(p.name, name5(airway).data(), 5) == 0) return reference;
        }
        return 0;
    }
};
