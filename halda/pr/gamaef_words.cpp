// The EFIS output's words (see gamaef_words.h). State: the word table and the inputs, on the
// output process's thread.
#include "gamaef_words.h"

#include <cmath>
#include <cstring>

#include "bounded_text.h"
#include "cio.h"
#include "le_bytes.h"
#include "numutil.h"

namespace {

// Builds 32-bit ARINC 429 words for an EFIS display and writes them one at a time to a device
// handle. EfisLabelInit has to run before any send, since nothing else here puts the labels into
// the word table. Each periodic send function reads the shared inputs, updates data bits in the
// table and lets Writer add the SDI and status before writing. Words persist between calls, so an
// invalid one can still carry its last data. The flight plan goes out separately, one step per
// EfisSendPlanStep call.
EfisState g_efis;

// Slots of the word table, one per label (three labels have a slot for kind 1 beside the slot for
// kinds 2 and 3); the words without a group keep their slots as the table has them.
enum Slot : int32_t {
    // The order must match kSlotLabel entry for entry, because a slot is the index into both the
    // labels and the word table.
    S312, S313, S320, S314, S321,
    S150, S315, S316, S121, S116, S116K1, S117, S115, S114,
    S310, S311, S125, S002, S252, S001, S251, S251K1,
    S100, S100K1, S326,
    S012, S275, S204,
    S371, S351, S352, S147,
    S261, S377,
    S074, S075, S303, S304, S305, S306, S307, S113,
    S041, S042, S260, S300, S301, S330, S331, S332, S333, S334, S335, S340,
    SLOT_COUNT
};
// Checks only the number of slots; a swapped pair would still compile and send data under the
// wrong label.
static_assert(SLOT_COUNT == kEfisSlots);

// Labels are octal, hence the leading zeros. 0116, 0251 and 0100 appear twice because each has two
// slots.
constexpr uint32_t kSlotLabel[kEfisSlots] = {
    0312, 0313, 0320, 0314, 0321,
    0150, 0315, 0316, 0121, 0116, 0116, 0117, 0115, 0114,
    0310, 0311, 0125, 0002, 0252, 0001, 0251, 0251,
    0100, 0100, 0326,
    0012, 0275, 0204,
    0371, 0351, 0352, 0147,
    0261, 0377,
    0074, 0075, 0303, 0304, 0305, 0306, 0307, 0113,
    0041, 0042, 0260, 0300, 0301, 0330, 0331, 0332, 0333, 0334, 0335, 0340,
};

// SSM values (bits 30-31).
constexpr uint32_t kSsmBnrNormal = 3;
constexpr uint32_t kSsmNoData = 1;
constexpr uint32_t kSsmBcdValid = 0;

// Both tests are strict, so at exactly 5 kt neither slow() nor fast() holds.
constexpr float kSlowKnots = 5.0f;            // the "above 5 kt" and "below 5 kt" tests
// One knot is about 51.44 cm/s, so 5144 cm/s gives 799.9, rounded to 800 units, or 100 kt.
constexpr double kCmsToEighthKnots = 0.155508;  // cm/s to units of 0.125 kt
constexpr double kTenthsToBnr13 = 2.275556;   // tenths of a degree to units of 180/4096 degree
constexpr double kSemicirclesToDegrees = 180.0 / 2147483648.0;

// Bits `first` to `last` (1-based, inclusive) of `word` set to the low bits of `value`.
uint32_t withField(uint32_t word, int first, int last, int64_t value)
{
    const int width = last - first + 1;
    // A shift by 32 is undefined for a 32-bit value, so a full-width field gets its mask directly.
    const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
    // Masking keeps the low bits of a negative value, which is its two's complement: -1 in bits 14
    // to 29 becomes 0xFFFF, with the sign in bit 29.
    return (word & ~(mask << (first - 1))) | ((static_cast<uint32_t>(value) & mask) << (first - 1));
}

// The rounding of the words: add 0.5, then truncate toward zero (a non-finite value gives 0).
int64_t rounded(double v) { return TruncToInt32(v + 0.5); }
int64_t truncated(double v) { return TruncToInt32(v); }

// A BCD value of `digits` digits, the top one in `topBits` bits, the lowest digit at bit `first`:
// held at the largest value it can show, so the top digit never reaches the next field.
uint32_t bcdDigits(uint32_t word, int first, int digits, int topBits, int64_t value)
{
    // Three top bits show at most 7, so two digits stop at 79 and three at 799; four top bits are
    // held to 9, not 15.
    int64_t largest = (1 << topBits) - 1;
    if (largest > 9) largest = 9;
    for (int i = 1; i < digits; ++i) largest = largest * 10 + 9;
    if (value < 0) value = 0;
    if (value > largest) value = largest;
    // Digits are placed lowest first: 125 from bit 19 puts 5 in bits 19-22, 2 in bits 23-26 and 1
    // in bits 27-29.
    for (int i = 0; i < digits; ++i) {
        const int at = first + 4 * i;
        const int top = i == digits - 1 ? at + topBits - 1 : at + 3;
        word = withField(word, at, top, value % 10);
        value /= 10;
    }
    return word;
}

// Pairs one output's handle with its SDI. The word table is shared by all outputs, so the SDI and
// status are set afresh at each send.
struct Writer {
    int32_t handle;
    uint16_t sdi;
    // Composes the slot's SDI (when it has one), data and SSM, then writes it.
    void send(Slot slot, uint32_t ssm, bool withSdi = true) const
    {
        uint32_t& w = g_efis.word[slot];
        if (withSdi) w = withField(w, 9, 10, sdi & 3u);   // elsewhere bits 9-10 carry data
        w = withField(w, 30, 31, ssm);
        uint8_t bytes[4];
        // Fixes the byte order as least significant first, whatever the host's own order.
        writeLe32(bytes, w);
        cioWrite(handle, bytes, 1);   // one word per write; the device's answer is not examined
    }
};

uint32_t& word(Slot slot) { return g_efis.word[slot]; }

// A word's data field, written only while the word is valid: a word sent as no computed data
// keeps the data it last carried.
void setData(Slot slot, bool valid, int first, int last, int64_t value)
{
    if (valid) word(slot) = withField(word(slot), first, last, value);
}
const EfisInputs& in() { return g_efis.in; }

// Validity needs both a fresh input record and the record's own valid flag; the guidance and
// heading tests below follow the same rule.
bool gpsValid() { return in().gpsFresh && in().gps.fixValid != 0; }
bool guidanceValid() { return in().navInfoFresh && in().navInfo.guidanceValid != 0; }
bool trueHeadingValid() { return in().headingFresh && in().heading.trueHeadingValid != 0; }
bool slow() { return in().gps.groundSpeedKt < kSlowKnots; }
bool fast() { return in().gps.groundSpeedKt > kSlowKnots; }
bool gamaKind(uint16_t kind) { return kind == EFIS_GAMA || kind == EFIS_GAMA_GFX; }
// Binary and BCD words mark good data differently, 3 against 0, but share the code for no computed
// data. Using the wrong helper would misstate the status.
uint32_t bnr(bool valid) { return valid ? kSsmBnrNormal : kSsmNoData; }
uint32_t bcd(bool valid) { return valid ? kSsmBcdValid : kSsmNoData; }

double degrees(Semicircle s) { return static_cast<double>(s) * kSemicirclesToDegrees; }
// Tenths of a degree in units of 180/4096 degree (13-bit angles).
int64_t tenthsToBnr13(double tenths) { return rounded(tenths / 1800.0 * 4096.0); }

void sendTrackAndHeadings(const Writer& out)
{
    const EfisInputs& i = in();
    setData(S312, gpsValid(), 14, 29, rounded(i.gps.groundSpeedCms * kCmsToEighthKnots));
    out.send(S312, bnr(gpsValid()));

    // At walking speed the GPS track wanders: the heading stands in for it when there is one.
    const bool track = gpsValid() && !(slow() && i.heading.trueHeadingValid == 0);
    // Heading is in degrees and track in tenths, hence the different factors; 90 degrees gives
    // 2048 either way. Angles above 180 fill the sign bit: 270 gives 6144, which reads as -90 in
    // 13 bits.
    if (slow() && trueHeadingValid()) {
        setData(S313, track, 17, 29, rounded(i.heading.trueHeading * 4096.0 / 180.0));
    } else {
        setData(S313, track, 17, 29, truncated(i.gps.trueTrack * kTenthsToBnr13));
    }
    out.send(S313, bnr(track));

    const bool magnetic = i.headingFresh && i.heading.magneticHeadingValid;
    setData(S320, magnetic, 14, 29, rounded(i.heading.magneticHeading * 32768.0 / 180.0));
    out.send(S320, bnr(magnetic));
    setData(S314, trueHeadingValid(), 14, 29, rounded(i.heading.trueHeading * 32768.0 / 180.0));
    out.send(S314, bnr(trueHeadingValid()));
    const bool drift = trueHeadingValid() && gpsValid();
    // The difference may exceed half a turn, and the 13-bit field wraps it: -350 degrees gives
    // -7964, whose low 13 bits are 228, about 10 degrees.
    setData(S321, drift, 17, 29, truncated(i.drift * 4096.0 / 180.0));
    out.send(S321, bnr(drift));
}

}  // namespace

