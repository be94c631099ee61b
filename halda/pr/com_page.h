// The COM page's record and the routines its modules share: p_com (the process loop, the
// initialisation, the timers and the radio supervision), com_page (the COM box, tuning, exchange,
// tuning requests, the focus and the function keys), com_lists (the side and recall menus, the
// signal page, the weather, recent and user lists and "Save Channel") and com_levels (the audio
// levels page, the level pop-ups and the manual brightness).
//
// Threads: the com process thread only; nothing here is shared with another thread (the radio's
// record comes in as a copy through the shared-data service).
#pragma once

#include <cstddef>
#include <cstdint>

#include "com_msg.h"
#include "g2_proc.h"
#include "gfx.h"
#include "gps.h"
#include "menu.h"
#include "sysmode.h"
#include "user_channels.h"

enum ComState : int32_t { COM_BACKGROUND = 1, COM_FOCUSED = 2, COM_HOSTING = 3, COM_START = 4 };

constexpr int32_t kComWeatherCount = 7;
constexpr int32_t kComBrightnessSteps = 71;
constexpr size_t kComTextSize = 42;
constexpr size_t kComUnitDiagSize = 64;   // room for the part of the unit diagnostics the page reads

// COM frequencies in hertz.
constexpr int32_t kComBandLow = 118000000;
constexpr int32_t kComBandHigh = 136975000;
constexpr int32_t kComWeatherLow = 162400000;
constexpr int32_t kComWeatherHigh = 162550000;
constexpr int32_t kComEmergency = 121500000;
constexpr int32_t kComWeatherFallback = 127500000;   // an outer-knob step from a weather channel
constexpr int32_t kComWeatherStep = 25000;

struct ComPage {
    // Frequencies and switches.
    int32_t activeHz, standbyHz;
    int32_t focused, savedFocused, subPageShown;
    int32_t monitor, squelch;
    // The radio and the start.
    int32_t radioOnline, simulatorMode, awaitingSource, systemReady, linkReported, syncFromRadio;
    int32_t stuckMicRaised, radioStatus;
    int32_t wxAllowed;
    // Menus and the main area's content (at most one shown).
    int32_t menuShown, recallMenu;
    int32_t signalShown, audioShown, weatherShown, recentShown, userListShown, saveShown;
    uint8_t weatherIndex, recentIndex;   // 1-7, 1-8
    uint8_t remoteRequest;               // last SIG_REMOTE_COM_INPUT value, 4 when consumed
    int32_t remotePending, openedByRemote, restoreMainArea;
    uint16_t recent[kComRecentCount];    // ComChannelCode, most recent first (item 36)
    // The user list and its screens.
    UserChannelList userList;
    int32_t selection, deletePending, wrapStep;
    char saveName[kComTextSize], saveFreq[kComTextSize];
    int32_t cursor, freqValid, listFull;
    // Audio levels (item 35), 0-255 each, and what the radio last got.
    int16_t ama, comVolume, sidetone, vorLevel;
    uint8_t sentCom, sentVor, sentAma, sentSidetone;
    int32_t levelsChanged;
    uint8_t selectedBar;   // 1 AMA, 2 COM, 3 sidetone, 4 VOR; 0 closed
    int32_t openedByVor;
    // Manual brightness.
    uint16_t brightness[kComBrightnessSteps];
    uint8_t brightnessIndex, lastAppliedIndex;
    int32_t manualBrightness;
    uint16_t desiredLuminance;
    // Copies of the shared records (subscriber 8).
    ComRadioData radio;
    GpsData gps;
    SysModeData sysMode;
    uint8_t unitDiag[kComUnitDiagSize];
    MenuState savedMenu;
    DisplayContext* box;     // CTX_COM
    DisplayContext* area;    // CTX_COMMISC
    DisplayContext* entry;   // CTX_RADIO_ENTRY
};

ComPage& comPage();

// ---- pure rules (no page state) ------------------------------------------------------------------

