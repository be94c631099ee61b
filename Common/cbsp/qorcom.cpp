// The companion-unit link's driver (see qorcom.h): sending, the receive task's framing and the
// checked decoding of the other unit's frames.
#include "qorcom.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "E2Prom.h"
#include "altimeter.h"
#include "c_declar.h"
#include "cdts.h"
#include "cdts_ids.h"
#include "cio.h"
#include "e2_ids.h"
#include "kernel.h"
#include "numutil.h"
#include "os.h"
#include "seriallink.h"
#include "xpdr.h"

namespace {

constexpr double kMetresPerFoot = 0.3048;
constexpr double kAltitudeLimitFt = 99999.0;   // what "%+06d" writes in six characters
constexpr float kSettingStart = kAltimeterStandardInHg;
constexpr uint8_t kSourceUnknown = 4;

// The value -1 means closed. It is atomic because a sender may read it while QorComPowerOff stores
// -1.
std::atomic<int32_t> g_device{-1};
KernelSemaphore g_writeLock;
// The decoders write only this owner record; g_linkShared is handed to the link start and is
// otherwise left to the common data calls.
QORComData g_link;
QORComData g_linkShared;
// Only the receive side fills this buffer. QorComRxCallback posts to the queue and does not touch
// it.
XpdrFrameBuffer g_rx;

constexpr char kPostFailure[] = "Cannot post to QORCOM Receive Queue";

// Source characters by code, as the frames carry them.
constexpr char kAltitudeSourceChars[] = {'I', 'A', 'E', 'X'};   // code 1 "A", 2 "E", 3 "X", other "I"
constexpr char kSettingSourceChars[] = {'P', 'S', 'C', 'X'};    // code 0-3, other "M"

char altitudeSourceChar(int32_t source)
{
    return source >= 1 && source <= 3 ? kAltitudeSourceChars[source] : 'I';
}
char settingSourceChar(int32_t code) { return code >= 0 && code <= 3 ? kSettingSourceChars[code] : 'M'; }
// The search starts at 1, so a received "I" becomes 4 like any stray letter, and
// altitudeSourceChar turns 4 back into "I".
uint8_t altitudeSourceCode(uint8_t c)
{
    for (uint8_t i = 1; i <= 3; ++i) {
        if (c == static_cast<uint8_t>(kAltitudeSourceChars[i])) return i;
    }
    return kSourceUnknown;
}
// "M" is not in the table and yields 4, which settingSourceChar writes as "M" again.
int32_t settingSourceCode(uint8_t c)
{
    for (int32_t i = 0; i <= 3; ++i) {
        if (c == static_cast<uint8_t>(kSettingSourceChars[i])) return i;
    }
    return kSourceUnknown;
}

// Half away from zero, bounded to what the frame's six characters hold.
int32_t roundedFeet(float feet)
{
    // Infinities and NaN become 0 here, because std::clamp would let a NaN through to the integer
    // conversion.
    const double v = std::isfinite(feet) ? std::clamp(static_cast<double>(feet), -kAltitudeLimitFt, kAltitudeLimitFt) : 0.0;
    // Truncation after adding a half does the rounding: 1234.5 becomes 1235 and -1234.5 becomes
    // -1235.
    return TruncToInt32(v >= 0 ? v + 0.5 : v - 0.5);
}

void writeDevice(const uint8_t* bytes, int32_t count)
{
    // The handle is loaded once, so the test and the write use the same value even if the power
    // goes off in between. While the port is closed, frames are dropped without a report.
    const int32_t device = g_device.load();
    if (device >= 0) linkWriteFrame(g_writeLock, device, bytes, count, "Unable to write to QOR:%d\r\n");
}

// ---- checked decoding ----------------------------------------------------------------------------------

bool printable(uint8_t c) { return c >= 0x20 && c < 0x7F; }

// One of `set`'s characters (never its terminator: a NUL in a frame is no mode).
bool oneOf(uint8_t c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }

// A signed five-digit altitude: sign at `position`, exactly five digits after it.
bool readSignedFeet(const XpdrFrameReader& r, uint32_t position, int32_t* feet)
{
    // Positions count from the frame's start character at 0. The result is stored only when all
    // five digits are there, so "-00250" gives -250 and "-250" fails.
    const uint8_t sign = xpdrReadChar(r, position);
    int32_t value = 0;
    if ((sign != '+' && sign != '-') || xpdrReadDecimal(r, position + 1, 5, &value) != 5) return false;
    *feet = sign == '-' ? -value : value;
    return true;
}

bool decodeHeartbeat(const XpdrFrameReader& r)
{
    if (r.dataEnd < 4 + kQorComSerialSize) return false;
    // Every character is checked before the copy, so a rejected heartbeat leaves the earlier
    // serial and its comparison as they were.
    for (size_t i = 0; i < kQorComSerialSize; ++i) {
        if (!printable(r.bytes[4 + i])) return false;
    }
    std::memcpy(g_link.otherSerial, r.bytes + 4, kQorComSerialSize);
    G2_REPORT(REPORT_TRACE, "F000", "HB Message Received: %.10s %c%c", g_link.otherSerial, xpdrReadChar(r, 14),
              xpdrReadChar(r, 15));
    g_link.serialCompare = QorComCompareSerial(g_link.ownSerial, g_link.otherSerial);
    return true;
}

// "AL +ddddd,+ddddd,c": both altitudes and the source character.
bool decodeAltitudes(const XpdrFrameReader& r)
{
    int32_t pressure = 0, corrected = 0;
    // In "*AL +01200,-00050,A" the signs stand at 4 and 11, the commas at 10 and 17 and the source
    // at 18, hence at least 19 bytes. Nothing is stored until the whole layout has passed, so one
    // bad altitude cannot leave a half-updated pair.
    if (r.dataEnd < 19 || !readSignedFeet(r, 4, &pressure) || xpdrReadChar(r, 10) != ',' ||
        !readSignedFeet(r, 11, &corrected) || xpdrReadChar(r, 17) != ',') {
        return false;
    }
    const uint8_t source = r.bytes[18];
    g_link.otherPressureFt = static_cast<float>(pressure);
    g_link.otherPressureM = static_cast<float>(pressure * kMetresPerFoot);
    g_link.otherBaroFt = static_cast<float>(corrected);
    g_link.otherBaroM = static_cast<float>(corrected * kMetresPerFoot);
    // An unknown source letter does not reject the frame; the altitudes count and the source
    // becomes 4.
    g_link.otherAltitudeSource = altitudeSourceCode(source);
    G2_REPORT(REPORT_TRACE, "F000", "AL Message Received: %f,%f,%c", static_cast<double>(pressure),
              static_cast<double>(corrected), source);
    return true;
}

// "BC dd.dd,c": a setting the unit itself could take (altimeter.h) and its source.
bool decodeSetting(const XpdrFrameReader& r)
{
    int32_t whole = 0, hundredths = 0;
    // In "*BC 29.92,P" the digits stand at 4-5 and 7-8 and the source at 10; 29 + 92 / 100 gives
    // 29.92.
    if (r.dataEnd < 11 || xpdrReadDecimal(r, 4, 2, &whole) != 2 || xpdrReadChar(r, 6) != '.' ||
        xpdrReadDecimal(r, 7, 2, &hundredths) != 2 || xpdrReadChar(r, 9) != ',') {
        return false;
    }
    const float setting = static_cast<float>(whole) + static_cast<float>(hundredths) / 100.0f;
    // The small margin lets the highest setting pass when the float sum lands a hair above the
    // constant.
    if (setting < kAltimeterLowestInHg || setting > kAltimeterHighestInHg + 0.001f) return false;
    const uint8_t source = r.bytes[10];
    g_link.otherSetting = setting;
    g_link.otherSettingSource = settingSourceCode(source);
    G2_REPORT(REPORT_TRACE, "F000", "BC Message Received: %02.2f,%c", static_cast<double>(setting), source);
    return true;
}

// A transponder command of the other unit, written on only in the form the transponder takes:
// "#MD m,r,dddd" with a mode O, A or C, a reply I or -, four octal digits, or a bare "#SW".
bool transponderCommand(const uint8_t* frame, uint32_t length, uint16_t id)
{
    if (frame[0] != '#') return false;
    // "SW" carries no data, so any length above the minimum is refused.
    if (id == ('S' << 8 | 'W')) return length == kXpdrMinFrame;
    const XpdrFrameReader r{frame, length - 3};
    // "#MD A,I,1200" is exactly 12 bytes, which also keeps the fixed indexes below inside the
    // data.
    if (r.dataEnd != 12 || frame[3] != ' ' || frame[5] != ',' || frame[7] != ',') return false;
    if (!oneOf(frame[4], "OAC") || !oneOf(frame[6], "I-")) return false;
    for (uint32_t i = 8; i < 12; ++i) {
        if (frame[i] < '0' || frame[i] > '7') return false;
    }
    return true;
}

// The result is always false, so "decodeX(r) || rejected(id)" reports a bad frame once and passes
// the failure on.
bool rejected(uint16_t id)
{
    G2_REPORT(REPORT_WARNING, "F000", "Malformed %c%c frame from the other unit dropped", static_cast<char>(id >> 8),
              static_cast<char>(id & 0xFF));
    return false;
}

// The frame's effect on the owner record (or the transponder). False: nothing changed.
bool decode(const uint8_t* frame, uint32_t length)
{
    const XpdrFrameReader r{frame, length - 3};
    // Both letters are packed into one number to allow a switch: "HB" is 0x48 << 8 | 0x42 =
    // 0x4842, the same expression as its case label.
    const uint16_t id = static_cast<uint16_t>(frame[1] << 8 | frame[2]);
    const char text[3] = {static_cast<char>(frame[1]), static_cast<char>(frame[2]), '\0'};
    switch (id) {
    case 'H' << 8 | 'B': return decodeHeartbeat(r) || rejected(id);
    // Returning true for a frame that changes no field, here and for the ignored ones below, still
    // makes QorComDecodeFrame call UpdateCommonData.
    case 'F' << 8 | 'P': G2_REPORT(REPORT_TRACE, "F000", "FP Message Received"); return true;
    case 'A' << 8 | 'L':
        // The start character decides: an "AL" that begins with "#" is a transponder message and
        // must not be read as the other unit's altitudes.
        if (frame[0] == '#') {
            G2_REPORT(REPORT_TRACE, "F000", "Ignoring XPDR %s message", text);
            return true;
        }
        return decodeAltitudes(r) || rejected(id);
    case 'B' << 8 | 'C': return decodeSetting(r) || rejected(id);
    case 'M' << 8 | 'D':
    case 'S' << 8 | 'W':
        if (!transponderCommand(frame, length, id)) return rejected(id);
        G2_REPORT(REPORT_TRACE, "F000", "Forwarding XPDR %s message", text);
        // The frame goes on unchanged, with its start character and its last three bytes, so it is
        // not built again.
        XpdrWriteRaw(frame, static_cast<int32_t>(length));
        return true;
    case 'R' << 8 | 'S': G2_REPORT(REPORT_TRACE, "F000", "Ignoring XPDR %s message", text); return true;
    default:
        G2_REPORT(REPORT_WARNING, "F000", "Unknown Message ID %s", text);
        return false;
    }
}

}  // namespace

