#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exec_fixture.h"
#include "g2_proc.h"
#include "g2_timer.h"
#include "hostclock.h"
#include "hosttask.h"
#include "os.h"
#include "sig_ids.h"
#include "sig_payload.h"
#include "stopped_wait.h"
#include "task_ids.h"

namespace {

// A small process on task crc: state 1 handles everything except signal 1200, which it saves
// while in state 1; signal 1201 moves it to state 2, where 1200 is consumed. TMR 1300 is its timer.
// The numbers lie beyond the unit's own, so that none of them carries a payload.
constexpr int32_t kSaved = 1200, kGo = 1201, kTimer = 1300, kUnknown = 1202;
std::vector<int32_t> g_handled;

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    (void)record;
    switch (self.state) {
    case 1:
        if (signal == kSaved) return G2_SAVED;
        if (signal == kUnknown) return G2_DISCARDED;
        if (signal == kGo) self.state = 2;
        g_handled.push_back(signal);
        return G2_CONSUMED;
    case 2:
        g_handled.push_back(signal);
        return G2_CONSUMED;
    }
    return G2_DISCARDED;
}

const int32_t kTimers[] = {kTimer};
const G2ProcessDef kDef{TASK_CRC, 1, kTimers, 1, dispatch, nullptr};

class G2ProcTest : public ExecTest {
protected:
    ReportRecorder reports;
    TimerHandle timers[1];
    G2Process p{&kDef, timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

    void SetUp() override
    {
        ExecTest::SetUp();
        g_handled.clear();
        ASSERT_EQ(osQueueCreate("crc", taskQueueIndex(TASK_CRC), 200, OS_FIXED_SIZE, 1, OS_PRIORITY), OS_SUCCESS);
    }
    void TearDown() override
    {
        g2pDiscardSaveList(p);
        ExecTest::TearDown();
    }
    void send(int32_t signal, uint16_t instance = 0, int32_t sequence = 0)
    {
        // Every signal the tests send is as long as a whole timer request, so a timer signal
        // carries the sequence where the timer check reads it.
        uint8_t* r = g2s_alloc(sizeof(TimerRequest));
        writeLeS32(r + kTimerSequenceOffset, sequence);
        g2s_output(signal, 0, makePid(TASK_CRC, instance), r);
    }
    void drain()
    {
        while (g2pStep(p, OS_NO_SUSPEND)) {
        }
    }
};

TEST_F(G2ProcTest, InitCreatesInstanceOneAndQueuesInit)
{
    Pid pid = g2pInit(p);
    EXPECT_EQ(pid, makePid(TASK_CRC, 1));
    EXPECT_EQ(p.state, 1);
    EXPECT_EQ(p.active, 1);
    drain();
    EXPECT_EQ(g_handled, std::vector<int32_t>{SIG_INIT});
}

// The process tests and the fuzz targets step processes on their own thread: the relinquish after
// each signal taken must not hand that thread's processor to other programs, or a busy core costs
// a time slice per signal (minutes for a flight of the closed-loop tests).
TEST_F(G2ProcTest, SteppingOnTheCallersThreadGivesTheProcessorToNoOne)
{
    const uint64_t before = hostYieldCount();
    g2pInit(p);
    send(kSaved);
    send(kGo);
    drain();
    EXPECT_EQ(g_handled, (std::vector<int32_t>{SIG_INIT, kGo, kSaved})) << "every signal was taken";
    EXPECT_EQ(hostYieldCount() - before, 0u) << "yields while stepping the signals";
}

TEST_F(G2ProcTest, SecondCreateWhileActiveSendsNothing)
{
    g2pInit(p);
    EXPECT_EQ(g2pCreate(p, 0), 0);
    uint32_t count = 0;
    char name[8];
    osQueueInfo(name, taskQueueIndex(TASK_CRC), &count);
    EXPECT_EQ(count, 1u) << "only the first SIG_INIT";
}

TEST_F(G2ProcTest, InstanceCounterSkipsZeroAfter65535)
{
    g2pInit(p);
    drain();
    std::vector<uint16_t> seen;
    p.instance = 65534;
    for (int i = 0; i < 3; ++i) {
        g2pStop(p, nullptr);
        g2pCreate(p, 0);
        seen.push_back(p.instance);
        drain();
    }
    EXPECT_EQ(seen, (std::vector<uint16_t>{65535, 1, 2}));
}

// A process stopping its instance while another thread claims one, when the power-off stop ends
// its wait for the process semaphore: the instance is left as the claim makes it.
TEST_F(G2ProcTest, EndingAnInstanceWhoseWaitAStopEndedLeavesIt)
{
    g2pInit(p);
    drain();
    const int32_t slot = p.semaphore;
    runWhileHeldAndStopping([slot] { return osSemaphoreObtain(slot, -1, nullptr); },
                            [slot] { osSemaphoreRelease(slot, nullptr); }, [this] { g2pStop(p, nullptr); });
    EXPECT_EQ(p.active, 1) << "the instance ended without the semaphore";
    EXPECT_EQ(p.state, 1);
}

TEST_F(G2ProcTest, RecordsForAnotherInstanceAreDroppedWithCode113)
{
    g2pInit(p);
    drain();
    send(kGo, 5);   // instance 1 is current
    send(kGo, 1);
    drain();
    EXPECT_EQ(g_handled, (std::vector<int32_t>{SIG_INIT, kGo}));
    ASSERT_EQ(reports.countCode("F071"), 1u);
    EXPECT_TRUE(reports.anyTextContains("[0x190000] ERROR 0x71 : (G2I_SWITCH_CTX) lins = 0x5"));
}

// A record shorter than its signal's payload never reaches a transition: the loop reports it with
// code 114 and frees it; at its full length it is dispatched. A timer signal without its sequence
// number is dropped by the timer check.
TEST_F(G2ProcTest, ARecordShorterThanItsSignalsPayloadIsReportedAndNotDispatched)
{
    g2pInit(p);
    drain();
    timers[0] = TimerHandle{1, 0};
    struct Case {
        const char* name;
        int32_t signal;
        size_t payload;
        bool dispatched;
    } cases[] = {
        {"start-up end, no byte", SIG_SYSTEM_READY, 0, false},
        {"start-up end, its byte", SIG_SYSTEM_READY, 1, true},
        {"suspend state, one byte", SIG_SUSPEND_STATE, 1, false},
        {"suspend state, its word", SIG_SUSPEND_STATE, 4, true},
        {"CDI scale, a byte short", SIG_CDI_SCALE, signalPayloadSize(SIG_CDI_SCALE) - 1, false},
        {"CDI scale, whole", SIG_CDI_SCALE, signalPayloadSize(SIG_CDI_SCALE), true},
        {"a plan image, a word only", SIG_NAV_PLAN, 4, false},
        {"no payload read", kGo, 0, true},
        {"timer, bare header", kTimer, 0, false},
    };
    for (const Case& c : cases) {
        g_handled.clear();
        reports.clear();
        uint8_t* r = g2s_alloc(kSignalHeaderSize + c.payload);
        ASSERT_NE(r, nullptr);
        g2s_output(c.signal, 0, makePid(TASK_CRC, 0), r);
        drain();
        EXPECT_EQ(g_handled.size(), c.dispatched ? 1u : 0u) << c.name;
        const bool reported = !c.dispatched && c.signal != kTimer;
        EXPECT_EQ(reports.countCode("F072"), reported ? 1u : 0u) << c.name;
        if (reported) {
            EXPECT_TRUE(reports.anyTextContains("ERROR 0x72 : (G2I_SHORT_RECORD) signal = ")) << c.name;
        }
    }
    EXPECT_EQ(timers[0].armed, 1) << "a timer signal without its sequence number";
}

TEST_F(G2ProcTest, TimerCheckAcceptsOnlyTheArmedSequenceAndIsSilent)
{
    g2pInit(p);
    drain();
    timers[0] = TimerHandle{1, 42};
    send(kTimer, 0, 41);   // stale sequence
    send(kTimer, 9, 42);   // another instance: dropped without a report
    send(kTimer, 0, 42);   // accepted, disarms
    send(kTimer, 0, 42);   // handle disarmed now
    drain();
    EXPECT_EQ(g_handled, (std::vector<int32_t>{SIG_INIT, kTimer}));
    EXPECT_EQ(timers[0].armed, 0);
    EXPECT_TRUE(reports.all().empty());
}

TEST_F(G2ProcTest, SavedSignalsReplayOldestFirstAfterTheNextTransition)
{
    g2pInit(p);
    drain();
    send(kSaved, 0, 1);
    send(kSaved, 0, 2);
    send(kUnknown);   // discarded: no replay
    drain();
    EXPECT_EQ(g_handled, std::vector<int32_t>{SIG_INIT});
    ASSERT_NE(p.saveHead, nullptr);
    send(kGo);   // state 2 consumes the saved ones, oldest first
    drain();
    EXPECT_EQ(g_handled, (std::vector<int32_t>{SIG_INIT, kGo, kSaved, kSaved}));
    EXPECT_EQ(p.saveHead, nullptr);
}

TEST_F(G2ProcTest, SavedTimerSignalIsReArmedSoTheReplayPassesTheCheck)
{
    static const G2ProcessDef saveTimer{TASK_CRC, 1, kTimers, 1,
                                        [](G2Process& self, uint8_t*, int32_t signal) -> G2Outcome {
                                            if (self.state == 1 && signal == kTimer) return G2_SAVED;
                                            if (signal == kGo) self.state = 2;
                                            g_handled.push_back(signal);
                                            return G2_CONSUMED;
                                        },
                                        nullptr};
    p.def = &saveTimer;
    g2pInit(p);
    drain();
    timers[0] = TimerHandle{1, 7};
    send(kTimer, 0, 7);
    drain();
    EXPECT_EQ(timers[0].armed, 1);
    send(kGo);
    drain();
    EXPECT_EQ(g_handled, (std::vector<int32_t>{SIG_INIT, kGo, kTimer}));
}

TEST_F(G2ProcTest, SelfSyncTokenWithTheCurrentNumber)
{
    g2pInit(p);
    drain();
    g2pSelfSync(p);
    g2pSelfSync(p);
    QueueWord w1 = 0, w2 = 0;
    ASSERT_EQ(osQueueReceive(taskQueueIndex(TASK_CRC), 1, &w1, OS_NO_SUSPEND), OS_SUCCESS);
    ASSERT_EQ(osQueueReceive(taskQueueIndex(TASK_CRC), 1, &w2, OS_NO_SUSPEND), OS_SUCCESS);
    auto* r1 = reinterpret_cast<uint8_t*>(w1);
    auto* r2 = reinterpret_cast<uint8_t*>(w2);
    EXPECT_FALSE(g2pIsOwnSyncToken(p, r1));
    EXPECT_TRUE(g2pIsOwnSyncToken(p, r2));
    EXPECT_EQ(signalNumber(r2), SIG_SELF_SYNC);
    g2s_free(r1);
    g2s_free(r2);
}

TEST_F(G2ProcTest, ArmAndCancelTimerGoThroughTheTimerService)
{
    ASSERT_TRUE(createTimerQueue());
    g2pInit(p);
    drain();
    // ADVANCE moves the clock and lets the timer service post what is due; RUN lets the process
    // take its queue and then marks the point with kRan.
    enum Op { ARM, CANCEL, ADVANCE, RUN };
    struct Step {
        Op op;
        int32_t value;   // ARM, CANCEL: the signal; ADVANCE: milliseconds
    };
    constexpr int32_t kRan = -1;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int32_t> handled;   // after SIG_INIT
        int32_t armed;                  // the handle at the end
    } cases[] = {
        {"comes back after its period",
         {{ARM, kTimer}, {ADVANCE, 99}, {RUN, 0}, {ADVANCE, 1}, {RUN, 0}},
         {kRan, kTimer, kRan},
         0},
        {"stays armed until it comes back", {{ARM, kTimer}, {ADVANCE, 99}, {RUN, 0}}, {kRan}, 1},
        {"re-arming replaces the running timer",
         {{ARM, kTimer}, {ADVANCE, 50}, {ARM, kTimer}, {ADVANCE, 50}, {RUN, 0}, {ADVANCE, 50}, {RUN, 0}},
         {kRan, kTimer, kRan},
         0},
        {"cancel stops a running timer", {{ARM, kTimer}, {CANCEL, kTimer}, {ADVANCE, 100}, {RUN, 0}}, {kRan}, 0},
        {"cancel drops a timer signal already queued",
         {{ARM, kTimer}, {ADVANCE, 100}, {CANCEL, kTimer}, {RUN, 0}},
         {kRan},
         0},
        {"a signal that is not one of the process's timers arms nothing",
         {{ARM, kGo}, {ADVANCE, 100}, {RUN, 0}},
         {kRan},
         0},
    };
    for (const Case& c : cases) {
        g2pStop(p, nullptr);
        g2tDiscardPending();
        while (g2tTimerPass(false)) {
        }
        g2pCreate(p, 0);
        drain();
        g_handled.clear();
        for (const Step& s : c.steps) {
            switch (s.op) {
            case ARM: g2pArmTimer(p, s.value, 100); break;
            case CANCEL: g2pCancelTimer(p, s.value); break;
            case ADVANCE:
                clockAdvance(static_cast<uint32_t>(s.value));
                while (g2tTimerPass(false)) {
                }
                break;
            case RUN:
                drain();
                g_handled.push_back(kRan);
                break;
            }
        }
        EXPECT_EQ(g_handled, c.handled) << c.name;
        EXPECT_EQ(timers[0].armed, c.armed) << c.name;
    }
    EXPECT_TRUE(reports.all().empty());
}

