// libFuzzer target: byte streams through the transponder link's and the companion link's receive
// steps, as their receive tasks take them from their queues. Both links start with fake devices
// open, so what the companion link forwards reaches a transponder stand-in, which checks it.
//
// The input is a byte stream with two escapes, so that frames with a right checksum are common and
// the decoders behind it are reached: 0xFE k n makes a transponder frame ("#" or "^" by k's top
// bit) with the k-th transponder identifier and the next n input bytes as its data; 0xFD k n the
// same as a companion frame ("*" or "#") with the k-th companion identifier. Every other byte goes
// to both links as it is.
//
// Checked after every input: the transponder status record and the companion record hold only
// values their checks allow, and every write the companion's frames caused on the transponder is
// one whole "#MD" command of the transponder's form or a bare "#SW".
// With QOR_XLINK_FUZZ_SEEDS set to a folder, the start-up writes fixed seeds into it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "altimeter.h"
#include "cdts.h"
#include "cio.h"
#include "fuzz_support.h"
#include "g2_sig.h"
#include "hostclock.h"
#include "hosttask.h"
#include "os.h"
#include "qorcom.h"
#include "task_ids.h"
#include "xpdr.h"

namespace {

constexpr const char* kXpdrIds[] = {"AL", "MD", "AH", "C1", "SS", "RC", "AD", "IP", "P1", "XS", "ZZ"};
constexpr const char* kQorIds[] = {"HB", "FP", "AL", "BC", "MD", "SW", "RS", "QQ"};

void check(bool ok, const char* what) { fuzzCheck(ok, "xlink_fuzz", what); }

bool transponderCommand(const std::string& w)
{
    if (w.size() == 6) return w.compare(0, 3, "#SW") == 0 && w.back() == '\r';
    if (w.size() != 15 || w.compare(0, 4, "#MD ") != 0 || w[5] != ',' || w[7] != ',' || w[14] != '\r') return false;
    if (!std::strchr("OAC", w[4]) || !std::strchr("I-", w[6]) || w[4] == '\0' || w[6] == '\0') return false;
    for (size_t i = 8; i < 12; ++i) {
        if (w[i] < '0' || w[i] > '7') return false;
    }
    return true;
}

int32_t deviceOpen(int32_t value, void*, int32_t* error)
{
    *error = CIO_OK;
    return value;
}
void deviceWrite(int32_t value, const void* bytes, int32_t length, int32_t* error)
{
    if (value == 1) check(transponderCommand(std::string(static_cast<const char*>(bytes), static_cast<size_t>(length))),
                          "a write to the transponder out of the transponder's form");
    *error = CIO_OK;
}

std::string frame(char start, const char* id, const uint8_t* data, size_t n)
{
    std::string f(1, start);
    f += id;
    f.append(reinterpret_cast<const char*>(data), n);
    unsigned sum = 0;
    for (unsigned char c : f) sum += c;
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum & 0xFF);
    return f + hex + "\r";
}

void feed(const std::string& bytes)
{
    for (char c : bytes) {
        XpdrRxByte(static_cast<uint8_t>(c));
        QorComRxByte(static_cast<uint8_t>(c));
    }
}

void drainMessages()
{
    QueueWord word = 0;
    while (osQueueReceive(taskQueueIndex(TASK_MSG), 1, &word, OS_NO_SUSPEND) == OS_SUCCESS) {
        g2s_free(reinterpret_cast<uint8_t*>(word));
    }
}

bool octal(uint32_t code)
{
    for (; code != 0; code /= 10) {
        if (code % 10 > 7) return false;
    }
    return true;
}

void checkRecords()
{
    const XpdrStatus s = XpdrOwnerStatus();
    check((s.statusWord & 0x8000) == 0, "status word bit 15");
    check(s.code <= 7777 && octal(s.code), "transponder code not octal");
    check(std::isfinite(s.altitudeFt) && std::fabs(s.altitudeFt) <= 99999.0f, "transponder altitude");
    const QORComData q = QorComOwnerRecord();
    check(q.otherAltitudeSource >= 1 && q.otherAltitudeSource <= 4, "companion altitude source");
    check(q.otherSettingSource >= 0 && q.otherSettingSource <= 4, "companion setting source");
    check(q.otherSetting == 29.92f || (q.otherSetting >= kAltimeterLowestInHg && q.otherSetting <= kAltimeterHighestInHg + 0.001f),
          "companion altimeter setting");
    check(std::fabs(q.otherPressureFt) <= 99999.0f && std::fabs(q.otherBaroFt) <= 99999.0f, "companion altitudes");
    check(q.serialCompare >= 0 && q.serialCompare <= 2, "serial comparison");
    for (char c : q.otherSerial) check(c == 0 || (c >= 0x20 && c < 0x7F), "companion serial characters");
}

void writeSeed(const std::string& dir, const std::string& name, const std::string& bytes)
{
    fuzzWriteSeed(dir, name, {bytes.begin(), bytes.end()});
}

std::string escape(uint8_t marker, uint8_t k, const std::string& data)
{
    return std::string{static_cast<char>(marker), static_cast<char>(k), static_cast<char>(data.size())} + data;
}

void makeSeeds(const std::string& dir)
{
    writeSeed(dir, "xpdr-reports",
              escape(0xFE, 0, " +01234T+00") + escape(0xFE, 1, " A,-,1200") + escape(0xFE, 1, " C,I,770081") +
                  escape(0xFE, 3, " 123,45X") + escape(0xFE, 4, " 7800") + escape(0xFE, 4, " 0000") +
                  escape(0xFE, 4, " 0000") + escape(0xFE, 5, " 17") + escape(0xFE, 0x86, " 1"));
    writeSeed(dir, "companion",
              escape(0xFD, 0, " 000001234400    ") + escape(0xFD, 2, " +01235,-00001,A") + escape(0xFD, 3, " 29.92,M") +
                  escape(0xFD, 0x84, " A,I,7700") + escape(0xFD, 0x85, "") + escape(0xFD, 0x82, " +01000T+00"));
    writeSeed(dir, "raw", "#\r^AL\r*HB\r#MD A,-,12005D\r*BC 29.92,M4C\r");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    clockUseManual(0);
    cioInit();
    InitCommonData();
    cioInstall("XPDR", 1, deviceOpen, nullptr, nullptr, nullptr, deviceWrite, nullptr);
    cioInstall("QORCOM", 2, deviceOpen, nullptr, nullptr, nullptr, deviceWrite, nullptr);
    osQueueCreate("msg", taskQueueIndex(TASK_MSG), 200, OS_FIXED_SIZE, 1, OS_PRIORITY);
    XpdrInit();
    QorComInit();
    // The links' receive tasks wait at their start gates (the steps run here): joined at exit.
    std::atexit(hostStopAllTasks);
    if (const char* seeds = std::getenv("QOR_XLINK_FUZZ_SEEDS")) makeSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t i = 0;
    while (i < size) {
        const uint8_t b = data[i++];
        if ((b == 0xFE || b == 0xFD) && i + 1 < size) {
            const uint8_t k = data[i++];
            const size_t asked = data[i++];
            const size_t n = std::min(asked, size - i);
            if (b == 0xFE) {
                feed(frame(k & 0x80 ? '^' : '#', kXpdrIds[(k & 0x7F) % std::size(kXpdrIds)], data + i, n));
            } else {
                feed(frame(k & 0x80 ? '#' : '*', kQorIds[(k & 0x7F) % std::size(kQorIds)], data + i, n));
            }
            i += n;
            continue;
        }
        feed(std::string(1, static_cast<char>(b)));
    }
    drainMessages();
    checkRecords();
    return 0;
}
