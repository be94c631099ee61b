// Record decoders of the navigation database: intersections, airports with their facts, runways
// and frequencies, VORs, NDBs, communication facilities, airspaces, procedure legs and airway
// altitude texts. Each turns one packed record of the image (docs/navdb-format.md) into a fixed,
// text-ready record. Decoders read only through DbRead/DbReadAt, so a damaged record yields
// placeholders or empty counts, never a read outside the image.
//
// Called by page and service threads. Module state: the three registered text tables (kinds 22,
// 23, 24), written once by DbOpen before any reader runs.
#pragma once

#include <cstdint>

#include "db.h"

struct QOR_PACKED IntersectionInfo {
    uint32_t airwayRefsPresent;
    uint32_t flagBit9;
    int32_t lat;
    int32_t lon;
    char ident[7];
    char regionCode[7];
};

struct QOR_PACKED AirportFacts {
    uint16_t flags;
    int16_t elevation;
    uint16_t variation;
};
static_assert(sizeof(AirportFacts) == kDbFactsSize);

constexpr uint32_t kAptUnpacked = 0xC0000000u;
constexpr uint32_t kAptPartFacts = 0x20000000u;
constexpr uint32_t kAptPartRunways = 0x10000000u;
constexpr uint32_t kAptPartRunwayEnds = 0x08000000u;
constexpr uint32_t kAptPartFrequencies = 0x04000000u;
constexpr uint32_t kAptPartsAll = 0xFF800000u;

struct QOR_PACKED AirportInfo {
    uint32_t unpackedParts;
    char ident[7];
    char name[17];
    char city[17];
    char regionCode[8];
    int32_t lat;
    int32_t lon;
    uint8_t rawHeader[kDbHeaderSize];
    char rawIdent[4];
    uint32_t directoryKey;
    uint8_t nameLengths;
    uint8_t directoryCount;
    uint8_t directory[kDbMaxDirEntries][kDbDirEntrySize];
};

struct QOR_PACKED RunwayEntry {
    uint8_t base[kDbRunwayBaseSize];
    uint8_t ends[kDbRunwayEndPointsSize];
    uint32_t firstKeys[kDbMaxRunwayEnds];
    uint32_t secondKeys[kDbMaxRunwayEnds];
};
static_assert(sizeof(RunwayEntry) == 41);

struct QOR_PACKED AirportDetail {
    AirportFacts facts;
    uint8_t firstEnd[kDbMaxRunways][kDbMaxRunwayEnds][kDbRunwayEndSize];
    uint8_t secondEnd[kDbMaxRunways][kDbMaxRunwayEnds][kDbRunwayEndSize];
    uint8_t runwayCountSize;
    RunwayEntry runways[kDbMaxRunways];
    uint8_t frequencyCount;
    uint8_t frequencySize;
    uint8_t frequencies[kDbMaxFrequencies][kDbFreqEntrySize];
};
static_assert(sizeof(AirportDetail) == 3744);

struct AirportFactsText {
    char elevation[16];
    char use[9];
    char fuel[10];
    char beacon[11];
    char variation[8];
};

struct RunwayTexts {
    char number[8];
    char reciprocal[4];
    char lighting[8];
    char length[8];
    char surface[5];
    char ils[2 * kDbMaxRunwayEnds][12];   // first end's records, then the second end's
};

struct QOR_PACKED FrequencyInfo {
    char use[5];
    char frequency[8];
    uint16_t sector1;
    uint16_t sector2;
    uint16_t remark;
    char lines[4][20];
};
static_assert(sizeof(FrequencyInfo) == 99);

struct QOR_PACKED VorInfo {
    uint32_t airwayRefsPresent;
    int32_t lat;
    int32_t lon;
    char ident[7];
    char name[17];
    char frequency[7];
    char regionCode[7];
    char vorClass[5];
    char dme[4];
    char voice[6];
    char tweb[5];
    char spare[4];
    char colocation[13];
    char declination[6];
    char declinationKind[2];
};

