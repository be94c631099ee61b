// The from/to/next strip (see FrmToNxt.h). State: the context handle, the message record, the
// SysModeData copy and the last strip, all the navigation executive's task's own.
#include "FrmToNxt.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bounded_text.h"
#include "cdts.h"
#include "ctx_ids.h"
#include "g2_sig.h"
#include "gfx.h"
#include "numutil.h"
#include "sig_ids.h"
#include "sysmode.h"
#include "task_ids.h"

namespace {

constexpr uint8_t kStripBackground = 3;
constexpr uint8_t kColourBright = 15;
constexpr uint8_t kColourDim = 7;
constexpr uint8_t kColourWarning = 31;
constexpr int32_t kTextY = 3;
constexpr int32_t kStripFont = 5;
// The page-name box (60 px at x 260) lies over the strip's right end on every page with a name, its
// two leading blanks filled with the strip's background: a text of the strip must end left of it.
constexpr int32_t kNameBoxLeft = 160;
constexpr int32_t kSmallFont = 2;
constexpr int32_t kNoActiveLegX = 110;
// Ten characters: with the NUL this exactly fills an 11-byte strip field, so a longer wording
// would be cut.
constexpr const char* kBadLeg = ";6BADLEG;0";
constexpr const char* kDisco = ";6DISCO;0";
constexpr const char* kNoActiveLeg = "No Active Leg";
// Fifteen characters, too long for a strip field but within the 17 bytes of a message text, so
// FrmToNxtUpdate writes it straight into the message.
constexpr const char* kNoActiveLegMessage = ";6No Active Leg";
// Bits 0 to 28 of the altitude word; bit 28 within them is the sign, and bit 29 above them selects
// flight levels.
constexpr uint32_t kAltitudeValueMask = 0x1FFFFFFFu;
constexpr uint32_t kAltitudeSignBit = 0x10000000u;
constexpr uint32_t kAltitudeFlightLevel = 0x20000000u;
constexpr uint16_t kTrueCourseFlag = 0x8000;
constexpr uint32_t kFlags2CourseTrue = 1u << 14;

struct FrmToNxtState {
    DisplayContext* dc = nullptr;
    FromToNextMsg message{};
    SysModeData sysMode{};
    // Kept after drawing so that FrmToNxtLastStrip can hand it out; FrmToNxtUpdate empties it
    // before building the next one.
    FrmToNxtStrip strip{};
};
FrmToNxtState g_ftn;

// ---- fields ------------------------------------------------------------------------------------

template <size_t N>
void put(char (&field)[N], const char* text)
{
    copyBoundedText(field, N, text);
}

template <size_t N>
void putSymbol(char (&field)[N], uint8_t symbol)
{
    // The symbol codes lie above 127, so the value may turn negative where char is signed; the
    // byte stored is the same. Zeroing the rest ends the text and removes whatever the field held.
    field[0] = static_cast<char>(symbol);
    std::memset(field + 1, 0, N - 1);
}

template <size_t N>
void clear(char (&field)[N])
{
    std::memset(field, 0, N);
}

// The 7-byte identifier field of a fix reference.
const char* identOf(const uint8_t* point) { return reinterpret_cast<const char*>(point + kWptIdent); }

// 1 and 2 are the two turn directions. For 0 and 3 PickTurnChar writes nothing, so a separator
// that FrmToNxtUpdate preset keeps its arrow.
int32_t turnBits(const NavLeg& leg) { return static_cast<int32_t>(leg.flags & 3u); }
int32_t entryTurn(const NavLeg& leg) { return static_cast<int32_t>(leg.entry.pieces[0].turnFlags & 3u); }

// Read from the subscribed copy, which FrmToNxtUpdate refreshes before it formats anything, so one
// strip uses one set of units.
uint8_t distanceUnits() { return g_ftn.sysMode.distance_units; }
uint8_t altitudeUnits() { return g_ftn.sysMode.altitude_units; }

// ---- the words of the table -------------------------------------------------------------------

template <size_t N>
void fix(char (&field)[N], const NavLeg& leg)
{
    LegIdentWithSuffix(field, N, identOf(leg.to), leg.flags2);
}
template <size_t N>
void altitude(char (&field)[N], const NavLeg& leg)
{
    FormatAltitude(field, N, leg.altitude, altitudeUnits());
}
template <size_t N>
void crs(char (&field)[N], const NavLeg& leg)
{
    FormatCourse(field, N, leg);
}
template <size_t N>
void hdg(char (&field)[N], const NavLeg& leg)
{
    FormatHeading(field, N, leg);
}
template <size_t N>
void navaidDistance(char (&field)[N], const NavLeg& leg)
{
    FormatLegDistance(field, N, identOf(leg.navaid), leg.legDistance, distanceUnits());
}
template <size_t N>
void fromFixDistance(char (&field)[N], const NavLeg& leg)
{
    // Differs from navaidDistance only in the prefix: the identifier comes from the leg's from fix
    // instead of its navaid.
    FormatLegDistance(field, N, identOf(leg.from), leg.legDistance, distanceUnits());
}
template <size_t N>
void radial(char (&field)[N], const NavLeg& leg)
{
    FormatRadial(field, N, leg.radial);
}
// T1: the turn into the leg as its entry transition flies it.
template <size_t N>
void t1(char (&field)[N], const NavLeg& leg)
{
    PickTurnChar(entryTurn(leg), kSymTurnLeft, kSymTurnRight, field, N);
}
// T2 to T4: the leg's own turn direction.
template <size_t N>
void t2(char (&field)[N], const NavLeg& leg)
{
    PickTurnChar(turnBits(leg), kSymArcLeft, kSymArcRight, field, N);
}
template <size_t N>
void t3(char (&field)[N], const NavLeg& leg)
{
    PickTurnChar(turnBits(leg), kSymHoldLeft, kSymHoldRight, field, N);
}
template <size_t N>
void t4(char (&field)[N], const NavLeg& leg)
{
    PickTurnChar(turnBits(leg), kSymProcLeftOutbound, kSymProcRightOutbound, field, N);
}

// ---- from column: the left field from the previous leg ----------------------------------------

void fromFix(const NavLeg& l, FrmToNxtStrip& s) { fix(s.left, l); }
void fromAlt(const NavLeg& l, FrmToNxtStrip& s) { altitude(s.left, l); }
void fromVector(const NavLeg&, FrmToNxtStrip& s) { put(s.left, "VECTOR"); }
void fromIntercept(const NavLeg&, FrmToNxtStrip& s) { put(s.left, "INTCPT"); }
void fromNavaidDist(const NavLeg& l, FrmToNxtStrip& s) { navaidDistance(s.left, l); }
void fromFromFixDist(const NavLeg& l, FrmToNxtStrip& s) { fromFixDistance(s.left, l); }
void fromRadial(const NavLeg& l, FrmToNxtStrip& s) { radial(s.left, l); }
void fromDisco(const NavLeg&, FrmToNxtStrip& s) { put(s.left, kDisco); }
void fromBad(const NavLeg&, FrmToNxtStrip& s) { put(s.left, kBadLeg); }
// A procedure turn has no end of its own: the next column fills the right field again.
void fromProcTurn(const NavLeg&, FrmToNxtStrip& s) { clear(s.right); }

// ---- next column: separator 2 and the right field from the next leg ---------------------------

void nextTurnFix(const NavLeg& l, FrmToNxtStrip& s)
{
    t1(s.sep2, l);
    fix(s.right, l);
}
// The right field gets the course of the next leg here, not a fix. The arrow in separator 2 gives
// way to a turn symbol only if the entry transition turns left or right.
void nextTurnCourse(const NavLeg& l, FrmToNxtStrip& s)
{
    t1(s.sep2, l);
    crs(s.right, l);
}
void nextTurnHeading(const NavLeg& l, FrmToNxtStrip& s)
{
    t1(s.sep2, l);
    hdg(s.right, l);
}
void nextDirect(const NavLeg& l, FrmToNxtStrip& s)
{
    putSymbol(s.sep2, kSymDirectTo);
    fix(s.right, l);
}
void nextHoldAlt(const NavLeg& l, FrmToNxtStrip& s)
{
    t3(s.sep2, l);
    altitude(s.right, l);
}
void nextHoldOnce(const NavLeg& l, FrmToNxtStrip& s)
{
    t3(s.sep2, l);
    put(s.right, "ONCE");
}
void nextHoldManual(const NavLeg& l, FrmToNxtStrip& s)
{
    t3(s.sep2, l);
    put(s.right, "MANUAL");
}
void nextFix(const NavLeg& l, FrmToNxtStrip& s) { fix(s.right, l); }
void nextProcTurn(const NavLeg& l, FrmToNxtStrip& s)
{
    t4(s.sep2, l);
    // The bare identifier, without the suffix letter that fix() would add from flags2.
    CopyTrimmedText(s.right, sizeof s.right, identOf(l.to), kWptIdentSize);
}
void nextArc(const NavLeg& l, FrmToNxtStrip& s)
{
    t2(s.sep2, l);
    fix(s.right, l);
}
void nextDisco(const NavLeg&, FrmToNxtStrip& s) { put(s.right, kDisco); }
void nextClear(const NavLeg&, FrmToNxtStrip& s) { ClearNextFields(s); }
void nextBad(const NavLeg&, FrmToNxtStrip& s) { put(s.right, kBadLeg); }

// ---- to column: the active leg --------------------------------------------------------------

void toArc(const NavLeg& l, FrmToNxtStrip& s)
{
    // dmeDistance is in tenths and FormatLegDistance takes hundredths: 120 becomes 1200 and prints
    // as "12.0" behind the navaid's first three characters. This replaces the text the from column
    // put in the left field.
    FormatLegDistance(s.left, sizeof s.left, identOf(l.navaid), static_cast<int32_t>(l.dmeDistance) * 10,
                      distanceUnits());
    t2(s.sep1, l);
    fix(s.middle, l);
}
// Like the other formatters here that write the left field, this one must run after the from
// column: the course to fly takes the place of the previous leg's text.
void toCourseAlt(const NavLeg& l, FrmToNxtStrip& s)
{
    crs(s.left, l);
    altitude(s.middle, l);
}
void toCourseFix(const NavLeg& l, FrmToNxtStrip& s)
{
    crs(s.left, l);
    fix(s.middle, l);
}
void toDirect(const NavLeg& l, FrmToNxtStrip& s)
{
    put(s.left, "PPOS");
    putSymbol(s.sep1, kSymDirectTo);
    fix(s.middle, l);
}
void toCourseVector(const NavLeg& l, FrmToNxtStrip& s)
{
    crs(s.left, l);
    put(s.middle, "VECTOR");
}
// Leaves the left field and separator 1 alone, so the previous leg's text and the arrow stay in
// view.
void toFix(const NavLeg& l, FrmToNxtStrip& s) { fix(s.middle, l); }
void toRadiusFix(const NavLeg& l, FrmToNxtStrip& s)
{
    t2(s.sep1, l);
    fix(s.middle, l);
}
void toHeadingAlt(const NavLeg& l, FrmToNxtStrip& s)
{
    hdg(s.left, l);
    altitude(s.middle, l);
}
void toHeadingVector(const NavLeg& l, FrmToNxtStrip& s)
{
    hdg(s.left, l);
    put(s.middle, "VECTOR");
}
void toDisco(const NavLeg&, FrmToNxtStrip& s) { put(s.middle, kDisco); }
void toCourseNavaidDist(const NavLeg& l, FrmToNxtStrip& s)
{
    crs(s.left, l);
    navaidDistance(s.middle, l);
}
void toCourseIntercept(const NavLeg& l, FrmToNxtStrip& s)
{
    crs(s.left, l);
    put(s.middle, "INTCPT");
}
void toCourseRadial(const NavLeg& l, FrmToNxtStrip& s)
{
    crs(s.left, l);
    radial(s.middle, l);
}
void toCourseFromFixDist(const NavLeg& l, FrmToNxtStrip& s)
{
    crs(s.left, l);
    fromFixDistance(s.middle, l);
}
void toHeadingNavaidDist(const NavLeg& l, FrmToNxtStrip& s)
{
    hdg(s.left, l);
    navaidDistance(s.middle, l);
}
void toHeadingIntercept(const NavLeg& l, FrmToNxtStrip& s)
{
    hdg(s.left, l);
    put(s.middle, "INTCPT");
}
void toHeadingRadial(const NavLeg& l, FrmToNxtStrip& s)
{
    hdg(s.left, l);
    radial(s.middle, l);
}
void toBad(const NavLeg&, FrmToNxtStrip& s) { put(s.middle, kBadLeg); }

// The row for leg types outside the table. It lets LegTextRowFor return a row whose three
// formatters can be called without a check.
const LegTextRow kBadRow{fromBad, nextBad, toBad};

// ---- drawing and sending --------------------------------------------------------------------

TextStyle style(uint8_t colour, int32_t align)
{
    return TextStyle{kStripFont, colour, kTextNarrow | align, 0, 0};
}

void draw(int32_t x, const char* text, uint8_t colour, int32_t align)
{
    // Without a context the drawing is skipped, but the callers still build the strip and send its
    // texts.
    if (g_ftn.dc == nullptr || text[0] == '\0') return;
    TextStyle s = style(colour, align);
    gfxDrawText(g_ftn.dc, x, kTextY, text, s);
}

// "No Active Leg" centred at x 110: in the strip's font it reaches under the page-name box (the
// "g" was lost on every page with a name), so a text too wide for the room left of the box is drawn
// in the small font, still centred there. The strip is drawn only when the plan or its active leg
// changes, not when a page's name comes or goes: the text keeps to that room on every page.
void drawNoActiveLeg()
{
    if (g_ftn.dc == nullptr) return;
    TextStyle s = style(kColourWarning, kTextCentreOnX);
    // Half the width, rounded up, is added to the centre. A text 100 px wide ends at 110 + 50 =
    // 160 and keeps the strip's font; at 101 px it would end at 161 and goes to the small font.
    if (kNoActiveLegX + (gfxTextWidth(kNoActiveLeg, s) + 1) / 2 > kNameBoxLeft) s.font = kSmallFont;
    gfxDrawText(g_ftn.dc, kNoActiveLegX, kTextY, kNoActiveLeg, s);
}

void send()
{
    uint8_t* record = g2s_alloc(kSignalPayload + sizeof(FromToNextMsg));
    // If no record can be had, this message is dropped. The texts stay in g_ftn.message, and
    // nothing retries until an update sends again.
    if (record == nullptr) return;
    std::memcpy(record + kSignalPayload, &g_ftn.message, sizeof(FromToNextMsg));
    g2s_output(SIG_FROM_TO_NEXT, makePid(TASK_NAVEXE, 1), makePid(TASK_PLAN, 0), record);
}

// 11 bytes of a strip field into a message text; the rest of the text stays.
void carry(char (&text)[kFromToNextTextSize], const char (&field)[kStripFieldSize])
{
    // The field's NUL comes along, so the text ends within the first 11 bytes. After ";6No Active
    // Leg", for instance, bytes 11 to 14 of the middle text still hold " Leg" behind that NUL.
    std::memcpy(text, field, kStripFieldSize);
}

void sendTexts(const char (&from)[kStripFieldSize], const char (&middle)[kStripFieldSize],
               const char (&to)[kStripFieldSize])
{
    carry(g_ftn.message.from, from);
    carry(g_ftn.message.middle, middle);
    carry(g_ftn.message.to, to);
    send();
}

// The five fields in their places; the texts go to the flight-plan page.
void drawAndSend(const FrmToNxtStrip& s)
{
    const int32_t centred = kTextCentreOnX;
    draw(2, s.left, kColourBright, 0);
    draw(FrmToNxtCentreX(s.left, s.middle), s.sep1, kColourBright, centred);
    draw(110, s.middle, kColourBright, centred);
    // The mirror image of separator 1 about x 110: the right text ends at 218 = 220 - 2, so the
    // same midpoint formula serves with the x turned round. A result of 68 puts the symbol at 152.
    draw(220 - FrmToNxtCentreX(s.right, s.middle), s.sep2, kColourDim, centred);
    draw(218, s.right, kColourDim, kTextRightAlign);
    // Only the previous and active columns are sent: separator 1 travels as the message's middle
    // text and the strip's middle as its to text. Separator 2 and the right field exist on the
    // strip alone.
    sendTexts(s.left, s.sep1, s.middle);
}

// While an exit or a hold entry is flown: the middle and what follows, no message.
void drawAhead(const FrmToNxtStrip& s)
{
    draw(60, s.middle, kColourBright, kTextCentreOnX);
    draw(110, s.sep2, kColourDim, kTextCentreOnX);
    draw(160, s.right, kColourDim, kTextCentreOnX);
}

void present()
{
    if (g_ftn.dc != nullptr) gfxSwapBuffers(g_ftn.dc);
}

int32_t legCount(const NavPlanImage& image)
{
    // Caps the count at the size of the legs array, so an index checked against it stays inside
    // the image even if the header claims more. With a count of zero every index fails the check.
    return image.header.legCount < kNavPlanLegs ? image.header.legCount : kNavPlanLegs;
}

// The course word turned around, keeping its true flag.
uint16_t reversed(uint16_t course)
{
    // The flag is masked off first, or it would enter the modulus and spoil the angle. Example:
    // 2700 gives 4500 % 3600 = 900, and the flag is then put back.
    return static_cast<uint16_t>(((course & 0x7FFFu) + 1800u) % 3600u | (course & kTrueCourseFlag));
}

// Stands in for the leg after a procedure turn that ends the plan. The object is static, so the
// returned reference stays valid.
const NavLeg& emptyLeg()
{
    static const NavLeg leg{};
    return leg;
}

}  // namespace

