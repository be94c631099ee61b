// The from/to/next strip: its text helpers, the strip of each kind of active leg, what it sends
// to the flight-plan page and what it draws. The strip runs on the test thread as it runs on the
// navigation executive's.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../guidance/path_fixture.h"
#include "FrmToNxt.h"
#include "cdts.h"
#include "closed_loop.h"
#include "p_navexe.h"
#include "p_navgui.h"
#include "sig_ids.h"
#include "sysmode.h"
#include "task_ids.h"
#include "turngeom.h"
#include "ui_process_fixture.h"

using namespace pathtest;

namespace {

// Symbols are single character codes inside the strip's texts, so expected strings are made by
// joining them to plain text.
const std::string kArrow(1, static_cast<char>(kSymArrow));
const std::string kFeet(1, static_cast<char>(kSymFeetMark));
const std::string kTrue(1, static_cast<char>(kSymTrueMark));

// Reads at most size characters, so a field without a terminator comes back whole and nothing
// beyond it is read.
std::string field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// The size comes from the array type, so this takes the fixed fields of a struct or a local buffer
// but not a pointer.
template <size_t N>
std::string str(const char (&text)[N])
{
    return field(text, N);
}

// ---- text helpers ----------------------------------------------------------------------------------

TEST(FrmToNxtText, FormatLegDistanceScalesToTheUnitsAndKeepsWholeUnitsAbove99)
{
    // Lengths are hundredths of a nautical mile. 12345 is 123.45 nm or 228.6 km, shown as 229;
    // 1000 is 10 nm or 11.5 statute miles. 9999 still gets a decimal and rounds up to 100.0, while
    // 10000 is the first to lose it.
    struct Case {
        const char* name;
        const char* prefix;
        int32_t hundredths;
        uint8_t units;
        const char* expected;
    } const cases[] = {
        {"km above 99.99: whole units", "SEA", 12345, 2, "SEA229"},
        {"nm: one decimal", "SEA", 1234, 0, "SEA12.3"},
        {"statute miles", "OLM", 1000, 1, "OLM11.5"},
        {"below ten: a leading zero", "OLM", 50, 0, "OLM00.5"},
        {"only three characters of the prefix", "KSEA  ", 1234, 0, "KSE12.3"},
        {"a short prefix as it is", "AB", 1234, 0, "AB12.3"},
        {"exactly 9999", "X", 9999, 0, "X100.0"},
        {"10000", "X", 10000, 0, "X100"},
        {"unknown units count as nm", "X", 1234, 7, "X12.3"},
    };
    for (const Case& c : cases) {
        char out[kStripFieldSize];
        FormatLegDistance(out, sizeof out, c.prefix, c.hundredths, c.units);
        EXPECT_EQ(str(out), c.expected) << c.name;
    }
    // The largest lengths in kilometres stay inside the field.
    char out[kStripFieldSize];
    // Filled with x first, so a missing terminator would show as trailing x's. The digits expected
    // are the first seven of INT32_MAX, not those of the 39771397 km that the length would come
    // to.
    std::memset(out, 'x', sizeof out);
    FormatLegDistance(out, sizeof out, "ABCDEF", INT32_MAX, 2);
    EXPECT_EQ(str(out), "ABC2147483") << "bounded";
    // For the most negative length only the terminator is required; the text itself is left open.
    FormatLegDistance(out, sizeof out, "ABC", INT32_MIN, 2);
    EXPECT_LT(strnlen(out, sizeof out), sizeof out);
}

TEST(FrmToNxtText, FormatAltitudeInFeetFlightLevelsAndMetresWithItsSign)
{
    // Bit 29 marks a flight level; the 29 bits below it hold a signed value.
    constexpr uint32_t kFl = 1u << 29;
    // A value below zero in the 29-bit field: -120.
    const uint32_t minus120 = static_cast<uint32_t>(-120) & 0x1FFFFFFFu;
    // A flight level counts hundreds of feet: 100 is 10000 ft or 3048 m. 4500 ft is 1371.6 m and
    // rounds to 1372, and -120 ft is -36.6 m and rounds away from zero to -37. 0x0FFFFFFF is the
    // largest positive value, as the next bit up is the sign.
    struct Case {
        const char* name;
        uint32_t word;
        uint8_t units;
        std::string expected;
    } const cases[] = {
        {"flight level", kFl | 100, 0, "FL100"},
        {"flight level in metres", kFl | 100, 1, "3048m"},
        {"feet", 4500, 0, "4500" + kFeet},
        {"feet in metres", 4500, 1, "1372m"},
        {"a low flight level keeps three digits", kFl | 50, 0, "FL050"},
        {"below sea level", minus120, 0, "-120" + kFeet},
        {"below sea level in metres", minus120, 1, "-37m"},
        {"the bits above 29 are not the value", 0xC0000000u | 2000, 0, "2000" + kFeet},
        {"the largest value fits", 0x0FFFFFFFu, 0, "268435455" + kFeet},
    };
    for (const Case& c : cases) {
        char out[kStripFieldSize];
        FormatAltitude(out, sizeof out, c.word, c.units);
        EXPECT_EQ(str(out), c.expected) << c.name;
    }
    char out[kStripFieldSize];
    // This level is about 26.8 thousand million feet, more than 32 bits can hold, so only the
    // terminator is checked.
    FormatAltitude(out, sizeof out, kFl | 0x0FFFFFFFu, 1);
    EXPECT_LT(strnlen(out, sizeof out), sizeof out) << "metres of the largest flight level are bounded";
}

TEST(FrmToNxtText, CoursesHeadingsAndRadials)
{
    // Courses and variation are in tenths of a degree, 0x8000 marks a course stored as true, and
    // west variation is positive. Magnetic is true plus variation: 90.0 with 5.0 west gives 095,
    // and 2.0 with 5.0 east gives -3.0, shown as 357. For INT16_MIN, 20 - 32768 = -32748, which
    // wraps by ten turns to 3252 and shows 325.
    struct Case {
        const char* name;
        char lead;
        uint16_t course;
        bool trueFlag;
        int16_t variation;
        std::string expected;
    } const cases[] = {
        {"true course shown true", 'C', 0x8000 | 900, true, 50, "C090" + kTrue},
        {"true course shown magnetic, 5 west", 'C', 0x8000 | 900, false, 50, "C095@"},
        {"magnetic course shown true, 5 west", 'C', 900, true, 50, "C085" + kTrue},
        {"magnetic course shown magnetic", 'H', 900, false, 50, "H090@"},
        {"rounded to the degree", 'C', 3594, false, 0, "C359@"},
        {"3595 rounds to north", 'C', 3595, false, 0, "C000@"},
        {"east variation past north", 'C', 0x8000 | 20, false, -50, "C357@"},
        {"a wild variation stays three digits", 'C', 0x8000 | 20, false, INT16_MIN, "C325@"},
    };
    for (const Case& c : cases) {
        char out[kStripFieldSize];
        FormatHeadingOrCourse(out, sizeof out, c.lead, c.course, c.trueFlag, c.variation);
        EXPECT_EQ(str(out), c.expected) << c.name;
    }
    // Radials round to the degree and then wrap: 3596 becomes 360 and shows 000. 0xFFFF is 65535,
    // which leaves 735 after 18 turns, or 73.5 degrees, shown as 074.
    struct Radial {
        uint16_t tenths;
        const char* expected;
    } const radials[] = {{0, "R-000"}, {1234, "R-123"}, {1235, "R-124"}, {3596, "R-000"}, {0xFFFF, "R-074"}};
    for (const Radial& r : radials) {
        char out[kStripFieldSize];
        FormatRadial(out, sizeof out, r.tenths);
        EXPECT_EQ(str(out), r.expected) << r.tenths;
    }
}

TEST(FrmToNxtText, IdentifiersAreTrimmedAndMarkedByTheFirstFlagThatIsSet)
{
    // The order of precedence is 0x10, 0x08, 0x04, 0x02: 0x1E has all four set and gives f, 0x0C
    // gives i. Bit 0x01 carries no mark, and an empty identifier still gets its mark.
    struct Case {
        const char* ident;
        uint32_t flags;
        const char* expected;
    } const cases[] = {
        {"SEA   ", 0, "SEA"},       {"SEA   ", 0x10, "SEAf"}, {"SEA   ", 0x08, "SEAi"},
        {"SEA   ", 0x04, "SEAm"},   {"SEA   ", 0x02, "SEAh"}, {"SEA   ", 0x1E, "SEAf"},
        {"SEA   ", 0x0C, "SEAi"},   {"SEA   ", 0x01, "SEA"},  {"", 0x10, "f"},
    };
    for (const Case& c : cases) {
        char ident[kWptIdentSize] = {};
        std::memcpy(ident, c.ident, std::strlen(c.ident));
        char out[kStripFieldSize];
        LegIdentWithSuffix(out, sizeof out, ident, c.flags);
        EXPECT_EQ(str(out), c.expected) << c.ident << " " << c.flags;
    }
    // A full field without a terminator is read to its seven bytes only.
    struct {
        char ident[kWptIdentSize];
        // Two char arrays lie next to each other without padding, so reading past the seventh byte
        // would bring X into the result.
        char after[4];
    } packed{{'A', 'B', 'C', 'D', 'E', 'F', 'G'}, {'X', 'Y', 'Z', '\0'}};
    char out[kStripFieldSize];
    LegIdentWithSuffix(out, sizeof out, packed.ident, 0x10);
    EXPECT_EQ(str(out), "ABCDEFGf");

    // Room for three characters and the terminator: the name is cut and the mark is lost with it.
    char small[4];
    LegIdentWithSuffix(small, sizeof small, packed.ident, 0x10);
    EXPECT_EQ(str(small), "ABC") << "bounded by the destination";
}

// ---- the strip ------------------------------------------------------------------------------------

class FrmToNxtTest : public UiProcessTest {
protected:
    // The settings are registered and published before FrmToNxtInit runs, and the queues are
    // emptied last, so a test counts only the messages its own updates cause.
    void SetUp() override
    {
        UiProcessTest::SetUp();
        sysMode = SysModeData{};
        ASSERT_EQ(RegisterCommonData(CDTS_SYSMODE, &sysMode, &sysModeShared, sizeof(SysModeData), 0), 1);
        UpdateCommonData(CDTS_SYSMODE);
        FrmToNxtInit();
        drainAll();
    }
    // Editing sysMode alone would change nothing for the strip; the update publishes it.
    void units(uint8_t distance, uint8_t altitude)
    {
        sysMode.distance_units = distance;
        sysMode.altitude_units = altitude;
        UpdateCommonData(CDTS_SYSMODE);
    }
    // The whole field is cleared first, so a shorter name leaves no tail of an earlier one. The
    // name must fit the field, as the copy has no bound of its own.
    static void name(NavLeg& leg, const char* ident)
    {
        std::memset(leg.to + kWptIdent, 0, kWptIdentSize);
        std::memcpy(leg.to + kWptIdent, ident, std::strlen(ident));
    }
    // Legs of the given types, leg i ending at "WPi".
    std::unique_ptr<NavPlanImage> plan(std::initializer_list<int32_t> types)
    {
        // The image has exactly as many legs as types were given; tests then fill in the courses,
        // flags and distances they need.
        auto image = makeImage(static_cast<int>(types.size()));
        int i = 0;
        for (int32_t type : types) {
            image->legs[i].type = type;
            name(image->legs[i], ("WP" + std::to_string(i)).c_str());
            ++i;
        }
        return image;
    }
    // Holds copies, since FrmToNxtLastStrip returns a reference and a test may compare strips from
    // several updates.
    struct Strip {
        std::string left, sep1, middle, sep2, right;
    };
    // Runs one update with a hand-made executive state and returns the texts it left. The defaults
    // stand for a leg in its main part, flown TO the fix, so a test names only what differs.
    Strip update(NavPlanImage& image, int16_t active, int32_t mode = SEQ_STATE_MAIN, uint8_t stage = 0,
                 int32_t holdEntry = HOLD_ENTRY_NONE, int32_t toFrom = 1)
    {
        image.header.activeLeg = active;
        NavExecState state{};
        state.mode = mode;
        state.stage = stage;
        state.holdEntry = holdEntry;
        NavInfoData info{};
        info.toFrom = toFrom;
        FrmToNxtUpdate(image, state, info);
        const FrmToNxtStrip& s = FrmToNxtLastStrip();
        return {str(s.left), str(s.sep1), str(s.middle), str(s.sep2), str(s.right)};
    }
    // The texts of every SIG_FROM_TO_NEXT sent to the flight-plan page since the last call.
    std::vector<std::vector<std::string>> messages()
    {
        std::vector<std::vector<std::string>> out;
        for (const Sent& s : drain(TASK_PLAN)) {
            // Draining takes everything off the plan page's queue, so signals of other kinds are
            // dropped here and not kept for later.
            if (s.signal != SIG_FROM_TO_NEXT) continue;
            EXPECT_EQ(s.payload.size(), sizeof(FromToNextMsg));
            FromToNextMsg m{};
            // A payload of the wrong size has already failed the check above; the smaller size
            // keeps the copy inside both buffers.
            std::memcpy(&m, s.payload.data(), std::min(sizeof m, s.payload.size()));
            out.push_back({str(m.from), str(m.middle), str(m.to)});
        }
        return out;
    }
    // The working record that tests edit and the shared buffer it is published through; both are
    // members because the registration keeps using them after SetUp.
    SysModeData sysMode{};
    SysModeData sysModeShared{};
};

TEST_F(FrmToNxtTest, TheFirstLegShowsItsFixAndTheNextWithTheTurnIntoIt)
{
    auto image = plan({LEG_TF, LEG_TF, LEG_TF});
    // The symbol before the next fix comes from the first entry piece of the next leg, not from
    // the active leg.
    image->legs[1].entry.pieces[0].turnFlags = kTurnRight;
    Strip s = update(*image, 0);
    EXPECT_EQ(s.left, "") << "no previous leg";
    EXPECT_EQ(s.sep1, "");
    EXPECT_EQ(s.middle, "WP0");
    EXPECT_EQ(s.sep2, std::string(1, static_cast<char>(kSymTurnRight)));
    EXPECT_EQ(s.right, "WP1");
    auto sent = messages();
    ASSERT_EQ(sent.size(), 1u);
    // A message carries only the left half of the strip: from is left, middle is the first
    // separator and to is the strip's middle. WP1 is therefore not sent.
    EXPECT_EQ(sent[0], (std::vector<std::string>{"", "", "WP0"}));

    // Further along: the previous fix on the left, a plain arrow where the next leg has no turn.
    s = update(*image, 1);
    EXPECT_EQ(s.left, "WP0");
    EXPECT_EQ(s.sep1, kArrow);
    EXPECT_EQ(s.middle, "WP1");
    EXPECT_EQ(s.sep2, kArrow);
    EXPECT_EQ(s.right, "WP2");
    sent = messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<std::string>{"WP0", kArrow, "WP1"}));

    // The last leg: nothing follows.
    s = update(*image, 2);
    EXPECT_EQ(s.sep2, "");
    EXPECT_EQ(s.right, "");
}

