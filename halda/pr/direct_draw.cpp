// The direct-to page's screens (see direct_page.h): the plan list, the identifier entry, the course
// and hold screens with their preview map, the error boxes, the title, the side menu and the
// new-destination question. Everything draws into the shared context the page holds, on the
// direct process's thread, with that thread's own map projection.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bounded_text.h"
#include "db.h"
#include "direct_page.h"
#include "enterwpt.h"
#include "fplistdraw.h"
#include "menu.h"
#include "navmap.h"
#include "navmap_near.h"
#include "navmap_plan.h"
#include "navmapline.h"
#include "navmapsym.h"
#include "numutil.h"
#include "q_drawco.h"
#include "sig_ids.h"

// Draws the direct-to page from its record into the shared display context. A full redraw clears
// the context, draws the one screen chosen by the page's source, lays the error boxes over it, and
// only then swaps the buffers and shows the result. The course and hold screens start with the
// same preview map, which also sets the projection for the lines drawn on it, and then cover the
// map's top with a filled heading. The side menu and the new-destination question are handled
// apart from that redraw.
const DirectErrorBox kDirectBoxNotAllowed{
    2, 73, 160, 90, {"The selected leg is", "not allowed for", "direct destination", "CLR to exit."}, 78};
// The numbers are x, y, width and height, then up to four lines ended by a null, then the y of the
// first line. Lines are 20 apart, so these three stand at 98, 118 and 138 inside a box from 93 to
// 163.
const DirectErrorBox kDirectBoxNoPosition{2, 93, 160, 70, {"Cannot direct", "without POS", "CLR to exit.", nullptr}, 98};
const DirectErrorBox kDirectBoxNoNavigable{
    2, 73, 160, 90, {"The selected leg", "has no navigable", "waypoint", "CLR to exit."}, 78};
const DirectErrorBox kDirectBoxCannotActivate{
    2, 93, 160, 70, {"The selected leg", "cannot be activated", "CLR to exit.", nullptr}, 98};
const DirectErrorBox kDirectBoxObs{2, 93, 160, 50, {"No valid OBS input", "detected", nullptr, nullptr}, 98};