// ---- helpers ------------------------------------------------------------------------------------

void CopyTrimmedText(char* out, size_t size, const char* text, size_t limit)
{
    if (size == 0) return;
    // The limit is needed because a full identifier field may have no NUL. A null text counts as
    // length 0 and gives an empty result.
    size_t n = text ? strnlen(text, limit) : 0;
    while (n > 0 && text[n - 1] == ' ') --n;
    copyBoundedText(out, size, text, n);
}

void LegIdentWithSuffix(char* out, size_t size, const char* ident, uint32_t flagBits)
{
    if (size == 0) return;
    CopyTrimmedText(out, size, ident, kWptIdentSize);
    // The first matching bit wins, so a fix carrying several flags shows one letter: 0x18 gives
    // "f", not "i".
    const char* suffix = (flagBits & 0x10u) ? "f" : (flagBits & 0x8u) ? "i" : (flagBits & 0x4u) ? "m" : (flagBits & 0x2u) ? "h" : "";
    const size_t n = strnlen(out, size);
    // The suffix goes over the NUL of the trimmed identifier, bounded by the room that is left.
    // Seven characters and one letter fit a strip field with space to spare.
    copyBoundedText(out + n, size - n, suffix);
}

void PickTurnChar(int32_t turn, uint8_t a, uint8_t b, char* out, size_t size)
{
    // Two bytes are needed for the symbol and its NUL. An untouched field is part of the contract:
    // callers rely on the arrow or an earlier symbol staying there.
    if (size < 2 || (turn != 1 && turn != 2)) return;
    out[0] = static_cast<char>(turn == 1 ? a : b);
    out[1] = '\0';
}

