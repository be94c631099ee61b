// The CDI process on the process-loop template (see p_cdi.h). State: the instance record and the
// variables below, touched by its own loop only (and by its create before the loop runs).
#include "p_cdi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "E2Prom.h"
#include "bounded_text.h"
#include "c_declar.h"
#include "cdibar.h"
#include "cdts.h"
#include "cio.h"
#include "e2_ids.h"
#include "gfx.h"
#include "key_codes.h"
#include "nav_msg.h"
#include "sig_ids.h"
#include "sysmode.h"
#include "task_ids.h"

namespace {

// Turns guidance messages into a deviation bar on the display, a needle word for an output device
// and a set of annunciator lamps. SIG_INIT opens the devices and moves the process into self-test,
// where test messages drive a record of their own until SIG_SYSTEM_READY starts normal running.
// From then on each SIG_CDI_SCALE passes through cdiScale, which fills the live record, rebuilds
// the output word, publishes the record and redraws. Both paths share the one output word and the
// selected source, which decides whether the bar shows the radio's deviation or the computed one.
// Suspend, VTF, PTK and position-source signals are handled in both states after the start.
enum CdiState : int32_t { CDI_SELFTEST = 1, CDI_RUNNING = 2, CDI_STARTING = 3 };

enum FlightPhase : uint8_t { PHASE_ENROUTE = 5, PHASE_TERMINAL = 6, PHASE_APPROACH = 7 };

constexpr int32_t kPositionSourceDeadReckoning = 1;
constexpr int32_t kSelfTestFullScale = 10000;   // 100 nm: +-100000 thousandths is full deflection
constexpr int32_t kTextRow = 39;
constexpr uint8_t kColourText = 11;
constexpr uint8_t kColourWarning = 31;
constexpr uint8_t kColourAnnunciator = 7;
constexpr uint8_t kFontCdi = 2;
constexpr uint8_t kFontAnnunciator = 8;
// "SUSP" in the large labels' font (49 pixels) is wider than its 44-pixel annunciator; the strip's
// bold font (40 pixels, 17 high) fits it.
constexpr uint8_t kFontSuspend = 5;
constexpr int32_t kNoFrequency = 123;           // remembered ILS frequency that is no frequency
// NAV radio record (shared item 2) fields.
constexpr size_t kRadioDeviation = 0;           // int8, 1/20 dot per unit
constexpr size_t kRadioFlags = 2;               // bit 0 back course, 2 FROM, 3 TO, 5 glideslope, 7 valid
// A 32-bit value: when it is zero, drawVloc shows "---" in place of the identifier.
constexpr size_t kRadioIdentValid = 6;
constexpr size_t kRadioIdent = 10;
constexpr size_t kRadioIdentLimit = 7;          // characters of the station identifier shown
constexpr size_t kRadioFrequency = 112;
constexpr uint32_t kRadioBackCourse = 1u << 0;
constexpr uint32_t kRadioFrom = 1u << 2;
constexpr uint32_t kRadioTo = 1u << 3;
constexpr uint32_t kRadioGlideslope = 1u << 5;
constexpr uint32_t kRadioValid = 1u << 7;

struct CdiVariables {
    DisplayContext* box;
    DisplayContext* suspendAnnunciator;
    DisplayContext* vtfAnnunciator;
    int32_t discrete;              // handles, -1 not open
    int32_t cdivdi;
    CdiData record;
    // Self-test values are kept apart from record, which is the one registered as shared data, so
    // test deflections do not end up in it.
    CdiData selfTest;
    // Needle word kept between messages: vertical needle in bits 0-7, lateral needle in bits 8-15,
    // TO/FROM from bit 24, plus the valid bits. cdiSetOutputs and cdiSetFlags each rewrite only
    // their own parts.
    uint32_t output;
    uint8_t radio[kNavRadioDataSize];
    int32_t radioStatus;           // result of the last fetch of item 2
    SysModeData sysMode;
    uint8_t source;
    int32_t positionSource;
    int32_t suspend;
    int32_t vtf;
    int32_t ptk;
    uint8_t flightPhase;
    // Last state written to the localizer lamp, so that cdiScale writes the device only on a
    // change. It starts at 0, matching the lamp that initialise turns off.
    int32_t localizerLamp;
    int32_t ilsFrequency;
};
CdiVariables g_vars;
CdiData g_shared;

Pid ownPid() { return cdiProc.pid; }

// ---- devices -------------------------------------------------------------------------------------

void cdiWriteDiscrete(int16_t command, int32_t on)
{
    // Without the discrete device the lamp writes are dropped and the rest of the process carries
    // on.
    if (g_vars.discrete < 0) return;
    cioWriteDiscreteOn(g_vars.discrete, DiscreteCommand{command, static_cast<int16_t>(on ? 1 : 0)});
}

void writeOutput()
{
    // A failed open of "CDIVDI" leaves a negative handle; the word is still computed, and cdiView
    // still returns it, but nothing is written.
    if (g_vars.cdivdi < 0) return;
    uint8_t bytes[4];
    writeLe32(bytes, g_vars.output);
    cioWrite(g_vars.cdivdi, bytes, sizeof bytes);
}

// ---- drawing -----------------------------------------------------------------------------------

void text(DisplayContext* dc, int32_t x, int32_t y, const char* s, uint8_t colour, int32_t flags = 0)
{
    TextStyle style{kFontCdi, colour, flags, 0, 0};
    gfxDrawText(dc, x, y, s, style);
}

void line(DisplayContext* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour)
{
    const PenStyle pen{0, 1, colour, 0};
    gfxDrawLine(dc, x1, y1, x2, y2, pen);
}

void flagged(DisplayContext* dc) { text(dc, 10, 6, "FLAGGED", kColourWarning); }

uint8_t toFromSymbol(uint32_t flags, uint32_t toBit, uint32_t fromBit)
{
    // The bit masks are parameters because the radio record and CdiData carry TO and FROM in
    // different flag words. TO wins if both bits are set.
    if (flags & toBit) return CDI_SYMBOL_TO;
    if (flags & fromBit) return CDI_SYMBOL_FROM;
    return CDI_SYMBOL_OFF;
}

void drawVloc(DisplayContext* dc)
{
    CdiVariables& v = g_vars;
    const int32_t frequency = readLeS32(v.radio + kRadioFrequency);
    const uint32_t flags = readLe32(v.radio + kRadioFlags);
    const bool vor = NavMsgIsVor(static_cast<uint32_t>(frequency)) != 0;
    if (vor) {
        text(dc, 6, kTextRow, "VOR", kColourText);
        char ident[kRadioIdentLimit + 1];
        copyBoundedText(ident, sizeof ident, reinterpret_cast<const char*>(v.radio + kRadioIdent), kRadioIdentLimit);
        text(dc, 55, kTextRow, readLeS32(v.radio + kRadioIdentValid) ? ident : "---", kColourText);
    } else {
        // The ILS label sticks to a frequency: once the glideslope flag has been seen there, a
        // later loss of the flag does not turn the label back to LOC. Another localizer frequency
        // without the flag clears the memory, while tuning a VOR in between leaves it alone.
        if ((flags & kRadioGlideslope) || frequency == v.ilsFrequency) {
            v.ilsFrequency = frequency;
            text(dc, 8, kTextRow, "ILS", kColourText);
        } else {
            v.ilsFrequency = kNoFrequency;
            text(dc, 6, kTextRow, "LOC", kColourText);
        }
        if (flags & kRadioBackCourse) text(dc, 62, kTextRow, "BC", kColourText);
    }
    // The bar needs both the record's valid bit and a successful last fetch; otherwise an old
    // deviation could be drawn as if it were current.
    if ((flags & kRadioValid) && v.radioStatus == 1) {
        const uint8_t symbol = vor ? toFromSymbol(flags, kRadioTo, kRadioFrom) : static_cast<uint8_t>(CDI_SYMBOL_LOC_TO);
        const auto deviation = static_cast<int8_t>(v.radio[kRadioDeviation]);
        // A raw deviation of 50 is drawn at 2.5 dots. The GPS bar uses the same scale of 20 units
        // per dot.
        CdiDrawBar(dc, deviation / 20.0f, symbol);
    } else {
        flagged(dc);
    }
}

void drawGps(DisplayContext* dc, CdiData& record)
{
    CdiVariables& v = g_vars;
    if (v.positionSource == kPositionSourceDeadReckoning) {
        // This clears the flag in the caller's record, not in a copy, so the FLAGGED branch below
        // is taken and the flag stays off until a later message sets it again.
        record.flags &= ~kCdiFlagLateralValid;
        text(dc, 21, kTextRow, "DR", kColourWarning, kTextCentreOnX);
    } else {
        text(dc, 21, kTextRow, "GPS", kColourText, kTextCentreOnX);
    }
    if (record.flags & kCdiFlagLateralValid) {
        // The mode data is fetched just before use so that the cross-track readout follows a
        // change of distance units at the next redraw.
        GetCommonData(CDTS_SYSMODE, CDTS_DEST_CDI);
        CdiDrawXtk(dc, record.crossTrack, v.sysMode.distance_units);
        CdiDrawBar(dc, record.lateralDeviation / 20.0f, toFromSymbol(record.flags, kCdiFlagTo, kCdiFlagFrom));
    } else {
        flagged(dc);
    }
    switch (v.flightPhase) {
    case PHASE_ENROUTE: text(dc, 55, kTextRow, "ENR", kColourText); break;
    case PHASE_TERMINAL: text(dc, 48, kTextRow, "TERM", kColourText); break;
    case PHASE_APPROACH: text(dc, 48, kTextRow, "APPR", kColourText); break;
    default: break;
    }
}

void cdiDraw(CdiData& record)
{
    DisplayContext* dc = g_vars.box;
    // A missing display context only skips the drawing; needle word, lamps and shared data do not
    // depend on it.
    if (dc == nullptr) return;
    gfxClearContext(dc, 0);
    gfxDrawFrame(dc, 0, 77);
    line(dc, 43, 39, 43, 57, 3);
    line(dc, 0, 57, 100, 57, 7);
    if (g_vars.source == CDI_SOURCE_VLOC) drawVloc(dc);
    else drawGps(dc, record);
}

void drawAndPresent(CdiData& record)
{
    cdiDraw(record);
    if (g_vars.box != nullptr) gfxSwapBuffers(g_vars.box);
}

void annunciate(DisplayContext* dc, int32_t x, const char* label, uint8_t font = kFontAnnunciator)
{
    // Draws the label without changing whether the context is visible, which is left to show().
    // That is why "SUSP" can be drawn once in initialise and afterwards only be shown or hidden.
    if (dc == nullptr) return;
    TextStyle style{font, kColourAnnunciator, kTextFilledBox, 0, 0};
    gfxClearContext(dc, 0);
    gfxDrawText(dc, x, 1, label, style);
    gfxSwapBuffers(dc);
}

void show(DisplayContext* dc, bool on)
{
    if (dc == nullptr) return;
    if (on) gfxShowContext(dc);
    else gfxHideContext(dc);
}

// The VTF and PTK annunciators share one context: it shows whichever is on, the last one set on
// top; when one goes off while the other stays on, the other's label is drawn again.
void vtfPtkAnnunciator(int32_t& flag, int32_t value, const char* label, int32_t other, const char* otherLabel)
{
    flag = value;
    if (value == 1) {
        annunciate(g_vars.vtfAnnunciator, 3, label);
        show(g_vars.vtfAnnunciator, true);
    } else if (other == 1) {
        // The context is already visible because the other flag is on, so only the label changes.
        // Example: VTF on, then PTK on shows "PTK"; PTK off brings back "VTF"; VTF off then hides
        // the context.
        annunciate(g_vars.vtfAnnunciator, 3, otherLabel);
    } else {
        show(g_vars.vtfAnnunciator, false);
    }
}

// ---- signals ------------------------------------------------------------------------------------

void sendSource(bool toExecutive)
{
    g2sOutputByte(SIG_CDI_SOURCE, ownPid(), makePid(TASK_VOR, 0), g_vars.source);
    // The executive is told only when the source is toggled in normal running; a source chosen by
    // the self-test goes to TASK_VOR alone.
    if (toExecutive) g2sOutputByte(SIG_CDI_SOURCE, ownPid(), makePid(TASK_NAVEXE, 0), g_vars.source);
}

void initialise(G2Process& self)
{
    CdiVariables& v = g_vars;
    v.box = gfxGetContext(CTX_CDI);
    v.suspendAnnunciator = gfxGetContext(CTX_SUSPANNUNC);
    v.vtfAnnunciator = gfxGetContext(CTX_VTFANNUNC);
    int32_t error = 0;
    v.discrete = cioOpen("DISCRETE", nullptr, &error);
    if (v.discrete < 0) G2_REPORT(REPORT_WARNING, "F000", "Discrete Open Fail: %d", static_cast<int>(error));
    // The subscriptions come before the first drawing, which may already read the radio record or
    // fetch the mode data.
    SubscribeCommonData(CDTS_NAV_RADIO, CDTS_DEST_CDI, v.radio);
    SubscribeCommonData(CDTS_SYSMODE, CDTS_DEST_CDI, &v.sysMode);
    G2_CHECK(RegisterCommonData(CDTS_CDI, &v.record, &g_shared, sizeof(CdiData), 0) != 1, REPORT_WARNING, "F000",
             "%s", "Unable to share CDI data");
    for (int16_t l : {CDI_LAMP_SUSPEND, CDI_LAMP_APPROACH, CDI_LAMP_TERMINAL, CDI_LAMP_LOCALIZER})
        cdiWriteDiscrete(l, 0);
    annunciate(v.suspendAnnunciator, 1, "SUSP", kFontSuspend);
    error = 0;
    v.cdivdi = cioOpen("CDIVDI", nullptr, &error);
    v.output = kCdiOutputStart;
    // Puts the start pattern on the device before the first message arrives, so the needles do not
    // depend on what it held earlier.
    writeOutput();
    drawAndPresent(v.record);
    show(v.box, true);
    self.state = CDI_SELFTEST;
}

void cdiScale(const uint8_t* record)
{
    CdiVariables& v = g_vars;
    const uint8_t* p = record + kSignalPayload;
    v.record.crossTrack = readLeS32(p);
    v.record.fullScale = readLeS32(p + 4);
    v.record.verticalInput = readLeS32(p + 8);
    v.record.flags = readLe32(p + 12);
    // The phase is stored before it is checked: an unknown value is reported below, leaves both
    // phase lamps as they were and gets no label in drawGps, but the rest of the message is still
    // processed.
    v.flightPhase = p[16];
    switch (v.flightPhase) {
    case PHASE_ENROUTE:
        cdiWriteDiscrete(CDI_LAMP_TERMINAL, 0);
        cdiWriteDiscrete(CDI_LAMP_APPROACH, 0);
        break;
    case PHASE_APPROACH:
        cdiWriteDiscrete(CDI_LAMP_APPROACH, 1);
        cdiWriteDiscrete(CDI_LAMP_TERMINAL, 0);
        break;
    case PHASE_TERMINAL:
        cdiWriteDiscrete(CDI_LAMP_TERMINAL, 1);
        cdiWriteDiscrete(CDI_LAMP_APPROACH, 0);
        break;
    default: g2pReportUnexpectedAnswer(ownPid(), v.flightPhase); break;
    }
    // The output word is built from the flags as received, so this must stay ahead of the
    // dead-reckoning step that clears the lateral flag. It also sets lateralDeviation, which has
    // to be in the record before UpdateCommonData.
    cdiSetOutputs(v.record, v.output);
    cdiSetFlags(v.record, v.output);
    // Dead reckoning: the needle still moves, but the record says it is not to be trusted.
    if (v.positionSource == kPositionSourceDeadReckoning) v.record.flags &= ~kCdiFlagLateralValid;
    writeOutput();
    // Fetched ahead of the localizer test and the redraw, so both work on the same radio data; the
    // result is kept for drawVloc's validity check.
    v.radioStatus = GetCommonData(CDTS_NAV_RADIO, CDTS_DEST_CDI);
    UpdateCommonData(CDTS_CDI);
    g2s_create_output(SIG_VOR_CDI_UPDATE, ownPid(), makePid(TASK_VOR, 0));
    const bool localizer =
        v.source == CDI_SOURCE_VLOC && !NavMsgIsVor(static_cast<uint32_t>(readLeS32(v.radio + kRadioFrequency)));
    if (localizer != (v.localizerLamp != 0)) {
        v.localizerLamp = localizer ? 1 : 0;
        cdiWriteDiscrete(CDI_LAMP_LOCALIZER, v.localizerLamp);
    }
    drawAndPresent(v.record);
}

void toggleSource()
{
    // Nothing is redrawn here: the picture and the localizer lamp follow the new source at the
    // next SIG_CDI_SCALE.
    g_vars.source = g_vars.source == CDI_SOURCE_GPS ? CDI_SOURCE_VLOC : CDI_SOURCE_GPS;
    sendSource(true);
}

// Limiting to 100 either way in 64 bits makes the cast to int8_t lossless.
int8_t clampDeviation(int64_t value) { return static_cast<int8_t>(std::clamp<int64_t>(value, -100, 100)); }

void selfTestCdi(const uint8_t* record)
{
    CdiVariables& v = g_vars;
    CdiData& r = v.selfTest;
    const uint8_t* p = record + kSignalPayload;
    r.crossTrack = readLeS32(p);
    // Zero means the lateral signal is good, the reverse of the valid flag it sets. The byte after
    // it is 0 for TO and 1 for FROM; other values leave both flags off.
    const int32_t navFlagged = readLeS32(p + 4);
    const uint8_t toFrom = p[8];
    r.flags &= ~(kCdiFlagLateralValid | kCdiFlagTo | kCdiFlagFrom);
    if (navFlagged == 0) r.flags |= kCdiFlagLateralValid;
    if (toFrom == 0) r.flags |= kCdiFlagTo;
    else if (toFrom == 1) r.flags |= kCdiFlagFrom;
    r.fullScale = kSelfTestFullScale;
    cdiSetFlags(r, v.output);
    cdiSetOutputs(r, v.output);
    writeOutput();
    // With the fixed scale, a cross-track of 50000 gives 50000 * 10 / 10000 = 50, half of full
    // deflection.
    r.lateralDeviation = clampDeviation(static_cast<int64_t>(r.crossTrack) * 10 / kSelfTestFullScale);
    // The copy bit has to follow the valid bit before the next call, which sends the low eight
    // flag bits.
    r.flags = (r.flags & ~kCdiFlagLateralCopy) | ((r.flags & kCdiFlagLateralValid) ? kCdiFlagLateralCopy : 0);
    NavMsgSendG21(r.lateralDeviation, r.verticalDeviation, static_cast<uint8_t>(r.flags & 0xFFu));
    drawAndPresent(r);
}

void selfTestVdi(const uint8_t* record)
{
    CdiVariables& v = g_vars;
    CdiData& r = v.selfTest;
    const uint8_t* p = record + kSignalPayload;
    r.verticalInput = readLeS32(p);
    r.flags &= ~kCdiFlagVerticalValid;
    if (readLeS32(p + 4) == 0) r.flags |= kCdiFlagVerticalValid;
    cdiSetFlags(r, v.output);
    cdiSetOutputs(r, v.output);
    writeOutput();
    // An input of 5 gives -50, and 13 gives -130, which is limited to -128. The value is not sent
    // from here; it goes out with the next lateral test, whose NavMsgSendG21 call includes it.
    r.verticalDeviation = static_cast<int8_t>(std::clamp<int64_t>(static_cast<int64_t>(r.verticalInput) * -10, -128, 127));
    r.flags = (r.flags & ~kCdiFlagVerticalCopy) | ((r.flags & kCdiFlagVerticalValid) ? kCdiFlagVerticalCopy : 0);
    drawAndPresent(r);
}

// Signals every state takes: the annunciators and the position source. Each carries an int32,
// read only once the signal is known (the process loop has checked its length): others carry
// less, SIG_SYSTEM_READY one byte.
bool annunciatorSignal(const uint8_t* record, int32_t signal)
{
    CdiVariables& v = g_vars;
    const uint8_t* word = record + kSignalPayload;
    switch (signal) {
    case SIG_SUSPEND_STATE: {
        const int32_t value = readLeS32(word);
        v.suspend = value;
        show(v.suspendAnnunciator, value == 1);
        // The value is passed on as received, while the label and the lamp treat only 1 as on.
        g2sOutputWord(SIG_SUSPEND_STATE, ownPid(), makePid(TASK_POSITI, 0), value);
        cdiWriteDiscrete(CDI_LAMP_SUSPEND, value == 1);
        return true;
    }
    case SIG_VTF_STATE: vtfPtkAnnunciator(v.vtf, readLeS32(word), "VTF", v.ptk, "PTK"); return true;
    case SIG_CDI_PTK_STATE: {
        const int32_t value = readLeS32(word);
        vtfPtkAnnunciator(v.ptk, value, "PTK", v.vtf, "VTF");
        cdiWriteDiscrete(CDI_LAMP_PTK, value == 1);
        return true;
    }
    // Only stored here; it takes effect at the next scale message or redraw.
    case SIG_POSITION_SOURCE: v.positionSource = readLeS32(word); return true;
    default: return false;
    }
}

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    if (self.state == CDI_STARTING) {
        if (signal != SIG_INIT) return G2_DISCARDED;
        initialise(self);
        return G2_CONSUMED;
    }
    // Handled ahead of the state switch so that these signals are not discarded during self-test.
    if (annunciatorSignal(record, signal)) return G2_CONSUMED;
    if (self.state == CDI_SELFTEST) {
        switch (signal) {
        case SIG_SELFTEST_CDI: selfTestCdi(record); return G2_CONSUMED;
        case SIG_SELFTEST_VDI: selfTestVdi(record); return G2_CONSUMED;
        case SIG_SELFTEST_CDI_SOURCE:
            g_vars.source = record[kSignalPayload] == CDI_SOURCE_VLOC ? CDI_SOURCE_VLOC : CDI_SOURCE_GPS;
            sendSource(false);
            drawAndPresent(g_vars.selfTest);
            return G2_CONSUMED;
        // The source and the needle word carry over from the self-test; the live record replaces
        // the test record on the display at the next SIG_CDI_SCALE.
        case SIG_SYSTEM_READY: self.state = CDI_RUNNING; return G2_CONSUMED;
        default: return G2_DISCARDED;
        }
    }
    switch (signal) {
    case SIG_CDI_SCALE: cdiScale(record); return G2_CONSUMED;
    case SIG_KEY:
        if (record[kSignalPayload] != KEY_CDI) return G2_DISCARDED;
        toggleSource();
        return G2_CONSUMED;
    case SIG_CDI_SOURCE_TOGGLE: toggleSource(); return G2_CONSUMED;
    default: return G2_DISCARDED;
    }
}

