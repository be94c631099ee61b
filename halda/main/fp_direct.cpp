// Direct-to and course legs of the flight-plan manager (see fp.h).
#include "fp.h"

void ReattachDirectTarget(FlightRecord* f) { (void)f; }
