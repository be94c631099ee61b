// The VOR test log window of the VOR/ILS page (see vor_page.h): the record of the last accuracy
// check of the receiver (date, kind of check, location, bearing error, name), its file
// "C:\USER\TESTLOG", the window in the radio main area and its keys. Runs on the vor process's
// thread.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cdts.h"
#include "file.h"
#include "g2_ops.h"
#include "key_codes.h"
#include "p_key.h"
#include "radio_area.h"
#include "vor_page.h"

namespace {

constexpr const char* kTypeNames[3] = {"Ground", "Air", "Differential"};
constexpr int32_t kFieldCount = 7;
constexpr int16_t kLowestYear = 1;
constexpr int16_t kHighestYear = 9999;
constexpr int16_t kLargestError = 5;

enum Field : int32_t { F_MONTH, F_DAY, F_YEAR, F_TYPE, F_LOCATION, F_ERROR, F_NAME };

// Where each field's value is drawn.
struct Place {
    int32_t x, y;
};
constexpr Place kPlaces[kFieldCount] = {{8, 24}, {45, 24}, {75, 24}, {6, 57}, {6, 90}, {6, 124}, {6, 157}};

uint8_t daysOf(uint8_t month, int16_t year)
{
    uint8_t days = 31;
    opDaysInMonth(nullptr, nullptr, month, static_cast<uint16_t>(year), &days);
    return days;
}

// A text of the log: at most 13 printable characters before its NUL.
bool textValid(const char (&text)[42])
{
    const void* end = std::memchr(text, '\0', sizeof text);
    if (!end) return false;
    const size_t length = static_cast<size_t>(static_cast<const char*>(end) - text);
    if (length > static_cast<size_t>(kVorTestLogTextChars)) return false;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < 0x20 || text[i] > 0x7E) return false;
    }
    return true;
}

// Pads a valid text with blanks to its 13 characters and clears the rest, so that every character
// position the editor reaches lies before the terminator.
void padText(char (&text)[42])
{
    const size_t length = std::strlen(text);
    for (size_t i = length; i < sizeof text; ++i) text[i] = i < static_cast<size_t>(kVorTestLogTextChars) ? ' ' : '\0';
}

void setBlank(char (&text)[42])
{
    std::memset(text, 0, sizeof text);
    std::memset(text, ' ', kVorTestLogTextChars);
}

void defaultRecord(VorTestLog& log)
{
    log = VorTestLog{};
    log.month = 1;
    log.day = 1;
    log.year = kVorTestLogFirstYear;
    setBlank(log.name);
    setBlank(log.location);
}

char* textOf(VorTestLog& log, int32_t field) { return field == F_NAME ? log.name : log.location; }

void drawField(DisplayContext* dc, const VorTestLog& log, int32_t field, int32_t flags)
{
    TextStyle s{5, 7, flags, 0, 0};
    char text[48] = {};
    switch (field) {
    case F_MONTH: opMonthName(nullptr, nullptr, log.month, text); break;
    case F_DAY: std::snprintf(text, sizeof text, "%d,", log.day); break;
    case F_YEAR: std::snprintf(text, sizeof text, "%d", log.year); break;
    case F_TYPE:
        if (log.type > 2) {
            g2pReportUnexpectedAnswer(vorProc.pid, log.type);
            return;
        }
        std::snprintf(text, sizeof text, "%s", kTypeNames[log.type]);
        break;
    case F_LOCATION: std::snprintf(text, sizeof text, "%.13s", log.location); break;
    case F_ERROR: std::snprintf(text, sizeof text, "%+d", log.error); break;
    case F_NAME: std::snprintf(text, sizeof text, "%.13s", log.name); break;
    default: return;
    }
    gfxDrawText(dc, kPlaces[field].x, kPlaces[field].y, text, s);
}

