// Flight-plan rows on the pages (see fplistdraw.h). Every text is built in a fixed 42-byte buffer
// with a bounded format; nothing is allocated and nothing is kept between calls.
#include "fplistdraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "g2_proc.h"
#include "navmapsym.h"
#include "numutil.h"
#include "proc_airway.h"
#include "sysmode.h"

namespace {

constexpr int32_t kTextBytes = 42;
constexpr int32_t kTop = 30;
constexpr int32_t kBottom = 200;
constexpr int32_t kIdentX = 5;
constexpr int32_t kIndentX = 12;
constexpr int32_t kCourseX = 20;
constexpr int32_t kRemarkX = 130;
constexpr int32_t kDistanceX = 150;
constexpr int32_t kTimeX = 210;
// Without the time column the pages show their side menu beside the list, whose boxes begin at x
// 155 (the plan page's widest labels, "Modify" and "Arrvl|"; the direct-to page's "FlyLeg" at
// 157). The distance and its 12-pixel unit mark then end before them, and a remark ends where
// the unit does; with the time column (the active-plan view, whose menu is blank) they keep
// their places.
constexpr int32_t kDistanceBesideMenuX = 141;
// The 12-pixel unit mark that starts at x 141 ends at 153, two pixels short of the boxes at 155.
// Remarks are right-aligned to this same edge.
constexpr int32_t kColumnsEndBesideMenu = kDistanceBesideMenuX + 12;
// A threshold for scrolling, not a limit on what is drawn: FpListDraw moves the window only for
// longer lists, while the number of rows shown follows from their heights and kBottom.
constexpr int32_t kWindowRows = 5;

constexpr uint8_t kColourText = 7;
constexpr uint8_t kColourSelected = 11;
constexpr uint8_t kColourHeader = 47;
constexpr uint8_t kColourWarning = 31;

constexpr uint8_t kSymbolScrolled = 0x84;
constexpr uint8_t kSymbolCut = 0x85;
constexpr uint8_t kSymbolDirect = 0x9E;
constexpr uint8_t kSymbolArcLeft = 0x96;
constexpr uint8_t kSymbolArcRight = 0x95;
constexpr uint8_t kSymbolTurnLeft = 0x97;
constexpr uint8_t kSymbolTurnRight = 0x9A;
constexpr uint8_t kSymbolHoldLeft = 0x93;
constexpr uint8_t kSymbolHoldRight = 0x91;
constexpr uint8_t kUnitSymbols[3] = {44, 45, 46};   // nm, sm, km in font 6

constexpr double kMetresPerFoot = 0.3048;

using Text = char[kTextBytes];

// The ident style serves the identifier line and its cumulative columns, the course style the
// course line and its leg columns, and the unit style the mark after a distance.
struct Styles {
    TextStyle ident;
    TextStyle course;
    TextStyle unit;
};

// The styles of a row, selected or not.
Styles stylesFor(bool selected)
{
    Styles s{};
    s.ident.font = selected ? 8 : 2;
    s.ident.colour = selected ? kColourSelected : kColourText;
    s.course.font = 1;
    s.course.colour = selected ? kColourSelected : kColourText;
    s.unit.font = 6;
    s.unit.colour = selected ? kColourSelected : kColourText;
    return s;
}

// Right edge of a number column.
void drawRight(DisplayContext* dc, int32_t x, int32_t y, const char* text, TextStyle style)
{
    // The style came by value, so the flag stays out of the caller's style, which is used again
    // for left-aligned texts.
    style.flags |= kTextRightAlign;
    gfxDrawText(dc, x, y, text, style);
}

void drawAt(DisplayContext* dc, int32_t x, int32_t y, const char* text, TextStyle style)
{
    gfxDrawText(dc, x, y, text, style);
}

// A symbol glyph at (x, y); the x just after it.
int32_t drawSymbol(DisplayContext* dc, int32_t x, int32_t y, uint8_t symbol, TextStyle style)
{
    const char text[2] = {static_cast<char>(symbol), '\0'};
    gfxDrawText(dc, x, y, text, style);
    return x + gfxCharWidth(symbol, style);
}

// The distance unit's mark (nm, sm or km), in colour 11 on the selected row.
void drawUnitSymbol(DisplayContext* dc, int32_t x, int32_t y, TextStyle unitStyle, bool selected, int32_t units)
{
    unitStyle.colour = selected ? kColourSelected : kColourText;
    // Units outside 0 to 2 fall back to the first mark, which keeps the table index in range.
    drawSymbol(dc, x, y, kUnitSymbols[units >= 0 && units <= 2 ? units : 0], unitStyle);
}

// The distance column's right edge: beside the side menu without the time column.
int32_t distanceColumnX(int32_t timeFlag) { return timeFlag ? kDistanceX : kDistanceBesideMenuX; }

const char* suffixOf(const DisplayLeg& r)
{
    // The leading blank belongs to the suffix, so a row with value 0 gets no trailing blank.
    // Values other than 0 to 3 share " h".
    switch (r.approach) {
    case 0: return "";
    case 1: return " i";
    case 2: return " f";
    case 3: return " m";
    default: return " h";
    }
}

// The row's identifier with its fix-role suffix, in brackets for a row that stands for a container.
void identText(const DisplayLeg& r, Text& out)
{
    // The buffer comes as a reference to an array, so sizeof gives 42 and not a pointer's size.
    // Brackets, 36 characters, a 2-character suffix and the terminator make 41 bytes, and so do 38
    // + 2 + 1 without brackets.
    if (r.link) std::snprintf(out, sizeof out, "(%.36s%.2s)", r.fix1, suffixOf(r));
    else std::snprintf(out, sizeof out, "%.38s%.2s", r.fix1, suffixOf(r));
}

// Carries what stays the same for one FpListDraw call, plus the current row's index and styles.
// The units are read once in the constructor, so the rows of one list agree even if the setting
// changes while it is drawn. It borrows the rows and the context and must not outlive them.
class ListPainter {
public:
    ListPainter(const DisplayLeg* rows, DisplayContext* dc, int32_t timeFlag, Pid self)
        : rows_(rows), dc_(dc), time_(timeFlag != 0 ? 1 : 0), self_(self)
    {
        units_ = SysModeGetDistanceUnits();
        altitudeUnits_ = SysModeGetAltitudeUnits();
    }