EfisState& efisState() { return g_efis; }

// Labels are stored with their eight bits reversed, and reversing again restores them: 0312 is
// 0xCA, held in the word as 0x53.
uint32_t EfisLabelOf(uint32_t w) { return ReverseBits(w & 0xFFu, 8); }

void EfisLabelInit()
{
    // Assigns whole words, so calling this again also clears the data, SDI and status they held.
    for (int32_t s = 0; s < kEfisSlots; ++s) g_efis.word[s] = ReverseBits(kSlotLabel[s], 8);
}

void EfisSend40ms(int32_t handle, uint16_t sdi) { sendTrackAndHeadings(Writer{handle, sdi}); }

void EfisSend50ms(int32_t handle, uint16_t sdi, uint16_t kind)
{
    const Writer out{handle, sdi};
    const EfisInputs& i = in();
    const NavInfoData& n = i.navInfo;
    if (gamaKind(kind)) {
        const bool valid = gpsValid();
        // Binary UTC for the two GAMA kinds only. Without a valid fix the time fields become zero
        // instead of keeping their last value, and the status stays normal.
        uint32_t& w = word(S150);
        w = withField(w, 11, 11, 0);
        w = withField(w, 12, 17, valid ? i.gps.second : 0);
        w = withField(w, 18, 23, valid ? i.gps.minute : 0);
        w = withField(w, 24, 28, valid ? i.gps.hour : 0);
        w = withField(w, 29, 29, 0);
        out.send(S150, kSsmBnrNormal);
    }
    // Speed and direction share one condition, so neither wind word is marked valid without the
    // other.
    const bool wind = gpsValid() && i.headingFresh && i.heading.windDirectionValid && i.heading.windSpeedValid;
    setData(S315, wind, 21, 29, truncated(i.heading.windSpeedKt));
    out.send(S315, bnr(wind));
    // One unit is 180/256 degree: a wind from 270 gives 384 in the nine-bit field.
    setData(S316, wind, 21, 29, rounded(i.heading.windDirection * 256.0 / 180.0));
    out.send(S316, bnr(wind));
    const bool roll = gpsValid() && guidanceValid();
    // The sign lies in bit 29 and 16384 units make 180 degrees, so a command of 10 degrees gives
    // 910.
    setData(S121, roll, 15, 29, rounded(n.rollCommand * 16384.0 / 180.0));
    out.send(S121, bnr(roll));
    const bool xtk = guidanceValid() && n.crossTrackValid;
    if (gamaKind(kind)) {
        // These displays take the cross-track with the opposite sign.
        word(S116) = withField(word(S116), 11, 13, 0);
        // A deviation of 1.5 is sent as -384 here and as +384 for the other kind. Because an
        // invalid word keeps its old data, separate slots stop one sign convention from leaking
        // into the other.
        setData(S116, xtk, 14, 29, -rounded(n.crossTrack * 256.0));
        out.send(S116, bnr(xtk));
        out.send(S117, kSsmNoData);
    } else {
        setData(S116K1, xtk, 14, 29, rounded(n.crossTrack * 256.0));
        out.send(S116K1, bnr(xtk));
    }
    // The bearing is in tenths of a degree: 900 becomes 2048.
    setData(S115, guidanceValid(), 17, 29, tenthsToBnr13(n.bearingTrue));
    out.send(S115, bnr(guidanceValid()));
    const bool desired = guidanceValid() && n.desiredTrackValid;
    setData(S114, desired, 17, 29, tenthsToBnr13(n.desiredTrackTrue));
    out.send(S114, bnr(desired));
}