// A process that re-arms its timer for 100 ms on every signal it handles, after its transition
// has run for g_workMs (the manual clock moves meanwhile).
uint32_t g_workMs = 0;

G2Outcome rearmDispatch(G2Process& self, uint8_t*, int32_t)
{
    clockAdvance(g_workMs);
    g2pArmTimer(self, kTimer, 100);
    return G2_CONSUMED;
}

const G2ProcessDef kRearmDef{TASK_CRC, 1, kTimers, 1, rearmDispatch, nullptr};

// A timer armed in a transition counts from the tick of the event the transition handles: the
// due tick of the timer that came (so a timer re-armed each time keeps its period, however late
// its process takes it), or the tick another signal was taken; not when the transition began more
// than 20 ms after that, and never from a tick already past when nothing handles an event.
TEST_F(G2ProcTest, ATimerArmedInATransitionCountsFromTheEventsTick)
{
    ASSERT_TRUE(createTimerQueue());
    G2Process rearming{&kRearmDef, timers, 0, 0, 0, 0, nullptr, nullptr, -1, 0};
    g2pInit(rearming);
    while (g2pStep(rearming, OS_NO_SUSPEND)) {
    }
    struct Case {
        const char* name;
        bool byTimer;      // the event: the timer coming back, or another signal
        uint32_t lateMs;   // how long after the timer's due tick the process takes it
        uint32_t workMs;   // how long the transition runs before it arms
        bool fromEvent;    // counted from the event's tick, else from the tick of the arming
    } cases[] = {
        {"a timer taken at its due tick", true, 0, 0, true},
        {"a timer taken 7 ms late keeps its period", true, 7, 0, true},
        {"a timer taken late and armed later in the transition", true, 12, 8, true},
        {"a timer taken 50 ms late does not come back at once", true, 50, 0, false},
        {"a timer armed 25 ms into the transition", true, 0, 25, false},
        {"another signal, armed 15 ms into its transition", false, 0, 15, true},
        {"another signal, armed 30 ms into its transition", false, 0, 30, false},
    };
    auto pump = [] {
        while (g2tTimerPass(false)) {
        }
    };
    for (const Case& c : cases) {
        g2tDiscardPending();
        pump();
        g_workMs = 0;
        uint32_t eventTick = osGetTicks();
        if (c.byTimer) {
            g2pArmTimer(rearming, kTimer, 100);   // outside a transition: from the clock's tick
            pump();
            uint32_t due = 0;
            ASSERT_TRUE(g2tEarliestDue(&due)) << c.name;
            EXPECT_EQ(due, eventTick + 100) << c.name;
            eventTick = due;
            clockAdvance(100 + c.lateMs);
            pump();   // the timer comes back to the process's queue
        } else {
            g2sOutputWord(kGo, 0, rearming.pid, 0);
        }
        g_workMs = c.workMs;
        ASSERT_TRUE(g2pStep(rearming, OS_NO_SUSPEND)) << c.name;
        pump();
        uint32_t due = 0;
        ASSERT_TRUE(g2tEarliestDue(&due)) << c.name;
        EXPECT_EQ(due, (c.fromEvent ? eventTick : osGetTicks()) + 100) << c.name;
    }
    g_workMs = 0;
    g2pDiscardSaveList(rearming);
}

