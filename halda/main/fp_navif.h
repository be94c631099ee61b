// The flight-plan manager's side of the navigation plan exchanges: the navigation executive takes
// the active flight's navigation plan (GetNavPlanImage), sequences its active leg
// (SequenceActiveLeg) and hands back the legs it refined (PutNavLegs); the map and the output
// links keep their own copies current (SyncNavPlanImage). All are keyed on the revision byte of
// the image header and the change stamp of each leg: an image of an older revision is stale and
// refused. Also the baro-correction reminder (message 56) raised when an altitude-terminated leg
// is near while the altimeter setting is the pilot's own.
//
// Threads: every operation locks ACT for its whole run (SequenceActiveLeg also MOD, after ACT) on
// its caller's thread; CheckBaroReminder runs under the caller's lock of the flight it is given.
// When a stop (power-off) ends the wait for a lock, nothing changes: the image stays as it was and
// the results are 0. The reminder time is an atomic.
#pragma once

#include <cstdint>

#include "fp.h"
#include "navrecords.h"
#include "pathdef.h"

// Copies ACT's current header and its leg-count legs into the image (legs beyond the count are
// left as they were) and advances the revision counter.
void GetNavPlanImage(NavPlanImage* image);
// 0 for a stale image; otherwise advances the active leg by one in the image and in ACT (and in
// MOD when it follows) and returns 1.
int32_t SequenceActiveLeg(NavPlanImage* image);
// 0 for a stale image; otherwise copies every leg below the image's leg count whose change stamp
// differs into ACT's current buffer and returns 1.
int32_t PutNavLegs(const NavPlanImage* image);
// 2 when the image was of another revision (header and legs copied whole), 1 when the active leg
// or the header word at byte 56 changed (legs with a new stamp copied too), else 0.
uint8_t SyncNavPlanImage(NavPlanImage* image);

// The baro-correction reminder.
constexpr uint32_t kBaroReminderQuietMs = 1800000;
// The pilot dealt with the message: no reminder for 30 minutes.
void ResetBaroReminder();
// Back to "never reset" (the manager's start).
void ClearBaroReminder();
// With the pilot's altimeter setting (source 4) in use and no reset within 30 minutes: posts
// message 56 when the active navigation leg or one of the three after it ends at an altitude.
void CheckBaroReminder(FlightRecord* flight);
// The manager's copy of the altitude record (shared item 14, destination 40).
AltitudeData& FpAltitudeCopy();

// ---- queries for the pages and outputs --------------------------------------------------------
// The destination's waypoint types this answers for (the low byte of its type).
constexpr uint8_t kDestinationAirport = 2;
constexpr uint8_t kDestinationUser = 30;
// When ACT's destination slot holds a destination in the database: its latitude and longitude
// (semicircles) and elevation (ft) from the airport record and its facts, or from the user
// waypoint record; 1. Otherwise 0 and the outputs untouched. Locks ACT.
int32_t GetDestinationElevation(int32_t* latitude, int32_t* longitude, int32_t* elevation);
// 1 when ACT's current plan flies an approach of the ILS or localizer family (type 4 or 5).
int32_t IsApproachIlsOrLoc();
