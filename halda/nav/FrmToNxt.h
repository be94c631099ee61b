// The from/to/next strip under the moving map (display context CTX_FROMTONEXT, 220 x 20 at
// (100, 196)): where the active leg comes from, how it ends and how the leg after it ends,
// separated by arrow and turn symbols, and the same three texts sent to the flight-plan page
// (SIG_FROM_TO_NEXT). The texts come from the navigation image of the active plan, one formatter
// per leg type and column (LegTextTable).
//
// Threads: the navigation executive's task only. It calls FrmToNxtInit once and FrmToNxtUpdate
// after every plan rebuild or leg change; the image, the sequencing state and the guidance copy it
// passes are its own. The module keeps the context handle, the last message, its SysModeData copy
// (subscribed as CDTS_DEST_NAVEXE) and the last strip, all touched by that task alone.
//
// Every text is formatted with a bound into its 11-byte field (10 characters and a NUL); a field
// too short for a value shows its first 10 characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "le_bytes.h"
#include "navrecords.h"
#include "pathdef.h"

constexpr size_t kStripFieldSize = 11;
constexpr size_t kFromToNextTextSize = 17;

// The strip, built anew for every update (55 bytes).
struct QOR_PACKED FrmToNxtStrip {
    char left[kStripFieldSize];     // from: how the previous leg ends (or the active leg's start)
    char sep1[kStripFieldSize];     // one symbol between left and middle
    char middle[kStripFieldSize];   // to: how the active leg ends
    char sep2[kStripFieldSize];     // the turn into the next leg
    char right[kStripFieldSize];    // next: how the next leg ends
};
static_assert(sizeof(FrmToNxtStrip) == 55);
static_assert(offsetof(FrmToNxtStrip, middle) == 22);
static_assert(offsetof(FrmToNxtStrip, right) == 44);

// Payload of SIG_FROM_TO_NEXT to the flight-plan page (51 bytes after the signal header). Each
// update copies 11 bytes of a strip field into a text; the bytes behind keep what an earlier
// message put there. Readers bound every text to its 17 bytes.
struct QOR_PACKED FromToNextMsg {
    char from[kFromToNextTextSize];
    char middle[kFromToNextTextSize];
    char to[kFromToNextTextSize];
};
static_assert(sizeof(FromToNextMsg) == 51);
static_assert(offsetof(FromToNextMsg, middle) == 17);
static_assert(offsetof(FromToNextMsg, to) == 34);

// Symbol codes of the symbol font used in the strip.
enum StripSymbol : uint8_t {
    kSymTurnLeft = 142,
    kSymTurnRight = 143,
    kSymArrow = 144,
    kSymHoldRight = 145,
    kSymHoldRightFlown = 146,
    kSymHoldLeft = 147,
    kSymHoldLeftFlown = 148,
    kSymArcRight = 149,
    kSymArcLeft = 150,
    kSymProcLeftInbound = 151,
    kSymProcLeftTurn = 152,
    kSymProcLeftOutbound = 153,
    kSymProcRightInbound = 154,
    kSymProcRightTurn = 155,
    kSymProcRightOutbound = 156,
    kSymTrueMark = 157,
    kSymDirectTo = 158,
    kSymFeetMark = 159,
};

// The sequencing state the strip reads has the layout of the guidance's sequence record: mode
// word = sequencing state (0 begin, 1 main, 2 end), stage = the piece index, then the hold entry.
inline NavExecState FrmToNxtStateOf(const LegSequenceMsg& sequence)
{
    static_assert(sizeof(NavExecState) <= sizeof(LegSequenceMsg));
    static_assert(offsetof(NavExecState, mode) == offsetof(LegSequenceMsg, state));
    static_assert(offsetof(NavExecState, stage) == offsetof(LegSequenceMsg, segment));
    static_assert(offsetof(NavExecState, holdEntry) == offsetof(LegSequenceMsg, holdEntry));
    NavExecState state{};
    std::memcpy(&state, &sequence, sizeof state);
    return state;
}

