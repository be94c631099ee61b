// The payload table of the process loop's length check against the records the senders build.
#include "sig_payload.h"

#include <gtest/gtest.h>

#include <set>

#include "FrmToNxt.h"
#include "g2_sig.h"
#include "gps.h"
#include "msg.h"
#include "navrecords.h"
#include "p_key.h"
#include "p_navexe.h"
#include "p_startu.h"
#include "p_ui_mai.h"
#include "vn47.h"
#include "pathdef.h"
#include "radio_area.h"
#include "waypoint_ref.h"

namespace {

// Records with the header inside their structure.
static_assert(signalPayloadSize(SIG_POST_MESSAGE) == sizeof(MessagePost) - kSignalHeaderSize);
// Checked while this file compiles, so a record that changes size without its table entry stops
// the build. The table counts only the bytes after the header, hence the subtraction for
// structures that contain it.
static_assert(signalPayloadSize(SIG_PAGE_CHANGED) == sizeof(PageChanged) - kSignalHeaderSize);
static_assert(signalPayloadSize(SIG_SOFTKEY) == sizeof(SoftkeyRequest) - kSignalHeaderSize);
static_assert(signalPayloadSize(SIG_MSG_BANNER) == sizeof(MessageBanner) - kSignalHeaderSize);
static_assert(signalPayloadSize(SIG_KEY_PAIR) == sizeof(KeyPair) - kSignalHeaderSize);
static_assert(signalPayloadSize(SIG_KEY_TO_STARTU_52) == sizeof(StartupNotice) - kSignalHeaderSize);
static_assert(signalPayloadSize(SIG_PAGE_TITLE) == sizeof(PageTitle) - kSignalHeaderSize);
static_assert(signalPayloadSize(SIG_DB_NOT_CURRENT) == sizeof(DbNotCurrent) - kSignalHeaderSize);
static_assert(signalPayloadSize(SIG_VOR_AUDIO_LEVEL) == sizeof(VorAudioLevelMsg) - kSignalHeaderSize);
static_assert(signalPayloadSize(SIG_COM_AUDIO_CONTROL) == sizeof(ComAudioControlMsg) - kSignalHeaderSize);
static_assert(signalPayloadSize(SIG_MAPCOM_SENTENCE) == sizeof(MapComSentenceMsg) - kSignalHeaderSize);
static_assert(signalPayloadSize(SIG_NAV_PLAN) == sizeof(NavPlanMsg) - kSignalHeaderSize);
static_assert(signalPayloadSize(SIG_ACTIVE_LEGS) == sizeof(ActiveLegsMsg) - kSignalHeaderSize);
// Payload structures after the header.
static_assert(signalPayloadSize(SIG_GPS_DATA) == sizeof(GpsData));
static_assert(signalPayloadSize(SIG_CDI_SCALE) == sizeof(CdiScaleMsg));
static_assert(signalPayloadSize(SIG_FROM_TO_NEXT) == sizeof(FromToNextMsg));
static_assert(signalPayloadSize(SIG_DESTINATION_DATA) == sizeof(DestinationData));
static_assert(signalPayloadSize(SIG_LEG_SEQUENCE) == sizeof(LegSequenceMsg));
// Shares LegSequenceMsg with SIG_LEG_SEQUENCE, so a change to that structure has to reach both
// table entries.
static_assert(signalPayloadSize(SIG_FROM_TO) == sizeof(LegSequenceMsg));
// No single structure is named for this payload or the next one: the sizes of the parts are added,
// which leaves out any padding a structure around them could have.
static_assert(signalPayloadSize(SIG_SHOW_WAYPOINT) == sizeof(WaypointRef) + 4);
static_assert(signalPayloadSize(SIG_MAP_ASSIST) == 4 + sizeof(WaypointRef) + 1);

TEST(SignalPayloads, EachSignalOnceAndNoTimerSignal)
{
    std::set<int32_t> seen;
    for (const SignalPayload& p : kSignalPayloads) {
        // insert() returns false in `second` when the signal is already in the set, which is how a
        // repeated entry shows.
        EXPECT_TRUE(seen.insert(p.signal).second) << "signal " << p.signal << " listed twice";
        // The lookup gives 0 for the timer signals below, so an entry of 0 bytes could not be told
        // from a signal that has no payload.
        EXPECT_GT(p.bytes, 0u) << "signal " << p.signal;
    }
    for (int32_t timer : {TMR_STARTU_79, TMR_NAVMAP_REDRAW, TMR_POSITI_STEP, TMR_ALTITU_CYCLE, TMR_PAN_REFRESH})
        EXPECT_EQ(signalPayloadSize(timer), 0u) << "timer " << timer << ": its record is a timer request";
}

}  // namespace
