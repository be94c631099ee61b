// Test support of the flight-plan manager: a drive, the message queues the manager sends to, a
// small database with two airports and a row of intersections, the manager started, and an
// invariant check of the lists that every test runs after each edit.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "cdts.h"
#include "db.h"
#include "db_format.h"
#include "exec_fixture.h"
#include "file.h"
#include "fp.h"
#include "fp_plan.h"
#include "g2_sig.h"
#include "info.h"
#include "navdb_image.h"
#include "os.h"
#include "msg.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "temp_dir.h"

inline const char* kFpTestSource = R"({"database": {"enabled_mask": 1},
  "airports": [{"ident": "AAAA", "name": "ALPHA", "lat": 10.0, "lon": 10.0},
               {"ident": "BBBB", "name": "BRAVO", "lat": 10.0, "lon": 12.0},
               {"ident": "CCCC", "name": "CHARLIE", "lat": 11.0, "lon": 11.0}],
  "intersections": [{"ident": "WPA", "lat": 10.0, "lon": 10.2}, {"ident": "WPB", "lat": 10.0, "lon": 10.4},
                    {"ident": "WPC", "lat": 10.0, "lon": 10.6}, {"ident": "WPD", "lat": 10.0, "lon": 10.8},
                    {"ident": "WPE", "lat": 10.0, "lon": 11.0}, {"ident": "WPF", "lat": 10.0, "lon": 11.2},
                    {"ident": "WPG", "lat": 10.0, "lon": 11.4}, {"ident": "WPH", "lat": 10.0, "lon": 11.6},
                    {"ident": "WPS", "lat": 9.5, "lon": 11.0}]})";

class FpTest : public ExecTest {
public:
    void SetUp() override
    {
        ExecTest::SetUp();
        ASSERT_EQ(FileSystemInit(), 1);
        InitCommonData();
        ASSERT_TRUE(createTaskQueues({TASK_NAVEXE, TASK_PLAN, TASK_MSG, TASK_CDI, TASK_PARTRK}));
        ASSERT_NO_FATAL_FAILURE(fpInstallDatabase(kFpTestSource));
        CreateFlightSemaphores();
    }
    void start(int32_t flag = 1) { startPostsMismatch(flag); }
    // start(), telling whether it posted the flight-plan mismatch message (looked for before the
    // signals are drained).
    bool startPostsMismatch(int32_t flag = 1)
    {
        LoadLibraryFiles();
        FpInit(flag);
        bool mismatch = false;
        for (const auto& [signal, value] : take(TASK_MSG)) mismatch |= (value & 0xFF) == MSG_FP_DB_MISMATCH;
        drain();
        return mismatch;
    }
    // A power cycle of the manager with `w` as the stored active plan; the signals of the start
    // are left for the test to take.
    static void restartWithActive(const WorkingPlan& w)
    {
        ASSERT_EQ(FileRecordWrite(FILE_ACTIVE, 0, &w), 0);
        CreateFlightSemaphores();
        LoadLibraryFiles();
        FpInit(1);
    }

    static WaypointRef wp(const char* ident) { return fpWaypoint(ident); }
    // The revision of the active navigation plan, as a page listed it.
    static uint8_t actRevision()
    {
        FlightRecord* a = GetFlight(FLIGHT_ACT);
        const uint8_t r = CurrentNav(a).image.header.revision;
        ReleaseFlight(a);
        return r;
    }
    // The flight's plan: origin, the waypoints in order, destination; the discontinuities the
    // edits leave are removed unless asked to stay.
    static void buildPlan(uint8_t flight, std::initializer_list<const char*> idents, bool keepDiscos = false)
    {
        std::vector<const char*> v(idents);
        ASSERT_GE(v.size(), 2u);
        ASSERT_EQ(SetOrigin(flight, wp(v.front())), 0);
        ASSERT_EQ(SetDestination(flight, wp(v.back())), 1);
        uint8_t after = SLOT_ORIGIN;
        for (size_t i = 1; i + 1 < v.size(); ++i) {
            after = InsertWaypoint(flight, after, wp(v[i]));
            ASSERT_NE(after, kNone) << v[i];
        }
        for (int g = 0; !keepDiscos && g < kPlanLegs; ++g) {
            FlightRecord* f = GetFlight(flight);
            uint8_t disco = kNone;
            for (uint8_t s = SLOT_ORIGIN; s < kPlanLegs && disco == kNone; s = f->planRecord->next[s])
                if (f->planRecord->legs[s].format == FMT_DISCO) disco = s;
            ReleaseFlight(f);
            if (disco == kNone) break;
            DeleteFromFp(flight, disco);
        }
    }

