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
// directory under its name), is larger than kSettingsFileMaxBytes or cannot be read (no permission
// for it or a folder on its way, a link loop) is never read nor saved over: every value loads as
// its default, every save fails, and one line on standard error (once per file and run) names the
// file and why. A missing file loads as defaults, and the first save makes it.
//
// The file is read through the one descriptor that was checked (readHostFile) and saved without a
// lock file and without waiting: the new contents go to a new file beside it that is renamed over
// it (a symbolic link is followed, and the file it points to is replaced; the link stays).
// QSettings stays the INI codec, but only on private copies in a private folder of the process,
// so that the file keeps exactly the form QSettings gives it, while nothing else in the user's
// folder (no lock file, no organisation's file) is ever looked at.
//
// Threads: called by the settings store with its lock "E2DATA" held, on whichever thread uses the
// store; the window's port numbers are read and written on the GUI thread. Every SimulatorSettings
// is used by one thread. A save (commit) reads the file again, puts its changes in and replaces the
// file under one mutex of the process (inside "E2DATA", nothing but the refusal note inside it), so
// that saves from two threads never lose each other's values.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantHash>
#include <QtGlobal>

#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// The group "Settings" of the simulator's settings file as it was at the first value read: the
// settings items kept here and the window's own values (the output ports, qorapp.h) share it.
// setValue keeps a change in the object (value() returns it); commit() saves the changes, and
// nothing is saved without it. When the file is refused (see above), an object that reads nothing
// and whose commit fails.
class SimulatorSettings {
public:
    SimulatorSettings();
    ~SimulatorSettings();
    SimulatorSettings(const SimulatorSettings&) = delete;
    SimulatorSettings& operator=(const SimulatorSettings&) = delete;

    // The value of `key` in the group (a change not yet saved included); `def` when there is none.
    QVariant value(const QString& key, const QVariant& def = QVariant()) const;
    void setValue(const QString& key, const QVariant& value);
    // Saves the changes made since the last commit over the file as it is now (another program's
    // values stay), as QSettings would write them: true when saved (or nothing to save), false
    // when the file is refused or could not be written (the changes are kept for another try).
    bool commit();

private:
    void read() const;

    mutable bool readDone_ = false;
    mutable QVariantHash values_;   // the group as read; empty when missing, empty or refused
    std::vector<std::pair<QString, QVariant>> changes_;
    size_t saved_ = 0;                  // changes_ up to here are saved
};

std::unique_ptr<SimulatorSettings> openSimulatorSettings();

class RegistrySettingsBacking : public E2PromBacking {
public:
    int32_t loadItem(int32_t n, uint8_t* cache, uint16_t size) override;
    int32_t saveItem(int32_t n, const uint8_t* bytes, uint16_t size) override;
};

// The backing the window and the headless runner install with E2PromSetBacking before power-on.
RegistrySettingsBacking& registrySettingsBacking();
