// The user channel lists (see user_channels.h): the check of a stored image, the load with its
// fall-back, and the list operations. Called on the owning page's thread; no state of its own.
#include "user_channels.h"

#include <cstring>

#include "file.h"

namespace {

int32_t fileOf(UserChannelKind kind) { return kind == USER_CHANNELS_NAV ? FILE_NAV : FILE_COM; }

// Digits after the "." (and after the stored 0): three for COM, two for NAV.
int32_t fractionDigits(UserChannelKind kind) { return kind == USER_CHANNELS_NAV ? 2 : 3; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameChar(char c) { return c == ' ' || isDigit(c) || (c >= 'A' && c <= 'Z'); }

// The six name bytes of `name`, padded with spaces after a shorter text.
void paddedName(const char* name, char (&out)[kUserChannelNameChars])
{
    const size_t length = name ? strnlen(name, kUserChannelNameChars) : 0;
    std::memset(out, ' ', sizeof out);
    if (length > 0) std::memcpy(out, name, length);
}

// The stored form of a frequency text: "DDD.DDD" (COM) or "DDD.DD" (NAV), with nothing after it.
bool storedFreq(const char* text, UserChannelKind kind, char (&out)[kUserChannelFreqBytes])
{
    if (!text) return false;
    const int32_t fraction = fractionDigits(kind);
    const size_t length = strnlen(text, kUserChannelFreqBytes);
    if (length != static_cast<size_t>(4 + fraction)) return false;
    if (text[3] != '.') return false;
    for (size_t i = 0; i < length; ++i)
        if (i != 3 && !isDigit(text[i])) return false;
    std::memset(out, 0, sizeof out);
    std::memcpy(out, text, length);
    out[3] = 0;
    return true;
}

// The six stored name bytes of `name`; false when a character is not one a name may hold.
bool storedName(const char* name, char (&out)[kUserChannelNameChars])
{
    paddedName(name, out);
    for (char c : out)
        if (!isNameChar(c)) return false;
    return true;
}

bool entryValid(const UserChannel& entry, UserChannelKind kind)
{
    for (char c : entry.name)
        if (!isNameChar(c)) return false;
    if (entry.nameEnd != 0) return false;
    const int32_t fraction = fractionDigits(kind);
    for (int32_t i = 0; i < 4 + fraction; ++i) {
        if (i == 3 ? entry.freq[i] != 0 : !isDigit(entry.freq[i])) return false;
    }
    return entry.freq[4 + fraction] == 0;   // the NAV entry's last byte is not used
}

}  // namespace

bool userChannelListValid(const UserChannelList& list, UserChannelKind kind)
{
    const int16_t count = list.count;
    if (count < 0 || count > kUserChannelSlots) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!entryValid(list.slot[i], kind)) return false;
    return true;
}

UserChannelSource userChannelListLoad(UserChannelList& list, UserChannelKind kind)
{
    const int32_t file = fileOf(kind);
    if (FileRecordRead(file, 0, &list) == 0) {
        if (userChannelListValid(list, kind)) return USER_CHANNELS_FROM_FILE;
        // The current copy holds an image the pages never write: the other copy may hold the one
        // before it. (A CRC failure the read has already taken to the other copy.)
        const int32_t other = FileRecordEntry(file).selector ^ 1;
        if (FileRecordReadCopy(file, other, &list) == 0 && userChannelListValid(list, kind))
            return USER_CHANNELS_FROM_OTHER;
    }
    std::memset(&list, 0, sizeof list);
    return USER_CHANNELS_EMPTY;
}

int32_t userChannelListSave(const UserChannelList& list, UserChannelKind kind)
{
    return FileRecordWrite(fileOf(kind), 0, &list);
}

int32_t userChannelFindSlot(const UserChannelList& list, int32_t count, const char* name)
{
    if (count < 0) count = 0;
    if (count > kUserChannelSlots) count = kUserChannelSlots;
    char key[kUserChannelNameChars];
    paddedName(name, key);
    for (int32_t i = 0; i < count; ++i)
        if (std::memcmp(list.slot[i].name, key, kUserChannelNameChars) > 0) return i;   // unsigned bytes
    return count + 1;
}

