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

// ---- the navigation plan image -----------------------------------------------------------------
// The flight-plan manager's navigation legs, copied whole between processes and read by offset by
// the path engine, the guidance, the navigation executive, the map and the plan pages.

enum NavLegType : int32_t {
    LEG_AF = 0, LEG_CA = 1, LEG_CF = 2, LEG_DF = 3, LEG_FM = 4, LEG_HA = 5, LEG_HF = 6, LEG_HM = 7,
    LEG_IF = 8, LEG_PI = 9, LEG_RF = 10, LEG_TF = 11, LEG_VA = 12, LEG_VM = 13, LEG_DSC = 14,
    LEG_CD = 15, LEG_CI = 16, LEG_CR = 17, LEG_FA = 18, LEG_FC = 19, LEG_FD = 20, LEG_VD = 21,
    LEG_VI = 22, LEG_VR = 23, LEG_BK = 24, LEG_OB = 25,
};

enum NavLegPhase : int32_t {
    PHASE_NPD = 0, PHASE_DP = 1, PHASE_ENR = 2, PHASE_ARV = 3, PHASE_IMA = 4, PHASE_INA = 5,
    PHASE_MSA = 6, PHASE_APR = 7, PHASE_VTF = 8, PHASE_FNL = 9,
};

// Offsets inside a 21-byte WaypointRef: type (i16), identifier (7), database key (u32),
// latitude and longitude (semicircles).
constexpr size_t kWptType = 0;
constexpr size_t kWptIdent = 2;
constexpr size_t kWptIdentSize = 7;
constexpr size_t kWptKey = 9;
constexpr size_t kWptLatitude = 13;
constexpr size_t kWptLongitude = 17;
// Type words of points the path engine writes: a computed point and a leg end without a fix.
constexpr int16_t kPointComputed = 254;
constexpr int16_t kPointNoFix = 255;

// Bits of a leg's second flag word (NavLeg::flags2) that decide how its end is flown.
constexpr uint16_t kFlags2MissedApproachPoint = 1u << 2;   // the leg ends at the missed approach point
constexpr uint16_t kFlags2FlyOver = 1u << 8;                // the leg's fix is flown over
// Either asks for no fly-by turn at the end of the leg: the path builder ends it OVER, and the
// executive lays no turn there when it lays the leg again.
constexpr uint16_t kFlags2NoFlyBy = kFlags2MissedApproachPoint | kFlags2FlyOver;

// One navigation leg (1,050 bytes, packed).
struct QOR_PACKED NavLeg {
    uint8_t from[kWaypointRefSize];       // from-fix, or the computed start of the leg
    uint8_t to[kWaypointRefSize];         // to-fix, or the computed end
    LegTransition entry;                  // the turn at the start of the leg
    LegTransition exit;                   // the turn at its end
    uint32_t planningSpeed;               // tenths of a knot, 0 unset
    int32_t steeringMode;                 // 0 fix to fix, 1 course, 2 heading, 3 direct
    uint32_t builtFlags;
    uint16_t builtFlags2;
    uint32_t flags;                       // bits 0-1 turn direction (0 none, 1 left, 2 right)
    uint16_t flags2;                      // bit 2 missed approach point, 8 fly-over, 10 altitude valid,
                                          // 14 course shown true
    uint32_t altitude;                    // bits 0-28 value, bit 29 value x 100 (feet)
    uint32_t altitude2;
    uint16_t legLength;                   // hold leg or procedure-turn limit: bit 15 tenths of a
                                          // minute, else hundredths of a nm
    uint16_t course;                      // tenths of a degree, bit 15 true
    int16_t dmeDistance;                  // arc radius, tenths of a nm
    uint16_t radial;                      // end radial of an arc, or end course
    uint8_t navaid[kWaypointRefSize];     // recommended navaid
    uint8_t arcCentre[kWaypointRefSize];  // arc centre flown by the guidance (second reference fix)
    uint16_t procWord1;
    uint16_t procWord2;                   // speed restriction, kt
    uint8_t procByte1;
    uint8_t procByte2;
    int16_t magVar;                       // tenths of a degree, magnetic = true + variation
    int32_t legDistance;                  // hundredths of a nm
    uint8_t vorFrequency;
    uint8_t locFrequency;
    float pathLength;                     // nm, with the entry transition
    int32_t type;                         // NavLegType
    int32_t secondPhase;                  // NavLegPhase read by the path engine and the guidance
    int32_t phase;                        // NavLegPhase read by the executive and the leg drawing
    int32_t built;                        // set when the manager rebuilds the leg, cleared by
                                          // BuildPathDef
    int32_t changeStamp;
};
static_assert(sizeof(NavLeg) == 1050);
// A course word (NavLeg::course): tenths of a degree in the low 15 bits; bit 15 marks a true course.
constexpr uint16_t kCourseTenthsMask = 0x7FFF;
constexpr uint16_t kCourseTrueFlag = 0x8000;
static_assert(offsetof(NavLeg, to) == 21);
static_assert(offsetof(NavLeg, entry) == 42);
static_assert(offsetof(NavLeg, exit) == 488);
static_assert(offsetof(NavLeg, planningSpeed) == 934);
static_assert(offsetof(NavLeg, steeringMode) == 938);
static_assert(offsetof(NavLeg, builtFlags) == 942);
static_assert(offsetof(NavLeg, flags) == 948);
static_assert(offsetof(NavLeg, flags2) == 952);
static_assert(offsetof(NavLeg, altitude) == 954);
static_assert(offsetof(NavLeg, altitude2) == 958);
static_assert(offsetof(NavLeg, legLength) == 962);
static_assert(offsetof(NavLeg, course) == 964);
static_assert(offsetof(NavLeg, dmeDistance) == 966);
static_assert(offsetof(NavLeg, radial) == 968);
static_assert(offsetof(NavLeg, navaid) == 970);
static_assert(offsetof(NavLeg, arcCentre) == 991);
static_assert(offsetof(NavLeg, procWord2) == 1014);
static_assert(offsetof(NavLeg, magVar) == 1018);
static_assert(offsetof(NavLeg, legDistance) == 1020);
static_assert(offsetof(NavLeg, vorFrequency) == 1024);
static_assert(offsetof(NavLeg, pathLength) == 1026);
static_assert(offsetof(NavLeg, type) == 1030);
static_assert(offsetof(NavLeg, secondPhase) == 1034);
static_assert(offsetof(NavLeg, phase) == 1038);
static_assert(offsetof(NavLeg, built) == 1042);
static_assert(offsetof(NavLeg, changeStamp) == 1046);

