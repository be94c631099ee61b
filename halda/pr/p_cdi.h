// The CDI process (task 8): the course deviation indicator. Once per navigation cycle the
// navigation executive sends SIG_CDI_SCALE (cross-track, full scale, flags, flight phase); the
// process turns it into the CDI record (shared item 3, CDTS_CDI), the analogue output word of the
// device "CDIVDI", the approach and terminal lamps of the device "DISCRETE" and the on-screen CDI
// box (CTX_CDI) with its source, flag and phase annunciations. With the CDI switched to the VOR/
// localizer receiver ("VLOC") the box shows the NAV radio's needle instead. It keeps the suspend
// and VTF/PTK annunciators beside the box, relays the suspend state to the position process and,
// during the start-up self-test, drives the needle as the start-up page commands.
//
// Threads: everything runs on the process's own thread. The record is published by copy; the
// devices are opened once at the start and kept (on the host no driver exists: the opens fail,
// are reported and the writes fail quietly). cdiView is for tests on that thread or with the task
// stopped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "g2_proc.h"
#include "le_bytes.h"

G2_DECLARE_PROCESS_API(cdi)

extern G2Process cdiProc;

// The CDI record, 24 bytes, little-endian (shared item 3, no age limit).
struct QOR_PACKED CdiData {
    int32_t crossTrack;            // thousandths of a nm, signed, as the executive sends it
    int32_t fullScale;             // hundredths of a nm, 0 no scale
    int32_t verticalInput;         // the executive always sends 128
    uint8_t reserved12[4];
    int8_t lateralDeviation;       // percent of full scale, -100..100
    uint8_t reserved17;
    int8_t verticalDeviation;      // self-test: vertical input x -10
    uint8_t reserved19;
    uint32_t flags;                // kCdiFlag* below
};
static_assert(sizeof(CdiData) == 24);
static_assert(offsetof(CdiData, verticalInput) == 8);
static_assert(offsetof(CdiData, lateralDeviation) == 16);
static_assert(offsetof(CdiData, verticalDeviation) == 18);
static_assert(offsetof(CdiData, flags) == 20);

constexpr uint32_t kCdiFlagBackCourse = 1u << 0;
constexpr uint32_t kCdiFlagFrom = 1u << 2;
constexpr uint32_t kCdiFlagTo = 1u << 3;
constexpr uint32_t kCdiFlagVerticalCopy = 1u << 4;
constexpr uint32_t kCdiFlagVerticalValid = 1u << 5;
constexpr uint32_t kCdiFlagLateralCopy = 1u << 6;
constexpr uint32_t kCdiFlagLateralValid = 1u << 7;

// The CDIVDI output word: byte 0 vertical drive, byte 1 lateral drive (128 centre each), bit 16
// lateral valid, bit 20 vertical valid, bits 24-27 TO (2), FROM (1) or neither (0).
constexpr uint32_t kCdiOutputStart = 0x8080u;
constexpr uint32_t kCdiOutputLateralValid = 1u << 16;
constexpr uint32_t kCdiOutputVerticalValid = 1u << 20;
constexpr uint32_t kCdiOutputToFromMask = 0xFu << 24;

// DISCRETE commands of the lamps this process drives.
enum CdiLamp : int16_t {
    CDI_LAMP_APPROACH = 3,
    CDI_LAMP_PTK = 4,
    CDI_LAMP_SUSPEND = 5,
    CDI_LAMP_TERMINAL = 9,
    CDI_LAMP_LOCALIZER = 10,
};

// The CDI source.
enum CdiSource : uint8_t { CDI_SOURCE_GPS = 0, CDI_SOURCE_VLOC = 1 };

// The calibration of the lateral drive (settings item 10, one signed byte); a stored value outside
// -8..7, or an item that cannot be read, counts as 0.
int32_t cdiReadCalibration();
// Deviation (percent of full scale, into the record) and the two drive bytes of the output word.
void cdiSetOutputs(CdiData& record, uint32_t& output);
// The valid and TO/FROM bits of the output word from the record's flags (TO/FROM only with a scale).
void cdiSetFlags(const CdiData& record, uint32_t& output);

struct CdiView {
    int32_t state;                 // 3 created, 1 self-test, 2 running
    CdiData record;                // last published (or self-test) record
    uint32_t output;               // last output word
    uint8_t source;                // CdiSource
    uint8_t flightPhase;
    int32_t suspend;
    int32_t vtf;
    int32_t ptk;
    int32_t localizerLamp;
};
CdiView cdiView();