    // Must come before the drawing and formatting calls for a row, since they take the index, the
    // selection and the styles from here.
    void setRow(int32_t row, bool selected)
    {
        row_ = row;
        selected_ = selected;
        st_ = stylesFor(selected);
    }
    const Styles& styles() const { return st_; }

    void legColumns(int32_t y) { FpListDrawLegDistEte(rows_, st_.course, row_, units_, y, dc_, time_); }
    void cumColumns(int32_t y)
    {
        // FpListDrawCumDistEte compares this argument with the row; -1 matches no valid row, so an
        // unselected row gets the plain unit colour.
        FpListDrawCumDistEte(rows_, st_.unit, st_.ident, row_, selected_ ? row_ : -1, units_, y, dc_, time_);
    }
    void unitSymbol(int32_t x, int32_t y) { drawUnitSymbol(dc_, x, y, st_.unit, selected_, units_); }
    void course(Text& out) const
    {
        AirwayFormatCourse(rows_[row_].angle1, rows_[row_].trueCourse, out, sizeof out);
    }
    void altitude(Text& out) const { FpListFormatAltitude(rows_[row_].altitude, altitudeUnits_, out, sizeof out); }
    void distanceValue(Text& out) const { FpListFormatDistance(rows_[row_].dist, units_, out, sizeof out); }
    void pilotNav(int32_t y)
    {
        TextStyle s = st_.ident;
        s.flags = 0;
        remark(y, "pilot nav", s);
    }
    void remark(int32_t y, const char* text, const TextStyle& style)
    {
        // At x 130 the remark starts only 20 pixels left of the distance column's right edge, so
        // it belongs on rows that leave out the cumulative columns.
        if (time_) drawAt(dc_, kRemarkX, y, text, style);
        else drawRight(dc_, kColumnsEndBesideMenu, y, text, style);
    }
    void fault(int32_t kind) { g2pReportUnexpectedAnswer(self_, kind); }

