// The navigation database image format: section kinds, record types, sizes, offsets and bit
// fields, shared by the generator (tools/navdb) and the unit's readers (halda/db). The format
// is described in full, with every layout, in docs/navdb-format.md; this header holds the numbers
// only. All multi-byte values in the image are little-endian and unaligned; read them with
// le_bytes.h. Pure constants, no state.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- top level ------------------------------------------------------------------------------
// The root record at offset 0 and every section table entry are 9-byte DbSection records.
constexpr uint32_t kDbSectionSize = 9;
constexpr uint32_t kDbSectionKindOff = 0;     // byte: DbSectionKind
constexpr uint32_t kDbSectionKeyOff = 1;      // u32: content offset (kind 2: the stored CRC)
constexpr uint32_t kDbSectionLengthOff = 5;   // u32: content length in bytes
// The table is walked with a 16-bit counter: its length must stay below 65,536 bytes.
constexpr uint32_t kDbSectionTableLimit = 65536;

enum DbSectionKind : uint8_t {
    DBS_ROOT = 0,
    DBS_CRC = 2,
    DBS_REGION_MASK = 3,
    DBS_REGION_NAMES = 4,
    DBS_FORMAT_VERSION = 10,   // 3 bytes, copied and not read
    DBS_CYCLE = 11,            // 7 bytes: u32, u16, byte into DbInfo bytes 10, 14, 16
    DBS_SOURCE_SUM = 12,       // 4 bytes, copied and not read
    DBS_RECORD_COUNT = 13,     // 4 bytes, copied and not read
    DBS_TEXT_PAIRS = 20,
    DBS_REGION_CODES = 21,
    DBS_FREQ_REMARKS = 22,
    DBS_COMM_NAMES = 23,
    DBS_COMM_PLACES = 24,
    DBS_MAGVAR_MODEL = 30,
    DBS_GRID_ALT = 31,
    DBS_CELL_INDEX = 32,
    DBS_REGIONS = 40,
    DBS_AIRSPACES = 41,
};

constexpr uint32_t kDbFormatVersionSize = 3;
constexpr uint32_t kDbCycleSize = 7;
constexpr uint32_t kDbSourceSumSize = 4;
constexpr uint32_t kDbRecordCountSize = 4;

// Region names (kind 4): 16 entries of {u16 region bit, char name[24], NUL}.
constexpr uint32_t kDbRegionNameCount = 16;
constexpr uint32_t kDbRegionNameSize = 27;
constexpr uint32_t kDbRegionNameTextSize = 24;
constexpr uint32_t kDbRegionNamesSize = kDbRegionNameCount * kDbRegionNameSize;   // 432

// Region list (kind 40) entry: spare byte, 14-character name, n, n type bytes, m, m x {u32
// index length, u32 index offset}. At most 9 regions (the table holds 10 with the user region).
constexpr uint32_t kDbRegionListNameSize = 14;
constexpr uint32_t kDbMaxImageRegions = 9;
constexpr uint32_t kDbMaxRegions = 10;
constexpr uint32_t kDbMaxIndexes = 5;
constexpr uint32_t kDbRegionTagSize = 4;       // lower-case tag before the display name

// Identifier index key lengths (characters compared).
constexpr uint16_t kDbKeyLenShortIdent = 4;    // index 0 of types 2, 3, 4
constexpr uint16_t kDbKeyLenLongIdent = 6;     // index 0 of types 16 and 30
constexpr uint16_t kDbKeyLenIdent = 5;         // index 0 of every other type
constexpr uint16_t kDbKeyLenText = 16;         // indexes 1 (name) and 2 (city)