int32_t FrmToNxtCentreX(const char* a, const char* b)
{
    // The formula below would put the symbol at (2 + 110) / 2 = 56 for two texts of zero width, so
    // this case has its own position.
    if (a[0] == '\0' && b[0] == '\0') return 70;
    const TextStyle s = style(kColourBright, 0);
    // The midpoint between the right edge of the left text and the left edge of the centred one.
    // Widths of 40 and 30 give (42 + 95) / 2 = 68.
    return ((gfxTextWidth(a, s) + 2) + (110 - (gfxTextWidth(b, s) + 1) / 2)) / 2;
}

void FormatLegDistance(char* out, size_t size, const char* prefix, int32_t distance, uint8_t distanceUnits)
{
    if (size == 0) return;
    static constexpr double kFactor[] = {1.0, 1.1507794, 1.852};
    // An unknown unit code falls back to nautical miles rather than indexing past the table.
    const double factor = distanceUnits < 3 ? kFactor[distanceUnits] : 1.0;
    // Still in hundredths, now of the chosen unit, and rounded half up: 1000 in kilometres becomes
    // 1852 and prints as "18.5".
    const int32_t value = TruncToInt32(std::floor(distance * factor + 0.5));
    // Three characters and a NUL; the explicit limit keeps the copy from taking a whole
    // identifier.
    char head[4] = {};
    copyBoundedText(head, sizeof head, prefix, 3);
    // From 100 units up the decimal is dropped: 12340 becomes (12340 + 50) / 100 = 123. The sum is
    // made in 64 bits because adding 50 near the top of int32_t would overflow. Below that, values
    // are padded with a zero, so 500 prints as "05.0".
    if (value > 9999) std::snprintf(out, size, "%s%03d", head, static_cast<int>((static_cast<int64_t>(value) + 50) / 100));
    else std::snprintf(out, size, "%s%04.1f", head, value / 100.0);
}

