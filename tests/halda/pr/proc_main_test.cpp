// The procedure page's names over the sample database: every procedure name it holds (each
// departure with each runway and transition, each arrival with each transition and runway, each
// approach of every type with each transition) reads whole left of the side menu, on the main
// page and on the origin approach page.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ctx_ids.h"
#include "db_format.h"
#include "display_fixture.h"
#include "file.h"
#include "fp.h"
#include "fp_plan.h"
#include "hosttask.h"
#include "key_codes.h"
#include "menu.h"
#include "navdb_image.h"
#include "plan_page.h"
#include "p_proc.h"
#include "proc_page.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "temp_dir.h"
#include "ui_process_fixture.h"

namespace {

struct NamedProcedure {
    std::string name;
    ProcData data;
};

// Every procedure name of the installed database, once each, as the selection pages make them.
std::vector<NamedProcedure> everyProcedureName()
{
    std::vector<NamedProcedure> out;
    std::set<std::string> seen;
    auto add = [&](const ProcData& d) {
        char name[48] = "";
        GetProcName(d, name, sizeof name);
        if (name[0] && seen.insert(name).second) out.push_back({name, d});
    };
    auto atLeastOne = [](uint8_t count) { return count > 0 ? count : uint8_t{1}; };   // none: the first (empty) one
    for (const auto& [type, airport] : navdbRunRecords()) {
        if (type != DBR_AIRPORT) continue;
        const uint8_t runways = ProcGetSIDRwy(airport, 0, nullptr, nullptr);
        for (uint8_t r = 0; r < runways; ++r) {
            uint8_t at = 0, transitionAt = 0;
            const uint8_t departures = ProcGetSIDs(r, nullptr, &at, &transitionAt, 0);
            for (uint8_t d = 0; d < departures; ++d) {
                const uint8_t transitions = ProcGetSIDTrans(r, d, 0, nullptr, nullptr);
                for (uint8_t t = 0; t < atLeastOne(transitions); ++t) add(ProcGetProcData(PROC_DEPARTURE, d, r, t, 0));
            }
        }
        const uint8_t arrivals = ProcGetSTARs(airport, 0, nullptr, nullptr);
        for (uint8_t a = 0; a < arrivals; ++a) {
            const uint8_t transitions = ProcGetSTARtrans(a, 0, nullptr, nullptr);
            const uint8_t arrivalRunways = ProcGetSTARRwy(a, 0, nullptr, nullptr);
            for (uint8_t t = 0; t < atLeastOne(transitions); ++t)
                for (uint8_t r = 0; r < atLeastOne(arrivalRunways); ++r) add(ProcGetProcData(PROC_ARRIVAL, a, r, t, 0));
        }
        for (uint8_t option = 0; option < kProcApproachTypes; ++option) {
            const uint8_t approaches = ProcGetApprs(airport, option, 0, nullptr, nullptr);
            for (uint8_t a = 0; a < approaches; ++a) {
                const uint8_t transitions = ProcGetApprTrans(a, 0, nullptr, nullptr);
                for (uint8_t t = 0; t < transitions; ++t) add(ProcGetProcData(PROC_APPROACH, a, 0, t, option));
            }
        }
    }
    return out;
}

class ProcNamesOfTheSampleData : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        ASSERT_EQ(FileSystemInit(), 1);
        ASSERT_FALSE(navdbSampleImage().empty());
        navdbInstall(navdbSampleImage());
        CreateFlightSemaphores();
        actAsTask(TASK_PROC);
        run({&procProc});
        LoadLibraryFiles();
        FpInit(1);
        send(TASK_PROC, SIG_PROC_DB_READY, {}, 0);
        settle();
        // A plan, for the page to list its procedures.
        ClearModFp();
        ASSERT_EQ(SetOrigin(FLIGHT_MOD, fpWaypoint("KSEA")), 0);
        ASSERT_EQ(SetDestination(FLIGHT_MOD, fpWaypoint("KPDX")), 1);
        ExecMod();
        pageKey(TASK_PROC, KEY_PAGE_PROC);
        ASSERT_EQ(procView().sub, PROC_PAGE_MAIN);
        drainAll();
    }
    void TearDown() override
    {
        hostSetCurrentTask("");
        UiProcessTest::TearDown();
    }

    TempDataDir drive_;   // drive C: of the plan files

    // The name on the page as drawn now (a sub-page of `sub`): whole once at its place, and none
    // of its pixels under the side menu's label boxes.
    static void expectWhole(const NamedProcedure& n, const char* where)
    {
        const DisplayContext* dc = gfxGetContext(CTX_PROC);
        const TextFit fit = procFitName(n.name.c_str());
        const std::string what = n.name + " (" + where + ")";
        EXPECT_LE(fit.width, kProcNameRoom) << what << ": wider than the room left of the side menu";
        EXPECT_EQ(rowsWithWholeText(dc, kProcNameLeft, n.name, fit).size(), 1u) << what << ": not whole";
        MenuState m{};
        menuSave(&m);
        for (int32_t i = 0; i < kMenuLabelCount; ++i) {
            MenuBox b{};
            if (!menuLabelBox(m, i, &b)) continue;
            EXPECT_EQ(contextColourCount(dc, 7, b.x - dc->x, b.y - dc->y, b.x - dc->x + b.width - 1,
                                         b.y - dc->y + b.height - 1), 0)
                << what << ": under the box of " << m.labels[i];
        }
    }
};

TEST_F(ProcNamesOfTheSampleData, EveryProcedureNameReadsWholeLeftOfTheSideMenu)
{
    ASSERT_TRUE(planLockSelection());   // the lists the page shares
    const std::vector<NamedProcedure> names = everyProcedureName();
    planUnlockSelection();
    ASSERT_GT(names.size(), 40u) << "the sample data's departures, arrivals and approaches";
    ProcPage& p = procPage();
    for (const NamedProcedure& n : names) {
        // The stored selection of its kind alone in the summary the main page draws.
        for (bool& stored : p.stored) stored = false;
        p.available = PROC_HAS_ORIGIN_APPROACH | PROC_HAS_DEPARTURE | PROC_HAS_ARRIVAL | PROC_HAS_DEST_APPROACH;
        uint8_t(&record)[kSelectionSize] = n.data.kind == PROC_DEPARTURE ? p.summary.departure
                                            : n.data.kind == PROC_ARRIVAL ? p.summary.arrival
                                                                          : p.summary.approach;
        std::memcpy(record, &n.data, kSelectionSize);
        p.stored[n.data.kind == PROC_DEPARTURE ? PROC_STORED_DEPARTURE
                 : n.data.kind == PROC_ARRIVAL ? PROC_STORED_ARRIVAL
                                               : PROC_STORED_DEST_APPR] = true;
        procDrawMain();
        expectWhole(n, "main page");
        if (n.data.kind != PROC_APPROACH) continue;
        std::memcpy(p.summary.storedApproach, &n.data, kSelectionSize);
        p.stored[PROC_STORED_ORIGIN_APPR] = true;
        p.stored[PROC_STORED_DEST_APPR] = false;
        procDrawOriginApproach();
        expectWhole(n, "origin approach page");
    }
}

}  // namespace
