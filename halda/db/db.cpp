// The navigation database image: its view and bounded reads, the section walk and CRC check, the
// region table and search context, DbOpen, and the record access helpers shared by the decoders.
//
// Threads: DbOpen runs once on the start-up sequencer's thread ("OGmain") and writes the module
// records before it sends the pages their database-status signals; every other function here is
// called by process threads and only reads the image and those records. No lock: the records are
// written once, before any reader is told that they exist.
#include "db.h"

#include <cstdio>
#include <cstring>

#include "bounded_text.h"
#include "bsp.h"
#include "c_declar.h"
#include "cdts.h"
#include "db_unpk.h"
#include "db_user.h"
#include "g2_sig.h"
#include "magvar.h"
#include "msg.h"
#include "os.h"
#include "sig_ids.h"
#include "task_ids.h"

// Serves database records through 32-bit keys: below kDbRamKeyBase a key is an offset into the
// image, from there up an offset into a RAM area, and DbKeyBytes checks either against its size.
// DbSetImage must come before DbInit, which walks the section table into g_sections, then builds
// the region table from the stored region list and the search context from the finished region
// table. The record helpers resolve keys through the same base pointers, and a read that does not
// fit yields zeros.
int32_t g_dbValid = 0;
int32_t g_dbUnavailable = 1;
int32_t g_dbInitialised = 0;
int32_t g_dbUserLoaded = 0;

DbRegionTable g_dbRegions{};
DbSearchContext g_dbSearch{};
DbInfo g_dbInfo{};
uint16_t g_dbRegionMask = 0;
DbRegionName g_dbRegionNames[kDbRegionNameCount]{};