TEST_F(FrmToNxtTest, AnInitialFixIsSkippedUnlessNothingFollowsItOrTheActiveLegIsADiscontinuity)
{
    auto image = plan({LEG_TF, LEG_IF, LEG_CF});
    image->legs[2].course = 0x8000 | 900;
    // With bit 14 of flags2 set, the course is shown as true; without it, it would be shown as
    // magnetic.
    image->legs[2].flags2 = 1u << 14;
    Strip s = update(*image, 0);
    EXPECT_EQ(s.right, "C090" + kTrue) << "the leg after the initial fix";

    // Here an initial fix with a leg behind it follows the active leg, yet the right side stays
    // empty: the discontinuity takes precedence over the skipping.
    image = plan({LEG_DSC, LEG_IF, LEG_TF});
    s = update(*image, 0);
    EXPECT_EQ(s.middle, ";6DISCO;0");
    EXPECT_EQ(s.sep2, "");
    EXPECT_EQ(s.right, "") << "after a discontinuity";

    // The initial fix is the last leg, so skipping it leaves nothing to show.
    image = plan({LEG_TF, LEG_TF, LEG_IF});
    s = update(*image, 1);
    EXPECT_EQ(s.right, "") << "no leg after the initial fix";
}

TEST_F(FrmToNxtTest, ApproachFixesCarryTheirMarksAndDistancesFollowTheUnits)
{
    auto image = plan({LEG_TF, LEG_TF, LEG_CD});
    // The marks come from the same flag bits as in LegIdentWithSuffix, on the previous fix as well
    // as on the active one.
    image->legs[0].flags2 = 0x10;   // final approach fix
    image->legs[1].flags2 = 0x04;   // missed-approach point
    Strip s = update(*image, 1);
    EXPECT_EQ(s.left, "WP0f");
    EXPECT_EQ(s.middle, "WP1m");

    // A course to a distance from a navaid: "crs" then the navaid and the distance.
    std::memcpy(image->legs[2].navaid + kWptIdent, "SEA", 3);
    image->legs[2].legDistance = 12345;
    units(2, 0);
    s = update(*image, 2);
    EXPECT_EQ(s.middle, "SEA229");
    // The same image is shown again in nautical miles: 123.45 is above 99.99, so it loses its
    // decimals and reads 123.
    units(0, 0);
    s = update(*image, 2);
    EXPECT_EQ(s.middle, "SEA123");
}

