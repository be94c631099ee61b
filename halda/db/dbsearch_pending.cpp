// Stand-ins for the identifier search module (see dbsearch_pending.h). The symbol class is the
// database's table; the searches find nothing until the module lands.
#include "dbsearch_pending.h"

#include "le_bytes.h"

void WptSymbolClass(int32_t, int32_t, int16_t type, const DbKey* key, uint8_t* cls)
{
    // Starts zeroed, so bytes a read does not fill decode as clear flags.
    uint8_t word[4] = {};
    switch (type) {
    case 0:
    case DBR_USER: *cls = 8; return;
    case DBR_INTERSECTION:
        DbReadAt(word, *key + kDbIntFlagsOff, 2);
        *cls = (readLe16(word) & kDbIntFlagBit9) ? 10 : 11;
        return;
    case DBR_AIRPORT: *cls = 6; return;
    case DBR_VOR: {
        DbReadAt(word, *key + kDbVorFlagsOff, 2);
        const uint16_t flags = readLe16(word);
        // The symbol bit is tested first and wins even when the DME and colocated bits are also
        // set; those two count only together, so either one alone gives class 0.
        if (flags & kDbVorSymbolBit) *cls = 1;
        else if ((flags & kDbVorDme) && (flags & kDbVorColocated)) *cls = 3;
        else *cls = 0;
        return;
    }
    case DBR_NDB: *cls = 5; return;
    case DBR_STATION: {
        DbReadAt(word, *key + kDbStationFlagsOff, 4);
        const uint32_t flags = readLe32(word);
        // The order of the tests matters: flags 0xE match both this pair and 0x4 and give 255, 0x6
        // gives 2, and 0x8 alone falls through to 4.
        if ((flags & 0x8u) && (flags & 0x2u)) *cls = 255;
        else if (flags & 0x4u) *cls = 2;
        else *cls = 4;
        return;
    }
    // An unlisted type still gets a class, so the output is written on every path.
    default: *cls = 10; return;
    }
}

// Not found is told by the return value; region 255 and slot 0 only keep the outputs defined.
int32_t DbFindIdent(uint16_t, const char*, uint16_t, uint8_t, uint8_t* region, DbKey* slot)
{
    *region = 255;
    *slot = 0;
    return 0;
}
int32_t DbFindIdentAt(const char*, uint16_t, uint8_t, Semicircle, Semicircle) { return 0; }
int32_t DbFindIdentNear(const char*, uint16_t, Semicircle, Semicircle, DbKey* key)
{
    *key = 0;
    return 0;
}
int32_t DbSelectDuplicate(uint8_t, DbKey, WaypointSummary*) { return 0; }
void DbKeyText(const DbKey*, uint8_t, char* out, uint16_t* length, WaypointSummary*)
{
    out[0] = '\0';
    *length = 0;
}

void UserUnpk(const DbKey*, UserWaypointForm* form, int32_t)
{
    *form = UserWaypointForm{};
}
// Result 1 is the store-full code, so a caller takes its no-free-slot path and gets a zeroed form.
int32_t DbUserNewForm(UserWaypointForm* form)
{
    *form = UserWaypointForm{};
    return 1;
}
// Reports a full store as well, with a zero key, whatever the form or replace flag.
int32_t DbUserAdd(const UserWaypointForm*, DbKey* key, int32_t)
{
    *key = 0;
    return 1;
}
