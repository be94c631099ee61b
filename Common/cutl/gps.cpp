// GPS engine driver (see gps.h). Threads: GpsInit on the navigation executive's thread; the
// senders on their callers' threads (they only write to the port, whose handle is an atomic);
// the receive task "GPS_RX" and the time-out task "GPS_TO" (no host thread: on the host their
// steps run only where a test drives them); GpsShutdown on the position process's thread.
// State: the driver's record, the frame finder and the synchronisation, console and message
// state, guarded by the driver lock (a host mutex, g_lock): the receive and time-out tasks and the
// console share them. Inside the lock run the port's writes and reopens ("CIO lock"), the sends
// to the position process and to the message process (executive wait lock) and the report hook.
#include "gps.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "bounded_text.h"
#include "bsp.h"
#include "c_declar.h"
#include "cio.h"
#include "g2_sig.h"
#include "hostwait.h"
#include "msg.h"
#include "numutil.h"
#include "os.h"
#include "seriallink.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

constexpr const char* kHighDevice = "InternalGPS_Hi";
constexpr const char* kLowDevice = "InternalGPS_Lo";
// Rates when the device settings give none (the host's device configuration is a stub).
constexpr int32_t kDefaultHighRate = 38400;
constexpr int32_t kDefaultLowRate = 9600;

constexpr uint32_t kTimeoutTickMs = 200;
// The limit is compared with a greater-than, so the time-out falls on the sixth tick: 6 times 200
// ms is the 1.2 s.
constexpr int32_t kTimeoutLimitTicks = 5;          // 1.2 s without a position message
constexpr int32_t kResyncEveryTicks = 30;          // 6 s
constexpr uint32_t kConfigureEveryMs = 1000;
constexpr size_t kIdTextSize = 285;
constexpr size_t kVersionSize = 16;

// Negative while no port is open. Closers take the handle with an exchange against -1, so one
// handle is closed by one caller.
std::atomic<int32_t> g_device{-1};
// Non-zero from GpsShutdown until the next GpsInit; it keeps send() from reporting write errors in
// between.
std::atomic<int32_t> g_shutDown{0};
std::atomic<GpsVariationSource> g_variation{nullptr};
int g_channel = 0;   // console output channel

// State that outlives one received byte. GpsRxStep moves `sync` and `step` on, the time-out tick
// leaves its wishes in `resyncRequest` and `timeoutTicks`, and the console sets the display flags
// and `safetyOfLife`. GpsInit replaces the whole structure, which also drops the message latches
// in `decode`.
struct GpsDriver {
    GpsData record;
    GpsParser parser;
    GpsDecodeState decode;
    int32_t highRate;
    int32_t lowRate;
    uint8_t baudCode;
    int32_t sync;          // 0 hunting, 1 resynchronising, 2 synchronised
    int32_t step;          // 1 low rate, 2 high rate, 3 configured
    // Serves twice: GpsRxStep returns it as the next queue wait, and it is also how long the hunt
    // stays at one rate after `lastSwitch`.
    uint32_t receiveWait;  // ms
    // Becomes `receiveWait` at the high rate while hunting; it grows by a fifth on each round, up
    // to 10000 ms.
    uint32_t huntWait;     // T
    // Becomes `receiveWait` after a switch up from the low rate; it grows in step with `huntWait`,
    // up to 20000 ms.
    uint32_t highDwell;    // T'
    uint32_t lastSwitch;
    // Set by the identification text and cleared when the receive queue falls silent; while set,
    // the timed repeat of the configuration is off.
    int32_t cjReceived;
    uint32_t nextConfig;   // 0: none
    // Set by GpsTimeoutTick, acted on by GpsRxStep when `sync` is 2; in the other states it stays
    // pending.
    int32_t resyncRequest;
    // Ticks since the last position message (Wt); other messages do not reset it.
    int32_t timeoutTicks;
    int32_t safetyOfLife;
    uint32_t nextDisplay;
    char idText[kIdTextSize + 1];
    char version[kVersionSize];
};

// Not recursive. The converters, enterConfigured and configureLocked run with it held, so they
// must not call functions that take it themselves, such as GpsConfigure or GpsDriverRecord.
std::mutex g_lock;
GpsDriver g_driver{};

// ---- sending --------------------------------------------------------------------------------------

// Payload lengths of the messages the engine takes.
struct GpsMessageLength {
    // Two letters and the literal's terminating zero; the look-up compares the two letters.
    char id[3];
    int16_t length;
};
// GpsBuildFrame refuses an id that is not listed here or a payload of another length. The two
// directions need separate tables because one id can differ in size: Af is 5 bytes going out and 8
// coming in.
constexpr GpsMessageLength kSendLengths[] = {
    {"Aa", 3}, {"Ac", 4}, {"Ad", 4}, {"Ae", 4}, {"Af", 5}, {"AF", 2}, {"AH", 1}, {"AI", 2}, {"Bd", 1}, {"Cj", 0},
    {"Cl", 24}, {"WA", 3}, {"Wb", 3}, {"Wc", 0}, {"Wd", 2}, {"Wh", 1}, {"Wm", 2}, {"WR", 1}, {"Wt", 2}, {"Wx", 2},
    {"WY", 2}, {"Yl", 2},
};
// Payload lengths of the messages the driver takes from the engine.
constexpr GpsMessageLength kReceiveLengths[] = {
    {"AF", 2},   {"AI", 2},  {"AH", 1},  {"Aa", 3},   {"Ac", 4},  {"Ad", 4},   {"Ae", 4},  {"Af", 8},
    {"Bd", 16},  {"Cj", 287}, {"Cl", 29}, {"WA", 3},  {"WR", 1},  {"WY", 4},   {"Wb", 3},  {"Wc", 8},
    {"Wd", 2},   {"Wh", 92}, {"Wm", 22}, {"Wt", 41},  {"Wx", 132}, {"Yl", 6},
};

// Returns -1 for an unknown id, since 0 is a real length (Cj is sent without a payload).
template <size_t N>
int32_t lengthOf(const GpsMessageLength (&table)[N], const char id[2])
{
    for (const GpsMessageLength& m : table) {
        if (m.id[0] == id[0] && m.id[1] == id[1]) return m.length;
    }
    return -1;
}

// The engine's multi-byte fields are big-endian; shifting instead of copying memory makes the
// result independent of the host's byte order.
void putBe16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void putBe32(uint8_t* p, uint32_t v)
{
    putBe16(p, static_cast<uint16_t>(v >> 16));
    putBe16(p + 2, static_cast<uint16_t>(v));
}

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t be32(const uint8_t* p) { return (static_cast<uint32_t>(be16(p)) << 16) | be16(p + 2); }
// Takes the same bits as a two's complement number: FF FE gives -2.
int16_t sbe16(const uint8_t* p) { return static_cast<int16_t>(be16(p)); }
int32_t sbe32(const uint8_t* p) { return static_cast<int32_t>(be32(p)); }