// Gets the context, shows and clears it, clears the message record and subscribes SysModeData.
void FrmToNxtInit();
// Draws the strip of the image's active leg and, except while the exit of an ordinary leg or a
// hold entry is being flown, sends the texts to the flight-plan page.
void FrmToNxtUpdate(const NavPlanImage& image, const NavExecState& state, const NavInfoData& info);
// The same with the guidance's sequence record as the state (the executive's strip hook).
void FrmToNxtUpdateFromSequence(const NavPlanImage& image, const LegSequenceMsg& sequence, const NavInfoData& info);
// The strips of an active hold, procedure-turn and OBS leg (they draw and send themselves).
void FrmToNxtHold(const NavPlanImage& image, const NavExecState& state, FrmToNxtStrip& strip);
void FrmToNxtProcTurn(const NavPlanImage& image, const NavExecState& state, FrmToNxtStrip& strip);
void FrmToNxtObs(const NavLeg& leg, const NavExecState& state, const NavInfoData& info, FrmToNxtStrip& strip);

// One formatter per leg type and column: from (called with the previous leg), next (the next
// leg), to (the active leg). Each fills some fields of the strip.
using LegTextFormatter = void (*)(const NavLeg& leg, FrmToNxtStrip& strip);
struct LegTextRow {
    LegTextFormatter from;
    LegTextFormatter next;
    LegTextFormatter to;
};
constexpr int32_t kLegTextTypes = 26;
extern const LegTextRow LegTextTable[kLegTextTypes];
// The row of a leg type; a type outside the table gets the row that shows ";6BADLEG;0".
const LegTextRow& LegTextRowFor(int32_t type);

// ---- text helpers (each writes a NUL-terminated text of at most size - 1 characters) ----------
// `text` without its trailing blanks, read up to `limit` characters or its first NUL.
void CopyTrimmedText(char* out, size_t size, const char* text, size_t limit);
// The identifier (7-byte field) trimmed, then "f" (flag bit 4, final approach fix), else "i"
// (bit 3, initial approach fix), else "m" (bit 2, missed-approach point), else "h" (bit 1, hold).
void LegIdentWithSuffix(char* out, size_t size, const char* ident, uint32_t flagBits);
// Turn 1 writes symbol a, 2 writes b, anything else leaves the field.
void PickTurnChar(int32_t turn, uint8_t a, uint8_t b, char* out, size_t size);
// x of a symbol midway between a text at x 2 and a text centred at x 110 (70 when both empty).
int32_t FrmToNxtCentreX(const char* a, const char* b);
// The first three characters of `prefix`, then the distance (hundredths of a nm) in the distance
// units (0 nm, 1 statute miles, 2 km): "12.3" below 100 units, whole units ("229") above.
void FormatLegDistance(char* out, size_t size, const char* prefix, int32_t distance, uint8_t distanceUnits);
// An altitude word (bits 0-28 a signed value, bit 29 the value is a flight level): "FL100",
// "4500" and the feet mark, or metres ("3048m") when altitudeUnits is 1.
void FormatAltitude(char* out, size_t size, uint32_t altitude, uint8_t altitudeUnits);
// lead, three digits and the true mark or '@': the course word (tenths, bit 15 true) converted
// with the variation (tenths, west positive) when it is not in the frame `trueFlag` asks for.
void FormatHeadingOrCourse(char* out, size_t size, char lead, uint16_t course, bool trueFlag, int16_t variation);
// "C" / "H" and the leg's course as its flags2 bit 14 asks (true or magnetic).
void FormatCourse(char* out, size_t size, const NavLeg& leg);
void FormatHeading(char* out, size_t size, const NavLeg& leg);
// "R-" and the radial (tenths of a degree) in whole degrees.
void FormatRadial(char* out, size_t size, uint16_t radial);
// Empties separator 2 and the right field.
void ClearNextFields(FrmToNxtStrip& strip);

// The last strip built (for tests, on the executive's thread or with it stopped).
const FrmToNxtStrip& FrmToNxtLastStrip();
