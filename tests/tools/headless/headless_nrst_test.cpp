// End to end with keys only: the NRST key lists the airports nearest the aircraft over KSEA, with
// their frequencies, in distance order, as a brute-force search over the same database finds them
// (every airport record measured from the list's reference and filtered by the runway limits);
// the pilot scrolls, opens the FSS list and the runway limits. NRST pressed during the start-up
// does nothing; pressed after a minute of flight it lists the airports around the new position.
// Golden screenshots of the nearest page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "db.h"
#include "db_near.h"
#include "db_unpk.h"
#include "geo.h"
#include "headless_drive.h"
#include "navdb_image.h"
#include "nrst.h"

namespace {

namespace fs = std::filesystem;

struct Row {
    std::string ident, freq;
    double distance;
};
struct Listing {
    bool found = false;
    Semicircle lat = 0, lon = 0;
    std::vector<Row> rows;
};

std::string trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The console's "NRST LIST" answer: "REFERENCE PPOS lat lon", "LIST Airport n", then rows
// " 1. KSEA   | TWR  119.900 |   0.0 | 221T". The last listing in the output counts.
Listing parseListing(const std::string& output, size_t from = 0)
{
    Listing l;
    std::istringstream in(output.substr(from));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("REFERENCE PPOS ", 0) == 0) {
            l = Listing{};
            l.found = true;
            std::istringstream f(line.substr(15));
            f >> l.lat >> l.lon;
            continue;
        }
        const size_t bar1 = line.find('|');
        if (!l.found || bar1 == std::string::npos) continue;
        const size_t bar2 = line.find('|', bar1 + 1), bar3 = line.find('|', bar2 + 1);
        if (bar2 == std::string::npos || bar3 == std::string::npos) continue;
        const std::string name = trim(line.substr(0, bar1));
        const size_t dot = name.find('.');
        l.rows.push_back({trim(name.substr(dot + 1)), trim(line.substr(bar1 + 1, bar2 - bar1 - 1)),
                          std::stod(trim(line.substr(bar2 + 1, bar3 - bar2 - 1)))});
    }
    return l;
}

struct Airport {
    std::string ident, freq;
    int32_t tenths;
};

// Every airport of the installed image within 600 NM of the position that the limits accept,
// nearest first, with the frequency the row should show, decoded by the database's frequency
// decoder: the first tower, else CTAF, else unicom entry.
std::vector<Airport> bruteForce(Semicircle lat, Semicircle lon)
{
    std::vector<Airport> out;
    for (auto [type, key] : navdbRunRecords()) {
        if (type != DBR_AIRPORT) continue;
        DbRecordHeader h{};
        DbReadAt(&h, key, kDbHeaderSize);
        if ((h.regionMask & g_dbRegionMask) == 0 || !DbNearTypeFilter(&key, DBR_AIRPORT, 0)) continue;
        DbKey k = key;
        AirportInfo info{};
        AptUnpk(&k, &info);
        int32_t tenths = 0;
        int16_t bearing = 0;
        GeoDistBearingInt(lat, lon, info.lat, info.lon, tenths, bearing);
        if (tenths > 6000) continue;
        AirportDetail detail{};
        AptUnpkDetail(&info, &detail, kAptPartsAll);
        std::string freq = "-----";
        for (const auto& [use, label] : {std::pair{"Twr", "TWR"}, std::pair{"CTAF", "CTAF"}, std::pair{"Unic", "UNIC"}}) {
            if (freq != "-----") break;
            for (uint8_t i = 0; i < detail.frequencyCount && i < kDbMaxFrequencies; ++i) {
                FrequencyInfo f{};
                FreqUnpk(&detail, i, &f);
                if (std::string(f.use, strnlen(f.use, sizeof f.use)) == use) {
                    freq = std::string(label) + " " + std::string(f.frequency, strnlen(f.frequency, sizeof f.frequency));
                    break;
                }
            }
        }
        out.push_back({trim(std::string(info.ident, strnlen(info.ident, sizeof info.ident))), freq, tenths});
    }
    std::sort(out.begin(), out.end(), [](const Airport& a, const Airport& b) { return a.tenths < b.tenths; });
    return out;
}