void send(const char id[2], const uint8_t* payload, size_t length)
{
    // The longest payload in the send table is 24 bytes (Cl), which makes a frame of 31 bytes. A
    // longer table entry needs this buffer checked, because a frame that does not fit comes back
    // as length 0 and is dropped on the next line.
    uint8_t frame[64];
    const size_t n = GpsBuildFrame(id, payload, length, frame, sizeof frame);
    if (n == 0) return;
    const int32_t status = cioWrite(g_device.load(), frame, static_cast<int32_t>(n));
    // Once the unit shuts down the port is closed under the senders, so a failed write is then
    // expected and stays unreported.
    G2_CHECK(status != 0 && !g_shutDown.load(), REPORT_WARNING, "F000", "GPS cioWrite Error:  %d",
             static_cast<int>(status));
}

void sendByte(const char id[2], uint8_t value) { send(id, &value, 1); }

void sendWord(const char id[2], uint16_t value)
{
    uint8_t p[2];
    putBe16(p, value);
    send(id, p, sizeof p);
}

// A byte and a word: 0 and the value, or 0xFF (and 0xFFFF when `allOnes`) for a query.
void sendQueryWord(const char id[2], uint8_t query, uint16_t value, bool allOnes)
{
    // With query 0 the value is sent as it is: 7 gives 00 00 07. With a non-zero query the first
    // byte is FF, and the word is FF FF for WA but the caller's value for Wb.
    uint8_t p[3] = {0, 0, 0};
    if (query != 0) {
        p[0] = 0xFF;
        if (allOnes) value = 0xFFFF;
    }
    putBe16(p + 1, value);
    send(id, p, sizeof p);
}

// ---- receive state -------------------------------------------------------------------------------

// The receive routine of the GPS ports: each byte becomes one entry of the receive queue.
void GpsRxCallback(const uint8_t* bytes, int32_t count)
{
    postBytesToQueue(QUEUE_GPS_RX, bytes, count, "Cannot post to GPS Receive Queue");
}

// The signed difference keeps the order right when the tick counter wraps: now 5 and tick
// 0xFFFFFFFB differ by 10, so now is later. Equal ticks give false. Both ticks must lie within
// 2^31 of each other.
bool after(uint32_t now, uint32_t tick) { return static_cast<int32_t>(now - tick) > 0; }

// The time of the next configuration; 0 stands for none, so a time that wraps to 0 becomes 1.
uint32_t configureTime(uint32_t now)
{
    const uint32_t t = now + kConfigureEveryMs;
    return t == 0 ? 1 : t;
}

// Sends a copy placed behind the signal header, so the driver may go on changing its record at
// once; GpsRxStep relies on this when it clears the validity flags straight after the call.
void sendRecordToPositi(const GpsData& record)
{
    uint8_t* message = g2s_alloc(kSignalPayload + sizeof(GpsData));
    if (!message) return;   // g2s_alloc has reported it
    std::memcpy(message + kSignalPayload, &record, sizeof record);
    g2s_output(SIG_GPS_DATA, 0, makePid(TASK_POSITI, 0), message);
}

// Opens `device` in place of the port and reports the switch with `rate`.
void switchPort(const char* device, int32_t rate)
{
    // The handle is withdrawn before the port is closed, so a sender on another thread that loads
    // it from here on gets -1 rather than a handle already closed.
    const int32_t old = g_device.exchange(-1);
    if (old >= 0) cioClose(old);
    int32_t error = 0;
    // A failed open may leave a negative handle here; the next switch then has nothing to close
    // and simply tries to open again.
    g_device.store(cioOpen(device, reinterpret_cast<void*>(&GpsRxCallback), &error));
    G2_REPORT(REPORT_TRACE, "F000", "BPS rate switch to:  %d", static_cast<int>(rate));
}

// The configuration under the lock (the safety-of-life flag is the driver's).
void configureLocked(GpsDriver& d)
{
    // These calls build a frame and write it to the port without touching the driver's record,
    // which is why they can run while the caller holds the lock.
    GpsRequestId();
    GpsRequestAF(50);
    GpsRequestWt(10);
    GpsRequestWx(50);
    GpsRequestWm(10);
    GpsRequestWh(1);
    GpsRequestBd(1);
    GpsSetFlightPhase(6);
    // The leading 0 makes it a setting, not a query; 7 and 0 are the same two values the console
    // command SOL sends.
    GpsSetSafetyOfLife(0, d.safetyOfLife ? 7 : 0);
    GpsSendWA(0, 1);
    GpsRequestYl(1);
}

// Marks the link synchronised and sends the whole configuration. The three waits return to their
// starting values, so a later loss of the link is hunted with short waits again, not with the
// grown ones.
void enterConfigured(GpsDriver& d)
{
    d.receiveWait = 1000;
    d.huntWait = 500;
    d.highDwell = 1000;
    d.sync = 2;
    d.step = 3;
    configureLocked(d);
}

// First number of `text` (up to `size` characters): digits after any other characters; -1 when
// there is none. A second number follows a non-digit after the first one.
int32_t numbersIn(const char* text, size_t size, int32_t out[2])
{
    // The result is the count of numbers stored, 0 to 2. "12.5" gives 12 and 5, while "12 5" gives
    // 12 alone, because a blank after the first number ends the field. Blanks before the first
    // number are skipped.
    int32_t found = 0;
    size_t i = 0;
    while (i < size && found < 2) {
        while (i < size && (text[i] < '0' || text[i] > '9')) {
            if (found == 1 && text[i] == ' ') return found;   // the first number ends the field
            ++i;
        }
        if (i >= size) break;
        int32_t value = 0;
        while (i < size && text[i] >= '0' && text[i] <= '9') {
            // Digits past the fifth are consumed but not added, so a long run cannot overflow:
            // 123456 is kept as 12345.
            if (value < 10000) value = value * 10 + (text[i] - '0');
            ++i;
        }
        out[found++] = value;
    }
    return found;
}

// Builds the version from two 12-character fields at fixed places in the identification text.
// Major 3 with a minor field "1.2" gives "03.01.02"; with a single minor number 5 it gives
// "03.50", the number being taken as tenths. Fields without digits count as 0. The text must
// already be copied into `idText`.
void readVersion(GpsDriver& d)
{
    int32_t major[2] = {0, 0};
    int32_t minor[2] = {0, 0};
    if (numbersIn(d.idText + 78, 12, major) == 0) major[0] = 0;
    const int32_t n = numbersIn(d.idText + 106, 12, minor);
    if (n >= 2) {
        std::snprintf(d.version, sizeof d.version, "%02d.%02d.%02d", static_cast<int>(major[0]),
                      static_cast<int>(minor[0]), static_cast<int>(minor[1]));
    } else {
        std::snprintf(d.version, sizeof d.version, "%02d.%02d", static_cast<int>(major[0]),
                      static_cast<int>(minor[0] * 10));
    }
    bspTraceText(2, d.version);
}

