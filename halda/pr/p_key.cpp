// The key process on the process-loop template (see p_key.h). State: the instance record, its six
// timer handles and the variables below, touched by its own loop only; the observer (atomic: set
// by any thread).
#include "p_key.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "bounded_text.h"
#include "bsp.h"
#include "c_declar.h"
#include "cdts.h"
#include "E2Prom.h"
#include "g2_ops.h"
#include "gfx.h"
#include "halda.h"
#include "p_ui_mai.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "ui.h"
#include "watchdog.h"

namespace {

// The process starts in KEY_START, goes to KEY_WAIT_PANEL on SIG_INIT, and leaves that state on a
// hello (to KEY_WAIT_SYNC) or on a report start (to KEY_PANEL_REPORT). A report ends with a hello
// and also leads to KEY_WAIT_SYNC; the own token then opens KEY_NORMAL.
enum KeyState : int32_t {
    KEY_WAIT_SYNC = 1,     // waiting for the own SIG_SELF_SYNC token
    KEY_NORMAL = 2,
    KEY_WAIT_PANEL = 3,
    KEY_PANEL_REPORT = 4,
    KEY_START = 5,
};

constexpr uint32_t kKnobWindowMs = 100;
constexpr uint32_t kPanelPollMs = 1000;
constexpr uint32_t kChordWindowMs = 5000;
constexpr uint32_t kPowerOffDelayMs = 2000;
constexpr uint32_t kReportDelayMs = 2000;
constexpr uint32_t kWatchdogKickMs = 1000;
constexpr int32_t kWatchdogPeriodMs = 4000;
constexpr int32_t kWatchdogLimitMs = 5000;

// The page tables below are indexed by page number, so a page must be checked against this count
// before it is used as an index; keySelectBank does that.
constexpr uint8_t kPageCount = PAGE_STARTUP + 1;   // the pages and the start-up page
constexpr uint8_t kNoPage = 0xFF;                  // matches no page
constexpr int32_t kSlotCount = 5;   // slot 0: the title line of bank 0; 1-4: the function keys
constexpr size_t kReportSize = 11;
// Also the closed mark: a sequenceCount of this size makes keyCollectSequence ignore further
// codes.
constexpr size_t kSequenceSize = 4;
constexpr uint8_t kPanelSetValue = 8;

const int32_t kKeyTimers[] = {TMR_KEY_KNOB, TMR_KEY_PANEL, TMR_KEY_CHORD_WINDOW, TMR_KEY_93, TMR_KEY_94, TMR_KEY_95};
constexpr uint16_t kKeyTimerCount = std::size(kKeyTimers);
TimerHandle g_timers[kKeyTimerCount];

// Pages with function keys of their own (bank 1); the others start on bank 2. Banner pages show
// a pending message banner in bank 0.
constexpr bool kPageHasSoftkeys[kPageCount] = {true,  true, true, true, false, false, true, false, true,
                                               true,  true, true, true, true,  true,  false, true};
constexpr bool kBannerPage[kPageCount] = {false, false, false, false, false, false, false, false, false,
                                          true,  true,  true,  false, false, false, true,  false};

// The page-key banks: bank 2, 3 and 4 give these codes for function keys 1-4 (KEY_NONE: nothing).
struct BankKey {
    uint8_t code;
    const char* label;
    uint8_t page;   // highlighted while this page is current
};
// The row is the bank number minus 2 and the column the function key 0-3, so bank 3 with the
// second key reads kPageBanks[1][1], the CHK page.
constexpr BankKey kPageBanks[3][4] = {
    {{KEY_PAGE_MSG, "MSG", PAGE_MSG}, {KEY_PAGE_PROC, "PROC", PAGE_PROC}, {KEY_PAGE_FPL, "FPL", PAGE_FPL},
     {KEY_PAGE_TMR, "TMR", PAGE_TMR}},
    {{KEY_PAGE_PAN, "PAN", PAGE_PAN}, {KEY_PAGE_CHK, "CHK", PAGE_CHK}, {KEY_PAGE_USER, "USER", PAGE_USER},
     {KEY_PAGE_SYS, "SYS", PAGE_SYS}},
    {{KEY_PAGE_PTK, "PTK", PAGE_PTK}, {KEY_NONE, "", kNoPage}, {KEY_NONE, "", kNoPage}, {KEY_NONE, "", kNoPage}},
};

// The knob codes after the prefix: code, translated code, outer step, inner step.
struct KnobCode {
    uint8_t raw;
    uint8_t code;
    int8_t outer;
    int8_t inner;
};
// A fast code weighs five detents, the same five that drainKnob and sendFastFromAccumulator take
// off for each fast code they send; the two must stay equal or turns are lost or added. The radio
// key has no step, and that is how keyTranslateExtended tells it from a knob.
constexpr KnobCode kKnobCodes[] = {
    {KEY_EXT_RADIO_SLASH, KEY_RADIO_SLASH, 0, 0},
    {KEY_EXT_OUTER_LEFT, KEY_OUTER_LEFT, -1, 0},
    {KEY_EXT_OUTER_RIGHT, KEY_OUTER_RIGHT, 1, 0},
    {KEY_EXT_OUTER_LEFT_FAST, KEY_OUTER_LEFT_FAST, -5, 0},
    {KEY_EXT_OUTER_RIGHT_FAST, KEY_OUTER_RIGHT_FAST, 5, 0},
    {KEY_EXT_INNER_LEFT, KEY_INNER_LEFT, 0, -1},
    {KEY_EXT_INNER_RIGHT, KEY_INNER_RIGHT, 0, 1},
    {KEY_EXT_INNER_LEFT_FAST, KEY_INNER_LEFT_FAST, 0, -5},
    {KEY_EXT_INNER_RIGHT_FAST, KEY_INNER_RIGHT_FAST, 0, 5},
};

// Returns null for a code that is not in the table; the callers turn that into 0, which means no
// key.
const KnobCode* findKnob(uint8_t raw)
{
    for (const KnobCode& k : kKnobCodes) {
        if (k.raw == raw) return &k;
    }
    return nullptr;
}

// Panel report digits: the key code of each hexadecimal digit 0-15.
constexpr uint8_t kReportDigits[16] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73, 30, 48, 46, 32, 18, 33};

// Keys that reach the UI main process even while the message page has disabled the keys.
constexpr uint8_t kAlwaysForwarded[] = {KEY_RADIO_SLASH, KEY_RADIO_MINUS, KEY_RADIO_PLUS, KEY_RADIO_STAR, KEY_CLR};