void FormatAltitude(char* out, size_t size, uint32_t altitude, uint8_t altitudeUnits)
{
    if (size == 0) return;
    // The value field holds a signed number: procedure altitudes may lie below sea level.
    uint32_t bits = altitude & kAltitudeValueMask;
    // Extends the 29-bit sign to 32 bits. -100 is stored as 0x1FFFFF9C; with the upper three bits
    // set it becomes 0xFFFFFF9C, which the memcpy below reads as -100.
    if (bits & kAltitudeSignBit) bits |= ~kAltitudeValueMask;
    int32_t value = 0;
    std::memcpy(&value, &bits, sizeof value);
    const bool flightLevel = (altitude & kAltitudeFlightLevel) != 0;
    if (altitudeUnits == 1) {
        // A flight level counts hundreds of feet, hence the factor a hundred times larger.
        // Rounding is to the nearest metre: 4500 feet are 1371.6 and print as "1372m".
        const double metres = value * (flightLevel ? 30.48 : 0.3048);
        std::snprintf(out, size, "%dm", static_cast<int>(TruncToInt32(std::floor(metres + 0.5))));
    } else if (flightLevel) {
        std::snprintf(out, size, "FL%03d", static_cast<int>(value));
    } else {
        std::snprintf(out, size, "%d%c", static_cast<int>(value), static_cast<char>(kSymFeetMark));
    }
}

