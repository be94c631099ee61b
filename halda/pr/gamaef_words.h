// The words of the EFIS ARINC 429 output: the table of prepared words (one slot per label, labels
// 100, 116 and 251 with a slot for kind 1 and one for kinds 2 and 3), the inputs they are made of
// (the output process's shared-data copies with their fresh flags, its plan copy, drift, variation
// and annunciator state) and the seven periodic word groups and the flight-plan words, each word
// composed in its slot and written at once to one channel's transmit device.
//
// Word layout (bit 1 the least significant): bits 1-8 the label, its octal digits' 8 bits in
// reverse order; bits 9-10 the SDI where the word has one; data from bit 11 (or 9); bits 30-31 the
// SSM (BNR: 11 normal, 01 no computed data; BCD and discrete: 00 valid, 01 no computed data); bit
// 32 (parity) left 0. Every field is masked to its width, so no value reaches a neighbouring
// field or the SSM; a BCD value beyond its top digit's field is held at the largest it can show.
// A word sent as no computed data keeps its last data bits.
//
// Threads: the output process's thread only (its group timers and plan changes). State: the
// word table and the inputs below, reached through efisState().
#pragma once

#include <cstdint>

#include "gps.h"
#include "navrecords.h"
#include "p_cdi.h"
#include "pathdef.h"

// Display kinds of a channel, by the transmit device that opened.
enum EfisKind : uint16_t { EFIS_NONE = 0, EFIS_429 = 1, EFIS_GAMA = 2, EFIS_GAMA_GFX = 3 };

constexpr int32_t kEfisChannels = 2;
constexpr int32_t kEfisSlots = 54;

// One transmit channel with its own flight-plan pass: each display gets the whole plan.
struct EfisChannel {
    uint16_t kind;
    int32_t handle;
    uint16_t sdi;
    uint8_t passFlag;        // 1: the next plan step sends the header
    int16_t waypointIndex;   // the plan leg whose record goes next
};

struct EfisInputs {
    GpsData gps;
    NavInfoData navInfo;
    AltitudeData altitude;
    NavData heading;
    CdiData cdi;
    int32_t gpsFresh, navInfoFresh, altitudeFresh, headingFresh, cdiFresh;
    NavPlanImage plan;
    uint8_t planStatus;
    uint8_t annunciator;   // 0 none, 1 old messages, 2 new messages
    uint8_t blink;         // 1 after the start, inverted after each 350 ms group
    float drift;           // degrees
    int16_t magVar;        // whole degrees, west positive
    int32_t magVarStatus;  // MagVarGet's result
};

struct EfisState {
    uint32_t word[kEfisSlots];
    EfisInputs in;
    EfisChannel channel[kEfisChannels];
};
EfisState& efisState();

// Every word of the table set to its label alone.
void EfisLabelInit();

// The word groups to one channel (its device handle, its SDI and its kind), one write per word.
void EfisSend40ms(int32_t handle, uint16_t sdi);
void EfisSend50ms(int32_t handle, uint16_t sdi, uint16_t kind);
void EfisSend150ms(int32_t handle, uint16_t sdi, uint16_t kind);
void EfisSend200ms(int32_t handle, uint16_t sdi, uint16_t kind);
void EfisSend350ms(int32_t handle, uint16_t sdi, uint16_t kind);
void EfisSend500ms(int32_t handle, uint16_t sdi);
void EfisSend1000ms(int32_t handle, uint16_t sdi, uint16_t kind);
// One step of the channel's flight-plan pass: the header (074, 075), then one waypoint record
// per step in leg order, then an empty step; nothing while the plan copy has no leg.
void EfisSendPlanStep(EfisChannel& channel);
// One waypoint record: 303, 304, 305 (identifiers of more than three characters), 306, 307, then
// 113, the checksum over the record's words as sent.
void EfisSendWaypoint(int32_t handle, int16_t legIndex);

// The drift angle, when the heading copy is fresh with a valid true heading and the GPS is valid:
// the GPS true track minus the true heading.
void EfisUpdateDrift();

// The label of an ARINC 429 word (its low 8 bits reversed, as an octal number such as 0312).
uint32_t EfisLabelOf(uint32_t word);