void userChannelOpenSlot(UserChannelList& list, int32_t from, int32_t to)
{
    if (from < 0) from = 0;
    if (to > kUserChannelSlots - 1) to = kUserChannelSlots - 1;
    for (int32_t i = to - 1; i >= from; --i) list.slot[i + 1] = list.slot[i];
}

bool userChannelStore(UserChannelList& list, UserChannelKind kind, int32_t index, int32_t newCount, const char* name,
                      const char* freq)
{
    if (index < 0 || index >= kUserChannelSlots || newCount < 0 || newCount > kUserChannelSlots) return false;
    char stored[kUserChannelFreqBytes];
    char storedText[kUserChannelNameChars];
    if (!storedFreq(freq, kind, stored) || !storedName(name, storedText)) return false;
    UserChannel& entry = list.slot[index];
    std::memcpy(entry.name, storedText, sizeof entry.name);
    entry.nameEnd = 0;
    std::memcpy(entry.freq, stored, sizeof entry.freq);
    list.count = static_cast<int16_t>(newCount);
    return true;
}

int32_t userChannelInsert(UserChannelList& list, UserChannelKind kind, const char* name, const char* freq)
{
    const int32_t count = list.count;
    if (count < 0 || count >= kUserChannelSlots) return 1;
    char stored[kUserChannelFreqBytes];
    char storedText[kUserChannelNameChars];
    if (!storedFreq(freq, kind, stored) || !storedName(name, storedText)) return 1;   // before anything moves
    bool done;
    if (count == 0) {
        done = userChannelStore(list, kind, 0, 1, name, freq);
    } else {
        const int32_t pos = userChannelFindSlot(list, count, name);
        if (pos >= count) {
            done = userChannelStore(list, kind, count, count + 1, name, freq);
        } else {
            userChannelOpenSlot(list, pos, count);
            done = userChannelStore(list, kind, pos, count + 1, name, freq);
        }
    }
    if (!done) return 1;
    return userChannelListSave(list, kind);
}

int16_t userChannelRemove(UserChannelList& list, int32_t index)
{
    const int32_t count = list.count;
    if (count <= 0 || count > kUserChannelSlots || index < 0 || index >= count) return list.count;
    for (int32_t i = index + 1; i < count; ++i) list.slot[i - 1] = list.slot[i];
    list.count = static_cast<int16_t>(count - 1);
    return list.count;
}

bool userChannelGet(const UserChannelList& list, UserChannelKind kind, int32_t index,
                    char (&name)[kUserChannelNameChars + 1], char (&freq)[kUserChannelFreqBytes])
{
    name[0] = 0;
    freq[0] = 0;
    const int32_t count = list.count;
    if (count <= 0 || count > kUserChannelSlots || index < 0 || index >= count) return false;
    const UserChannel& entry = list.slot[index];
    std::memcpy(name, entry.name, kUserChannelNameChars);
    name[kUserChannelNameChars] = 0;
    std::memcpy(freq, entry.freq, kUserChannelFreqBytes);
    freq[3] = '.';
    freq[4 + fractionDigits(kind)] = 0;   // byte 7 for COM, 6 for NAV
    return true;
}

UserChannelWindow userChannelWindow(int32_t count, int32_t selection)
{
    if (count < 0) count = 0;
    if (count > kUserChannelSlots) count = kUserChannelSlots;
    if (selection > count) selection = count;
    if (selection < 1) return UserChannelWindow{1, -1};
    if (selection <= 5) return UserChannelWindow{1, selection - 1};
    if (selection > count - 5) {
        const int32_t first = count <= kUserChannelWindowRows ? 1 : count - 9;
        return UserChannelWindow{first, selection - first};
    }
    return UserChannelWindow{selection - 4, 4};
}