// Function-key bar layout.
constexpr int32_t kLabelFont = 8;
constexpr int32_t kLabelPitch = 55;
constexpr int32_t kLabelCentre = 27;
constexpr int32_t kLabelBoxWidth = 48;
constexpr int32_t kLabelBoxHeight = 20;
constexpr int32_t kLabelTop = 2;
constexpr int32_t kFlagsNormal = kTextThinBox | kTextCentreInBoxY | kTextCentreInBoxX | kTextFrame | kTextOutline;
constexpr int32_t kFlagsHighlighted =
    kTextThinBox | kTextCentreInBoxY | kTextCentreInBoxX | kTextFilledBox | kTextOutline;
constexpr uint8_t kBarBackground = 3;
constexpr uint8_t kSlotColour = 11;
constexpr uint8_t kPageBankColour = 39;
constexpr uint8_t kTitleColour = 7;

struct Slot {
    uint8_t code;
    uint8_t state;
    char label[kKeyLabelSize];
};

struct KeyVariables {
    uint8_t page;
    // Task whose SIG_SOFTKEY requests are accepted; it changes together with the page in
    // SIG_PAGE_CHANGED.
    int32_t pageOwner;
    int32_t lastSender;
    // The page for which slots 1-4 were last blanked, so that choosing the bank again on the same
    // page keeps its labels.
    uint8_t lastResetPage;
    // 0 is the banner title, 1 the page's own function keys, 2-4 the page-key banks. A nonzero
    // numberedBank overrides it for drawing and for key translation.
    uint8_t bank;
    // One-shot: keyTranslateSoftkey clears it to hold back one code, and keyForward sets it to 1
    // again before the next key.
    int32_t forward;
    int32_t numberedBank;
    int32_t keysEnabled;
    int32_t bankStepping;
    int32_t pageHasSoftkeys;
    int32_t bannerPage;
    int32_t bannerPending;
    // Set when the pending banner has been on the bar once. From then on a page change no longer
    // brings bank 0 up by itself, though KEY_FUNC can still step to it.
    int32_t bannerDrawn;
    int32_t awaitingSimulator;
    int32_t simulatorMode;
    int32_t dataLoaderPrompt;
    int32_t versionReceived;
    Slot slots[kSlotCount];
    Slot saved[kSlotCount];
    int32_t bannerNumber;
    // Number of the last banner received, or -1 for none; a banner with the same number only
    // refreshes the text.
    int32_t lastBanner;
    uint8_t sequence[kSequenceSize];
    uint8_t sequenceCount;
    // Cleared when the chord window runs out and set again only by resetVariables.
    int32_t sequenceTaking;
    uint8_t report[kReportSize];
    uint8_t reportIndex;
    // Detents not yet sent, negative to the left. Between signals both counters stay within -4 to
    // 4, because five in one direction go out at once.
    int8_t outer;
    int8_t inner;
    int32_t knobOpen;
    // The last code was KEY_EXTENDED_PREFIX, so the next one is looked up in kKnobCodes instead of
    // being taken as a plain key.
    int32_t prefixPending;
    int32_t watchdog;
    DisplayContext* bar;
};
KeyVariables g_vars;
// The published key mode: the producer's working copy and the shared copy.
int32_t g_keyMode = KEY_MODE_NORMAL;
// Registered with the working copy in keyInitialise; the mode is published through
// UpdateCommonData and not written here directly.
int32_t g_keyModeShared = KEY_MODE_NORMAL;

void resetVariables(G2Process&)
{
    // Clears everything first, then sets the values that must not start at zero. With keysEnabled
    // at 0 most keys would be held back from the start, and with lastResetPage at 0 the first
    // visit to page 0 would not count as a change.
    g_vars = KeyVariables{};
    g_vars.keysEnabled = 1;
    g_vars.sequenceTaking = 1;
    g_vars.lastResetPage = kNoPage;
}

// ---- signals sent ----------------------------------------------------------------------------

bool alwaysForwarded(uint8_t code)
{
    for (uint8_t k : kAlwaysForwarded) {
        if (k == code) return true;
    }
    return false;
}

// Every key to the UI main process goes out here: while a message pop-up holds the keys
// (SIG_MSG_TO_KEY_43) only the radio keys and CLR pass, whatever made the code (a key, a function
// key's bank, the knob window's fast and remaining detents).
void forwardKey(const G2Process& self, uint8_t code)
{
    if (g_vars.keysEnabled || alwaysForwarded(code)) uiSendKey(self.pid, TASK_UI_MAI, code);
}

void sendNotice(const G2Process& self, const char* l1, const char* l2, const char* l3)
{
    // StartupNotice covers the whole record, header included, so its offsets count from r without
    // adding kSignalPayload. When no record can be had the notice is dropped and the caller
    // carries on.
    uint8_t* r = g2s_alloc(sizeof(StartupNotice));
    if (!r) return;
    const char* lines[3] = {l1, l2, l3};
    for (size_t i = 0; i < 3; ++i) {
        copyBoundedText(reinterpret_cast<char*>(r + offsetof(StartupNotice, line) + i * kKeyLabelSize), kKeyLabelSize,
                        lines[i]);
    }
    g2s_output(SIG_KEY_TO_STARTU_52, self.pid, makePid(TASK_STARTU, 0), r);
}

void publishKeyMode(int32_t mode)
{
    // The working copy has to be written before the update call, which is told only the
    // identifier.
    g_keyMode = mode;
    UpdateCommonData(CDTS_KEY_MODE);
}

// ---- the bar ---------------------------------------------------------------------------------

void keyDrawFuncLabel(DisplayContext* dc, int32_t index, const char* text, uint8_t colour, bool highlighted)
{
    TextStyle style{static_cast<uint8_t>(kLabelFont), colour, highlighted ? kFlagsHighlighted : kFlagsNormal,
                    kLabelBoxWidth, kLabelBoxHeight};
    // Centres fall at 27, 82, 137 and 192 for index 0-3; half the box width of 48 is taken off, so
    // the boxes begin at 3, 58, 113 and 168.
    const int32_t centre = kLabelCentre + kLabelPitch * index;
    gfxDrawText(dc, centre - kLabelBoxWidth / 2, kLabelTop, text, style);
}

