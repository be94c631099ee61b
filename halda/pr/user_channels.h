// The pilot's two lists of named frequencies: the COM list ("C:\USER\COM", owned by the COM page)
// and the NAV list ("C:\USER\NAV", owned by the VOR/ILS page). Each list is one 377-byte image in
// the owning page's data, loaded once when the page starts and written back whole after every
// insert or delete. This file holds the entry and the image forms, the check of an image read
// from the file, and the list operations (load, sorted insert, delete, read an entry).
//
// Stored frequency bytes carry a 0 in place of the "." (and a 0 after the last digit); every reader
// puts the "." back.
//
// Threads: the owning page's process thread; the functions keep no state of their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "le_bytes.h"

constexpr int32_t kUserChannelNameChars = 6;
constexpr int32_t kUserChannelFreqBytes = 8;
constexpr int32_t kUserChannelSlots = 25;
constexpr char kUserChannelNewName[] = "NEW   ";

// One entry (15 bytes).
//   name: six characters "A"-"Z", "0"-"9" or space, then a 0 byte.
//   COM frequency: three MHz digits, 0, three kHz digits, 0 ("121.500" stored as "121\0500\0").
//   NAV frequency: three MHz digits, 0, two hundredths digits, 0; the last byte is not used.
struct QOR_PACKED UserChannel {
    char name[kUserChannelNameChars];
    char nameEnd;
    char freq[kUserChannelFreqBytes];
};
static_assert(sizeof(UserChannel) == 15);
static_assert(offsetof(UserChannel, nameEnd) == 6);
static_assert(offsetof(UserChannel, freq) == 7);

// The record of "C:\USER\COM" and "C:\USER\NAV" (377 bytes, little-endian; the file adds its
// CRC-32): slots 0 .. count - 1 used, sorted by name.
struct QOR_PACKED UserChannelList {
    int16_t count;   // 0 .. 25
    UserChannel slot[kUserChannelSlots];
};
static_assert(sizeof(UserChannelList) == 377);
static_assert(offsetof(UserChannelList, slot) == 2);

enum UserChannelKind : uint8_t { USER_CHANNELS_COM = 0, USER_CHANNELS_NAV = 1 };

// Whether an image can be used: count 0..25 and every used entry in the stored form of its kind
// (name characters, the 0 after the name, the digits and the 0 bytes of the frequency). The order
// is not checked: an unsorted list is still safe to show and to change.
bool userChannelListValid(const UserChannelList& list, UserChannelKind kind);

// Where userChannelListLoad took the list from.
enum UserChannelSource : uint8_t {
    USER_CHANNELS_FROM_FILE,    // the current copy
    USER_CHANNELS_FROM_OTHER,   // the other copy: the current one held an unusable image
    USER_CHANNELS_EMPTY,        // no usable copy (or no file): an empty list
};
// Reads the list of `kind` from its file. A current copy whose image the check refuses gives way
// to the other copy when that one is usable (it becomes the current one, so the next write goes
// over the refused copy); otherwise the list is empty. An empty list is not written: the file is
// rewritten at the next insert or delete.
UserChannelSource userChannelListLoad(UserChannelList& list, UserChannelKind kind);

// Writes the whole image to the file of `kind`: 0 written, 1 not (the list in memory keeps its
// change either way).
int32_t userChannelListSave(const UserChannelList& list, UserChannelKind kind);

// The first index 0 .. count - 1 whose name compares greater than `name` over six characters
// (byte order; a shorter name counts as padded with spaces); count + 1 when there is none. The
// count is taken within 0..25.
int32_t userChannelFindSlot(const UserChannelList& list, int32_t count, const char* name);

// Moves the entries from index to - 1 down to index from one slot up (entry i to i + 1), highest
// first. Indices outside the image are left alone (to is at most 24).
void userChannelOpenSlot(UserChannelList& list, int32_t from, int32_t to);

// Puts `name` (up to six characters, padded with spaces) and the frequency text `freq` ("121.500"
// for COM, "117.95" for NAV) in slot `index` and sets the count to `newCount`. False, nothing
// changed, when the index or the count lie outside the image, the name holds a character other
// than "A"-"Z", "0"-"9" or space, or the text is not a frequency of that form.
bool userChannelStore(UserChannelList& list, UserChannelKind kind, int32_t index, int32_t newCount, const char* name,
                      const char* freq);

// Inserts an entry in name order (after equal names) and writes the file. Returns the write's
// status (0 written, 1 not), or 1 without any change when the list is full or the name or the
// frequency text is refused as by userChannelStore.
int32_t userChannelInsert(UserChannelList& list, UserChannelKind kind, const char* name, const char* freq);

// Removes entry `index` (the later ones move down) and returns the new count; an index that is not
// in use changes nothing. The caller writes the file.
int16_t userChannelRemove(UserChannelList& list, int32_t index);

// Copies entry `index` as texts: the name (six characters and a 0) and the frequency with its "."
// ("121.500", "117.95"). False, and both texts empty, when the index is not in use.
bool userChannelGet(const UserChannelList& list, UserChannelKind kind, int32_t index,
                    char (&name)[kUserChannelNameChars + 1], char (&freq)[kUserChannelFreqBytes]);

// The COM page's names for the operations on its list.
inline int32_t ComUserListFindSlot(const UserChannelList& list, int32_t count, const char* name)
{
    return userChannelFindSlot(list, count, name);
}
inline void ComUserListOpenSlot(UserChannelList& list, int32_t from, int32_t to)
{
    userChannelOpenSlot(list, from, to);
}
inline int32_t comUserListInsert(UserChannelList& list, const char* name, const char* freq)
{
    return userChannelInsert(list, USER_CHANNELS_COM, name, freq);
}
inline int16_t ComUserListRemove(UserChannelList& list, int32_t index) { return userChannelRemove(list, index); }
inline bool ComUserListGet(const UserChannelList& list, int32_t index, char (&name)[kUserChannelNameChars + 1],
                           char (&freq)[kUserChannelFreqBytes])
{
    return userChannelGet(list, USER_CHANNELS_COM, index, name, freq);
}

// The VOR/ILS page's names for the steps of a sorted insert into its list (the NAV list, its count
// as it stands): the index the name goes to (before the first greater name, after equal ones; the
// count when none is greater), the slots from there moved up one, the entry stored there with the
// count one higher. userChannelInsert runs the same steps, refusing a bad entry before any moves.
inline int32_t vorUserListFind(const UserChannelList& list, const char* name)
{
    const int32_t at = userChannelFindSlot(list, list.count, name);
    return at < list.count ? at : list.count;
}
inline void vorUserListShift(UserChannelList& list, int32_t from) { userChannelOpenSlot(list, from, list.count); }
inline bool vorUserListStore(UserChannelList& list, int32_t index, const char* name, const char* freq)
{
    return userChannelStore(list, USER_CHANNELS_NAV, index, list.count + 1, name, freq);
}

// ---- the list window ---------------------------------------------------------------------------

constexpr int32_t kUserChannelWindowRows = 10;

// The rows of the user list window for `count` entries and the 1-based selection: the entry shown
// in the first row and the row of the selection (-1: none, for an empty list or no selection).
// Selections 1 to 5 show from entry 1; near the end of a longer list the last ten entries are
// shown; otherwise the selection sits on row 4. A selection above the count counts as the last.
struct UserChannelWindow {
    int32_t first;
    int32_t selectedRow;
};
UserChannelWindow userChannelWindow(int32_t count, int32_t selection);
