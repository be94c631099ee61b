// Services the database start-up calls that other modules own: the user-waypoint store.
// db_placeholders.cpp holds stand-ins until that module is built (ARCHITECTURE.md,
// "Placeholders"); its owner replaces them.
#pragma once

#include "db.h"

// User-waypoint store: loads the store and sets the user region's index length; the key of its
// identifier index (a RAM-area key, DbRamKey).
void DbUserLoad();
DbKey DbUserIndexKey();