// ---- records ------------------------------------------------------------------------------------
enum DbRecordKind : uint16_t {
    DBR_END = 0,                      // ends a cell run
    DBR_INTERSECTION = 1,
    DBR_AIRPORT = 2,
    DBR_VOR = 3,
    DBR_NDB = 4,
    DBR_STATION = 5,
    DBR_AIRSPACE_CELL = 7,
    DBR_AIRWAY_DISPLAY = 8,           // u32 at byte 10: a waypoint whose airways the map shows
    DBR_COMM_B = 9,                   // ARTCC communication facility (CommUnpk)
    DBR_COMM_FSS = 10,                // FSS communication facility (CommUnpk)
    DBR_TERMINAL_INTERSECTION = 15,
    DBR_ALL_TYPES = 16,               // region type of the combined identifier index
    DBR_USER = 30,
    DBR_USER_FREE = 31,
};

// DbRecordHeader (10 bytes): u16 region mask, u16 type (bits 11-15) and length (bits 0-10),
// 24-bit latitude and longitude (semicircles / 256).
constexpr uint32_t kDbHeaderSize = 10;
constexpr uint32_t kDbHeaderMaskOff = 0;
constexpr uint32_t kDbHeaderTypeLenOff = 2;
constexpr uint32_t kDbHeaderLatOff = 4;
constexpr uint32_t kDbHeaderLonOff = 7;
constexpr uint16_t kDbHeaderLengthMask = 0x07FF;
constexpr uint32_t kDbMaxRecordLength = 2047;
constexpr int kDbHeaderTypeShift = 11;
constexpr uint32_t kDbPointSize = 6;           // bare 24-bit latitude, 24-bit longitude

// Cells of the nearest search: 2^24 semicircles square; runs end before key 0xFFFFFF.
constexpr int kDbCellShift = 24;
constexpr uint32_t kDbRunKeyLimit = 0xFFFFFF;
constexpr uint32_t kDbCellEntrySize = 6;       // i8 lat cell, i8 lon cell, u32 first record key

// Intersection (types 1, 15).
constexpr uint32_t kDbIntIdentOff = 10;
constexpr uint32_t kDbIntIdentSize = 5;
constexpr uint32_t kDbIntFlagsOff = 15;        // u16: bits 0-8 region code, bit 9 flag
constexpr uint32_t kDbIntFixedSize = 7;        // after the header
constexpr uint16_t kDbIntFlagBit9 = 0x0200;

// Region code: 9-bit index into kind 21, 6 characters each.
constexpr uint16_t kDbRegionCodeMask = 0x01FF;
constexpr uint32_t kDbRegionCodeSize = 6;

// Airport (type 2).
constexpr uint32_t kDbAptIdentOff = 10;
constexpr uint32_t kDbAptIdentSize = 4;
constexpr uint32_t kDbAptDirKeyOff = 14;
constexpr uint32_t kDbAptLengthsOff = 18;      // bits 0-3 name length, 4-7 city length
constexpr uint32_t kDbAptNameOff = 19;
constexpr uint8_t kDbCityMark = 0xFF;          // in an airport name: the city goes here
constexpr uint32_t kDbAptMaxStoredText = 15;

// Airport sub-record directory: count, then {kind byte, u32 key}.
constexpr uint32_t kDbDirEntrySize = 5;
enum DbAirportSubrecord : uint8_t {
    DBA_FACTS = 1,
    DBA_FREQUENCIES = 2,
    DBA_RUNWAYS = 3,
    DBA_DEPARTURES = 4,
    DBA_ARRIVALS = 5,
    DBA_APPROACHES = 6,
};
constexpr uint32_t kDbMaxDirEntries = 16;      // larger counts make the airport unreadable

// Facts (6 bytes): u16 flags (region code 0-8, public 9, military 10, beacon 11, fuel 12-13),
// i16 elevation, u16 variation (kind bits 4-5: 1 W, 2 E, 3 true; tenths in bits 6-15).
constexpr uint32_t kDbFactsSize = 6;
constexpr uint16_t kDbFactsPublic = 0x0200;
constexpr uint16_t kDbFactsMilitary = 0x0400;
constexpr uint16_t kDbFactsBeacon = 0x0800;
constexpr int kDbFactsFuelShift = 12;
constexpr int kDbVarKindShift = 4;
constexpr int kDbVarTenthsShift = 6;

