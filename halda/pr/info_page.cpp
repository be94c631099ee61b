// The information page's views (see info_page.h): the sub-pages drawn through the information
// service (info.h) into context 22, the side menu, the function keys and the map context 23 that
// the map page draws. State: the function keys as last sent; the page's thread only.
#include "info_page.h"

#include <cstring>
#include <iterator>

#include "bounded_text.h"
#include "ctx_ids.h"
#include "info.h"
#include "key_codes.h"
#include "le_bytes.h"
#include "menu.h"
#include "p_key.h"
#include "p_navmap.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

// Draws the information page's sub-pages and keeps its function keys, side menu and map in step
// with them. infoDrawSubPage picks a view from the kind and sub-page in the shared page record;
// the view clears context 22 and draws into it, and the swap at the end presents it. Views also
// write to that record: drawFrequencies gets remarkIndex for drawDetail, and drawMap stores the
// waypoint it asks the map page to draw. The mapShown flag, set by infoMapFollows and infoHideMap,
// tells a later refresh whether the map may be left as it is.
constexpr uint8_t kBackground = 3;
constexpr uint8_t kMenuColour = 47;
constexpr uint8_t kNoticeColour = 31;
constexpr int32_t kMapContextNumber = CTX_INFOMAP;
constexpr uint8_t kMapBlank = 232;   // the map's background, until the map page draws

// Side-menu labels of each page kind (InfoPageKind order).
constexpr const char* kMenuLabels[6][5] = {
    {"Airprt", "Pos", "Freqs", "MAP", "Rwys"},  // airport
    {"VOR", "MAP", "", "", ""},                 // VOR
    {"NDB", "MAP", "", "", ""},                 // NDB
    {"", "", "", "", ""},                       // nothing to show
    {"INT", "MAP", "", "", ""},                 // intersection
    {"USER", "MAP", "", "", ""},                // user waypoint
};

// The `known` flag tells "nothing sent yet" from a key really sent with code 0, state 0 and an
// empty label. Without it such a key would match a fresh record and not go out.
struct SentKey {
    bool known = false;
    uint8_t code = 0, state = 0;
    char label[kInfoTextSize] = {};
};
SentKey g_sent[5];   // slots 1-4

DisplayContext* pageContext() { return gfxGetContext(CTX_INFO); }
DisplayContext* mapContext() { return gfxGetContext(CTX_INFOMAP); }

// Every key of these views goes through here, because g_sent is right only while nothing bypasses
// it. The slot indexes g_sent unchecked, so it must be 0 to 4.
void softkey(const G2Process& s, uint8_t slot, uint8_t code, uint8_t state, const char* label)
{
    SentKey& k = g_sent[slot];
    if (k.known && k.code == code && k.state == state && std::strcmp(k.label, label) == 0) return;
    k.known = true;
    k.code = code;
    k.state = state;
    copyBoundedText(k.label, sizeof k.label, label);
    sendSoftkey(s.pid, slot, code, state, label);
}

void blankKey(const G2Process& s, uint8_t slot) { softkey(s, slot, KEY_NONE, SOFTKEY_BLANK, ""); }

// Function keys 3 (standby) and 4 (active): labelled or blank.
void tuneKeys(const G2Process& s, bool labelled)
{
    const InfoPageData& p = infoPage();
    if (labelled) {
        softkey(s, 3, KEY_TUNE_STANDBY, SOFTKEY_NORMAL, p.labelStandby);
        softkey(s, 4, KEY_FLIP, SOFTKEY_NORMAL, p.labelActive);
    } else {
        blankKey(s, 3);
        blankKey(s, 4);
    }
}

void noInfo(DisplayContext* dc)
{
    TextStyle style{1, kNoticeColour, 0, 0, 0};
    gfxDrawText(dc, 2, 95, "No Info Available", style);
}