namespace {

const uint8_t* g_imageBase = nullptr;
uint32_t g_imageSize = 0;
const uint8_t* g_ramBase = nullptr;
uint32_t g_ramSize = 0;

// Stored section records, one per kind that a later reader needs.
constexpr uint8_t kStoredKinds[] = {DBS_REGION_MASK, DBS_TEXT_PAIRS, DBS_REGION_CODES, DBS_MAGVAR_MODEL,
                                    DBS_GRID_ALT, DBS_CELL_INDEX, DBS_REGIONS, DBS_AIRSPACES};
// Entry i belongs to kStoredKinds[i], so the two arrays must keep the same order. A length of 0
// stands for an absent section.
DbSection g_sections[sizeof kStoredKinds]{};

uint8_t g_formatVersion[kDbFormatVersionSize]{};   // kind 10, kept and not read
uint8_t g_sourceSum[kDbSourceSumSize]{};            // kind 12, kept and not read
uint8_t g_recordCount[kDbRecordCountSize]{};        // kind 13, kept and not read
uint8_t g_cycle[kDbCycleSize]{};                    // kind 11
DbSection g_gridSectionItem{};                      // record of shared-data item 8
DbInfo g_dbInfoShared{};                            // shared copies of items 7 and 8
DbSection g_gridSectionShared{};

// Returns null for a kind not in kStoredKinds. DbParseHeader dereferences the result untested, so
// a kind newly accepted there needs either an entry in that list or its own case.
DbSection* storedSection(uint8_t kind)
{
    for (size_t i = 0; i < sizeof kStoredKinds; ++i)
        if (kStoredKinds[i] == kind) return &g_sections[i];
    return nullptr;
}

// Refuses RAM keys as well as spans outside the image, because callers go on to address
// g_imageBase + key directly.
bool imageSpan(uint32_t key, uint32_t length)
{
    return key < kDbRamKeyBase && DbKeyBytes(key, length) != nullptr;
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Walks the kind-40 region list. With `out` set, fills entries 0.. and the count. Returns false
// for a list that does not fit its section, names more than 9 regions or more than 5 indexes, or
// an index outside the image.
bool walkRegionList(const DbSection& list, DbRegion* out, uint32_t* count)
{
    uint32_t n = 0;
    if (list.length == 0) {
        if (count) *count = 0;
        return true;
    }
    if (!imageSpan(list.key, list.length)) return false;
    // Positions are 64-bit so that adding a field size to a key near the top of the 32-bit range
    // cannot wrap and slip past the end tests.
    uint64_t pos = list.key;
    const uint64_t end = static_cast<uint64_t>(list.key) + list.length;
    const uint8_t* img = g_imageBase;
    while (pos < end) {
        if (n >= kDbMaxImageRegions) return false;
        // An entry starts with one skipped byte, the name and a type count; all three must fit
        // before any of them is read.
        if (pos + 1 + kDbRegionListNameSize + 1 > end) return false;
        DbRegion r{};
        std::memcpy(r.name, img + pos + 1, kDbRegionListNameSize);
        r.name[kDbRegionListNameSize] = '\0';
        pos += 1 + kDbRegionListNameSize;
        uint8_t types = img[pos++];
        // The extra 1 covers the index count byte that follows the type bytes.
        if (pos + types + 1 > end) return false;
        // With several type bytes the last one stands; with none the record type stays 0.
        for (uint8_t t = 0; t < types; ++t) r.recordType = img[pos++];
        uint8_t indexes = img[pos++];
        // This test must come before the loop below, which writes indexLength[j] and indexKey[j]
        // for every j up to the count.
        if (indexes > kDbMaxIndexes) return false;
        if (pos + 8ull * indexes > end) return false;
        r.indexCount = indexes;
        for (uint8_t j = 0; j < indexes; ++j) {
            // An index takes eight bytes, its length first and then its key. The span is checked
            // here so that later searches start from an index known to lie inside the image.
            r.indexLength[j] = readLe32(img + pos);
            r.indexKey[j] = readLe32(img + pos + 4);
            pos += 8;
            if (!imageSpan(r.indexKey[j], r.indexLength[j])) return false;
        }
        if (out) out[n] = r;
        ++n;
    }
    if (count) *count = n;
    return true;
}

// Entries of a text table section (4-byte keys), as many as its 16-bit count can hold.
uint16_t textCount(const DbSection& s) { return static_cast<uint16_t>(s.length / 4 > 0xFFFF ? 0xFFFF : s.length / 4); }

// A magnetic model section whose degrees, count or length cannot be held is made absent, so the
// model loader never sees it.
bool modelSectionReadable(const DbSection& s)
{
    if (s.length < kDbModelHeaderSize || s.length > kDbModelMaxLength) return false;
    const uint8_t* p = DbKeyBytes(s.key, s.length);
    if (!p) return false;
    if (p[0] > kDbModelMaxDegree || p[1] > kDbModelMaxDegree) return false;
    // Only a section too short for its stated record count is refused; spare bytes after the last
    // record are accepted.
    return kDbModelHeaderSize + static_cast<uint32_t>(p[kDbModelCountOff]) * kDbModelRecordSize <= s.length;
}

// Items 7 and 8 never go stale; a repeated registration (a second DbInit) is refused by the
// service and changes nothing.
void registerItems()
{
    RegisterCommonData(CDTS_GRID_ALT_SECTION, &g_gridSectionItem, &g_gridSectionShared, sizeof g_gridSectionItem, 0);
    RegisterCommonData(CDTS_DATABASE, &g_dbInfo, &g_dbInfoShared, sizeof g_dbInfo, 0);
}

void markInvalid(const char* why)
{
    g_dbValid = 0;
    g_dbUnavailable = 1;
    G2_REPORT(REPORT_WARNING, "F0DB", "Database image rejected: %s", why);
}

void sendStatus(int32_t signal, int32_t task)
{
    g2sOutputWord(signal, 0, makePid(task, 0), g_dbValid);
}

// The variation's view of a VOR record: its declination text and letter.
bool readVorDeclination(uint32_t key, char* text, size_t textSize, char* letter)
{
    // For a record of another type, the caller's text and letter are left untouched.
    if (DbRecordType(&key) != DBR_VOR) return false;
    VorInfo v{};
    VorUnpk(&key, &v, 0);
    copyBoundedText(text, textSize, v.declination);
    *letter = v.declinationKind[0];
    return true;
}

// A template because the VOR and NDB structures are separate types that share only the member
// names used here.
template <typename Navaid> void takeNameAndRegion(WaypointSummary* s, const Navaid& v)
{
    copyBoundedText(s->regionCode, sizeof s->regionCode, v.regionCode);
    copyBoundedText(s->name, sizeof s->name, v.name);
}

}  // namespace

// The function-local static is constructed on first use, even when threads race for it. Being
// recursive, the lock can be taken again by a thread that already holds it.
std::recursive_mutex& DbStateLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// ---- image view ---------------------------------------------------------------------------------

int32_t DbSetImage(const uint8_t* base, size_t size)
{
    // The size must stay under the limit before it is narrowed to 32 bits below.
    const bool usable = base && size > 0 && size < kDbMaxImageSize;
    g_imageBase = usable ? base : nullptr;
    g_imageSize = usable ? static_cast<uint32_t>(size) : 0;
    // As discovery leaves them: a mapped image counts as valid until its own checks run.
    g_dbValid = usable ? 1 : 0;
    g_dbUnavailable = usable ? 0 : 1;
    g_dbInitialised = 1;
    // A null base is a valid request to remove the image and returns 1; only a non-null base with
    // an unusable size returns 0.
    return usable || !base ? 1 : 0;
}

void DbSetRamArea(const void* base, uint32_t size)
{
    g_ramBase = static_cast<const uint8_t*>(base);
    g_ramSize = base ? size : 0;
}

DbKey DbRamKey(const void* p)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    // Key 0 means that the pointer lies outside the registered area. Inside it, a pointer 16 bytes
    // from the start becomes kDbRamKeyBase + 16, which DbKeyBytes turns back into the same
    // address.
    if (!g_ramBase || b < g_ramBase || b >= g_ramBase + g_ramSize) return 0;
    return kDbRamKeyBase + static_cast<uint32_t>(b - g_ramBase);
}

