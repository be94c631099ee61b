// The message records, their lock and the rules over them (see msg_lists.h). State: the records
// (the page's thread writes them under "MSGREC") and the lock, created once.
#include "msg_lists.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "bounded_text.h"
#include "bsp.h"
#include "c_declar.h"
#include "console_token.h"
#include "kernel.h"

namespace {

// Holds the message records, decides what a post changes in them and in which order the page steps
// through them. msgStore turns a post into a slot change and a result telling the page what to
// send, sound or pop up, then recounts the annunciator. msgFirst, msgPrevious and msgNext keep no
// sorted list: they search the slots by alert kind and sequence through pick. The lock must be
// created before the records can be locked or copied; the console command prints from such a copy
// using the same order functions.
KernelSemaphore g_lock;
std::once_flag g_lockOnce;
std::atomic<bool> g_lockReady{false};
MessageRecords g_records{};

// Raised with kind 0 while the GPS phase flag is set, these keep their pop-up.
bool keepsPopupInApproach(uint8_t number) { return number == MSG_GPS_FAULT || number == MSG_LOSS_OF_NAVIGATION; }

// Tests the stored kind, not the posted one: a pop-up that msgStore turned into a tone is listed
// with the second group.
bool kindZero(const MessageSlot& s) { return s.alert == MSG_ALERT_POPUP; }

// The slot of the list among those whose kind-0 flag is `popupGroup` with the lowest (or highest)
// sequence above `low` and below `high`; -1 when there is none.
int32_t pick(const MessageRecords& r, bool newList, bool popupGroup, int64_t low, int64_t high, bool lowest)
{
    int32_t found = -1;
    for (int32_t n = 0; n < kMessageCount; ++n) {
        const MessageSlot& s = r.slot[n];
        if (!msgInList(s, newList) || kindZero(s) != popupGroup) continue;
        if (s.sequence <= low || s.sequence >= high) continue;
        if (found < 0 || (lowest ? s.sequence < r.slot[found].sequence : s.sequence > r.slot[found].sequence)) found = n;
    }
    return found;
}

// Wider than the 32-bit sequence, so that with exclusive bounds even its smallest and largest
// values still lie inside.
constexpr int64_t kBelowAll = INT64_MIN;
constexpr int64_t kAboveAll = INT64_MAX;

}  // namespace

bool msgSlotActive(const MessageSlot& s) { return s.state != SLOT_FREE && s.state != SLOT_EXPIRED; }

bool msgInList(const MessageSlot& s, bool newList) { return msgSlotActive(s) && (s.read == 0) == newList; }

// ---- the records and their lock ------------------------------------------------------------------

void msgCreateRecordsLock()
{
    // Runs once even when creation fails: there is no second try, g_lockReady stays false and
    // msgLockRecords then refuses every caller.
    std::call_once(g_lockOnce, [] {
        const int32_t status = kernelCreateSemaphore(&g_lock, "MSGREC", 1, OS_PRIORITY);
        G2_CHECK(status != 0, REPORT_ERROR, "F000", "Cannot create the message records' lock: %X", status);
        g_lockReady.store(status == 0);
    });
}

// The ready flag is tested first, so a call before the lock exists returns false without touching
// the semaphore.
bool msgLockRecords() { return g_lockReady.load() && kernelObtainSemaphore(&g_lock, OS_SUSPEND) == OS_SUCCESS; }

void msgUnlockRecords() { kernelReleaseSemaphore(&g_lock); }

MessageRecords& msgRecords() { return g_records; }

// Takes the lock itself, so the caller must not hold it already. Copying slots and counts together
// keeps them consistent with each other.
bool msgRecordsSnapshot(MessageRecords* out)
{
    if (!out || !msgLockRecords()) return false;
    *out = g_records;
    msgUnlockRecords();
    return true;
}

// ---- rules ---------------------------------------------------------------------------------------