// The standby after a knob step of `stepHz` (inner steps already wrapped into the MHz): inside
// 118.000-136.975 with a wrap span of 19 MHz, inside the weather channels with a span of 175 kHz;
// a step larger than 125 kHz from a weather channel gives 127.500.
int32_t comStepStandby(int32_t standbyHz, int32_t stepHz);
// The step of a knob key in hertz (outer +-1 or +-5 MHz, inner +-25 or +-125 kHz); 0 for others.
int32_t comKnobStep(uint8_t key);
// The standby after a knob key: its step, kept inside the MHz for the inner knob, then the band's
// wrap (comStepStandby). The standby itself for a key that is no knob key.
int32_t comTunedStandby(int32_t standbyHz, uint8_t key);
// Moves `hz` to the front of the recent list (118.000 to 162.550 only). True when the list changed.
bool comRecentAdd(uint16_t (&recent)[kComRecentCount], int32_t hz);
// The brightness table: 100 x 0.2 x 1.096944^(i + 1), stepped in single precision, truncated.
void comBuildBrightnessTable(uint16_t (&table)[kComBrightnessSteps]);
// The first index whose entry is not below `luminance` (70 at most).
uint8_t comBrightnessIndexFor(const uint16_t (&table)[kComBrightnessSteps], uint16_t luminance);
// A level step of a radio key or an inner-knob key (0 for other keys).
int32_t comLevelStepOf(uint8_t key);
// A brightness index after a radio key (0-69).
uint8_t comBrightnessStep(uint8_t index, uint8_t key);
// Bar lengths: the audio levels page (level x 60 / 256) and the pop-up (level x 70 / 256).
constexpr int32_t comAudioBarWidth(int32_t level) { return level * 60 / 256; }
// Weather channel n (1-7) in hertz.
constexpr int32_t comWeatherHz(int32_t n) { return kComWeatherLow + (n - 1) * kComWeatherStep; }

// ---- page routines (com process thread) ------------------------------------------------------------

// Function-key sets.
void comRadioKeys(const G2Process& self);
void comListKeys(const G2Process& self);
void comBlankKeys(const G2Process& self);
void comSendPageTitle(const G2Process& self, const char* text);

void comDrawBox(bool adopt);
void comHideArea();
void comShowArea();
bool comRadioUsable();   // radioOnline or simulatorMode
void comArmFreqSent(G2Process& self);   // timer 139 at 2000 ms
void comAddRecent(int32_t hz);           // comRecentAdd and item 36 when it changed
void comLeave(G2Process& self);          // the leave routine
void comClose(G2Process& self, bool withTitle = true);   // the close routine
void comTakeFocus(G2Process& self);
void comTuneKnob(G2Process& self, uint8_t key);
void comFlip(G2Process& self);
void comLoadActive(G2Process& self, int32_t hz);   // the old active to standby, hz active
void comTuneRequest(G2Process& self, const uint8_t* record);
void comRemoteInput(G2Process& self, uint8_t value);
// Keys of the focused page. A key that the shown screen does not use leaves the page and hands
// the focus back to the page under it, as COM does.
void comFocusedKey(G2Process& self, uint8_t key);

// com_lists
void comSetMainLabels();
// The signal page, "Save Channel" (and "User List Full") and the user list reach across the side
// menu's labels (the menu starts at x 229 of the screen, those windows end up to x 274): while one
// of them is open the menu stays hidden, its line keys working as before, and it comes back with
// the levels page, the weather or recent list or with the window closed (the levels page reaches
// only its box's edge under the labels, which stand in front of it). Does nothing while the menu
// is closed.
void comFitMenu();
// Closes the sub-page in the main area (levels, save window, weather list): the radio's function
// keys back, the area hidden, no menu line marked, the side menu fitted again.
void comCloseSubPage(G2Process& self);
void comSetRecallLabels();
void comCloseWeather(const G2Process& self);
void comDrawSignalPage(const G2Process& self);
void comDrawUserList(const G2Process& self);
void comOpenUserList(G2Process& self);
void comOpenRecall(G2Process& self);
// The keys of the menus and sub-pages; true when handled, false when the key leaves the page.
bool comMenuKey(G2Process& self, uint8_t key);

// com_levels
void comLoadLevels(const G2Process& self);
void comCloseAudio(const G2Process& self);
void comToggleAudioPage(G2Process& self);
// The keys of the levels page; false for a key the page does not use (the COM page then leaves).
bool comAudioPageKey(G2Process& self, uint8_t key);
void comAudioControl(G2Process& self, uint8_t kind, uint8_t value);
void comLevelSync();
void comVolumeStep(uint8_t key, G2Process& self);
void comBrightnessStepKey(uint8_t key, G2Process& self);
void comBrightnessModeCheck();
void comApplyBrightness();
void comHidePopup();
bool comIsRadioKey(uint8_t key);