const uint8_t* DbKeyBytes(DbKey key, uint32_t n)
{
    if (key < kDbRamKeyBase) {
        // The key is compared with the size first so that the subtraction cannot wrap. In an image
        // of 1000 bytes, key 996 with 4 bytes passes and with 5 bytes fails. A sum key + n could
        // overflow instead.
        if (!g_imageBase || key > g_imageSize || n > g_imageSize - key) return nullptr;
        return g_imageBase + key;
    }
    uint32_t off = key - kDbRamKeyBase;
    if (!g_ramBase || off > g_ramSize || n > g_ramSize - off) return nullptr;
    return g_ramBase + off;
}

int32_t DbKeyReadable(DbKey key, uint32_t n) { return DbKeyBytes(key, n) ? 1 : 0; }

// Hands out a copy. An absent section and a kind that is not stored both give a zeroed record, so
// callers test the length.
DbSection DbSectionOf(uint8_t kind)
{
    const DbSection* s = storedSection(kind);
    return s ? *s : DbSection{};
}

DbKey DbAirspaceKey(uint32_t number)
{
    DbSection t = DbSectionOf(DBS_AIRSPACES);
    // The division counts whole 4-byte entries: a length of 10 holds numbers 0 and 1. An absent
    // section has length 0, so every number returns key 0.
    if (number >= t.length / 4) return 0;
    uint8_t b[4];
    if (!DbReadAt(b, t.key + number * 4, 4)) return 0;
    return readLe32(b);
}

// ---- start-up -----------------------------------------------------------------------------------

int32_t DbCheckCrc(uint32_t position, uint32_t stored)
{
    if (!g_imageBase || position >= g_imageSize) return 0;
    // The sum covers bytes 0 to position inclusive. DbParseHeader passes the key of the CRC
    // record, so its kind byte is covered but the checksum after it is not: a record at 100 sums
    // 101 bytes.
    return Crc32Update(0, g_imageBase, static_cast<size_t>(position) + 1) == stored ? 1 : 0;
}

// Twelve months of 31 days make a year of 372, so that the key grows with every later date
// (year x 365 would put 31 December after 1 January of the next year).
int32_t DbDayNumber(uint16_t year, uint8_t month, uint8_t day)
{
    // 31 December 2023 gives 752,959 and 1 January 2024 gives 752,960. Use the result for ordering
    // only, since differences are not day counts: 28 February to 1 March 2023 comes out as 4.
    return static_cast<int32_t>(year) * 372 + month * 31 + day;
}

