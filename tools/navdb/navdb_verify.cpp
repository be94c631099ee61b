// `navdb verify`: decodes an image through the unit's own readers and prints a summary.
#include "navdb_verify.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "db.h"
#include "db_unpk.h"

namespace {

// Walks a navigation database image through the unit's readers, counts what decodes and reports
// what breaks the format's rules. The root record is tested first by a function that works on raw
// bytes alone, so it needs no installed image. The full run installs the image, starts the
// database, then checks the order of each region's index before following the cell runs record by
// record. A Verifier gathers the counts on the way: record() dispatches on the record type,
// airports go on to procedures(), and that hands each leg chain to chain(). Its problem count
// decides the final return value.
struct Verifier {
    FILE* out;
    bool list;
    int problems = 0;
    std::map<uint16_t, int> types;
    int legs = 0, chains = 0, runways = 0, frequencies = 0, ilsEnds = 0, airspaces = 0, tails = 0;
    std::set<DbKey> airspaceKeys;

    // Prints and counts but does not stop, so one run can list several problems; a non-zero count
    // makes navdbVerify return 1.
    void problem(const std::string& what)
    {
        ++problems;
        std::fprintf(out, "problem: %s\n", what.c_str());
    }

    // Unpacks one chain and checks its end. Key 0 stands for a chain that is not there, and is
    // neither counted nor reported.
    void chain(DbKey key, const char* what)
    {
        if (key == 0) return;
        ProcLegList l{};
        ProcLegUnpk(key, &l, 1);
        ++chains;
        legs += l.groupLegs[0];
        // With no legs the index falls back to 0 instead of wrapping below it; the test that
        // follows reports the empty chain before it looks at this leg.
        const ProcLegRecord& last = l.legs[l.groupLegs[0] ? l.groupLegs[0] - 1 : 0];
        if (l.groupLegs[0] == 0 || !(last.presence & kDbLegHasD2) || !(last.a & kDbLegLast))
            problem(std::string(what) + " leg chain at " + std::to_string(key) + " has no last-leg mark");
    }

    // The three small readers start from a zeroed buffer, so a byte that DbReadAt leaves unwritten
    // counts as 0; a count read that way gives an empty loop and a key read that way is skipped by
    // chain().
    uint8_t byteAt(DbKey k)
    {
        uint8_t b = 0;
        DbReadAt(&b, k, 1);
        return b;
    }
    uint16_t u16At(DbKey k)
    {
        uint8_t b[2] = {};
        DbReadAt(b, k, 2);
        return readLe16(b);
    }
    uint32_t u32At(DbKey k)
    {
        uint8_t b[4] = {};
        DbReadAt(b, k, 4);
        return readLe32(b);
    }

    // Walks the raw subrecords by hand to reach each chain key. Counts are packed into the upper
    // or lower bits of a byte or word, so each shift or mask here must match the layout the
    // generator writes.
    void procedures(const AirportInfo& apt)
    {
        if (DbKey d = AptFindSubrecord(&apt, DBA_DEPARTURES)) {
            const uint32_t groups = byteAt(d) & 0x1F;
            for (uint32_t g = 0; g < groups; ++g) {
                const DbKey group = u32At(d + 2 + 4 * g);
                const uint32_t pairs = u16At(group) >> 9;
                // A group is a two-byte word, its count in the top 7 bits, then pairs of 8 bytes:
                // a runway chain key and a record key. For p = 1 they lie at group + 10 and group
                // + 14.
                for (uint32_t p = 0; p < pairs; ++p) {
                    chain(u32At(group + 2 + 8 * p), "departure runway");
                    const DbKey rec = u32At(group + 6 + 8 * p);
                    const uint32_t entries = u16At(rec) >> 11;
                    // Entries are 5 bytes long with the key after their first byte, hence the + 1;
                    // the same stride returns in the arrival and approach tables.
                    for (uint32_t e = 0; e < entries; ++e) chain(u32At(rec + 2 + 5 * e + 1), "departure");
                }
            }
        }
        if (DbKey d = AptFindSubrecord(&apt, DBA_ARRIVALS)) {
            const uint32_t n = byteAt(d) & 0x7F;
            for (uint32_t i = 0; i < n; ++i) {
                const DbKey rec = u32At(d + 2 + 4 * i);
                chain(u32At(rec + 6), "arrival common route");
                const uint16_t h = u16At(rec + 10);
                const uint32_t entries = h >> 11;
                for (uint32_t e = 0; e < entries; ++e) {
                    const DbKey k = u32At(rec + 12 + 5 * e + 1);
                    // Bit 0x400 says that the first entry leads to a runway table and not to a
                    // chain. With h = 0x1C00 there are 3 entries: entry 0 is the table, entries 1
                    // and 2 are transitions.
                    if (e == 0 && (h & 0x400)) {
                        const uint32_t count = byteAt(k) >> 2;
                        // Keys in the runway table are stored one bit to the left, so the shift
                        // must come before the key is used: a stored 0x2001 means key 0x1000.
                        for (uint32_t r = 0; r < count; ++r) chain(u32At(k + 1 + 5 * r + 1) >> 1, "arrival runway");
                    } else {
                        chain(k, "arrival transition");
                    }
                }
            }
        }
        if (DbKey d = AptFindSubrecord(&apt, DBA_APPROACHES)) {
            const uint32_t n = byteAt(d) & 0x7F;
            for (uint32_t i = 0; i < n; ++i) {
                const DbKey rec = u32At(d + 2 + 4 * i);
                chain(u32At(rec + 3), "approach");
                const uint32_t t = byteAt(rec + 8) >> 3;
                for (uint32_t e = 0; e < t; ++e) chain(u32At(rec + 9 + 5 * e + 1), "approach transition");
            }
        }
    }