void keyDrawBankTitle(const G2Process& self, DisplayContext* dc)
{
    TextStyle style{static_cast<uint8_t>(kLabelFont), kTitleColour, kFlagsNormal, 213, 20};
    gfxDrawText(dc, 3, 2, g_vars.slots[0].label, style);
    // The message task is told once per banner, at its first drawing. bannerDrawn is set here so
    // that later redraws of the same title do not send the signal again.
    if (g_vars.bannerPending && !g_vars.bannerDrawn) {
        g_vars.bannerDrawn = 1;
        g2s_create_output(SIG_KEY_TO_MSG_61, self.pid, makePid(TASK_MSG, 0));
    }
}

void keyDrawNumberedBank(DisplayContext* dc)
{
    TextStyle style{2, kSlotColour, kTextCentreOnX, 0, 0};
    const PenStyle line{0, 2, kSlotColour, 0};
    const PenStyle box{0, 1, kSlotColour, 0};
    static constexpr const char* kDigits[4] = {"0", "1", "2", "3"};
    for (int32_t i = 0; i < 4; ++i) {
        gfxDrawText(dc, 26 + kLabelPitch * i, 3, kDigits[i], style);
        gfxDrawRect(dc, 16 + kLabelPitch * i, 3, 18, 17, box);
    }
    gfxDrawLine(dc, 5, 0, 5, 21, line);
    gfxDrawLine(dc, 7, 0, 199, 0, line);
}

void keyDrawFuncBar(const G2Process& self)
{
    DisplayContext* dc = g_vars.bar;
    // The bank and slot variables are already up to date at this point, so a bar that could not be
    // drawn now comes out right at the next call.
    if (!dc || !dc->draw) return;   // no video memory (before the display starts)
    gfxClearContext(dc, kBarBackground);
    // The numbered bank goes first because it replaces whatever bank is selected; the bank itself
    // is kept unchanged underneath.
    if (g_vars.numberedBank) {
        keyDrawNumberedBank(dc);
    } else if (g_vars.bank == 0) {
        keyDrawBankTitle(self, dc);
    } else if (g_vars.bank == 1) {
        for (int32_t i = 1; i < kSlotCount; ++i) {
            // Slot 1 is drawn at position 0, since slot 0 belongs to the banner title. A slot in
            // any other state, such as SOFTKEY_BLANK, leaves its place empty.
            const Slot& s = g_vars.slots[i];
            if (s.state == SOFTKEY_NORMAL || s.state == SOFTKEY_HIGHLIGHTED)
                keyDrawFuncLabel(dc, i - 1, s.label, kSlotColour, s.state == SOFTKEY_HIGHLIGHTED);
        }
    } else if (g_vars.bank <= 4) {
        for (int32_t i = 0; i < 4; ++i) {
            const BankKey& k = kPageBanks[g_vars.bank - 2][i];
            if (k.code == KEY_NONE) continue;
            keyDrawFuncLabel(dc, i, k.label, kPageBankColour, k.page == g_vars.page);
        }
    }
    gfxSwapBuffers(dc);
}

// ---- banks -----------------------------------------------------------------------------------

bool mapCountsAsSoftkeyPage() { return g_vars.page == PAGE_MAP && g_vars.simulatorMode; }

// Differs from bankWithoutBanner for the map in simulator mode: after a banner is cleared the map
// returns to the page keys in bank 2, while stepping on from bank 4 takes it to its own keys in
// bank 1.
uint8_t bankAfterBannerClear()
{
    return (!g_vars.pageHasSoftkeys || mapCountsAsSoftkeyPage()) ? 2 : 1;
}

void keySelectBank(const G2Process& self)
{
    const uint8_t page = g_vars.page;
    // An unknown page is reported and leaves the bank, the flags and the slots as they were;
    // without this return the tables would be read past their end.
    if (page >= kPageCount) {
        g2pReportUnexpectedAnswer(self.pid, page);
        return;
    }
    // Worked out again at every call, because simulatorMode can change while the page stays the
    // same.
    g_vars.pageHasSoftkeys = kPageHasSoftkeys[page] || mapCountsAsSoftkeyPage();
    g_vars.bannerPage = kBannerPage[page];
    // The map in simulator mode has function keys of its own, yet starts on the page-key bank.
    g_vars.bank = (kPageHasSoftkeys[page]) ? 1 : 2;
    // Comes after the normal choice so that it can override it, and only for a banner that has not
    // been on the bar yet.
    if (g_vars.bannerPage && g_vars.bannerPending && !g_vars.bannerDrawn) g_vars.bank = 0;
    if (page != g_vars.lastResetPage) {
        // A new page begins with empty function keys until its owner sends them. The page change
        // must therefore be handled before the owner's SIG_SOFTKEY requests, or this loop would
        // wipe them. Slot 0 is left out because it holds the banner text.
        for (int32_t i = 1; i < kSlotCount; ++i) g_vars.slots[i] = Slot{KEY_NONE, SOFTKEY_BLANK, ""};
        g_vars.lastResetPage = page;
    }
}

uint8_t bankWithoutBanner() { return g_vars.pageHasSoftkeys ? 1 : 2; }

// Translates KEY_FUNC and the function keys by the bank shown; returns the code to forward
// (g_vars.forward = 0 when nothing is forwarded).
uint8_t keyTranslateSoftkey(const G2Process& self, uint8_t code)
{
    // KEY_FUNC closes the numbered bank and, since forward is still 1, is itself passed on to the
    // UI main process. The function keys become number codes: KEY_SOFT1 gives KEY_SOFT_NUM0 and
    // KEY_SOFT4 gives KEY_SOFT_NUM0 + 3.
    if (g_vars.numberedBank) {
        if (code == KEY_FUNC) {
            g_vars.numberedBank = 0;
            g_vars.bank = 1;
            return code;
        }
        return static_cast<uint8_t>(KEY_SOFT_NUM0 + (code - KEY_SOFT1));
    }
    if (code == KEY_FUNC) {
        // Until SIG_SYSTEM_READY sets bankStepping, KEY_FUNC is forwarded as an ordinary key and
        // the bank does not move.
        if (!g_vars.bankStepping) return code;
        g_vars.forward = 0;
        // A page with its own keys cycles 1, 2, 3, 4 and back to 1; one without cycles 2, 3, 4 and
        // back to 2. A pending banner on a banner page puts bank 0 between 4 and the restart.
        switch (g_vars.bank) {
        case 4: g_vars.bank = (g_vars.bannerPage && g_vars.bannerPending) ? 0 : bankWithoutBanner(); break;
        case 0: g_vars.bank = bankWithoutBanner(); break;
        default: ++g_vars.bank; break;
        }
        return code;
    }
    // The subtraction below needs a code between KEY_SOFT1 and KEY_SOFT4, as its result indexes
    // both the slots and the page banks.
    if (code < KEY_SOFT1 || code > KEY_SOFT4) {
        g2pReportUnexpectedAnswer(self.pid, code);
        g_vars.forward = 0;
        return code;
    }
    const int32_t key = code - KEY_SOFT1;   // 0-3
    uint8_t out = KEY_NONE;
    // Key 0 belongs to slot 1. In bank 0 neither branch applies, so out stays KEY_NONE and the
    // function keys do nothing while the title is shown.
    if (g_vars.bank == 1) out = g_vars.slots[key + 1].code;
    else if (g_vars.bank >= 2 && g_vars.bank <= 4) out = kPageBanks[g_vars.bank - 2][key].code;
    if (out == KEY_NONE) g_vars.forward = 0;
    return out;
}

