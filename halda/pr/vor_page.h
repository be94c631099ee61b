// The VOR/ILS page's own variables and the parts of the page that work on them: the process
// (p_vor.cpp) tunes the NAV receiver, supervises it and routes the keys; the drawing (vor_draw.cpp)
// paints the VOR box and the NAV level bar; the test log window (vor_testlog.cpp); the recall lists
// and the channel-save window (vor_lists.cpp).
//
// Threads: everything here belongs to the vor process's thread; vorPage() hands that thread (and
// tests on their own thread) the page record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "g2_proc.h"
#include "gfx.h"
#include "gps.h"
#include "le_bytes.h"
#include "menu.h"
#include "nav_msg.h"
#include "p_cdi.h"
#include "sysmode.h"
#include "user_channels.h"

// The test log record of "C:\USER\TESTLOG" (91 bytes, little-endian; the file adds its CRC-32).
struct QOR_PACKED VorTestLog {
    uint8_t month;        // 1-12; 0: no log stored yet
    uint8_t day;          // 1 to the days of the month
    int16_t year;
    uint8_t type;         // 0 "Ground", 1 "Air", 2 "Differential"
    int16_t error;        // bearing error, whole degrees, -5..+5
    char name[42];        // 13 characters used, NUL-terminated
    char location[42];    // 13 characters used, NUL-terminated
};
static_assert(sizeof(VorTestLog) == 91);
static_assert(offsetof(VorTestLog, year) == 2);
static_assert(offsetof(VorTestLog, type) == 4);
static_assert(offsetof(VorTestLog, error) == 5);
static_assert(offsetof(VorTestLog, name) == 7);
static_assert(offsetof(VorTestLog, location) == 49);

constexpr int32_t kVorTestLogTextChars = 13;
constexpr int16_t kVorTestLogFirstYear = 2002;

// What the CDI source code of sentence 47 says: "G", "N", "B" (back course), "b".
enum VorCdiCode : uint8_t { VOR_CDI_GPS = 0, VOR_CDI_NAV = 1, VOR_CDI_BACK = 2, VOR_CDI_BACK_OFF = 3 };

// How the page learnt whether it runs without a receiver.
enum VorMode : uint8_t {
    VOR_MODE_UNKNOWN = 0,     // no current GpsData seen yet: the receiver is not supervised
    VOR_MODE_RECEIVER = 1,    // a current GpsData with a receiver-side source
    VOR_MODE_SIMULATED = 2,   // the simulated or demonstration source: no receiver needed
};

// The page's states (the process's state word).
enum VorState : int32_t { VOR_BACKGROUND = 1, VOR_FOCUSED = 2, VOR_OVERLAID = 3, VOR_START = 4 };

// Function-key codes of the page.
enum VorKey : uint8_t {
    VOR_KEY_MON = 184,
    VOR_KEY_RCL = 185,
    VOR_KEY_FLIP = 186,
    VOR_KEY_ID = 187,
    VOR_KEY_LOAD_ACTIVE = 205,    // recall list: the selected frequency active
    VOR_KEY_LOAD_STANDBY = 206,   // recall list: the selected frequency into the standby
    VOR_KEY_EDIT = 216,           // test log: "EDIT"
};

constexpr uint32_t kVorLowestHz = 108000000;
constexpr uint32_t kVorHighestHz = 117950000;
constexpr int32_t kVorRecentCount = 8;

struct VorPage {
    uint32_t activeHz;
    uint32_t standbyHz;
    int32_t stepHz;
    int32_t monitor;
    int32_t receiverFresh;
    int32_t simulated;
    uint8_t mode;             // VorMode
    int32_t systemReady;
    int32_t focus;
    int32_t savedFocus;
    int32_t activeIsVor;
    int32_t standbyIsVor;
    int32_t followReceiver;
    uint8_t audioMode;        // 1 ident, 2 voice
    uint8_t radialDisplay;    // 0 identifier, 1 to, 2 from
    uint8_t backCourse;
    uint8_t cdiCode;          // VorCdiCode
    int32_t cdiPending;
    int16_t navLevel;
    int32_t receiverOk;
    int32_t firstContact;
    int32_t messageRaised;    // message 18 stands raised by this page

    int32_t menuShown;
    int32_t windowShown;
    int32_t recallShown;
    int32_t recentShown;
    int32_t userShown;
    int32_t saveShown;
    int32_t listFull;
    int32_t deleteShown;
    int32_t testLogShown;
    int32_t audioShown;
    int32_t pageActive;
    int32_t restoreWindow;