void drawMain(const G2Process& s, DisplayContext* dc)
{
    InfoPageData& p = infoPage();
    gfxClearContext(dc, kBackground);
    if (!p.valid || p.kind == INFO_NONE) {
        tuneKeys(s, false);
        TextStyle style{8, kNoticeColour, kTextCentreOnX, 0, 0};
        gfxDrawText(dc, 85, 95, "No info available", style);
    } else {
        switch (p.kind) {
        case INFO_VOR:
            tuneKeys(s, true);
            navmapSendDataFields(s.pid, 1, 1);
            break;
        case INFO_USER: tuneKeys(s, true); break;
        default: tuneKeys(s, false); break;
        }
        InfoComputeRange(p.kind);
        InfoDrawFacility(p.current.key, p.kind, p.subPage, p.tuneFreq, sizeof p.tuneFreq);
    }
    // Slot 1 may still say "***" or "BACK" from an earlier view.
    blankKey(s, 1);
}

void drawPosition(const G2Process& s, DisplayContext* dc)
{
    InfoPageData& p = infoPage();
    gfxClearContext(dc, kBackground);
    tuneKeys(s, false);
    if (p.valid) {
        InfoComputeRange(p.kind);
        // The kind is fixed because infoDrawSubPage calls this view for airports only; for the
        // other kinds the same sub-page number is the map.
        InfoDrawFacility(p.current.key, INFO_AIRPORT, INFO_SUB_POS, p.tuneFreq, sizeof p.tuneFreq);
    } else {
        noInfo(dc);
    }
    blankKey(s, 1);
}

// The map page draws the waypoint's map into context 23; this context lies under it.
void drawMap(const G2Process& s, DisplayContext* dc)
{
    InfoPageData& p = infoPage();
    gfxClearContext(dc, kBackground);
    tuneKeys(s, false);
    p.mapRef = InfoGetWaypoint(p.current.key);
    // Payload: the context number in 4 bytes, the WaypointRef, then two single bytes, the map
    // range and a 1. The size here and the offsets below must change together. When the allocation
    // fails no request goes out, but the old map is still blanked below.
    uint8_t* r = g2s_alloc(kSignalPayload + 4 + sizeof(WaypointRef) + 2);
    if (r != nullptr) {   // else reported by the allocation
        writeLeS32(r + kSignalPayload, kMapContextNumber);
        std::memcpy(r + kSignalPayload + 4, &p.mapRef, sizeof(WaypointRef));
        r[kSignalPayload + 4 + sizeof(WaypointRef)] = p.mapRange;
        r[kSignalPayload + 5 + sizeof(WaypointRef)] = 1;
        g2s_output(SIG_MAP_ASSIST, s.pid, makePid(TASK_NAVMAP, 0), r);
    }
    // What the context showed was the map of an earlier waypoint: blank until the map page draws.
    DisplayContext* map = mapContext();
    // Both buffers have to be blanked: the first clear and the swap put a blank picture on
    // display, and the second clear wipes the buffer that was visible until then. Without it the
    // next swap could bring the earlier waypoint's map back. The lock keeps the context to this
    // thread meanwhile; if it is not obtained, the context is left untouched.
    if (InfoMapLock() == 0) {
        gfxClearContext(map, kMapBlank);
        gfxSwapBuffers(map);
        gfxClearContext(map, kMapBlank);
        InfoMapUnlock();
    }
    blankKey(s, 1);
}

void drawFrequencies(const G2Process& s, DisplayContext* dc)
{
    InfoPageData& p = infoPage();
    gfxClearContext(dc, kBackground);
    if (!p.valid) {
        noInfo(dc);
        return;
    }
    // Drawing comes before the keys because it reports the selected row and is handed remarkIndex
    // and tuneFreq to fill; the tuning keys, the map's data fields and key 1 below all depend on
    // these results.
    const uint8_t selected = InfoDrawFrequencies(p.listTop, p.listRow, &p.remarkIndex, p.tuneFreq, sizeof p.tuneFreq);
    tuneKeys(s, selected != kInfoNoSelection);
    navmapFieldsForTuning(s.pid, selected != kInfoNoSelection ? p.tuneFreq : nullptr);
    if (p.remarkIndex != kInfoNoSelection) softkey(s, 1, KEY_BACK, SOFTKEY_NORMAL, "***");
    else blankKey(s, 1);
}

