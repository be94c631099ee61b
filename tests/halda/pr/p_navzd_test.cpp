// The navzd process on the test thread and the manual clock: its frame every 500 ms, the map's
// range index, and the altimeter read-back passed on to the altitude process (new, repeated,
// renewed after the watchdog, and a display that never answers or stops answering).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "le_bytes.h"
#include "navzd.h"
#include "p_navzd.h"
#include "qorsimdoc.h"
#include "sig_ids.h"
#include "task_ids.h"
#include "ui_process_fixture.h"

namespace {

class NavzdProcessTest : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        navzdLineWriteOnCaller(true);
        simSetDocument(&doc_);
        doc_.SetSink(SimOutput::MapZd, [this](const uint8_t* b, size_t n) { writes_.emplace_back(b, b + n); });
        run({&navzdProc});
    }
    void TearDown() override
    {
        simSetDocument(nullptr);
        navzdLineWriteOnCaller(false);
        UiProcessTest::TearDown();
    }
    // Advances the clock, writing what the process handed to the line.
    void pass(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += 10) {
            advance(10);
            while (navzdLineWriteFrame()) {
            }
        }
    }
    void answer(const std::string& bytes)
    {
        NavZdRxCallback(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    }
    struct Baro {
        float inches;
        int32_t valid;
    };
    std::vector<Baro> baro()
    {
        std::vector<Baro> out;
        for (const Sent& s : drain(TASK_ALTITU)) {
            EXPECT_EQ(s.signal, SIG_DISPLAY_BARO);
            EXPECT_EQ(s.payload.size(), 8u);
            out.push_back({readLeFloat(s.payload.data()), readLeS32(s.payload.data() + 4)});
        }
        return out;
    }
    // The frames written so far (each from STX to ETX, joined), cleared.
    std::vector<std::string> frames()
    {
        std::vector<std::string> out;
        std::string current;
        for (const auto& w : writes_) {
            current.append(w.begin(), w.end());
            if (w.size() == 1 && w[0] == 0x03) {
                out.push_back(current);
                current.clear();
            }
        }
        EXPECT_TRUE(current.empty());
        writes_.clear();
        return out;
    }

    CQORSimulatorDoc doc_{OutputPortSetting{}, OutputPortSetting{}};
    std::vector<std::vector<uint8_t>> writes_;
};

TEST_F(NavzdProcessTest, FramesEvery500MsWithTheMapsRange)
{
    pass(2500);
    std::vector<std::string> f = frames();
    ASSERT_EQ(f.size(), 5u);
    for (const std::string& s : f) {
        EXPECT_EQ(s.front(), '\x02');
        EXPECT_NE(s.find("\rz00000\r"), std::string::npos) << "until the map sends its index";
    }
    EXPECT_NE(f[4].find("\rdA"), std::string::npos) << "the fifth is a slow frame";
    EXPECT_EQ(f[3].find("\rdA"), std::string::npos);
    send(TASK_NAVZD, SIG_ZD_RANGE_INDEX, {9});
    pass(500);
    f = frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].find("z01000\r"), std::string::npos) << "10 nm";
    send(TASK_NAVZD, SIG_ZD_RANGE_INDEX, {200});
    pass(500);
    f = frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].find("z00000\r"), std::string::npos) << "an index past the table";
}

TEST_F(NavzdProcessTest, AnswerPassedOnOnceAndRenewedAfterTheWatchdog)
{
    pass(90);
    answer("\x02r2992\x03");
    pass(10);
    std::vector<Baro> b = baro();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_FLOAT_EQ(b[0].inches, 29.92f);
    EXPECT_EQ(b[0].valid, 1);
    answer("\x02r2992\x03");
    pass(100);
    EXPECT_TRUE(baro().empty()) << "the same setting 100 ms later";
    answer("\x02r3001\x03");
    pass(100);
    b = baro();
    ASSERT_EQ(b.size(), 1u) << "a new setting";
    EXPECT_FLOAT_EQ(b[0].inches, 30.01f);
    pass(1700);   // the watchdog's pass at 2 s finds the display answered: nothing sent
    EXPECT_TRUE(baro().empty());
    answer("\x02r3001\x03");
    pass(100);
    b = baro();
    ASSERT_EQ(b.size(), 1u) << "the first answer after a watchdog pass is passed on again";
    EXPECT_EQ(b[0].valid, 1);
    // The display falls silent: the next pass finds it answered, the one after does not.
    pass(2000);
    EXPECT_TRUE(baro().empty());
    pass(2000);
    b = baro();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].valid, 0);
    pass(2000);
    EXPECT_EQ(baro().size(), 1u) << "every 2 s";
}

TEST_F(NavzdProcessTest, DisplayThatNeverAnswersAndAnswersOutOfRange)
{
    pass(2000);
    std::vector<Baro> b = baro();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].valid, 0);
    EXPECT_FLOAT_EQ(b[0].inches, 0.0f);
    answer("\x02r9999\x03\x02r2600\x03\x02" + std::string(100, '7') + "\x03");
    pass(2000);
    b = baro();
    ASSERT_EQ(b.size(), 1u) << "answers out of range change nothing";
    EXPECT_EQ(b[0].valid, 0);
}

}  // namespace
