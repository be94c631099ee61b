// The start-up process (task 1): the unit's start-up pages in CTX_STARTUP (220 x 219 at (100, 0))
// while the other processes come up: the owner page, the position page with the master GPS reset
// entry, the fuel-on-board page, the self-test page and the database dates and regions pages. At
// the end it tells the UI main, key, radio, map, CDI and companion-link processes with
// SIG_SYSTEM_READY, which carries the key code of the page to show first. Afterwards it keeps the
// context for two overlays: the power-down countdown and the key process's three-line notices.
//
// Without a key the start-up takes about 84 s: owner 10 s, position 10 s, self-test 54 s, dates
// 10 s; KEY_COM ends it at once (with the COM page first).
//
// Threads: its own process thread only; other processes reach it by signals, shared data it reads
// as destination 25.
#pragma once

#include <cstddef>
#include <cstdint>

#include "g2_proc.h"
#include "gfx.h"

G2_DECLARE_PROCESS_FUNCTIONS(startuInit, startuCreate, startuAllocInstance, startuProcess)

extern G2Process startuProc;

constexpr size_t kStartuTextSize = 42;   // 41 characters and a NUL
constexpr int32_t kSelfTestLines = 8;
constexpr uint8_t kSelfTestDbStep = 35;  // the database stage
constexpr uint8_t kSelfTestEndStep = 36;

// SIG_DB_NOT_CURRENT (77), 94 bytes: the database's start and end texts.
struct QOR_PACKED DbNotCurrent {
    SignalHeader header;
    char start[kStartuTextSize];
    char end[kStartuTextSize];
};
static_assert(sizeof(DbNotCurrent) == 94);

// The position entry of the position page.
struct ResetEntry {
    uint8_t latitudeDegrees;
    uint8_t latitudeMinutes;
    char latitudeHemisphere;   // 'N' or 'S'
    int32_t latitudeMas;
    uint8_t longitudeDegrees;
    uint8_t longitudeMinutes;
    char longitudeHemisphere;  // 'E' or 'W'
    int32_t longitudeMas;
    uint8_t minute;
    uint8_t hour;
    uint16_t year;
    uint8_t day;               // 1-31
    uint8_t month;             // 1-12
};

// Latitude or longitude of the entry in milliarcseconds: degrees x 3,600,000 + minutes x 60,000,
// negative for 'S' or 'W'.
int32_t startuEntryMas(uint8_t degrees, uint8_t minutes, char hemisphere);

// How a line of the start-up pages fits `room` pixels (gfxFitText): in its style, then narrowed,
// then in each of the unit's proportional text fonts smaller than its own (8, 2, 1, 0 by height),
// plain and narrowed.
TextFit startuFitLine(const char* text, const TextStyle& style, int32_t room);

// What the process shows, for tests and diagnostics (its own thread writes them).
struct StartuView {
    int32_t state;
    int32_t running;
    int32_t ownerPhase;
    uint8_t currentKey;
    uint8_t step;
    uint8_t linesDone;
    char lineText[kSelfTestLines][kStartuTextSize];
    char lineValue[kSelfTestLines][kStartuTextSize];
    char messageLine[kStartuTextSize];
    int32_t attention;
    int32_t acknowledged;
    int32_t datesShown;
    int32_t regionsShown;
    int32_t entryOpen;
    uint8_t cursor;
    ResetEntry entry;
    int32_t fuelFullChosen;
    float fuelQuantity;
    int32_t lineHeight;
};
StartuView startuView();