void FormatHeadingOrCourse(char* out, size_t size, char lead, uint16_t course, bool trueFlag, int16_t variation)
{
    if (size == 0) return;
    int32_t c = course & 0x7FFF;
    // Variation is west positive, so magnetic to true subtracts it and true to magnetic adds it.
    // True 900 with variation 100 becomes 1000, shown as 100 degrees magnetic. A word already in
    // the wanted frame is left as it is.
    if (trueFlag != ((course & kTrueCourseFlag) != 0)) c += trueFlag ? -variation : variation;
    // The remainder of a negative number is negative in C++, so a turn is added before the second
    // modulus: 50 - 100 = -50 becomes 3550.
    c = (c % 3600 + 3600) % 3600;
    // Adding 5 rounds to the nearest degree, and the extra 3600 drops out in the modulus. 1234
    // gives 4839 / 10 = 483, so 123; 3596 gives 720, so north reads 000 and not 360.
    const int32_t degrees = ((c + 3605) / 10) % 360;
    std::snprintf(out, size, "%c%03d%c", lead, static_cast<int>(degrees), trueFlag ? static_cast<char>(kSymTrueMark) : '@');
}

void FormatCourse(char* out, size_t size, const NavLeg& leg)
{
    FormatHeadingOrCourse(out, size, 'C', leg.course, (leg.flags2 & kFlags2CourseTrue) != 0, leg.magVar);
}

