// The companion-unit link: two units of the same kind joined by the serial line "QORCOM" and
// sharing one transponder. Every second each unit sends its serial number ("HB"), its altitudes
// ("AL") and its altimeter setting ("BC"); what the other unit sends becomes the shared companion
// record (CDTS_QOR_LINK), whose age tells whether the other unit is there. Transponder frames of
// the other unit ("#" start) arrive here too: its "MD" and "SW" commands are written on to this
// unit's transponder (XpdrWriteRaw).
//
// The other unit is a peer, not part of this unit: every frame is checked for its form and its
// values before it is stored, forwarded to the transponder or used for the altimeter choice; a
// frame that fails is reported and changes nothing (the record's age is not renewed).
//
// Frames: "*" (sent; "*" or "#" received), identifier, data, the 8-bit sum as two upper-case
// hexadecimal digits, carriage return; at most 200 characters (framing shared with xpdr.h).
//
// On the host "QORCOM" never opens: QorComInit returns 0, no receive task exists. Tests stand a
// device behind "QORCOM" (cioInstall) and run the receive task's step (QorComRxByte).
//
// Threads: QorComInit and the senders run on the companion-unit process (qorcom); QorComWriteRaw
// on the transponder page's thread (frames for the transponder while the other unit commands it);
// the receive task "qorcom" owns the receive buffer and the received fields of the owner record,
// and calls XpdrWriteRaw. Every write to the device is one whole frame under "QORCOMWR". The own
// serial number and the start values are written by QorComInit before the device opens.
#pragma once

#include <cstddef>
#include <cstdint>

#include "le_bytes.h"

constexpr size_t kQorComSerialSize = 10;

// ---- the companion record (CDTS_QOR_LINK) ------------------------------------------------------
// 49 bytes. Codes as in AltitudeData: altitude source "A" 1, "E" 2, "X" 3, other 4; setting source
// "P" 0, "S" 1, "C" 2, "X" 3, other 4.
struct QOR_PACKED QORComData {
    char ownSerial[kQorComSerialSize];     // settings item 3 (ten "0" when unreadable)
    char otherSerial[kQorComSerialSize];   // from the other unit's last "HB"
    int32_t serialCompare;                 // QorComCompareSerial(own, other); 0 until the first "HB"
    float otherPressureFt;
    float otherPressureM;
    float otherBaroFt;                     // corrected altitude
    float otherBaroM;
    uint8_t otherAltitudeSource;           // 4 at start
    float otherSetting;                    // inHg, 29.92 at start
    int32_t otherSettingSource;            // 4 at start
};
static_assert(sizeof(QORComData) == 49);
static_assert(offsetof(QORComData, otherSerial) == 10);
static_assert(offsetof(QORComData, serialCompare) == 20);
static_assert(offsetof(QORComData, otherPressureFt) == 24);
static_assert(offsetof(QORComData, otherBaroFt) == 32);
static_assert(offsetof(QORComData, otherAltitudeSource) == 40);
static_assert(offsetof(QORComData, otherSetting) == 41);
static_assert(offsetof(QORComData, otherSettingSource) == 45);

constexpr uint32_t kQorComDataSize = sizeof(QORComData);
constexpr uint32_t kQorComAgeLimitMs = 5000;

// ---- the driver ---------------------------------------------------------------------------------
// The record with the own serial (item 3) and its start values, queue "QORCOM" (index 160),
// CDTS_QOR_LINK registered, receive buffer emptied, the device "QORCOM" opened; once it opened,
// the start values published and then the receive task "qorcom" (slot 110, priority 20). 1 when
// the device opened, else 0.
int32_t QorComInit();
// Forgets the device at power-off.
void QorComPowerOff();
// 1 while the device is open.
int32_t QorComPortOpen();
// Frames "*" + body and writes it whole; a write error is reported.
void QorComSendSentence(const char* body, int32_t length);
// "HB" + own serial + "00    " (body 19).
void QorComSendHeartbeat();
// "AL %+06d,%+06d,%c": the two altitudes rounded half away from zero (clamped to six characters)
// and the altitude source's character.
void QorComSendAltitude(float pressureFt, float correctedFt, int32_t source);
// "BC %02.2f,%c": the setting (a value outside 10.00-99.99 is sent clamped so that the frame
// keeps its form) and the setting source's character.
void QorComSendBaro(float setting, int32_t sourceCode);
// The bytes unchanged to "QORCOM" when it is open, else nothing.
void QorComWriteRaw(const uint8_t* bytes, int32_t count);

// ---- receive side -------------------------------------------------------------------------------
void QorComRxCallback(const uint8_t* bytes, int32_t count);
void QorComRxTask();
void QorComRxByte(uint8_t byte);
// Frame assembly on the link's receive buffer ("*" or "#" start a frame).
int32_t QorComFrameByte(uint8_t c);
// Decodes one checked frame into the owner record and publishes it, or forwards a transponder
// command. 1 when the record was published; 0 for an unknown identifier or a frame whose form or
// values fail the checks (reported, nothing changed).
int32_t QorComDecodeFrame(const uint8_t* frame, uint32_t length);
// A copy of the owner record (receive task's data; tests).
QORComData QorComOwnerRecord();

// Compares two 10-character serial numbers byte by byte: 2 when `a` is greater, 0 when it is
// smaller, 1 when they are equal.
int32_t QorComCompareSerial(const char* a, const char* b);
