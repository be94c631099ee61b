// The read-only sub-pages of the system setup page (see p_sys.h): TEMP (unit temperatures and
// drive levels), GPS (satellite status), VERS (serial number and software versions) and the soft
// keys that pick them. Runs on the sys thread.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "bounded_text.h"
#include "cdts.h"
#include "E2Prom.h"
#include "e2_ids.h"
#include "gfx.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "p_key.h"
#include "sys_int.h"

namespace {

constexpr int32_t kServiceKeyMode = 1;   // the key mode in which TEMP is offered
constexpr size_t kNavTemperatureAt = 137;
// The text runs from byte 137 to the end of the 179-byte radio record, so it is 42 bytes long;
// changing either number moves what Nav Temp shows.
constexpr size_t kNavTemperatureSize = kSysNavRadioSize - kNavTemperatureAt;
constexpr size_t kSerialNumberSize = 10;

struct SoftKey {
    uint8_t slot;
    uint8_t code;
    uint8_t subPage;
    const char* label;
};
constexpr SoftKey kSoftKeys[] = {
    {1, KEY_SYS_TEMP, SYS_PAGE_TEMP, "TEMP"},
    {2, KEY_SYS_GPS, SYS_PAGE_GPS, "GPS"},
    {3, KEY_SYS_VERS, SYS_PAGE_VERS, "VERS"},
    {4, KEY_SYS_CNFG, SYS_PAGE_CNFG, "CNFG"},
};

// How a TEMP line shows its value.
enum class Show : uint8_t { Tenths, Hundredths, Whole, WholeUnsigned, NavText, EngineTenths };
// One label and value pair. The show kind selects both the source and the format: EngineTenths and
// NavText take their value from other shared items and ignore the byte offset, while the rest read
// two bytes at it.
struct TempLine {
    const char* label;
    Show show;
    size_t at;   // byte of the unit diagnostics record
};
constexpr TempLine kTempLines[] = {
    {"GPS Engine:", Show::EngineTenths, 0}, {"Nav Temp:", Show::NavText, 0},
    {"Display Temp:", Show::Tenths, 2},     {"Unit Temp:", Show::Tenths, 4},
    {"Heater PWM:", Show::WholeUnsigned, 12}, {"Display PWM:", Show::WholeUnsigned, 14},
    {"Ambient:", Show::Whole, 0},           {"High Gain:", Show::WholeUnsigned, 16},
    {"Low Gain:", Show::WholeUnsigned, 18}, {"Display Fl:", Show::Hundredths, 20},
    {"Desired Fl:", Show::Hundredths, 22},  {"Backlight Pwr:", Show::Hundredths, 6},
    {"Keypad PWM:", Show::WholeUnsigned, 24}, {"Input Voltage:", Show::Hundredths, 26},
};
static_assert(std::size(kTempLines) == 14);

// Formats from the copies in g_sys and fetches nothing itself, so the caller has to refresh the
// GPS, diagnostics and radio items first.
void tempValue(const TempLine& line, char* out, size_t size)
{
    const uint8_t* d = g_sys.diag;
    switch (line.show) {
    case Show::EngineTenths:
        std::snprintf(out, size, "%0.1f@ C", g_sys.gps.temperature1 / 10.0);
        break;
    case Show::NavText: {
        // One byte longer than the field, because the record's text may fill all 42 bytes without
        // a terminator.
        char text[kNavTemperatureSize + 1];
        std::memcpy(text, g_sys.navRadio + kNavTemperatureAt, kNavTemperatureSize);
        text[kNavTemperatureSize] = '\0';
        copyBoundedText(out, size, text);
        break;
    }
    // Signed little-endian tenths, so temperatures below zero work: a raw -125 prints as -12.5.
    case Show::Tenths: std::snprintf(out, size, "%0.1f@ C", readLeS16(d + line.at) / 10.0); break;
    // Unsigned hundredths: a raw 1385 prints as 13.85.
    case Show::Hundredths: std::snprintf(out, size, "%0.2f", readLe16(d + line.at) / 100.0); break;
    case Show::Whole: std::snprintf(out, size, "%d", static_cast<int>(readLeS16(d + line.at))); break;
    case Show::WholeUnsigned: std::snprintf(out, size, "%u", static_cast<unsigned>(readLe16(d + line.at))); break;
    }
}

}  // namespace

// The highlight follows the current sub-page and TEMP depends on the key mode, so the keys have to
// be sent again after either changes.
void sysSendSoftkeys(Pid self)
{
    for (const SoftKey& k : kSoftKeys) {
        // Outside the service key mode nothing is sent for slot 1; the other three keys keep their
        // slots.
        if (k.subPage == SYS_PAGE_TEMP && g_sys.keyMode != kServiceKeyMode) continue;
        sendSoftkey(self, k.slot, k.code, g_sys.subPage == k.subPage ? SOFTKEY_HIGHLIGHTED : SOFTKEY_NORMAL, k.label);
    }
}

void sysDrawTemp()
{
    GetCommonData(CDTS_GPS, CDTS_DEST_SYS);
    GetCommonData(CDTS_UNIT_DIAG, CDTS_DEST_SYS);
    GetCommonData(CDTS_NAV_RADIO, CDTS_DEST_SYS);
    TextStyle label{1, 7, 0, 0, 0};
    TextStyle value{1, 7, kTextRightAlign, 0, 0};
    int32_t y = 5;
    for (const TempLine& line : kTempLines) {
        char text[kSysTextSize];
        tempValue(line, text, sizeof text);
        gfxDrawText(g_sys.dc, 2, y, line.label, label);
        gfxDrawText(g_sys.dc, 160, y, text, value);
        y += 15;
    }
}

void sysDrawGps()
{
    GetCommonData(CDTS_GPS, CDTS_DEST_SYS);
    SysModeDrawGpsStatus(g_sys.dc, g_sys.gps);
}

void sysDrawVers()
{
    GetCommonData(CDTS_VERSIONS, CDTS_DEST_SYS);
    char serial[kSerialNumberSize + 1] = {};
    // A non-zero result counts as a failed read and leaves the serial number blank beside its
    // label.
    if (E2PromRead(serial, E2_SERIAL_NUMBER) != 0) serial[0] = '\0';
    serial[kSerialNumberSize] = '\0';
    TextStyle left{1, 7, 0, 0, 0};
    TextStyle right{1, 7, kTextRightAlign, 0, 0};
    gfxDrawText(g_sys.dc, 2, 5, "Serial Number:", left);
    gfxDrawText(g_sys.dc, 218, 5, serial, right);
    for (size_t n = 0; n <= 10; ++n) {
        // Each entry is two 42-byte texts, name then version, so entries are 84 bytes apart: entry
        // 2 starts at byte 168 and its version at byte 210.
        const auto* entry = reinterpret_cast<const char*>(g_sys.versions + n * 2 * kSysTextSize);
        char name[kSysTextSize];
        char version[kSysTextSize];
        copyBoundedText(name, sizeof name, entry, kSysTextSize - 1);
        copyBoundedText(version, sizeof version, entry + kSysTextSize, kSysTextSize - 1);
        // The serial number takes y = 5, so entries start one line lower, and entry 10 lands at y
        // = 170. An empty entry keeps its line blank rather than moving later ones up.
        const auto y = static_cast<int32_t>(20 + 15 * n);
        if (name[0] != '\0') gfxDrawText(g_sys.dc, 2, y, name, left);
        if (version[0] != '\0') gfxDrawText(g_sys.dc, 218, y, version, right);
    }
}
