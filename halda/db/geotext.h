// Latitude and longitude texts: the fixed-width forms in which positions are shown and edited
// (waypoint information, identifier entry, user-waypoint forms), and their reading back.
//
//   latitude  " 45@30.25N"   blank, 2 digits of degrees, '@', minutes, '.', hundredths, N or S
//   longitude "007@05.50W"   3 digits of degrees, '@', minutes, '.', hundredths, E or W
//
// Pure functions, no state; any thread.
#pragma once

#include <cstddef>

#include "geo_types.h"

// Both texts: 10 characters and a NUL.
constexpr size_t kGeoTextSize = 11;

// Writes the two texts of a position. Hundredths of a minute are rounded, carrying into minutes
// and degrees (never "60" minutes or "100" hundredths).
void GeoPosToText(Semicircle lat, Semicircle lon, char latText[kGeoTextSize],
                  char lonText[kGeoTextSize]);

// Reads two texts back. Whatever they hold yields a value: each field is read like atoi (blanks
// and '_' placeholders read as 0), 'S' and 'W' negate, and the low 8 bits are cleared (the
// database's 24-bit resolution). Reading stops at a NUL or after 10 characters.
void GeoTextToPos(const char* latText, const char* lonText, Semicircle& lat, Semicircle& lon);