void EfisSend150ms(int32_t handle, uint16_t sdi, uint16_t kind)
{
    const Writer out{handle, sdi};
    const EfisInputs& i = in();
    const NavInfoData& n = i.navInfo;
    const bool gps = gpsValid();
    setData(S310, gps, 9, 29, rounded(degrees(i.gps.latitude) / 180.0 * 1048576.0));
    // The position takes 21 bits from bit 9, over the SDI's place, so the SDI must not be written.
    // 45 degrees gives 262144.
    out.send(S310, bnr(gps), false);
    setData(S311, gps, 9, 29, rounded(degrees(i.gps.longitude) / 180.0 * 1048576.0));
    out.send(S311, bnr(gps), false);

    // UTC as BCD: hours (two digits, the tens in three bits), minutes, tenths of a minute.
    uint32_t& utc = word(S125);
    // Integer division keeps this to one digit: 42 seconds give 7 and 59 seconds give 9.
    const int64_t tenths = gps ? i.gps.second * 10 / 60 : 0;
    const int64_t minutes = gps ? i.gps.minute : 0;
    const int64_t hours = gps ? i.gps.hour : 0;
    // The three calls fill bits 11-14, 15-22 and 23-29 without overlap: 12:34:30 shows as 1, 2, 3,
    // 4, 5 from the top digit down. Without a fix all digits are zero and the status says no data.
    utc = bcdDigits(utc, 11, 1, 4, tenths);
    utc = bcdDigits(utc, 15, 2, 4, minutes);
    utc = bcdDigits(utc, 23, 2, 3, hours);
    out.send(S125, bcd(gps));

    const int64_t toGoMinutes = n.timeToGo / 60;
    const bool toGo = gps && fast() && guidanceValid();
    // Seconds were cut to whole minutes above. Bits 15-18 stay zero, and three digits from bit 19
    // hold at most 799 minutes.
    if (toGo) word(S002) = bcdDigits(withField(word(S002), 15, 18, 0), 19, 3, 3, toGoMinutes);
    out.send(S002, bcd(toGo));
    if (gamaKind(kind)) {
        const bool toGoBnr = n.guidanceValid && fast();
        setData(S252, toGoBnr, 20, 29, toGoMinutes);
        out.send(S252, bnr(toGoBnr));
    }
    const bool distance = gps && i.navInfoFresh && n.distanceValid && fast();
    // Tenths are cut, not rounded: 12.39 shows as 12.3. Five digits with a three-bit top one stop
    // at 7999.9.
    if (distance) word(S001) = bcdDigits(word(S001), 11, 5, 3, truncated(n.distance * 10.0));
    out.send(S001, bcd(distance));
    const Slot s251 = gamaKind(kind) ? S251 : S251K1;
    const bool distanceBnr = guidanceValid() && i.gpsFresh && fast();
    // The binary distance counts eighths, so 12.5 is sent as 100.
    setData(s251, distanceBnr, 14, 29, rounded(n.distance * 8.0));
    out.send(s251, bnr(distanceBnr));
}