// ---- start-up key sequences ------------------------------------------------------------------

void keyEnterGroundMaintenance(G2Process& self)
{
    mainClearScreen();
    // Both prompts are dropped, since keyNormalKey gives keys to an open prompt before anything
    // else.
    g_vars.awaitingSimulator = 0;
    g_vars.dataLoaderPrompt = 0;
    sendNotice(self, "Entering", "Ground Maintenance Mode", "");
    const uint8_t boot = BOOT_MODE_GROUND_MAINTENANCE;
    const uint8_t nonAirborne = 0;
    E2PromWrite(&boot, E2_BOOT_MODE);
    E2PromWrite(&nonAirborne, E2_NON_AIRBORNE_BOOT_MODE);
    // Both boot modes are written before the timer is armed; when it fires, uiPowerOff is called.
    // The two seconds in between leave the notice on show.
    g2pArmTimer(self, TMR_KEY_93, kPowerOffDelayMs);
}

void keyEnterServiceMode(G2Process& self)
{
    publishKeyMode(KEY_MODE_SERVICE);
    g2s_create_output(SIG_KEY_TO_VOR_56, self.pid, makePid(TASK_VOR, 0));
}

void keyPromptSimulator(G2Process& self)
{
    g_vars.awaitingSimulator = 0;
    g_vars.dataLoaderPrompt = 0;
    sendNotice(self, "Entering Simulator Mode", "ENTER to continue", "CLR to cancel");
    // From here keyNormalKey takes the keys itself: ENTER publishes simulator mode, CLR cancels,
    // and other keys are swallowed until one of the two comes.
    g_vars.awaitingSimulator = 1;
}

struct KeySequence {
    const uint8_t* keys;
    void (*enter)(G2Process& self);
};
constexpr KeySequence kSequences[] = {
    {kSequenceGroundMaintenance, keyEnterGroundMaintenance},
    {kSequenceServiceMode, keyEnterServiceMode},
    {kSequenceSimulator, keyPromptSimulator},
};

void keyCollectSequence(G2Process& self, uint8_t code)
{
    // The panel's own codes can arrive between key presses, so they are not counted; otherwise
    // they would break up a sequence being entered.
    if (g_vars.sequenceCount >= kSequenceSize || code == KEY_PANEL_REPORT_START || code == KEY_PANEL_HELLO ||
        code == KEY_PANEL_ACK || code == KEY_PANEL_RESEND)
        return;
    g_vars.sequence[g_vars.sequenceCount++] = code;
    // The window runs from the first code and is not extended by later ones, so a whole sequence
    // has to be entered within kChordWindowMs of it.
    if (g_vars.sequenceCount == 1) g2pArmTimer(self, TMR_KEY_CHORD_WINDOW, kChordWindowMs);
    // Three codes complete a sequence; after a prefix as the third the fourth does. A fourth code
    // after a complete third never matches again, so a sequence is entered once.
    const bool complete = (g_vars.sequenceCount == 3 && code != KEY_EXTENDED_PREFIX) ||
                          (g_vars.sequenceCount == 4 && g_vars.sequence[2] == KEY_EXTENDED_PREFIX);
    if (!complete || !g_vars.sequenceTaking) return;
    for (const KeySequence& s : kSequences) {
        if (std::memcmp(s.keys, g_vars.sequence, 3) == 0) {
            s.enter(self);
            return;
        }
    }
}

// ---- knobs -----------------------------------------------------------------------------------

// Drains an accumulator at the window timer: fast codes per five detents, single codes for the
// rest.
void drainKnob(const G2Process& self, int8_t& acc, uint8_t left, uint8_t right, uint8_t leftFast, uint8_t rightFast)
{
    // Every loop moves the counter towards 0 and the last one that runs ends there. With -7 the
    // first loop sends one fast left and leaves -2, then the second sends two single lefts.
    while (acc < -4) {
        forwardKey(self, leftFast);
        acc = static_cast<int8_t>(acc + 5);
    }
    while (acc < 0) {
        forwardKey(self, left);
        acc = static_cast<int8_t>(acc + 1);
    }
    while (acc > 0 && acc <= 4) {
        forwardKey(self, right);
        acc = static_cast<int8_t>(acc - 1);
    }
    while (acc >= 5) {
        forwardKey(self, rightFast);
        acc = static_cast<int8_t>(acc - 5);
    }
}

void keyKnobTimer(G2Process& self)
{
    // The window closes only after a period that left nothing to send. The next detent then goes
    // out immediately again.
    if (g_vars.outer == 0 && g_vars.inner == 0) {
        g_vars.knobOpen = 0;
        return;
    }
    // Armed again although the counters are about to be emptied: knobOpen stays 1, so detents of a
    // knob still turning are collected for another 100 ms.
    g2pArmTimer(self, TMR_KEY_KNOB, kKnobWindowMs);
    drainKnob(self, g_vars.outer, KEY_OUTER_LEFT, KEY_OUTER_RIGHT, KEY_OUTER_LEFT_FAST, KEY_OUTER_RIGHT_FAST);
    drainKnob(self, g_vars.inner, KEY_INNER_LEFT, KEY_INNER_RIGHT, KEY_INNER_LEFT_FAST, KEY_INNER_RIGHT_FAST);
}

// Accumulated detents: five of them in one direction go out at once as one fast code.
void sendFastFromAccumulator(G2Process& self, int8_t& acc, uint8_t leftFast, uint8_t rightFast)
{
    // One subtraction is enough. The counter is at most 4 either way before a step of at most 5,
    // so the extreme is 4 + 5 = 9, which sends one fast code and leaves 4. This also keeps the
    // int8_t far from overflowing.
    if (acc < -4) {
        forwardKey(self, leftFast);
        acc = static_cast<int8_t>(acc + 5);
        // Restarts the window, so the detents left over wait a full period from the last fast
        // code.
        g2pArmTimer(self, TMR_KEY_KNOB, kKnobWindowMs);
    } else if (acc > 4) {
        forwardKey(self, rightFast);
        acc = static_cast<int8_t>(acc - 5);
        g2pArmTimer(self, TMR_KEY_KNOB, kKnobWindowMs);
    }
}

