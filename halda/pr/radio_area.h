// What the COM and VOR/ILS pages share on the screen and between them: the radio main area
// (context 35 "commisc", 220 x 217 at (100, 0)) and the radio entry box (context 36, 132 x 38 at
// (142, 52)) in which the page that holds the radio focus draws; the window box both pages draw
// their screens in; the level pop-up both pages show in context 36 ("Com", "Brt", "VOR"); and the
// two signals by which the VOR/ILS page borrows the COM page's audio levels page.
//
// Which radio page holds the focus is the UI main process's choice (the radio keys go to the
// COM page unless the VOR/ILS page has the focus); the page that has it is the only one that draws
// in contexts 35 and 36, so the contexts need no lock of their own beyond their buffers'.
//
// Threads: the COM and VOR/ILS page processes, each on its own thread. No state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "g2_sig.h"
#include "gfx.h"

// The colours of the radio pages' windows: palette index 3 inside, a 2-pixel frame in 7.
constexpr uint8_t kRadioWindowFill = 3;
constexpr uint8_t kRadioWindowFrame = 7;

// A window of a radio page: the rectangle filled with palette index 3, then framed 2 pixels wide
// in palette index 7.
void radioDrawWindowBox(DisplayContext* dc, int32_t x, int32_t y, int32_t width, int32_t height);

// Clears the main area (context 35) for a window of a radio page: the page background all over,
// so that nothing of the page below the radio page shows beside the window. With `besideMenu` (a
// window that leaves the side menu its column, which lies below the main area) the rectangles of
// the menu's label boxes stay transparent, so that the menu shows through; without, the menu
// stands hidden while the window is open.
void radioClearWindowArea(DisplayContext* dc, bool besideMenu);
// Makes the rectangles of the side menu's label boxes transparent in the main area again, after a
// window that reaches under the labels was drawn: the menu then stands in front of the window's
// edge there.
void radioClearMenuBoxes(DisplayContext* dc);

// Width in pixels of the level pop-up's bar for a level 0-255 (level x 70 / 256, 0-69).
constexpr int32_t radioPopupBarWidth(int32_t level) { return level * 70 / 256; }

// The level pop-up in the entry box (context 36): cleared to palette index 3, a 123 x 29 frame at
// (4, 4) 2 pixels wide in 7, the bar frame 72 x 18 at (49, 10) in 11, the filled bar in 7 at
// (51, 12), 15 high and `barWidth` wide (nothing when 0 or less; at most 69 pixels), and the
// label ("Com", "Brt", "VOR") at (10, 10) in font 8, colour 11; then presented and shown. The
// caller arms the timer that hides it.
void radioDrawLevelPopup(DisplayContext* dc, const char* label, int32_t barWidth);

// SIG_VOR_AUDIO_LEVEL (53), COM page to VOR/ILS page, 12 bytes: the VOR audio level.
struct QOR_PACKED VorAudioLevelMsg {
    SignalHeader header;
    uint16_t level;   // 0-255
};
static_assert(sizeof(VorAudioLevelMsg) == 12);
static_assert(offsetof(VorAudioLevelMsg, level) == 10);

// SIG_COM_AUDIO_CONTROL (54), VOR/ILS page to COM page, 12 bytes.
enum ComAudioControlKind : uint8_t {
    COM_AUDIO_OPEN = 1,    // open the audio levels page for the VOR page; value: the VOR level
    COM_AUDIO_CLOSE = 2,   // close it (or just pass a new VOR level); value: the VOR level
    COM_AUDIO_KEY = 3,     // a key for the audio levels page; value: the key code
};
struct QOR_PACKED ComAudioControlMsg {
    SignalHeader header;
    uint8_t kind;    // ComAudioControlKind; any other kind does nothing
    uint8_t value;
};
static_assert(sizeof(ComAudioControlMsg) == 12);
static_assert(offsetof(ComAudioControlMsg, kind) == 10);
static_assert(offsetof(ComAudioControlMsg, value) == 11);

// Senders (the record is taken over by the send; an allocation failure is reported by g2s_alloc
// and nothing is sent).
void sendVorAudioLevel(Pid sender, uint16_t level);                  // to the VOR/ILS page
void sendComAudioControl(Pid sender, uint8_t kind, uint8_t value);   // to the COM page