void EfisSend200ms(int32_t handle, uint16_t sdi, uint16_t kind)
{
    const Writer out{handle, sdi};
    const EfisInputs& i = in();
    const Slot s100 = gamaKind(kind) ? S100 : S100K1;
    const bool course = guidanceValid() && i.navInfo.desiredTrackValid;
    // Bit 11 tells the two kinds of course word apart and is set even when the course is invalid,
    // unlike the data below it.
    word(s100) = withField(word(s100), 11, 11, gamaKind(kind) ? 1 : 0);
    setData(s100, course, 17, 29, tenthsToBnr13(i.navInfo.desiredTrackMagnetic));
    out.send(s100, bnr(course));
    const bool scale = i.cdiFresh && guidanceValid();
    // Full scale arrives in hundredths and leaves in units of 1/256: 500 means 5.00 and gives
    // 1280.
    setData(S326, scale, 14, 29, rounded(i.cdi.fullScale / 100.0 * 256.0));
    out.send(S326, bnr(scale));
}

void EfisSend350ms(int32_t handle, uint16_t sdi, uint16_t kind)
{
    const Writer out{handle, sdi};
    const EfisInputs& i = in();
    // Four digits reach only bit 26, so the rest of the data field is zeroed. The speed is in
    // tenths: 123.4 kt becomes 1234.
    word(S012) = withField(word(S012), 27, 29, 0);
    if (gpsValid()) word(S012) = bcdDigits(word(S012), 11, 4, 4, truncated(i.gps.groundSpeedKt * 10.0));
    out.send(S012, bcd(gpsValid()));
    if (gamaKind(kind)) {
        const bool to = i.navInfo.toFrom != 0;
        // State 2 follows the blink input, state 1 is steadily on and other states are off.
        const uint32_t annunciator = i.annunciator == 2 ? i.blink : i.annunciator == 1 ? 1u : 0u;
        uint32_t& status = word(S275);
        // Clearing the whole data field first means that only the bits set below can be on.
        // Exactly one of bits 23 and 24 is set, the first while toFrom is nonzero.
        status = withField(status, 11, 29, 0);
        status = withField(status, 23, 23, to ? 1 : 0);
        status = withField(status, 24, 24, to ? 0 : 1);
        status = withField(status, 27, 27, annunciator);
        status = withField(status, 28, 28, i.magVar == 0 ? 1 : 0);
        status = withField(status, 29, 29, gpsValid() ? 1 : 0);
        out.send(S275, kSsmBcdValid);
    }
    const bool altitude = i.altitudeFresh && i.altitude.ownAltitudeSource < 4;
    // Whole feet, rounded; an altitude below zero is carried as two's complement with its sign in
    // bit 29.
    setData(S204, altitude, 12, 29, rounded(i.altitude.ownBaroAltitudeFt));
    out.send(S204, bnr(altitude));
}

