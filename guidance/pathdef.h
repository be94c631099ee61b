// The path definition: for every pair of consecutive navigation legs the transition that joins
// them (fly-by turn, direct-to turn, intercept, hold racetrack, procedure turn or none), stored in
// the legs themselves as two LegTransition records per NavLeg (the turn at the start of the leg and
// the turn at its end). BuildPathDef runs in the caller's task on the image it is given; the
// caller holds whatever lock protects that image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geo_types.h"
#include "le_bytes.h"

struct NavPlanImage;   // the flight-plan manager's navigation plan image

constexpr size_t kWaypointRefSize = 21;
constexpr size_t kTransitionPieces = 5;

// Present position and motion for the first leg and for direct-to turns (16 bytes, packed).
struct QOR_PACKED PathPosition {
    Semicircle latitude;
    Semicircle longitude;
    int32_t valid;            // the GPS record's position-valid word (not read by the path engine)
    uint16_t groundSpeed;     // tenths of a knot
    uint16_t trueTrack;       // tenths of a degree
};
static_assert(sizeof(PathPosition) == 16);
static_assert(offsetof(PathPosition, groundSpeed) == 12);
static_assert(offsetof(PathPosition, trueTrack) == 14);

// One piece of a transition, a turn arc or a straight piece (87 bytes, packed). Points are
// WaypointRef records (type, identifier, database key, latitude, longitude).
struct QOR_PACKED PathSegment {
    uint8_t endPoint[kWaypointRefSize];
    uint8_t startPoint[kWaypointRefSize];
    uint32_t turnFlags;       // bits 0-1: turn direction (0 none, 1 left, 2 right)
    uint16_t builtFlags;      // bit 0: built by a direct-to, intercept or hold construction
    int16_t endCourse;        // true, tenths of a degree
    uint8_t centre[kWaypointRefSize];
    float length;             // nm
    float radius;             // nm, 0 where no turn is flown
    int16_t turnAngle;        // tenths of a degree
    int16_t anticipation;     // hundredths of a nm
    int32_t connection;       // 10 turn arc, 11 straight piece
};
static_assert(sizeof(PathSegment) == 87);
static_assert(offsetof(PathSegment, turnFlags) == 42);
static_assert(offsetof(PathSegment, endCourse) == 48);
static_assert(offsetof(PathSegment, centre) == 50);
static_assert(offsetof(PathSegment, length) == 71);
static_assert(offsetof(PathSegment, connection) == 83);

enum TransitionKind : int32_t {
    TRANSITION_OVER = 0,
    TRANSITION_FLYBY = 1,
    TRANSITION_STEEP = 2,
    TRANSITION_DTO = 3,
    TRANSITION_ENTRY = 4,
    TRANSITION_HOLD = 5,
    TRANSITION_PTURN = 6,
    TRANSITION_CFDTO = 7,
    TRANSITION_COND = 8,
    TRANSITION_ALT = 9,
    TRANSITION_MAN = 10,
    TRANSITION_END = 11,
    TRANSITION_PTKEND = 12,
    TRANSITION_DISCO = 13,
    TRANSITION_PNAV = 14,
    TRANSITION_OBS = 15,
};

// The transition at one end of a leg (446 bytes, packed). Written only by the path builder; the
// flight-plan manager clears both records of a leg when it builds the leg and copies them with it.
struct QOR_PACKED LegTransition {
    uint8_t pieceCount;                           // 0 to 5
    PathSegment pieces[kTransitionPieces];
    int32_t guidanceFlag;
    int32_t kind;                                 // TransitionKind
    uint16_t bank;                                // tenths of a degree
};
static_assert(sizeof(LegTransition) == 446);
static_assert(offsetof(LegTransition, pieces) == 1);
static_assert(offsetof(LegTransition, guidanceFlag) == 436);
static_assert(offsetof(LegTransition, kind) == 440);
static_assert(offsetof(LegTransition, bank) == 444);
// Read by the flight-plan manager: the turn direction of the entry's first piece (bits 0-1 of the
// word at byte 43) and the two hold courses of an exit racetrack (pieces 1 and 3).
static_assert(offsetof(LegTransition, pieces) + offsetof(PathSegment, turnFlags) == 43);
static_assert(offsetof(LegTransition, pieces) + sizeof(PathSegment) + offsetof(PathSegment, endCourse) == 136);
static_assert(offsetof(LegTransition, pieces) + 3 * sizeof(PathSegment) + offsetof(PathSegment, endCourse) == 310);

// Fills the two transitions of every leg of the image.
void BuildPathDef(NavPlanImage* image, const PathPosition* position);