void DbParseHeader()
{
    // Without an image there is nothing to walk: the flags stay as discovery left them.
    if (!g_imageBase) {
        g_dbValid = 0;
        g_dbUnavailable = 1;
        return;
    }
    uint8_t root[kDbSectionSize];
    // The root record sits at key 0 and gives the key and length of the section table. The read is
    // tested first, so the other two conditions look only at bytes that were really read.
    if (!DbReadAt(root, 0, kDbSectionSize) || root[0] != DBS_ROOT || readLe32(root + 1) == 0) {
        markInvalid("bad root record");
        return;
    }
    const uint32_t tableKey = readLe32(root + kDbSectionKeyOff);
    const uint32_t tableLength = readLe32(root + kDbSectionLengthOff);
    if (tableLength >= kDbSectionTableLimit) {
        markInvalid("section table of 65,536 bytes or more");
        return;
    }
    if (!imageSpan(tableKey, tableLength)) {
        markInvalid("section table outside the image");
        return;
    }

    bool broken = false;
    for (uint32_t at = 0; at < tableLength && !broken; at += kDbSectionSize) {
        DbSection s{};
        const DbKey recordKey = tableKey + at;
        uint8_t raw[kDbSectionSize];
        if (!DbReadAt(raw, recordKey, kDbSectionSize)) {
            markInvalid("section table cut short");
            break;
        }
        s.kind = raw[0];
        s.key = readLe32(raw + kDbSectionKeyOff);
        s.length = readLe32(raw + kDbSectionLengthOff);
        // In a CRC record the key field holds the expected checksum, not a position, so it must be
        // handled before the span check below. A mismatch clears the valid flag but lets the walk
        // go on.
        if (s.kind == DBS_CRC) {
            int32_t ok = DbCheckCrc(recordKey, s.key);
            g_dbValid = ok;
            g_dbUnavailable = !ok;
            char line[32];
            std::snprintf(line, sizeof line, "DatabaseValid:%d\r\n", static_cast<int>(ok));
            consolePrint(line);
            continue;
        }
        // Every other kind the unit reads must lie inside the image.
        uint32_t need = s.length;
        // Kinds with a fixed layout are checked for the bytes copied further down, whatever length
        // the record states; the others are checked for their stated length.
        switch (s.kind) {
        case DBS_REGION_MASK: need = 2; break;
        case DBS_REGION_NAMES: need = kDbRegionNamesSize; break;
        case DBS_FORMAT_VERSION: need = kDbFormatVersionSize; break;
        case DBS_CYCLE: need = kDbCycleSize; break;
        case DBS_SOURCE_SUM: need = kDbSourceSumSize; break;
        case DBS_RECORD_COUNT: need = kDbRecordCountSize; break;
        case DBS_TEXT_PAIRS: case DBS_REGION_CODES: case DBS_FREQ_REMARKS: case DBS_COMM_NAMES:
        case DBS_COMM_PLACES: case DBS_MAGVAR_MODEL: case DBS_GRID_ALT: case DBS_CELL_INDEX:
        case DBS_REGIONS: case DBS_AIRSPACES: break;
        // Inside the switch, continue acts on the enclosing loop and moves on to the next section
        // record.
        default: continue;   // kinds the unit does not know are skipped
        }
        if (!imageSpan(s.key, need)) {
            markInvalid("section outside the image");
            broken = true;
            break;
        }
        switch (s.kind) {
        case DBS_REGION_MASK:
            g_dbRegionMask = readLe16(g_imageBase + s.key);
            *storedSection(s.kind) = s;
            break;
        case DBS_REGION_NAMES:
            for (uint32_t i = 0; i < kDbRegionNameCount; ++i) {
                const uint8_t* e = g_imageBase + s.key + i * kDbRegionNameSize;
                g_dbRegionNames[i].regionBit = readLe16(e);
                // Copies one byte more than the text; the terminator then overwrites it.
                std::memcpy(g_dbRegionNames[i].name, e + 2, kDbRegionNameTextSize + 1);
                g_dbRegionNames[i].name[kDbRegionNameTextSize] = '\0';
            }
            break;
        case DBS_FORMAT_VERSION: std::memcpy(g_formatVersion, g_imageBase + s.key, need); break;
        case DBS_CYCLE: std::memcpy(g_cycle, g_imageBase + s.key, need); break;
        case DBS_SOURCE_SUM: std::memcpy(g_sourceSum, g_imageBase + s.key, need); break;
        case DBS_RECORD_COUNT: std::memcpy(g_recordCount, g_imageBase + s.key, need); break;
        // The three text tables are handed over as count and key and are not kept in g_sections,
        // so DbSectionOf returns an empty record for these kinds.
        case DBS_FREQ_REMARKS: DbSetFreqRemarkTable(textCount(s), s.key); break;
        case DBS_COMM_NAMES: DbSetCommNameTable(textCount(s), s.key); break;
        case DBS_COMM_PLACES: DbSetCommPlaceTable(textCount(s), s.key); break;
        case DBS_MAGVAR_MODEL:
            if (modelSectionReadable(s)) *storedSection(s.kind) = s;
            else G2_REPORT(REPORT_WARNING, "F0DB", "Magnetic model section unreadable: not loaded");
            break;
        default: *storedSection(s.kind) = s; break;
        }
    }
    if (broken) return;
    // This first pass stores nothing and only checks the list, so that DbLoadRegionTable can later
    // fill its table by the same walk. An image without a region section passes with no regions.
    if (!walkRegionList(DbSectionOf(DBS_REGIONS), nullptr, nullptr)) {
        markInvalid("region list malformed (more than 9 regions, more than 5 indexes or outside the image)");
        return;
    }
    // The cycle's seven bytes split into a 32-bit word, a 16-bit half and one byte. Both private
    // records are filled before the updates that publish them, and an image that failed publishes
    // neither.
    if (g_dbValid) {
        g_dbInfo.cycleWord = readLe32(g_cycle);
        g_dbInfo.cycleHalf = readLe16(g_cycle + 4);
        g_dbInfo.cycleByte = g_cycle[6];
        g_gridSectionItem = DbSectionOf(DBS_GRID_ALT);
        UpdateCommonData(CDTS_DATABASE);
        UpdateCommonData(CDTS_GRID_ALT_SECTION);
    }
}