void EfisSend500ms(int32_t handle, uint16_t sdi)
{
    const Writer out{handle, sdi};
    const EfisInputs& i = in();
    const NavInfoData& n = i.navInfo;
    uint32_t& id = word(S371);
    // The fields of this word are constants, so it goes out the same each time apart from the SDI.
    id = withField(id, 11, 14, 2);
    id = withField(id, 15, 18, 0);
    id = withField(id, 19, 24, 25);
    id = withField(id, 25, 29, 0);
    out.send(S371, kSsmBcdValid);
    const bool destination = gpsValid() && n.guidanceValid && n.destinationDistanceValid;
    setData(S351, destination, 11, 29, rounded(n.destinationDistance * 8.0));
    out.send(S351, bnr(destination));
    const bool destinationTime = gpsValid() && n.guidanceValid;
    // Seconds are cut to whole minutes: 119 seconds give 1.
    setData(S352, destinationTime, 17, 29, n.destinationTimeToGo / 60);
    out.send(S352, bnr(destinationTime));
    // SDI bits stay zero here whatever the output's own SDI is, so the word is sent without one.
    word(S147) = withField(word(S147), 9, 10, 0);
    setData(S147, i.magVarStatus != 0, 17, 29, truncated(i.magVar * 4096.0 / 180.0));
    out.send(S147, bnr(i.magVarStatus != 0), false);
}

void EfisSend1000ms(int32_t handle, uint16_t sdi, uint16_t kind)
{
    const Writer out{handle, sdi};
    const EfisInputs& i = in();
    if (gamaKind(kind)) {
        // Phases 5, 6 and 4 map to 0, 1 and 4; other values are sent as 2.
        uint32_t phase = 2;
        switch (i.gps.engineFlightPhase) {
        case 5: phase = 0; break;
        case 6: phase = 1; break;
        case 4: phase = 4; break;
        default: break;
        }
        uint32_t& d = word(S261);
        d = withField(d, 20, 20, 0);
        // This bit is set when the GPS data is not fresh; it does not look at the fix itself.
        d = withField(d, 24, 24, i.gpsFresh ? 0 : 1);
        d = withField(d, 25, 27, phase);
        out.send(S261, kSsmBcdValid);
    }
    word(S377) = withField(word(S377), 11, 14, 2);
    out.send(S377, kSsmBnrNormal);
}

// Stores track minus heading for label 321, converting the track from tenths of a degree. If
// either is invalid the old drift stays, but the word then goes out as no data. The result is not
// wrapped here; the word's field does that.
void EfisUpdateDrift()
{
    const EfisInputs& i = in();
    if (trueHeadingValid() && gpsValid()) {
        g_efis.in.drift = static_cast<float>(i.gps.trueTrack / 10.0 - i.heading.trueHeading);
    }
}