    // Decodes one record by its type and adds to the totals. The summary is unpacked for every
    // type, as the listing at the end prints from it.
    void record(DbKey key)
    {
        const uint16_t type = DbRecordType(&key);
        ++types[type];
        WaypointSummary s{};
        GenUnpk(&key, &s);
        switch (type) {
        case DBR_INTERSECTION:
        case DBR_TERMINAL_INTERSECTION: {
            IntersectionInfo i{};
            IntUnpk(&key, &i, 1);
            tails += i.airwayRefsPresent ? 1 : 0;
            break;
        }
        case DBR_AIRPORT: {
            AirportInfo a{};
            AirportDetail d{};
            AptUnpk(&key, &a);
            AptUnpkDetail(&a, &d, kAptPartsAll);
            AirportFactsText ft{};
            AptFactsText(&ft, &d.facts);
            // An underscore in a decoded text is taken as the sign of a character that did not
            // decode; runway numbers and VOR names are tested the same way.
            if (std::strchr(a.name, '_')) problem(std::string("airport ") + a.ident + " name not decoded");
            for (uint8_t r = 0; r < (d.runwayCountSize & 0x0F); ++r) {
                RunwayTexts t{};
                RwyText(&d, r, &t);
                ++runways;
                if (std::strchr(t.number, '_')) problem(std::string("airport ") + a.ident + " runway number not decoded");
                // Two 2-bit counts, at bits 3-4 and 5-6, are added up. For 0x28 both are 1, which
                // adds 2.
                ilsEnds += ((d.runways[r].base[3] >> 3) & 3) + ((d.runways[r].base[3] >> 5) & 3);
            }
            for (uint8_t f = 0; f < d.frequencyCount; ++f) {
                FrequencyInfo fi{};
                FreqUnpk(&d, f, &fi);
                ++frequencies;
                if (std::strcmp(fi.use, "ERR") == 0) problem(std::string("airport ") + a.ident + " frequency not decoded");
            }
            procedures(a);
            break;
        }
        case DBR_VOR: {
            VorInfo v{};
            VorUnpk(&key, &v, 1);
            tails += v.airwayRefsPresent ? 1 : 0;
            if (std::strchr(v.name, '_')) problem(std::string("VOR ") + v.ident + " name not decoded");
            break;
        }
        case DBR_NDB: {
            NdbInfo n{};
            NdbUnpk(&key, &n, 1);
            tails += n.airwayRefsPresent ? 1 : 0;
            break;
        }
        case DBR_AIRSPACE_CELL: {
            DbRecordHeader h{};
            DbReadAt(&h, key, kDbHeaderSize);
            // The record's body is a list of two-byte airspace numbers up to its length. The bound
            // asks for a whole number, so an odd last byte is not read: with a 10-byte header and
            // length 15, only those at 10 and 12 are.
            for (uint32_t at = kDbHeaderSize; at + 2 <= DbHeaderLength(h); at += 2) {
                const uint16_t number = u16At(key + at);
                const DbKey a = DbAirspaceKey(number);
                if (a == 0) {
                    problem("airspace number " + std::to_string(number) + " beyond its table");
                    continue;
                }
                // An airspace can be named by several cells; the set lets it be unpacked, counted
                // and listed once.
                if (airspaceKeys.insert(a).second) {
                    AirspaceInfo info{};
                    AspUnpk(&a, &info);
                    ++airspaces;
                    if (list) std::fprintf(out, "  airspace %s %s %s..%s\n", info.name, info.airspaceClass, info.floor, info.ceiling);
                }
            }
            break;
        }
        // The body starts with the key of another record, which must be an intersection, a VOR or
        // an NDB.
        case DBR_AIRWAY_DISPLAY: {
            const DbKey w = u32At(key + kDbHeaderSize);
            const uint16_t t = DbRecordType(&w);
            if (t != DBR_INTERSECTION && t != DBR_VOR && t != DBR_NDB) problem("airway display record names a record of type " + std::to_string(t));
            break;
        }
        case DBR_COMM_B:
        case DBR_COMM_FSS: {
            CommFacilityInfo c{};
            CommUnpk(&key, &c);
            if (list) std::fprintf(out, "  comm %.30s %.30s %u freqs\n", c.name, c.place, c.frequencyCount);
            break;
        }
        default: break;
        }
        // Airspace cells and communication facilities print lines of their own above, so they are
        // left out here.
        if (list && type != DBR_AIRSPACE_CELL && type != DBR_COMM_B && type != DBR_COMM_FSS)
            std::fprintf(out, "  type %2u %s %s %s %s\n", type, s.ident, s.name, s.city, s.regionCode);
    }
};

}  // namespace

