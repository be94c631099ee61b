// libFuzzer target: bytes from the external display through the display link's receive path. The
// navzd process runs on the manual clock (fuzz_processes.h) and opens a fake "MAPZDT1"; the
// input's bytes go to the receive routine the open handed over, as the serial driver calls it, and
// the process's read-back poll takes them from the byte queue, parses the answers and passes the
// altimeter setting on to the altitude process. The frame side (records, route, plan copy, the
// host port) is a stand-in that sends nothing: no plan change reaches the process here.
//
// Input: a byte stream with two escapes: 0xFF k lets k x 10 ms pass (read-back polls every 100 ms,
// the watchdog every 2 s); 0xFE a b is a whole answer, STX "r" and the decimal number a << 8 | b
// and ETX, so that settings inside and outside the accepted range are common. Every other byte
// reaches the receive routine as it is, each run of them in one call. The clock moves 100 ms after
// the last byte.
//
// Checked after every input: every setting sent to the altitude process is 8 bytes, its valid word
// 0 or 1, a valid setting within 27.00 to 32.99 inHg and an invalid one 0 or within that range.
// With QOR_NAVZD_FUZZ_SEEDS set to a folder, the start-up writes fixed seeds into it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "altimeter.h"
#include "cio.h"
#include "fp_disp.h"
#include "fp_navif.h"
#include "fuzz_processes.h"
#include "fuzz_support.h"
#include "le_bytes.h"
#include "navmap_page.h"
#include "navzd.h"
#include "navzd_line.h"
#include "p_navzd.h"
#include "qorsimdoc.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

constexpr char kTarget[] = "navzd_fuzz";
constexpr uint8_t kSilence = 0xFF;
constexpr uint8_t kAnswer = 0xFE;
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint32_t kStepMs = 50;   // the clock's step: half the read-back poll's period

using Receive = void (*)(const uint8_t* bytes, int32_t count);
Receive g_receive = nullptr;

int32_t deviceOpen(int32_t, void* argument, int32_t* error)
{
    g_receive = reinterpret_cast<Receive>(argument);
    *error = CIO_OK;
    return 1;
}

void advance(uint32_t ms)
{
    fuzzAdvance(ms, kStepMs);
    while (navzdLineWriteFrame()) {
    }
}

void checkSettings()
{
    for (const SentRecord& s : takeSentRecords(TASK_ALTITU)) {
        fuzzCheck(s.signal == SIG_DISPLAY_BARO, kTarget, "another signal to the altitude process");
        fuzzCheck(s.payload.size() == 8, kTarget, "a setting record of another size");
        const float inches = readLeFloat(s.payload.data());
        const int32_t valid = readLeS32(s.payload.data() + 4);
        const bool inRange = inches >= kAltimeterLowestInHg && inches <= kAltimeterHighestInHg;
        fuzzCheck(valid == 0 || valid == 1, kTarget, "a valid word other than 0 or 1");
        fuzzCheck(valid == 0 || inRange, kTarget, "a valid setting outside the accepted range");
        fuzzCheck(valid == 1 || inches == 0.0f || inRange, kTarget, "an invalid setting that is no setting");
    }
}

std::vector<uint8_t> answer(const char* text)
{
    std::vector<uint8_t> bytes{kStx};
    for (const char* c = text; *c; ++c) bytes.push_back(static_cast<uint8_t>(*c));
    bytes.push_back(kEtx);
    return bytes;
}

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

void makeSeeds(const std::string& dir)
{
    // The display's answers: the standard setting, renewed, changed, with a fraction, at both ends.
    std::vector<uint8_t> answers = answer("r2992");
    append(answers, {kSilence, 10});
    append(answers, answer("r2992"));
    append(answers, {kSilence, 10});
    append(answers, answer("r3012.5"));
    append(answers, answer("r2700"));
    append(answers, {kSilence, 10});
    append(answers, answer("r3299"));
    fuzzWriteSeed(dir, "answers", answers);
    // Settings made by the escape: below, inside and above the range, then silent past two
    // watchdog passes.
    fuzzWriteSeed(dir, "escaped", {kAnswer, 0x0A, 0x8B, kSilence, 10, kAnswer, 0x0B, 0xB0, kSilence, 10, kAnswer, 0x0E,
                                   0x10, kSilence, 250, kSilence, 250});
    // Answers the link refuses: another letter, no digits, a sign, two points, one cut by a new
    // STX, one longer than the buffer.
    std::vector<uint8_t> refused = answer("s2992");
    for (const char* t : {"r", "r-2992", "r29.9.2", "r2992\x02r2993", "r0000000000000000000000000000002992"}) {
        append(refused, answer(t));
    }
    append(refused, {kSilence, 10});
    fuzzWriteSeed(dir, "refused", refused);
    // Half an answer, the rest after a poll.
    fuzzWriteSeed(dir, "split", {kStx, 'r', '2', kSilence, 10, '9', '9', '2', kEtx});
}

}  // namespace

// ---- the frame side: nothing is sent, no plan is known, the port goes nowhere -------------------

const float kMapRangeTable[kMapRangeRows][kMapRangeCount] = {};
void NavZdSendStatusRecords(float, NavZdFrame&) {}
void NavZdSendDestRecords(NavZdFrame&) {}
void NavZdSendNavRadioRecords(NavZdFrame&) {}
void NavZdSendLegList(const NavPlanImage&, NavZdFrame&) {}
void NavZdBuildRoute(const NavPlanImage&, NavZdRoute&) {}
void NavZdSendRouteHeader(const NavZdRoute&, NavZdFrame&) {}
bool NavZdSendLegRecord(const NavZdRoute&, uint8_t, NavZdFrame&) { return false; }
uint8_t SyncNavPlanImage(NavPlanImage*) { return 0; }
void GetFpSummary(uint8_t, FpSummary*) {}
void simSendMapZd(const void*, int32_t) {}
void simFrameBegin(SimOutput) {}
void simFrameEnd(SimOutput) {}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    navzdLineWriteOnCaller(true);
    fuzzStartServices();
    cioInstall("MAPZDT1", 0, deviceOpen, nullptr, nullptr, nullptr, nullptr, nullptr);
    fuzzStartProcesses({&navzdProc});
    fuzzCheck(g_receive != nullptr, kTarget, "the link opened its receive device without its receive routine");
    if (const char* seeds = std::getenv("QOR_NAVZD_FUZZ_SEEDS")) makeSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t i = 0;
    while (i < size) {
        size_t run = i;
        while (run < size && data[run] != kSilence && data[run] != kAnswer) ++run;
        if (run > i) g_receive(data + i, static_cast<int32_t>(run - i));
        i = run;
        if (i >= size) break;
        if (data[i] == kSilence && i + 1 < size) {
            advance(data[i + 1] * 10u);
            i += 2;
        } else if (data[i] == kAnswer && i + 2 < size) {
            char text[16];
            const int n = std::snprintf(text, sizeof text, "\x02r%u\x03", static_cast<unsigned>(data[i + 1] << 8 | data[i + 2]));
            g_receive(reinterpret_cast<const uint8_t*>(text), n);
            i += 3;
        } else {
            g_receive(data + i, static_cast<int32_t>(size - i));
            break;
        }
    }
    advance(100);
    checkSettings();
    return 0;
}