// Returns the code to go on with, or 0 when the code is swallowed here.
uint8_t keyTranslateExtended(G2Process& self, uint8_t code)
{
    if (code == KEY_EXTENDED_PREFIX) {
        // Remembered across calls, because the prefix and its code may also come as two separate
        // records.
        g_vars.prefixPending = 1;
        return 0;
    }
    if (!g_vars.prefixPending) return code;
    // Cleared before the lookup, so an unknown code after a prefix is swallowed alone and does not
    // affect the key that follows.
    g_vars.prefixPending = 0;
    const KnobCode* knob = findKnob(code);
    if (!knob) return 0;
    if (knob->outer == 0 && knob->inner == 0) return knob->code;   // the radio key, not a knob
    // A detent turned while a pop-up holds the keys is dropped, not kept in the window to come out
    // after the pop-up has closed.
    if (!g_vars.keysEnabled) return 0;
    // The first detent after a quiet period is returned and forwarded without delay; only those
    // that follow within the window are counted. Three quick single detents give one code now and
    // two more when the timer fires.
    if (!g_vars.knobOpen) {
        g_vars.outer = 0;
        g_vars.inner = 0;
        g_vars.knobOpen = 1;
        g2pArmTimer(self, TMR_KEY_KNOB, kKnobWindowMs);
        return knob->code;
    }
    g_vars.outer = static_cast<int8_t>(g_vars.outer + knob->outer);
    g_vars.inner = static_cast<int8_t>(g_vars.inner + knob->inner);
    sendFastFromAccumulator(self, g_vars.outer, KEY_OUTER_LEFT_FAST, KEY_OUTER_RIGHT_FAST);
    sendFastFromAccumulator(self, g_vars.inner, KEY_INNER_LEFT_FAST, KEY_INNER_RIGHT_FAST);
    return 0;
}

// ---- key records -----------------------------------------------------------------------------

// The codes of a SIG_KEY record: one, or the extended prefix and the code after it, which the
// keyboard device queues as one record (ui.h, ExtendedKeyMessage) so that a full queue drops a
// knob detent whole. The two are taken one after the other, as two keys.
struct KeyCodes {
    uint8_t code[2];
    size_t count;
};

KeyCodes keyCodesOf(const uint8_t* record)
{
    KeyCodes keys{{record[kSignalPayload], 0}, 1};
    // The payload size is checked before the second byte is read, since a prefix may also arrive
    // alone in a one-byte record.
    if (keys.code[0] == KEY_EXTENDED_PREFIX && g2sPayloadSize(record) >= 2) {
        keys.code[1] = record[offsetof(ExtendedKeyMessage, code)];
        keys.count = 2;
    }
    return keys;
}

// ---- forwarding ------------------------------------------------------------------------------

void keyForward(G2Process& self, uint8_t code)
{
    if (code == KEY_FUNC || (code >= KEY_SOFT1 && code <= KEY_SOFT4)) {
        // Held by a pop-up: the bar keeps its bank and the pilot finds it as it was after CLR.
        if (!g_vars.keysEnabled) return;
        code = keyTranslateSoftkey(self, code);
        keyDrawFuncBar(self);
    }
    // CLR on the banner title is used up here: the UI main process gets SIG_MSG_BANNER_CLEAR in
    // place of the key. lastBanner is kept, so the same banner number sent again does not raise
    // the title a second time.
    if (g_vars.bannerPending && g_vars.bank == 0 && code == KEY_CLR && g_vars.keysEnabled) {
        g2s_create_output(SIG_MSG_BANNER_CLEAR, self.pid, makePid(TASK_UI_MAI, 0));
        g_vars.bannerPending = 0;
        g_vars.bank = bankAfterBannerClear();
        keyDrawFuncBar(self);
    } else if (g_vars.forward) {
        forwardKey(self, code);
    }
    g_vars.forward = 1;
}

// ---- panel reports ---------------------------------------------------------------------------

uint8_t reportDigit(size_t i)
{
    // Digits that were not received count as 0, so a short report still gives a defined command
    // and values.
    return i < g_vars.reportIndex ? CodeToValue(g_vars.report[i]) : 0;
}

void keyNumericEntry(G2Process& self)
{
    // Two digits make one byte, high digit first. The digit values 0, 7, 0, 2, 0, 5 give command
    // 7, a = 2 and b = 5, hence ab = 2 * 256 + 5 = 517 and the version text "2.05".
    const uint8_t command = static_cast<uint8_t>(reportDigit(0) << 4 | reportDigit(1));
    const uint8_t a = static_cast<uint8_t>(reportDigit(2) << 4 | reportDigit(3));
    const uint8_t b = static_cast<uint8_t>(reportDigit(4) << 4 | reportDigit(5));
    const uint32_t ab = static_cast<uint32_t>(a) * 256u + b;
    switch (command) {
    case 1:
        g2sOutputByte(SIG_KEY_TO_STARTU_44, self.pid, makePid(TASK_STARTU, 0), a);
        bspSetPowerState(1);
        E2PromStore();
        // SIG_KEY_TO_STARTU_45 follows from the timer's handler after kReportDelayMs, whereas
        // command 2 sends it at once.
        g2pArmTimer(self, TMR_KEY_94, kReportDelayMs);
        break;
    case 2:
        g2s_create_output(SIG_KEY_TO_STARTU_45, self.pid, makePid(TASK_STARTU, 0));
        bspSetPowerState(0);
        break;
    case 3: case 4: case 5: case 6: case 11: case 12: case 15:
    case 18: case 19: case 20: case 21: case 22: case 23:
        bspTraceValue(command, ab);
        break;
    case 7: {
        char version[16];
        std::snprintf(version, sizeof version, "%d.%02d", a, b);
        bspTraceText(1, version);
        bspTraceValue(7, ab);
        // Stops the report request that normal operation otherwise repeats with every panel poll.
        g_vars.versionReceived = 1;
        break;
    }
    case 8:
        g2sOutputByte(SIG_KEY_TO_STARTU_44, self.pid, makePid(TASK_TIMERS, 0), 0);
        E2PromStore();
        break;
    case 9:
    case 10:
        bspTraceValue(command, a);
        break;
    default:
        break;
    }
}

