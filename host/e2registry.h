// The registry backing of the settings store: each settings item is kept as one or more values
// of the section "Settings" in the application's settings file, VEMAR/QORSimulator.ini in the
// user's configuration directory (INI format, so a user can read and edit it; no other file is
// read). Numbers are 32-bit values, two items are strings, the map setups (item 38), the trip of the
// timers page (item 47), the system mode (item 50) and the runway limits (item 51) are one value
// per field; items without a value
// get fixed contents on load and are never saved.
//
// A value that is missing, empty or not a number loads as that value's default, so a damaged
// file never stops the unit. Loading never fails; a save fails (status 1) only when the settings
// file cannot be written. A settings file that is not a regular file (a FIFO, a device, a
// directory under its name) or is larger than kSettingsFileMaxBytes is never opened: every value
// loads as its default, every save fails, and one line on standard error (once per file and run)
// names the file and why.
//
// Threads: called by the settings store with its lock "E2DATA" held, on whichever thread uses the
// store. Every call opens its own QSettings object and closes it before returning (QSettings
// objects are not shared between threads; Qt's file cache is).
#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

#include "E2Prom.h"

class QSettings;

inline constexpr char kSettingsOrganisation[] = "VEMAR";
inline constexpr char kSettingsApplication[] = "QORSimulator";
inline constexpr char kSettingsGroup[] = "Settings";

// The largest settings file read. The unit writes a few kilobytes; a file far beyond that was
// not written by it, and reading it whole would hold the power-on.
inline constexpr qint64 kSettingsFileMaxBytes = qint64{1} << 20;

// The settings file: VEMAR/QORSimulator.ini in the user's configuration directory
// ($XDG_CONFIG_HOME, by default ~/.config).
QString simulatorSettingsPath();

// The simulator's settings file, opened on the group "Settings": the settings items kept here and
// the window's own values (the output ports, qorapp.h) share it. When it is not a regular file or
// is over kSettingsFileMaxBytes, an object that reads nothing and cannot be written.
std::unique_ptr<QSettings> openSimulatorSettings();

class RegistrySettingsBacking : public E2PromBacking {
public:
    int32_t loadItem(int32_t n, uint8_t* cache, uint16_t size) override;
    int32_t saveItem(int32_t n, const uint8_t* bytes, uint16_t size) override;
};

// The backing the window and the headless runner install with E2PromSetBacking before power-on.
RegistrySettingsBacking& registrySettingsBacking();