int32_t QorComInit()
{
    // The record is whole before the device can deliver: a heartbeat decoded at once is compared
    // with the own serial, and a setting decoded at once is not overwritten by the start value.
    g_link = QORComData{};
    const int32_t status = E2PromRead(g_link.ownSerial, E2_SERIAL_NUMBER);
    if (status != 0) {
        G2_REPORT(REPORT_WARNING, "F000", "Unable to read serial number, using default 0, err:%d.\r\n",
                  static_cast<int>(status));
        // The fill is the character "0", not a zero byte, because decodeHeartbeat accepts only
        // printable serials.
        std::memset(g_link.ownSerial, '0', sizeof g_link.ownSerial);
    }
    // Zero would not do as a start value for the sources: setting code 0 already stands for "P".
    g_link.otherAltitudeSource = kSourceUnknown;
    g_link.otherSetting = kSettingStart;
    g_link.otherSettingSource = kSourceUnknown;
    // The semaphore must exist before the link starts, since writeDevice uses it as soon as
    // g_device holds a handle.
    kernelCreateSemaphore(&g_writeLock, "QORCOMWR", 1, OS_PRIORITY);
    xpdrFrameReset(g_rx);
    const RecordLinkStart link{
        .name = "QORCOM",
        .queue = QUEUE_QORCOM,
        .queueFailText = "Cannot create QORCOM Queue",
        .item = CDTS_QOR_LINK,
        .owner = reinterpret_cast<uint8_t*>(&g_link),
        .shared = reinterpret_cast<uint8_t*>(&g_linkShared),
        .size = kQorComDataSize,
        .ageLimitMs = kQorComAgeLimitMs,
        .publishWhenOpen = true,
        .receive = QorComRxCallback,
        .device = &g_device,
        .taskName = "qorcom",
        .taskSlot = SLOT_QORCOM_LINK,
        .taskFailText = "Cannot create qorcom Task",
        .task = QorComRxTask,
    };
    return linkStartRecordLink(link) >= 0 ? 1 : 0;
}