void startReport()
{
    g_vars.reportIndex = 0;
    // Starts each report from an empty buffer, so no digit of an earlier one can be taken for part
    // of it.
    std::memset(g_vars.report, 0, sizeof g_vars.report);
}

void answerPanel()
{
    uiPanelCommand(PANEL_REPORT_REQUEST, 0, 0);
    uiPanelCommand(PANEL_SET, kPanelSetValue, 0);
}

// ---- states ----------------------------------------------------------------------------------

void keyInitialise(G2Process& self)
{
    g_vars.bar = gfxGetContext(CTX_FUNC);
    gfxShowContext(g_vars.bar);
    g_vars.prefixPending = 0;
    // Must be 1 before the first key: keyForward passes a code on only while it is set, and
    // resetVariables leaves it at 0.
    g_vars.forward = 1;
    g_vars.lastBanner = -1;
    g_vars.page = PAGE_STARTUP;
    g_vars.pageOwner = TASK_STARTU;
    keySelectBank(self);
    keyDrawFuncBar(self);
    g_keyMode = KEY_MODE_NORMAL;
    // The mode is registered before the first publishKeyMode call, which updates it by this
    // identifier.
    RegisterCommonData(CDTS_KEY_MODE, &g_keyMode, &g_keyModeShared, sizeof g_keyMode, 0);
    publishKeyMode(KEY_MODE_NORMAL);
    // A delay of 0 makes the first poll due at once; the handlers then arm the timer again every
    // kPanelPollMs.
    g2pArmTimer(self, TMR_KEY_PANEL, 0);
    g2pArmTimer(self, TMR_KEY_95, kWatchdogKickMs);
    g_vars.watchdog = WdCreate("Key", kWatchdogPeriodMs, kWatchdogLimitMs);
    self.state = KEY_WAIT_PANEL;
}

// Only sets the state. The token itself is sent by keyTransition once the handler has returned
// G2_CONSUMED.
void enterWaitSync(G2Process& self) { self.state = KEY_WAIT_SYNC; }

// A key in normal operation.
void keyNormalKey(G2Process& self, uint8_t code)
{
    // Runs ahead of every filter below, so start-up sequences are recognised even while a prompt
    // is open or the keys are held.
    keyCollectSequence(self, code);
    // The panel's own codes: its acknowledge and resend, and a repeated hello, which is no key.
    if (code == KEY_PANEL_ACK || code == KEY_PANEL_RESEND || code == KEY_PANEL_HELLO) return;
    // Codes from 128 up are dropped unless they are the prefix or follow one, in which case
    // keyTranslateExtended decides about them.
    if (code >= 128 && code != KEY_EXTENDED_PREFIX && !g_vars.prefixPending) return;
    // After a prefix the same value is an ordinary extended code and must not start a report.
    if (code == KEY_PANEL_REPORT_START && !g_vars.prefixPending) {
        startReport();
        self.state = KEY_PANEL_REPORT;
        return;
    }
    if (g_vars.awaitingSimulator) {
        if (code == KEY_ENTER) {
            publishKeyMode(KEY_MODE_SIMULATOR);
            g_vars.simulatorMode = 1;
            g_vars.awaitingSimulator = 0;
            g2s_create_output(SIG_KEY_TO_STARTU_45, self.pid, makePid(TASK_STARTU, 0));
        } else if (code == KEY_CLR) {
            g_vars.awaitingSimulator = 0;
            g2s_create_output(SIG_KEY_TO_STARTU_45, self.pid, makePid(TASK_STARTU, 0));
        }
        // With the prompt open every key ends here, whether it answered the prompt or not, so none
        // reaches a page.
        return;
    }
    if (g_vars.dataLoaderPrompt) {
        if (code == KEY_ENTER) {
            g_vars.dataLoaderPrompt = 0;
            mainShowDataLoader();
            const uint8_t boot = BOOT_MODE_DATA_LOADER;
            // The boot mode is stored before the delayed power-off is armed, so it is already
            // written when the timer fires.
            E2PromWrite(&boot, E2_BOOT_MODE);
            g2pArmTimer(self, TMR_KEY_93, kPowerOffDelayMs);
        } else if (code == KEY_CLR) {
            g_vars.dataLoaderPrompt = 0;
            mainClearScreen();
            g2s_create_output(SIG_KEY_TO_STARTU_45, self.pid, makePid(TASK_STARTU, 0));
        }
        return;
    }
    const uint8_t translated = keyTranslateExtended(self, code);
    if (translated == 0) return;
    keyForward(self, translated);
}

void keySoftkeyRequest(const G2Process& self, const uint8_t* record)
{
    const Pid sender = signalSender(record);
    g_vars.lastSender = pidTask(sender);
    // A request from a task that does not own the current page is ignored. This keeps late
    // requests of the page just left off the new page's bar.
    if (g_vars.lastSender != g_vars.pageOwner) return;
    const uint8_t slot = record[offsetof(SoftkeyRequest, slot)];
    // Slot 0 is refused because it carries the banner title; the upper bound protects the array
    // from a bad number in the record.
    if (slot < 1 || slot >= kSlotCount) return;
    Slot& s = g_vars.slots[slot];
    s.code = record[offsetof(SoftkeyRequest, code)];
    s.state = record[offsetof(SoftkeyRequest, state)];
    copyBoundedText(s.label, kKeyLabelSize, reinterpret_cast<const char*>(record + offsetof(SoftkeyRequest, label)));
    keyDrawFuncBar(self);
}

void keyBanner(const G2Process& self, const uint8_t* record)
{
    copyBoundedText(g_vars.slots[0].label, kKeyLabelSize, reinterpret_cast<const char*>(record + offsetof(MessageBanner, text)));
    const int32_t number = readLeS32(record + offsetof(MessageBanner, number));
    // Only a new number makes the banner pending. On a page that shows no banners the bank stays,
    // and keySelectBank brings the title up when a banner page is entered.
    if (number != g_vars.lastBanner) {
        g_vars.bannerPending = 1;
        g_vars.bannerDrawn = 0;
        if (g_vars.bannerPage) g_vars.bank = 0;
    }
    g_vars.lastBanner = number;
    g_vars.bannerNumber = number;
    keyDrawFuncBar(self);
}