// Prints the engine's raw status byte from bit 7 down to bit 0. The HFOM remark uses the converted
// flags instead, so convertPosition stores `statusFlags` before it calls this.
void printFix(const GpsData& g, uint8_t status)
{
    cliPrintf(g_channel, "\r\n%d/%02d/%02d %d:%02d:%02d", g.month, g.day, g.year, g.hour, g.minute, g.second);
    cliPrintf(g_channel, "\r\nVisible Sats: %d  Tracked Sats: %d  Fix: %d%d%d%d%d%d%d%d", g.satellitesVisible,
              g.satellitesTracked, (status >> 7) & 1, (status >> 6) & 1, (status >> 5) & 1, (status >> 4) & 1,
              (status >> 3) & 1, (status >> 2) & 1, (status >> 1) & 1, status & 1);
    cliPrintf(g_channel, "\r\nGPS Lat %d deg %d min %d sec %c", g.latitudeDegrees, g.latitudeMinutes,
              g.latitudeSeconds, g.latitudeHemisphere);
    cliPrintf(g_channel, "\r\nGPS Lon %d deg %d min %d sec %c", g.longitudeDegrees, g.longitudeMinutes,
              g.longitudeSeconds, g.longitudeHemisphere);
    cliPrintf(g_channel, "\r\nHFOM = %d%s", g.hfom, (g.statusFlags & 0x80) ? "" : ", meaningless");
    cliPuts(g_channel, "\r\n");
}

void printChannels(const GpsData& g)
{
    cliPuts(g_channel, "\r\nID  Mode  SNR  Ch Status  Elev  Azimuth");
    for (size_t i = 0; i < kGpsSatelliteCount; ++i) {
        const uint8_t* s = g.satellites[i];
        cliPrintf(g_channel, "\r\n%03d  %2d   %03d  %08X    ", s[kGpsSatId], s[kGpsSatMode], s[kGpsSatSignal],
                  static_cast<unsigned>(readLe32(s + kGpsSatStatus)));
        // Elevation and azimuth come from another message (Wh) and are printed for satellites that
        // convertVisibility has marked.
        if (readLeS32(s + kGpsSatVisible) != 0) {
            cliPrintf(g_channel, "%02d     %03d", readLe16(s + kGpsSatElevation), readLe16(s + kGpsSatAzimuth));
        }
    }
    cliPuts(g_channel, "\r\n");
}

// ---- conversions ---------------------------------------------------------------------------------

void convertPosition(const uint8_t* p, GpsData& g, GpsDecodeState& st)
{
    // Fixed offsets are used without further checks: GpsDecodeMessage has already compared the
    // length with the table's 41 bytes for Wt.
    g.month = p[0];
    g.day = p[1];
    g.year = be16(p + 2);
    g.hour = p[4];
    g.minute = p[5];
    g.second = p[6];
    g.nanoseconds = be32(p + 7);
    const int32_t lat = sbe32(p + 11);
    const int32_t lon = sbe32(p + 15);
    const int32_t heightA = sbe32(p + 19);
    const int32_t heightB = sbe32(p + 23);
    uint16_t speed = be16(p + 27);
    const uint16_t track = be16(p + 29);
    const int16_t vertical = sbe16(p + 31);
    const uint8_t status = p[33];

    g.latitudeMas = lat;
    g.longitudeMas = lon;
    g.latitude = TruncToInt32(lat / 0.3017485);
    g.longitude = TruncToInt32(lon / 0.3017485);
    // Degrees, minutes and seconds of the absolute value (64 bits: -2^31 has no 32-bit negation).
    const int64_t latAbs = std::llabs(static_cast<int64_t>(lat));
    const int64_t lonAbs = std::llabs(static_cast<int64_t>(lon));
    // There are 3600000 milliarcseconds in a degree and 60000 in a minute. -123456789 gives 34
    // degrees, 17 minutes, 36 seconds and, from the sign, S; the fraction of a second is dropped.
    // Zero counts as N, and as E for the longitude.
    g.latitudeDegrees = static_cast<uint8_t>(latAbs / 3600000);
    g.latitudeMinutes = static_cast<uint8_t>(latAbs % 3600000 / 60000);
    g.latitudeSeconds = static_cast<uint8_t>(latAbs % 60000 / 1000);
    g.latitudeHemisphere = lat >= 0 ? 'N' : 'S';
    g.longitudeDegrees = static_cast<int16_t>(lonAbs / 3600000);
    g.longitudeMinutes = static_cast<uint8_t>(lonAbs % 3600000 / 60000);
    g.longitudeSeconds = static_cast<uint8_t>(lonAbs % 60000 / 1000);
    g.longitudeHemisphere = lon >= 0 ? 'E' : 'W';

    // The count is tested before it is raised, so the first five position messages after a start
    // or a silent queue are not taken as a fix even if the engine reports one; the sixth is the
    // first that can be.
    const bool fix = st.positionCount >= 5 && (status & 0x04) == 0;
    if (st.positionCount < 5) ++st.positionCount;
    uint8_t integrity = 0;
    if (fix) {
        g.fixValid = 1;
        g.positionValid = g.velocityValid = g.trackValid = 1;
        // Bit 0 of the status is inverted into flag 0x80, and only with a valid fix; it is the one
        // status bit the loop further down does not carry over.
        if ((status & 0x01) == 0) integrity = 0x80;
    } else {
        g.fixValid = 0;
        g.positionValid = g.velocityValid = g.trackValid = 0;
    }
    // convertIntegrity writes this field too, from its own flag byte, so the value is that of
    // whichever message came last.
    g.raimAlert = (status >> 3) & 1;
    g.timeValid = 1;
    g.altitudeAFt = static_cast<float>(heightA * 0.0328083);
    g.altitudeAM = static_cast<float>(heightA * 0.01);
    g.altitudeBFt = static_cast<float>(heightB * 0.0328083);
    g.altitudeBM = static_cast<float>(heightB * 0.01);

    // Below 102 cm/s, about 2 knots, the speed is taken as standing still. This comes before the
    // conversions so that all the speed units and both velocity components agree on zero; the
    // track is kept.
    if (speed < 102) speed = 0;
    // The track is in tenths of a degree, and the factor is pi/1800: 900 becomes a quarter turn,
    // and the whole speed goes into the east component.
    const double trackRad = track * 0.00174532925;
    g.groundSpeedCms = speed;
    g.northVelocity = static_cast<float>(speed * 0.01 * std::cos(trackRad));
    g.eastVelocity = static_cast<float>(speed * 0.01 * std::sin(trackRad));
    // Zero times a negative cosine or sine is -0.0; the assignment leaves a plain zero.
    if (speed == 0) g.northVelocity = g.eastVelocity = 0.0f;
    g.groundSpeedKt = static_cast<float>(speed * 0.0194384449);
    g.groundSpeedKmh = static_cast<float>(speed * 0.036);
    g.groundSpeedMph = static_cast<float>(speed * 0.0223693629);
    g.trueTrack = track;
    g.verticalVelocityRaw = vertical;
    g.verticalVelocity002 = static_cast<float>(vertical * 0.02);
    g.verticalVelocityFt = static_cast<float>(vertical * 0.0656167979);

    const GpsVariationSource variationOf = g_variation.load();
    // The source is called with the driver lock held, so it must not call back into functions that
    // take that lock. Without a source the variation is 0 and the magnetic track equals the true
    // one.
    const int32_t variation = variationOf ? variationOf(g.latitude, g.longitude) : 0;
    // Variation is positive to the west and is multiplied by 10 to match the track's tenths. Track
    // 50 with variation -10 gives -50, which the next line turns into 3550, that is 355.0 degrees;
    // the remainder of a negative number is negative in C++.
    int32_t magnetic = (static_cast<int32_t>(track) + variation * 10) % 3600;
    if (magnetic < 0) magnetic += 3600;
    g.magneticTrack = static_cast<int16_t>(magnetic);
    g.variationMagnitude = static_cast<uint16_t>(std::abs(variation) * 10);
    g.variationSide = variation >= 0 ? 'W' : 'E';

    g.engineField411 = p[38];
    g.hfom = sbe16(p + 34);
    g.engineField360 = sbe16(p + 36);
    uint8_t flags = integrity;
    // Mirrors status bits 7 to 1 into flag bits 0 to 6. Status 0x08 becomes 0x10, and with a valid
    // fix and status bit 0 clear the result is 0x90.
    for (int i = 0; i < 7; ++i) flags |= static_cast<uint8_t>(((status >> (7 - i)) & 1) << i);
    g.statusFlags = flags;

    if (!st.displayOn) {
        G2_CHECK((flags & 0x20) == 0, REPORT_TRACE, "F000", "GPS Invalid Navigation Solution");
    } else if (st.displayFix) {
        // One print for each request: GpsRxStep sets the flag again about once a second while the
        // display is on.
        st.displayFix = 0;
        printFix(g, status);
    }
}

