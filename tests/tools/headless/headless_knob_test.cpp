// End to end, knob bursts larger than the key queue with the headless runner on the virtual clock:
// the inner knob spun left on the moving map far faster than the key process takes its 200-entry
// queue. What the full queue drops are whole detents, so no detent's code arrives alone as a key
// of its own (80, the inner knob's left code, alone is NRST); the map stays shown, and a key
// pressed after the burst is itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_drive.h"

namespace {

using Region = ScreenRegion;
constexpr Region kKeys{100, 219, 319, 239};   // the function-key bar: the map's page keys, or NRST's own

// The start-up ended with COM and the map shown, about 2 s after power-on.
constexpr char kToTheMap[] = "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 1500\n";

class HeadlessKnob : public HeadlessDriveTest {
protected:
    HeadlessKnob() : HeadlessDriveTest("knob", true) {}
};

// One "key" line of `n` inner-knob detents to the left.
std::string burst(int n)
{
    std::string line = "key";
    for (int i = 0; i < n; ++i) line += " INNER_LEFT";
    return line + "\n";
}

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// 12000 detents in one line, in six lines 500 ms apart, and in 48 lines back to back: the map is
// still shown afterwards, and NRST then opens the nearest page.
TEST_F(HeadlessKnob, ABurstLargerThanTheKeyQueueDropsWholeDetents)
{
    const struct {
        const char* name;
        std::string keys;
    } cases[] = {
        {"one line", burst(12000)},
        {"six lines apart", repeat(burst(2000) + "wait 500\n", 6)},
        {"lines back to back", repeat(burst(250), 48)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = run(std::string(kToTheMap) + "shot map.png\n" + c.keys +
                                "wait 3000\nshot burst.png\nkey NRST\nwait 1000\nshot nrst.png\n");
        ASSERT_EQ(r.status, 0) << r.errors;
        const std::vector<uint8_t> map = shot("map.png"), after = shot("burst.png"), nrst = shot("nrst.png");
        EXPECT_EQ(only(after, kKeys), only(map, kKeys)) << "still the map: no NRST from the knob";
        EXPECT_NE(only(nrst, kKeys), only(map, kKeys)) << "NRST after the burst opens the nearest page";
    }
}

}  // namespace
