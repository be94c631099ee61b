// The transponder link: the driver of a transponder on the serial device "XPDR". It frames and
// sends the unit's four commands (mode and code "MD", pressure altitude "AL", status request "SW",
// reset "RS"), decodes the transponder's reports into the shared transponder status record
// (CDTS_XPDR), keeps the code and the auto-mode flag in the settings store (items 40, 41) and takes
// or releases the transponder's opto-isolator line (line 18 of "DISCRETE") when two units share
// one transponder. Only the unit that holds the line writes to the transponder; the other one's
// frames go over the companion-unit link (qorcom.h), whose receiver forwards them here raw.
//
// Frames in both directions: a start character ("#" sent; "#" or "^" received), a two-character
// identifier, data, the 8-bit sum of everything before it as two upper-case hexadecimal digits,
// and a carriage return; at most 200 characters.
//
// On the host "XPDR" never opens: XpdrInit returns 0, no receive task exists, nothing is written.
// Tests stand a device behind "XPDR" (cioInstall) and run the receive task's step (XpdrRxByte).
//
// Threads: the transponder page calls every operation but the receive side on its thread
// (XpdrInit once at its start). XpdrRxCallback runs in the driver's context and only queues the
// bytes (queue "XPDR"); the receive task "xpdr" frames and decodes them and may send "RS". The
// companion link's receive task calls XpdrWriteRaw. State and locks: the owner copy of the status
// record is written by the receive task (reports) and by the page (XpdrSendMode, XpdrClearStatus)
// under "XPDRSTAT", published under it; every device write is one whole frame under "XPDRWR"; the
// receive buffer belongs to the receive task; the opto-isolator, send-enabled and reset-sent flags
// are atomics; the serial number and the delay value belong to the page's thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "le_bytes.h"

// ---- the transponder status record (CDTS_XPDR) ------------------------------------------------
// 26 bytes, little-endian. Mode and reply characters as last reported by "MD" or last commanded
// (XpdrSendMode); the code is the decimal number written with its four octal digits (7700 for
// code 7700).
struct QOR_PACKED XpdrStatus {
    float altitudeFt;          // pressure altitude reported by "AL"
    float altitudeM;           // the same x 0.3048
    int32_t altitudeValid;     // 0 after a report of -9981 or -9982
    char mode;                 // "O" standby, "A" on, "C" altitude reporting
    char reply;                // "I" ident, "-" none
    uint16_t code;
    uint8_t statusByte;        // of an extended "MD" report, 0 without one; bit 0 the heartbeat
    uint16_t replyCount;       // "RC"; XpdrClearStatus sets it to 0
    uint8_t c1First;           // the "C1" fields
    uint8_t c1Second;
    uint8_t c1Third;
    uint8_t c1Fourth;
    char c1Trailing;
    uint16_t statusWord;       // "SS": bits 0-14 as reported, bit 15 always 0
};
static_assert(sizeof(XpdrStatus) == 26);
static_assert(offsetof(XpdrStatus, altitudeValid) == 8);
static_assert(offsetof(XpdrStatus, mode) == 12);
static_assert(offsetof(XpdrStatus, code) == 14);
static_assert(offsetof(XpdrStatus, statusByte) == 16);
static_assert(offsetof(XpdrStatus, replyCount) == 17);
static_assert(offsetof(XpdrStatus, c1First) == 19);
static_assert(offsetof(XpdrStatus, c1Trailing) == 23);
static_assert(offsetof(XpdrStatus, statusWord) == 24);

constexpr uint32_t kXpdrStatusSize = sizeof(XpdrStatus);
constexpr uint32_t kXpdrAgeLimitMs = 10000;
// Bit 0 of the status byte: the transponder's heartbeat, read by the dual-unit arbitration.
constexpr uint8_t kXpdrHeartbeatBit = 0x01;
// "SS" bits 11-14 all set: the transponder can be commanded.
constexpr uint16_t kXpdrStatusGoodBits = 0x7800;
// The altitude sent when there is none (and reported by a transponder with a hardware problem).
constexpr int32_t kXpdrNoAltitudeFt = -9981;
constexpr int32_t kXpdrAltitudeOutOfRangeFt = -9982;

// ---- frames -------------------------------------------------------------------------------------
constexpr size_t kXpdrFrameMax = 200;        // characters, start to carriage return
constexpr size_t kXpdrCodeDigits = 4;
// The shortest frame with a checksum: start, identifier, two checksum characters, end.
constexpr uint32_t kXpdrMinFrame = 6;

// A frame being assembled from received bytes (the transponder's and the companion link's framing
// is the same but for the start characters).
struct XpdrFrameBuffer {
    uint8_t bytes[kXpdrFrameMax];
    uint32_t fill;
};
// Empties the buffer (fill 0, every byte zeroed).
void xpdrFrameReset(XpdrFrameBuffer& frame);
// Adds one received character. Before a frame, anything but `startA` or `startB` is dropped. A
// carriage return or the 200th character ends the frame: 1 when it holds at least a start, an
// identifier, two checksum characters and its end, and the checksum (upper or lower case) matches
// the sum of the bytes before it; the buffer then keeps the frame until the caller empties it.
// A short frame or a wrong checksum is reported (level 1), the buffer emptied, 0 returned.
int32_t xpdrFrameFeed(XpdrFrameBuffer& frame, uint8_t c, char startA, char startB);
// Index one past the frame's data (where its checksum begins); valid after xpdrFrameFeed gave 1.
inline uint32_t xpdrFrameDataEnd(const XpdrFrameBuffer& frame) { return frame.fill - 3; }
// Bounded reads of a checked frame's data (positions count from the start character as 0; a read
// stops at the data end, so a short frame never yields bytes past its own).
struct XpdrFrameReader {
    const uint8_t* bytes;
    uint32_t dataEnd;
};
// The character at `position`, or 0 past the data.
uint8_t xpdrReadChar(const XpdrFrameReader& r, uint32_t position);
// Up to `maxDigits` decimal digits from `position` as a number in *value: the count of digits read.
uint32_t xpdrReadDecimal(const XpdrFrameReader& r, uint32_t position, uint32_t maxDigits, int32_t* value);
// The value of a hexadecimal digit (either case), or -1.
int32_t xpdrHexDigit(uint8_t c);
// Writes `start`, the body, the checksum and a carriage return into `out`: the frame's length (body
// length + 4), or 0 when it does not fit in `size`.
size_t xpdrFrameBuild(char start, const char* body, size_t length, uint8_t* out, size_t size);