TEST_F(FrmToNxtTest, NoActiveLegIsShownAndSentAndNoIndexOutsideThePlanIsRead)
{
    auto image = plan({LEG_TF, LEG_TF});
    // The plan has two legs: 2 is just past its count, 159 is the last slot of the image, 160 is
    // past the array, and the negative values lie before it.
    for (int16_t active : {int16_t{-1}, int16_t{2}, int16_t{159}, int16_t{160}, int16_t{-5}}) {
        drainAll();
        const Strip s = update(*image, active);
        EXPECT_EQ(s.middle, "") << active;
        const auto sent = messages();
        ASSERT_EQ(sent.size(), 1u) << active;
        // The notice goes out in the message's middle text and is drawn, while the strip's own
        // middle field stays empty.
        EXPECT_EQ(sent[0], (std::vector<std::string>{"", ";6No Active Leg", ""})) << active;
        EXPECT_TRUE(contextHasColour(gfxGetContext(CTX_FROMTONEXT), 31)) << active << ": drawn in colour 31";
    }
    // A leg count past the image's 160 legs: the last real leg is the limit.
    image->header.legCount = 255;
    image->legs[159].type = LEG_TF;
    const Strip s = update(*image, 159);
    EXPECT_EQ(s.right, "");
}

// The page-name box stands over the strip from x 160 (screen x 260) on every page with a name:
// "No Active Leg", centred at x 110, ends left of it (its "g" was drawn under the box).
TEST_F(FrmToNxtTest, NoActiveLegEndsLeftOfThePageNameBox)
{
    auto image = plan({LEG_TF});
    update(*image, -1);
    const DisplayContext* dc = gfxGetContext(CTX_FROMTONEXT);
    constexpr int32_t kNameBoxLeft = 160;
    // The two counts on either side of the centre prove that the text was drawn at all; without
    // them the zero count below would also pass on a blank strip.
    EXPECT_GT(contextColourCount(dc, 31, 0, 0, 109, dc->height - 1), 0) << "drawn left of its centre";
    EXPECT_GT(contextColourCount(dc, 31, 110, 0, kNameBoxLeft - 1, dc->height - 1), 0) << "and right of it";
    EXPECT_EQ(contextColourCount(dc, 31, kNameBoxLeft, 0, dc->width - 1, dc->height - 1), 0)
        << "no part of the text under the page-name box";
}

