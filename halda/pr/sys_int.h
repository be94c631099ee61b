// The system setup page's variables and the operations its module files share (see p_sys.h).
// Everything here runs on the sys process's thread.
#pragma once

#include <cstdint>

#include "gps.h"
#include "navrecords.h"
#include "p_sys.h"

struct DisplayContext;

constexpr size_t kSysNavRadioSize = 179;     // shared item 2
constexpr size_t kSysDiagSize = 32;          // shared item 9
constexpr size_t kSysVersionEntries = 12;    // shared item 10: name and version texts
constexpr size_t kSysVersionsSize = kSysVersionEntries * 2 * kSysTextSize;
static_assert(kSysVersionsSize == 1008);

struct SysPage {
    uint8_t subPage = SYS_PAGE_GPS;
    int32_t row = 1;
    int32_t editing = 0;
    int32_t firstRow = 0;
    int32_t ownerEditing = 0;
    int32_t ownerCursor = 0;
    char owner[kOwnerNameSize + 1] = {};   // 40 characters used, always NUL-terminated
    int32_t dbPresent = 0;
    uint8_t magvarAlert = 0;
    DisplayContext* dc = nullptr;          // the locked shared context while shown
    SysConfigRow rows[kSysRowRoom] = {};
    int32_t lastRow = kSysLastRow;
    // Copies of the shared items (subscriber 17).
    GpsData gps{};
    uint8_t navRadio[kSysNavRadioSize] = {};
    uint8_t diag[kSysDiagSize] = {};
    uint8_t versions[kSysVersionsSize] = {};
    AltitudeData altitude{};
    int32_t keyMode = 0;
    // The altitude record's setting source at the previous refresh (-1: no fetch yet).
    int32_t previousBaroSource = -1;
    float previousBaroSetting = 0.0f;
};

extern SysPage g_sys;
extern SysModeData g_sysMode;

// sys_cnfg.cpp
void sysSetUpRows();                     // the 21 rows, labels, kinds, options, ranges
void sysLoad(Pid self);                  // owner's name, SysModeInit, record into rows, icon, panel
void sysApply();                         // the load's settings applied, nothing stored
void sysSave(Pid self);                  // rows into the record, stored and published
void sysRefreshRows();                   // the rows derived from other rows and shared items
void sysTrackAltimeter();                // the 1 s tick: an external altimeter setting
void sysTakeAltimeter(float inches);     // SIG_SET_BARO / SIG_LOCAL_ALTIMETER: row 0, then save
void sysCnfgKnob(Pid self, uint8_t key); // knob keys on CNFG
void sysDrawCnfg();
bool sysAltitudeOwnSetting();            // the setting in use is the unit's own

// sys_pages.cpp
void sysSendSoftkeys(Pid self);
void sysDrawTemp();
void sysDrawGps();
void sysDrawVers();
