// The OBI output process on the process-loop template (see p_obi.h). State: the instance record,
// its timer handle and the three input copies below, touched by its own loop only (and by its
// create before the loop runs).
#include "p_obi.h"

#include <cstdio>
#include <iterator>

#include "bsp.h"
#include "c_declar.h"
#include "cdts.h"
#include "le_bytes.h"
#include "nav_msg.h"
#include "navrecords.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

// Produces a 16-bit bearing word on a repeating timer and writes it to an output port. SIG_INIT
// subscribes the three shared-data copies and arms the timer; from then on each expiry re-arms it
// and builds one word, from the GPS guidance or the NAV radio as a configuration bit selects. Both
// sources share the BCD conversion and add flag bits that tell a usable bearing from a source that
// is merely present.
enum ObiState : int32_t { OBI_RUNNING = 1, OBI_STARTING = 2 };

constexpr uint32_t kOutputMs = 100;
constexpr uint32_t kTenthsPerCircle = 3600;
constexpr size_t kIoDataSize = 49;
// IOData: the installation's OBI configuration words.
constexpr size_t kIoSourceWord = 24;    // bit 3: the NAV receiver drives the indicator
constexpr size_t kIoDisableWord = 28;   // bit 4: no OBI output
constexpr uint32_t kIoNavSourceBit = 1u << 3;
constexpr uint32_t kIoDisableBit = 1u << 4;
// NAV radio record fields.
constexpr size_t kRadialValid = 54;
constexpr size_t kRadial = 58;
constexpr size_t kFrequency = 112;

const int32_t kObiTimers[] = {TMR_OBI_OUTPUT};
TimerHandle g_timers[std::size(kObiTimers)];

// The subscriptions hold the addresses of these members, so the record stays in static storage and
// is cleared in place.
struct ObiVariables {
    uint8_t io[kIoDataSize];
    uint8_t radio[kNavRadioDataSize];
    NavInfoData navInfo;
};
ObiVariables g_vars;

uint16_t gpsWord()
{
    const NavInfoData& n = g_vars.navInfo;
    if (GetCommonData(CDTS_NAV_INFO, CDTS_DEST_OBI) && n.bearingValid)
        return static_cast<uint16_t>(kObiSourcePresent | kObiBearingValid | ObiBcdBearing(n.bearingMagnetic + 1800u));
    return kObiSourcePresent;
}

uint16_t navWord()
{
    const uint8_t* r = g_vars.radio;
    GetCommonData(CDTS_NAV_RADIO, CDTS_DEST_OBI);
    // A frequency that is not a VOR's gives 0, without even the source-present bit; a VOR without
    // a valid radial still gives 0x4000.
    if (!NavMsgIsVor(readLe32(r + kFrequency))) return 0;
    if (readLeS32(r + kRadialValid)) return static_cast<uint16_t>(kObiSourcePresent | kObiBearingValid | ObiBcdBearing(readLe16(r + kRadial)));
    return kObiSourcePresent;
}

void output()
{
    GetCommonData(CDTS_IO, CDTS_DEST_OBI);
    // With the disable bit set nothing is written to the port at all, not even a zero word.
    if (readLe32(g_vars.io + kIoDisableWord) & kIoDisableBit) return;
    const uint16_t word = readLe32(g_vars.io + kIoSourceWord) & kIoNavSourceBit ? navWord() : gpsWord();
    bspOutWord(kObiPort, word);
}

G2Outcome dispatch(G2Process& self, uint8_t*, int32_t signal)
{
    if (self.state == OBI_STARTING) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        G2_CHECK(SubscribeCommonData(CDTS_IO, CDTS_DEST_OBI, g_vars.io) == 0, REPORT_WARNING, "F000",
                 "Unable to access IO data");
        G2_CHECK(SubscribeCommonData(CDTS_NAV_RADIO, CDTS_DEST_OBI, g_vars.radio) == 0, REPORT_WARNING, "F000",
                 "Unable to access Nav radio data");
        G2_CHECK(SubscribeCommonData(CDTS_NAV_INFO, CDTS_DEST_OBI, &g_vars.navInfo) == 0, REPORT_WARNING, "F000",
                 "Unable to access NavInfo data");
        g2pArmTimer(self, TMR_OBI_OUTPUT, kOutputMs);
        self.state = OBI_RUNNING;
        return G2_CONSUMED;
    }
    if (signal != TMR_OBI_OUTPUT) return G2_DISCARDED;
    g2pArmTimer(self, TMR_OBI_OUTPUT, kOutputMs);
    output();
    return G2_CONSUMED;
}

void reset(G2Process&) { g_vars = ObiVariables{}; }

const G2ProcessDef kObiDef{TASK_OBI, OBI_STARTING, kObiTimers, std::size(kObiTimers), dispatch, reset};

}  // namespace

G2Process obiProc{&kObiDef, g_timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(obi, obiProc)

uint16_t ObiBcdBearing(uint32_t tenths)
{
    char digits[8];
    // The zero padding matters, since the loop below reads exactly four digits: 3605 wraps to 5,
    // is printed as "0005" and gives 0x0005. The largest value, 3599, gives 0x3599, which leaves
    // bits 14 and 15 free for the flags.
    std::snprintf(digits, sizeof digits, "%04u", tenths % kTenthsPerCircle);
    uint16_t word = 0;
    for (int i = 0; i < 4; ++i) word = static_cast<uint16_t>(word << 4 | (digits[i] - '0'));
    return word;
}