// ---- the link ---------------------------------------------------------------------------------
// Flags cleared, the serial number (item 3, ten "0" when unreadable) and the delay seed, queue
// "XPDR" (index 154), the owner record cleared and CDTS_XPDR registered, the receive buffer
// emptied, the device "XPDR" opened, its handle stored and then the receive task "xpdr" (slot 107,
// priority 20). 1 when the device opened, else 0.
int32_t XpdrInit();
// Forgets the device at power-off (a kept handle could name another device after the next power-on).
void XpdrPowerOff();
// Until this is called XpdrSendSentence frames nothing onto the wire.
void XpdrEnableSend();
// Frames the body and sends it: to "XPDR" while this unit holds the opto-isolator line, else over
// the companion link (QorComWriteRaw). Nothing before XpdrEnableSend.
void XpdrSendSentence(const char* body, int32_t length);
// Stores mode, reply and code (the decimal number of the four digits) in the owner record without
// publishing it, sets *code and sends "MD %c,%c,%04d". When a stop ends the wait for the record's
// lock only *code is set.
void XpdrSendMode(char mode, char reply, const char digits[kXpdrCodeDigits], int32_t* code);
// Sends "AL %+06dT+00" with the feet truncated toward zero (clamped to what six characters hold).
void XpdrSendAltitude(float feet);
// Sends the status request "SW" when the device is open.
void XpdrSendSw();
// The delay before each no-altitude report, (XpdrSerialCrc() mod 1000) x 15 ms, up to 15 s: two
// units started together do not write at once (each call advances the value, so successive delays
// differ). The caller waits it out by a timer rather than asleep, so that its queue keeps moving.
uint32_t XpdrNoAltitudeDelayMs();
// The no-altitude report "AL -09981T+00" straight to "XPDR" with the line taken (the line's settle
// times are slept); the send-enabled flag is not consulted.
void XpdrSendNoAltitude();
// Writes the bytes unchanged to "XPDR" (no framing, no line or send checks); a failure is reported.
void XpdrWriteRaw(const uint8_t* bytes, int32_t count);
// Takes / releases the opto-isolator line (line 18 of "DISCRETE"); each sleeps as the line
// settles (100 ms after a take, 50 ms before a release). XpdrOptoIsoHeld: 1 while held.
void XpdrTakeOptoIso();
void XpdrReleaseOptoIso();
int32_t XpdrOptoIsoHeld();
// Settings item 40: the code as its four digit characters "0"-"7"; a stored value whose digits
// are not octal loads as 1200.
void XpdrLoadSquawk(char digits[kXpdrCodeDigits]);
void XpdrSaveSquawk(const char digits[kXpdrCodeDigits]);
// Settings item 41: the auto-mode flag. XpdrLoadAuto returns the store's status (0 success).
int32_t XpdrLoadAuto(uint8_t* value);
void XpdrSaveAuto(int32_t value);
// Reply count := 0 and CDTS_XPDR published.
void XpdrClearStatus();
// The code-entry step on the four digits: position 0 or key 10 reloads them from the owner
// record's code; otherwise the digit at `position` (1 leftmost .. 4) steps up (key 11, "7" to "0"),
// down (key 12, "0" to "7") or is set to "0" + key (0-7). Other positions and keys change nothing.
void XpdrEditCodeDigit(char digits[kXpdrCodeDigits], uint8_t position, uint8_t key);
// The delay value := CRC-32 of the ten serial characters continued from it; returned.
uint32_t XpdrSerialCrc();
// The unit's serial number as the link read it (ten characters, not terminated).
const char* XpdrSerialNumber();

// ---- receive side -------------------------------------------------------------------------------
// The device's receive routine: every delivered byte is queued on "XPDR" without waiting; a byte
// that cannot be posted is reported ("Cannot post to XPDR Receive Queue").
void XpdrRxCallback(const uint8_t* bytes, int32_t count);
// The receive task: takes the queue's bytes (blocking) until the unit stops.
void XpdrRxTask();
// One byte of the receive task: frame assembly and, at the end of a good frame, its decoding.
void XpdrRxByte(uint8_t byte);
// Frame assembly on the link's receive buffer ("#" or "^" start a frame).
int32_t XpdrFrameByte(uint8_t c);
// Decodes one checked frame (start character to carriage return) into the owner record and
// publishes it; a frame whose fields are missing or out of range changes nothing (reported).
// Returns 1 when the record was published. The receive task calls it; tests and the fuzzer too.
int32_t XpdrDecodeFrame(const uint8_t* frame, uint32_t length);
// A copy of the owner record (under its lock; an empty record when a stop ended the wait).
XpdrStatus XpdrOwnerStatus();