void msgCountAnnunciator(MessageRecords& r)
{
    // Counted afresh from the slots rather than adjusted, so it must run after any change to a
    // slot's state or read flag. One unread message outweighs any number of read ones: 1 new and 5
    // old give ANNUNC_NEW.
    r.newCount = 0;
    r.oldCount = 0;
    for (const MessageSlot& s : r.slot) {
        if (!msgSlotActive(s)) continue;
        if (s.read) ++r.oldCount;
        else ++r.newCount;
    }
    r.annunciator = r.newCount > 0 ? ANNUNC_NEW : r.oldCount > 0 ? ANNUNC_OLD : ANNUNC_NONE;
}

int32_t msgFirst(const MessageRecords& r, bool newList)
{
    const int32_t popup = pick(r, newList, true, kBelowAll, kAboveAll, true);
    return popup >= 0 ? popup : pick(r, newList, false, kBelowAll, kAboveAll, true);
}

// With pop-ups at sequences 5 and 8 and others at 2 and 6, the page's order is 5, 8, 2, 6.
// Previous from 2 finds nothing lower in its own group and crosses to 8, the last pop-up; from 5
// it returns -1.
int32_t msgPrevious(const MessageRecords& r, bool newList, uint8_t shown)
{
    if (shown >= kMessageCount) return -1;
    const MessageSlot& ref = r.slot[shown];
    const int32_t before = pick(r, newList, kindZero(ref), kBelowAll, ref.sequence, false);
    if (before >= 0 || kindZero(ref)) return before;
    return pick(r, newList, true, kBelowAll, kAboveAll, false);   // the last of the pop-up group
}

// Mirror of msgPrevious: in the order 5, 8, 2, 6, Next from pop-up 8 crosses to 2, the lowest of
// the other group though its sequence is smaller, and from 6 it returns -1.
int32_t msgNext(const MessageRecords& r, bool newList, uint8_t shown)
{
    if (shown >= kMessageCount) return -1;
    const MessageSlot& ref = r.slot[shown];
    const int32_t after = pick(r, newList, kindZero(ref), ref.sequence, kAboveAll, true);
    if (after >= 0 || !kindZero(ref)) return after;
    return pick(r, newList, false, kBelowAll, kAboveAll, true);   // the first of the other group
}

MessageStoreResult msgStore(MessageRecords& r, uint8_t number, uint8_t alert, uint8_t action, const char* const lines[3],
                            int32_t gpsPhase, int32_t& bannerNumber)
{
    MessageStoreResult out{};
    if (number >= kMessageCount || action > MSG_ACTION_RAISE_ONCE) {
        out.refused = true;
        return out;
    }
    MessageSlot& s = r.slot[number];
    // Kept because the state is overwritten at the end, while the pop-up decision needs the one
    // before this post.
    const uint8_t before = s.state;
    uint8_t kind = alert;
    out.unexpectedAlert = kind > MSG_ALERT_BANNER;
    if (action != MSG_ACTION_CLEAR) {
        if (!msgSlotActive(s)) {
            // A message raised anew is unread, also in a slot that was freed while read (a pop-up
            // closed after its sender had cleared it, a banner cleared by the pilot).
            s.read = 0;
            // Only a raise into an inactive slot takes a new number. A repeated raise keeps its
            // sequence and read flag, so it neither moves within its group nor becomes unread
            // again.
            s.sequence = r.sequence++;
            if (gpsPhase && kind == MSG_ALERT_POPUP && !keepsPopupInApproach(number)) kind = MSG_ALERT_TONE;
            out.banner = kind == MSG_ALERT_BANNER;
            out.tone = kind == MSG_ALERT_BANNER || kind == MSG_ALERT_TONE;
        } else {
            out.banner = kind == MSG_ALERT_BANNER;   // sent again, without the tone
        }
        if (out.banner) bannerNumber = number;
        for (size_t i = 0; i < 3; ++i) copyBoundedText(s.lines[i], kMessageLineSize, lines ? lines[i] : nullptr);
    } else {
        s.read = 0;
        // Only the latest banner counts: after banners for 12 and then 20, clearing 12 leaves the
        // display alone and clearing 20 asks for its removal. The sequence and argument lines of a
        // cleared slot stay, so msgPrevious and msgNext can still start from it.
        out.bannerClear = number == bannerNumber;
    }
    // popupPending outlives a clear: raise, clear and raise again while the first pop-up is still
    // open finds the slot free but the flag set, and no second pop-up is requested.
    if (kind == MSG_ALERT_POPUP && action != MSG_ACTION_CLEAR && !s.popupPending && before == SLOT_FREE) {
        s.popupPending = 1;
        out.popup = true;
    }
    s.alert = kind;
    // The action number is stored directly as the state, so the action and slot state values must
    // stay matched. The range check at the top keeps a post from setting SLOT_EXPIRED, which is 3.
    s.state = action;
    out.alert = kind;
    msgCountAnnunciator(r);
    return out;
}