namespace {

constexpr uint8_t kBackground = 3;
constexpr uint8_t kTitleColour = 47;
constexpr uint8_t kErrorColour = 31;
constexpr uint8_t kErrorFill = 19;
constexpr uint8_t kMapTextColour = 11;
constexpr int32_t kPreviewCentreX = 110, kPreviewCentreY = 134, kPreviewRadius = 108;
constexpr int32_t kPreviewWidth = 220, kPreviewHeight = 217;
constexpr int32_t kTargetX = 110, kTargetY = 132;
constexpr int32_t kPreviewMode = kPlanDrawDirect;
constexpr uint32_t kPreviewClient = 1;
// The hold figure's legs in time are drawn at 170 kt.
constexpr double kHoldDrawSpeedKt = 170.0;
// The hold figure gets 128 pixels for each length equal to the map scale, so its leg shrinks as
// the scale grows.
constexpr double kHoldPixelsPerScale = 128.0;
// The hold set-up's second and third lines.
constexpr uint8_t kHoldFieldFont = 1;

void drawErrorBox(DisplayContext* dc, const DirectErrorBox& box)
{
    gfxDrawRect(dc, box.x, box.y, box.width, box.height, PenStyle{kPenFilled, 1, kErrorFill, 0});
    // The frame goes over the filled area; in the other order the fill would cover it.
    gfxDrawRect(dc, box.x, box.y, box.width, box.height, PenStyle{0, 1, kErrorColour, 0});
    // A line wider than the frame's inside ("cannot be activated" in this font) is narrowed, so
    // that it stays off the side menu.
    const int32_t room = box.width - 4;
    for (int32_t i = 0; i < 4 && box.lines[i]; ++i) {
        TextStyle style{2, kErrorColour, kTextCentreOnX, 0, 0};
        if (gfxTextWidth(box.lines[i], style) > room) style.flags |= kTextNarrow;
        // 82 is the middle of a box that starts at x 2 and is 160 wide, as all five boxes are. A
        // box with another place or width would need its own centre.
        gfxDrawText(dc, 82, box.firstY + 20 * i, box.lines[i], style);
    }
}

void drawTitle(DisplayContext* dc)
{
    TextStyle style{2, kTitleColour, 0, 0, 0};
    gfxDrawText(dc, 50, 2, "-Direct", style);
    gfxDrawText(dc, 104, 2, "|", style);
}

void drawList(DisplayContext* dc)
{
    DirectPage& p = directPage();
    if (p.planHasLegs) {
        const G2Process& s = directProcess_();
        const int32_t record[2] = {s.state, static_cast<int32_t>(s.pid)};
        // The list takes the selected row as one byte. Without the limit a negative row or one
        // above 255 would turn into some other row, 256 into 0 for instance.
        const uint8_t selected = static_cast<uint8_t>(std::clamp<int32_t>(p.row, 0, 255));
        FpListDraw(nullptr, record, p.rows, p.rowCount, selected, 1, dc, 0);
    } else {
        TextStyle style{2, kErrorColour, kTextCentreOnX, 0, 0};
        gfxDrawText(dc, 82, 98, "No Waypoints in", style);
        gfxDrawText(dc, 82, 118, "Flight Plan", style);
    }
    // Armed after either branch, so an empty plan keeps the list timer going just as a filled one
    // does.
    g2pArmTimer(directProcess_(), TMR_DIRECT_LIST, 1000);
}

// The target's identifier as the database names it (the reference's own for a user waypoint).
void targetIdent(const WaypointRef& target, char* out, size_t size)
{
    char ident[8] = {};
    const DbKey key = target.key;
    // A key of 0 skips the database, and a lookup that returns 0 falls back the same way, so both
    // end with the identifier stored in the reference. Trailing blanks are cut before the copy to
    // the caller's buffer.
    if (key == 0 || DbRecordIdentOnly(&key, ident) == 0) copyBoundedText(ident, sizeof ident, target.ident, 7);
    MapTrimRight(ident);
    copyBoundedText(out, size, ident);
}

// The map around the target: nearby features, the plan (the target drawn by the page itself), the
// scale text and the north mark.
void drawPreview(DisplayContext* dc, int32_t textY)
{
    DirectPage& p = directPage();
    // Window, scale and centre are set before anything is drawn, and they stay in force for the
    // course line that the caller adds to this map.
    MapSetWindow(kPreviewCentreX, kPreviewCentreY, kPreviewRadius, kPreviewWidth, kPreviewHeight);
    MapSetScaleSemi(p.previewLat, p.scale, 0.0f);
    MapSetCentreSemi(p.previewLat, p.previewLon);
    navmapDrawNearby(dc, kPreviewMode, p.scale, 1.5 * p.scale, p.previewLat, p.previewLon, kPreviewClient, 0, 1);
    navmapDrawFlightPlan(dc, kPreviewMode, p.scale, 1.5 * p.scale, 0.0f, 1, p.target, 0,
                         {p.gps.latitude, p.gps.longitude, p.gps.fixValid ? 1 : 0});
    // An unknown unit setting falls back to the first unit instead of reaching the formatting
    // routine.
    const uint8_t units = p.sysMode.distance_units <= 2 ? p.sysMode.distance_units : 0;
    char text[32];
    MapFormatDistance(static_cast<float>(p.scale), units, text, sizeof text);
    TextStyle scale{1, kMapTextColour, kTextRightAlign | kTextFrame, 0, 0};
    // The caller gives the height so that the scale and the north mark clear its heading: 54 under
    // the 51 rows of the course screen, 71 under the 68 rows of the hold screen.
    gfxDrawText(dc, 218, textY, text, scale);
    TextStyle north{8, kMapTextColour, kTextCentreOnX | kTextFrame, 0, 0};
    const char arrow[2] = {static_cast<char>(0x84), 0};
    gfxDrawText(dc, 210, textY + 15, arrow, north);
    gfxDrawText(dc, 210, textY + 34, "N", north);
}

void drawTarget(DisplayContext* dc)
{
    const DirectPage& p = directPage();
    // Called after the course line or the hold figure, so the waypoint symbol lies on top of them.
    MapDrawWaypoint(dc, kPreviewMode, p.scale, p.target, kTargetX, kTargetY, 11);
}

void drawCourseScreen(DisplayContext* dc)
{
    DirectPage& p = directPage();
    const bool to = p.source == DIRECT_SRC_COURSE_TO;
    drawPreview(dc, 54);
    // The course line from the target, true, over the leg's distance.
    const float trueCourse = static_cast<float>(p.course - p.variation + (to ? 180 : 0));
    // Starting from the target's own position gives the end point a defined value before the call
    // that computes it.
    Semicircle endLat = p.target.lat, endLon = p.target.lon;
    MapDestPointSemi(p.target.lat, p.target.lon, p.distance, trueCourse, &endLat, &endLon);
    // The wide pass in the background colour goes first and the narrow one over it, which leaves a
    // dark edge of one pixel on each side and keeps the line readable over the map.
    for (const PenStyle pen : {PenStyle{0, 4, 3, 0}, PenStyle{0, 2, 15, 0}})
        MapDrawGcSegmentSemi(dc, p.target.lat, p.target.lon, endLat, endLon, pen, p.scale);
    drawTarget(dc);
    // The map also draws in the rows of the heading, so the heading's background has to be filled
    // after the map and before the text.
    gfxDrawRect(dc, 0, 0, 220, 51, PenStyle{kPenFilled, 1, kBackground, 0});
    TextStyle big{5, 7, 0, 0, 0};
    gfxDrawText(dc, 40, 5, "Fly course", big);
    char digits[4];
    // The limits keep the course at three digits, which with the closing null exactly fill the
    // buffer.
    std::snprintf(digits, sizeof digits, "%03d", std::clamp<int32_t>(p.course, 0, 359));
    TextStyle inverse{5, 7, kTextFilledBox, 0, 0};
    // Drawn one by one at a fixed 10 pixels, so the number keeps its place whatever digits it
    // holds.
    for (int32_t i = 0; i < 3; ++i) gfxDrawCharBoxed(dc, 145 + 10 * i, 5, static_cast<uint8_t>(digits[i]), inverse);
    TextStyle degree{8, 7, 0, 0, 0};
    gfxDrawText(dc, 176, 4, p.trueReference ? "@T" : "@", degree);
    gfxDrawText(dc, to ? 90 : 70, 25, to ? "to" : "from", big);
    char ident[8];
    targetIdent(p.target, ident, sizeof ident);
    TextStyle identStyle{5, 15, 0, 0, 0};
    gfxDrawText(dc, 120, 25, ident, identStyle);
    gfxDrawLine(dc, 1, 51, 218, 51, p.separator);
}

void drawHoldScreen(DisplayContext* dc)
{
    DirectPage& p = directPage();
    const DirectHold& h = p.hold;
    drawPreview(dc, 71);
    const double length = h.tenths / 10.0;
    // The length is kept in tenths, of a minute when timed. A value of 10 is one minute, 170 / 60
    // or about 2.83 NM, and at a scale of 10 the leg is 12.8 x 2.83, about 36 pixels.
    const double nm = h.timed ? length / 60.0 * kHoldDrawSpeedKt : length;
    const float pixels = static_cast<float>(kHoldPixelsPerScale / p.scale * nm);
    PenStyle pen{0, 2, 15, 0};
    MapDrawHoldPattern(dc, kTargetX, kTargetY, static_cast<float>(h.course - p.variation), pixels, h.left, pen);
    drawTarget(dc);
    // As on the course screen, covers the part of the map and of the hold figure that reaches into
    // the heading.
    gfxDrawRect(dc, 0, 0, 220, 68, PenStyle{kPenFilled, 1, kBackground, 0});

    char ident[8];
    targetIdent(p.target, ident, sizeof ident);
    char line[48];
    std::snprintf(line, sizeof line, p.courseSource == DIRECT_COURSE_WAYPOINT ? "Fly direct to ;7%s" : "Hold at ;7%s",
                  ident);
    TextStyle centred = p.holdText;
    gfxDrawText(dc, 110, 5, line, centred);

    // Lines 2 and 3 in the small font, each piece at its place or, when the piece before it is
    // wider than the room left, just after it, so that no two overlap.
    int32_t flowX = 0;
    auto put = [&](int32_t x, int32_t y, const char* text, int32_t index, int32_t gap = 6) {
        // The index ties a piece to the field being edited, which gets the filled box: 0 is the
        // turn, 1 to 3 the course digits, 4 to 6 the length digits and 7 the unit. Fixed words
        // pass -1.
        TextStyle t{kHoldFieldFont, p.holdText.colour, h.field == index ? kTextFilledBox : 0, 0, 0};
        // A piece meant for x 125 moves to 135 if the one before it started at 25 and was 104
        // wide, since 25 + 104 + 6 is 135. Pieces of a line must therefore be put from left to
        // right.
        x = std::max(x, flowX);
        gfxDrawText(dc, x, y, text, t);
        flowX = x + gfxTextWidth(text, t) + gap;
    };
    const char* turn = h.left ? "LEFT" : "RIGHT";
    if (p.courseSource == DIRECT_COURSE_WAYPOINT) {
        put(25, 25, "Hold with", -1);
        put(125, 25, turn, 0);
        put(155, 25, "turns", -1);
    } else {
        put(38, 25, "with", -1);
        put(100, 25, turn, 0);
        put(130, 25, "turns", -1);
    }

    // With a true reference the text after the course is longer by a T, so the course digits move
    // 5 to the left and everything after that text 5 to the right.
    const int32_t r = p.trueReference ? 5 : 0;
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03d", std::clamp<int32_t>(h.course, 0, 359));
    flowX = 0;
    for (int32_t i = 0; i < 3; ++i) {
        const char digit[2] = {digits[i], 0};
        // A gap of 1 instead of 6 lets the digits keep their 10 pixel pitch; the wider gap could
        // push each one along.
        put(15 - r + 10 * i, 45, digit, 1 + i, 1);
    }
    put(p.trueReference ? 42 : 47, 45, p.trueReference ? "&T," : "&,", -1, 12);
    // The limit of 999 keeps each of the three places a single digit: 125 gives 1, 2 and 5, shown
    // as 12.5 with the point put between the last two.
    const int32_t tenths = std::clamp(h.tenths, 0, 999);
    const char lengthDigits[3][2] = {{static_cast<char>('0' + tenths / 100), 0},
                                     {static_cast<char>('0' + tenths / 10 % 10), 0},
                                     {static_cast<char>('0' + tenths % 10), 0}};
    put(65 + r, 45, lengthDigits[0], 4, 1);
    put(75 + r, 45, lengthDigits[1], 5, 1);
    put(86 + r, 45, ".", -1, 1);
    put(90 + r, 45, lengthDigits[2], 6);
    static constexpr const char* kUnits[3] = {"NM", "SM", "KM"};
    const uint8_t units = p.sysMode.distance_units <= 2 ? p.sysMode.distance_units : 0;
    put(122 + r, 45, h.timed ? "MIN" : kUnits[units], 7);
    put(145 + r, 45, "inbound", -1);
    gfxDrawLine(dc, 1, 68, 218, 68, p.separator);
}

}  // namespace

