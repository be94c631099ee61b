/*
 * Steps user-interface processes on the test thread: records and keys go in through send() and
 * pressKey(), settle() lets the processes work them off, and drain() takes out what was sent. The
 * list processes_ ties this together: run() fills it, settle() steps it, drainAll() spares the
 * queues of its tasks and TearDown() discards its save lists. The free functions at the end judge
 * the pixels of the show buffers.
 */
#include "ui_process_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "cdts.h"
#include "ctx_ids.h"
#include "g2_sig.h"
#include "hostclock.h"
#include "hosttask.h"
#include "menu.h"
#include "os.h"
#include "p_key.h"
#include "sig_ids.h"
#include "store_fixture.h"
#include "task_ids.h"
#include "ui.h"
#include "watchdog.h"

void UiProcessTest::SetUp()
{
    DisplayTest::SetUp();
    ASSERT_TRUE(createTimerQueue());
    for (int32_t t = kFirstTask; t <= kLastTask; ++t) ASSERT_TRUE(createTaskQueues({t}));
    ASSERT_EQ(InitCommonData(), 1);
    WdInit();
    powerOnStore(&backing);
}

void UiProcessTest::TearDown()
{
    hostSetCurrentTask("");
    for (G2Process* p : processes_) g2pDiscardSaveList(*p);
    // The backing is a member of this fixture, so the store is detached from it before the object
    // goes.
    E2PromSetBacking(nullptr);
    DisplayTest::TearDown();
}

void UiProcessTest::run(std::initializer_list<G2Process*> processes)
{
    for (G2Process* p : processes) {
        // Appended, so a later run() adds to the processes already running. All are initialised
        // before the first settle().
        processes_.push_back(p);
        g2pInit(*p);
    }
    settle();
}

void UiProcessTest::settle() { settleProcesses(processes_); }

void UiProcessTest::advance(uint32_t ms)
{
    // Whole steps only: advance(25) moves the clock by 30 ms.
    for (uint32_t t = 0; t < ms; t += 10) {
        clockAdvance(10);
        settle();
    }
}

std::vector<UiProcessTest::Sent> UiProcessTest::drain(int32_t task) { return takeSentRecords(task); }

std::vector<int> UiProcessTest::keys(const std::vector<Sent>& sent)
{
    std::vector<int> out;
    for (const Sent& s : sent) {
        if (s.signal == SIG_KEY) out.push_back(s.payload[0]);
    }
    return out;
}

void UiProcessTest::drainAll()
{
    for (int32_t t = kFirstTask; t <= kLastTask; ++t) {
        bool ours = false;
        for (G2Process* p : processes_) ours = ours || p->def->task == t;
        // Records for a process run here stay queued, as settle() has yet to hand them over.
        if (!ours) drain(t);
    }
}

void UiProcessTest::send(int32_t task, int32_t signal, const std::vector<uint8_t>& payload, Pid sender)
{
    uint8_t* r = g2s_alloc(kSignalHeaderSize + payload.size());
    ASSERT_NE(r, nullptr);
    if (!payload.empty()) std::memcpy(r + kSignalPayload, payload.data(), payload.size());
    g2s_output(signal, sender, makePid(task, 0), r);
}

// Unlike pageKey(), this does not settle; the caller does.
void UiProcessTest::pressKey(uint8_t code) { uiKeyCallback(&code, 1, nullptr); }

void UiProcessTest::actAsTask(int32_t task)
{
    hostSetCurrentTask(kTaskTable[task].name);
    menuSetOwner(task);
}

void UiProcessTest::pageKey(int32_t task, uint8_t code)
{
    send(task, SIG_KEY, {code}, makePid(TASK_UI_MAI, 1));
    settle();
}

void UiProcessTest::expectFocusKeptOrHandedBack(bool kept, const std::string& what)
{
    int returns = 0;
    // Counted, not just looked for, so that handing the focus back twice fails too.
    for (const Sent& s : drain(TASK_UI_MAI)) returns += s.signal == SIG_RETURN_FOCUS;
    if (kept) EXPECT_EQ(returns, 0) << what;
    else EXPECT_EQ(returns, 1) << what << ": left without handing the focus back";
}

std::vector<std::string> UiProcessTest::menuLabels()
{
    MenuState m{};
    menuSave(&m);
    std::vector<std::string> out;
    for (const auto& label : m.labels) out.emplace_back(label);
    return out;
}

std::map<int, SentSoftkey> UiProcessTest::softkeys()
{
    std::map<int, SentSoftkey> out;
    for (const Sent& s : drain(TASK_KEY)) {
        // Payload layout: slot, code, state, then the label field. A record too short for all of
        // it is passed over.
        if (s.signal != SIG_SOFTKEY || s.payload.size() < 3 + kKeyLabelSize) continue;
        const char* label = reinterpret_cast<const char*>(s.payload.data() + 3);
        // A later request for the same slot replaces the earlier one. The length is bounded
        // because a label that fills its field has no terminator.
        out[s.payload[0]] = {s.payload[1], s.payload[2], std::string(label, strnlen(label, kKeyLabelSize))};
    }
    return out;
}

bool contextHasColour(const DisplayContext* dc, uint8_t colour, int32_t y0, int32_t y1)
{
    // Only y1 is cut to the context; y0 is used as given and must not be negative.
    if (y1 < 0 || y1 >= dc->height) y1 = dc->height - 1;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = 0; x < dc->width; ++x)
            if (dc->show[y * dc->width + x] == colour) return true;
    return false;
}

int32_t contextColourCount(const DisplayContext* dc, uint8_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    int32_t n = 0;
    for (int32_t y = std::max(0, y0); y <= std::min(y1, dc->height - 1); ++y)
        for (int32_t x = std::max(0, x0); x <= std::min(x1, dc->width - 1); ++x) n += dc->show[y * dc->width + x] == colour;
    return n;
}

int32_t radioAreaCoverFaults()
{
    const DisplayContext* area = gfxGetContext(CTX_COMMISC);
    MenuState menu{};
    menuSave(&menu);
    std::vector<MenuBox> boxes;
    // With the menu hidden no box is collected, so each clear pixel of the area then counts as a
    // fault.
    for (int32_t i = 0; i < kMenuLabelCount && gfxContextVisible(gfxGetContext(CTX_RMENU)); ++i) {
        MenuBox b{};
        if (menuLabelBox(menu, i, &b)) boxes.push_back(b);
    }
    int32_t faults = 0;
    for (int32_t y = 0; y < area->height; ++y)
        for (int32_t x = 0; x < area->width; ++x) {
            // The label boxes are in screen coordinates: with the area at x 100, its column 5 is
            // compared as 105.
            const int32_t sx = area->x + x, sy = area->y + y;
            bool inBox = false;
            for (const MenuBox& b : boxes) inBox |= sx >= b.x && sx < b.x + b.width && sy >= b.y && sy < b.y + b.height;
            // Clear and inside a box agree, as do drawn and outside; either mismatch adds one.
            faults += (area->show[y * area->width + x] == 0) != inBox;
        }
    return faults;
}