void convertChannels(const uint8_t* p, GpsData& g, GpsDecodeState& st)
{
    g.satellitesVisible = p[9];
    g.satellitesTracked = p[10];
    g.waasStandby = p[131];
    uint8_t mode34 = 0;
    uint8_t mode5to11 = 0;
    for (size_t j = 0; j < kGpsSatelliteCount; ++j) {
        const uint8_t* b = p + 11 + 8 * j;
        // The engine's entries are stored in reverse, the first one in the last slot. Each takes 8
        // bytes, of which the last is not read, and the status word changes from big-endian to the
        // record's little-endian.
        uint8_t* s = g.satellites[kGpsSatelliteCount - 1 - j];
        s[kGpsSatId] = b[0];
        s[kGpsSatMode] = b[1];
        s[kGpsSatSignal] = b[2];
        writeLe32(s + kGpsSatStatus, be32(b + 3));
    }
    for (size_t i = 0; i < kGpsSatelliteCount; ++i) {
        const uint8_t mode = g.satellites[i][kGpsSatMode];
        if (mode == 3 || mode == 4) ++mode34;
        if (mode >= 5 && mode <= 11) ++mode5to11;
    }
    g.channelsMode34 = mode34;
    g.channelsMode5to11 = mode5to11;
    if (st.displayTable) {
        st.displayTable = 0;
        printChannels(g);
    }
}

void convertIntegrity(const uint8_t* p, GpsData& g, GpsDecodeState& st)
{
    const uint8_t flags = p[5];
    const bool bit4 = (flags & 0x10) != 0;
    // 0 needs both bits, 0x10 and 0x20; either one missing gives 1.
    g.engineStatusA = (bit4 && (flags & 0x20)) ? 0 : 1;
    g.raimAlert = (flags >> 7) & 1;
    g.engineField364 = sbe16(p + 16);
    g.engineField366 = sbe16(p + 18);
    g.horizontalAlertLimit = be16(p + 1);
    g.verticalAlertLimit = sbe16(p + 3);
    // Set first and withdrawn below when the flags say a level is missing, so this line has to
    // stay ahead of the two selections.
    if (g.fixValid) g.hplValid = g.vplValid = 1;
    // Bit 0x10 chooses the source of the horizontal level. Flags 0x00 and 0x04 both take the word
    // at offset 8, 0x10 takes the one at offset 12, and 0x14 has none: 0xFFFF and not valid. The
    // vertical level depends on bit 0x08 alone.
    if (!bit4) {
        g.hpl = be16(p + 8);
    } else if ((flags & 0x04) == 0) {
        g.hpl = be16(p + 12);
    } else {
        g.hpl = 0xFFFF;
        g.hplValid = 0;
    }
    if ((flags & 0x08) == 0) {
        g.vpl = be16(p + 10);
    } else {
        g.vpl = 0xFFFF;
        g.vplValid = 0;
    }
    g.engineFlightPhase = p[0];
    g.epu = static_cast<uint16_t>(be16(p + 14) / 2);
    g.epuValid = (flags & 0x02) == 0 ? 1 : 0;
    G2_REPORT(REPORT_TRACE, "F000", "Receive raim stat. Alert = %d HAL = %d VAL = %d Phase = %d",
              static_cast<int>(g.raimAlert), g.horizontalAlertLimit, g.verticalAlertLimit, g.engineFlightPhase);
    if (st.displayHpl) {
        st.displayHpl = 0;
        cliPrintf(g_channel, "HPL = %d\r\n", static_cast<int>(g.hpl));
    }
    // This message completes a set: GpsRxStep sees the request and sends the record with whatever
    // the latest position, channel and visibility messages have put in it.
    st.sendRecord = 1;
}

void convertVisibility(const uint8_t* p, GpsData& g)
{
    // Matches by satellite id, not by position, since the two messages order their entries
    // independently. The ids come from convertChannels, so a satellite is marked after a channel
    // message has listed it.
    for (size_t j = 0; j < kGpsSatelliteCount; ++j) {
        const uint8_t* b = p + 1 + 6 * j;
        for (size_t i = 0; i < kGpsSatelliteCount; ++i) {
            uint8_t* s = g.satellites[i];
            if (s[kGpsSatId] != b[0]) continue;
            writeLe32(s + kGpsSatVisible, 1);
            writeLe16(s + kGpsSatElevation, b[3]);
            writeLe16(s + kGpsSatAzimuth, be16(b + 4));
        }
    }
}