void FormatHeading(char* out, size_t size, const NavLeg& leg)
{
    // The heading is taken from the same course word as FormatCourse; only the lead letter tells
    // the two apart.
    FormatHeadingOrCourse(out, size, 'H', leg.course, (leg.flags2 & kFlags2CourseTrue) != 0, leg.magVar);
}

void FormatRadial(char* out, size_t size, uint16_t radial)
{
    if (size == 0) return;
    // Rounded to the nearest degree and wrapped, so 3597 gives 360 % 360 and prints "R-000".
    std::snprintf(out, size, "R-%03d", static_cast<int>(((radial + 5) / 10) % 360));
}

void ClearNextFields(FrmToNxtStrip& strip)
{
    clear(strip.sep2);
    clear(strip.right);
}

// ---- the table ------------------------------------------------------------------------------------

const LegTextRow LegTextTable[kLegTextTypes] = {
    /* AF  */ {fromFix, nextTurnFix, toArc},
    /* CA  */ {fromAlt, nextTurnCourse, toCourseAlt},
    /* CF  */ {fromFix, nextTurnCourse, toCourseFix},
    /* DF  */ {fromFix, nextDirect, toDirect},
    /* FM  */ {fromVector, nextTurnCourse, toCourseVector},
    /* HA  */ {fromFix, nextHoldAlt, toBad},
    /* HF  */ {fromFix, nextHoldOnce, toBad},
    /* HM  */ {fromFix, nextHoldManual, toBad},
    /* IF  */ {fromFix, nextFix, toFix},
    /* PI  */ {fromProcTurn, nextProcTurn, toBad},
    /* RF  */ {fromFix, nextArc, toRadiusFix},
    /* TF  */ {fromFix, nextTurnFix, toFix},
    /* VA  */ {fromAlt, nextTurnHeading, toHeadingAlt},
    /* VM  */ {fromVector, nextTurnHeading, toHeadingVector},
    /* dsc */ {fromDisco, nextDisco, toDisco},
    /* CD  */ {fromNavaidDist, nextTurnCourse, toCourseNavaidDist},
    /* CI  */ {fromIntercept, nextTurnCourse, toCourseIntercept},
    /* CR  */ {fromRadial, nextTurnCourse, toCourseRadial},
    /* FA  */ {fromAlt, nextTurnCourse, toCourseAlt},
    /* FC  */ {fromFromFixDist, nextTurnCourse, toCourseFromFixDist},
    /* FD  */ {fromNavaidDist, nextTurnCourse, toCourseNavaidDist},
    /* VD  */ {fromNavaidDist, nextTurnHeading, toHeadingNavaidDist},
    /* VI  */ {fromIntercept, nextTurnHeading, toHeadingIntercept},
    /* VR  */ {fromRadial, nextTurnHeading, toHeadingRadial},
    /* bk  */ {fromBad, nextClear, toBad},
    /* Ob  */ {fromBad, nextBad, toBad},
};

const LegTextRow& LegTextRowFor(int32_t type)
{
    // The type comes from the plan image, so it is checked before it is used as an index.
    return type >= 0 && type < kLegTextTypes ? LegTextTable[type] : kBadRow;
}

// ---- the strip ----------------------------------------------------------------------------------

void FrmToNxtInit()
{
    // The context may be null. The module then still formats and sends, and each drawing step
    // tests the handle.
    g_ftn.dc = gfxGetContext(CTX_FROMTONEXT);
    if (g_ftn.dc != nullptr) {
        gfxShowContext(g_ftn.dc);
        gfxClearContext(g_ftn.dc, kStripBackground);
        gfxSwapBuffers(g_ftn.dc);
    }
    // The state is reset before the SysModeData copy is handed to the subscription; resetting it
    // afterwards could wipe data already delivered.
    g_ftn.message = FromToNextMsg{};
    g_ftn.strip = FrmToNxtStrip{};
    g_ftn.sysMode = SysModeData{};
    SubscribeCommonData(CDTS_SYSMODE, CDTS_DEST_NAVEXE, &g_ftn.sysMode);
}