void DbLoadRegionTable()
{
    for (DbRegion& r : g_dbRegions.region) r = DbRegion{};
    uint32_t n = 0;
    if (g_dbValid && !walkRegionList(DbSectionOf(DBS_REGIONS), g_dbRegions.region, &n)) n = 0;
    // The user region follows the last image region: with three image regions it takes index 3 and
    // the count becomes 4. Without a valid image it stands alone at index 0.
    DbRegion& user = g_dbRegions.region[n];
    copyBoundedText(user.name, sizeof user.name, "userUSER");
    user.recordType = DBR_USER;
    user.indexCount = 1;
    user.indexKey[0] = DbUserIndexKey();
    user.indexLength[0] = 0;
    g_dbRegions.count = static_cast<uint16_t>(n + 1);
}

void DbBuildSearchContext(DbSearchContext* c)
{
    c->allTypesPresent = 0;
    c->currentRegion = 0;
    uint16_t count = g_dbRegions.count > kDbMaxRegions ? kDbMaxRegions : g_dbRegions.count;
    c->regionCount = static_cast<uint8_t>(count);
    for (uint16_t i = 0; i < count; ++i) {
        const DbRegion& r = g_dbRegions.region[i];
        DbSearchRegion& s = c->region[i];
        size_t k = 0;
        // Skips the tag at the front of the region name and keeps letters up to the first other
        // character, 14 at most.
        for (size_t j = kDbRegionTagSize; j < sizeof r.name && k < 14 && isLetter(r.name[j]); ++j) s.name[k++] = r.name[j];
        s.name[k] = '\0';
        s.recordType = r.recordType;
        s.indexCount = r.indexCount > kDbMaxIndexes ? kDbMaxIndexes : r.indexCount;
        for (uint8_t j = 0; j < s.indexCount; ++j) {
            DbIndexDesc& d = s.index[j];
            d.moreDuplicates = 0;
            d.indexNumber = j;
            // Index 0 is searched by identifier, with a key length that depends on the record
            // type; every further index uses the text key length.
            if (j == 0) {
                if (r.recordType == DBR_AIRPORT || r.recordType == DBR_VOR || r.recordType == DBR_NDB) d.keyLength = kDbKeyLenShortIdent;
                else if (r.recordType == DBR_ALL_TYPES || r.recordType == DBR_USER) d.keyLength = kDbKeyLenLongIdent;
                else d.keyLength = kDbKeyLenIdent;
            } else {
                d.keyLength = kDbKeyLenText;
            }
            // The cursor starts on the first entry. DbStepIndex later moves currentSlot and
            // measures it against indexStart.
            d.currentSlot = r.indexKey[j];
            d.indexStart = r.indexKey[j];
            d.indexLength = r.indexLength[j];
        }
        // allTypesRegion is written only here, so it has meaning only when allTypesPresent is 1.
        // Without such a region the search starts at region 0.
        if (r.recordType == DBR_ALL_TYPES) {
            c->allTypesPresent = 1;
            c->allTypesRegion = static_cast<uint8_t>(i);
            c->currentRegion = static_cast<uint8_t>(i);
        }
    }
    c->regionsInUse = c->regionCount;
    // A last region whose first index is empty is left out of use: four regions give regionCount 4
    // and regionsInUse 3.
    if (count > 0 && g_dbRegions.region[count - 1].indexLength[0] == 0) c->regionsInUse = static_cast<uint8_t>(count - 1);
    c->listMode = 0;
    c->cursorRow = 0;
    c->cursorColumn = 0;
}