// This only makes later sends drop their frames and QorComPortOpen return 0; the device itself is
// not closed here.
void QorComPowerOff() { g_device.store(-1); }

int32_t QorComPortOpen() { return g_device.load() >= 0 ? 1 : 0; }

void QorComSendSentence(const char* body, int32_t length)
{
    // A negative length covers a failed snprintf in the senders below.
    if (!body || length < 0) return;
    uint8_t frame[kXpdrFrameMax];
    const size_t n = xpdrFrameBuild('*', body, static_cast<size_t>(length), frame, sizeof frame);
    // A result of 0 means no frame was built, and nothing is sent.
    if (n > 0) writeDevice(frame, static_cast<int32_t>(n));
}

void QorComSendHeartbeat()
{
    // No terminator is written, so the array size is the exact text length and must change with
    // any of its three parts.
    char body[3 + kQorComSerialSize + 6];
    std::memcpy(body, "HB ", 3);
    std::memcpy(body + 3, g_link.ownSerial, kQorComSerialSize);
    std::memcpy(body + 3 + kQorComSerialSize, "00    ", 6);
    QorComSendSentence(body, sizeof body);
}

void QorComSendAltitude(float pressureFt, float correctedFt, int32_t source)
{
    char body[40];
    // The sign and zero padding keep each altitude at six characters, as decodeAltitudes needs:
    // 1200 becomes "+01200" and -50 becomes "-00050". The body is 18 characters.
    const int n = std::snprintf(body, sizeof body, "AL %+06d,%+06d,%c", static_cast<int>(roundedFeet(pressureFt)),
                                static_cast<int>(roundedFeet(correctedFt)), altitudeSourceChar(source));
    QorComSendSentence(body, n);
}