bool navdbVerifyRoot(const uint8_t* head, size_t headSize, uint64_t imageSize, FILE* out)
{
    if (imageSize == 0) return true;
    std::string why;
    // Both sizes are tested before any field is read, since head may hold less than a whole
    // section record.
    if (headSize < kDbSectionSize || imageSize < kDbSectionSize) {
        why = "the image is shorter than its root record";
    } else {
        const uint8_t kind = head[kDbSectionKindOff];
        const uint32_t key = readLe32(head + kDbSectionKeyOff), length = readLe32(head + kDbSectionLengthOff);
        if (kind != DBS_ROOT || key == 0)
            why = "the root record (kind " + std::to_string(kind) + ", key " + std::to_string(key) + ") names no section table";
        else if (length >= kDbSectionTableLimit)
            why = "the section table is 65,536 bytes or more";
        else if (static_cast<uint64_t>(key) + length > imageSize)
            why = "the section table lies outside the image";
        else
            return true;
    }
    std::fprintf(out, "image: %llu bytes, valid 0, unavailable 1\nproblem: %s\n", static_cast<unsigned long long>(imageSize), why.c_str());
    return false;
}

int navdbVerify(const uint8_t* image, size_t size, bool list, FILE* out)
{
    if (!DbSetImage(image, size) || size == 0) {
        std::fprintf(out, "image: not usable (size %zu)\n", size);
        return 1;
    }
    DbInit();   // the unit's own start-up walk, from a clean slate for every image
    std::fprintf(out, "image: %zu bytes, valid %d, unavailable %d\n", size, static_cast<int>(g_dbValid), static_cast<int>(g_dbUnavailable));
    // What follows reads the tables that DbInit filled, so an image it did not find valid ends
    // here.
    if (!g_dbValid) return 1;
    // The generator writes the section table last: what follows it is no section's, and the CRC
    // (the table's last record) does not cover it. The unit maps it with the image all the same.
    const uint64_t tableEnd = static_cast<uint64_t>(readLe32(image + kDbSectionKeyOff)) + readLe32(image + kDbSectionLengthOff);
    if (size > tableEnd)
        std::fprintf(out, "past the section table: %llu bytes, not covered by the CRC\n",
                     static_cast<unsigned long long>(size - tableEnd));
    std::fprintf(out, "cycle: %u %u %u\n", g_dbInfo.cycleWord, static_cast<unsigned>(g_dbInfo.cycleHalf), static_cast<unsigned>(g_dbInfo.cycleByte));
    std::fprintf(out, "enabled region mask: 0x%04X\n", static_cast<unsigned>(g_dbRegionMask));
    for (const DbRegionName& n : g_dbRegionNames)
        if (n.name[0]) std::fprintf(out, "region name: 0x%04X %s\n", static_cast<unsigned>(n.regionBit), n.name);

    // The values are given by position, so a field added to Verifier must be added here at the
    // same place.
    Verifier v{out, list, 0, {}, 0, 0, 0, 0, 0, 0, 0, {}};
    for (uint8_t r = 0; r < g_dbSearch.regionCount; ++r) {
        const DbSearchRegion& reg = g_dbSearch.region[r];
        std::fprintf(out, "region %u: %s type %u, %u indexes", r, reg.name, reg.recordType, reg.indexCount);
        for (uint8_t j = 0; j < reg.indexCount; ++j) {
            const DbIndexDesc& d = reg.index[j];
            std::fprintf(out, " [%u entries]", d.indexLength / 4);
            // Each index must be in the unit's order of its key texts.
            std::string previous;
            // An index is an array of 4-byte record keys. Each is unpacked to its summary, and the
            // text that index j sorts by is compared with the one before it.
            for (uint32_t e = 0; e < d.indexLength / 4; ++e) {
                uint8_t kb[4];
                DbReadAt(kb, d.indexStart + 4 * e, 4);
                DbKey k = readLe32(kb);
                WaypointSummary s{};
                GenUnpk(&k, &s);
                char text[17];
                DbSummaryText(j, text, sizeof text, &s);
                // Only a descending step is reported, so equal texts may stand side by side. As
                // each text becomes the next one's reference, A, C, B, D gives one problem, at B.
                if (!previous.empty() && DbIdentCompare(previous.c_str(), text, d.keyLength) > 0)
                    v.problem(std::string("index ") + std::to_string(j) + " of " + reg.name + " out of order at " + text);
                previous = text;
            }
        }
        std::fprintf(out, "\n");
    }

    const DbSection cells = DbSectionOf(DBS_CELL_INDEX);
    uint32_t cellCount = 0;
    // A cell entry holds a latitude cell, a longitude cell and the key of the first record of its
    // run. The cells are signed bytes, so 0xFF is cell -1.
    for (uint32_t at = 0; at + kDbCellEntrySize <= cells.length; at += kDbCellEntrySize, ++cellCount) {
        uint8_t e[kDbCellEntrySize];
        DbReadAt(e, cells.key + at, kDbCellEntrySize);
        const int8_t latCell = static_cast<int8_t>(e[0]), lonCell = static_cast<int8_t>(e[1]);
        DbKey key = readLe32(e + 2);
        bool ended = false;
        while (key < kDbRunKeyLimit && DbKeyReadable(key, kDbHeaderSize)) {
            DbRecordHeader h{};
            DbReadAt(&h, key, kDbHeaderSize);
            Semicircle lat, lon;
            DbHeaderPosition(&h, &lat, &lon);
            // The end record is looked for before the position test, so it closes the run whatever
            // position it carries.
            if (DbHeaderType(h) == DBR_END) {
                ended = true;
                break;
            }
            // A record outside the entry's cell stops the walk with ended still false, and the run
            // is then reported as unterminated.
            if ((lat >> kDbCellShift) != latCell || (lon >> kDbCellShift) != lonCell) break;
            // Must stay ahead of the step to the next key: a length of 0 would leave the key where
            // it is and the loop would not end.
            if (DbHeaderLength(h) < kDbHeaderSize) {
                v.problem("record of length below 10 at " + std::to_string(key));
                break;
            }
            v.record(key);
            key += DbHeaderLength(h);
        }
        if (!ended) v.problem("cell run " + std::to_string(latCell) + "/" + std::to_string(lonCell) + " does not end in a type-0 record");
    }
    std::fprintf(out, "cells: %u\n", cellCount);
    for (auto& [t, n] : v.types) std::fprintf(out, "records of type %u: %d\n", t, n);
    std::fprintf(out, "runways: %d (ILS records %d), frequencies: %d, airspaces: %d, airway tails: %d\n", v.runways, v.ilsEnds,
                 v.frequencies, v.airspaces, v.tails);
    std::fprintf(out, "procedure chains: %d, legs: %d\n", v.chains, v.legs);
    // A missing magnetic model is told but not counted as a problem.
    const DbSection model = DbSectionOf(DBS_MAGVAR_MODEL);
    std::fprintf(out, "magnetic model: %s\n", model.length ? "present" : "absent");
    const DbSection grid = DbSectionOf(DBS_GRID_ALT);
    std::fprintf(out, "grid rows: %u\n", grid.length / 4);
    std::fprintf(out, "problems: %d\n", v.problems);
    return v.problems == 0 ? 0 : 1;
}
