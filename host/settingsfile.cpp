// The simulator's settings file (see settingsfile.h). State: what this run knows of the file (the
// files not used, the failed saves told), under settingsFileMutex.
#include "settingsfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string_view>

#include "hostfiles.h"

namespace {

// What this run knows of the settings files it met (one per configuration directory), by the
// host's bytes of their names.
struct SettingsRun {
    std::set<std::string> unused;          // not used: never read again nor saved over in this run
    std::set<std::string> saveFailTold;    // a failed save told, and no save of the file succeeded since
    std::vector<std::string> copyFolders;   // set by tests; empty: the usual ones
    std::function<void(const std::string&)> beforeFolderLock;   // set by tests
};

std::mutex& settingsFileMutex()
{
    static std::mutex lock;
    return lock;
}

// Under settingsFileMutex.
SettingsRun& settingsRun()
{
    static SettingsRun run;
    return run;
}

// One line on standard error; the file's name as its bytes are.
void printLine(const std::string& line)
{
    const std::string out = line + '\n';
    std::fwrite(out.data(), 1, out.size(), stderr);
}

// Takes the file `file` out of use for the rest of the run, saying so the first time.
void refuse(const std::string& file, const std::string& reason)
{
    if (!settingsRun().unused.insert(file).second) return;
    printLine("QORSimulator: settings file " + file + " not used (" + reason +
              "): the settings load as their defaults and are not saved");
}

// Says that a save of `file` failed, unless that was said and no save has succeeded since.
void tellNotSaved(const std::string& file, const std::string& reason)
{
    if (!settingsRun().saveFailTold.insert(file).second) return;
    printLine("QORSimulator: settings file " + file + " not saved (" + reason + "): the file is left as it was");
}

// Makes the folder `folder` and the folders on its way (mode 0777 less the umask, as QSettings
// makes them); false with the reason in *why.
bool makeFolder(const std::string& folder, std::string* why)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) *why = "its folder cannot be made: " + error.message();
    return !error;
}

// ---- the private copies ------------------------------------------------------------------------------
// QSettings reads and writes only copies of the settings file, each in a folder made for it alone
// and under a name never used before in the process, so that Qt's cache of settings files never
// serves an earlier copy, and QSettings' lock file and temporary files stay in that folder too.
// The folders are tried in turn: a temporary folder that is missing, full or removed by a cleaner
// meanwhile costs the settings nothing while another takes the copy. Never the root folder, nor a
// relative path (which would depend on the folder the program was started from).
std::vector<std::string> copyFolders(const std::string& settingsFile)
{
    if (!settingsRun().copyFolders.empty()) return settingsRun().copyFolders;
    std::vector<std::string> folders;
    auto add = [&folders](std::string folder) {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (folder.empty() || folder[0] != '/' || folder == "/") return;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    };
    if (const char* tmp = std::getenv("TMPDIR")) add(tmp);
    add("/tmp");
    add(hostFolderOf(settingsFile));
    return folders;
}

enum class CopyUse : uint8_t {
    Done,
    FolderFailed,   // the folder would not take it: try the next
    Refused,        // the contents are refused, wherever they are
};
using UseOfCopy = std::function<CopyUse(const std::string& copy, std::string* why)>;

bool writeCopy(const std::string& copy, const std::string& bytes, std::string* why)
{
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    bool ok = writeHostBytes(fd, bytes.data(), bytes.size());
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) *why = std::strerror(error);
    return ok;
}

// A private folder's name: the prefix and six characters that make it unique (mkdtemp's letters
// and digits). Its maker holds a lock (flock) on the folder for as long as it uses it; a folder
// whose lock can be taken is used by nobody. Earlier versions named theirs
// "QORSimulator-settings-<pid>-XXXXXX" or "QORSimulator-settings-XXXXXX" and held no lock: since
// nothing tells whether one of those is in use (a process id says nothing of a process in another
// pid namespace, and may have been taken by another process), they are left as they are.
constexpr std::string_view kPrivateFolderPrefix = "QORSimulator-settings-locked-";
constexpr size_t kPrivateFolderUnique = 6;
// How often a private folder is made again when a sweep took it before its lock could be.
constexpr int kPrivateFolderTries = 100;