// What reached the sink last, copied (the event's texts live only during the call).
struct SeenReport {
    int level;
    std::string code;
    std::string source;
    int line;
    std::string text;
};
SeenReport g_seen;

TEST(G2Report, UnexpectedAnswerFromTheCallersFileAndLine)
{
    struct Case {
        const char* name;
        Pid self;
        long value;
        const char* text;
    } cases[] = {
        {"small value", makePid(TASK_KEY, 1), 7, "[0x30001] ERROR 0x1e : Unexpected ANSWER.0x7"},
        {"negative value as the unit's word", makePid(TASK_STARTU, 2), -1,
         "[0x10002] ERROR 0x1e : Unexpected ANSWER.0xffffffff"},
    };
    const ReportSink previous = setReportSink([](const ReportEvent& e) {
        g_seen = SeenReport{e.level, e.code, e.source ? e.source : "", e.line, e.text ? e.text : ""};
    });
    for (const Case& c : cases) {
        g_seen = SeenReport{};
        const int line = __LINE__ + 1;
        g2pReportUnexpectedAnswer(c.self, c.value);
        EXPECT_EQ(g_seen.level, REPORT_SDL) << c.name;
        EXPECT_EQ(g_seen.code, "F01E") << c.name;
        EXPECT_NE(g_seen.text.find(c.text), std::string::npos) << c.name << ": " << g_seen.text;
        EXPECT_EQ(g_seen.source, __FILE__) << c.name;
        EXPECT_EQ(g_seen.line, line) << c.name;
    }
    setReportSink(previous);
}

}  // namespace