    uint8_t recentSelection;   // 1-8
    int32_t userSelection;     // 1-based
    char saveName[8];          // six characters and a NUL
    char saveFreq[8];          // "DDD.DD" and a NUL
    uint8_t saveCursor;        // 1-12 (7 and 10 never)
    int32_t saveValid;

    NavChannelCode recent[kVorRecentCount];   // most recent first (settings item 37)
    UserChannelList userList;

    VorTestLog testLogFile;    // as stored
    VorTestLog testLog;        // being edited
    uint8_t testLogMode;       // 0 viewing, 1 choosing a field, 2 changing characters
    int32_t testLogField;      // 0-6: month, day, year, type, location, bearing error, name
    int32_t testLogPosition;   // 0-12

    CdiData cdi;
    NavRadioData radio;
    SysModeData sysMode;
    GpsData gps;
    int32_t gpsFresh;
    MenuState savedMenu;

    DisplayContext* box;       // CTX_VOR
    DisplayContext* main;      // CTX_COMMISC
    DisplayContext* entry;     // CTX_RADIO_ENTRY
};

VorPage& vorPage();
extern G2Process vorProc;

// ---- p_vor.cpp: actions other parts of the page share --------------------------------------------
void vorSoftkeys();
void vorShowMenu();
// The test log, the levels window, the save window, "User List Full" and the user list reach
// across the side menu's labels (the menu starts at x 229 of the screen, those windows end up to
// x 264): while one of them is open the menu stays hidden, its line keys working as before, and it
// comes back with the recent list or with the window closed. Does nothing while the menu is closed.
void vorFitMenu();
void vorAudioClose();
// ENTER with no menu opens it; with the menu (and no window but the audio window) closes both.
void vorEnterKey();
void vorBackToBox();                 // back to the VOR box after a selection, a save or the test log
void vorLeavePage(G2Process& self);  // leaving the page for another
void vorRecentAdd(uint32_t hz);
void vorSendCdiCode(uint8_t code);   // code, pending, sentence 47
void vorAfterActivate();
void vorArm(int32_t timer, uint32_t ms);
void vorSendPageTitle(const char* text);
// Whether the keys that need the receiver are taken.
bool vorReceiverUsable();

// ---- vor_draw.cpp ----------------------------------------------------------------------------------
void vorDrawMain(int32_t refresh);
void vorDrawLevelBar();
void vorDrawWindowBox(int32_t x, int32_t y, int32_t width, int32_t height);
// The radial turned by 180 degrees (tenths), as the "to" display shows it.
uint16_t vorReciprocalRadial(uint16_t tenths);
// Distance in tenths of the page's unit and its unit symbol; false for an unknown unit.
bool vorDistanceInUnits(int32_t tenthsNm, uint8_t units, int32_t* out, char* symbol);

// ---- vor_testlog.cpp -------------------------------------------------------------------------------
// Reads "C:\USER\TESTLOG" into the file image; a record that fails its CRC or holds values outside
// their ranges leaves the image cleared (the default record at the first opening).
void vorTestLogLoad();
// Whether a record's fields lie in their ranges and its two texts are terminated (month 0 counts
// as "no log yet" and is valid only with the rest cleared).
bool vorTestLogValid(const VorTestLog& log);
void vorTestLogOpen();
void vorDrawTestLog();
// Keys while the test log is shown; returns false for a key that leaves the page.
bool vorTestLogKey(G2Process& self, uint8_t key);
void vorEditChar(char* text, int32_t position, int32_t up);
// One step of a field (month, day, year, type or bearing error) right (up) or left.
void vorTestLogStepField(VorTestLog& log, int32_t field, int32_t up);

// ---- vor_lists.cpp ---------------------------------------------------------------------------------
void vorUserListLoad();
void vorRecallOpen();
void vorDrawRecentList();
void vorDrawUserList();
// Keys while a recall list is shown; returns false for a key that leaves the page.
bool vorRecallKey(G2Process& self, uint8_t key);
void vorToggleSaveChannel();
void vorDrawSaveChannel();
void vorFormatSaveFreq(uint32_t hz, char* out, size_t size);
// Keys while the save window (or "User List Full") is shown; returns false for a key that leaves
// the page.
bool vorSaveKey(G2Process& self, uint8_t key);
// Inserts the save window's name and frequency in name order and writes the list: 0 written.
int32_t vorUserListInsert(const char* name, const char* freq);
void vorUserListDelete(int32_t index);
