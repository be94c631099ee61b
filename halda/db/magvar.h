// Magnetic variation: the variation at a position in whole degrees, west positive, from the
// declination stored with a VOR, from a spherical-harmonic model of the earth's main field (the
// World Magnetic Model's synthesis, loaded from database section 30), or from the pilot's manual
// setting; and the whole-degree course conversions between magnetic and true.
//
// Threads: the model is loaded once at start-up on the sequencer thread (DbOpen) before any
// process asks for variation; afterwards every process thread reads it without a lock (the loaded
// flag is published with release/acquire ordering). MagVarGet is re-entrant.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geo_types.h"

// MagVarGet's status: the source, and bit 31 for a true-north reference (callers then show
// bearings as true, "@T", rather than magnetic).
constexpr int32_t MAGVAR_NONE = 0;
constexpr int32_t MAGVAR_MODEL = 1;
constexpr int32_t MAGVAR_MANUAL = 2;
constexpr int32_t MAGVAR_VOR = 3;
constexpr int32_t MAGVAR_TRUE_NORTH = static_cast<int32_t>(0x80000000u);
constexpr int32_t MAGVAR_MANUAL_ZERO = MAGVAR_TRUE_NORTH | MAGVAR_MANUAL;   // 0x80000002
constexpr int32_t MAGVAR_VOR_TRUE = MAGVAR_TRUE_NORTH | MAGVAR_VOR;         // 0x80000003

// The database's side of the variation, installed at start-up by the database (a narrow seam so
// that the variation needs no record decoder). Until it is installed no key is a VOR record.
struct MagVarSources {
    // True when `key` names a VOR record (record type 3); then fills its declination text
    // (tenths of a degree as "%4.1f", NUL-terminated within textSize) and its declination letter
    // ('E', 'W', anything else for a true-north aligned station).
    bool (*readVorDeclination)(uint32_t key, char* text, size_t textSize, char* letter) = nullptr;
};
void MagVarSetSources(const MagVarSources& sources);

// The system mode's variation mode and manual variation (SysModeGetMagVar), installed by the
// system mode record when it is initialised (SysModeInit): the record lives above the geodesy.
// Until then both read 0, as the record's accessor answers before its initialisation.
using MagVarModeSource = void (*)(uint8_t* mode, int16_t* variation);
void MagVarSetModeSource(MagVarModeSource source);

// ---- the model ------------------------------------------------------------------------------------
// Loads the model from the content of database section 30 (layout in db_format.h) for a
// decimal year. DbOpen passes the mapped section of a valid database (an empty span otherwise).
// Fails (leaving the model as it was) on an empty, short, oversized (> 3427 bytes) or malformed
// section: no records, a degree above 12, a record out of order, a non-finite number. Returns the
// loaded flag after the attempt (1 loaded).
int32_t MagVarLoadModel(const uint8_t* section, size_t length, double year);
// The same for the current decimal year of the executive clock: what DbOpen calls.
int32_t MagVarLoadModelNow(const uint8_t* section, size_t length);
// The current date of the executive clock as a decimal year (2025.5 is about July 2nd, 2025).
double MagVarDecimalYear();
int32_t MagVarModelLoaded();
int32_t MagVarModelDegree();
// Forgets the model (power-off of the simulator and tests).
void MagVarUnloadModel();

// Reads one coefficient pair of every record into a set: which 1 = g and h, 0 = their rates;
// destination 1 = main-field set, 2 = rate set. 1 when every record was in place (n and m as
// expected) and within the stated count, else 0.
int32_t MagVarReadCoeffs(int32_t which, int32_t degree, int32_t destination, const uint8_t* section,
                         size_t length);
// Fills the time-adjusted set for `year` from the main-field and rate sets; returns the model
// degree (the larger of the two).
int32_t MagVarSetEpoch(double year, double epoch, int32_t mainDegree, int32_t rateDegree);

// Field record of the synthesis: declination (radians, east positive), total intensity, horizontal
// intensity, inclination (radians), north, east and down components (nT).
struct MagVarField {
    double declination = 0.0;
    double total = 0.0;
    double horizontal = 0.0;
    double inclination = 0.0;
    double north = 0.0;
    double east = 0.0;
    double down = 0.0;
};
// Marks a declination or inclination that the field leaves undetermined.
constexpr double kMagVarUndetermined = 999.0;

// X, Y, Z at a geodetic position (degrees) and elevation (km) from the time-adjusted set.
void MagVarSynth(double latitude, double longitude, double elevation, int32_t degree,
                 MagVarField& field);
// H, F, I and D from X, Y, Z.
void MagVarDeclination(MagVarField& field);
// Half away from zero upward: ceiling when the fraction is at least 0.5, else floor.
double MagVarRound(double value);

// ---- variation and courses -----------------------------------------------------------------------
// The variation at a position (whole degrees, west positive). `key` points at a database key or
// is null; mode 1 follows the system's variation mode, mode 0 takes the model whenever loaded.
// Returns one of the MAGVAR_ statuses.
int32_t MagVarGet(Semicircle lat, Semicircle lon, const uint32_t* key, int32_t mode,
                  int16_t& variation);
// Whole-degree courses, 0..359, with MagVarGet's status (mode 1).
int32_t MagToTrue(Semicircle lat, Semicircle lon, const uint32_t* key, int16_t magnetic,
                  int16_t& trueCourse);
int32_t TrueToMag(Semicircle lat, Semicircle lon, const uint32_t* key, int16_t trueCourse,
                  int16_t& magnetic);