void FrmToNxtHold(const NavPlanImage& image, const NavExecState& state, FrmToNxtStrip& strip)
{
    const int32_t active = image.header.activeLeg;
    // FrmToNxtUpdate has checked the index already, but this function can also be called on its
    // own.
    if (active < 0 || active >= legCount(image)) return;
    const NavLeg& leg = image.legs[active];
    t3(strip.sep1, leg);
    if (state.mode == SEQ_STATE_BEGIN) {
        // The entry is being flown: which entry, and the hold fix.
        static constexpr const char* kEntry[] = {"No Entry", "Parallel", "Teardrop", "Direct", "Direct"};
        // Entries 3 and 4 share one word. Any value outside 1 to 4 falls back to the first text,
        // so the array is not read out of bounds.
        put(strip.middle, state.holdEntry >= 1 && state.holdEntry <= 4 ? kEntry[state.holdEntry] : kEntry[0]);
        fix(strip.right, leg);
        drawAhead(strip);
        return;
    }
    if (leg.exit.kind == TRANSITION_HOLD) {
        // The racetrack is flown: the course of the side the aircraft is on.
        const int16_t side = state.stage < 2 ? leg.exit.pieces[1].endCourse : leg.exit.pieces[3].endCourse;
        // The flown variant of the symbol replaces the one set above during the first half only;
        // from stage 2 on the plain hold symbol stands.
        if (state.stage < 2) PickTurnChar(turnBits(leg), kSymHoldLeftFlown, kSymHoldRightFlown, strip.sep1, sizeof strip.sep1);
        // The piece's end course carries no frame flag of its own, so it is marked as true here.
        // FormatHeadingOrCourse then applies the variation when the leg asks for magnetic: 900
        // with variation 100 shows "C100@".
        const uint16_t course = static_cast<uint16_t>((static_cast<uint16_t>(side) & 0x7FFFu) | kTrueCourseFlag);
        FormatHeadingOrCourse(strip.left, sizeof strip.left, 'C', course, (leg.flags2 & kFlags2CourseTrue) != 0,
                              leg.magVar);
        fix(strip.middle, leg);
        if (leg.type == LEG_HA) altitude(strip.right, leg);
        else if (leg.type == LEG_HF) put(strip.right, "ONCE");
        else put(strip.right, "MANUAL");
    } else {
        // With any other exit the strip is laid out like an ordinary leg: course, fix and the next
        // leg. The arrow overwrites the hold symbol set at the top.
        crs(strip.left, leg);
        putSymbol(strip.sep1, kSymArrow);
        fix(strip.middle, leg);
        putSymbol(strip.sep2, kSymArrow);
        if (active + 1 < legCount(image)) {
            const NavLeg& next = image.legs[active + 1];
            LegTextRowFor(next.type).next(next, strip);
        } else {
            ClearNextFields(strip);
        }
    }
    drawAndSend(strip);
}

void FrmToNxtProcTurn(const NavPlanImage& image, const NavExecState& state, FrmToNxtStrip& strip)
{
    const int32_t active = image.header.activeLeg;
    if (active < 0 || active >= legCount(image)) return;
    const NavLeg& leg = image.legs[active];
    // The fix and the outbound course come from the leg after the procedure turn.
    const NavLeg& next = active + 1 < legCount(image) ? image.legs[active + 1] : emptyLeg();
    const int32_t turn = turnBits(leg);
    const bool courseTrue = (leg.flags2 & kFlags2CourseTrue) != 0;
    // The phase decides the course shown. Up to stage 0 of the end state it is the next leg's
    // course reversed, so 900 shows as 270 degrees; at stages 1 and 2 it is this leg's own course;
    // after that, this leg's course reversed. Each phase has its own pair of turn symbols.
    if (state.mode < SEQ_STATE_END || (state.mode == SEQ_STATE_END && state.stage == 0)) {
        // Outbound: the reverse of the inbound course.
        FormatHeadingOrCourse(strip.left, sizeof strip.left, 'C', reversed(next.course),
                              (next.flags2 & kFlags2CourseTrue) != 0, next.magVar);
        t4(strip.sep1, leg);
    } else if (state.mode == SEQ_STATE_END && state.stage <= 2) {
        crs(strip.left, leg);
        PickTurnChar(turn, kSymProcLeftTurn, kSymProcRightTurn, strip.sep1, sizeof strip.sep1);
    } else if (state.mode == SEQ_STATE_END) {
        FormatHeadingOrCourse(strip.left, sizeof strip.left, 'C', reversed(leg.course), courseTrue, leg.magVar);
        PickTurnChar(turn, kSymProcLeftInbound, kSymProcRightInbound, strip.sep1, sizeof strip.sep1);
    }
    fix(strip.middle, next);
    draw(60, strip.left, kColourBright, kTextCentreOnX);
    draw(110, strip.sep1, kColourBright, kTextCentreOnX);
    draw(160, strip.middle, kColourDim, kTextCentreOnX);
    // Unlike drawAhead, which uses the same three positions, this layout is also sent to the
    // flight-plan page.
    sendTexts(strip.left, strip.sep1, strip.middle);
}

