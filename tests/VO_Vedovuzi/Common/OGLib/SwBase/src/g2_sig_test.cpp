/*
 * Sends signals into task queues and takes the records back to check routing, header, payload
 * length and error reports. A queue entry is one word, the pointer to a record, so whoever
 * receives it owns the record and has to free it. The recorder in the fixture gathers the reports
 * raised during a test; tests without an expected failure end by finding it empty.
 */
#include <gtest/gtest.h>

#include "exec_fixture.h"
#include "hosttask.h"
#include "g2_sig.h"
#include "le_bytes.h"
#include "os.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

class G2SigTest : public ExecTest {
protected:
    ReportRecorder reports;
    void createProcessQueue(int32_t task)
    {
        // 200 entries of one word each; the filling tests rely on this depth. A failed ASSERT
        // leaves only this helper, not the calling test.
        ASSERT_EQ(osQueueCreate(kTaskTable[task].name, taskQueueIndex(task), 200, OS_FIXED_SIZE, 1, OS_PRIORITY),
                  OS_SUCCESS);
    }
    uint8_t* receive(int32_t task)
    {
        QueueWord w = 0;
        // Not waiting turns an empty queue into nullptr at once, so a lost record fails the test
        // instead of hanging it.
        if (osQueueReceive(taskQueueIndex(task), 1, &w, OS_NO_SUSPEND) != OS_SUCCESS) return nullptr;
        return reinterpret_cast<uint8_t*>(w);
    }
};

TEST(G2Route, QueueIndexOfAnAddressee)
{
    // The high half of a Pid is the task, and its queue is the task number plus 10: 3 gives 13, 37
    // gives 47. The instance in the low half changes nothing.
    struct Case {
        const char* name;
        Pid receiver;
        int32_t queue;
    } cases[] = {
        {"task 3 instance 0", makePid(TASK_KEY, 0), 13},
        {"task 3 instance 5", makePid(TASK_KEY, 5), 13},
        {"task 37", makePid(TASK_ALTITU, 1), 47},
        {"environment (high half 0)", 0, 90},
        {"negative high half", static_cast<Pid>(0xFFFF0001u), 91},
    };
    for (const Case& c : cases) EXPECT_EQ(g2s_route(c.receiver), c.queue) << c.name;
}

// A record knows its payload's length, whichever way it was made.
TEST_F(G2SigTest, PayloadSizeOfEveryKindOfRecord)
{
    createProcessQueue(TASK_KEY);
    struct Case {
        const char* name;
        void (*send)();
        // Expected length without the 10-byte header: an allocation of 60 leaves 50, while one of
        // 3 must give 0 and not wrap below zero.
        size_t payload;
    } cases[] = {
        {"parameterless", [] { g2s_create_output(SIG_MSG_BANNER_CLEAR, 0, makePid(TASK_KEY, 0)); }, 0},
        {"one byte", [] { g2sOutputByte(SIG_KEY, 0, makePid(TASK_KEY, 0), 7); }, 1},
        {"one word", [] { g2sOutputWord(SIG_PAGE_LOCK, 0, makePid(TASK_KEY, 0), 1); }, 4},
        {"allocated 60", [] { g2s_output(SIG_SOFTKEY, 0, makePid(TASK_KEY, 0), g2s_alloc(60)); }, 50},
        {"allocated below the header", [] { g2s_output(SIG_SOFTKEY, 0, makePid(TASK_KEY, 0), g2s_alloc(3)); }, 0},
    };
    for (const Case& c : cases) {
        c.send();
        uint8_t* got = receive(TASK_KEY);
        ASSERT_NE(got, nullptr) << c.name;
        EXPECT_EQ(g2sPayloadSize(got), c.payload) << c.name;
        g2s_free(got);
    }
    // Freeing null must raise no report, which the next check confirms.
    g2s_free(nullptr);
    EXPECT_TRUE(reports.all().empty());
}

TEST_F(G2SigTest, HeaderIsWrittenAndTheRecordQueued)
{
    createProcessQueue(TASK_KEY);
    // 10 header bytes and one of payload, so rec[10] is the first byte that writing the header
    // must leave alone.
    uint8_t* rec = g2s_alloc(11);
    rec[10] = 0x4C;
    g2s_output(SIG_KEY, makePid(TASK_UI_MAI, 2), makePid(TASK_KEY, 7), rec);
    uint8_t* got = receive(TASK_KEY);
    // The very same pointer comes out: the record is queued, not copied.
    ASSERT_EQ(got, rec);
    EXPECT_EQ(signalSender(got), makePid(TASK_UI_MAI, 2));
    EXPECT_EQ(signalNumber(got), SIG_KEY);
    EXPECT_EQ(signalInstance(got), 7);
    EXPECT_EQ(got[10], 0x4C);
    g2s_free(got);
    EXPECT_TRUE(reports.all().empty());
}

