// The VN47 radio link: a VN47 NAV/COM radio on a serial receive port reports its NAV frequencies
// (sentence 28) and the identifier of the station it receives (sentence 25); each identifier report
// is answered with the distance to that station from the GPS position, the ground speed and the
// time to the station (sentence 41), so that the radio shows DME-like data. The sentences have the
// radio sentences' form ("$PXQVV", two digits, data, checksum, CR LF) but this link frames them
// itself. The reply is not written here: it goes to the moving-map output process as
// SIG_MAPCOM_SENTENCE, which writes it on the transmit side of its own port. On the host "VN47"
// never opens, so nothing of the link runs after Vn47Init (its queue exists, empty); tests stand a
// device behind the name.
//
// Threads: Vn47Init runs once on the main initialisation's thread. The receive callback runs on
// the driver's thread and only queues bytes (queue "VN47", every byte of each delivery). The
// receive task "VN47" (no host thread) alone owns the frame, the reported frequencies and the GPS
// copy; tests run its step Vn47RxByte on their own thread. No lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "g2_sig.h"

// The receive frame: the longest sentence, CR LF included.
constexpr int32_t kVn47FrameSize = 25;
// The reply's data: "41", distance (4), ground speed (3), time to station (3).
constexpr int32_t kVn47ReplyDataChars = 12;

// SIG_MAPCOM_SENTENCE: a whole sentence for the moving-map output process to write on its port
// (565 bytes). The sender allocates it, the moving-map output process frees it.
constexpr size_t kMapComSentenceChars = 551;
struct QOR_PACKED MapComSentenceMsg {
    SignalHeader header;
    char sentence[kMapComSentenceChars];   // from "$" to LF, at the start of the field; zeros behind
    int32_t length;                        // bytes of the sentence, at most kMapComSentenceChars
};
static_assert(sizeof(MapComSentenceMsg) == 565);
static_assert(offsetof(MapComSentenceMsg, sentence) == 10);
static_assert(offsetof(MapComSentenceMsg, length) == 561);

// Queue "VN47" (index 164), the frame, the reported frequencies and the GPS copy cleared, then
// "VN47" opened with Vn47RxCallback. Only when it opens: the subscription of destination 45 to
// CDTS_GPS and the task "VN47" (slot 115, priority 20). An open error is reported ("VN47: open
// error %d handle:%08X").
void Vn47Init();

// The receive callback as the serial driver calls it: every delivered byte becomes one queue entry.
void Vn47RxCallback(const uint8_t* bytes, int32_t count);
// The receive task: takes the queue's bytes one at a time (blocking) until the unit stops.
void Vn47RxTask();
// The receive task's step for one byte: frames it and handles a whole sentence.
void Vn47RxByte(uint8_t byte);

// Framing of one byte: 1 when the frame holds a whole sentence with the prefix "$PXQVV" and a
// correct checksum (it stays for the caller, who clears it with Vn47ClearFrame), else 0. A frame is
// judged at LF or at its 25th byte; a bad prefix or checksum is reported and the frame cleared.
int32_t Vn47FrameByte(char byte);
void Vn47ClearFrame();

// The answer to an identifier report (when the GPS copy has a fix): looks the station up by the
// reported active frequency and sends sentence 41.
void Vn47SendDmeReply(const char* identifier, int32_t identifierValid);

// The 12 data characters of sentence 41 into `out` (at least 13 bytes, terminated): the distance
// in tenths of a nautical mile (-1: none), the GPS ground speed in knots and its valid word.
// Distances outside 0-9999 give "----", speeds outside 0-998.4 "---"; the time to the station
// needs a speed above 0, a distance above 0 and less than 599.5 minutes, else "---".
void Vn47FormatDmeReply(int32_t distance, float groundSpeed, int32_t velocityValid, char* out);

// Builds "$PXQVV" + `data` (`length` characters, the sentence number first) + checksum + CR LF and
// sends it to the moving-map output process as SIG_MAPCOM_SENTENCE. Data that would not fit the
// message is refused (reported).
void Vn47SendSentence(const char* data, int32_t length);

// The frequencies of the last sentence 28 as the radio sends them (MHz - 48, 0x30 + kHz / 25);
// all 0 until the first.
struct Vn47Frequencies {
    uint8_t activeMhz, activeKhz, standbyMhz, standbyKhz;
};
Vn47Frequencies Vn47ReportedFrequencies();