void FrmToNxtObs(const NavLeg& leg, const NavExecState&, const NavInfoData& info, FrmToNxtStrip& strip)
{
    put(strip.left, "OBS");
    putSymbol(strip.sep2, kSymArrow);
    // The guidance's flag: 1 TO (the fix ahead), 0 FROM (the fix behind).
    if (info.toFrom != 0) {
        fix(strip.middle, leg);
        crs(strip.right, leg);
    } else {
        crs(strip.middle, leg);
        fix(strip.right, leg);
    }
    draw(2, strip.left, kColourDim, 0);
    draw(65, strip.middle, kColourBright, kTextCentreOnX);
    draw(110, strip.sep2, kColourBright, kTextCentreOnX);
    draw(155, strip.right, kColourBright, kTextCentreOnX);
    // The word "OBS" stays on the strip. The message carries the fix and the course in the order
    // shown, with the arrow between them.
    sendTexts(strip.middle, strip.sep2, strip.right);
}

void FrmToNxtUpdate(const NavPlanImage& image, const NavExecState& state, const NavInfoData& info)
{
    if (g_ftn.dc != nullptr) gfxClearContext(g_ftn.dc, kStripBackground);
    GetCommonData(CDTS_SYSMODE, CDTS_DEST_NAVEXE);
    FrmToNxtStrip& s = g_ftn.strip;
    // Starts from empty fields, because a formatter fills only some of them and the rest must not
    // show the previous leg's texts.
    s = FrmToNxtStrip{};
    const int32_t count = legCount(image);
    const int32_t active = image.header.activeLeg;
    // An index outside the plan is no active leg: nothing is read outside the image's legs.
    if (active < 0 || active >= count) {
        drawNoActiveLeg();
        // Clears all three texts over their full length, since the message is otherwise kept from
        // one update to the next.
        std::memset(&g_ftn.message, 0, sizeof g_ftn.message);
        put(g_ftn.message.middle, kNoActiveLegMessage);
        send();
        present();
        return;
    }
    const NavLeg& leg = image.legs[active];
    // These types build their own strips from the sequencing state or the guidance. The table's to
    // entries for them are therefore not reached from here, though their from and next entries are
    // used when such a leg is the neighbour.
    switch (leg.type) {
    case LEG_PI: FrmToNxtProcTurn(image, state, s); present(); return;
    case LEG_HA:
    case LEG_HF:
    case LEG_HM: FrmToNxtHold(image, state, s); present(); return;
    case LEG_OB: FrmToNxtObs(leg, state, info, s); present(); return;
    default: break;
    }
    // The arrows are defaults and must be set before the formatters run, which replace them with a
    // turn or direct-to symbol where one applies.
    putSymbol(s.sep1, kSymArrow);
    putSymbol(s.sep2, kSymArrow);
    if (active == 0) {
        clear(s.left);
        clear(s.sep1);
    } else {
        const NavLeg& previous = image.legs[active - 1];
        LegTextRowFor(previous.type).from(previous, s);
    }
    // Runs after the from column because it may overwrite the left field. On the first leg, which
    // has no predecessor, a course leg still gets its course there.
    LegTextRowFor(leg.type).to(leg, s);
    if (active + 1 < count) {
        const NavLeg& next = image.legs[active + 1];
        if (next.type != LEG_IF) {
            LegTextRowFor(next.type).next(next, s);
        } else if (leg.type == LEG_DSC || active + 2 >= count) {
            ClearNextFields(s);
        } else {
            // The initial fix of a procedure repeats a fix already shown: the leg after it.
            const NavLeg& after = image.legs[active + 2];
            LegTextRowFor(after.type).next(after, s);
        }
    } else {
        ClearNextFields(s);
    }
    // In the end state the exit is being flown, so the display moves ahead to the middle,
    // separator 2 and right fields, and the page keeps the texts of the last message.
    if (state.mode == SEQ_STATE_END) drawAhead(s);
    else drawAndSend(s);
    present();
}

void FrmToNxtUpdateFromSequence(const NavPlanImage& image, const LegSequenceMsg& sequence, const NavInfoData& info)
{
    FrmToNxtUpdate(image, FrmToNxtStateOf(sequence), info);
}

// A reference to the live strip: the next update changes what it shows. With no active leg all its
// fields are empty, as the notice is drawn and sent without passing through the strip.
const FrmToNxtStrip& FrmToNxtLastStrip() { return g_ftn.strip; }