TEST_F(G2SigTest, OneBytePayloadSignalCarriesItsByte)
{
    createProcessQueue(TASK_KEY);
    struct Case {
        const char* name;
        uint8_t value;
    } cases[] = {{"zero", 0}, {"middle", 0x4C}, {"top bit set", 0xFF}};
    for (const Case& c : cases) {
        g2sOutputByte(SIG_SYSTEM_READY, makePid(TASK_UI_MAI, 2), makePid(TASK_KEY, 7), c.value);
        uint8_t* got = receive(TASK_KEY);
        ASSERT_NE(got, nullptr) << c.name;
        EXPECT_EQ(signalSender(got), makePid(TASK_UI_MAI, 2)) << c.name;
        EXPECT_EQ(signalNumber(got), SIG_SYSTEM_READY) << c.name;
        EXPECT_EQ(signalInstance(got), 7) << c.name;
        EXPECT_EQ(got[kSignalPayload], c.value) << c.name;
        g2s_free(got);
    }
    EXPECT_TRUE(reports.all().empty());
}

TEST_F(G2SigTest, WordPayloadSignalCarriesItsWordLittleEndian)
{
    createProcessQueue(TASK_KEY);
    for (int32_t value : {0, 1, -1, 0x12345678, INT32_MIN}) {
        g2sOutputWord(SIG_SYSTEM_READY, makePid(TASK_UI_MAI, 2), makePid(TASK_KEY, 7), value);
        uint8_t* got = receive(TASK_KEY);
        ASSERT_NE(got, nullptr) << value;
        EXPECT_EQ(signalNumber(got), SIG_SYSTEM_READY) << value;
        EXPECT_EQ(signalInstance(got), 7) << value;
        EXPECT_EQ(readLeS32(got + kSignalPayload), value) << value;
        // For 0x12345678 the first payload byte has to be 0x78.
        EXPECT_EQ(got[kSignalPayload], static_cast<uint8_t>(value)) << "low byte first: " << value;
        g2s_free(got);
    }
    EXPECT_TRUE(reports.all().empty());
}

TEST_F(G2SigTest, SendToNoQueueFreesTheRecordAndReports)
{
    g2s_create_output(SIG_INIT, 0, 0);   // routes to queue 90
    g2s_output(SIG_KEY, makePid(TASK_KEY, 1), makePid(TASK_NAVMAP, 1), g2s_alloc(11));   // queue 14 not created
    auto all = reports.all();
    // Nobody receives these records, so the failing send has to free them itself; only the reports
    // are checked here.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].code, "F022");
    EXPECT_EQ(all[0].level, REPORT_ERROR);
    EXPECT_NE(all[0].text.find("(osQueueSend in g2s_create_output) status = 0xffffffed"), std::string::npos)
        << all[0].text;
    EXPECT_EQ(all[1].code, "F024");
    EXPECT_NE(all[1].text.find("[0x30001] ERROR 0x24 : (osQueueSend in g2s_output) status = "), std::string::npos)
        << all[1].text;
}

TEST_F(G2SigTest, QueueFillingUpIsReportedFrom181QueuedRecordsOn)
{
    createProcessQueue(TASK_MSG);
    for (int i = 1; i <= 180; ++i) g2s_create_output(SIG_INIT, 0, makePid(TASK_MSG, 0));
    g2s_output(SIG_KEY, 0, makePid(TASK_MSG, 0), g2s_alloc(11));   // the 181st
    // Exactly one report after 181 sends also shows that the first 180 raised none.
    EXPECT_EQ(reports.countCode("F020"), 1u);
    EXPECT_TRUE(reports.anyTextContains("QFull: RxQue: msg      TxTask:          Count  181 Status = 0x0"));
    for (int i = 182; i <= 200; ++i) g2s_output(SIG_KEY, 0, makePid(TASK_MSG, 0), g2s_alloc(11));
    // Drops the reports of the sends up to 200, so that only those of the overflowing one remain.
    reports.clear();
    g2s_output(SIG_KEY, 0, makePid(TASK_MSG, 0), g2s_alloc(11));   // the 201st does not fit
    auto all = reports.all();
    ASSERT_EQ(all.size(), 2u);
    // The failed send is reported first, then the full queue. The count stays at 200 because the
    // refused record never went in; the status is -46 read as signed.
    EXPECT_EQ(all[0].code, "F024");
    EXPECT_EQ(all[1].code, "F020");
    EXPECT_NE(all[1].text.find("Count  200 Status = 0xffffffd2"), std::string::npos) << all[1].text;
}

TEST_F(G2SigTest, QueueFillingUpNamesTheSendingTask)
{
    createProcessQueue(TASK_MSG);
    // With a current task set, its name fills the TxTask field that stays blank in the test
    // before.
    hostSetCurrentTask("navmap");
    for (int i = 1; i <= 181; ++i) g2s_create_output(SIG_INIT, 0, makePid(TASK_MSG, 0));
    g2s_output(SIG_KEY, 0, makePid(TASK_MSG, 0), g2s_alloc(11));
    EXPECT_TRUE(reports.anyTextContains("QFull: RxQue: msg      TxTask: navmap   Count  182"));
}

TEST(G2Code, ErrorCodeTexts)
{
    // The number follows "F0" in hex, padded to two digits but not cut: 34 is 0x22, while 258 is
    // 0x102 and makes the text one character longer.
    struct Case {
        unsigned number;
        const char* text;
    } cases[] = {{0, "F000"}, {34, "F022"}, {113, "F071"}, {258, "F0102"}};
    for (const Case& c : cases) {
        char buf[16];
        formatErrorCode(buf, sizeof buf, c.number);
        EXPECT_STREQ(buf, c.text) << c.number;
    }
}

}  // namespace