void convertSelfTest(const uint8_t* p, GpsData& g, GpsDecodeState& st)
{
    const uint32_t code = be32(p);
    const uint32_t address = be32(p + 4);
    g.selfTestOk = (code & 0x20) ? 0 : 1;
    // A fault needs a bit outside 0x33, and the code without bits 0x31 must not be exactly 0x42.
    // So 0x01 and 0x42 are no faults, nor is 0x73, which reduces to 0x42, but 0x40 is one.
    const bool fault = (code & ~0x33u) != 0 && (code & ~0x31u) != 0x42;
    if (fault) {
        if (st.faultRepeat < 3) ++st.faultRepeat;
        // The message goes out on the third faulty result in a row, and once for a code: the same
        // code is not raised again until a different one has been. A result without a fault
        // restarts the count but keeps the remembered code.
        if (st.faultRepeat >= 3 && code != st.lastFaultCode) {
            char line1[kMessageLineSize];
            char line2[kMessageLineSize];
            std::snprintf(line1, sizeof line1, "Code: %08X", static_cast<unsigned>(code));
            std::snprintf(line2, sizeof line2, "Addr: %08X", static_cast<unsigned>(address));
            postPilotMessage(MSG_GPS_FAULT, MSG_ALERT_POPUP, MSG_ACTION_RAISE, line1, line2, "");
            st.lastFaultCode = code;
        }
    } else {
        st.faultRepeat = 0;
    }
    g.selfTestCode = code;
    const bool low = (code & 0x03) != 0;
    // The latch makes the pilot message follow changes: raised when either low bit first appears,
    // cleared when both are gone, and nothing posted in between.
    if (low && !st.lowBatteryRaised) {
        postPilotMessage(MSG_LOW_BATTERY, MSG_ALERT_TONE, MSG_ACTION_RAISE);
        st.lowBatteryRaised = 1;
    } else if (!low && st.lowBatteryRaised) {
        postPilotMessage(MSG_LOW_BATTERY, MSG_ALERT_TONE, MSG_ACTION_CLEAR);
        st.lowBatteryRaised = 0;
    }
}

void convertTemperatures(const uint8_t* p, GpsData& g, GpsDecodeState& st)
{
    g.temperature1 = sbe16(p);
    g.temperature2 = sbe16(p + 2);
    g.temperature3 = sbe16(p + 4);
    // 820 itself does not raise the message. The latch is not released here when the temperature
    // falls, so one warning is posted however long the heat lasts.
    if (g.temperature1 > 820 && !st.heatRaised) {
        postPilotMessage(MSG_EXCESSIVE_HEAT, MSG_ALERT_POPUP, MSG_ACTION_RAISE);
        st.heatRaised = 1;
    }
}

// The identification text: printed, its version read and traced, then the self-test asked for.
void convertIdentification(const uint8_t* p, GpsDriver& d)
{
    d.cjReceived = 1;
    // The payload is 287 bytes; without its first two, exactly the 285 of the text buffer remain,
    // and the extra byte of `idText` takes the terminator.
    std::memcpy(d.idText, p + 2, kIdTextSize);
    d.idText[kIdTextSize] = 0;
    for (size_t i = 0; i < kIdTextSize; ++i) {
        if (d.idText[i] == 0) d.idText[i] = ' ';   // the text may hold NULs: keep it printable whole
    }
    cliPuts(g_channel, "GPS Cj Message:\r\n");
    cliPuts(g_channel, d.idText);
    cliPuts(g_channel, "\r\n");
    readVersion(d);
    // The answer comes back as Wc and is handled by convertSelfTest.
    GpsRequestSelfTest();
}

void clearTimedOutRecord(GpsData& g)
{
    // Replaces the whole record, so no old position or validity flag survives a time-out; the two
    // fields below are the ones that must not read as 0.
    g = GpsData{};
    g.commTimeout = 1;
    g.waasStandby = 1;
}

}  // namespace

// ---- start-up --------------------------------------------------------------------------------------

void GpsSetVariationSource(GpsVariationSource source) { g_variation.store(source); }

// Power-on sequence: reset the driver's state, create the queue, open the port, read the rates,
// and start the tasks last, because their first steps use the rate code and the port. The lock is
// held in two short blocks and not across the registrations and the port's opening.
void GpsInit()
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        GpsDriver& d = g_driver;
        d = GpsDriver{};
        d.record.selfTestOk = 1;
        d.safetyOfLife = 1;
        GpsParserReset(d.parser);
    }
    int status = 0;
    g_channel = cliRegister(GpsConsoleCommand, "GPS Task", "GPS Task", &status);
    // The queue has to exist before the port opens: from then on the receive routine posts bytes
    // to it.
    linkCreateQueue("GPS_RX", QUEUE_GPS_RX, "Cannot create GPS Receive Queue");
    g_shutDown.store(0);
    int32_t error = 0;
    const int32_t handle = cioOpen(kHighDevice, reinterpret_cast<void*>(&GpsRxCallback), &error);
    g_device.store(handle);
    G2_CHECK(handle < 0, REPORT_WARNING, "F000", "Cannot open GPS COM port");
    int32_t high = kDefaultHighRate;
    int32_t low = kDefaultLowRate;
    devConfigGetValue(kHighDevice, "Baud", &high);
    devConfigGetValue(kLowDevice, "Baud", &low);
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_driver.highRate = high;
        g_driver.lowRate = low;
        // Taken from the high rate, because that is the rate asked for in WY whichever rate the
        // port currently runs at.
        g_driver.baudCode = GpsBaudCode(high);
    }
    linkCreateTask("GPS_RX", [] {
        GpsRxStart();
        uint32_t wait = 500;
        while (!execStopRequested()) {
            QueueWord word = 0;
            // One byte for each pass. A wait that ends without one is passed on too, since
            // GpsRxStep takes silence as a sign of a lost link, and its result sets the length of
            // the next wait.
            const bool got = osQueueReceive(QUEUE_GPS_RX, 1, &word, wait) == OS_SUCCESS;
            // The wait may have ended because of the stop, so this is tested again before the step
            // can reopen the port.
            if (execStopRequested()) return;
            wait = GpsRxStep(got, static_cast<uint8_t>(word));
        }
    }, SLOT_GPS_RX, "Cannot create GPS Receive Task");
    linkCreateTask("GPS_TO", [] {
        GpsTimeoutStart();
        while (!execStopRequested()) {
            osSleep(kTimeoutTickMs);
            if (execStopRequested()) return;
            GpsTimeoutTick();
        }
    }, SLOT_GPS_TO, "Cannot create GPS Timeout Task");
}