void DbInit()
{
    // Marked unavailable for the duration of the parse, where a matching CRC record clears the
    // flag again.
    g_dbUnavailable = 1;
    // Section records and text tables from an earlier run must go first, since their keys would
    // otherwise be resolved against the present image.
    for (DbSection& s : g_sections) s = DbSection{};
    g_dbRegionMask = 0;
    DbSetFreqRemarkTable(0, 0);
    DbSetCommNameTable(0, 0);
    DbSetCommPlaceTable(0, 0);
    registerItems();
    DbParseHeader();
    DbLoadRegionTable();
    DbUserLoad();
    DbBuildSearchContext(&g_dbSearch);
    g_dbInitialised = 1;
}

void DbOpen()
{
    DbInit();
    // The variation model is loaded for the present date: the coefficients of the image's model
    // are valid for five years from its epoch, and loading them for a fixed year far outside that
    // span would give plainly wrong variations.
    const DbSection model = DbSectionOf(DBS_MAGVAR_MODEL);
    // An invalid image or an absent model passes a null pointer with length 0 to the loader, which
    // is called either way.
    const uint8_t* section = g_dbValid && model.length ? DbKeyBytes(model.key, model.length) : nullptr;
    MagVarLoadModelNow(section, section ? model.length : 0);
    MagVarSetSources(MagVarSources{readVorDeclination});

    char name[8];
    // Sending waits until the start-up task's queue can be queried; the name and count that the
    // query returns are not used.
    uint32_t count = 0;
    while (osQueueInfo(name, TASK_STARTU + kTaskQueueOffset, &count) != OS_SUCCESS) osSleep(10);
    osSleep(10);

    // These sends carry the value of g_dbValid at the moment of the call, so they must follow
    // DbInit.
    sendStatus(SIG_STARTU_DB_STATUS, TASK_STARTU);
    sendStatus(SIG_PLAN_DB_STATUS, TASK_PLAN);
    sendStatus(SIG_NAVMAP_DB_STATUS, TASK_NAVMAP);
    sendStatus(SIG_SYS_DB_STATUS, TASK_SYS);
    sendStatus(SIG_SYS_DB_STATUS_B, TASK_SYS);
    sendStatus(SIG_PAN_DB_STATUS, TASK_PAN);
    sendStatus(SIG_DIRECT_DB_STATUS, TASK_DIRECT);
    // These two receivers are signalled without a status word, so the signal itself does not tell
    // them whether the image is valid.
    g2s_create_output(SIG_USERWP_DB_READY, 0, makePid(TASK_USERWP, 0));
    g2s_create_output(SIG_PROC_DB_READY, 0, makePid(TASK_PROC, 0));
    if (!g_dbValid) postPilotMessage(MSG_MANUAL_MAGVAR, MSG_ALERT_POPUP, MSG_ACTION_RAISE, "0 & W");
}

// ---- record access ------------------------------------------------------------------------------

int32_t DbReadAt(void* destination, DbKey key, uint32_t n)
{
    const uint8_t* p = DbKeyBytes(key, n);
    if (!p) {
        // A failed read clears all n bytes, so the destination must have that room in either case.
        // Helpers that ignore the result, such as DbRecordType, then decode a zeroed header
        // instead of stack contents.
        std::memset(destination, 0, n);
        return 0;
    }
    std::memcpy(destination, p, n);
    return 1;
}

int32_t DbRead(void* destination, const DbKey* key, uint32_t n) { return DbReadAt(destination, *key, n); }

// Coordinates are stored as 24-bit values and become the upper bits of a 32-bit one. The shift is
// done unsigned to keep negative values well defined: -1 becomes 0xFFFFFF00.
void DbPointPosition(const uint8_t point[kDbPointSize], Semicircle* lat, Semicircle* lon)
{
    *lat = static_cast<Semicircle>(static_cast<uint32_t>(readLeS24(point)) << 8);
    *lon = static_cast<Semicircle>(static_cast<uint32_t>(readLeS24(point + 3)) << 8);
}

void DbHeaderPosition(const DbRecordHeader* header, Semicircle* lat, Semicircle* lon)
{
    uint8_t point[kDbPointSize];
    std::memcpy(point, header->lat, 3);
    std::memcpy(point + 3, header->lon, 3);
    DbPointPosition(point, lat, lon);
}