// The header of a navigation plan image (64 bytes, packed).
struct QOR_PACKED NavPlanHeader {
    uint8_t revision;
    uint8_t origin[kWaypointRefSize];
    uint8_t destination[kWaypointRefSize];
    int32_t approachType;                 // 0 none, 1-3 GPS, 4 ILS, 5 LOC, 6 VOR, 7 other
    uint8_t approachOption;
    uint8_t approachCode[4];
    uint8_t legCount;
    uint8_t approachEndLeg;               // also the leg where a parallel-track offset ends; 0 none
    int16_t activeLeg;                    // -1 none
    int32_t word56;
    int16_t finalApproachLeg;
    int16_t missedApproachLeg;
};
static_assert(sizeof(NavPlanHeader) == 64);
static_assert(offsetof(NavPlanHeader, destination) == 22);
static_assert(offsetof(NavPlanHeader, approachType) == 43);
static_assert(offsetof(NavPlanHeader, approachCode) == 48);
static_assert(offsetof(NavPlanHeader, legCount) == 52);
static_assert(offsetof(NavPlanHeader, approachEndLeg) == 53);
static_assert(offsetof(NavPlanHeader, activeLeg) == 54);
static_assert(offsetof(NavPlanHeader, word56) == 56);
static_assert(offsetof(NavPlanHeader, finalApproachLeg) == 60);
static_assert(offsetof(NavPlanHeader, missedApproachLeg) == 62);

constexpr int32_t kNavPlanLegs = 160;

struct QOR_PACKED NavPlanImage {
    NavPlanHeader header;
    NavLeg legs[kNavPlanLegs];            // leg i at byte 64 + 1050 i
};
static_assert(sizeof(NavPlanImage) == 168064);
static_assert(offsetof(NavPlanImage, legs) == 64);

// Fills the two transitions of every leg of the image (legs 0 to the leg count - 1, at most 160).
void BuildPathDef(NavPlanImage* image, const PathPosition* position);

// ---- steps of the builder, shared with the leg rules (legtrans.h) ---------------------------------
// The entry of the first leg of a plan (its transitions are cleared; rebuilt only when changed).
void BuildFirstLegTransition(NavLeg& leg0, const NavLeg& leg1, const PathPosition& position,
                             int32_t activeLegIndex, int32_t flag);
// The turn at the fix between P and L; P's exit kind is FLYBY or STEEP on entry.
void BuildFlyByTurn(NavLeg& previous, NavLeg& leg);
// Exit kind OVER for a fly-over end (kFlags2NoFlyBy), else FLYBY.
void SetExitTransitionKind(NavLeg& leg);
// Where the previous leg has no fixed end, the leg's start; otherwise the previous leg's end.
void JoinPreviousLegEnd(NavLeg& previous, NavLeg& leg);
// A FLYBY exit becomes OVER with no pieces.
void ClearFlyByExit(NavLeg& previous);
// The course of piece 0 when the transition has no pieces.
void SetExitCourse(uint16_t course, LegTransition& transition);
// The course the leg ends on (an IF leg: the course given).
void LegExitCourse(const NavLeg& leg, uint16_t course, uint16_t& exitCourse);
void IsArcAlignedWithCourse(const NavLeg& leg, uint16_t course, int32_t& result);
void IsStraightAlignedWithCourse(const NavLeg& previous, const NavLeg& leg, uint16_t course, int32_t& result);
// The course a leg starts on (true, tenths of a degree): an arc's tangent at its start radial, a
// procedure turn's outbound course, otherwise the bearing from its start to its end.
int32_t LegStartCourse(const NavLeg& leg);
// Track change (tenths of a degree, absolute) and its direction from P's end onto L.
void LegTrackChange(const NavLeg& previous, const NavLeg& leg, int32_t& direction, int16_t& change);
// The same for two consecutive pieces, B starting where A ends.
void FixTrackChange(const PathSegment& a, const PathSegment& b, int32_t& direction, int16_t& change);
// Makes B the fly-by turn at A's end onto B's course.
void BuildFixTurnArc(uint16_t bank, const PathSegment& a, PathSegment& b, const NavLeg& leg);
// The transitions of one leg L between P and N (by L's leg type).
void BuildLegTransitions(NavLeg& previous, NavLeg& leg, const NavLeg& next, const PathPosition& position,
                         int32_t legIsActive, int32_t nextExists, int32_t approachEndIndex);
