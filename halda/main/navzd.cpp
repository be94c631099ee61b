// The display link (see navzd.h): the start, one frame, the plan copy and the altimeter read-back.
#include "navzd.h"

#include <cstring>

#include "altimeter.h"
#include "bsp.h"
#include "c_declar.h"
#include "cdts.h"
#include "cio.h"
#include "fp_navif.h"
#include "navmap_page.h"
#include "os.h"
#include "seriallink.h"

namespace {

NavZdLink g_link;
NavZdFrame g_frame;

constexpr int32_t kDest = CDTS_DEST_DISPLAY_LINK;
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kFreshPlanRevision = 134;   // no plan has it: the first sync copies whole
constexpr int32_t kSampleRangeRow = 0;        // the map's table in nautical miles
constexpr char kPostFailure[] = "Cannot post to NavZD Receive Queue";

static_assert(kNavZdRanges == kMapRangeCount, "one entry per map range index");

void subscribe(int32_t item, void* buffer, const char* failure)
{
    const int32_t ok = SubscribeCommonData(item, kDest, buffer);
    G2_CHECK(ok != 1, REPORT_WARNING, "F000", "%s", failure);
}

bool fetch(int32_t item) { return GetCommonData(item, kDest) == 1; }

// The setting of one answer ("r" and hundredths of an inch as a decimal number), or 0 when it is
// not one or lies outside the settings the unit accepts.
float parseAnswer(const char* text, size_t length)
{
    if (length < 2 || text[0] != 'r') return 0.0f;
    double value = 0.0;
    double scale = 0.0;   // 0 before the decimal point, then the weight of the next digit
    size_t digits = 0;
    for (size_t i = 1; i < length; ++i) {
        const char c = text[i];
        if (c == '.' && scale == 0.0) {
            scale = 0.1;
        } else if (c >= '0' && c <= '9') {
            if (scale == 0.0) {
                value = value * 10.0 + (c - '0');
            } else {
                value += (c - '0') * scale;
                scale /= 10.0;
            }
            ++digits;
        } else {
            return 0.0f;
        }
    }
    if (digits == 0) return 0.0f;
    const float inches = static_cast<float>(value / 100.0);
    // The display may only give a setting the pilot could have set on the unit itself.
    return inches >= kAltimeterLowestInHg && inches <= kAltimeterHighestInHg ? inches : 0.0f;
}

}  // namespace

NavZdLink& navzdLink() { return g_link; }

void navzdReset()
{
    std::memset(&g_link, 0, sizeof g_link);
    for (int32_t i = 0; i < kNavZdRanges; ++i) g_link.ranges[i] = kMapRangeTable[kSampleRangeRow][i];
    g_link.rangeIndex = kNavZdStartRangeIndex;
    g_link.device = -1;
}

void NavZdOpen()
{
    NavZdLink& l = g_link;
    subscribe(CDTS_GPS, &l.gps, "Unable to access shared GPS data");
    subscribe(CDTS_ALTITUDE, &l.altitude, "Unable to access shared Altitude data");
    subscribe(CDTS_NAV_INFO, &l.navInfo, "Unable to access shared NavInfo data");
    subscribe(CDTS_CDI, l.cdi, "Unable to access shared CDI data");
    subscribe(CDTS_IO, l.io, "Unable to access shared IO data");
    subscribe(CDTS_NAV_RADIO, &l.radio, "Unable to access shared NavRadio data");
    l.plan.header.revision = kFreshPlanRevision;
    // The queue before the device: a byte that arrives as the device opens has somewhere to go.
    linkCreateQueue("NAVZD_RX", QUEUE_NAVZD_RX, "Cannot create NavZd Receive Queue");
    int32_t error = 0;
    l.device = cioOpen("MAPZDT1", reinterpret_cast<void*>(&NavZdRxCallback), &error);
    G2_CHECK(l.device < 0, REPORT_SDL, "F000", "Unable to open NavZD1 - %d", static_cast<int>(error));
    l.routeKnown = false;
    l.sendingPosition = 0;
    navzdLineStart(true);
}