G2Outcome keyNormal(G2Process& self, const uint8_t* record, int32_t signal)
{
    switch (signal) {
    case SIG_SELF_SYNC:
        // A token that arrives once the wait is over has nothing left to release.
        return G2_DISCARDED;
    case SIG_SYSTEM_READY:
        opKeyToPageIndex(record, nullptr, record[kSignalPayload], &g_vars.page);
        // Marks the sequence buffer full, which ends the recognition of start-up sequences once
        // the system is ready.
        g_vars.sequenceCount = kSequenceSize;
        g_vars.bankStepping = 1;
        keySelectBank(self);
        keyDrawFuncBar(self);
        return G2_CONSUMED;
    case SIG_KEY: {
        const KeyCodes keys = keyCodesOf(record);
        // The first of two codes is the prefix, which leaves the state alone, so both can be
        // handled under the same state.
        for (size_t i = 0; i < keys.count; ++i) keyNormalKey(self, keys.code[i]);
        return G2_CONSUMED;
    }
    case SIG_MSG_BANNER_CLEAR:
        g_vars.bannerPending = 0;
        // Forgets the number, so the same banner can be raised again after it was withdrawn.
        g_vars.lastBanner = -1;
        // Someone stepping through the page keys in banks 2-4 is left there.
        if (g_vars.bank == 0 || g_vars.bank == 1) g_vars.bank = bankAfterBannerClear();
        keyDrawFuncBar(self);
        return G2_CONSUMED;
    case SIG_PAGE_CHANGED:
        g_vars.page = record[offsetof(PageChanged, page)];
        g_vars.pageOwner = readLeS32(record + offsetof(PageChanged, ownerTask));
        keySelectBank(self);
        keyDrawFuncBar(self);
        return G2_CONSUMED;
    case SIG_XPDR_TO_KEY_33:
        g_vars.numberedBank = readLeS32(record + kSignalPayload);
        keyDrawFuncBar(self);
        return G2_CONSUMED;
    case SIG_SOFTKEY:
        keySoftkeyRequest(self, record);
        return G2_CONSUMED;
    case SIG_SOFTKEY_SAVE:
        // Copies all five slots, the title included. There is one level only: a second save
        // replaces the first.
        std::memcpy(g_vars.saved, g_vars.slots, sizeof g_vars.saved);
        return G2_CONSUMED;
    case SIG_SOFTKEY_RESTORE:
        std::memcpy(g_vars.slots, g_vars.saved, sizeof g_vars.slots);
        keyDrawFuncBar(self);
        return G2_CONSUMED;
    case SIG_MSG_TO_KEY_43:
        g_vars.keysEnabled = readLeS32(record + kSignalPayload);
        return G2_CONSUMED;
    case SIG_MSG_BANNER:
        keyBanner(self, record);
        return G2_CONSUMED;
    case SIG_SIMULATOR_MODE:
    case SIG_DEMO_MODE:
        publishKeyMode(signal == SIG_SIMULATOR_MODE ? KEY_MODE_SIMULATOR : KEY_MODE_DEMO);
        g_vars.simulatorMode = 1;
        g_vars.awaitingSimulator = 0;
        return G2_CONSUMED;
    case SIG_INITTASK_TO_KEY_88:
        g_vars.dataLoaderPrompt = readLeS32(record + kSignalPayload);
        return G2_CONSUMED;
    case SIG_KEY_PAIR: {
        const uint8_t prefix = record[offsetof(KeyPair, prefix)];
        uint8_t code = record[offsetof(KeyPair, code)];
        if (prefix == KEY_EXTENDED_PREFIX) {
            // Goes straight from table to keyForward, so a key pair passes no start-up sequence,
            // prompt or knob window. Without the prefix the first byte is itself the key.
            code = keyExtendedCode(code);
            if (code == 0) return G2_CONSUMED;
        } else {
            code = prefix;
        }
        keyForward(self, code);
        return G2_CONSUMED;
    }
    case TMR_KEY_KNOB:
        keyKnobTimer(self);
        return G2_CONSUMED;
    case TMR_KEY_PANEL:
        g2pArmTimer(self, TMR_KEY_PANEL, kPanelPollMs);
        uiPanelCommand(PANEL_POLL, 0, 0);
        if (!g_vars.versionReceived) uiPanelCommand(PANEL_REPORT_REQUEST, 0, 0);
        return G2_CONSUMED;
    case TMR_KEY_CHORD_WINDOW:
        g_vars.sequenceTaking = 0;
        return G2_CONSUMED;
    case TMR_KEY_93:
        uiPowerOff();
        return G2_CONSUMED;
    case TMR_KEY_94:
        g2s_create_output(SIG_KEY_TO_STARTU_45, self.pid, makePid(TASK_TIMERS, 0));
        g2s_create_output(SIG_KEY_TO_STARTU_45, self.pid, makePid(TASK_STARTU, 0));
        return G2_CONSUMED;
    default:
        return G2_DISCARDED;
    }
}

// Signals kept for normal operation while the panel has not answered or a report is read.
bool savedWhilePanelBusy(int32_t signal)
{
    // TMR_KEY_PANEL is not listed because the two callers differ: keyWaitPanel polls the panel on
    // it, keyPanelReport saves it.
    switch (signal) {
    case SIG_SYSTEM_READY:
    case SIG_MSG_BANNER_CLEAR:
    case SIG_PAGE_CHANGED:
    case SIG_XPDR_TO_KEY_33:
    case SIG_SOFTKEY:
    case SIG_SOFTKEY_SAVE:
    case SIG_SOFTKEY_RESTORE:
    case SIG_MSG_TO_KEY_43:
    case SIG_MSG_BANNER:
    case SIG_SIMULATOR_MODE:
    case SIG_DEMO_MODE:
    case SIG_INITTASK_TO_KEY_88:
    case SIG_KEY_PAIR:
    case TMR_KEY_KNOB:
    case TMR_KEY_CHORD_WINDOW:
    case TMR_KEY_93:
    case TMR_KEY_94:
        return true;
    default:
        return false;
    }
}

G2Outcome keyWaitPanel(G2Process& self, const uint8_t* record, int32_t signal)
{
    if (signal == SIG_KEY) {
        // A prefix is none of these codes: the code after it is the one that counts.
        const KeyCodes keys = keyCodesOf(record);
        const uint8_t code = keys.code[keys.count - 1];
        if (code == KEY_PANEL_HELLO) {
            answerPanel();
            enterWaitSync(self);
        } else if (code == KEY_PANEL_REPORT_START) {
            answerPanel();
            // The start code has already been used up here, so the buffer is prepared before the
            // state that fills it is entered.
            startReport();
            self.state = KEY_PANEL_REPORT;
        }
        return G2_CONSUMED;
    }
    if (signal == TMR_KEY_PANEL) {
        g2pArmTimer(self, TMR_KEY_PANEL, kPanelPollMs);
        uiPanelCommand(PANEL_POLL, 0, 0);
        return G2_CONSUMED;
    }
    return savedWhilePanelBusy(signal) ? G2_SAVED : G2_DISCARDED;
}

