// The fit-all preview: the range chosen for procedure and airway previews in each unit, the centre
// of plans too long to fit, the label sides around a point, a drawn preview, and labels that read
// whole beside the marks the page draws over the preview and beside one another.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ctx_ids.h"
#include "display_fixture.h"
#include "geo.h"
#include "navmap.h"
#include "navmap_fit.h"
#include "navmap_page.h"
#include "navmap_plan.h"
#include "navmapsym.h"
#include "waypoint_ref.h"

namespace {

Semicircle sc(double degrees) { return GeoSemicirclesFromDegrees(degrees); }

struct FixSpec {
    double lat, lon;
    int16_t type = 1;
    const char* ident = "FIX";
};

void putFix(uint8_t (&field)[kWaypointRefSize], const FixSpec& f)
{
    WaypointRef w{};
    w.type = f.type;
    std::strncpy(w.ident, f.ident, sizeof w.ident - 1);
    w.lat = sc(f.lat);
    w.lon = sc(f.lon);
    std::memcpy(field, &w, sizeof w);
}

// Leg i is a track from fix i to fix i + 1.
std::unique_ptr<NavPlanImage> image(const std::vector<FixSpec>& fixes)
{
    auto im = std::make_unique<NavPlanImage>();
    std::memset(im.get(), 0, sizeof *im);
    im->header.legCount = static_cast<uint8_t>(fixes.size() - 1);
    im->header.activeLeg = -1;
    for (size_t i = 0; i + 1 < fixes.size(); ++i) {
        putFix(im->legs[i].from, fixes[i]);
        putFix(im->legs[i].to, fixes[i + 1]);
        im->legs[i].type = LEG_TF;
    }
    return im;
}

// The range label of a preview drawn into the map context.
std::string rangeOf(const NavPlanImage& im, int32_t lastLeg, uint8_t units)
{
    SysModeData mode{};
    mode.distance_units = units;
    char label[kMapRangeLabelSize] = "";
    MapSetWindow(80, 132, 84, 220, 217);
    navmapFitAll(gfxGetContext(CTX_MAP), im, 0.0f, lastLeg, label, sizeof label, &mode);
    return label;
}

class FitDrawing : public DisplayTest {};

TEST_F(FitDrawing, RangesOfProcedureAndAirwayPreviews)
{
    // Fixes within about 0.18 NM of their box's centre: the smallest range.
    const auto tiny = image({{47.0, -122.0}, {47.0025, -122.0}, {47.0, -122.0036}, {47.0025, -122.0036}});
    EXPECT_EQ(rangeOf(*tiny, 0, 0), "0.25nm");
    EXPECT_EQ(rangeOf(*tiny, 0, 2), "0.5km");
    // About 130 NM from the centre: 130 x 1.36 = 177 -> 200.
    const auto wide = image({{45.0, -122.0}, {49.3, -122.0}});
    EXPECT_EQ(rangeOf(*wide, 0, 0), "200nm");
    // 700 NM long: no fit, the 300 NM range.
    const auto far = image({{40.0, -122.0}, {51.7, -122.0}});
    EXPECT_EQ(rangeOf(*far, 0, 0), "300nm");
    EXPECT_EQ(rangeOf(*far, 0, 2), "550km");
    // Airway previews stay within 10..100 NM (20..200 km).
    const auto shortAirway = image({{47.0, -122.0}, {47.0, -122.0}, {47.01, -122.0}});
    EXPECT_EQ(rangeOf(*shortAirway, 1, 0), "10nm");
    EXPECT_EQ(rangeOf(*shortAirway, 1, 2), "20km");
    const auto longAirway = image({{40.0, -122.0}, {40.0, -122.0}, {47.0, -122.0}});
    EXPECT_EQ(rangeOf(*longAirway, 1, 0), "100nm");
    EXPECT_EQ(rangeOf(*longAirway, 1, 2), "200km");
}

TEST(FitAll, PlansTooLongToFitAreCentredOnTheirMidpointOrAlongTheirCourse)
{
    // 300 / 1.36 NM or more from the box centre, less than 600 NM end to end: the midpoint.
    const auto mid = image({{40.0, -100.0}, {43.0, -100.0}, {40.0, -100.0}, {47.0, -100.0}});
    FitCentre c = navmapFitBounds(*mid, 300.0);
    EXPECT_TRUE(c.fits) << "210 NM x 1.36 fits under 300";
    const auto longer = image({{40.0, -100.0}, {48.0, -100.0}});
    c = navmapFitBounds(*longer, 300.0);
    EXPECT_FALSE(c.fits);
    EXPECT_DOUBLE_EQ(c.rangeNm, 300.0);
    c = navmapFitRadius(*longer, 300.0);
    EXPECT_NEAR(MapLatDegrees(c.lat), 44.0, 1e-6);
    EXPECT_NEAR(c.rangeNm, 240.0 * 1.36, 1.5);
    // 600 NM or more apart: 300 NM along the initial course from the first fix.
    const auto far = image({{40.0, -100.0}, {51.0, -100.0}});
    c = navmapFitRadius(*far, 300.0);
    EXPECT_NEAR(MapLatDegrees(c.lat), 45.0, 0.01);
    EXPECT_NEAR(MapLonDegrees(c.lon), -100.0, 0.01);
    EXPECT_DOUBLE_EQ(c.rangeNm, 300.0 * 1.36);
}

TEST_F(FitDrawing, ThePreviewDrawsLegsAndPointsIntoTheWindowAndWritesItsRange)
{
    DisplayContext* dc = gfxGetContext(CTX_MAP);
    gfxClearContext(dc, 3);
    constexpr int32_t kCentreX = 80, kCentreY = 132, kRadius = 84;
    MapSetWindow(kCentreX, kCentreY, kRadius, 220, 217);
    const auto im = image({{47.0, -122.0, 2, "KAAA"}, {47.1, -122.1, 1, "INT1"}, {47.2, -122.0, 1, "INT2"},
                           {47.3, -122.1, 3, "VOR"}});
    char label[kMapRangeLabelSize] = "";
    navmapFitAll(dc, *im, 0.0f, 0, label, sizeof label);
    EXPECT_STREQ(label, "15nm") << "9.3 NM from the centre x 1.36";
    const InkBox ink = inkBox(dc, 3);
    EXPECT_GT(ink.count, 0);
    // Inside the window's circle (the context's own edges lie beyond its left and lower sides).
    EXPECT_GE(ink.y0, kCentreY - kRadius);
    EXPECT_LE(ink.x1, kCentreX + kRadius);
    int32_t outline = 0, plan = 0;
    for (int32_t y = 0; y < dc->height; ++y)
        for (int32_t x = 0; x < dc->width; ++x) {
            outline += drawPixel(dc, x, y) == 232;
            plan += drawPixel(dc, x, y) == 255;
        }
    EXPECT_GT(outline, 0) << "the outline pen under the plan pen";
    EXPECT_GT(plan, 0);

    // Nothing at all for an image without legs; an airway preview needs two.
    gfxClearContext(dc, 3);
    std::strcpy(label, "kept");
    const auto none = image({{47.0, -122.0}});
    navmapFitAll(dc, *none, 0.0f, 0, label, sizeof label);
    navmapFitAll(dc, *image({{47.0, -122.0}, {47.1, -122.0}}), 0.0f, 1, label, sizeof label);
    EXPECT_STREQ(label, "kept");
    EXPECT_EQ(inkBox(dc, 3).count, 0);
}

// The procedure page's arrival preview: its frame, and its range text and north mark at x 135.
constexpr FitCover kArrivalCover{{0, 0, 155, 46}, {155, 0, 375, 217}, 135};

// The context after a preview drawn as the procedure page draws it: the map, then its frame and
// marks over it.
std::vector<uint8_t> drawCovered(const NavPlanImage& im)
{
    DisplayContext* dc = gfxGetContext(CTX_PROC);
    gfxClearContext(dc, 3);
    MapSetWindow(80, 132, 84, 220, 217);
    char range[kMapRangeLabelSize] = "5nm";
    navmapFitAll(dc, im, 0.0f, 0, range, sizeof range, nullptr, &kArrivalCover);
    navmapDrawFitCover(dc, kArrivalCover, PenStyle{kPenFilled, 1, 3, 0}, range);
    return std::vector<uint8_t>(dc->draw, dc->draw + dc->width * dc->height);
}

struct LabelCase {
    const char* name;
    std::vector<FixSpec> fixes;             // the first is leg 0's from fix, which gets no point
    std::vector<const char*> labels;        // each read whole exactly once
};

// Real fixes of the sample database: an arrival whose first fix lies under the north mark and whose
// last two lie a mile apart; the end of an approach where the runway and the computed point on it
// share a place and a missed-approach VOR lies just beyond.
const LabelCase kLabelCases[] = {
    {"arrival",
     {{46.57028, -120.44472, 3, "YKM"}, {46.57028, -120.44472, 3, "YKM"}, {46.15903, -121.51833, 1, "GOLDE"},
      {45.74778, -122.59194, 3, "BTG"}, {45.66899, -122.85725, 15, "AUGGI"}},
     {"YKM", "BTG", "AUGGI"}},
    {"approach end",
     {{47.64702, -122.3304, 15, "HETHR"}, {47.64702, -122.3304, 15, "HETHR"}, {47.55744, -122.31858, 15, "FOURT"},
      {47.4638, -122.3082, 0, "RW16L"}, {47.4638, -122.3082, 254, "RW16L"}, {47.43528, -122.30972, 3, "SEA"}},
     {"HETHR", "RW16L", "SEA"}},
};

// Every label of the preview reads whole once, and every pixel the labels change lies in one of
// them: no label stands cut under a mark, the frame or another label.
TEST_F(FitDrawing, LabelsReadWholeBesideTheMarksAndOneAnother)
{
    const TextStyle style = kMapPlanPointStyle;
    const int32_t width = gfxGetContext(CTX_PROC)->width, height = gfxGetContext(CTX_PROC)->height;
    for (const LabelCase& c : kLabelCases) {
        std::vector<FixSpec> unnamed = c.fixes;
        for (FixSpec& f : unnamed) f.ident = "";
        const std::vector<uint8_t> without = drawCovered(*image(unnamed));
        const std::vector<uint8_t> with = drawCovered(*image(c.fixes));
        std::vector<bool> inLabel(with.size(), false);
        for (const char* label : c.labels) {
            const std::vector<TextSpot> spots = findWholeText(with.data(), width, height, label, style);
            EXPECT_EQ(spots.size(), 1u) << c.name << ": " << label << " reads whole once";
            const int32_t w = gfxTextWidth(label, style), h = gfxFontHeight(style);
            for (const TextSpot& at : spots)
                for (int32_t y = at.y; y < at.y + h; ++y)
                    for (int32_t x = at.x; x < at.x + w; ++x) inLabel[static_cast<size_t>(y * width + x)] = true;
        }
        int32_t stray = 0, firstX = -1, firstY = -1;
        for (size_t i = 0; i < with.size(); ++i) {
            if (with[i] == without[i] || inLabel[i]) continue;
            if (stray++ == 0) firstX = static_cast<int32_t>(i) % width, firstY = static_cast<int32_t>(i) / width;
        }
        EXPECT_EQ(stray, 0) << c.name << ": label pixels outside any whole label, the first at (" << firstX << ", "
                            << firstY << ")";
    }
}

}  // namespace