void startEditing()
{
    VorPage& p = vorPage();
    p.testLogMode = 1;
    p.testLogField = F_MONTH;
    p.testLogPosition = 0;
    // The page stops polling the GPS record once it has found the simulated source, and the time
    // may become valid long after that: the date is taken from a record fetched now.
    p.gpsFresh = GetCommonData(CDTS_GPS, CDTS_DEST_VOR);
    const GpsData& g = p.gps;
    if (g.timeValid && g.month >= 1 && g.month <= 12 && g.day >= 1 && g.day <= daysOf(g.month, static_cast<int16_t>(g.year)) &&
        g.year >= kLowestYear && g.year <= kHighestYear) {
        p.testLog.month = g.month;
        p.testLog.day = g.day;
        p.testLog.year = static_cast<int16_t>(g.year);
    }
    sendSoftkey(vorProc.pid, 1, VOR_KEY_EDIT, SOFTKEY_HIGHLIGHTED, "EDIT");
}

// A knob key: the outer knob moves the cursor (over the fields in mode 1, along the text in mode 2)
// and the inner knob steps what the cursor is on (the field's value, the character); in any other
// mode it changes nothing. The caller draws the log again either way.
void knob(uint8_t key)
{
    VorPage& p = vorPage();
    const bool outer = key <= KEY_OUTER_RIGHT_FAST;
    const bool right = key == KEY_OUTER_RIGHT || key == KEY_OUTER_RIGHT_FAST || key == KEY_INNER_RIGHT ||
                       key == KEY_INNER_RIGHT_FAST;
    if (p.testLogMode == 1) {
        if (outer) p.testLogField = (p.testLogField + (right ? 1 : kFieldCount - 1)) % kFieldCount;
        else vorTestLogStepField(p.testLog, p.testLogField, right ? 1 : 0);
    } else if (p.testLogMode == 2) {
        if (outer) p.testLogPosition = (p.testLogPosition + (right ? 1 : kVorTestLogTextChars - 1)) % kVorTestLogTextChars;
        else vorEditChar(textOf(p.testLog, p.testLogField), p.testLogPosition, right ? 1 : 0);
    }
}

}  // namespace

bool vorTestLogValid(const VorTestLog& log)
{
    if (log.month == 0) return true;   // no log stored yet: the opening writes the default record
    if (log.month > 12 || log.year < kLowestYear || log.year > kHighestYear) return false;
    if (log.day < 1 || log.day > daysOf(log.month, log.year)) return false;
    if (log.type > 2 || log.error < -kLargestError || log.error > kLargestError) return false;
    return textValid(log.name) && textValid(log.location);
}

void vorTestLogLoad()
{
    VorPage& p = vorPage();
    VorTestLog log{};
    if (FileRecordRead(FILE_TESTLOG, 0, &log) != 0 || !vorTestLogValid(log) || log.month == 0) {
        p.testLogFile = VorTestLog{};
        return;
    }
    padText(log.name);
    padText(log.location);
    p.testLogFile = log;
}

void vorTestLogOpen()
{
    VorPage& p = vorPage();
    vorAudioClose();
    p.saveShown = 0;
    menuSetAttribute(0, MENU_MARKED);
    menuSetAttribute(2, p.backCourse && !p.activeIsVor ? MENU_MARKED : MENU_NORMAL);
    menuSetAttribute(3, MENU_NORMAL);
    menuSetAttribute(4, MENU_NORMAL);
    sendSoftkey(vorProc.pid, 1, VOR_KEY_EDIT, SOFTKEY_NORMAL, "EDIT");
    for (uint8_t slot = 2; slot <= 4; ++slot) sendSoftkey(vorProc.pid, slot, KEY_NONE, SOFTKEY_BLANK, "");
    gfxShowContext(p.main);
    p.testLog = p.testLogFile;
    if (p.testLog.month == 0) {
        defaultRecord(p.testLog);
        p.testLogFile = p.testLog;
        FileRecordWrite(FILE_TESTLOG, 0, &p.testLogFile);   // a failed write leaves the default to the next opening
    }
    p.testLogShown = 1;
    p.testLogMode = 0;
    p.windowShown = 1;
    vorDrawTestLog();
    vorFitMenu();
}

