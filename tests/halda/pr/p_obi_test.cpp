// The OBI output process on the test thread and the manual clock: the word it writes to its port
// from the guidance's bearing or the NAV receiver's radial, as the installation selects.
#include <gtest/gtest.h>

#include <vector>

#include "bsp.h"
#include "cdts.h"
#include "le_bytes.h"
#include "nav_msg.h"
#include "navrecords.h"
#include "p_obi.h"
#include "ui_process_fixture.h"

namespace {

std::vector<uint16_t> g_words;   // written to the OBI port
void portWrite(uint16_t port, uint16_t value)
{
    // Writes to other ports are dropped, so the count in next() covers the OBI word alone.
    if (port == kObiPort) g_words.push_back(value);
}

// Each pair is a working copy that the tests fill and the shared copy it is registered with. They
// sit at file scope because the static gps() and nav() write to them.
NavInfoData g_navInfo{}, g_navInfoShared{};
uint8_t g_io[49]{}, g_ioShared[49]{};
uint8_t g_radio[kNavRadioDataSize]{}, g_radioShared[kNavRadioDataSize]{};

class ObiTest : public UiProcessTest {
protected:
    void SetUp() override
    {
        UiProcessTest::SetUp();
        g_words.clear();
        bspSetPortDevice(nullptr, portWrite);
        ASSERT_EQ(RegisterCommonData(CDTS_NAV_INFO, &g_navInfo, &g_navInfoShared, sizeof g_navInfo, 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_IO, g_io, g_ioShared, sizeof g_io, 0), 1);
        ASSERT_EQ(RegisterCommonData(CDTS_NAV_RADIO, g_radio, g_radioShared, sizeof g_radio, 0), 1);
        run({&obiProc});
    }
    void TearDown() override
    {
        bspSetPortDevice(nullptr, nullptr);
        UiProcessTest::TearDown();
    }
    // Publishes the inputs and returns the word of the next output.
    uint16_t next()
    {
        UpdateCommonData(CDTS_NAV_INFO);
        UpdateCommonData(CDTS_IO);
        UpdateCommonData(CDTS_NAV_RADIO);
        g_words.clear();
        advance(100);
        // This check does not stop the test, so the return below still has to cope with an empty
        // list; 0xDEAD matches none of the expected words.
        EXPECT_EQ(g_words.size(), 1u) << "one word every 100 ms";
        return g_words.empty() ? 0xDEAD : g_words.back();
    }
    static void gps(uint16_t bearing, int32_t valid)
    {
        g_navInfo.bearingMagnetic = bearing;
        g_navInfo.bearingValid = valid;
        // Bit 3 of the word at offset 24 selects the source: clear for the guidance's bearing, set
        // for the NAV receiver.
        writeLe32(g_io + 24, 0);
    }
    static void nav(uint32_t hz, uint16_t radial, int32_t valid)
    {
        writeLe32(g_io + 24, 1u << 3);
        writeLe32(g_radio + 112, hz);
        writeLe16(g_radio + 58, radial);
        writeLeS32(g_radio + 54, valid);
    }
};

// The low 14 bits carry tenths of a degree as decimal digits. GPS sends the reciprocal: 2754 +
// 1800 - 3600 = 954, which with 0xC000 gives 0xC954. A VOR radial goes out unturned, 1234 as
// 0xD234. Without a valid angle only 0x4000 remains, and a localizer gives zero even with its
// valid flag set.
TEST_F(ObiTest, WordFromTheGuidanceOrTheNavReceiver)
{
    struct Case {
        const char* name;
        void (*set)();
        uint16_t word;
    } cases[] = {
        {"GPS 275.4: reciprocal 095.4", [] { gps(2754, 1); }, 0xC954},
        {"GPS 000.0: reciprocal 180.0", [] { gps(0, 1); }, 0xD800},
        {"GPS 180.0: reciprocal 000.0", [] { gps(1800, 1); }, 0xC000},
        {"GPS 359.9: reciprocal 179.9", [] { gps(3599, 1); }, 0xD799},
        {"GPS bearing not valid", [] { gps(2754, 0); }, 0x4000},
        {"VOR 113.90, radial 123.4", [] { nav(113900000, 1234, 1); }, 0xD234},
        {"VOR 108.00, radial not valid", [] { nav(108000000, 1234, 0); }, 0x4000},
        {"localizer 109.30", [] { nav(109300000, 1234, 1); }, 0x0000},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(next(), c.word) << c.name;
    }
}

TEST_F(ObiTest, TheInstallationCanSwitchTheOutputOff)
{
    gps(2754, 1);
    // Bit 4 here silences the port altogether, unlike an invalid bearing, which still sends
    // 0x4000. The 500 ms below would otherwise bring five words.
    writeLe32(g_io + 28, 1u << 4);
    UpdateCommonData(CDTS_NAV_INFO);
    UpdateCommonData(CDTS_IO);
    g_words.clear();
    advance(500);
    EXPECT_TRUE(g_words.empty());
}

// Only the tenths digit counts, so 109.35 is a localizer by its 3; from 112 MHz an odd tenth such
// as 112.10 is a VOR again.
TEST(NavMsgIsVor, LocalizerFrequenciesHaveAnOddTenthUpTo111MHz)
{
    struct Case {
        uint32_t hz;
        int32_t vor;
    } cases[] = {{108000000, 1}, {108100000, 0}, {109350000, 0}, {111950000, 0}, {112100000, 1}, {117950000, 1}};
    for (const Case& c : cases) EXPECT_EQ(NavMsgIsVor(c.hz), c.vor) << c.hz;
}

}  // namespace