// Runways (kind 3): byte bits 0-3 count, bits 4-7 base entry size; per runway the base, the end
// points when flagged, then the runway-end keys.
constexpr uint32_t kDbMaxRunways = 15;
constexpr uint32_t kDbRunwayBaseSize = 5;
constexpr uint32_t kDbRunwayEndPointsSize = 12;
constexpr uint32_t kDbMaxRunwayEnds = 3;       // per end (two bits)
constexpr uint16_t kDbRwyWidthMask = 0x007F;   // u16 at 1: width in tens of feet
constexpr int kDbRwyNumberShift = 7;           // bits 7-12
constexpr int kDbRwyDesignatorShift = 13;      // bits 13-15
constexpr uint8_t kDbRwyEndPoints = 0x80;      // byte 3 bit 7
constexpr uint8_t kDbRwyLightA = 0x02;         // byte 4: bit 1 or 3 lighted
constexpr uint8_t kDbRwyLightB = 0x08;
constexpr uint8_t kDbRwySecondNumbered = 0x01; // byte 4 bit 0: the second end has its own number
constexpr uint32_t kDbRunwayEndSize = 30;
constexpr uint32_t kDbRwyEndIlsOff = 4;        // u32: ILS category 0-1, variation 2-13, loc freq 24-31

// Frequencies (kind 2): count, entry size, entries of which 7 bytes are read.
constexpr uint32_t kDbFreqEntrySize = 7;
constexpr uint32_t kDbMaxFrequencies = 60;     // AirportDetail capacity; more is unreadable
constexpr uint16_t kDbFreqRemarkMask = 0x3FFF;

// Frequency codes: navigation code c < 200: (10800 + 5c) / 100 MHz; communication code c >= 200:
// (118000 + 5 (c - 200)) / 1000 MHz.
constexpr uint32_t kDbCommCodeBase = 200;

// Bits 0-12 that the VOR flags and the NDB word share: region code 0-8, voice 9, class 10-11,
// TWEB 12.
constexpr uint16_t kDbNavaidVoice = 0x0200;
constexpr int kDbNavaidClassShift = 10;
constexpr uint16_t kDbNavaidTweb = 0x1000;

// VOR (type 3).
constexpr uint32_t kDbVorIdentOff = 10;
constexpr uint32_t kDbVorFlagsOff = 14;        // u16: region 0-8, voice 9, class 10-11, TWEB 12, DME 13, 14 symbol, colocated 15
constexpr uint32_t kDbVorDeclOff = 16;         // u16: kind 4-5 (0 N, 1 W, 2 E, 3 T), tenths 6-15
constexpr uint32_t kDbVorFreqOff = 18;         // u16: frequency 0-7, name length 12-15
constexpr uint32_t kDbVorNameOff = 20;
constexpr uint32_t kDbVorFixedSize = 10;
constexpr uint16_t kDbVorDme = 0x2000;
constexpr uint16_t kDbVorSymbolBit = 0x4000;
constexpr uint16_t kDbVorColocated = 0x8000;

// NDB (type 4).
constexpr uint32_t kDbNdbIdentOff = 10;
constexpr uint32_t kDbNdbWordOff = 14;         // u32: region 0-8, voice 9, class 10-11, TWEB 12, freq 14-27, name length 28-31
constexpr uint32_t kDbNdbNameOff = 18;
constexpr uint32_t kDbNdbFixedSize = 8;
constexpr uint32_t kDbNdbFreqBase = 1500;      // (f + 1500) / 10 kHz

// Station (type 5): identifier, u32 flags: bit 0 no distance without identifier, bits 1-3 map
// class, bits 20-27 frequency code.
constexpr uint32_t kDbStationIdentOff = 10;
constexpr uint32_t kDbStationFlagsOff = 14;
constexpr uint32_t kDbStationSize = 18;

// Airway display pointer (type 8): u32 waypoint key at 10.
constexpr uint32_t kDbAirwayDisplaySize = 14;