// Turns a rate into an index, then a code. Up to 5938 the index is the rate divided by 600: 4800
// gives 8 and code 5. Above that it counts down divisors of 115200: 9600 gives 25 - 12 = 13 and
// code 7, 38400 gives 25 - 3 = 22 and code 14. Rates above 83928 take the last entry; zero and
// negative ones take the first.
uint8_t GpsBaudCode(int32_t baud)
{
    static constexpr uint8_t kCodes[25] = {0, 1, 2, 3, 3, 4, 4, 5, 5, 6, 7, 7, 7, 7, 8, 8, 9, 10, 11, 11, 12, 13, 14, 15, 16};
    int32_t index = 0;
    if (baud <= 0) index = 0;
    else if (baud <= 5938) index = baud / 600;
    else if (baud > 83928) index = 24;
    else index = 25 - 115200 / baud;
    if (index < 0) index = 0;
    if (index > 24) index = 24;
    return kCodes[index];
}

// ---- frames ------------------------------------------------------------------------------------------

size_t GpsBuildFrame(const char id[2], const uint8_t* payload, size_t length, uint8_t* out, size_t outSize)
{
    // Returns 0 without touching `out` when the id is unknown, the length is not the table's, or
    // the buffer is missing or too small.
    if (!id || lengthOf(kSendLengths, id) != static_cast<int32_t>(length) || (length > 0 && !payload)) return 0;
    const size_t total = length + kGpsFrameOverhead;
    if (!out || outSize < total) return 0;
    out[0] = '@';
    out[1] = '@';
    out[2] = static_cast<uint8_t>(id[0]);
    out[3] = static_cast<uint8_t>(id[1]);
    // The exclusive-or covers the two id letters and the payload, not the leading @@ or the line
    // end. Cj has no payload, so its checksum is 43 ^ 6A = 29 and the frame is 40 40 43 6A 29 0D
    // 0A.
    uint8_t checksum = out[2] ^ out[3];
    for (size_t i = 0; i < length; ++i) {
        out[4 + i] = payload[i];
        checksum ^= payload[i];
    }
    out[4 + length] = checksum;
    out[5 + length] = '\r';
    out[6 + length] = '\n';
    return total;
}

int32_t GpsReceiveLength(const char id[2]) { return lengthOf(kReceiveLengths, id); }

// Drops a half-received frame. Needed after a change of port, or bytes from the old rate would be
// counted into a frame at the new one. The buffer may keep its old bytes, as a new frame fills it
// from the start.
void GpsParserReset(GpsParser& parser)
{
    parser.shift = 0;
    parser.id[0] = parser.id[1] = 0;
    parser.expected = 0;
    parser.count = 0;
}

GpsParseResult GpsParseByte(GpsParser& parser, uint8_t byte)
{
    // Holds the last four bytes, so a frame's @@ and id are recognised at whatever point in the
    // stream they begin.
    parser.shift = (parser.shift << 8) | byte;
    if (parser.expected > 0) {
        ++parser.count;
        // `expected` is the payload plus the checksum. For a payload of 2 it is 3: three bytes are
        // stored and the fourth, the carriage return, completes the message. Its value is not
        // checked, and the line feed after it goes to the search for the next frame.
        if (parser.count <= parser.expected) {
            parser.buffer[parser.count - 1] = byte;
            return GPS_PARSE_MORE;
        }
        // The byte after the checksum: the message is complete.
        const int32_t payload = parser.expected - 1;
        // Cleared before the checksum is tested, so a damaged frame also returns the parser to
        // searching.
        parser.expected = 0;
        parser.shift = 0;   // the completed frame's bytes start no new one
        uint8_t sum = static_cast<uint8_t>(parser.id[0] ^ parser.id[1]);
        for (int32_t i = 0; i < payload; ++i) sum ^= parser.buffer[i];
        if (sum != parser.buffer[payload]) {
            G2_REPORT(REPORT_WARNING, "F000", "GPS checksum fail on type %c%c checksum = %d", parser.id[0],
                      parser.id[1], static_cast<int>(parser.buffer[payload]));
            return GPS_PARSE_BAD_CHECKSUM;
        }
        return GPS_PARSE_MESSAGE;
    }
    if ((parser.shift >> 16) != 0x4040u) return GPS_PARSE_MORE;
    const char id[2] = {static_cast<char>((parser.shift >> 8) & 0xFF), static_cast<char>(parser.shift & 0xFF)};
    const int32_t length = GpsReceiveLength(id);
    // The shift register is kept, as the real start may overlap: after @@@W the id reads @W and is
    // unknown, but the next byte t makes it @@Wt.
    if (length < 0) return GPS_PARSE_UNKNOWN_ID;
    parser.id[0] = id[0];
    parser.id[1] = id[1];
    // The buffer has to hold this many bytes; the largest is Cj with 287 and its checksum, 288.
    parser.expected = length + 1;
    parser.count = 0;
    return GPS_PARSE_MORE;
}

bool GpsDecodeMessage(const char id[2], const uint8_t* payload, size_t length, GpsData& gps, GpsDecodeState& state)
{
    const int32_t expected = GpsReceiveLength(id);
    // This check is what lets the converters read at fixed offsets without testing the length
    // themselves.
    if (expected < 0 || static_cast<size_t>(expected) != length || !payload) return false;
    const uint16_t key = static_cast<uint16_t>((static_cast<uint8_t>(id[0]) << 8) | static_cast<uint8_t>(id[1]));
    switch (key) {
    case ('W' << 8) | 't': convertPosition(payload, gps, state); break;
    case ('W' << 8) | 'x': convertChannels(payload, gps, state); break;
    case ('W' << 8) | 'm': convertIntegrity(payload, gps, state); break;
    case ('W' << 8) | 'h': convertVisibility(payload, gps); break;
    case ('W' << 8) | 'c': convertSelfTest(payload, gps, state); break;
    case ('Y' << 8) | 'l': convertTemperatures(payload, gps, state); break;
    // An id from the receive table without a conversion is still accepted: the result is true and
    // the record stays as it was.
    default: break;
    }
    return true;
}

// ---- tasks -----------------------------------------------------------------------------------------

void GpsRxStart()
{
    std::lock_guard<std::mutex> hold(g_lock);
    GpsDriver& d = g_driver;
    for (size_t i = 0; i < kGpsSatelliteCount; ++i) writeLe32(d.record.satellites[i] + kGpsSatVisible, 0);
    d.record.engineStatusA = 1;
    d.record.raimAlert = 0;
    d.sync = 0;
    // Step 2 matches the port GpsInit opened, the high-rate one, so the first request for WY goes
    // out at that rate.
    d.step = 2;
    d.huntWait = 500;
    d.highDwell = 1000;
    d.receiveWait = 500;
    GpsRequestWY(d.baudCode);
    d.lastSwitch = osGetTicks();
    d.record.commTimeout = 0;
}