// The buffer needs width + 1 bytes. Text of 2 characters at width 6 gets 4 fill characters; text
// without a NUL within the width is cut there.
void DbPadText(char* text, size_t width, char fill)
{
    size_t n = strnlen(text, width);
    for (size_t i = n; i < width; ++i) text[i] = fill;
    text[width] = '\0';
}

uint16_t DbRecordIdent(const DbKey* key, char ident[7], Semicircle* lat, Semicircle* lon)
{
    DbRecordHeader h{};
    DbRead(&h, key, kDbHeaderSize);
    const uint16_t type = DbHeaderType(h);
    DbHeaderPosition(&h, lat, lon);
    char raw[6] = {};
    size_t n = 0;
    // The type decides how many identifier bytes follow the header. The range test depends on the
    // numeric order of the type constants, and a type outside both tests ends up with a blank
    // identifier.
    if (type == DBR_INTERSECTION || type == DBR_TERMINAL_INTERSECTION) n = 5;
    else if (type >= DBR_AIRPORT && type <= DBR_STATION) n = 4;
    ident[0] = '\0';
    if (type == DBR_USER) {
        DbReadAt(raw, *key + kDbHeaderSize, 5);
        // A user identifier is the mark followed by five stored bytes, which fills the six
        // characters exactly.
        ident[0] = '#';
        std::memcpy(ident + 1, raw, 5);
        ident[6] = '\0';
    } else if (n > 0) {
        DbReadAt(raw, *key + kDbHeaderSize, static_cast<uint32_t>(n));
        std::memcpy(ident, raw, n);
        ident[n] = '\0';
    }
    // An identifier holds no NUL before its end: a NUL byte stops it there.
    ident[strnlen(ident, 6)] = '\0';
    DbPadText(ident, 6);
    return type;
}

uint16_t DbRecordIdentOnly(const DbKey* key, char ident[7])
{
    Semicircle lat, lon;
    return DbRecordIdent(key, ident, &lat, &lon);
}

void DbRecordPosition(const DbKey* key, Semicircle* lat, Semicircle* lon)
{
    DbRecordHeader h{};
    DbRead(&h, key, kDbHeaderSize);
    DbHeaderPosition(&h, lat, lon);
}

uint16_t DbRecordType(const DbKey* key)
{
    DbRecordHeader h{};
    DbRead(&h, key, kDbHeaderSize);
    return DbHeaderType(h);
}

void GenUnpk(const DbKey* key, WaypointSummary* s)
{
    s->ident[0] = '\0';
    s->name[0] = '\0';
    s->city[0] = '\0';
    s->regionCode[0] = '\0';
    // Before initialisation no record is read: the texts come out blank, while type and position
    // keep what the caller had in them.
    if (g_dbInitialised) {
        Semicircle lat, lon;
        char ident[7];
        s->type = DbRecordIdent(key, ident, &lat, &lon);
        std::memcpy(s->ident, ident, sizeof ident);
        s->lat = lat;
        s->lon = lon;
        switch (s->type) {
        case DBR_INTERSECTION:
        case DBR_TERMINAL_INTERSECTION: {
            IntersectionInfo info{};
            IntUnpk(key, &info, 0);
            copyBoundedText(s->regionCode, sizeof s->regionCode, info.regionCode);
            // Only this branch writes extra; for the other types it keeps its earlier value.
            s->extra = info.flagBit9;
            break;
        }
        case DBR_AIRPORT: {
            AirportInfo apt{};
            AirportFacts facts{};
            AptUnpk(key, &apt);
            AptUnpkFacts(&apt, &facts);
            copyBoundedText(s->regionCode, sizeof s->regionCode, apt.regionCode);
            copyBoundedText(s->city, sizeof s->city, apt.city);
            copyBoundedText(s->name, sizeof s->name, apt.name);
            break;
        }
        case DBR_VOR: {
            VorInfo v{};
            VorUnpk(key, &v, 0);
            takeNameAndRegion(s, v);
            break;
        }
        case DBR_NDB: {
            NdbInfo v{};
            NdbUnpk(key, &v, 0);
            takeNameAndRegion(s, v);
            break;
        }
        case DBR_STATION: DbRecordPosition(key, &lat, &lon); break;
        case DBR_USER: break;   // the user record gives the summary nothing beyond its identifier
        default: {
            char line[48];
            std::snprintf(line, sizeof line, "GenUnpk unknown type %d\n\r", s->type);
            consolePrint(line);
            break;
        }
        }
    }
    // Runs on every path, so callers get texts of fixed width even for an unknown type or before
    // initialisation.
    s->ident[6] = '\0';
    DbPadText(s->ident, 6);
    DbPadText(s->city, 16);
    DbPadText(s->name, 16);
}

