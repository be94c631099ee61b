// The checklist page's store, keys and drawing, apart from its process (p_chklst.h): the record
// of "C:\USER\CHKLST" and its check, loading and saving, the phrase tables, the page variables,
// what each key does to them, the soft-key banks and the three views' drawing.
//
// Threads: the checklist process's own; the functions keep no state of their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx.h"
#include "le_bytes.h"

// ---- the stored record ----------------------------------------------------------------------

constexpr int32_t kChecklistTextSize = 42;    // every text field, NUL-terminated
constexpr int32_t kChecklistSlots = 11;       // room in the store
constexpr int32_t kChecklistMaxLists = 8;     // lists in use
constexpr int32_t kChecklistItemSlots = 51;   // the 51st is spare room
constexpr int32_t kChecklistMaxItems = 50;
constexpr int32_t kChecklistTitleChars = 20;  // edited length of a title
constexpr int32_t kChecklistItemChars = 19;   // edited length of a challenge or a response
constexpr int16_t kChecklistLastRow = 2 * kChecklistMaxItems - 1;   // the row cursor stops here

// One checklist (4334 bytes).
struct QOR_PACKED Checklist {
    char title[kChecklistTextSize];
    int32_t itemCount;   // 0 .. 50
    char challenge[kChecklistItemSlots][kChecklistTextSize];
    char response[kChecklistItemSlots][kChecklistTextSize];
    int32_t runPosition;   // next item to check; itemCount when the list is complete
};
static_assert(sizeof(Checklist) == 4334);
static_assert(offsetof(Checklist, itemCount) == 42);
static_assert(offsetof(Checklist, challenge) == 46);
static_assert(offsetof(Checklist, response) == 2188);
static_assert(offsetof(Checklist, runPosition) == 4330);

// The record of "C:\USER\CHKLST" (47676 bytes; the file adds its CRC-32): lists 0 .. listCount - 1
// in catalogue order, the rest free.
struct QOR_PACKED ChecklistImage {
    int16_t listCount;   // 0 .. 8
    Checklist list[kChecklistSlots];
};
static_assert(sizeof(ChecklistImage) == 47676);
static_assert(offsetof(ChecklistImage, list) == 2);

// Whether a record read from the file can be used: list count 0..8, and in every slot an item
// count 0..50, a run position within 0..item count and every text NUL-terminated.
bool chklstValid(const ChecklistImage& image);

// Where chklstLoad took the store from.
enum ChklstSource : uint8_t {
    CHKLST_FROM_FILE,     // the current copy
    CHKLST_FROM_OTHER,    // the other copy: the current one was unusable
    CHKLST_EMPTY,         // neither copy usable (or no file): an empty store, written back
};
// Reads the store. A current copy whose CRC fails or that chklstValid refuses gives way to the
// other copy, which becomes the current one, so the next write goes over the unusable copy; with
// neither usable the store is emptied and written back at once.
ChklstSource chklstLoad(ChecklistImage& image);
// Writes the store; false when the write failed (the store in memory stays as it is, the file
// keeps its last good record, and the page reports nothing).
bool chklstSave(const ChecklistImage& image);

// ---- the phrase tables -------------------------------------------------------------------------

constexpr int16_t kChallengePhraseCount = 64;
constexpr int16_t kResponsePhraseCount = 43;
extern const char* const kChallengePhrases[kChallengePhraseCount];
extern const char* const kResponsePhrases[kResponsePhraseCount];

// ---- the page ------------------------------------------------------------------------------------

enum ChklstViewKind : uint8_t { CHKLST_VIEW_LIST = 0, CHKLST_VIEW_EDIT = 1, CHKLST_VIEW_RUN = 2 };

// The page variables (values at start).
struct ChklstPage {
    uint8_t view = CHKLST_VIEW_LIST;
    int8_t selected = 0;
    int32_t moveMode = 0;
    int32_t textEdit = 0;
    int16_t charCursor = 0;
    int16_t rowCursor = 0;          // edit view: row 2i the challenge, 2i + 1 the response of item i
    int32_t provisional = 0;        // the last item was appended by the cursor and not touched yet
    int32_t phraseSelection = 0;    // the inner knob is stepping through a phrase table
    int16_t challengePhrase = 0;
    int16_t responsePhrase = 0;
};

// The store as the file is to hold it: the page's store without an appended item the pilot has
// not touched yet (the provisional one, which moving back or LIST drops again).
void chklstStoredForm(const ChecklistImage& image, const ChklstPage& page, ChecklistImage& out);

// What a key asks of the process after the page variables and the store have changed.
enum ChklstEffect : uint32_t {
    CHKLST_DRAW = 0x1,       // draw the page
    CHKLST_WRITE = 0x2,      // write the file
    CHKLST_BANK = 0x4,       // send the soft-key bank of the (new) view
    CHKLST_BAD_VIEW = 0x8,   // the view number is none of the three
};

// A key of the shown page that is not a page key, applied to the page and the store; returns the
// ChklstEffect bits.
uint32_t chklstKey(ChecklistImage& image, ChklstPage& page, uint8_t key);

// One step of the character cycle (blank, 0-9, A-Z, and a-z where `lowerCase`) up or down; a
// character outside the cycle becomes "A".
char chklstCycleChar(char c, bool up, bool lowerCase);

// The soft-key bank of a view: four (code, state, label) entries.
struct ChklstSoftkey {
    uint8_t code;
    uint8_t state;
    const char* label;
};
void chklstBank(const ChklstPage& page, ChklstSoftkey out[4]);

// Draws the page into `dc` (cleared, drawn, swapped, shown).
void chklstDraw(DisplayContext* dc, const ChecklistImage& image, const ChklstPage& page);
// Whether the run view shows ">CHECKLIST COMPLETE<" for this list.
bool chklstCompleteShown(const Checklist& list);