    // The top-level slot whose identifier starts with `ident` (255 when none).
    static uint8_t slotOf(uint8_t flight, const char* ident)
    {
        FlightRecord* f = GetFlight(flight);
        uint8_t found = kNone;
        for (uint8_t s = SLOT_ORIGIN; s < kPlanLegs && found == kNone; s = f->planRecord->next[s])
            if (std::strncmp(f->planRecord->legs[s].ident, ident, std::strlen(ident)) == 0) found = s;
        ReleaseFlight(f);
        return found;
    }

    // Every signal waiting for a task: number and the first payload word (bytes 10-13, or the
    // message number of a pilot message).
    std::vector<std::pair<int32_t, int32_t>> take(int32_t task)
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        QueueWord w;
        while (osQueueReceive(task + kTaskQueueOffset, 1, &w, OS_NO_SUSPEND) == OS_SUCCESS) {
            uint8_t* r = reinterpret_cast<uint8_t*>(w);
            const int32_t n = signalNumber(r);
            int32_t v = 0;
            if (n == SIG_POST_MESSAGE) v = r[10] | (r[11] << 8) | (r[12] << 16);
            else if (n == SIG_FP_CHANGED) v = r[10] | (r[11] << 8);
            else if (n == SIG_CDI_PTK_STATE || n == SIG_PTK_STATE) v = readLeS32(r + 10);
            out.push_back({n, v});
            g2s_free(r);
        }
        return out;
    }
    void drain()
    {
        for (int32_t t : {TASK_NAVEXE, TASK_PLAN, TASK_MSG, TASK_CDI, TASK_PARTRK}) take(t);
    }

    // The lists of a flight hold together (run after each edit).
    static void expectConsistent(uint8_t flight)
    {
        FlightRecord* f = GetFlight(flight);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(FpPlanConsistent(f)) << "flight " << int(flight);
        ReleaseFlight(f);
    }

    // The top-level plan as identifiers ("-" for a discontinuity, "[" container "]").
    static std::string planText(uint8_t flight)
    {
        FlightRecord* f = GetFlight(flight);
        std::string out;
        const PlanBody& p = *f->planRecord;
        uint8_t s = SLOT_ORIGIN;
        for (int g = 0; s < kPlanLegs && g < 200; ++g) {
            const PlanLeg& l = p.legs[s];
            if (!out.empty()) out += ' ';
            if (l.format == FMT_DISCO) out += '-';
            else if (l.format == FMT_EMPTY) out += '.';
            else out += std::string(l.ident, strnlen(l.ident, 6)).substr(0, std::string(l.ident, strnlen(l.ident, 6)).find(' '));
            s = p.next[s];
        }
        ReleaseFlight(f);
        return out;
    }

    // Navigation leg types of the current sequence.
    static std::vector<int32_t> navTypes(uint8_t flight)
    {
        FlightRecord* f = GetFlight(flight);
        std::vector<int32_t> out;
        const NavPlanImage& img = CurrentNav(f).image;
        for (int i = 0; i < img.header.legCount; ++i) out.push_back(img.legs[i].type);
        ReleaseFlight(f);
        return out;
    }

    TempDataDir dir_;
};
