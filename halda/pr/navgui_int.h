// The guidance process's modules among themselves (see p_navgui.h): the process, its signals and
// its two states (p_navgui.cpp), leg sequencing and the hold entry (navgui_seq.cpp), the guidance
// cycle that builds NavInfoData (navgui_cycle.cpp) and the turn and waypoint announcements
// (navgui_announce.cpp). Everything runs on the guidance task; the names below serve these four
// files only and live in namespace navgui.
#pragma once

#include <cstddef>
#include <cstdint>

#include "g2_proc.h"
#include "g2_sig.h"
#include "gps.h"
#include "navgui_cmd.h"
#include "navrecords.h"
#include "p_navgui.h"
#include "pathdef.h"
#include "pathpoint.h"
#include "seqline.h"
#include "task_ids.h"
#include "turngeom.h"

namespace navgui {

constexpr float kCrossingTolerance = 1.0f;   // nm, passed to every line-crossing test
constexpr size_t kNavRadioSize = 179;        // bytes of the NAV radio record (shared item 2)
constexpr uint16_t kSteeringBank = 250;       // tenths of a degree: the turn of the steering scale
constexpr double kSegmentBackRadians = 0.001454441;   // 5 nm of arc
// Nautical miles per radian of a great circle (60 nm a degree).
constexpr double kNmPerRadian = 3437.7468;
// The sequencing checks: 0 the leg itself, 1-5 the entry transition (1 + segment), 6-10 the exit
// transition (6 + segment); one turn lead for each exit segment before a turn.
constexpr int32_t kChecks = 11;
constexpr int32_t kFirstBeginCheck = 1;
constexpr int32_t kFirstEndCheck = 6;
constexpr int32_t kTurnLeads = 4;
constexpr size_t kTextSize = 42;              // announcement text and lines: 41 characters and a NUL

// ---- angles and units the modules share ---------------------------------------------------------
// Courses and bearings are tenths of a degree: a full circle is 3600 of them. A full circle added
// to a difference of courses keeps it positive before it is wrapped.
constexpr int32_t kFullCircleTenths = 3600;
// 180.0 degrees: added to a course it gives the reciprocal.
constexpr int32_t kReciprocalTenths = 1800;
// 90.0 degrees to the right (+900) and to the left (+2700, a full circle less 90.0) of a course.
constexpr int32_t kQuarterRightTenths = 900;
constexpr int32_t kQuarterLeftTenths = 2700;
// A course within 15.0 degrees of the present track (difference below 150 or above 3450) is
// already being flown: no turn is steered or announced for it.
constexpr int32_t kOnTrackTenths = 150;
// Ground speeds are tenths of a knot: one nm a second is 36,000 of them.
constexpr double kTenthKnotsPerNmPerSecond = 36000.0;
// Anticipation distances and leg lengths of a NavLeg are hundredths of a nm.
constexpr double kHundredthsPerNm = 100.0;
// Times of day: seconds of a minute, an hour, a day; 30 s added before truncating to the minute
// rounds to the nearest minute.
constexpr int32_t kMinuteSeconds = 60;
constexpr int32_t kHourSeconds = 3600;
constexpr int32_t kDaySeconds = 86400;
constexpr int32_t kRoundToMinuteSeconds = 30;

// Values of the waypoint annunciator (the discrete output kDiscreteWaypointLamp).
constexpr int16_t kLampOff = 0;
constexpr int16_t kLampTurnNow = 1;
constexpr int16_t kLampTurnAhead = 2;

using CheckLine = NavguiCheckLine;
using SequenceCheck = NavguiSequenceCheck;
static_assert(kChecks == kNavguiChecks);

struct TurnLeadArc {
    int32_t direction;
    uint8_t centre[kWaypointRefSize];
    float radius;
    SequenceLine start;
};

struct NavguiVariables {
    PathPosition position;         // the present position as guidance uses it
    NavLeg active;                 // working copies
    NavLeg next;
    NavLeg empty;
    LegSequenceMsg sequence;
    SequenceCheck checks[kChecks];
    TurnLeadArc leads[kTurnLeads];
    int32_t mode;
    int32_t previousMode;
    int32_t suspendPending;
    int32_t sequenced;
    int32_t inhibit;
    DestinationData destination;
    uint32_t smoothedSpeed;        // tenths of a knot
    int32_t obsInput;
    int32_t altitudeFetched;
    int32_t altitudeFt;
    int32_t watchdog;
    int16_t variationHere;         // whole degrees, west positive
    int16_t variationTo;
    int32_t holdCircuit;
    int32_t altitudeWait;
    int32_t turnLeadActive;
    uint16_t finalCourse;
    int32_t vorBearing;
    int32_t nextLegExists;
    float bearingDegrees;          // to the to-waypoint, for the announcements
    float distanceNm;
    // Announcements.
    uint8_t announceMessage;
    int32_t raised;
    int32_t now;
    int32_t nowOver;               // the "now" step has ended; what it left up waits for a clear
    int32_t pending;
    // A direct-to was just sequenced past: the plan is to come again, on from its fix, with the
    // leg turned onto (its type and fix) as its active leg. Until that plan, or the turn's end.
    struct DirectToEnd {
        int32_t awaited;
        int32_t type;
        Semicircle latitude;
        Semicircle longitude;
    } directToEnd;
    int32_t holdAnnounced;
    int32_t holdOrTurn;
    float storedX;
    float storedD;
    int32_t captureWindow;
    int32_t captureCourse;
    int32_t nowCounter;
    int32_t lamp;
    char text[kTextSize];
    char line2[kTextSize];
    char line3[kTextSize];
    struct Advisory {
        int32_t direction;
        int32_t symbol;
        uint16_t magneticCourse;   // bit 15: shown as true
        uint16_t trueCourse;
    } advisory, saved;
};


// The guidance task's records (p_navgui.cpp).
extern NavguiVariables g_vars;
extern NavPlanImage g_plan;
extern NavInfoData g_info;
extern NavInfoData g_infoShared;
extern GpsData g_gps;
extern AltitudeData g_altitude;
extern uint8_t g_navRadio[kNavRadioSize];

// ---- access to legs, transitions and courses -------------------------------------------------------
inline Pid navexePid() { return makePid(TASK_NAVEXE, 0); }

inline const PathSegment& piece(const LegTransition& t, int32_t i)
{
    return t.pieces[i < 0 ? 0 : (i >= static_cast<int32_t>(kTransitionPieces) ? kTransitionPieces - 1 : i)];
}
inline PathSegment& piece(LegTransition& t, int32_t i)
{
    return t.pieces[i < 0 ? 0 : (i >= static_cast<int32_t>(kTransitionPieces) ? kTransitionPieces - 1 : i)];
}
inline int32_t pieceCount(const LegTransition& t) { return t.pieceCount > kTransitionPieces ? kTransitionPieces : t.pieceCount; }
inline int32_t lastPiece(const LegTransition& t) { return pieceCount(t) > 0 ? pieceCount(t) - 1 : 0; }
inline int32_t legDirection(const NavLeg& leg) { return static_cast<int32_t>(leg.flags & 3u); }
inline uint16_t course(const PathSegment& s) { return static_cast<uint16_t>(Mod3600(s.endCourse)); }
inline int32_t magnetic(int32_t trueCourse, int16_t variation) { return Mod3600(trueCourse + variation * 10 + 3600); }

inline void line(const uint8_t* point, int32_t c, CheckLine& out)
{
    SeqLineCoursePerpendicular(point, static_cast<uint16_t>(Mod3600(c)), out.line);
}

// ---- output (p_navgui.cpp) -------------------------------------------------------------------------
// The sequencing record to the executive (SIG_LEG_SEQUENCE or SIG_FROM_TO); nothing is sent when
// the message cannot be allocated.
void sendSequence(int32_t signal, const G2Process& self);
void sendFromTo(const G2Process& self);

// ---- leg sequencing (navgui_seq.cpp) ---------------------------------------------------------------
bool crossed(const CheckLine& l);
void newPlan(const G2Process& self, const uint8_t* record);
void newLegs(const G2Process& self, const uint8_t* record);
void navguiChooseHoldEntry(const G2Process& self);
bool navguiSequence(const G2Process& self);

// ---- the guidance cycle (navgui_cycle.cpp) -------------------------------------------------------
struct RangeBearing {
    float distance;
    uint16_t trueBearing;
    uint16_t magneticBearing;
    float degrees;
};
RangeBearing navguiRangeBearing(const uint8_t* point, bool atStation = false);
void inhibitSteering();
void cycle(const G2Process& self);

// ---- announcements (navgui_announce.cpp) -----------------------------------------------------------
void navguiSetWaypointLamp(int16_t value);
void post(uint8_t number, uint8_t action, const char* l1, const char* l2 = nullptr, const char* l3 = nullptr);
void navguiPostMessages();
void forceClearAnnouncements();
void navguiNextLegAdvisory(int32_t k);
void navguiAnnounceTiming();
// In a cycle that times no announcement (no position, no active leg): a "now" up still ends after
// its time-out or once its course is captured.
void navguiAnnounceNowRunsOut();

}  // namespace navgui