// Whether `entry` is a private folder's name of this version: the prefix and exactly six letters
// or digits.
bool isPrivateFolderName(std::string_view entry)
{
    if (entry.size() != kPrivateFolderPrefix.size() + kPrivateFolderUnique ||
        entry.substr(0, kPrivateFolderPrefix.size()) != kPrivateFolderPrefix)
        return false;
    for (const char c : entry.substr(kPrivateFolderPrefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

// Calls `each(in, name)` with every entry of the open folder `folder` but "." and "..", `in` being a
// description of the folder for the *at calls; closes `folder`.
template <class Each>
void forEachEntry(int folder, const Each& each)
{
    DIR* d = ::fdopendir(folder);
    if (!d) {
        ::close(folder);
        return;
    }
    while (const dirent* entry = ::readdir(d)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            each(::dirfd(d), entry->d_name);
    }
    ::closedir(d);
}

// Removes the folder `name` of the open folder `root`, open as `folder` (whose lock the caller
// holds), and whatever is in it: a link is removed, never what it names; a folder inside stays
// (and keeps this one).
void emptyAndRemove(int root, const char* name, int folder)
{
    const int entries = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (entries >= 0) forEachEntry(entries, [](int in, const char* entry) { (void)::unlinkat(in, entry, 0); });
    (void)::unlinkat(root, name, AT_REMOVEDIR);
}

// A private folder this process made, open and its lock held while the object lives (as a new file
// of the host files holds its own): the lock goes when the object ends, the folder is removed by
// removeHeldFolder.
struct HeldFolder {
    int fd = -1;        // the folder, its lock held
    std::string name;   // in its root

    HeldFolder() = default;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder() { release(); }
    void release()
    {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Makes a private folder in `root` (mode 0700) and takes its lock, into *held; false with the
// reason in *why. A sweep of another process that finds the folder before its lock is taken may
// take it and remove the folder: the lock is taken without waiting, and the folder made again
// when the sweep had it, or has removed it (the name no longer holds the folder locked).
bool makeHeldFolder(const std::string& root, HeldFolder* held, std::string* why)
{
    for (int attempt = 0; attempt < kPrivateFolderTries; ++attempt) {
        std::string folder =
            root + '/' + std::string(kPrivateFolderPrefix) + std::string(kPrivateFolderUnique, 'X');
        if (!::mkdtemp(folder.data())) {
            *why = std::strerror(errno);
            return false;
        }
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) continue;   // removed by a sweep already
            *why = std::strerror(errno);
            (void)::rmdir(folder.c_str());
            return false;
        }
        if (settingsRun().beforeFolderLock) settingsRun().beforeFolderLock(folder);
        // A file system without such locks lets no sweep take one either: the folder is used as it is.
        if (hostTryLock(fd, LOCK_EX) == HostLockTry::Busy) {
            ::close(fd);   // a sweep has it, and removes it
            continue;
        }
        struct stat mine {};
        struct stat named {};
        if (::fstat(fd, &mine) == 0 && ::lstat(folder.c_str(), &named) == 0 && hostSameFile(mine, named)) {
            held->fd = fd;
            held->name = folder.substr(root.size() + 1);
            return true;
        }
        ::close(fd);   // removed by a sweep before the lock was taken
    }
    *why = "its private folder was removed each time it was made";
    return false;
}

// Removes the private folder `held` this process made in `root`, and whatever QSettings left in
// it, then lets go of its lock.
void removeHeldFolder(const std::string& root, HeldFolder* held)
{
    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd >= 0) {
        emptyAndRemove(rootFd, held->name.c_str(), held->fd);
        ::close(rootFd);
    }
    held->release();
}

// Removes the private folders in `root` that no process uses (left by a read or a save cut short by
// SIGKILL, whose lock went with the process): this user's folders (not links to folders) of this
// version's name whose lock it can take, and removes them while it holds it. A folder held by a
// process (of this user or another, in this pid namespace or another), another user's folder, a
// folder of an earlier version's name, and any other name stay.
void removeUnusedPrivateFolders(const std::string& root)
{
    const int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    forEachEntry(folder, [](int in, const char* entry) {
        if (!isPrivateFolderName(entry)) return;
        const int fd = ::openat(in, entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        struct stat named {};
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && hostTryLock(fd, LOCK_EX) == HostLockTry::Taken &&
            ::fstatat(in, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 && hostSameFile(st, named))
            emptyAndRemove(in, entry, fd);
        ::close(fd);
    });
}

// Whether Qt names the host path `path` as it is: Qt decodes a name as UTF-8, so a byte that is no
// part of a UTF-8 character becomes U+FFFD, and QSettings would read (and write, making its folders)
// another path than the one given.
bool qtNamesAsIs(const std::string& path)
{
    return QFile::encodeName(QFile::decodeName(QByteArray::fromStdString(path))).toStdString() == path;
}

constexpr char kNameChangedByQt[] = "its name does not come back unchanged from Qt's decoding";

// Runs `use` on a private copy of `bytes`, in the first copy folder that takes it. False with the
// reason in *why when `use` refused the contents, or when no folder took the copy (each folder
// named with what failed there).
bool onPrivateCopy(const std::string& bytes, const std::string& settingsFile, const UseOfCopy& use, std::string* why)
{
    static std::atomic<uint64_t> next{0};
    std::string failures;
    for (const std::string& root : copyFolders(settingsFile)) {
        std::string problem;
        CopyUse result = CopyUse::FolderFailed;
        HeldFolder held;
        if (!qtNamesAsIs(root)) {
            problem = kNameChangedByQt;
        } else if (makeHeldFolder(root, &held, &problem)) {
            const std::string copy = root + '/' + held.name + '/' + std::to_string(next.fetch_add(1)) + ".ini";
            if (writeCopy(copy, bytes, &problem)) result = use(copy, &problem);
            removeHeldFolder(root, &held);
        }
        if (result == CopyUse::Done) return true;
        if (result == CopyUse::Refused) {
            *why = problem;
            return false;
        }
        failures += (failures.empty() ? "" : "; ") + root + ": " + problem;
    }
    *why = "no private copy could be made: " + (failures.empty() ? std::string("no folder to make it in") : failures);
    return false;
}

constexpr char kMalformed[] = "malformed";

// Some editors begin a UTF-8 file with a byte-order mark, which Qt's reader would take for the start
// of the first line (and refuse the file as malformed). It is read past, and a save keeps it.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool takeByteOrderMark(std::string* bytes)
{
    if (bytes->compare(0, kByteOrderMark.size(), kByteOrderMark) != 0) return false;
    bytes->erase(0, kByteOrderMark.size());
    return true;
}

// QSettings on the copy `copy` (in a folder Qt names as it is), open on the group "Settings", into
// *s. Refused when Qt's reader reports the file malformed (a line that is neither a section, nor a
// key and its value, nor a comment after ';', in any section: Qt reads sections as they are first
// asked for, so all are asked for here). QSettings takes a file it cannot find for an empty one: a
// copy gone before it was read fails the folder rather than loading as no values at all.
CopyUse settingsOn(const std::string& copy, std::unique_ptr<QSettings>* s, std::string* problem)
{
    const QString name = QFile::decodeName(QByteArray::fromStdString(copy));
    if (!QFileInfo(name).isFile()) {
        *problem = "its copy was gone before QSettings read it";
        return CopyUse::FolderFailed;
    }
    *s = std::make_unique<QSettings>(name, QSettings::IniFormat);
    (void)(*s)->allKeys();
    if ((*s)->status() == QSettings::FormatError) {
        *problem = kMalformed;
        return CopyUse::Refused;
    }
    (*s)->beginGroup(QLatin1String(kSettingsGroup));
    return CopyUse::Done;
}

// The values of the group "Settings" in the file's contents `bytes` into *values; false with the
// reason in *why when they could not be parsed.
bool parseValues(const std::string& bytes, const std::string& file, QVariantHash* values, std::string* why)
{
    return onPrivateCopy(
        bytes, file,
        [values](const std::string& copy, std::string* problem) {
            std::unique_ptr<QSettings> s;
            const CopyUse opened = settingsOn(copy, &s, problem);
            if (opened != CopyUse::Done) return opened;
            for (const QString& key : s->allKeys()) values->insert(key, s->value(key));
            return CopyUse::Done;
        },
        why);
}

// The file's contents `bytes` with `changes` put in, as QSettings writes them, into *encoded; false
// with the reason in *why.
bool encodeChanges(const std::string& bytes, const std::string& file, const std::pair<QString, QVariant>* changes,
                   size_t count, std::string* encoded, std::string* why)
{
    return onPrivateCopy(
        bytes, file,
        [&](const std::string& copy, std::string* problem) {
            {
                std::unique_ptr<QSettings> s;
                const CopyUse opened = settingsOn(copy, &s, problem);
                if (opened != CopyUse::Done) return opened;
                for (size_t i = 0; i < count; ++i) s->setValue(changes[i].first, changes[i].second);
                s->sync();
                if (s->status() != QSettings::NoError) {
                    *problem = "QSettings could not write its copy there";
                    return CopyUse::FolderFailed;
                }
            }
            switch (readHostFile(copy.c_str(), static_cast<uint64_t>(kSettingsFileMaxBytes), encoded)) {
            case HostFileVerdict::Usable: return CopyUse::Done;
            case HostFileVerdict::TooLarge:
                *problem = "the result would be larger than " + std::to_string(kSettingsFileMaxBytes) + " bytes";
                return CopyUse::Refused;
            default: *problem = std::strerror(errno); return CopyUse::FolderFailed;
            }
        },
        why);
}

}  // namespace

std::string simulatorSettingsFile()
{
    // The user's configuration folder as Qt finds it, from the environment's own bytes.
    std::string folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        folder = home && *home ? home : "/";
        if (folder.back() != '/') folder += '/';
        folder += ".config";
    }
    if (folder.back() != '/') folder += '/';
    return folder + kSettingsOrganisation + '/' + kSettingsApplication + ".ini";
}

SimulatorSettings::SimulatorSettings() = default;
SimulatorSettings::~SimulatorSettings() = default;

void SimulatorSettings::read() const
{
    if (readDone_) return;
    readDone_ = true;
    const std::lock_guard<std::mutex> hold(settingsFileMutex());
    const std::string file = simulatorSettingsFile();
    if (settingsRun().unused.count(file) != 0) return;
    std::string bytes;
    const HostFileVerdict verdict = readHostFile(file.c_str(), static_cast<uint64_t>(kSettingsFileMaxBytes), &bytes);
    if (verdict == HostFileVerdict::Missing) return;
    if (verdict != HostFileVerdict::Usable) {
        refuse(file, hostFileProblem(verdict, static_cast<uint64_t>(kSettingsFileMaxBytes)));
        return;
    }
    (void)takeByteOrderMark(&bytes);
    if (bytes.empty()) return;
    std::string why;
    if (!parseValues(bytes, file, &values_, &why)) {
        values_.clear();
        refuse(file, why);
    }
}

QVariant SimulatorSettings::value(const QString& key, const QVariant& def) const
{
    for (auto change = changes_.rbegin(); change != changes_.rend(); ++change) {
        if (change->first == key) return change->second;
    }
    read();
    return values_.value(key, def);
}

void SimulatorSettings::setValue(const QString& key, const QVariant& value) { changes_.emplace_back(key, value); }

bool SimulatorSettings::commit()
{
    if (saved_ == changes_.size()) return true;
    const std::lock_guard<std::mutex> hold(settingsFileMutex());
    const std::string name = simulatorSettingsFile();
    // A run that could not read the file would save its defaults over the user's values.
    if (settingsRun().unused.count(name) != 0) return false;
    std::string why;
    const bool saved =
        makeFolder(hostFolderOf(name), &why) &&
        changeHostFile(
            name.c_str(), static_cast<uint64_t>(kSettingsFileMaxBytes),
            [&](const std::string& current, std::string* next, std::string* refusal) {
                std::string contents = current;
                const bool marked = takeByteOrderMark(&contents);
                if (!encodeChanges(contents, name, changes_.data() + saved_, changes_.size() - saved_, next, refusal))
                    return false;
                if (marked) next->insert(0, kByteOrderMark);
                return true;
            },
            &why);
    // Private folders that processes killed during a read or a save left behind.
    for (const std::string& root : copyFolders(name)) removeUnusedPrivateFolders(root);
    if (!saved) {
        tellNotSaved(name, why);
        return false;
    }
    settingsRun().saveFailTold.erase(name);
    saved_ = changes_.size();
    return true;
}

std::unique_ptr<SimulatorSettings> openSimulatorSettings() { return std::make_unique<SimulatorSettings>(); }

std::vector<std::string> settingsCopyFolders()
{
    const std::lock_guard<std::mutex> hold(settingsFileMutex());
    return copyFolders(simulatorSettingsFile());
}

void setSettingsCopyFolders(std::vector<std::string> folders)
{
    const std::lock_guard<std::mutex> hold(settingsFileMutex());
    settingsRun().copyFolders = std::move(folders);
}

void setSettingsFolderStep(std::function<void(const std::string& folder)> beforeLock)
{
    const std::lock_guard<std::mutex> hold(settingsFileMutex());
    settingsRun().beforeFolderLock = std::move(beforeLock);
}