struct QOR_PACKED NdbInfo {
    uint32_t airwayRefsPresent;
    int32_t lat;
    int32_t lon;
    char ident[7];
    char name[17];
    char frequency[7];
    char regionCode[7];
    char ndbClass[5];
    char voice[6];
    char tweb[5];
};

struct QOR_PACKED CommFacilityInfo {
    int32_t lat;
    int32_t lon;
    char name[31];
    char place[31];
    uint32_t frequencyCount;
    char frequencies[kDbMaxCommFreqs][8];
};

struct QOR_PACKED AirspaceInfo {
    char airspaceClass[9];
    char ceiling[10];
    char floor[10];
    char name[17];
};
static_assert(sizeof(AirspaceInfo) == 46);

// The names the nearest lists and the information page give the same three records.
using IntInfo = IntersectionInfo;
using CommInfo = CommFacilityInfo;
using AirspaceText = AirspaceInfo;

struct QOR_PACKED ProcLegRecord {
    uint32_t key;
    uint16_t presence;
    uint8_t x;
    uint8_t a;
    uint8_t b;
    uint32_t field8;
    uint16_t field9;
    uint16_t field10;
    uint16_t field11;
    uint16_t field12;
    uint16_t field13;
    uint16_t field14;
    uint32_t fieldX3;
    uint32_t fieldA0;
    uint16_t fieldA1;
    uint16_t fieldA4;
    uint8_t fieldA5;
    uint8_t fieldA6;
    uint32_t fieldA7;
    uint8_t fieldB0;
    uint8_t fieldB1;
    uint16_t fieldB2;
};
static_assert(sizeof(ProcLegRecord) == 47);

// A chain longer than the navigation plan's 160 legs cannot be flown; the list stops there.
constexpr uint32_t kProcLegCapacity = 160;
struct ProcLegList {
    uint16_t groupCount;
    uint16_t groupLegs[3];
    ProcLegRecord legs[kProcLegCapacity];
};

void IntUnpk(const DbKey* key, IntersectionInfo* info, int32_t wantAirwayRefs);
void AptUnpk(const DbKey* key, AirportInfo* info);
// AptUnpk without the name and city texts (left as they were): the header part, identifier and
// directory, all that AptFindSubrecord and AptUnpkDetail read (the nearest search's runway filter).
void AptUnpkDirectory(const DbKey* key, AirportInfo* info);
uint32_t AptFindSubrecord(const AirportInfo* info, uint8_t kind);
void AptUnpkFacts(AirportInfo* info, AirportFacts* facts);
void AptUnpkDetail(const AirportInfo* info, AirportDetail* detail, uint32_t parts);
void AptFactsText(AirportFactsText* out, const AirportFacts* facts);
void RwyText(const AirportDetail* detail, uint8_t index, RunwayTexts* out);
void FreqUnpk(const AirportDetail* detail, uint8_t index, FrequencyInfo* out);
void VorUnpk(const DbKey* key, VorInfo* info, int32_t wantAirwayRefs);
void NdbUnpk(const DbKey* key, NdbInfo* info, int32_t wantAirwayRefs);
void CommUnpk(const DbKey* key, CommFacilityInfo* info);
void AspUnpk(const DbKey* key, AirspaceInfo* info);
void ProcLegUnpk(DbKey first, ProcLegList* list, int32_t startNewList);
// The altitude text of an airway altitude word into `out` (outSize bytes; 8 hold every text).
void DbAltitudeText(char* out, size_t outSize, const uint16_t* word);
void DbSetFreqRemarkTable(uint16_t count, DbKey table);
void DbSetCommNameTable(uint16_t count, DbKey table);
void DbSetCommPlaceTable(uint16_t count, DbKey table);

// Region code text (6 characters and NUL) of a 9-bit region code; blanks beyond the table.
void DbRegionCodeText(uint16_t code, char out[7]);
// Text number k (1-based) of a registered text table (22, 23, 24), expanded and cut at `max`
// characters; 0 when k is 0 or beyond the table (out is then empty).
int32_t DbTableText(uint8_t kind, uint32_t k, char* out, size_t max);