void QorComSendBaro(float setting, int32_t sourceCode)
{
    // The bounds keep two digits before the point, which decodeSetting's fixed positions need. The
    // width in "%02.2f" does not pad 9.5, which would go out as "9.50", and 99.996 would round to
    // "100.00".
    const double value = std::isfinite(setting) ? std::clamp(static_cast<double>(setting), 10.0, 99.99) : kAltimeterStandardInHg;
    char body[32];
    const int n = std::snprintf(body, sizeof body, "BC %02.2f,%c", value, settingSourceChar(sourceCode));
    QorComSendSentence(body, n);
}

// The bytes go out as given, without a start character or trailer being added.
void QorComWriteRaw(const uint8_t* bytes, int32_t count)
{
    if (!bytes || count <= 0) return;
    writeDevice(bytes, count);
}

// Bytes are only queued here; framing and decoding happen later in QorComRxTask.
void QorComRxCallback(const uint8_t* bytes, int32_t count) { postBytesToQueue(QUEUE_QORCOM, bytes, count, kPostFailure); }

// Both start characters are accepted: "*" for the units' own sentences and "#" for transponder
// frames.
int32_t QorComFrameByte(uint8_t c) { return xpdrFrameFeed(g_rx, c, '*', '#'); }

void QorComRxByte(uint8_t byte)
{
    if (QorComFrameByte(byte) != 1) return;
    QorComDecodeFrame(g_rx.bytes, g_rx.fill);
    // Decoding reads the buffer in place, so the reset has to follow it; it happens for rejected
    // frames too.
    xpdrFrameReset(g_rx);
}

void QorComRxTask()
{
    xpdrFrameReset(g_rx);
    linkReceiveLoop(QUEUE_QORCOM, QorComRxByte, "QORCOM");
}

int32_t QorComDecodeFrame(const uint8_t* frame, uint32_t length)
{
    // These limits must come before decode, which subtracts 3 from the unsigned length and reads
    // the first three bytes unchecked.
    if (!frame || length < kXpdrMinFrame || length > kXpdrFrameMax) return 0;
    if (!decode(frame, length)) return 0;
    // The record is published only after a frame was accepted as a whole.
    UpdateCommonData(CDTS_QOR_LINK);
    return 1;
}

// The caller gets a copy and cannot change the owner record through it.
QORComData QorComOwnerRecord() { return g_link; }

int32_t QorComCompareSerial(const char* a, const char* b)
{
    // The first difference decides, over the fixed size and without a terminator. Own "0000000123"
    // against "0000000045" differs at index 7, "1" over "0", and gives 2; swapped it gives 0, and
    // equal serials give 1.
    for (size_t i = 0; i < kQorComSerialSize; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) return x > y ? 2 : 0;
    }
    return 1;
}
