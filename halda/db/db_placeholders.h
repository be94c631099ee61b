// Services the database start-up calls that other modules own: the user-waypoint store and the
// magnetic model. db_placeholders.cpp holds stand-ins until those
// modules are built (ARCHITECTURE.md, "Placeholders"); each owner replaces its stand-in.
#pragma once

#include <cstdint>

#include "db.h"

// User-waypoint store: loads the store and sets the user region's index length; the key of its
// identifier index (a RAM-area key, DbRamKey).
void DbUserLoad();
DbKey DbUserIndexKey();

// Magnetic model: loads the kind-30 section for a decimal year; the loaded flag.
int32_t MagVarLoadModel(double year);
