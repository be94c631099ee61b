// The simulator's settings file: VEMAR/QORSimulator.ini in the user's configuration directory, INI
// format, the group "Settings" holding the unit's settings items (e2registry.h) and the window's own
// values (the output ports, qorapp.h). No other file is read.
//
// Reading. The file is read whole through the one open that examined it (readHostFile) and parsed
// by QSettings, which reads only a private copy of it: a folder made for that one parse (mode 0700,
// "QORSimulator-settings-locked-XXXXXX", locked by flock for as long as it is used) in the first of
// $TMPDIR, /tmp and the settings file's own folder that takes the copy (a folder whose name Qt would
// change takes none), removed again at once. A
// leading UTF-8 byte-order mark is read past (and kept by a save). A file that is no regular file,
// is larger than kSettingsFileMaxBytes, cannot be read, that Qt's reader reports malformed, or that
// no folder could take a copy of, is not used: its values load as their defaults, the run never
// saves over it, and one line on standard error (once per file and run) names it and why. A
// missing file loads as defaults.
//
// Saving (commit). The file is changed with changeHostFile: opened without waiting and read again,
// the changes put in by QSettings on a private copy, the result written to a new file beside it and
// renamed over it (its owner, group and permission bits kept) only while the name still holds the
// file as it was read, checked under a lock on the file itself; else the save is made again on what
// the other left, so that saves from several processes at once lose no value. A save that cannot be
// made (a file this user may not write, another user's file whose owner cannot be kept, a folder
// that cannot be made or written, a full disk, a file that a program other than a simulator saving
// holds locked beyond kHostFileLockBound, a result larger than the reader accepts, a file that
// became unusable, a link another user planted) leaves the file as it was and is told on standard
// error, once, and again only after a save of that file has succeeded. A save also removes, in the
// folders the copies are made in, the private folders no process uses (left by a read or a save
// killed before it removed its folder): this user's folders whose lock it can take; never a link,
// another user's folder, a folder whose lock is held (by whatever process, in whatever pid
// namespace), nor a folder of the names earlier versions used, which held no lock.
//
// Threads: any thread; every SimulatorSettings is used by one thread. One mutex of the process
// serialises the reads and saves of the file (each save from its reading again to the rename); the
// lock on the file, taken inside it without waiting, keeps the saves of several processes apart.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantHash>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

inline constexpr char kSettingsOrganisation[] = "VEMAR";
inline constexpr char kSettingsApplication[] = "QORSimulator";
inline constexpr char kSettingsGroup[] = "Settings";

// The largest settings file read or written. The unit writes a few kilobytes; a file far beyond
// that was not written by it, and reading it whole would hold the power-on.
inline constexpr qint64 kSettingsFileMaxBytes = qint64{1} << 20;

// The settings file: VEMAR/QORSimulator.ini in the user's configuration directory
// ($XDG_CONFIG_HOME, by default ~/.config), as the host's bytes of its name. The name is taken from
// the environment's bytes as they are: a folder whose name is not UTF-8 is the folder used, never
// the one Qt's decoding would make of it.
std::string simulatorSettingsFile();

// The group "Settings" of the simulator's settings file as it was at the first value read.
// setValue keeps a change in the object (value() returns it); commit() saves the changes, and
// nothing is saved without it. When the file is not used (see above), an object that reads nothing
// and whose commit fails.
class SimulatorSettings {
public:
    SimulatorSettings();
    ~SimulatorSettings();
    SimulatorSettings(const SimulatorSettings&) = delete;
    SimulatorSettings& operator=(const SimulatorSettings&) = delete;

    // Reads the file now, if it was not read yet (value() reads it at the first value asked for).
    void read() const;
    // The value of `key` in the group (a change not yet saved included); `def` when there is none.
    QVariant value(const QString& key, const QVariant& def = QVariant()) const;
    void setValue(const QString& key, const QVariant& value);
    // Saves the changes made since the last commit over the file as it is now (values of other
    // programs and other sections stay), as QSettings would write them: true when saved (or
    // nothing to save), false when the file is not used or the save failed (the changes are kept
    // for another try).
    bool commit();

private:
    mutable bool readDone_ = false;
    mutable QVariantHash values_;   // the group as read; empty when missing, empty or not used
    std::vector<std::pair<QString, QVariant>> changes_;
    size_t saved_ = 0;                  // changes_ up to here are saved
};

std::unique_ptr<SimulatorSettings> openSimulatorSettings();

// The folders the private copies are made in, tried in turn: $TMPDIR (when it names a folder by an
// absolute path other than the root, trailing slashes dropped), /tmp, then the settings file's own
// folder. A folder whose name Qt would not give back unchanged is passed over when tried.
std::vector<std::string> settingsCopyFolders();
// For tests: the folders the private copies are made in instead; empty (the default) for those
// above.
void setSettingsCopyFolders(std::vector<std::string> folders);
// For tests: called with a private folder's name once it is made, before its lock is taken (under
// the settings' mutex: no settings function may be called from it); empty (the default) for none.
void setSettingsFolderStep(std::function<void(const std::string& folder)> beforeLock);