TEST_F(FrmToNxtTest, WhileTheExitIsFlownOnlyTheMiddleAndNextAreShownAndNothingIsSent)
{
    auto image = plan({LEG_TF, LEG_TF, LEG_TF});
    // A first update in the main state sends its texts, so the silence checked below comes from
    // the change of state and not from a strip that never sends.
    update(*image, 1);
    ASSERT_EQ(messages().size(), 1u);
    const Strip s = update(*image, 1, SEQ_STATE_END);
    EXPECT_EQ(s.middle, "WP1");
    EXPECT_EQ(s.right, "WP2");
    EXPECT_TRUE(messages().empty()) << "the flight-plan page keeps its last texts";
}

TEST_F(FrmToNxtTest, LegTypesWithoutAFixShowTheirCoursesAltitudesAndVectors)
{
    // Each leg is followed by one that tests the right side too: the heading leg after the
    // vectors, the break after the direct leg, and the unknown type 77 after the break.
    auto image = plan({LEG_TF, LEG_VA, LEG_FM, LEG_VR, LEG_DF, LEG_BK, 77});
    image->legs[1].course = 0x8000 | 1800;
    image->legs[1].magVar = 100;   // 10 degrees west: magnetic 190
    image->legs[1].altitude = 3000;
    image->legs[3].radial = 2705;
    Strip s = update(*image, 1);
    // True 180 plus 10 west is 190, shown as magnetic because bit 14 of flags2 is clear. The leg
    // ends at an altitude, which takes the place of a fix in the middle.
    EXPECT_EQ(s.left, "H190@");
    EXPECT_EQ(s.middle, "3000" + kFeet);
    s = update(*image, 2);
    EXPECT_EQ(s.left, "C000@");
    EXPECT_EQ(s.middle, "VECTOR");
    EXPECT_EQ(s.sep2, kArrow);
    EXPECT_EQ(s.right, "H000@");
    // A direct leg starts from the present position, so PPOS replaces the name of the previous
    // fix.
    s = update(*image, 4);
    EXPECT_EQ(s.left, "PPOS");
    EXPECT_EQ(s.sep1, std::string(1, static_cast<char>(kSymDirectTo)));
    EXPECT_EQ(s.middle, "WP4");
    EXPECT_EQ(s.sep2, "") << "a break clears the next part";
    EXPECT_EQ(s.right, "");
    // The break itself is now active. A leg type without a strip of its own gives the bad-leg text
    // on whichever side it stands.
    s = update(*image, 4 + 1);
    EXPECT_EQ(s.middle, ";6BADLEG;0");
    EXPECT_EQ(s.right, ";6BADLEG;0") << "an unknown leg type";
    s = update(*image, 6);
    EXPECT_EQ(s.left, ";6BADLEG;0");
    EXPECT_EQ(s.middle, ";6BADLEG;0");
    EXPECT_EQ(s.right, "");
}