G2Outcome keyPanelReport(G2Process& self, const uint8_t* record, int32_t signal)
{
    if (signal == SIG_KEY) {
        // A prefix (128 or more) is no digit: the code after it is the one that counts.
        const KeyCodes keys = keyCodesOf(record);
        const uint8_t code = keys.code[keys.count - 1];
        if (code == KEY_PANEL_HELLO) {
            // The hello closes the report, so the digits are evaluated now, before the wait for
            // the token begins.
            keyNumericEntry(self);
            enterWaitSync(self);
        } else if (code < 128 && g_vars.reportIndex < kReportSize) {
            g_vars.report[g_vars.reportIndex++] = code;   // codes beyond the buffer are dropped
        }
        return G2_CONSUMED;
    }
    // Saved and not discarded because the poll timer is armed again only where it is handled;
    // losing this signal would end the polling.
    if (signal == TMR_KEY_PANEL) return G2_SAVED;
    return savedWhilePanelBusy(signal) ? G2_SAVED : G2_DISCARDED;
}

G2Outcome keyTransition(G2Process& self, uint8_t* record, int32_t signal)
{
    // Handled ahead of the states so that the watchdog is kicked while waiting for the panel or
    // the token too. In KEY_START the watchdog has not been created yet.
    if (signal == TMR_KEY_95 && self.state != KEY_START) {
        g2pArmTimer(self, TMR_KEY_95, kWatchdogKickMs);
        WdKick(g_vars.watchdog);
        return G2_CONSUMED;
    }
    G2Outcome outcome = G2_DISCARDED;
    switch (self.state) {
    case KEY_START:
        if (signal != SIG_INIT) return G2_DISCARDED;
        keyInitialise(self);
        return G2_CONSUMED;
    case KEY_WAIT_PANEL:
        outcome = keyWaitPanel(self, record, signal);
        break;
    case KEY_PANEL_REPORT:
        outcome = keyPanelReport(self, record, signal);
        break;
    case KEY_WAIT_SYNC:
        if (signal == SIG_SELF_SYNC) {
            if (!g2pIsOwnSyncToken(self, record)) return G2_DISCARDED;
            self.state = KEY_NORMAL;
            return G2_CONSUMED;
        }
        // The banner alone is handled during the wait, which counts as consumed and so sends a
        // further token below. Everything else, keys included, keeps its turn until normal
        // operation.
        if (signal != SIG_MSG_BANNER) return G2_SAVED;
        outcome = keyNormal(self, record, signal);
        break;
    case KEY_NORMAL:
        outcome = keyNormal(self, record, signal);
        break;
    default:
        return G2_DISCARDED;
    }
    // Entering (or staying in) the wait for the own token: the token goes out behind everything
    // queued so far, and what arrives meanwhile is saved until it comes back.
    if (outcome == G2_CONSUMED && self.state == KEY_WAIT_SYNC) g2pSelfSync(self);
    return outcome;
}

std::atomic<KeySignalObserver> g_observer{nullptr};

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    const G2Outcome outcome = keyTransition(self, record, signal);
    // A saved signal comes back later, so it is reported to the observer only when it is finally
    // consumed or discarded.
    if (outcome != G2_SAVED) {
        if (KeySignalObserver observe = g_observer.load()) observe(signal);
    }
    return outcome;
}

const G2ProcessDef kKeyDef{TASK_KEY, KEY_START, kKeyTimers, kKeyTimerCount, dispatch, resetVariables};

}  // namespace

G2Process keyProc{&kKeyDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

Pid keyInit()
{
    uiKeyboardConnect();
    return g2pInit(keyProc);
}
Pid keyCreate(int argument) { return g2pCreate(keyProc, argument); }
uint16_t keyAllocInstance() { return g2pClaim(keyProc); }
void keyProcess() { g2pRun(keyProc); }

void sendSoftkey(Pid sender, uint8_t slot, uint8_t code, uint8_t state, const char* label)
{
    // The request is dropped when no record is available. The sender's task must own the current
    // page, or keySoftkeyRequest ignores it.
    uint8_t* r = g2s_alloc(sizeof(SoftkeyRequest));
    if (!r) return;
    r[offsetof(SoftkeyRequest, slot)] = slot;
    r[offsetof(SoftkeyRequest, code)] = code;
    r[offsetof(SoftkeyRequest, state)] = state;
    copyBoundedText(reinterpret_cast<char*>(r + offsetof(SoftkeyRequest, label)), kKeyLabelSize, label);
    g2s_output(SIG_SOFTKEY, sender, makePid(TASK_KEY, 0), r);
}

uint8_t keyExtendedCode(uint8_t code)
{
    const KnobCode* knob = findKnob(code);
    return knob ? knob->code : 0;
}

uint8_t CodeToValue(uint8_t code)
{
    for (uint8_t v = 0; v < 16; ++v) {
        if (kReportDigits[v] == code) return v;
    }
    // An unknown code is reported and then read as 0, which the caller cannot tell from a real
    // digit 0.
    G2_REPORT(REPORT_TRACE, "F000", "CodeToValue CODE:%d\r\n", code);
    return 0;
}

KeyView keyView()
{
    // A plain copy without a lock, so call it on the thread that drives the process or while its
    // loop is idle.
    KeyView v{};
    v.state = keyProc.state;
    v.bank = g_vars.bank;
    v.page = g_vars.page;
    v.pageOwner = g_vars.pageOwner;
    v.numberedBank = g_vars.numberedBank;
    v.keyMode = g_keyMode;
    v.simulatorMode = g_vars.simulatorMode;
    v.keysEnabled = g_vars.keysEnabled;
    v.bankStepping = g_vars.bankStepping;
    for (int32_t i = 0; i < kSlotCount; ++i) {
        v.slotCode[i] = g_vars.slots[i].code;
        v.slotState[i] = g_vars.slots[i].state;
        std::memcpy(v.slotLabel[i], g_vars.slots[i].label, kKeyLabelSize);
    }
    return v;
}

// May be called from any thread. The observer itself runs on the process's thread inside dispatch,
// and a null pointer switches it off.
void keySetObserver(KeySignalObserver observer) { g_observer.store(observer); }