class HeadlessNearest : public HeadlessDriveTest {
protected:
    HeadlessNearest() : HeadlessDriveTest("nrst") {}
    void TearDown() override
    {
        DbNearSetRunwayLimits({2, 0, 0});
        HeadlessDriveTest::TearDown();
    }
    // The database the runner read, installed here for the brute-force search.
    void installRunnersDatabase()
    {
        for (const auto& e : fs::directory_iterator(fs::path(drive_.path()) / "Database")) {
            if (e.path().extension() != ".bin") continue;
            std::ifstream f(e.path(), std::ios::binary);
            image_.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
        ASSERT_FALSE(image_.empty());
        navdbInstall(image_);
        DbNearSetRunwayLimits(kRunwayLimitsDefault);   // what a fresh unit loads
    }
    // The listing against the brute force: the same airports (the twentieth may be any of those
    // equally far), distance order, each row's distance and frequency.
    void expectNearestAirports(const Listing& l)
    {
        expectNearestAirports(l, kRunwayLimitsDefault);
    }
    void expectNearestAirports(const Listing& l, const RunwayLimits& limits)
    {
        DbNearSetRunwayLimits(limits);
        ASSERT_TRUE(l.found);
        ASSERT_EQ(l.rows.size(), 20u);
        const std::vector<Airport> all = bruteForce(l.lat, l.lon);
        ASSERT_GE(all.size(), 20u);
        const int32_t last = all[19].tenths;
        for (size_t i = 0; i < l.rows.size(); ++i) {
            const Row& r = l.rows[i];
            auto it = std::find_if(all.begin(), all.end(), [&](const Airport& a) { return a.ident == r.ident; });
            ASSERT_NE(it, all.end()) << r.ident << " is no airport the limits accept";
            EXPECT_LE(it->tenths, last + 1) << r.ident << " is not among the 20 nearest";
            EXPECT_NEAR(r.distance, it->tenths / 10.0, 0.11) << r.ident;
            EXPECT_EQ(r.freq, it->freq) << r.ident;
            if (i > 0) {
                EXPECT_GE(r.distance + 0.1, l.rows[i - 1].distance) << "distance order at row " << i + 1;
            }
        }
        for (const Airport& a : all) {
            if (a.tenths >= last - 1) break;
            const bool listed = std::any_of(l.rows.begin(), l.rows.end(), [&](const Row& r) { return r.ident == a.ident; });
            EXPECT_TRUE(listed) << a.ident << " at " << a.tenths / 10.0 << " NM is missing";
        }
    }
};

TEST_F(HeadlessNearest, NrstListsTheNearestAirportsAroundKseaWithTheirFrequencies)
{
    // NRST during the start-up pages does nothing; after it (COM ends it) it opens the page.
    std::string s = "wait 200\nkey NRST\nwait 300\nkey COM\nwait 1000\nkey MAP\nwait 500\nkey NRST\nwait 1500\n";
    s += "shot airports.png\nconsole NRST LIST\n";
    for (int i = 0; i < 4; ++i) s += "key OUTER_RIGHT\nwait 300\n";
    s += "shot scrolled.png\n";
    s += "key LINE5\nwait 300\nkey LINE3\nwait 1000\nshot fss.png\n";           // More, FSS
    s += "key LINE5\nwait 300\nkey LINE1\nwait 500\nshot limits.png\n";         // More, Limits
    s += "key MAP\nwait 60000\nkey NRST\nwait 1500\nconsole NRST LIST\nquit\n";  // a minute later
    RunResult r = run(s);
    ASSERT_EQ(r.status, 0) << r.errors;
    golden("airports");
    golden("scrolled");
    golden("fss");
    golden("limits");

    installRunnersDatabase();
    const size_t second = r.output.rfind("REFERENCE PPOS");
    ASSERT_NE(second, std::string::npos) << r.output;
    const Listing first = parseListing(r.output.substr(0, second));
    expectNearestAirports(first);
    ASSERT_FALSE(first.rows.empty());
    EXPECT_EQ(first.rows[0].ident, "KSEA");
    EXPECT_EQ(first.rows[0].freq, "TWR 119.900");

    // A minute at 120 kt north: the reference has moved about 2 NM and the list follows it.
    const Listing later = parseListing(r.output, second);
    expectNearestAirports(later);
    int32_t moved = 0;
    int16_t bearing = 0;
    GeoDistBearingInt(first.lat, first.lon, later.lat, later.lon, moved, bearing);
    EXPECT_NEAR(moved, 20, 3) << "tenths of a NM";
}

// The runway limits the pilot sets with the keys are stored with the settings and, after a power
// cycle, still decide which airports the list shows.
TEST_F(HeadlessNearest, RunwayLimitsSetWithTheKeysOutlivePowerOff)
{
    const std::string open = "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 500\nkey NRST\nwait 1500\n";
    std::string s = open + "key LINE5\nwait 300\nkey LINE5\nwait 300\nkey LINE1\nwait 500\n";   // Limits
    s += "key INNER_RIGHT\nwait 300\nkey INNER_RIGHT\nwait 300\n";                                // Hard/Soft/Water
    s += "key OUTER_RIGHT\nwait 300\nkey OUTER_RIGHT\nwait 300\nkey INNER_LEFT\nwait 300\n";       // Not required
    s += "shot limits_set.png\nkey ENTER\nwait 1000\nquit\n";
    RunResult r = run(s);
    ASSERT_EQ(r.status, 0) << r.errors;
    golden("limits_set");
    const std::string settings = settingsText();
    for (const char* line : {"NRST_RWY_SURFACE=2", "NRST_RWY_LIGHTING=0"})
        EXPECT_NE(settings.find(line), std::string::npos) << line << "\n" << settings;
    EXPECT_EQ(settings.find("NRST_RWY_MIN_LENGTH"), std::string::npos) << "left as read: not written\n" << settings;

    r = run(open + "console NRST LIST\nquit\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    installRunnersDatabase();
    const Listing l = parseListing(r.output);
    expectNearestAirports(l, {2, 0, 0});
    // Under the defaults (hard, lighted runways) a turf strip near KSEA would not be listed.
    DbNearSetRunwayLimits(kRunwayLimitsDefault);
    const std::vector<Airport> strict = bruteForce(l.lat, l.lon);
    ASSERT_FALSE(strict.empty());
    bool more = false;
    for (const Row& row : l.rows)
        more |= std::none_of(strict.begin(), strict.end(), [&](const Airport& a) { return a.ident == row.ident; });
    EXPECT_TRUE(more) << "the stored limits list airports the defaults leave out";
}

}  // namespace