TEST_F(FrmToNxtTest, HoldStripsShowTheEntryThenTheRacetrackSide)
{
    auto image = plan({LEG_TF, LEG_HM, LEG_TF});
    NavLeg& hold = image->legs[1];
    // The turn direction selects the right-hand pair of hold symbols, one for each side of the
    // racetrack.
    hold.flags = kTurnRight;
    hold.course = 0x8000 | 900;
    hold.flags2 = 1u << 14;
    const std::string flown(1, static_cast<char>(kSymHoldRightFlown));
    const std::string plain(1, static_cast<char>(kSymHoldRight));

    // During the entry the middle names the kind of entry and the hold's own fix moves to the
    // right; the next leg is not shown yet.
    Strip s = update(*image, 1, SEQ_STATE_BEGIN, 0, HOLD_ENTRY_TEARDROP);
    EXPECT_EQ(s.middle, "Teardrop");
    EXPECT_EQ(s.right, "WP1");
    EXPECT_TRUE(messages().empty()) << "no message while the entry is flown";
    // An entry code outside the known kinds gets a text of its own and is not used to pick a name.
    s = update(*image, 1, SEQ_STATE_BEGIN, 0, 99);
    EXPECT_EQ(s.middle, "No Entry");

    // Not yet in the racetrack: course, fix and the next leg.
    s = update(*image, 1, SEQ_STATE_MAIN);
    EXPECT_EQ(s.left, "C090" + kTrue);
    EXPECT_EQ(s.sep1, kArrow);
    EXPECT_EQ(s.middle, "WP1");
    EXPECT_EQ(s.right, "WP2");

    // In the racetrack: outbound side (stage below 2) and inbound side, taken as true.
    hold.exit.kind = TRANSITION_HOLD;
    // The racetrack courses come from the exit pieces: piece 1 gives the outbound 270 and piece 3
    // the inbound 090. They have no 0x8000 bit, yet are shown with the true mark.
    hold.exit.pieces[1].endCourse = 2700;
    hold.exit.pieces[3].endCourse = 900;
    s = update(*image, 1, SEQ_STATE_END, 1);
    EXPECT_EQ(s.left, "C270" + kTrue);
    EXPECT_EQ(s.sep1, flown);
    EXPECT_EQ(s.right, "MANUAL");
    s = update(*image, 1, SEQ_STATE_END, 3);
    EXPECT_EQ(s.left, "C090" + kTrue);
    EXPECT_EQ(s.sep1, plain);
    // Unlike an ordinary leg, a hold goes on sending in the end state. Only the last message is
    // compared, since the main and outbound updates above have sent theirs too.
    const auto sent = messages();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), (std::vector<std::string>{"C090" + kTrue, plain, "WP1"}));
}