void DbSummaryText(int field, char* out, size_t outSize, const WaypointSummary* s)
{
    switch (field) {
    case 0: copyBoundedText(out, outSize, s->ident, sizeof s->ident - 1); break;
    case 1: copyBoundedText(out, outSize, s->name, sizeof s->name - 1); break;
    case 2: copyBoundedText(out, outSize, s->city, sizeof s->city - 1); break;
    default: copyBoundedText(out, outSize, ""); break;
    }
}

int DbIdentCompare(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const unsigned ca = DbIdentOrderCode(a[i]);
        const unsigned cb = DbIdentOrderCode(b[i]);
        // Order comes from DbIdentOrderCode, not from the character values. Differences are tested
        // before the end test, so a code of 0 below means that both texts end here.
        if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
        if (ca == 0) return 0;
    }
    return 0;
}

void DbIntToText(char* out, int32_t value, int minimumWidth, int zeroFill)
{
    const bool negative = value < 0;
    // Unsigned negation also handles the smallest 32-bit value, whose magnitude 2147483648 does
    // not fit a signed one.
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    size_t pos = 0;
    bool started = false;
    uint32_t power = 1000000000u;
    // Value 42 at width 4 without zero fill writes nothing for places 9 to 4, blanks for 3 and 2,
    // then "42". Ten digits and the NUL need 11 bytes at most.
    for (int place = 9; place >= 0; --place, power /= 10) {
        unsigned digit = (magnitude / power) % 10;
        if (!started && digit == 0) {
            if (place < minimumWidth || place == 0) out[pos++] = (zeroFill || place == 0) ? '0' : ' ';
            continue;
        }
        if (!started) {
            started = true;
            // The minus sign takes over the last padding cell: -7 at width 3 gives " -7". A
            // negative value therefore needs a width greater than its number of digits.
            if (negative && pos > 0) out[pos - 1] = '-';
        }
        out[pos++] = static_cast<char>('0' + digit);
    }
    out[pos] = '\0';
}

// ---- text helpers ---------------------------------------------------------------------------------

void ExpandSymbolText(const uint8_t* in, char* out, size_t outSize)
{
    // With no room even for the terminator, outSize - 1 would wrap to a huge value.
    if (outSize == 0) return;
    const DbSection pairs = DbSectionOf(DBS_TEXT_PAIRS);
    const size_t room = outSize - 1;
    size_t o = 0;
    for (size_t i = 0; in[i] != 0 && o < room; ++i) {
        const uint8_t b = in[i];
        int code = -1;
        // Bytes 1 to 31 give codes 0 to 30, and bytes 91 to 254 continue with 31 to 194. Bytes 32
        // to 90 and 255 are copied as they are.
        if (b >= 1 && b <= 31) code = b - 1;
        else if (b >= 91 && b <= 254) code = b - 60;
        if (code < 0) {
            out[o++] = static_cast<char>(b);
            continue;
        }
        // A code beyond the image's pair table expands to nothing.
        if (static_cast<uint32_t>(code) * 2 + 2 > pairs.length) continue;
        char pair[2];
        if (DbReadAt(pair, pairs.key + static_cast<uint32_t>(code) * 2, 2)) {
            out[o++] = pair[0];
            // When only one place is left, the second character of the pair is dropped so that the
            // terminator still fits.
            if (o < room) out[o++] = pair[1];
        }
    }
    out[o] = '\0';
}

int32_t DbStepIndex(DbIndexDesc* desc, const WaypointSummary*, int32_t forward, uint32_t n)
{
    const uint32_t offset = desc->currentSlot - desc->indexStart;
    // A cursor that is not on a 4-byte entry boundary is refused and left where it is.
    if (offset % 4 != 0) return 0;
    const int64_t entries = desc->indexLength / 4;
    int64_t e = static_cast<int64_t>(offset / 4) + (forward ? static_cast<int64_t>(n) : -static_cast<int64_t>(n));
    // Overshooting does not carry over: with 10 entries, 5 steps forward from entry 8 land on 0,
    // and 9 steps back land on 9. An empty index stays at its start.
    if (forward && e >= entries) e = 0;
    if (!forward && e < 0) e = entries > 0 ? entries - 1 : 0;
    desc->currentSlot = desc->indexStart + static_cast<uint32_t>(4 * e);
    return 1;
}