void directRedraw()
{
    DirectPage& p = directPage();
    DisplayContext* dc = p.dc;
    if (dc == nullptr) return;   // drawn only while the page holds the shared context
    gfxClearContext(dc, kBackground);
    switch (p.source) {
    case DIRECT_SRC_PLAN: drawList(dc); break;
    case DIRECT_SRC_ENTRY: EnterWptBegin(dc, p.target, p.entryFresh ? 0 : 1); break;
    case DIRECT_SRC_COURSE_TO:
    case DIRECT_SRC_COURSE_FROM: drawCourseScreen(dc); break;
    case DIRECT_SRC_HOLD: drawHoldScreen(dc); break;
    // An unknown source is reported, yet the redraw goes on, so the cleared screen still gets its
    // error boxes and is shown.
    default: g2pReportUnexpectedAnswer(directProcess_().pid, p.source); break;
    }
    // The boxes overlap, so with several flags set the one drawn last lies on top: the "not
    // allowed" box covers the others.
    if (p.errors.obs) drawErrorBox(dc, kDirectBoxObs);
    if (p.errors.cannotActivate) drawErrorBox(dc, kDirectBoxCannotActivate);
    if (p.errors.noNavigable) drawErrorBox(dc, kDirectBoxNoNavigable);
    if (p.errors.noPosition) drawErrorBox(dc, kDirectBoxNoPosition);
    if (p.errors.notAllowed) drawErrorBox(dc, kDirectBoxNotAllowed);
    // The course and hold screens fill the top rows with their own heading, so only the list and
    // the entry screen get the title.
    if (p.source == DIRECT_SRC_PLAN || p.source == DIRECT_SRC_ENTRY) drawTitle(dc);
    gfxSwapBuffers(dc);
    gfxShowContext(dc);
}