uint32_t GpsRxStep(bool received, uint8_t byte)
{
    // Held for the whole step, which covers one byte or one expired wait: parse, act on a finished
    // message, then decide whether to try the other rate.
    std::lock_guard<std::mutex> hold(g_lock);
    GpsDriver& d = g_driver;
    const uint32_t now = osGetTicks();
    bool hunt = true;
    if (!received) {
        // Silence for a full wait: the next fixes must be counted up again and the engine
        // configured anew. The report looks at `sync` before it is cleared, so a loss is reported
        // once and not on each further empty wait.
        d.decode.positionCount = 0;
        d.cjReceived = 0;
        d.nextConfig = 0;
        G2_CHECK(d.sync == 2, REPORT_WARNING, "F000", "GPS queue receive error");
        d.sync = 0;
    } else {
        if (d.decode.displayOn && !after(d.nextDisplay, now)) {
            d.decode.displayFix = d.decode.displayTable = d.decode.displayHpl = 1;
            d.nextDisplay += 1000;
            // Normally the next display is one second after the last due time. After a gap it
            // starts from now: due at 5000 with now 7300 would give 6000, already past, so it
            // becomes 8300.
            if (!after(d.nextDisplay, now)) d.nextDisplay = now + 1000;
        }
        const GpsParseResult result = GpsParseByte(d.parser, byte);
        // Keeps the current port for the moment; `sync` 1 allows the hunt at the end of this
        // function to start once `huntWait` has passed.
        if (d.sync == 2 && d.resyncRequest) {
            d.lastSwitch = now;
            d.receiveWait = d.huntWait;
            d.resyncRequest = 0;
            d.sync = 1;
            d.step = 2;
        }
        // A frame start was recognised at this rate, so this step does not change the rate even if
        // the wait has run out.
        if (result == GPS_PARSE_BAD_CHECKSUM || result == GPS_PARSE_UNKNOWN_ID) hunt = false;
        if (result == GPS_PARSE_MESSAGE) {
            const char* id = d.parser.id;
            if ((d.step == 3 && d.sync != 2) || (!d.cjReceived && after(now, d.nextConfig))) {
                enterConfigured(d);
                d.nextConfig = configureTime(now);
            }
            if (d.step == 3) {
                d.record.commTimeout = 0;
                if (d.nextConfig == 0) d.nextConfig = configureTime(now);
            }
            if (id[0] == 'W' && id[1] == 'Y' && d.sync == 0) {
                if (d.step == 1) {
                    // `step` stays 1 here. If no synchronisation follows within `highDwell`, the
                    // hunt below opens the high-rate port again, goes to step 2 and repeats the
                    // request.
                    switchPort(kHighDevice, d.highRate);
                    d.lastSwitch = now;
                    d.receiveWait = d.highDwell;
                    GpsParserReset(d.parser);
                } else if (d.step == 2) {
                    d.resyncRequest = 0;
                    enterConfigured(d);
                }
            }
            // After the switch above has reset the parser, `id` is zero and this is -1 converted
            // to a huge size; GpsDecodeMessage then finds no such id and leaves the record alone.
            const size_t length = static_cast<size_t>(GpsReceiveLength(id));
            if (id[0] == 'C' && id[1] == 'j') {
                convertIdentification(d.parser.buffer, d);
            } else {
                // Cleared first, so the record is sent because of this message and not an earlier
                // one.
                d.decode.sendRecord = 0;
                GpsDecodeMessage(id, d.parser.buffer, length, d.record, d.decode);
                if (id[0] == 'W' && id[1] == 't') d.timeoutTicks = 0;
                if (d.decode.sendRecord) {
                    sendRecordToPositi(d.record);
                    // The record just sent has used up this position. Unless a new position
                    // message sets these again, the next record goes out with them cleared.
                    d.record.positionValid = d.record.velocityValid = d.record.trackValid = 0;
                    d.record.statusFlags &= 0x7F;
                }
            }
        }
    }
    // Runs while not synchronised, after the current rate has had its time. The rates alternate,
    // high then low, with a fresh request at each change.
    if (hunt && d.sync != 2 && after(now, d.lastSwitch + d.receiveWait)) {
        if (d.step == 2) {
            switchPort(kLowDevice, d.lowRate);
            d.sync = 0;
            d.step = 1;
        } else {
            // Coming from step 3 the port is already the high-rate one, so it is kept and only the
            // request is repeated.
            if (d.step == 1) switchPort(kHighDevice, d.highRate);
            d.sync = 0;
            d.step = 2;
            // Integer growth by a fifth for each full round: 500, 600, 720, 864 and so on to
            // 10000, so a missing engine is tried less and less often.
            d.huntWait = d.huntWait * 6 / 5 < 10000 ? d.huntWait * 6 / 5 : 10000;
            d.highDwell = d.highDwell * 6 / 5 < 20000 ? d.highDwell * 6 / 5 : 20000;
            d.receiveWait = d.huntWait;
        }
        GpsRequestWY(d.baudCode);
        d.lastSwitch = now;
        // Whatever was half received belongs to the old rate or the old attempt.
        GpsParserReset(d.parser);
    }
    return d.receiveWait;
}

void GpsTimeoutStart()
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Starting at the limit makes the first tick count as a time-out, so the position process gets
    // a timed-out record until the engine's first position message.
    g_driver.timeoutTicks = kTimeoutLimitTicks;
}

void GpsTimeoutTick()
{
    std::lock_guard<std::mutex> hold(g_lock);
    GpsDriver& d = g_driver;
    if (d.timeoutTicks < INT32_MAX) ++d.timeoutTicks;
    // From here on a cleared record is sent on each tick, five a second, until a position message
    // resets the count.
    if (d.timeoutTicks > kTimeoutLimitTicks) {
        clearTimedOutRecord(d.record);
        sendRecordToPositi(d.record);
    }
    // True at 30, 60, 90 and so on, so the request is repeated every 6 s; the increment above
    // keeps a count of 0 from matching.
    if (d.timeoutTicks % kResyncEveryTicks == 0) {
        d.resyncRequest = 1;
        G2_REPORT(REPORT_SDL, "F000", "GPS Communications Timeout.");
    }
}

// Returns a copy made under the lock, so the caller never sees a record half updated by a message.
GpsData GpsDriverRecord()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_driver.record;
}

int32_t GpsSyncState()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_driver.sync;
}

int32_t GpsRateStep()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_driver.step;
}

void GpsVersionText(char* out, size_t size)
{
    std::lock_guard<std::mutex> hold(g_lock);
    copyBoundedText(out, size, g_driver.version);
}

// ---- console -----------------------------------------------------------------------------------------