void NavZdRxCallback(const uint8_t* bytes, int32_t count) { postBytesToQueue(QUEUE_NAVZD_RX, bytes, count, kPostFailure); }

void NavZdSetRangeIndex(uint8_t index)
{
    // The map sends 0-20; anything past the table reads its last entry.
    g_link.rangeIndex = index < kNavZdRanges ? index : static_cast<uint8_t>(kNavZdRanges - 1);
    g_link.currentRange = g_link.ranges[g_link.rangeIndex];
}

void NavZdRouteChanged()
{
    NavZdLink& l = g_link;
    SyncNavPlanImage(&l.plan);
    GetFpSummary(0, &l.summary);
    if (!l.routeKnown) NavZdBuildRoute(l.plan, l.route);
    l.routeKnown = true;
}

void NavZdCycle(float range)
{
    NavZdLink& l = g_link;
    simTickStamp();
    l.gpsFresh = fetch(CDTS_GPS);
    l.altitudeFresh = fetch(CDTS_ALTITUDE);
    l.navInfoFresh = fetch(CDTS_NAV_INFO);
    l.cdiFresh = fetch(CDTS_CDI);
    l.ioFresh = fetch(CDTS_IO);
    l.radioFresh = fetch(CDTS_NAV_RADIO);

    NavZdFrame& f = g_frame;
    f.clear();
    f.addWrite(&kStx, 1);
    NavZdSendStatusRecords(range, f);
    const bool slow = l.frameCounter >= kNavZdSlowFrame;
    uint8_t next = l.sendingPosition;
    bool passEnded = false;
    if (slow) {
        NavZdSendDestRecords(f);
        NavZdSendNavRadioRecords(f);
        if (l.routeKnown) {
            NavZdSendLegList(l.plan, f);
            if (l.sendingPosition == 0) NavZdSendRouteHeader(l.route, f);
            // Leg records while the frame stays within the line's budget; the rest go with the
            // next slow frame.
            for (uint8_t sent = 0; sent < kNavZdLegRecordsPerFrame && next < l.route.legCount; ++sent, ++next) {
                if (!NavZdSendLegRecord(l.route, next, f)) break;
            }
            passEnded = next >= l.route.legCount;
        }
        l.frameCounter = 0;
    } else {
        ++l.frameCounter;
    }
    f.addWrite(&kEtx, 1);
    if (!navzdLineOffer(f)) {
        // The line is still busy with earlier frames: this one is dropped whole and a slow frame's
        // leg records are sent again with the next slow frame.
        ++l.framesRefused;
        return;
    }
    if (!slow || !l.routeKnown) return;
    if (passEnded) {
        NavZdBuildRoute(l.plan, l.route);
        l.sendingPosition = 0;
    } else {
        l.sendingPosition = next;
    }
}

float navzdAnswerByte(uint8_t byte)
{
    NavZdLink& l = g_link;
    if (!l.inFrame) {
        if (byte == kStx) {
            l.inFrame = true;
            l.overlong = false;
            l.fill = 0;
            std::memset(l.answer, 0, sizeof l.answer);
        }
        return 0.0f;
    }
    if (byte == kEtx) {
        l.inFrame = false;
        // A frame longer than the buffer is no answer the display sends: dropped whole rather
        // than read from its first characters.
        return l.overlong ? 0.0f : parseAnswer(l.answer, l.fill);
    }
    if (l.fill < kNavZdAnswerBytes - 1) {
        l.answer[l.fill++] = static_cast<char>(byte);
    } else {
        l.overlong = true;
    }
    return 0.0f;
}

float NavZdReadBaro()
{
    float result = 0.0f;
    for (;;) {
        QueueWord word = 0;
        if (osQueueReceive(QUEUE_NAVZD_RX, 1, &word, OS_NO_SUSPEND) != OS_SUCCESS) break;
        const float v = navzdAnswerByte(static_cast<uint8_t>(word));
        if (v > 0.0f) result = v;
    }
    return result;
}
