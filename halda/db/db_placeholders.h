// Services the database start-up calls that other modules own: the user-waypoint store, the
// magnetic model and the shared-data service. db_placeholders.cpp holds stand-ins until those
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

// Shared-data service: registers items 7 and 8 (never stale) and publishes them.
void DbRegisterItems();
void DbPublishItems(const DbInfo& info, const DbSection& gridSection);