// Sends one leg's destination as a group: start word, one or two text words, latitude, longitude,
// then a checksum. The index is used unchecked, so the caller must keep it within the plan's legs,
// as EfisSendPlanStep does.
void EfisSendWaypoint(int32_t handle, int16_t legIndex)
{
    const Writer out{handle, 0};
    const NavLeg& leg = in().plan.legs[legIndex];
    // The identifier without the blanks the plan keeps it with: the characters past it are NULs,
    // and the word count follows its own length.
    const char* stored = reinterpret_cast<const char*>(leg.to + kWptIdent);
    char ident[kWptIdentSize] = {};
    copyBoundedText(ident, sizeof ident, stored, trimmedLength(stored, kWptIdentSize - 1));
    // Each text word holds three characters, so a fourth needs a second word.
    const bool twoTextWords = std::strlen(ident) > 3;

    uint32_t& start = word(S303);
    // Counts the words of the group, this one and the checksum included: 1 + 2 + 2 + 1 makes 6, or
    // 5 with a single text word.
    start = withField(start, 9, 12, twoTextWords ? 6 : 5);
    start = withField(start, 13, 16, 0);
    // The plan counts legs from 0, the display from 1.
    start = withField(start, 17, 23, legIndex + 1);
    start = withField(start, 24, 29, 0);
    out.send(S303, kSsmBnrNormal, false);
    // Read back after sending because send() changes the status bits, and the sum must cover the
    // words exactly as sent.
    uint32_t sum = word(S303);

    const Slot textSlots[2] = {S304, S305};
    for (int part = 0; part < (twoTextWords ? 2 : 1); ++part) {
        uint32_t& t = word(textSlots[part]);
        // Seven bits per character from bits 9, 16 and 23: KSFO puts K, S and F in the first word,
        // then O and two NULs in the second.
        for (int c = 0; c < 3; ++c) t = withField(t, 9 + 7 * c, 15 + 7 * c, static_cast<uint8_t>(ident[3 * part + c]));
        out.send(textSlots[part], kSsmBcdValid, false);   // the text words carry no status: 00
        sum += word(textSlots[part]);
    }
    const Slot posSlots[2] = {S306, S307};
    const Semicircle pos[2] = {readLeS32(leg.to + kWptLatitude), readLeS32(leg.to + kWptLongitude)};
    for (int k = 0; k < 2; ++k) {
        word(posSlots[k]) = withField(word(posSlots[k]), 9, 29, truncated(degrees(pos[k]) / 180.0 * 1048576.0));
        out.send(posSlots[k], kSsmBnrNormal, false);
        sum += word(posSlots[k]);
    }
    // Stores the low 21 bits of the negated sum, so adding this field to the sum gives zero in
    // those bits. The sum covers whole words, labels and status included, and wraps at 32 bits.
    word(S113) = withField(word(S113), 9, 29, -static_cast<int64_t>(sum));
    out.send(S113, kSsmBnrNormal, false);
}

// Sends the plan a step per call: the two header words, then one waypoint group each, then a call
// that sends nothing and starts the next pass. A plan of two legs therefore repeats every four
// calls.
void EfisSendPlanStep(EfisChannel& channel)
{
    const Writer out{channel.handle, 0};
    const NavPlanHeader& h = in().plan.header;
    // Capped at the size of the leg array, which keeps the waypoint index inside it.
    const int16_t legs = h.legCount < kNavPlanLegs ? h.legCount : static_cast<int16_t>(kNavPlanLegs);
    // An empty plan sends nothing and leaves the channel's progress as it was.
    if (legs == 0) return;
    if (channel.passFlag) {
        channel.waypointIndex = 0;
        channel.passFlag = 0;
        word(S074) = withField(withField(word(S074), 9, 15, h.legCount), 21, 21, 0);
        out.send(S074, kSsmBnrNormal, false);
        uint32_t& d = word(S075);
        d = withField(d, 11, 11, 1);
        d = withField(d, 12, 12, 0);
        d = withField(d, 21, 24, 2);
        d = withField(d, 25, 28, 1);
        out.send(S075, kSsmBnrNormal, false);
    } else if (channel.waypointIndex >= 0 && channel.waypointIndex < legs) {
        EfisSendWaypoint(channel.handle, channel.waypointIndex);
        ++channel.waypointIndex;
    } else {
        // Reached after the last leg, and also when the plan has shrunk below the saved index;
        // either way the next call starts again with the header.
        channel.passFlag = 1;
    }
}