void reset(G2Process&)
{
    g_vars = CdiVariables{};
    // Handles are tested with < 0, so the zero left by the line above would count as an open
    // device.
    g_vars.discrete = -1;
    g_vars.cdivdi = -1;
    g_vars.output = kCdiOutputStart;
    // Left at zero, the remembered frequency would match an empty radio record, and a localizer
    // would be labelled ILS without a glideslope.
    g_vars.ilsFrequency = kNoFrequency;
    g_shared = CdiData{};
}

const G2ProcessDef kCdiDef{TASK_CDI, CDI_STARTING, nullptr, 0, dispatch, reset};

}  // namespace

G2Process cdiProc{&kCdiDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(cdi, cdiProc)

int32_t cdiReadCalibration()
{
    // A failed read or a value outside -8 to 7 counts as no correction, so a bad stored byte
    // cannot push the needle far off.
    int8_t calibration = 0;
    if (E2PromRead(&calibration, E2_CDI_CAL) != 0) return 0;
    return calibration < -8 || calibration > 7 ? 0 : calibration;
}

void cdiSetOutputs(CdiData& record, uint32_t& output)
{
    // 128 is the centre position. With a zero scale it is used as it stands, without the
    // calibration, and the record keeps its previous lateralDeviation.
    uint32_t lateral = 128;
    if (record.fullScale == 0) {
        output &= ~kCdiOutputToFromMask;
    } else {
        // In 64 bits: a cross-track of any size against any scale, limited to full deflection.
        const int64_t deviation = std::clamp<int64_t>(static_cast<int64_t>(record.crossTrack) * 10 / record.fullScale, -100, 100);
        record.lateralDeviation = static_cast<int8_t>(deviation);
        // Full deflection of 100 either way becomes 120 counts around 128, with the sign reversed.
        // Example: cross-track 2500 on a scale of 500 gives deviation 50, then -50 * 240 / 200 +
        // 128 = 68; a calibration of 3 makes it 65.
        lateral = static_cast<uint32_t>(-deviation * 240 / 200 + 128) & 0xFFu;
        lateral = static_cast<uint32_t>(static_cast<int32_t>(lateral) - cdiReadCalibration()) & 0xFFu;
    }
    // The vertical input moves the needle 12 counts per unit against its sign: 0 gives 128 and 5
    // gives 68.
    const uint32_t vertical = static_cast<uint32_t>(-static_cast<int64_t>(record.verticalInput) * 240 / 20 + 128) & 0xFFu;
    output = (output & ~0xFFFFu) | vertical | lateral << 8;
}

void cdiSetFlags(const CdiData& record, uint32_t& output)
{
    // The old bits are cleared first because the word persists between messages; otherwise a flag
    // that has gone off would stay set on the device.
    output &= ~(kCdiOutputLateralValid | kCdiOutputVerticalValid | kCdiOutputToFromMask);
    if (record.flags & kCdiFlagLateralValid) output |= kCdiOutputLateralValid;
    if (record.flags & kCdiFlagVerticalValid) output |= kCdiOutputVerticalValid;
    // Without a scale there is nothing to be TO or FROM: the needle is centred and the bits stay clear.
    if (record.fullScale == 0) return;
    const uint32_t toFrom = (record.flags & kCdiFlagTo) ? 2u : ((record.flags & kCdiFlagFrom) ? 1u : 0u);
    output |= toFrom << 24;
}

CdiView cdiView()
{
    // Returns copies, with the record chosen by state to match what is being drawn: the test
    // record during self-test, the live one otherwise.
    const CdiVariables& v = g_vars;
    return CdiView{cdiProc.state, cdiProc.state == CDI_SELFTEST ? v.selfTest : v.record, v.output, v.source,
                   v.flightPhase, v.suspend, v.vtf, v.ptk, v.localizerLamp};
}