// Relies on remarkIndex as the frequency list last left it, so the list must have been drawn for
// the same facility before freqDetail is turned on.
void drawDetail(const G2Process& s, DisplayContext* dc)
{
    InfoPageData& p = infoPage();
    gfxClearContext(dc, kBackground);
    tuneKeys(s, true);
    softkey(s, 1, KEY_BACK, SOFTKEY_NORMAL, "BACK");
    InfoDrawNavaidFreq(p.remarkIndex);
}

void drawRunways(const G2Process& s, DisplayContext* dc)
{
    InfoPageData& p = infoPage();
    gfxClearContext(dc, kBackground);
    if (!p.valid) {
        tuneKeys(s, false);
        noInfo(dc);
        return;
    }
    // The selection decides both the tuning keys and the first argument sent to the map's data
    // fields, so the two change together on each draw, also when the selection goes away.
    const uint8_t selected = InfoDrawRunways(p.listTop, p.listRow, p.tuneFreq, sizeof p.tuneFreq);
    if (selected != kInfoNoSelection) {
        tuneKeys(s, true);
        navmapSendDataFields(s.pid, 1, 1);
    } else {
        tuneKeys(s, false);
        navmapSendDataFields(s.pid, 0, 1);
    }
    blankKey(s, 1);
}

}  // namespace

void infoForgetSoftkeys()
{
    for (SentKey& k : g_sent) k = SentKey{};
}

void infoShowMenu()
{
    const InfoPageData& p = infoPage();
    const uint8_t none = INFO_NONE;
    // A kind beyond the table falls back to the INFO_NONE row, so the lookup below stays within
    // the six rows.
    const uint8_t kind = p.kind < std::size(kMenuLabels) ? p.kind : none;
    const bool blank = !p.valid || (kind == INFO_AIRPORT && p.freqDetail);
    const auto& l = kMenuLabels[blank ? none : kind];
    menuSetLabels(kMenuColour, l[0], l[1], l[2], l[3], l[4]);
    // Sub-pages count from 1 and menu labels from 0: an airport's sub-page 4 marks label 3, "MAP".
    // A sub-page outside 1 to 5 leaves all labels plain.
    if (!blank && p.subPage >= 1 && p.subPage <= 5) menuSetAttribute(p.subPage - 1, 1);
    menuShow();
}

// Sub-page numbers mean different things by kind: number 2 is the position view of an airport but
// the map of a VOR. A refresh with the map already on display returns before the swap, so neither
// context is touched and the map is not blanked and requested again. A call without `refresh`
// redraws in any case, which a change of waypoint needs.
void infoDrawSubPage(const G2Process& s, bool refresh)
{
    const InfoPageData& p = infoPage();
    DisplayContext* dc = pageContext();
    const bool airport = p.kind == INFO_AIRPORT;
    switch (p.subPage) {
    case INFO_SUB_POS:
        if (airport) drawPosition(s, dc);
        else if (refresh && p.mapShown) return;
        else drawMap(s, dc);
        break;
    case INFO_SUB_FREQS:
        if (p.freqDetail) drawDetail(s, dc);
        else drawFrequencies(s, dc);
        break;
    case INFO_SUB_MAP:
        if (refresh && p.mapShown) return;
        drawMap(s, dc);
        break;
    case INFO_SUB_RWYS: drawRunways(s, dc); break;
    default: drawMain(s, dc); break;
    }
    gfxSwapBuffers(dc);
}

void infoMapFollows()
{
    InfoPageData& p = infoPage();
    // Must agree with the choice in infoDrawSubPage: number 4 for an airport, number 2 for the
    // other kinds. If they differ, the map is drawn but hidden, or an old one is shown over
    // another view.
    const bool shown = p.valid && p.kind != INFO_NONE &&
                       (p.kind == INFO_AIRPORT ? p.subPage == INFO_SUB_MAP : p.subPage == INFO_SUB_POS);
    if (shown) gfxShowContext(mapContext());
    else gfxHideContext(mapContext());
    p.mapShown = shown ? 1 : 0;
}

// Clearing mapShown matters as much as hiding: left at 1, it would make the next refresh of a map
// sub-page return without drawing.
void infoHideMap()
{
    gfxHideContext(mapContext());
    infoPage().mapShown = 0;
}