void directPresentEntry()
{
    DirectPage& p = directPage();
    if (p.dc == nullptr) return;
    // Nothing is cleared or drawn again here: the entry must already be in the context, and this
    // adds the title before the buffers are swapped.
    drawTitle(p.dc);
    gfxSwapBuffers(p.dc);
    gfxShowContext(p.dc);
}

void directSetMenu()
{
    const DirectPage& p = directPage();
    switch (p.menu) {
    case DIRECT_MENU_PLAN: menuSetLabels(kTitleColour, "Direct", "Hold", "Dest", "FlyLeg", "More"); break;
    // Both second menus carry the same labels. The first menus differ in FlyLeg, which only the
    // plan list offers.
    case DIRECT_MENU_PLAN_MORE:
    case DIRECT_MENU_DB_MORE: menuSetLabels(kTitleColour, "CrsTo", "CrsFr", "OBS", "", "Main"); break;
    case DIRECT_MENU_DB: menuSetLabels(kTitleColour, "Direct", "Hold", "Dest", "", "More"); break;
    // Returns at once, because the common menuShow below would bring the hidden menu back.
    default: menuHide(); return;
    }
    menuShow();
}

DirectBoxLines directConfirmLines(const char* ident)
{
    DirectBoxLines b{};
    std::snprintf(b.line[0], sizeof b.line[0], "Replace Active with");
    std::snprintf(b.line[1], sizeof b.line[1], ";4PPOS -D> %s", ident);
    std::snprintf(b.line[2], sizeof b.line[2], ";2New destination?");
    std::snprintf(b.line[4], sizeof b.line[4], "ENTER for Yes,");
    std::snprintf(b.line[5], sizeof b.line[5], "CLR for No");
    b.count = 6;
    return b;
}

void directOpenConfirm()
{
    DirectPage& p = directPage();
    char ident[8];
    // Uses the same lookup as the course and hold headings, so the question names the target just
    // as those screens do.
    targetIdent(p.target, ident, sizeof ident);
    const DirectBoxLines b = directConfirmLines(ident);
    const OperatorContext context{directProcess_().state, directProcess_().pid};
    DrawPopup(nullptr, &context, b.line[0], b.line[1], b.line[2], b.line[3], b.line[4], b.line[5], b.line[6], b.count);
    // Marks the question as open once the pop-up has been drawn.
    p.confirm = 1;
}
