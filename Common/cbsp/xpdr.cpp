// The transponder link (see xpdr.h): sending, the opto-isolator line, settings, and the receive
// task's framing and decoding.
#include "xpdr.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "E2Prom.h"
#include "bsp.h"
#include "c_declar.h"
#include "cdts.h"
#include "cdts_ids.h"
#include "cio.h"
#include "crc32.h"
#include "e2_ids.h"
#include "kernel.h"
#include "msg.h"
#include "numutil.h"
#include "os.h"
#include "qorcom.h"
#include "seriallink.h"

namespace {

constexpr double kMetresPerFoot = 0.3048;
constexpr int16_t kOptoIsoLine = 18;
constexpr uint32_t kOptoTakeSettleMs = 100;
constexpr uint32_t kOptoReleaseSettleMs = 50;
// The remainder is at most 999, so the longest wait is 999 x 15 = 14985 ms.
constexpr uint32_t kNoAltitudeStepMs = 15;     // x (delay value mod 1000): up to 15 s
constexpr int32_t kAltitudeLimitFt = 99999;    // what "%+06d" writes in six characters
constexpr uint16_t kDefaultSquawk = 1200;

std::atomic<int32_t> g_device{-1};
std::atomic<int32_t> g_sendEnabled{0};
// Decides the route in XpdrSendSentence: 1 sends to this unit's own device, 0 sends over the
// companion link. Set only after the discrete command succeeded.
std::atomic<int32_t> g_optoHeld{0};
// 1 from the first bad status word until a good one arrives, so that one run of bad words asks for
// one reset only.
std::atomic<int32_t> g_resetSent{0};
KernelSemaphore g_writeLock;
KernelSemaphore g_statusLock;
// Written by the receive task and by the senders, so every access after start-up goes through
// StatusLock. g_statusShared is the copy that publishing fills.
XpdrStatus g_status;
XpdrStatus g_statusShared;
XpdrFrameBuffer g_rx;
// Ten characters without a terminator: readers must go by the size, never by a closing zero.
char g_serial[kQorComSerialSize];
// Starts as a number taken from the serial and is then replaced by each XpdrSerialCrc call. It has
// no lock, so those calls belong on one thread.
uint32_t g_delay = 0;

constexpr char kPostFailure[] = "Cannot post to XPDR Receive Queue";

// The owner record under its lock; publishing copies it whole into the shared buffer ("CDTSem"
// inside), so a reader never sees half of a change from the other writer. When a stop ended the
// wait the lock is not held: the caller touches neither the record nor the lock.
class StatusLock {
public:
    // The wait is unbounded, and anything but success leaves held_ false. Each user must therefore
    // test held() before touching g_status.
    StatusLock() : held_(kernelObtainSemaphore(&g_statusLock, OS_SUSPEND) == OS_SUCCESS) {}
    ~StatusLock()
    {
        if (held_) kernelReleaseSemaphore(&g_statusLock);
    }
    // A copy would carry held_ along and release the semaphore a second time.
    StatusLock(const StatusLock&) = delete;
    StatusLock& operator=(const StatusLock&) = delete;
    bool held() const { return held_; }

private:
    bool held_;
};

// The handle is not checked here: a write while the device is not open fails as a bad handle and
// is reported.
void writeDevice(const uint8_t* bytes, int32_t count)
{
    linkWriteFrame(g_writeLock, g_device.load(), bytes, count, "Unable to write to xpdr:%d\r\n");
}

// A character that is no digit counts as 0 instead of failing, so code digits "1 00" read as 1000.
int32_t digitValue(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

// The four octal digits are read as a decimal number: "1200" becomes 1200, not 640. The record,
// the stored setting and the "MD" frame all use this form, and octalCode checks it.
int32_t codeOfDigits(const char digits[kXpdrCodeDigits])
{
    return digitValue(digits[0]) * 1000 + digitValue(digits[1]) * 100 + digitValue(digits[2]) * 10 +
           digitValue(digits[3]);
}

// Inverse of codeOfDigits. Leading zeros are kept (45 gives "0045"), digits above the thousands
// are dropped (12345 gives "2345"), and no terminator is written.
void digitsOfCode(uint32_t code, char digits[kXpdrCodeDigits])
{
    digits[0] = static_cast<char>('0' + code / 1000 % 10);
    digits[1] = static_cast<char>('0' + code / 100 % 10);
    digits[2] = static_cast<char>('0' + code / 10 % 10);
    digits[3] = static_cast<char>('0' + code % 10);
}

// True when every decimal digit is 0-7 and there are at most four of them: 1200 passes, 1280 fails
// on its 8, and 12000 passes the digit loop but fails the limit. 0 passes without entering the
// loop.
bool octalCode(uint32_t code)
{
    for (uint32_t rest = code; rest != 0; rest /= 10) {
        if (rest % 10 > 7) return false;
    }
    return code <= 7777;
}

void postNoCommand() { postPilotMessage(MSG_XPDR_NO_COMMAND, MSG_ALERT_POPUP, MSG_ACTION_RAISE); }

// One decoded report, before it touches the owner record.
struct XpdrReport {
    enum Kind { Altitude, Mode, AltitudeHeard, Config, StatusWord, ReplyCount, Setup } kind;
    uint16_t id;
    int32_t altitudeFt;
    char mode;
    char reply;
    uint16_t code;
    uint8_t statusByte;
    bool extended;   // an "MD" report of 16 characters or more carries the status byte
    uint8_t c1[4];
    char c1Trailing;
    uint16_t statusWord;
    uint16_t replyCount;
};

// Returns false in every case, so that parseReport can report and reject in one expression.
bool malformed(uint16_t id)
{
    G2_REPORT(REPORT_WARNING, "F000", "Malformed %c%c report dropped", static_cast<char>(id >> 8), static_cast<char>(id & 0xFF));
    return false;
}

// Sign at index 4, then one to five digits from index 5: "#AL +05500" gives 5500 and "#AL -09981"
// gives -9981. A missing sign or no digit at all rejects the report; what follows the digits is
// not looked at.
bool parseAltitude(const XpdrFrameReader& r, XpdrReport& out)
{
    int32_t feet = 0;
    const uint8_t sign = xpdrReadChar(r, 4);
    if ((sign != '+' && sign != '-') || xpdrReadDecimal(r, 5, 5, &feet) == 0) return false;
    out.kind = XpdrReport::Altitude;
    out.altitudeFt = sign == '-' ? -feet : feet;
    return true;
}

// With "#MD A,0,1200" the mode is at index 4, the reply at 6 and the code at 8-11, the layout
// XpdrSendMode writes. The dataEnd test guarantees that indices 4 and 6 are data and not checksum,
// which is why they are read directly further down. A code with a digit above 7 rejects the whole
// report.
bool parseMode(const XpdrFrameReader& r, uint32_t length, XpdrReport& out)
{
    int32_t code = 0;
    if (r.dataEnd < 9 || xpdrReadChar(r, 5) != ',' || xpdrReadChar(r, 7) != ',') return false;
    if (xpdrReadDecimal(r, 8, 4, &code) == 0 || !octalCode(static_cast<uint32_t>(code))) return false;
    out.kind = XpdrReport::Mode;
    out.mode = static_cast<char>(r.bytes[4]);
    out.reply = static_cast<char>(r.bytes[6]);
    out.code = static_cast<uint16_t>(code);
    // Four code digits alone make 12 characters plus checksum and carriage return, 15 in all. From
    // 16 on at least one character follows the code.
    out.extended = length >= 16;
    out.statusByte = 0;
    if (out.extended) {
        // Takes one or two hexadecimal digits: "A" gives 0x0A, "A5" gives 0xA5. It stops at the
        // first other character, and the report is still accepted then.
        for (uint32_t i = 12; i < 14 && i < r.dataEnd && xpdrHexDigit(r.bytes[i]) >= 0; ++i) {
            out.statusByte = static_cast<uint8_t>(out.statusByte << 4 | xpdrHexDigit(r.bytes[i]));
        }
    }
    return true;
}

// Fixed columns: two digits at 4, one at 6, a comma at 7, one digit each at 8 and 9, any character
// at 10. "#C1 012,34A" gives 1, 2, 3, 4 and 'A'. Comparing the digit counts exactly is what
// refuses a short field, since a missing digit would otherwise read as 0.
bool parseConfig(const XpdrFrameReader& r, XpdrReport& out)
{
    int32_t first = 0, second = 0, third = 0, fourth = 0;
    if (r.dataEnd < 11 || xpdrReadDecimal(r, 4, 2, &first) != 2 || xpdrReadDecimal(r, 6, 1, &second) != 1 ||
        xpdrReadChar(r, 7) != ',' || xpdrReadDecimal(r, 8, 1, &third) != 1 || xpdrReadDecimal(r, 9, 1, &fourth) != 1) {
        return false;
    }
    out.kind = XpdrReport::Config;
    out.c1[0] = static_cast<uint8_t>(first);
    out.c1[1] = static_cast<uint8_t>(second);
    out.c1[2] = static_cast<uint8_t>(third);
    out.c1[3] = static_cast<uint8_t>(fourth);
    out.c1Trailing = static_cast<char>(r.bytes[10]);
    return true;
}

// The four hexadecimal characters at 4-7 as one 15-bit word: the first character gives bits 14-12
// (its value's low three bits), each of the next three four bits. "7800" is 0x7800: bits 11-14 set.
bool parseStatusWord(const XpdrFrameReader& r, XpdrReport& out)
{
    if (r.dataEnd < 8) return false;
    uint32_t word = 0;
    for (uint32_t i = 4; i < 8; ++i) {
        const int32_t digit = xpdrHexDigit(r.bytes[i]);
        if (digit < 0) return false;
        word = word << 4 | static_cast<uint32_t>(digit);
    }
    out.kind = XpdrReport::StatusWord;
    // Drops the top bit of the first character: "F800" is stored as 0x7800, the same as "7800".
    out.statusWord = static_cast<uint16_t>(word & 0x7FFF);
    return true;
}

// Needs a length of at least kXpdrMinFrame, which XpdrDecodeFrame has checked: the subtraction
// takes off the two checksum characters and the carriage return and would wrap on a shorter frame.
// The identifier is packed into one number for the switch, 'A','L' being 0x414C.
bool parseReport(const uint8_t* frame, uint32_t length, XpdrReport& out)
{
    const XpdrFrameReader r{frame, length - 3};
    out.id = static_cast<uint16_t>(frame[1] << 8 | frame[2]);
    int32_t count = 0;
    bool ok = false;
    switch (out.id) {
    case 'A' << 8 | 'L': ok = parseAltitude(r, out); break;
    case 'M' << 8 | 'D': ok = parseMode(r, length, out); break;
    case 'A' << 8 | 'H': out.kind = XpdrReport::AltitudeHeard; ok = true; break;
    case 'C' << 8 | '1': ok = parseConfig(r, out); break;
    case 'S' << 8 | 'S': ok = parseStatusWord(r, out); break;
    case 'R' << 8 | 'C':
        // One to four digits are enough. The count is stored even when none was found, but then
        // `ok` is false and the caller discards the report.
        ok = xpdrReadDecimal(r, 4, 4, &count) > 0;
        out.kind = XpdrReport::ReplyCount;
        out.replyCount = static_cast<uint16_t>(count);
        break;
    case 'A' << 8 | 'D':
    case 'I' << 8 | 'P':
    case 'P' << 8 | '1':
    case 'X' << 8 | 'S': out.kind = XpdrReport::Setup; ok = true; break;
    default:
        G2_REPORT(REPORT_WARNING, "F000", "Unknown Message ID %02X", static_cast<unsigned>(out.id));
        return false;
    }
    return ok || malformed(out.id);
}

// bits[0] is bit 14 and bits[14] is bit 0. The fixed "0" in the format stands for the cleared bit
// 15, so 0x7800 shows as "0111 1000 0000 0000".
void traceStatusWord(uint16_t word)
{
    char bits[15];
    for (int i = 0; i < 15; ++i) bits[i] = static_cast<char>('0' + (word >> (14 - i) & 1));
    G2_REPORT(REPORT_TRACE, "F000", "SS Message Received: 0%c%c%c %c%c%c%c %c%c%c%c %c%c%c%c", bits[0], bits[1],
              bits[2], bits[3], bits[4], bits[5], bits[6], bits[7], bits[8], bits[9], bits[10], bits[11], bits[12],
              bits[13], bits[14]);
}

// Works on the decoded report and not on g_status, so it runs without the status lock.
void traceReport(const XpdrReport& report)
{
    switch (report.kind) {
    case XpdrReport::Altitude:
        G2_REPORT(REPORT_TRACE, "F000", "AL Message Received: %f", static_cast<double>(report.altitudeFt));
        if (report.altitudeFt == kXpdrNoAltitudeFt) G2_REPORT(REPORT_WARNING, "F000", "Possible Hardware Problem");
        if (report.altitudeFt == kXpdrAltitudeOutOfRangeFt) G2_REPORT(REPORT_WARNING, "F000", "Altitude Out of Range");
        break;
    case XpdrReport::Mode:
        if (report.extended) {
            G2_REPORT(REPORT_TRACE, "F000", "MD Message Received: %c, %c, %04d, %02X", report.mode, report.reply,
                      static_cast<int>(report.code), static_cast<unsigned>(report.statusByte));
        } else {
            G2_REPORT(REPORT_TRACE, "F000", "MD Message Received: %c, %c, %04d", report.mode, report.reply,
                      static_cast<int>(report.code));
        }
        break;
    case XpdrReport::AltitudeHeard: G2_REPORT(REPORT_TRACE, "F000", "AH Message Received"); break;
    case XpdrReport::Config: {
        G2_REPORT(REPORT_TRACE, "F000", "C1 Message Received: %02X.%01X %01X.%01X %c", report.c1[0], report.c1[1],
                  report.c1[2], report.c1[3], report.c1Trailing);
        char text[16];
        // Decimal here, unlike the hexadecimal trace above: first 12 and second 3 give "12.3". Two
        // byte values need at most seven characters, so the buffer cannot cut them.
        std::snprintf(text, sizeof text, "%d.%d", report.c1[0], report.c1[1]);
        bspTraceText(8, text);
        break;
    }
    case XpdrReport::StatusWord: traceStatusWord(report.statusWord); break;
    case XpdrReport::ReplyCount:
        G2_REPORT(REPORT_TRACE, "F000", "RC Message Received: %d", static_cast<int>(report.replyCount));
        break;
    case XpdrReport::Setup:
        G2_REPORT(REPORT_WARNING, "F000", "Setup/Test Mode Message %02X Unexpected.  XPDR Fail, Improper Configuration.",
                  static_cast<unsigned>(report.id));
        break;
    }
}

}  // namespace

// Accepts both letter cases, though xpdrFrameBuild writes upper case only. The result is -1 for
// any other character, so callers test the sign before shifting it into a value.
int32_t xpdrHexDigit(uint8_t c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Beyond the data the result is 0, which equals none of the characters the parsers look for. A
// short frame thus fails the comparison instead of reading the checksum as data.
uint8_t xpdrReadChar(const XpdrFrameReader& r, uint32_t position) { return position < r.dataEnd ? r.bytes[position] : 0; }

// Returns how many digits were read, which is how callers tell a missing number from a real 0;
// *value is 0 in both cases. Reading stops at dataEnd, so checksum characters that happen to be
// digits never join the number. The callers here ask for at most five digits, far below the
// int32_t limit.
uint32_t xpdrReadDecimal(const XpdrFrameReader& r, uint32_t position, uint32_t maxDigits, int32_t* value)
{
    uint32_t n = 0;
    int32_t v = 0;
    while (n < maxDigits && position + n < r.dataEnd && r.bytes[position + n] >= '0' && r.bytes[position + n] <= '9') {
        v = v * 10 + (r.bytes[position + n] - '0');
        ++n;
    }
    *value = v;
    return n;
}

// ---- frames ---------------------------------------------------------------------------------------

void xpdrFrameReset(XpdrFrameBuffer& frame)
{
    std::memset(frame.bytes, 0, sizeof frame.bytes);
    frame.fill = 0;
}

// Takes one byte and returns 1 only when a whole frame with a correct checksum is in the buffer.
// The frame then stays there, and the caller must reset it before feeding the next byte. Outside a
// frame everything but a start character is skipped; inside one, a start character is ordinary
// data. A short or wrong frame is reported and cleared here.
int32_t xpdrFrameFeed(XpdrFrameBuffer& frame, uint8_t c, char startA, char startB)
{
    if (frame.fill == 0 && c != static_cast<uint8_t>(startA) && c != static_cast<uint8_t>(startB)) return 0;
    if (frame.fill >= kXpdrFrameMax) xpdrFrameReset(frame);   // a frame the caller never emptied
    frame.bytes[frame.fill++] = c;
    // A frame is judged at its carriage return, or when the buffer is full, so a line without an
    // end cannot run past the array.
    if (frame.fill < kXpdrFrameMax && c != '\r') return 0;
    // Start, identifier, two checksum characters and the end: anything shorter has no checksum to
    // read (a frame of a start and a carriage return would read before the buffer).
    if (frame.fill < kXpdrMinFrame) {
        G2_REPORT(REPORT_WARNING, "F000", "Short frame of %u characters dropped", static_cast<unsigned>(frame.fill));
        xpdrFrameReset(frame);
        return 0;
    }
    const uint32_t dataEnd = xpdrFrameDataEnd(frame);
    uint8_t sum = 0;
    // The sum covers the start character too, matching xpdrFrameBuild, and wraps at 8 bits.
    for (uint32_t i = 0; i < dataEnd; ++i) sum = static_cast<uint8_t>(sum + frame.bytes[i]);
    const int32_t high = xpdrHexDigit(frame.bytes[dataEnd]);
    const int32_t low = xpdrHexDigit(frame.bytes[dataEnd + 1]);
    // -1 marks a checksum character that is not hexadecimal. It can never equal the 8-bit sum, so
    // such a frame always fails; the report shows it as 00.
    const int32_t received = high < 0 || low < 0 ? -1 : high << 4 | low;
    if (received == sum) return 1;
    G2_REPORT(REPORT_WARNING, "F000", "Checksum CALC:%02X != RCVD:%02X", static_cast<unsigned>(sum),
              static_cast<unsigned>(received < 0 ? 0 : received));
    xpdrFrameReset(frame);
    return 0;
}

// Adds four bytes to the body: the start, two checksum digits and the carriage return. For '#' and
// "SW" the sum is 0x23 + 0x53 + 0x57 = 0xCD, giving "#SWCD" and the end, 6 bytes. Returns 0 and
// writes nothing when the result would not fit `size`; no terminator is added.
size_t xpdrFrameBuild(char start, const char* body, size_t length, uint8_t* out, size_t size)
{
    if (length + 4 > size) return 0;
    out[0] = static_cast<uint8_t>(start);
    std::memcpy(out + 1, body, length);
    uint8_t sum = 0;
    // `<=` because out[0] holds the start character and the body ends at out[length].
    for (size_t i = 0; i <= length; ++i) sum = static_cast<uint8_t>(sum + out[i]);
    static constexpr char kHex[] = "0123456789ABCDEF";
    out[length + 1] = static_cast<uint8_t>(kHex[sum >> 4]);
    out[length + 2] = static_cast<uint8_t>(kHex[sum & 0x0F]);
    out[length + 3] = '\r';
    return length + 4;
}

// ---- start and settings -----------------------------------------------------------------------------

int32_t XpdrInit()
{
    g_resetSent.store(0);
    g_optoHeld.store(0);
    // Sentences are dropped until XpdrEnableSend is called, even when the device opened.
    g_sendEnabled.store(0);
    const int32_t status = E2PromRead(g_serial, E2_SERIAL_NUMBER);
    if (status != 0) {
        G2_REPORT(REPORT_WARNING, "F000", "Unable to read serial number, using default 0, err:%d.\r\n",
                  static_cast<int>(status));
        std::memset(g_serial, '0', sizeof g_serial);
    }
    // Characters 6 to 10 written as a number; characters that are not digits count as 0.
    g_delay = 0;
    // Serial "1234567890" gives 67890. The all-"0" default gives 0.
    for (size_t i = 5; i < kQorComSerialSize; ++i) g_delay = g_delay * 10 + static_cast<uint32_t>(digitValue(g_serial[i]));
    // Both semaphores and the cleared record must exist before the link starts, because the
    // receive task may decode a frame and take them as soon as it is created.
    kernelCreateSemaphore(&g_writeLock, "XPDRWR", 1, OS_PRIORITY);
    kernelCreateSemaphore(&g_statusLock, "XPDRSTAT", 1, OS_PRIORITY);
    g_status = XpdrStatus{};
    xpdrFrameReset(g_rx);
    // The handle is stored before the receive task exists: what the task (or the companion link's
    // task) writes at once reaches the transponder.
    const RecordLinkStart link{
        .name = "XPDR",
        .queue = QUEUE_XPDR,
        .queueFailText = "Cannot create XPDR Queue",
        .item = CDTS_XPDR,
        .owner = reinterpret_cast<uint8_t*>(&g_status),
        .shared = reinterpret_cast<uint8_t*>(&g_statusShared),
        .size = kXpdrStatusSize,
        .ageLimitMs = kXpdrAgeLimitMs,
        .publishWhenOpen = false,
        .receive = XpdrRxCallback,
        .device = &g_device,
        .taskName = "xpdr",
        .taskSlot = SLOT_XPDR_LINK,
        .taskFailText = "Cannot create xpdr Task",
        .task = XpdrRxTask,
    };
    return linkStartRecordLink(link) >= 0 ? 1 : 0;
}

// Clears this side's state only: no discrete command goes out. Later sentences are dropped by the
// send flag, while XpdrWriteRaw still tries the write with handle -1 and has the failure reported.
void XpdrPowerOff()
{
    g_device.store(-1);
    g_sendEnabled.store(0);
    g_optoHeld.store(0);
}

void XpdrEnableSend() { g_sendEnabled.store(1); }

const char* XpdrSerialNumber() { return g_serial; }

// Each call continues from the previous result, so repeated calls give different values for the
// same serial. The first call starts from the number XpdrInit took out of the serial.
uint32_t XpdrSerialCrc()
{
    g_delay = Crc32Update(g_delay, g_serial, sizeof g_serial);
    return g_delay;
}

void XpdrLoadSquawk(char digits[kXpdrCodeDigits])
{
    uint16_t value = kDefaultSquawk;
    // A failed read and a stored value that is no octal code, such as 1280, both end at 1200. The
    // default is assigned again because a failed read may have touched the value.
    if (E2PromRead(&value, E2_XPDR_SQUAWK) != 0 || !octalCode(value)) value = kDefaultSquawk;
    digitsOfCode(value, digits);
}

// Stores the decimal form of the digits without an octal check; XpdrLoadSquawk makes that check
// when it reads the value back.
void XpdrSaveSquawk(const char digits[kXpdrCodeDigits])
{
    const auto value = static_cast<uint16_t>(codeOfDigits(digits));
    const int32_t status = E2PromWrite(&value, E2_XPDR_SQUAWK);
    G2_CHECK(status != 0, REPORT_WARNING, "F000", "Unable to save xpdr squawk:%d\r\n", static_cast<int>(status));
}

// Unlike the squawk there is no default: the caller must look at the returned status before using
// *value.
int32_t XpdrLoadAuto(uint8_t* value) { return E2PromRead(value, E2_XPDR_AUTO); }

void XpdrSaveAuto(int32_t value)
{
    const auto flag = static_cast<uint8_t>(value & 0xFF);
    const int32_t status = E2PromWrite(&flag, E2_XPDR_AUTO);
    G2_CHECK(status != 0, REPORT_WARNING, "F000", "Unable to save xpdr auto setting:%d\r\n", static_cast<int>(status));
}

// ---- sending ----------------------------------------------------------------------------------------

void XpdrSendSentence(const char* body, int32_t length)
{
    // The length often comes straight from snprintf, which returns a negative number on failure.
    if (!body || length < 0) return;
    uint8_t frame[kXpdrFrameMax];
    const size_t n = xpdrFrameBuild('#', body, static_cast<size_t>(length), frame, sizeof frame);
    // n is 0 when the body is longer than kXpdrFrameMax - 4. Such a sentence is dropped without a
    // report, as is one sent before sending is enabled.
    if (n == 0 || !g_sendEnabled.load()) return;
    // Without the line this unit does not drive its transponder, so the same frame is handed to
    // the companion link instead, which writes it only if that link is open.
    if (g_optoHeld.load()) {
        writeDevice(frame, static_cast<int32_t>(n));
    } else {
        QorComWriteRaw(frame, static_cast<int32_t>(n));
    }
}

// Stores the new mode in the owner record and then sends it. The record changes even when the
// sentence is dropped, and it is not published here: readers see it at the next UpdateCommonData
// for this item. *code is set first, so the caller has it even when a stop ends the wait.
void XpdrSendMode(char mode, char reply, const char digits[kXpdrCodeDigits], int32_t* code)
{
    const int32_t value = codeOfDigits(digits);
    if (code) *code = value;
    {
        // The inner block ends before the send, so the status lock is not held while the write
        // waits for the device.
        StatusLock lock;
        if (!lock.held()) return;   // stopping: the record stays as it was, nothing is sent
        g_status.mode = mode;
        g_status.reply = reply;
        g_status.code = static_cast<uint16_t>(value);
    }
    char body[32];
    const int n = std::snprintf(body, sizeof body, "MD %c,%c,%04d", mode, reply, static_cast<int>(value));
    XpdrSendSentence(body, n);
}

void XpdrSendAltitude(float feet)
{
    // The limit keeps the number at six characters, so the "T+00" behind it stays in its column:
    // 5500 ft gives "AL +05500T+00".
    const int32_t whole = std::clamp(TruncToInt32(feet), -kAltitudeLimitFt, kAltitudeLimitFt);
    char body[32];
    const int n = std::snprintf(body, sizeof body, "AL %+06dT+00", static_cast<int>(whole));
    XpdrSendSentence(body, n);
}

void XpdrSendSw()
{
    // Needs this unit's own device to be open, even though without the line the sentence would
    // leave through the companion link.
    if (g_device.load() < 0) return;
    XpdrSendSentence("SW", 2);
}

// A CRC value of 1234 gives 234 x 15 = 3510 ms. Every call moves the CRC on, so call it once for
// each wait and keep the result.
uint32_t XpdrNoAltitudeDelayMs() { return XpdrSerialCrc() % 1000 * kNoAltitudeStepMs; }

// Writes straight to this unit's device, so neither the send flag nor the route in
// XpdrSendSentence applies. The caller is blocked for the settling times, 100 ms after taking a
// free line and 50 ms before releasing it. A line that was already held is released at the end as
// well.
void XpdrSendNoAltitude()
{
    static constexpr char kBody[] = "AL -09981T+00";
    uint8_t frame[kXpdrFrameMax];
    const size_t n = xpdrFrameBuild('#', kBody, sizeof kBody - 1, frame, sizeof frame);
    XpdrTakeOptoIso();
    writeDevice(frame, static_cast<int32_t>(n));
    XpdrReleaseOptoIso();
}

// The bytes go out as they are: no framing, no checksum and no look at the send flag or the line.
// The caller must pass one whole frame, because the write lock keeps writers apart per call only.
void XpdrWriteRaw(const uint8_t* bytes, int32_t count)
{
    if (!bytes || count <= 0) return;
    writeDevice(bytes, count);
}

// ---- the opto-isolator line -------------------------------------------------------------------------

void XpdrTakeOptoIso()
{
    if (g_optoHeld.load()) return;
    const DiscreteCommand take{kOptoIsoLine, 1};
    const int32_t error = cioWriteDiscrete(&take, 1);
    if (error != 0) {
        G2_REPORT(REPORT_WARNING, "F000", "Discrete: open error %d handle:%08X", static_cast<int>(error), 0xFFFFFFFFu);
    } else {
        g_optoHeld.store(1);
        G2_REPORT(REPORT_TRACE, "F000", "Got OptoIso");
    }
    // Waited after a failed command too; only a line already held returns at once.
    osSleep(kOptoTakeSettleMs);
}

void XpdrReleaseOptoIso()
{
    if (!g_optoHeld.load()) return;
    // The wait comes before the line drops, so a frame written just before still has 50 ms with
    // the line held.
    osSleep(kOptoReleaseSettleMs);
    const DiscreteCommand release{kOptoIsoLine, 0};
    const int32_t error = cioWriteDiscrete(&release, 1);
    if (error != 0) {
        G2_REPORT(REPORT_WARNING, "F000", "Discrete: open error %d handle:%08X", static_cast<int>(error), 0xFFFFFFFFu);
        // The flag stays set after a failure, so sentences keep going to the own device and the
        // next call tries the release again.
        return;
    }
    g_optoHeld.store(0);
    G2_REPORT(REPORT_TRACE, "F000", "Released OptoIso");
}

int32_t XpdrOptoIsoHeld() { return g_optoHeld.load(); }

// ---- the status record ------------------------------------------------------------------------------

void XpdrClearStatus()
{
    StatusLock lock;
    if (!lock.held()) return;
    g_status.replyCount = 0;
    UpdateCommonData(CDTS_XPDR);
}

XpdrStatus XpdrOwnerStatus()
{
    StatusLock lock;
    // The copy is made while the lock is still held. When a stop ended the wait, the caller gets a
    // start-value record instead.
    return lock.held() ? g_status : XpdrStatus{};
}

// Changes only the caller's digits; nothing is stored or sent. Position 0 or key 10 reloads all
// four from the owner record. Otherwise positions 1-4 pick a digit, and a higher position does
// nothing. Keys 0-7 set it, 11 steps it up and 12 steps it down; 8, 9 and anything above 12 leave
// it alone.
void XpdrEditCodeDigit(char digits[kXpdrCodeDigits], uint8_t position, uint8_t key)
{
    if (position == 0 || key == 10) {
        uint16_t code = 0;
        {
            StatusLock lock;
            if (!lock.held()) return;
            code = g_status.code;
        }
        digitsOfCode(code, digits);
        return;
    }
    if (position > kXpdrCodeDigits) return;
    char& d = digits[position - 1];
    if (key == 11) {
        // Steps around within the octal digits: '3' becomes '4' and '7' becomes '0'. A character
        // outside the digits also becomes '0', or '7' when stepping down, so the code is octal
        // again after one key.
        d = d >= '7' || d < '0' ? '0' : static_cast<char>(d + 1);
    } else if (key == 12) {
        d = d <= '0' || d > '7' ? '7' : static_cast<char>(d - 1);
    } else if (key <= 7) {
        d = static_cast<char>('0' + key);
    }
}

// ---- receive side -----------------------------------------------------------------------------------

void XpdrRxCallback(const uint8_t* bytes, int32_t count) { postBytesToQueue(QUEUE_XPDR, bytes, count, kPostFailure); }

int32_t XpdrFrameByte(uint8_t c) { return xpdrFrameFeed(g_rx, c, '#', '^'); }

void XpdrRxByte(uint8_t byte)
{
    if (XpdrFrameByte(byte) != 1) return;
    XpdrDecodeFrame(g_rx.bytes, g_rx.fill);
    // The framing leaves an accepted frame in the buffer; without this reset the next byte would
    // be added behind it.
    xpdrFrameReset(g_rx);
}

void XpdrRxTask()
{
    // Starts with no partial frame. From here on g_rx belongs to this task, which is why it has no
    // lock.
    xpdrFrameReset(g_rx);
    linkReceiveLoop(QUEUE_XPDR, XpdrRxByte, "XPDR");
}

namespace {

// What a report does beyond the owner record: the "SS" reset and message decisions run after the
// record is published, outside its lock (the "RS" send takes the write lock).
enum class StatusFollowUp { None, SendReset, PostNoCommand };

// Looks at the word together with what earlier words caused. The sequence bad, bad, good, bad
// gives a reset, the message, nothing, and a reset again: every further bad word posts the message
// until a good one clears the flag. All of kXpdrStatusGoodBits must be set for a word to count as
// good.
StatusFollowUp statusWordFollowUp(uint16_t word)
{
    if ((word & kXpdrStatusGoodBits) == kXpdrStatusGoodBits) {
        g_resetSent.store(0);
        return StatusFollowUp::None;
    }
    if (!g_resetSent.load()) {
        g_resetSent.store(1);
        return StatusFollowUp::SendReset;
    }
    return StatusFollowUp::PostNoCommand;
}

}  // namespace

// Decodes the whole frame into a local report first and takes the lock only for an accepted one. A
// return of 1 means that the record was published, including for "AH" and the setup reports, which
// change no field of it.
int32_t XpdrDecodeFrame(const uint8_t* frame, uint32_t length)
{
    XpdrReport report{};
    // The null and length tests must come first, because parseReport reads the identifier and
    // subtracts 3 from the length without checking.
    if (!frame || length < kXpdrMinFrame || length > kXpdrFrameMax || !parseReport(frame, length, report)) return 0;
    StatusFollowUp followUp = StatusFollowUp::None;
    {
        StatusLock lock;
        if (!lock.held()) return 0;   // stopping: nothing stored, nothing published
        XpdrStatus& s = g_status;
        switch (report.kind) {
        case XpdrReport::Altitude:
            s.altitudeFt = static_cast<float>(report.altitudeFt);
            s.altitudeM = static_cast<float>(report.altitudeFt * kMetresPerFoot);
            // The two special altitudes are stored like any other value and only marked invalid,
            // so readers must test altitudeValid before using the number.
            s.altitudeValid = report.altitudeFt == kXpdrNoAltitudeFt || report.altitudeFt == kXpdrAltitudeOutOfRangeFt ? 0 : 1;
            break;
        case XpdrReport::Mode:
            s.mode = report.mode;
            s.reply = report.reply;
            s.code = report.code;
            s.statusByte = report.statusByte;
            break;
        case XpdrReport::Config:
            s.c1First = report.c1[0];
            s.c1Second = report.c1[1];
            s.c1Third = report.c1[2];
            s.c1Fourth = report.c1[3];
            s.c1Trailing = report.c1Trailing;
            break;
        case XpdrReport::StatusWord:
            s.statusWord = report.statusWord;
            followUp = statusWordFollowUp(report.statusWord);
            break;
        case XpdrReport::ReplyCount:
            s.replyCount = report.replyCount;
            break;
        case XpdrReport::Setup:
            followUp = StatusFollowUp::PostNoCommand;
            break;
        case XpdrReport::AltitudeHeard:
            break;
        }
        // Published while the lock is held, so another writer cannot change the record during the
        // copy. This also brings out a mode that XpdrSendMode stored earlier.
        UpdateCommonData(CDTS_XPDR);
    }
    traceReport(report);
    if (followUp == StatusFollowUp::SendReset) XpdrSendSentence("RS", 2);
    if (followUp == StatusFollowUp::PostNoCommand) postNoCommand();
    return 1;
}
