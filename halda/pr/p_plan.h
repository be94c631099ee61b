// The flight-plan page (task 14, context 20 "fp", opened by the function key "FPL"): the flight
// catalogue (the active plan, the modified plan and the stored library plans), the active-plan
// view and the edit list, with the boxes of context 33 that confirm a change. Every plan change
// is a call into the flight-plan manager. The process reads the plan library when it starts,
// starts the flight-plan manager on the database status (149; FpInit with the status flag, which
// releases the flight locks), and writes the active plan's file the given number of seconds after
// the last change (150). Its task watchdog "Flight Plan" (10000 ms, 15000 ms at the start, 4000
// ms and 5000 ms once the manager runs) is kicked every second.
//
// Threads: the process runs on its own thread; its record (planView) is that thread's, read by
// tests on the thread that drives the process.
#pragma once

#include <cstdint>

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(plan)

extern G2Process planProc;

struct PlanView {
    int32_t state;   // 5 created, 4 waiting for the database status, 1 background, 2 shown, 3 info on top
    uint8_t mode;    // 0 catalogue, 1 active-plan view, 2 edit
    uint8_t step;
    uint8_t entryField;
    uint8_t catalogRow, catalogCount;
    uint8_t editCursor, editCount;
    uint8_t viewCursor, viewCount;
    uint8_t catalogBox;
    int32_t boxOpen, viewBoxOpen;
    int32_t openWhenReady;
    int32_t databasePresent;
    int32_t expanded;
    uint8_t shownFlight;
};
PlanView planView();
