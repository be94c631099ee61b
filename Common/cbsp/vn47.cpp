// The VN47 radio link (see vn47.h). State: the device handle (start-up), the frame, the reported
// frequencies and the GPS copy (receive task only).
#include "vn47.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "c_declar.h"
#include "cdts.h"
#include "cio.h"
#include "db_near.h"
#include "gps.h"
#include "nav_msg.h"
#include "os.h"
#include "radio_sentence.h"
#include "seriallink.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

constexpr char kPrefix[] = "$PXQVV";
constexpr int32_t kPrefixChars = kRadioPrefixChars;
constexpr int32_t kFrameChars = kRadioFrameChars;   // prefix, checksum, CR LF around number and data
constexpr char kPostFailure[] = "Cannot post to VN47 Receive Queue";

// Characters a sentence needs behind its two-digit number before its fields are read.
constexpr int32_t kIdentReportData = 6;      // validity letter, 5 identifier characters
constexpr int32_t kFrequencyReportData = 4;  // active and standby, two characters each
constexpr int32_t kIdentChars = 5;
constexpr uint8_t kRadioVn47 = 1;            // the tuned-station memory of the VN47 link
constexpr int32_t kMaxDistance = 9999;       // tenths of a nm: the four-digit field
constexpr float kMaxSpeed = 999.0f;          // the three-digit field, after rounding
constexpr float kMaxMinutes = 600.0f;        // one hour digit, after rounding

std::atomic<int32_t> g_device{-1};

struct LinkState {
    char frame[kVn47FrameSize];
    int32_t position;
    Vn47Frequencies frequencies;
    GpsData gps;
};
LinkState g_link;

int32_t digitValue(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

// The sentence number: up to two decimal digits from index 6; -1 when there is none.
int32_t sentenceNumber()
{
    const int32_t first = digitValue(g_link.frame[kPrefixChars]);
    if (first < 0) return -1;
    const int32_t second = digitValue(g_link.frame[kPrefixChars + 1]);
    return second < 0 ? first : first * 10 + second;
}

// Data characters behind the sentence number of the whole sentence in the frame.
int32_t dataChars() { return g_link.position - kFrameChars - 2; }

void handleIdentReport()
{
    if (dataChars() < kIdentReportData) {
        G2_REPORT(REPORT_WARNING, "F000", "V25 Message too short: %d", static_cast<int>(dataChars()));
        return;
    }
    char identifier[kIdentChars + 1] = {};
    int32_t valid = 0;
    if (g_link.frame[8] == 'V') {
        std::memcpy(identifier, g_link.frame + 9, kIdentChars);
        valid = 1;
        G2_REPORT(REPORT_TRACE, "F000", "V25 Message Received: Identifier %s", identifier);
    } else {
        G2_REPORT(REPORT_TRACE, "F000", "V25 Message Received: Invalid Identifier");
    }
    Vn47SendDmeReply(identifier, valid);
}

void handleFrequencyReport()
{
    if (dataChars() < kFrequencyReportData) {
        G2_REPORT(REPORT_WARNING, "F000", "V28 Message too short: %d", static_cast<int>(dataChars()));
        return;
    }
    const auto* f = reinterpret_cast<const uint8_t*>(g_link.frame + 8);
    // A NAV radio reports NAV frequencies only: anything else is a garbled report, and keeping the
    // last good pair answers the next identifier better than a frequency no station can have.
    if (NavMsgFreqFromChars(f[0], f[1]) == 0 || NavMsgFreqFromChars(f[2], f[3]) == 0) {
        G2_REPORT(REPORT_WARNING, "F000", "V28 Message frequency out of range");
        return;
    }
    g_link.frequencies = Vn47Frequencies{f[0], f[1], f[2], f[3]};
    G2_REPORT(REPORT_TRACE, "F000", "V28 Message Received Act:%d.%03d Sby:%d.%03d", f[0] + 48, (f[1] - 0x30) * 25,
              f[2] + 48, (f[3] - 0x30) * 25);
}

}  // namespace

void Vn47Init()
{
    // The queue exists before the open: a radio that talks at once loses nothing.
    linkCreateQueue("VN47", QUEUE_VN47, "Cannot create VN47 Queue");
    Vn47ClearFrame();
    g_link.frequencies = Vn47Frequencies{};
    g_link.gps = GpsData{};
    const int32_t handle = linkOpenDevice("VN47", Vn47RxCallback, "VN47");
    g_device.store(handle);
    if (handle < 0) return;
    SubscribeCommonData(CDTS_GPS, CDTS_DEST_RADIO_LINK, &g_link.gps);
    linkCreateTask("VN47", Vn47RxTask, SLOT_VN47, "Cannot create VN47 Task");
}

void Vn47RxCallback(const uint8_t* bytes, int32_t count) { postBytesToQueue(QUEUE_VN47, bytes, count, kPostFailure); }

void Vn47RxTask() { linkReceiveLoop(QUEUE_VN47, Vn47RxByte, "VN47"); }

void Vn47RxByte(uint8_t byte)
{
    if (!Vn47FrameByte(static_cast<char>(byte))) return;
    const int32_t number = sentenceNumber();
    if (number == 25) {
        handleIdentReport();
    } else if (number == 28) {
        handleFrequencyReport();
    } else {
        G2_REPORT(REPORT_SDL, "F000", "Unknown/Unused Message ID %c%c%c", g_link.frame[5], g_link.frame[6],
                  g_link.frame[7]);
    }
    Vn47ClearFrame();
}

void Vn47ClearFrame()
{
    std::memset(g_link.frame, 0, sizeof g_link.frame);
    g_link.position = 0;
}