TEST_F(FrmToNxtTest, ProcedureTurnStagesAndObsLegs)
{
    // The middle shows the fix of the leg after the procedure turn, so that leg needs a course and
    // a name here.
    auto image = plan({LEG_TF, LEG_PI, LEG_CF});
    image->legs[1].flags = kTurnLeft;
    image->legs[1].course = 0x8000 | 3150;
    image->legs[1].flags2 = 1u << 14;
    image->legs[2].course = 0x8000 | 900;
    image->legs[2].flags2 = 1u << 14;
    // Outbound shows 270, the opposite of the next leg's 090. Stage 2 shows the turn leg's own 315
    // and stage 3 its opposite, 135. The main state and stage 0 of the end state give the same
    // strip.
    struct Case {
        int32_t mode;
        uint8_t stage;
        std::string left;
        uint8_t symbol;
    } const cases[] = {
        {SEQ_STATE_MAIN, 0, "C270" + kTrue, kSymProcLeftOutbound},
        {SEQ_STATE_END, 0, "C270" + kTrue, kSymProcLeftOutbound},
        {SEQ_STATE_END, 2, "C315" + kTrue, kSymProcLeftTurn},
        {SEQ_STATE_END, 3, "C135" + kTrue, kSymProcLeftInbound},
    };
    for (const Case& c : cases) {
        drainAll();
        const Strip s = update(*image, 1, c.mode, c.stage);
        EXPECT_EQ(s.left, c.left) << c.mode << "/" << int(c.stage);
        EXPECT_EQ(s.sep1, std::string(1, static_cast<char>(c.symbol))) << int(c.stage);
        EXPECT_EQ(s.middle, "WP2");
        const auto sent = messages();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], (std::vector<std::string>{s.left, s.sep1, "WP2"}));
    }
    // A procedure turn as the last leg reads no leg past the plan.
    image->header.legCount = 2;
    EXPECT_EQ(update(*image, 1).middle, "");

    // Clears the message of the update just made, so the count of two below covers the OBS updates
    // alone.
    drainAll();
    // OBS: the fix ahead while TO, behind (course first) while FROM.
    image = plan({LEG_TF, LEG_OB});
    image->legs[1].course = 450;
    // The last argument is toFrom: 1 puts the fix in the middle with the course after it, 0 swaps
    // them. In the FROM case the message therefore names the fix from the strip's right side.
    Strip s = update(*image, 1, SEQ_STATE_MAIN, 0, 0, 1);
    EXPECT_EQ(s.left, "OBS");
    EXPECT_EQ(s.middle, "WP1");
    EXPECT_EQ(s.right, "C045@");
    s = update(*image, 1, SEQ_STATE_MAIN, 0, 0, 0);
    EXPECT_EQ(s.middle, "C045@");
    EXPECT_EQ(s.right, "WP1");
    const auto sent = messages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (std::vector<std::string>{"C045@", kArrow, "WP1"}));
}


