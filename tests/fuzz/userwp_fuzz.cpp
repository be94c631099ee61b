// libFuzzer target: random and mutated user-waypoint files through the store's load and the
// user-waypoint page's field editor.
//
// Each input is the record of "C:\USER\WAYPNT" (13,500 bytes; a shorter input is repeated to that
// length, a longer one cut): the record-file stand-in below serves it to DbUserLoad as a copy
// whose check passed, so the load's own checks decide what it trusts. Then every waypoint the
// store keeps is unpacked and turned into the page's texts in feet or metres (by turns), those
// texts back into a form and a record, and the store is changed (new, add, modify, holder look-up, delete,
// nearest search). With QOR_USERWP_FUZZ_SEEDS set to a folder, the start-up writes store files
// made by the store itself (empty, a few waypoints, a full store) into it as seeds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "db.h"
#include "db_user.h"
#include "file.h"
#include "geotext.h"
#include "userwp_fields.h"

namespace {

std::vector<uint8_t> g_input(kDbUserFileSize);
std::vector<uint8_t> g_saved;   // the last record the store wrote

}  // namespace

// The record files as this target sees them: the store reads the fuzz input and writes to memory.
uint32_t FileRecordRead(int32_t id, int32_t, void* record)
{
    if (id != FILE_WAYPNT) return 1;
    std::memcpy(record, g_input.data(), kDbUserFileSize);
    return 0;
}

int32_t FileRecordWrite(int32_t id, int32_t, const void* record)
{
    if (id != FILE_WAYPNT) return 1;
    const auto* b = static_cast<const uint8_t*>(record);
    g_saved.assign(b, b + kDbUserFileSize);
    return 0;
}

namespace {

void writeSeed(const std::string& dir, const char* name)
{
    std::ofstream(dir + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(g_saved.data()), static_cast<std::streamsize>(g_saved.size()));
}

DbKey addWaypoint(int n)
{
    UserWaypointForm f{};
    if (DbUserNewForm(&f) != DBU_DONE) return 0;
    std::snprintf(f.ident, sizeof f.ident, "#W%04d", n % 10000);
    GeoPosToText((n * 7919) % 0x3FFFFF00 - 0x1FFFFF80, n * 104729, f.latText, f.lonText);
    std::snprintf(f.elevation, sizeof f.elevation, "%d", n * 61 % 32767 - 1000);
    std::snprintf(f.runway, sizeof f.runway, "%d", n * 97 % 16384);
    std::snprintf(f.frequency, sizeof f.frequency, "%7.3f", 118.0 + (n % 760) * 0.025);
    std::memcpy(f.reference, "UNICOM", 7);
    DbKey key = 0;
    DbUserAdd(&f, &key, 1);
    return key;
}

void makeSeeds(const std::string& dir)
{
    std::memset(g_input.data(), 0xFF, g_input.size());   // fails the load's checks: a fresh store
    DbUserLoad();
    writeSeed(dir, "empty");
    for (int i = 0; i < 12; ++i) addWaypoint(i);
    writeSeed(dir, "twelve");
    for (int i = 12; i < 500; ++i) addWaypoint(i);
    writeSeed(dir, "full");
}

// Everything the page does with the waypoints of a loaded store.
void exercise(const uint8_t* data, size_t size)
{
    const uint16_t count = DbUserCount();
    const DbKey index = DbUserIndexKey();
    for (uint32_t i = 0; i < count && i < kDbUserSlots; ++i) {
        uint8_t b[4] = {};
        if (!DbReadAt(b, index + 4 * i, 4)) break;
        DbKey key = readLe32(b);
        // Feet and metres take turns from one waypoint to the next (the input's first byte picks
        // the first), so every input runs both conversions at half the cost of both for each.
        const uint8_t units = static_cast<uint8_t>((i + data[0]) & 1u);
        UserWaypointForm form{};
        UserUnpk(&key, &form, 0);
        UserWptFields fields{};
        UserWptToFields(form, fields, units);
        UserWaypointForm back{};
        UserWptMakeForm(fields, units, back);
        UserWaypoint record{};
        DbUserPack(&back, &record);
    }
    // Edits driven by the input's first bytes.
    UserWptEditor e{};
    UserWptFields fields{};
    UserWaypointForm form{};
    if (DbUserNewForm(&form) == DBU_DONE) UserWptToFields(form, fields, 0);
    e.fields = fields;
    e.field = 0;
    e.column = 2;
    for (size_t i = 0; i < size && i < 64; ++i) {
        const uint8_t k = data[i];
        e.altitudeUnits = k & 1;
        e.distanceUnits = (k >> 1) % 3;
        if (k & 0x80) UserWptMoveCursor(e, static_cast<uint8_t>(145 + (k & 3)));
        else UserWptSpin(e, static_cast<uint8_t>(149 + (k & 3)));
    }
    UserWptCommitField(e);
    DbKey added = 0;
    UserWptAdd(e.fields, data[0] & 1, e.altitudeUnits, &added);
    if (count > 0) {
        uint8_t b[4] = {};
        if (DbReadAt(b, index, 4)) {
            WaypointRef first{};
            first.type = 30;
            first.key = readLe32(b);
            UserWptModify(first, e.fields, 1, e.altitudeUnits);
            UserWptHolderOf(e.fields.text[UWF_IDENT], 0);
            UserWptDelete(first);
        }
    }
    NearestEntry list[6];
    uint16_t n = 0;
    DbUserNearest(0x21000000, static_cast<Semicircle>(0xA8000000u), 600, 5, list, &n);
    UserWptEntrySelectUser();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* seeds = std::getenv("QOR_USERWP_FUZZ_SEEDS")) makeSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // The input repeated to the record's length, in whole stretches (a byte at a time with a
    // division each, the fill took a few per cent of the run under the sanitizers).
    for (size_t at = 0; at < kDbUserFileSize; at += size) {
        std::memcpy(g_input.data() + at, data, std::min(size, kDbUserFileSize - at));
    }
    DbUserLoad();
    exercise(data, size);
    return 0;
}