    int32_t units_ = 0;
    int32_t altitudeUnits_ = 0;

private:
    const DisplayLeg* rows_;
    DisplayContext* dc_;
    int32_t time_;
    Pid self_;
    int32_t row_ = 0;
    bool selected_ = false;
    Styles st_{};
};

bool isHeaderKind(int32_t k) { return k == DLK_DPRT || k == DLK_ARVL || k == DLK_APPR; }

// Tells which rows advance y by one identifier height in FpListDraw. The two must stay in step,
// because the check against the lower edge relies on this answer; procedure and airway headers
// qualify only in the compact form.
bool oneLine(const DisplayLeg& r, bool compact)
{
    const int32_t k = r.kind;
    return k == DLK_HEAD || k == DLK_ORGN || k == LEG_IF || k == LEG_DSC || k == DLK_MISSING ||
           (compact && (isHeaderKind(k) || k == DLK_ARWY));
}

}  // namespace

void FpListFormatTime(uint32_t seconds, char* out, size_t size)
{
    // Zero stands for no time. Otherwise odd seconds are dropped, not rounded: 5430 s is 1 hour
    // with 1830 s left, so "01:30", and 59 s gives "00:00".
    if (seconds == 0) {
        std::snprintf(out, size, "--:--");
        return;
    }
    const uint32_t hours = seconds / 3600;
    // The cap keeps the text at five characters. It also catches a negative time, which the column
    // functions cast to unsigned: -1 becomes 4294967295 s, far above 100 hours.
    if (hours >= 100) {
        std::snprintf(out, size, "99:59");
        return;
    }
    std::snprintf(out, size, "%02u:%02u", static_cast<unsigned>(hours), static_cast<unsigned>((seconds % 3600) / 60));
}

void FpListFormatDistance(int32_t hundredthsNm, int32_t units, char* out, size_t size)
{
    if (hundredthsNm == 0) {
        std::snprintf(out, size, "---");
        return;
    }
    FormatDistUnits(hundredthsNm, units, out, size, 0);
}

void FpListFormatAltitude(int32_t feet, int32_t units, char* out, size_t size)
{
    // Only the low 16 bits count, with their sign: 65436 is read as -100. For metres, 1000 ft
    // becomes 304.8 before it is made whole.
    const int32_t f = static_cast<int16_t>(static_cast<uint16_t>(feet & 0xFFFF));
    if (units == 1) std::snprintf(out, size, "%dm", static_cast<int>(TruncToInt32(f * kMetresPerFoot)));
    else std::snprintf(out, size, "%dft", static_cast<int>(f));
}

void FpListDrawLegDistEte(const DisplayLeg* rows, const TextStyle& courseStyle, int32_t row, int32_t units, int32_t y,
                          DisplayContext* dc, int32_t timeFlag)
{
    // The column functions can also be called from outside the list, so they check the row against
    // the array bound themselves and draw nothing for a bad one.
    if (!dc || !rows || row < 0 || row >= kFpLegRows) return;
    Text t;
    FpListFormatDistance(rows[row].length, units, t, sizeof t);
    drawRight(dc, distanceColumnX(timeFlag), y, t, courseStyle);
    if (timeFlag) {
        FpListFormatTime(static_cast<uint32_t>(rows[row].ete), t, sizeof t);
        drawRight(dc, kTimeX, y, t, courseStyle);
    }
}

void FpListDrawCumDistEte(const DisplayLeg* rows, const TextStyle& unitStyle, const TextStyle& identStyle, int32_t row,
                          int32_t selected, int32_t units, int32_t y, DisplayContext* dc, int32_t timeFlag)
{
    if (!dc || !rows || row < 0 || row >= kFpLegRows) return;
    Text t;
    const int32_t x = distanceColumnX(timeFlag);
    FpListFormatDistance(rows[row].cumulative, units, t, sizeof t);
    // The number ends at x and the unit mark starts there, so the two stay together whatever the
    // number's width.
    drawRight(dc, x, y, t, identStyle);
    drawUnitSymbol(dc, x, y, unitStyle, row == selected, units);
    if (timeFlag) {
        FpListFormatTime(static_cast<uint32_t>(rows[row].total), t, sizeof t);
        drawRight(dc, kTimeX, y, t, identStyle);
    }
}