int GpsConsoleCommand(int channel, char* line)
{
    // The minus sign and the full stop separate words too, so "MODE -5" is read as MODE with the
    // argument 5. strtok_r cuts up the caller's line in place.
    static constexpr const char* kSeparators = " -.\t\r\n";
    char* state = nullptr;
    char* command = line ? strtok_r(line, kSeparators, &state) : nullptr;
    if (!command) {
        cliPuts(channel, "No Command.\r\n");
        return 0;
    }
    char* argument = strtok_r(nullptr, kSeparators, &state);
    // Compared exactly: "on" in small letters is neither ON nor OFF.
    const bool on = argument && std::strcmp(argument, "ON") == 0;
    const bool off = argument && std::strcmp(argument, "OFF") == 0;
    if (std::strcmp(command, "HELP") == 0) {
        static constexpr const char* kHelp[] = {
            "Command      Parameters    Description",
            "-------      ----------    -----------",
            "HELP                       This Screen",
            "STATUS       ON/OFF        Turns Satellite Display On or Off",
            "SOL          ON/OFF        Turns Safety of Life On or Off",
            "MODE         <option>      Issues command to GPS Engine",
        };
        for (const char* text : kHelp) {
            cliPuts(channel, text);
            cliPuts(channel, "\r\n");
        }
    } else if (std::strcmp(command, "STATUS") == 0) {
        std::lock_guard<std::mutex> hold(g_lock);
        GpsDriver& d = g_driver;
        if (on) {
            d.decode.displayOn = 1;
            // Requests all three prints at once, so the first display needs no wait of a second.
            d.decode.displayFix = d.decode.displayTable = d.decode.displayHpl = 1;
            d.nextDisplay = osGetTicks() + 1000;
        } else if (off) {
            d.decode.displayOn = 0;
            d.decode.displayFix = d.decode.displayTable = d.decode.displayHpl = 0;
        }
    } else if (std::strcmp(command, "SOL") == 0) {
        // The flag is copied out so that the texts and the port write happen after the lock is
        // released. Without an argument nothing is sent; with one that is neither ON nor OFF the
        // present setting is sent again.
        int32_t sol = 0;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            if (on) g_driver.safetyOfLife = 1;
            if (off) g_driver.safetyOfLife = 0;
            sol = g_driver.safetyOfLife;
        }
        if (on) cliPuts(channel, "Safety of Life Enabled\r\n");
        if (off) cliPuts(channel, "Safety of Life Disabled\r\n");
        if (argument) GpsSetSafetyOfLife(0, sol ? 7 : 0);
    } else if (std::strcmp(command, "MODE") == 0) {
        const long mode = argument ? std::strtol(argument, nullptr, 10) : 0;
        // Keeps the low eight bits: 300 becomes 44. A missing or non-numeric argument becomes 0
        // and is sent as well; the line printed next shows the value actually used.
        const uint8_t value = static_cast<uint8_t>(mode);
        cliPrintf(channel, "Issuing Mode Command %d to GPS Engine.\r\n", static_cast<int>(value));
        GpsSendModeCommand(value);
    } else {
        // Limits the echo of an unknown command to 40 characters.
        char shown[41];
        copyBoundedText(shown, sizeof shown, command);
        cliPrintf(channel, "\n\rCommand '%s' is not recognized - enter 'HELP' for help\n\r", shown);
    }
    return 0;
}

// ---- senders -----------------------------------------------------------------------------------------

void GpsSetLatitude(int32_t milliarcseconds)
{
    uint8_t p[4];
    // The conversion to unsigned keeps the two's complement bits, so a southern latitude of -1
    // goes out as FF FF FF FF.
    putBe32(p, static_cast<uint32_t>(milliarcseconds));
    send("Ad", p, sizeof p);
}

void GpsSetLongitude(int32_t milliarcseconds)
{
    uint8_t p[4];
    putBe32(p, static_cast<uint32_t>(milliarcseconds));
    send("Ae", p, sizeof p);
}

void GpsSetHeight(int32_t centimetres)
{
    uint8_t p[5];
    putBe32(p, static_cast<uint32_t>(centimetres));
    p[4] = 1;
    send("Af", p, sizeof p);
}

void GpsSetDate(uint16_t year, uint8_t month, uint8_t day)
{
    // Month and day come before the year, which follows with its high byte first: 2024 is 07 E8.
    uint8_t p[4] = {month, day, 0, 0};
    putBe16(p + 2, year);
    send("Ac", p, sizeof p);
}

void GpsSetTime(uint8_t hour, uint8_t minute, uint8_t second)
{
    const uint8_t p[3] = {hour, minute, second};
    send("Aa", p, sizeof p);
}

void GpsSendModeCommand(uint8_t mode) { sendByte("WR", mode); }
void GpsSetFlightPhase(uint8_t phase) { sendByte("AH", phase); }
void GpsSetSafetyOfLife(uint8_t query, uint16_t value) { sendQueryWord("Wb", query, value, false); }
void GpsSendWA(uint8_t query, uint16_t value) { sendQueryWord("WA", query, value, true); }
void GpsRequestId() { send("Cj", nullptr, 0); }
void GpsRequestSelfTest() { send("Wc", nullptr, 0); }
// Widened with its sign before it becomes a word: -1 is sent as FF FF, 50 as 00 32.
void GpsRequestAF(int8_t value) { sendWord("AF", static_cast<uint16_t>(static_cast<int16_t>(value))); }
void GpsRequestBd(uint8_t value) { sendByte("Bd", value); }
void GpsRequestWh(uint8_t value) { sendByte("Wh", value); }
void GpsRequestWm(uint16_t value) { sendWord("Wm", value); }
void GpsRequestWt(uint16_t value) { sendWord("Wt", value); }
void GpsRequestWx(uint16_t value) { sendWord("Wx", value); }
void GpsRequestYl(uint16_t value) { sendWord("Yl", value); }

void GpsRequestWY(uint8_t baudCode)
{
    const uint8_t p[2] = {0, baudCode};
    send("WY", p, sizeof p);
}

// For callers that do not hold the driver lock; code already inside it uses configureLocked.
void GpsConfigure()
{
    std::lock_guard<std::mutex> hold(g_lock);
    configureLocked(g_driver);
}

// The order matters: the flag comes first, so writes that fail from now on are not reported, and
// both tasks are suspended before the port is closed, so the receive task does not reopen it in a
// rate switch. The discrete output is written last, when the port is no longer in use.
void GpsShutdown()
{
    g_shutDown.store(1);
    int32_t status = 0;
    osTaskSuspend(SLOT_GPS_RX, &status);
    osTaskSuspend(SLOT_GPS_TO, &status);
    const int32_t handle = g_device.exchange(-1);
    if (handle >= 0) cioClose(handle);
    constexpr DiscreteCommand kEngineOff[] = {{19, 1}};
    cioWriteDiscrete(kEngineOff, 1);
}