// Communication facility (types 9, 10): u32 names and count, then count x u16 (bits 4-15 code).
constexpr uint32_t kDbCommWordOff = 10;
constexpr uint32_t kDbCommFreqOff = 14;
constexpr uint32_t kDbMaxCommFreqs = 31;
constexpr uint32_t kDbMaxCommNameIndex = 0x3FFF;
constexpr uint32_t kDbMaxCommPlaceIndex = 0x1FFF;

// Airway reference tail: count byte, count u32 references; read only when 0 < length < 202.
constexpr uint32_t kDbMaxTailLength = 201;
constexpr uint32_t kDbMaxAirwayRefs = 50;

// Airspace record (no header): u32 (vertex count 0-11, class 12-15, stored name length - 1 in
// 16-19, ceiling 22-31), u16 (floor 0-9, ceiling kind 10-12, floor kind 13-15), bounding box as
// four 24-bit values at 6, 9, 12, 15 (min lat, min lon, max lat, max lon), name at 18, shape at
// 18 + name length: circle 8 bytes, polygon vertex count x 6 bytes.
constexpr uint32_t kDbAirspaceHeaderSize = 18;
constexpr uint32_t kDbAirspaceBoxOff = 6;
constexpr uint32_t kDbAirspaceNameOff = 18;
constexpr uint32_t kDbAirspaceCircleSize = 8;
constexpr uint32_t kDbAirspaceMaxVertices = 0xFFF;
constexpr uint32_t kDbAirspaceMaxName = 16;
constexpr uint32_t kDbAirspaceMaxLimit = 0x3FF;   // hundreds of feet (10 bits)
constexpr uint32_t kDbAirspaceMaxRadius = 0xFFF;  // tenths of NM (12 bits)
enum DbAirspaceLimitKind : uint8_t {
    DBL_AGL = 0, DBL_MSL = 1, DBL_UNL = 2, DBL_SFC = 3, DBL_FL = 4, DBL_UNK = 5, DBL_NTM = 6,
};

// Airway point record: u16 (altitude layout 0-3, point kind 4-5, direction 7-8), u16 (class
// 0-1, leg length in NM 2-15), u32 waypoint key, 5-character airway name at 8; layout 1 keeps the
// altitude word at 13; every other layout at 16 (layouts 3 and 4 keep a course word at 13 for
// point kind 1 and at 20 for point kind 2).
constexpr uint32_t kDbAwyPointSize = 22;       // as this generator writes them (layout 3)
constexpr uint32_t kDbAwyWaypointOff = 4;
constexpr uint32_t kDbAwyNameOff = 8;
constexpr uint32_t kDbAwyNameSize = 5;
constexpr uint32_t kDbAwyAltWordLayout1 = 13;
constexpr uint32_t kDbAwyAltWordOther = 16;
constexpr uint32_t kDbAwyCourseKind1 = 13;
constexpr uint32_t kDbAwyCourseKind2 = 20;
enum DbAirwayPointKind : uint8_t { DBP_HIDDEN = 0, DBP_FIRST = 1, DBP_INNER = 2, DBP_LAST = 3 };

// Procedure leg record: u16 presence word P (path terminator 0-4, presence bits 5-14), then the
// optional fields in their order (docs/navdb-format.md). D2 (P bit 6) bit 2 ends a chain.
constexpr uint16_t kDbLegHasD1 = 1u << 5;
constexpr uint16_t kDbLegHasD2 = 1u << 6;
constexpr uint16_t kDbLegHasD3 = 1u << 7;
constexpr uint16_t kDbLegHasFix = 1u << 8;
constexpr uint16_t kDbLegHasAlt1 = 1u << 9;
constexpr uint16_t kDbLegHasSkip = 1u << 10;
constexpr uint16_t kDbLegHasLength = 1u << 11;
constexpr uint16_t kDbLegHasCourse = 1u << 12;
constexpr uint16_t kDbLegHasDmeDist = 1u << 13;
constexpr uint16_t kDbLegHasRadial = 1u << 14;
constexpr uint8_t kDbLegLast = 1u << 2;        // in D2

