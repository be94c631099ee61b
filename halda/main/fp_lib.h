// The flight-plan library's operations (fp_lib.cpp): storing the active, the modified or another
// library plan in a new slot, activating a library plan, the duplicate test, the flight catalogue
// that the plan page lists, and the plan revision's advance.
//
// Threads: the plan page's and the FP console's (library changes and reads), the navigation
// executive's (revision). Every operation here takes the LIB lock for the library (the library
// rule, fp.h) and takes it alone: ACT and MOD are read under their own locks (ACT before MOD) and
// released before LIB is taken, so a plan moving between them goes through a copy. A stop
// (power-off) that ends a wait changes nothing and gives the failure value of the operation. No
// state of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fp.h"

// Rows of a catalogue: Active, Modified, the 50 library plans, and room to spare; every walk that
// fills them stops at this bound.
constexpr int32_t kCatalogRows = 54;

enum CatalogKind : int32_t {
    CATALOG_ACTIVE = 0,
    CATALOG_MODIFIED = 1,
    CATALOG_REMOTE = 2,
    CATALOG_LIBRARY = 3,
};

// One catalogue row (93 bytes).
struct QOR_PACKED CatalogEntry {
    uint8_t flight;      // FlightId: 0 active, 1 modified, 4 + n library plan n
    int32_t kind;        // CatalogKind
    char title[42];      // "Active", "Modified" or the route title "ORIG|DEST (ALT)"
    char comment[42];    // the library plan's comment; empty for the other rows
    int32_t empty;       // Active row only: 1 when the active plan has no origin
};
static_assert(sizeof(CatalogEntry) == 93);
static_assert(offsetof(CatalogEntry, kind) == 1);
static_assert(offsetof(CatalogEntry, title) == 5);
static_assert(offsetof(CatalogEntry, comment) == 47);
static_assert(offsetof(CatalogEntry, empty) == 89);

// Makes library plan `flight` (4-53) the active plan (the modified plan is dropped); 0. Signals 181
// to the navigation executive and 150 (1) to the plan page. 255 for an id outside the library, or
// when a stop ended a wait (nothing changed). `activeLeg`, when given, receives the slot the plan
// has active as it is announced (255: none), as ExecMod gives it.
uint8_t ActivateLibraryFp(uint8_t flight, uint8_t* activeLeg = nullptr);
// Store a plan in a new library slot: the new flight id, 255 when the library is full or a stop
// ended a wait (nothing changes then). No file is written; the comment stays empty. The caller
// of CopyPlanToLibrary holds no flight lock: `plan` is a copy, or a record nobody else changes.
uint8_t SaveActToLibrary();
uint8_t SaveModToLibrary();
uint8_t CopyLibraryFp(uint8_t flight);
uint8_t CopyPlanToLibrary(const PlanBody& plan);
// 1 when another library plan has the same origin and destination and either this plan's comment
// is empty or the comments are equal.
int32_t IsDuplicateLibraryFp(uint8_t flight);
// Fills at most `capacity` rows (never more than kCatalogRows): Active, Modified when there is a
// modified plan, then the library plans in CompareLibraryFps order. The row of `flight`, 0 when
// it is not listed. A stop that ends a wait gives no rows.
uint8_t GetFpCatalog(CatalogEntry* rows, uint8_t* count, uint8_t flight, int32_t capacity = kCatalogRows);
// Sort order of two library slots: origin, destination, alternate (none first), comment (empty
// first).
int32_t CompareLibraryFps(uint8_t a, uint8_t b);
// Copies n characters of `text` (fewer at its first NUL) into `out` (n + 1 bytes), drops trailing
// blanks and NULs and terminates at n at the latest.
void CopyTrimmed(char* out, const char* text, uint8_t n);
// 1 when the present position is valid and less than 5 NM from the slot's origin.
int32_t IsNearLibraryOrigin(uint8_t slot);
// The route title of a library slot ("ORIG|DEST", " (ALT)" when it has an alternate), bounded.
void LibraryRouteTitle(uint8_t slot, char* out, size_t size);
// The library's free-slot stack, bottom first (up to kLibrarySlots entries); its depth.
uint8_t LibraryFreeSlots(uint8_t* out);

// True once FpInit has released the flights of this power-on (before, every flight lock waits).
bool FpStarted();
// True while the active plan is the one FpInit restored from its file, unchanged since.
bool FpActiveIsRestored();

// Moves the navigation revision on: the next BuildNavFp stamps a new value. The 8-bit counter
// passes over 0, 25 and 134, which callers use as a seed to force a full copy of the image, and
// 255, which means "no plan" to the executive and the guidance.
uint8_t AdvanceNavRevision();