// The executive draws the strip of the plan it flies and sends its texts to the plan page; the
// turns are flown with the strip showing only what lies ahead.
class StripLoop : public ClosedLoopTest {
protected:
    void SetUp() override
    {
        // The hooks are set before the base set-up and cleared after the base tear-down, so they
        // are there for the whole run of the executive. Clearing them keeps the strip out of later
        // tests.
        navexeSetStripHooks(FrmToNxtInit, FrmToNxtUpdateFromSequence);
        ClosedLoopTest::SetUp();
    }
    void TearDown() override
    {
        ClosedLoopTest::TearDown();
        navexeSetStripHooks(nullptr, nullptr);
    }
};

TEST_F(StripLoop, TheExecutiveShowsTheLegFlownAndTellsThePlanPage)
{
    const WaypointRef sea = waypoint("SEA");
    placeAircraft(sea.lat * kDegreesPerSemicircle, sea.lon * kDegreesPerSemicircle, 0.0f, 120.0f);
    activatePlan({"SEA", "FOURT", "GARRE", "BOYSS"});
    std::vector<std::string> middles;
    std::vector<std::vector<std::string>> sent;
    int32_t aheadOnly = 0;
    fly(5 * 60 * 19, [&](const NavInfoData&) {
        const FrmToNxtStrip& s = FrmToNxtLastStrip();
        const std::string middle = str(s.middle);
        // Kept only when the text changes, so thousands of steps on one leg leave one entry.
        if (middles.empty() || middles.back() != middle) middles.push_back(middle);
        // The queue is emptied on every step, and messages of another kind or size are passed
        // over.
        for (const Sent& m : drain(TASK_PLAN)) {
            if (m.signal != SIG_FROM_TO_NEXT || m.payload.size() != sizeof(FromToNextMsg)) continue;
            FromToNextMsg t{};
            std::memcpy(&t, m.payload.data(), sizeof t);
            sent.push_back({str(t.from), str(t.middle), str(t.to)});
        }
        // Counts the steps spent in the end state, to show that the flight really went through
        // turns.
        if (navguiView().sequence.state == SEQ_STATE_END) ++aheadOnly;
    });
    const std::vector<std::string> expected{"FOURT", "GARRE", "BOYSS"};
    std::vector<std::string> flown;
    // Once empty texts are left out, the same name may stand on both sides of the gap, so repeats
    // are removed a second time. SEA never appears: it is where the flight starts.
    for (const std::string& m : middles)
        if (!m.empty() && (flown.empty() || flown.back() != m)) flown.push_back(m);
    EXPECT_EQ(flown, expected);
    EXPECT_GT(aheadOnly, 0) << "the turns were flown";
    const std::vector<std::string> second{"FOURT", kArrow, "GARRE"};
    bool found = false;
    // The message may come anywhere in the list; neither its position nor how often it was sent is
    // checked.
    for (const auto& m : sent) found = found || m == second;
    EXPECT_TRUE(found) << "the plan page is told FOURT -> GARRE";
}

}  // namespace
