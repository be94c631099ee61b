// The sys process (task 20), the system setup page: four sub-pages in the shared page context
// (TEMP unit temperatures, GPS satellite status, VERS serial number and versions, CNFG the
// configuration editor). The process also owns the unit's system mode record: it loads it at its
// start (SysModeInit, shared-data item 12), follows the altimeter setting of the altitude record
// every second and the settings that SIG_SET_BARO and SIG_LOCAL_ALTIMETER bring, stores every
// edit into settings item 50 and publishes item 12 again; it keeps the owner's name (item 52),
// sets the display brightness, loads the map's ship icon and raises message 27 while a manual
// variation is in use.
//
// Threads: the process runs on its own thread and alone touches its page record; sysView() and
// sysRow() are read by tests on the thread that drives the process. Module files: p_sys.cpp (the
// loop, states and keys), sys_cnfg.cpp (the configuration rows, load, save, knobs and their
// drawing), sys_pages.cpp (TEMP, GPS, VERS and the soft keys); sys_int.h joins them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "g2_proc.h"
#include "sysmode.h"

G2_DECLARE_PROCESS_API(sys)

extern G2Process sysProc;

enum SysState : int32_t {
    SYS_HIDDEN = 1,
    SYS_SHOWN = 2,
    SYS_WAIT_DB = 3,          // waiting for the database status
    SYS_WAIT_DB_SECOND = 4,   // waiting for the second database status
    SYS_START = 5,
};

enum SysSubPage : uint8_t { SYS_PAGE_TEMP = 0, SYS_PAGE_GPS = 1, SYS_PAGE_VERS = 2, SYS_PAGE_CNFG = 3 };

enum SysRowKind : int32_t { SYS_ROW_LIST = 0, SYS_ROW_ACTION = 1, SYS_ROW_NUMBER = 2 };

// Configuration rows, by index.
enum SysRow : int32_t {
    SYS_ROW_BARO = 0, SYS_ROW_PRESSURE, SYS_ROW_MAGVAR_MODE, SYS_ROW_MAGVAR, SYS_ROW_DISTANCE,
    SYS_ROW_ALTITUDE, SYS_ROW_FUEL_TYPE, SYS_ROW_FUEL_UNITS, SYS_ROW_FUEL_FULL, SYS_ROW_FUEL_RESERVE,
    SYS_ROW_FUEL_LOW, SYS_ROW_BRIGHTNESS, SYS_ROW_MIN_BRIGHT, SYS_ROW_MSG_TONE, SYS_ROW_AIRSPACE,
    SYS_ROW_OWNER, SYS_ROW_SHIP, SYS_ROW_SQUAWK1, SYS_ROW_SQUAWK2, SYS_ROW_SQUAWK3, SYS_ROW_SQUAWK4,
};
constexpr int32_t kSysRowRoom = 31;
constexpr int32_t kSysLastRow = 20;
constexpr size_t kSysTextSize = 42;
constexpr int32_t kSysMaxOptions = 6;

struct SysConfigRow {
    int32_t rowStart;                          // 1: begins a screen line with its label
    int16_t parent;                            // a continuation: the row whose line it continues
    char label[kSysTextSize];
    int32_t optionCount;
    int32_t kind;                              // SysRowKind
    int32_t editable;
    const char* options[kSysMaxOptions];       // constant texts of the row's list
    int32_t option;                            // 0 .. optionCount - 1
    float value;                               // a number row, in display units
    int16_t integer;                           // 1: shown as a whole number
    char units[kSysTextSize];
    float minimum;
    float maximum;
    int32_t noValue;                           // 1: "-- units" in place of the number
    float step;
};

struct SysView {
    int32_t state;
    uint8_t subPage;
    int32_t row;
    int32_t editing;
    int32_t firstRow;
    int32_t ownerEditing;
    int32_t ownerCursor;
    int32_t dbPresent;
    uint8_t magvarAlert;       // alert kind of message 27
    SysModeData mode;          // the unit's record
    char owner[kOwnerNameSize + 1];
};
SysView sysView();
// Row n (0-20) as the page holds it; row 0 for an index outside.
const SysConfigRow& sysRow(int32_t n);
// The value text of row n as CNFG draws it (empty for an action row).
void sysRowValueText(const SysConfigRow& row, char* out, size_t size);

// Pure rules of the page.
// Shown fuel per US gallon for a fuel type (0 AVGAS, 1 Jet A, 2 JP4) and unit (0 USG, 1 IMG, 2 L,
// 3 LBS, 4 KG); 0 for a code outside.
double sysFuelFactor(uint8_t type, uint8_t unit);
// The four octal digits of a squawk code (d1 x 512 + d2 x 64 + d3 x 8 + d4).
void sysSquawkDigits(int16_t code, int32_t digits[4]);
// The row the outer knob moves the cursor to from `current` (direction -1 or +1): wrapping between
// 0 and the last row, passing rows that are not editable and, outside editing, continuations.
// `current` itself when no other row can take the cursor.
int32_t sysNextRow(const SysConfigRow* rows, int32_t lastRow, int32_t current, int32_t direction, int32_t editing);
// The first shown row for the current row: current - 6, at least 0, at most 8.
int32_t sysFirstShownRow(int32_t current);

