// The nearest search over the database's latitude/longitude grid. Only its start-up is built yet;
// the searches come with the navigation database.
//
// Threads: DbNearInit runs once on the main initialisation's thread before any process. State:
// the module's GPS record copy (destination 26) and the lock "NrstSem" of the high-latitude
// search's cell list.
#pragma once

// Subscribes destination 26 to CDTS_GPS and creates "NrstSem" (count 1).
void DbNearInit();
