// Services the database start-up calls that other modules own: the user-waypoint store and the
// magnetic model. db_placeholders.cpp holds stand-ins until those
// modules are built (ARCHITECTURE.md, "Placeholders"); each owner replaces its stand-in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "db.h"

// User-waypoint store: loads the store and sets the user region's index length; the key of its
// identifier index (a RAM-area key, DbRamKey).
void DbUserLoad();
DbKey DbUserIndexKey();

// Magnetic model: loads the kind-30 section content (nullptr/0: none) for the present date of the
// executive clock; the loaded flag. The variation module (magvar.h) declares it when it is built.
#if __has_include("magvar.h")
#include "magvar.h"
#define DB_HAVE_MAGVAR 1
#else
int32_t MagVarLoadModelNow(const uint8_t* section, size_t length);
#endif