// Magnetic model section (kind 30), read by the variation model (magvar.cpp) and written by the
// encoder (magvar_section.h). Content (little-endian, doubles IEEE 754 64-bit):
//   0   u8      degree of the main-field set
//   1   u8      degree of the annual-rate set
//   2   f64     epoch of the model, decimal year
//   10  16      not read (the encoder writes the model's name, NUL-padded)
//   26  u8      number of coefficient records
//   27  34 each coefficient records in the order n = 1, 2, ...; m = 0 .. n within each n
// Coefficient record:
//   0 u8 order m, 1 u8 degree n, 2 f64 g, 10 f64 h (nT), 18 f64 rate of g, 26 f64 rate of h (nT/yr)
constexpr size_t kMagSecMainDegree = 0;
constexpr size_t kMagSecRateDegree = 1;
constexpr size_t kMagSecEpoch = 2;
constexpr size_t kMagSecName = 10;
constexpr size_t kMagSecNameSize = 16;
constexpr size_t kMagSecRecordCount = 26;
constexpr size_t kMagSecRecords = 27;

constexpr size_t kMagRecOrder = 0;
constexpr size_t kMagRecDegree = 1;
constexpr size_t kMagRecG = 2;
constexpr size_t kMagRecH = 10;
constexpr size_t kMagRecGRate = 18;
constexpr size_t kMagRecHRate = 26;
constexpr size_t kMagRecSize = 34;

// The largest degree the coefficient arrays hold, their size (indexes 1 .. 12 * 14 = 168 used),
// and the longest section that is loaded.
constexpr int kMagMaxDegree = 12;
constexpr size_t kMagCoeffCapacity = 171;
constexpr size_t kMagSecMaxLength = 3427;

static_assert(kMagSecRecords == kMagSecRecordCount + 1);
static_assert(kMagRecHRate + 8 == kMagRecSize);
// A degree-12 model: 90 records in 3087 bytes.
static_assert(kMagSecRecords + 90 * kMagRecSize == 3087);
static_assert(kMagSecRecords + 90 * kMagRecSize <= kMagSecMaxLength);

// The same numbers under the database's names.
constexpr uint32_t kDbModelHeaderSize = kMagSecRecords;
constexpr uint32_t kDbModelRecordSize = kMagRecSize;
constexpr uint32_t kDbModelMaxDegree = kMagMaxDegree;
constexpr uint32_t kDbModelMaxLength = kMagSecMaxLength;
constexpr uint32_t kDbModelNameOff = kMagSecName;       // 16 bytes, not read: the model's name
constexpr uint32_t kDbModelCountOff = kMagSecRecordCount;

// Grid altitude rows (kind 31): i8 latitude degree, byte (band 0-3 signed, bit 4 last row),
// byte (first longitude degree in the band in bits 3-7), one byte per degree (hundreds of feet).
constexpr uint32_t kDbGridRowHeader = 3;
constexpr uint32_t kDbGridLastRowSize = 33;
constexpr uint8_t kDbGridLastRow = 0x10;

// ---- the header file ".dat" ----------------------------------------------------------------------
constexpr uint32_t kDbDatBytes = 32;
constexpr uint32_t kDbDatFirstStartOff = 4;
constexpr uint32_t kDbDatFirstEndOff = 8;
constexpr uint32_t kDbDatSecondStartOff = 20;
constexpr uint32_t kDbDatSecondEndOff = 24;
constexpr uint16_t kDbDatNoSecondCycle = 1960;

// ---- keys --------------------------------------------------------------------------------------
// Image keys are offsets below kDbRamKeyBase; keys from kDbRamKeyBase on name bytes of the RAM
// area that the user-waypoint store registers, so one read reaches both and they never collide.
constexpr uint32_t kDbRamKeyBase = 0xF0000000u;
constexpr uint32_t kDbMaxImageSize = kDbRamKeyBase;
