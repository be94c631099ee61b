// Test support for the user-interface processes (key, UI main, start-up): a powered display, the
// shared-data service, the settings store on a memory backing, the device manager, the watchdog
// table, the timer queue and the queue of every task. The processes a test names run on the test
// thread on the manual clock; what they send to the other tasks stays in those tasks' queues and
// is read back with drain().
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "display_fixture.h"
#include "E2Prom.h"
#include "g2_proc.h"
#include "key_codes.h"
#include "process_steps.h"

// A function key a page asked the key process for (SIG_SOFTKEY).
struct SentSoftkey {
    uint8_t code, state;
    std::string label;
};

// The keys the UI main process hands a focused radio page besides its function keys: the line
// keys, CLR, ENTER, CRSR, both knobs and the radio keys.
inline constexpr uint8_t kRadioPageKeys[] = {
    KEY_LINE1,       KEY_LINE2,       KEY_LINE3,       KEY_LINE4,           KEY_LINE5,
    KEY_CLR,         KEY_ENTER,       KEY_CRSR,
    KEY_OUTER_LEFT,  KEY_OUTER_RIGHT, KEY_OUTER_LEFT_FAST, KEY_OUTER_RIGHT_FAST,
    KEY_INNER_LEFT,  KEY_INNER_RIGHT, KEY_INNER_LEFT_FAST, KEY_INNER_RIGHT_FAST,
    KEY_RADIO_MINUS, KEY_RADIO_PLUS,  KEY_RADIO_SLASH, KEY_RADIO_STAR,
};

class UiProcessTest : public DisplayTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The processes settle() runs; their init queues their SIG_INIT.
    void run(std::initializer_list<G2Process*> processes);
    // Runs due timers and the processes until nothing is left to do.
    void settle();
    // Advances the manual clock in 10 ms steps, settling after each.
    void advance(uint32_t ms);

    using Sent = SentRecord;
    // Takes every record queued for `task` (a task not run here).
    std::vector<Sent> drain(int32_t task);
    // The key codes of the SIG_KEY records among `sent`.
    static std::vector<int> keys(const std::vector<Sent>& sent);
    // Empties every queue of a task not run here.
    void drainAll();

    // Sends `signal` with `payload` from `sender` to `task` (instance 0).
    void send(int32_t task, int32_t signal, const std::vector<uint8_t>& payload = {}, Pid sender = 0);
    // A key as the keyboard device delivers it (to the key process).
    void pressKey(uint8_t code);

    // The test thread acts as `task` (a page process run here): the host takes it for that task's
    // thread and the side menu for its owner. TearDown ends it.
    static void actAsTask(int32_t task);
    // A key as the UI main process forwards it to the page of `task`, then settle().
    void pageKey(int32_t task, uint8_t code);
    // After a key to a focused page: a page that kept the focus sent the UI main process no
    // SIG_RETURN_FOCUS, a page that left sent one (leaving untold, it would leave the pilot on its
    // title with keys that answer nothing). Takes the UI main process's queue.
    void expectFocusKeptOrHandedBack(bool kept, const std::string& what);
    // The side menu's five line labels.
    static std::vector<std::string> menuLabels();
    // The function keys the pages asked for since the last call, by slot (taken from the key
    // process's queue).
    std::map<int, SentSoftkey> softkeys();

    E2PromMemoryBacking backing;

private:
    std::vector<G2Process*> processes_;
};

// Whether the show buffer of a context holds the colour anywhere in the rows y0 to y1 (inclusive;
// -1: to the last row).
bool contextHasColour(const DisplayContext* dc, uint8_t colour, int32_t y0 = 0, int32_t y1 = -1);
// How many pixels of the show buffer of a context in the rectangle (x0, y0) - (x1, y1) (inclusive,
// cut to the context) have the colour.
int32_t contextColourCount(const DisplayContext* dc, uint8_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Pixels of the radio main area (context 35) that break the cover a radio page's window gives the
// page below it: clear where no label box of the side menu stands, or drawn where one stands while
// the menu is shown beside the window (the menu lies below the area, and shows through there).
int32_t radioAreaCoverFaults();
