// The registry backing of the settings store: each settings item is kept as one or more values
// of the section "Settings" in the application's settings (organisation "VEMAR", application
// "QORSimulator", INI format in the user's configuration directory, so a user can read and edit
// it). Numbers are 32-bit values, two items are strings, the map setups (item 38), the trip of the
// timers page (item 47), the system mode (item 50) and the runway limits (item 51) are one value
// per field; items without a value
// get fixed contents on load and are never saved.
//
// A value that is missing, empty or not a number loads as that value's default, so a damaged
// file never stops the unit. Loading never fails; a save fails (status 1) only when the settings
// file cannot be written. A settings file that is not a regular file (a FIFO, a device, a
// directory under its name, or under the organisation's file "VEMAR.ini") is never opened: every
// value loads as its default and every save fails.
//
// Threads: called by the settings store with its lock "E2DATA" held, on whichever thread uses the
// store. Every call opens its own QSettings object and closes it before returning (QSettings
// objects are not shared between threads; Qt's file cache is).
#pragma once

#include <memory>

#include "E2Prom.h"

class QSettings;

inline constexpr char kSettingsOrganisation[] = "VEMAR";
inline constexpr char kSettingsApplication[] = "QORSimulator";
inline constexpr char kSettingsGroup[] = "Settings";

// The simulator's settings file, opened on the group "Settings": the settings items kept here and
// the window's own values (the output ports, qorapp.h) share it. When it, or the organisation's
// file, is not a regular file, an object that reads nothing and cannot be written.
std::unique_ptr<QSettings> openSimulatorSettings();

class RegistrySettingsBacking : public E2PromBacking {
public:
    int32_t loadItem(int32_t n, uint8_t* cache, uint16_t size) override;
    int32_t saveItem(int32_t n, const uint8_t* bytes, uint16_t size) override;
};

// The backing the window and the headless runner install with E2PromSetBacking before power-on.
RegistrySettingsBacking& registrySettingsBacking();