// ---- the console command set ----------------------------------------------------------------------

namespace {

constexpr const char* kKindNames[] = {"popup", "tone", "banner"};
constexpr const char* kStateNames[] = {"free", "raise", "raise once", "expired"};
constexpr const char* kAnnunciatorNames[] = {"none", "steady", "blinking"};

template <size_t N>
const char* nameOf(const char* const (&table)[N], uint32_t index)
{
    // Guards against stored values without a name, as msgStore also stores alert kinds above 2.
    return index < N ? table[index] : "???";
}

// The message's non-empty lines, formatted, joined by " / ".
void joinedText(const MessageSlot& s, uint8_t number, char* out, size_t size)
{
    copyBoundedText(out, size, "");
    size_t used = 0;
    for (const MessageLine& line : kMessageTable[number].line) {
        char text[kMessageTextSize];
        MsgFormatLine(line.selector, text, sizeof text, line.format, s.lines[0], s.lines[1], s.lines[2]);
        if (text[0] == '\0') continue;
        const char* separator = used ? " / " : "";
        for (const char* part : {separator, static_cast<const char*>(text)}) {
            const size_t n = strnlen(part, size);
            // The 1 is for the terminator: with size 100 and 90 used, a part of 9 characters just
            // fits and one of 10 ends the text. Parts are copied whole or not at all.
            if (used + n + 1 > size) return;
            std::memcpy(out + used, part, n);
            used += n;
            out[used] = '\0';
        }
    }
}

void printList(const MessageRecords& r, bool newList)
{
    cliPrintf(0, "%s %d\r\n", newList ? "NEW" : "OLD", newList ? r.newCount : r.oldCount);
    // In the page's order: walk Next from the first.
    int32_t n = msgFirst(r, newList);
    // Next does not wrap, so the walk ends by itself at -1; the guard bounds it to one pass over
    // the slots in any case.
    for (int32_t guard = 0; n >= 0 && guard < kMessageCount; ++guard) {
        const MessageSlot& s = r.slot[n];
        char text[5 * kMessageTextSize];
        joinedText(s, static_cast<uint8_t>(n), text, sizeof text);
        cliPrintf(0, "  %2d seq %d %s, %s: %s\r\n", static_cast<int>(n), static_cast<int>(s.sequence),
                  nameOf(kKindNames, s.alert), nameOf(kStateNames, s.state), text);
        n = msgNext(r, newList, static_cast<uint8_t>(n));
    }
}

}  // namespace

void msgConsoleCommand(char* line)
{
    const char* cursor = line ? line : "";
    char token[16];
    if (!copyConsoleToken(&cursor, kConsoleSeparators, token, sizeof token) || strcasecmp(token, "HELP") == 0) {
        cliPuts(0, "MSG commands:\r\n  LIST   the new and the old messages in the page's order, and the annunciator\r\n");
        return;
    }
    if (strcasecmp(token, "LIST") != 0) {
        cliPrintf(0, "Command '%s' is not recognized - enter 'HELP' for help\r\n", token);
        return;
    }
    MessageRecords r{};
    // Printing works on the copy, after the lock is released, so slow console output does not hold
    // up the page's thread, and both lists and the annunciator show the same moment.
    if (!msgRecordsSnapshot(&r)) {
        cliPuts(0, "The message page has not started.\r\n");
        return;
    }
    printList(r, true);
    printList(r, false);
    cliPrintf(0, "ANNUNCIATOR %s\r\n", nameOf(kAnnunciatorNames, r.annunciator));
}
