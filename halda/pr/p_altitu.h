// The altitude process (task 37): every 200 ms it picks the unit's altitude source by priority
// (the simulated position's altitude, air data, the altitude encoder, the transponder), picks the
// altimeter setting by priority (the "BAROALT" input, serial or ARINC air data, the display link,
// the pilot's setting in SysModeData) and keeps it in step with a companion unit, derives heading,
// true airspeed and wind, and publishes AltitudeData (shared-data item 14) and NavData (item 13).
//
// Threads: everything runs on the process's own thread; the companion unit and the display link
// reach it only through shared data and signals. The two table functions are pure (any thread).
#pragma once

#include <cstdint>

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(altitu)

extern G2Process altituProc;

// The correction in feet that an altimeter setting (hundredths of inHg) adds to the pressure
// altitude, from the unit's eight-row table with its slopes beyond it (integer arithmetic).
int32_t BaroSettingToCorrection(int32_t setting);
// The altimeter setting (inHg) that turns the pressure altitude into the baro-corrected one.
float BaroCorrectionToSetting(float baroAltitude, float pressureAltitude);