void FpListDraw(const uint8_t*, const int32_t* processRecord, const DisplayLeg* rows, uint8_t count, uint8_t selected,
                int32_t compact, DisplayContext* dc, int32_t timeFlag)
{
    if (!dc) return;
    const Pid self = processRecord ? processRecord[1] : 0;
    ListPainter paint(rows, dc, timeFlag, self);
    TextStyle probe{};
    probe.font = 2;
    // h2 is the height of an identifier line and h1 that of a course line. A selected row is drawn
    // in font 8 but still advances by the font 2 height, so the highlight does not change a row's
    // height.
    const int32_t h2 = gfxFontHeight(probe);
    probe.font = 1;
    const int32_t h1 = gfxFontHeight(probe);
    int32_t y = kTop;
    const int32_t n = count < kFpLegRows ? count : kFpLegRows;
    if (n == 0 || !rows) {
        TextStyle empty{};
        empty.font = 2;
        empty.colour = kColourWarning;
        drawAt(dc, kIdentX, kTop, "Flight Plan Empty", empty);
        return;
    }

    int32_t first = 0;
    bool scrolled = false;
    // Keeps two rows in view above the selected one: with 8 rows and row 5 selected, drawing
    // starts at row 3. The loop index still counts from the start of the list, so it can be
    // compared with selected directly.
    if (n > kWindowRows && selected > 2) {
        first = selected - 2;
        scrolled = true;
    }
    bool cut = false;
    for (int32_t i = first; i < n; ++i) {
        const DisplayLeg& r = rows[i];
        const bool sel = i == selected;
        paint.setRow(i, sel);
        const Styles& s = paint.styles();
        const int32_t k = r.kind;
        const bool single = oneLine(r, compact != 0);
        // The head row is drawn without this check. Another row is started only if its height fits
        // above y 200; otherwise the loop ends and the cut mark is set, so no row is left with its
        // second line missing.
        if (k != DLK_HEAD) {
            const int32_t need = (single && k != DLK_MISSING) ? h2 : h2 + h1;
            if (y + need > kBottom) {
                cut = true;
                break;
            }
        }
        // Rows that belong to a procedure are moved right from x 5 to 12; headers, the head row
        // and DLK_MISSING rows keep the left edge.
        const bool noIndent = k == DLK_HEAD || k == DLK_ARWY || isHeaderKind(k) || k == DLK_MISSING;
        const int32_t ix = (r.procedure && !noIndent) ? kIndentX : kIdentX;
        TextStyle headerStyle = s.ident;
        if (!sel) headerStyle.colour = kColourHeader;
        TextStyle headerCourse = s.course;
        if (!sel) headerCourse.colour = kColourHeader;
        Text t;
        Text c;
        Text id;
        identText(r, id);

        if (k == DLK_HEAD) {
            // The precisions fit the 42 bytes: 36 characters, three marks and the terminator make
            // 40, and 20 + 1 + 20 + 1 make exactly 42.
            if (r.fix3[0]) std::snprintf(t, sizeof t, "%.12s|%.12s(%.12s)", r.fix1, r.fix2, r.fix3);
            else std::snprintf(t, sizeof t, "%.20s|%.20s", r.fix1, r.fix2);
            drawAt(dc, kIdentX, y, t, headerStyle);
            y += h2;
            continue;
        }
        if (isHeaderKind(k) || k == DLK_ARWY) {
            // The compact header is a title without columns or second line. It must advance by h2
            // alone, as oneLine assumed for the height check.
            if (compact) {
                if (k == DLK_ARWY) std::snprintf(t, sizeof t, "%.12s|%.12s :", r.fix1, r.fix3);
                else std::snprintf(t, sizeof t, "%.38s :", r.fix1);
                drawAt(dc, kIdentX, y, t, headerStyle);
                y += h2;
                continue;
            }
            // An airway header carries the leg columns, a procedure header only the leg time, and
            // that only with the time column.
            if (k == DLK_ARWY) {
                drawAt(dc, kCourseX, y, r.fix1, headerCourse);
                paint.legColumns(y);
            } else {
                // The copy gives MapStripParens a text it may change, since the rows are const.
                std::snprintf(t, sizeof t, "%.41s", r.fix1);
                if (k == DLK_APPR) MapStripParens(t);
                drawAt(dc, kIdentX, y, t, headerCourse);
                if (timeFlag) {
                    Text tt;
                    FpListFormatTime(static_cast<uint32_t>(r.ete), tt, sizeof tt);
                    drawRight(dc, kTimeX, y, tt, s.course);
                }
            }
            y += h1;
            std::snprintf(t, sizeof t, "%.30s%.2s", k == DLK_ARWY ? r.fix3 : r.fix2, suffixOf(r));
            drawAt(dc, kIdentX, y, t, s.ident);
            paint.cumColumns(y);
            y += h2;
            continue;
        }
        if (k == DLK_ORGN || k == LEG_IF) {
            TextStyle plain = s.ident;
            if (!sel) plain.colour = kColourText;
            drawAt(dc, ix, y, id, plain);
            y += h2;
            continue;
        }
        if (k == LEG_DSC) {
            TextStyle d = s.course;
            d.colour = sel ? kColourSelected : kColourWarning;
            drawAt(dc, kCourseX, y, "discontinuity", d);
            y += h2;
            continue;
        }
        if (k == DLK_MISSING) {
            TextStyle m = s.ident;
            if (!sel) m.colour = kColourWarning;
            drawAt(dc, kIdentX, y, id, m);
            paint.remark(y, "invalid", m);
            y += h2;
            continue;
        }

        // Two-line rows: the course line, then the identifier line.
        paint.course(c);
        bool legCols = true;
        int32_t nextY = y + h1;
        switch (k) {
        case LEG_DF: {
            const int32_t x = drawSymbol(dc, kCourseX, y - 2, kSymbolDirect, s.course);
            drawAt(dc, x, y, c, s.course);
            break;
        }
        case LEG_RF:
        case LEG_AF: {
            // Turn value 1 selects the left-hand glyph and any other value the right-hand one; the
            // turn and hold symbols further down follow the same rule.
            const int32_t x = drawSymbol(dc, kCourseX, y - (k == LEG_RF ? 2 : 0), r.turn == 1 ? kSymbolArcLeft : kSymbolArcRight,
                                         s.course);
            drawAt(dc, x, y, c, s.course);
            break;
        }
        case LEG_FM:
        case LEG_FA:
        case LEG_FC:
        case LEG_FD:
            std::snprintf(t, sizeof t, "%.30s %.8s", r.fix1, c);
            drawAt(dc, kCourseX, y, t, s.course);
            legCols = k == LEG_FM;
            break;
        case LEG_VA:
        case LEG_VM:
        case LEG_VI:
        case LEG_VR:
        case LEG_VD:
            std::snprintf(t, sizeof t, "HDG %.8s", c);
            drawAt(dc, kCourseX, y, t, s.course);
            legCols = k == LEG_VA || k == LEG_VM;
            break;
        case DLK_OBS:
            drawAt(dc, kCourseX, y, "OBS", s.course);
            break;
        case LEG_CF:
        case LEG_CR:
        case LEG_CD:
        case LEG_CI:
        case LEG_PI:
        case LEG_HM:
        case LEG_HF:
        case LEG_HA:
        case LEG_CA:
            std::snprintf(t, sizeof t, "CRS %.8s", c);
            drawAt(dc, kCourseX, y, t, s.course);
            legCols = !(k == LEG_CR || k == LEG_CD || k == LEG_CI);
            break;
        // A kind without a case of its own lands here and in the default of the next switch, so it
        // shows its course after BRG, its identifier and both sets of columns.
        default:   // TF, wpt, dest and the rest
            std::snprintf(t, sizeof t, "BRG %.8s", c);
            drawAt(dc, kCourseX, y, t, s.course);
            break;
        }
        if (legCols) paint.legColumns(y);
        y = nextY;

        // The nine kinds that clear this (FA, FC, FD, VI, VR, VD, CI, CR and CD) are the same ones
        // that left out the leg columns above. The pilot nav remark takes the place of their
        // distance, so a change in one switch needs its match in the other.
        bool cumCols = true;
        switch (k) {
        case LEG_FM:
        case LEG_VM:
            drawAt(dc, ix, y, "vectors", s.ident);
            break;
        case LEG_FA:
        case LEG_VA:
        case LEG_CA:
            paint.altitude(t);
            drawAt(dc, ix, y, t, s.ident);
            if (k == LEG_FA) {
                paint.pilotNav(y);
                cumCols = false;
            }
            break;
        case LEG_VI:
        case LEG_CI:
            drawAt(dc, ix, y, "intrcpt", s.ident);
            paint.pilotNav(y);
            cumCols = false;
            break;
        case LEG_VR:
        case LEG_CR: {
            Text radial;
            AirwayFormatCourse(r.angle2, 0, radial, sizeof radial);
            std::snprintf(t, sizeof t, "%.30s%.8s", r.fix1, radial);
            drawAt(dc, ix, y, t, s.ident);
            paint.pilotNav(y);
            cumCols = false;
            break;
        }
        case LEG_FC:
        case LEG_FD:
        case LEG_VD:
        case LEG_CD: {
            Text d;
            paint.distanceValue(d);
            // FC shows the distance alone, FD puts fix2 before it, VD and CD put fix1. The unit
            // mark is placed by measuring the finished text, so the text must be complete before
            // unitSymbol is called.
            std::snprintf(t, sizeof t, "%.30s%.10s", k == LEG_FC ? "" : (k == LEG_FD ? r.fix2 : r.fix1), d);
            drawAt(dc, ix, y, t, s.ident);
            paint.unitSymbol(ix + gfxTextWidth(t, s.ident), y);
            paint.pilotNav(y);
            cumCols = false;
            break;
        }
        case LEG_PI: {
            drawSymbol(dc, ix, y, r.turn == 1 ? kSymbolTurnLeft : kSymbolTurnRight, s.ident);
            break;
        }
        case LEG_HM:
        case LEG_HF:
        case LEG_HA: {
            const int32_t x = drawSymbol(dc, ix, y, r.turn == 1 ? kSymbolHoldLeft : kSymbolHoldRight, s.ident);
            if (k == LEG_HM) drawAt(dc, x, y, " manual", s.ident);
            else if (k == LEG_HF) drawAt(dc, x, y, " once", s.ident);
            else if (k == LEG_HA) {
                paint.altitude(t);
                drawAt(dc, x, y, t, s.ident);
            } else {
                paint.fault(k);
            }
            break;
        }
        case DLK_OBS:
            std::snprintf(t, sizeof t, "%.30s %.2s", r.fix1, suffixOf(r));
            drawAt(dc, ix, y, t, s.ident);
            break;
        case LEG_AF: {
            // Two small texts are stacked at the left, fix2 at y and the distance 10 pixels lower.
            // The identifier goes to the right of the wider one and 2 pixels down, which is why
            // this kind advances by h2 + 2 below.
            drawAt(dc, ix, y, r.fix2, s.course);
            Text d;
            paint.distanceValue(d);
            drawAt(dc, ix, y + 10, d, s.course);
            const int32_t w = std::max(gfxTextWidth(r.fix2, s.course), gfxTextWidth(d, s.course));
            drawAt(dc, ix + w, y + 2, id, s.ident);
            break;
        }
        default:
            drawAt(dc, ix, y, id, s.ident);
            break;
        }
        if (cumCols) paint.cumColumns(y);
        y += k == LEG_AF ? h2 + 2 : h2;
    }

    TextStyle mark{};
    mark.font = 2;
    mark.colour = kColourSelected;
    mark.flags = kTextFrame;
    // The first mark means that rows are hidden above, since scrolling starts at row 1 or later;
    // the second means that the loop stopped with rows left below.
    if (scrolled) drawSymbol(dc, 148, 198, kSymbolScrolled, mark);
    if (cut) drawSymbol(dc, 158, 198, kSymbolCut, mark);
}