void vorDrawTestLog()
{
    VorPage& p = vorPage();
    DisplayContext* dc = p.main;
    if (!dc || !dc->draw) return;
    radioClearWindowArea(dc, false);
    vorDrawWindowBox(4, 8, 140, 178);
    TextStyle label{1, 39, 0, 0, 0};
    gfxDrawText(dc, 8, 12, "DATE", label);
    gfxDrawText(dc, 6, 45, "TYPE", label);
    gfxDrawText(dc, 6, 78, "LOCATION", label);
    gfxDrawText(dc, 6, 112, "BRG ERROR", label);
    gfxDrawText(dc, 6, 145, "NAME", label);
    for (int32_t f = 0; f < kFieldCount; ++f) drawField(dc, p.testLog, f, 0);
    if (p.testLogMode == 1) {
        drawField(dc, p.testLog, p.testLogField, kTextFilledBox);
    } else if (p.testLogMode == 2) {
        const char one[2] = {textOf(p.testLog, p.testLogField)[p.testLogPosition], '\0'};
        TextStyle s{5, 7, kTextMissingAsZero | kTextFilledBox, 0, 0};
        gfxDrawText(dc, p.testLogPosition * 10 + 6, kPlaces[p.testLogField].y, one, s);
    } else if (p.testLogMode != 0) {
        g2pReportUnexpectedAnswer(vorProc.pid, p.testLogMode);
    }
    gfxSwapBuffers(dc);
}

bool vorTestLogKey(G2Process&, uint8_t key)
{
    VorPage& p = vorPage();
    const bool textField = p.testLogField == F_LOCATION || p.testLogField == F_NAME;
    switch (key) {
    case VOR_KEY_EDIT: startEditing(); break;
    case KEY_CRSR:
        if (p.testLogMode == 1 && textField) {
            p.testLogMode = 2;
            p.testLogPosition = 0;
        } else if (p.testLogMode == 2) {
            p.testLogMode = 1;
            p.testLogPosition = 0;
        } else {
            return true;   // nothing changed
        }
        break;
    case KEY_CLR:
        if (p.testLogMode != 2) return true;
        setBlank(p.testLogField == F_NAME ? p.testLog.name : p.testLog.location);
        p.testLogPosition = 0;
        break;
    case KEY_ENTER:
        // A day left beyond a newly chosen month (March 31 stepped to February) is brought into
        // the month before it is stored: the load refuses such a date and the whole log would be
        // lost at the next start.
        p.testLog.day = std::min(p.testLog.day, daysOf(p.testLog.month, p.testLog.year));
        p.testLogFile = p.testLog;
        FileRecordWrite(FILE_TESTLOG, 0, &p.testLogFile);
        vorBackToBox();
        return true;
    default:
        if (key < KEY_OUTER_LEFT || key > KEY_INNER_RIGHT_FAST) return false;
        knob(key);
        break;
    }
    vorDrawTestLog();
    return true;
}

void vorEditChar(char* text, int32_t position, int32_t up)
{
    char& c = text[position];
    // A stored text may hold any printable character; one outside the cycle counts as a blank, so
    // that stepping never leaves the printable range (a text the load would refuse).
    const bool inCycle = c == ' ' || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!inCycle) c = ' ';
    if (up) {
        if (c == 'Z') c = '0';
        else if (c == '9') c = ' ';
        else if (c == ' ') c = 'A';
        else ++c;
    } else {
        if (c == 'A') c = ' ';
        else if (c == ' ') c = '9';
        else if (c == '0') c = 'Z';
        else --c;
    }
}

void vorTestLogStepField(VorTestLog& log, int32_t field, int32_t up)
{
    switch (field) {
    case F_MONTH: log.month = static_cast<uint8_t>(up ? log.month % 12 + 1 : (log.month + 10) % 12 + 1); break;
    case F_DAY: {
        const int32_t days = daysOf(log.month, log.year);
        log.day = static_cast<uint8_t>(up ? log.day % days + 1 : (log.day + days - 2) % days + 1);
        break;
    }
    case F_YEAR:
        if (up && log.year < kHighestYear) ++log.year;
        if (!up && log.year > kLowestYear) --log.year;
        break;
    case F_TYPE: log.type = static_cast<uint8_t>(up ? (log.type + 1) % 3 : (log.type + 2) % 3); break;
    case F_ERROR: log.error = static_cast<int16_t>(up ? (log.error + 6) % 11 - 5 : (log.error + 26) % 11 - 5); break;
    default: break;   // location and name change by their characters
    }
}