int32_t Vn47FrameByte(char byte)
{
    if (g_link.position < 0 || g_link.position >= kVn47FrameSize) Vn47ClearFrame();
    g_link.frame[g_link.position++] = byte;
    if (byte != 0x0A && g_link.position < kVn47FrameSize) return 0;
    const char* f = g_link.frame;
    if (std::memcmp(f, kPrefix, kPrefixChars) != 0) {
        G2_REPORT(REPORT_WARNING, "F000", "Invalid message prefix: %c%c%c%c%c%c", f[0], f[1], f[2], f[3], f[4], f[5]);
        Vn47ClearFrame();
        return 0;
    }
    // The shortest sentence: the prefix, the two digits of its number, checksum, CR LF. A shorter
    // line would take prefix characters for the checksum or checksum characters for the number.
    if (g_link.position < kFrameChars + 2) {
        G2_REPORT(REPORT_WARNING, "F000", "VN47 message too short: %d", static_cast<int>(g_link.position));
        Vn47ClearFrame();
        return 0;
    }
    const int32_t end = g_link.position - 4;
    const int32_t high = static_cast<uint8_t>(f[end]) - 0x30;
    const int32_t low = static_cast<uint8_t>(f[end + 1]) - 0x30;
    const auto received = static_cast<uint8_t>((high * 16 + low) & 0xFF);
    const uint8_t computed = RadioChecksum(reinterpret_cast<const uint8_t*>(f) + kPrefixChars, end - kPrefixChars);
    if (computed != received) {
        G2_REPORT(REPORT_WARNING, "F000", "Checksum CALC:%02X != RCVD:%02X", computed, received);
        Vn47ClearFrame();
        return 0;
    }
    return 1;
}

void Vn47FormatDmeReply(int32_t distance, float groundSpeed, int32_t velocityValid, char* out)
{
    constexpr size_t kSize = kVn47ReplyDataChars + 1;
    if (distance >= 0 && distance <= kMaxDistance) {
        std::snprintf(out, kSize, "41%04d", static_cast<int>(distance));
    } else {
        std::snprintf(out, kSize, "41----");
    }
    // A speed or a time that does not fit its field, or is no number, shows as dashes: the radio
    // reads fixed widths.
    const float gs = groundSpeed;
    const float roundedSpeed = gs + 0.5f;
    char speed[4];
    if (velocityValid && roundedSpeed >= 0.0f && roundedSpeed < kMaxSpeed) {
        std::snprintf(speed, sizeof speed, "%03d", static_cast<int>(roundedSpeed));
    } else {
        std::snprintf(speed, sizeof speed, "---");
    }
    char time[4];
    std::snprintf(time, sizeof time, "---");
    if (gs > 0.0f && std::isfinite(gs) && distance > 0) {
        const float minutes = static_cast<float>(distance) / 10.0f / gs * 60.0f;
        if (velocityValid && minutes + 0.5f < kMaxMinutes) {
            // Whole minutes, rounded, below 600: one digit of hours, two of minutes ("%01d%02d").
            const int m = static_cast<int>(minutes + 0.5f);
            time[0] = static_cast<char>('0' + m / 60);
            time[1] = static_cast<char>('0' + m % 60 / 10);
            time[2] = static_cast<char>('0' + m % 10);
        }
    }
    std::strncat(out, speed, kSize - std::strlen(out) - 1);
    std::strncat(out, time, kSize - std::strlen(out) - 1);
}

void Vn47SendDmeReply(const char* identifier, int32_t identifierValid)
{
    GetCommonData(CDTS_GPS, CDTS_DEST_RADIO_LINK);
    if (g_link.gps.fixValid == 0) return;
    const Vn47Frequencies& f = g_link.frequencies;
    int32_t distance = -1;
    // Before the radio's first frequency report there is no channel to look a station up on.
    if (f.activeMhz != 0) {
        // Units of 10 kHz (113.45 MHz gives 11345), as the tuned-station lookup takes it.
        const uint32_t frequency = (f.activeMhz + 48u) * 100u + (f.activeKhz - 0x30u) * 25u / 10u;
        char ident[4] = {};
        std::memcpy(ident, identifier, strnlen(identifier, sizeof ident));
        distance = DbTunedStationRange(frequency, ident, identifierValid, kRadioVn47);
    }
    char data[kVn47ReplyDataChars + 1];
    Vn47FormatDmeReply(distance, g_link.gps.groundSpeedKt, g_link.gps.velocityValid, data);
    Vn47SendSentence(data, kVn47ReplyDataChars);
}

void Vn47SendSentence(const char* data, int32_t length)
{
    if (length < 0 || static_cast<size_t>(length) + kFrameChars > kMapComSentenceChars) {
        G2_REPORT(REPORT_WARNING, "F000", "VN47 sentence too long: %d", static_cast<int>(length));
        return;
    }
    uint8_t* record = g2s_alloc(sizeof(MapComSentenceMsg));
    if (!record) return;   // g2s_alloc has reported "MEMORY ALLOC ERROR"
    char* sentence = reinterpret_cast<char*>(record + offsetof(MapComSentenceMsg, sentence));
    std::memcpy(sentence, kPrefix, kPrefixChars);
    std::memcpy(sentence + kPrefixChars, data, static_cast<size_t>(length));
    ComMsgAppendChecksum(reinterpret_cast<uint8_t*>(sentence + kPrefixChars), static_cast<uint8_t>(length));
    writeLeS32(record + offsetof(MapComSentenceMsg, length), length + kFrameChars);
    g2s_output(SIG_MAPCOM_SENTENCE, 0, makePid(TASK_MAPCOM, 0), record);
}

Vn47Frequencies Vn47ReportedFrequencies() { return g_link.frequencies; }
