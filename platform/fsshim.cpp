// Drive "C:" on the host (see fsshim.h). State: the data directory, the one open file and the
// current directory (under g_stateMutex), and the file-system lock (g_lockMutex, g_lockFree).
#include "fsshim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "c_declar.h"
#include "hostfiles.h"
#include "hostwait.h"

namespace {

std::mutex g_stateMutex;
std::string g_dataDirectory;     // "" = the current directory
std::string g_currentDirectory;  // "", ".\" or ".\<dir>\"
int g_fd = -1;                   // the one open file

// The file-system lock is waited for like every executive wait (hostwait.h): under the wait lock,
// ended by a stop, counted among the blocked waits.
std::condition_variable g_lockFree;
bool g_lockHeld = false;   // under execWaitMutex()

constexpr int kHandle = 1;

// The test-mode markers: the first 10 characters decide.
constexpr size_t kMarkerCompared = 10;
constexpr const char* kPresentMarker = "C:\\SIM.TXT";
constexpr const char* kAbsentMarkers[] = {"C:\\ENVTEST.TXT", "C:\\BENCH.TXT", "C:\\DATALOAD.TXT",
                                          "C:\\TAWS.TXT",    "C:\\VOKT.TXT",  "C:\\DEMO.TXT"};

// The unit's name of `path` as the shim opens it: the "COM" rule, "C:\" taken as the current
// directory (".\" when none is set), the current directory in front. Caller holds g_stateMutex.
std::string unitPathLocked(const char* path)
{
    std::string p = path;
    size_t com = p.find("COM");
    if (com != std::string::npos) p.erase(com, 1);
    std::string prefix;
    if (p.compare(0, 3, "C:\\") == 0) {
        p.erase(0, 3);
        if (g_currentDirectory.empty()) prefix = ".\\";
    }
    return g_currentDirectory + prefix + p;
}

// The host path of a unit name relative to the program's directory. Caller holds g_stateMutex.
std::string hostPathLocked(std::string unit)
{
    std::replace(unit.begin(), unit.end(), '\\', '/');
    // Every name is relative to the data directory: ".\", doubled and leading separators add nothing.
    for (size_t at; (at = unit.find("//")) != std::string::npos;) unit.erase(at, 1);
    while (unit.compare(0, 2, "./") == 0 || unit.compare(0, 1, "/") == 0) unit.erase(0, unit[0] == '/' ? 1 : 2);
    if (g_dataDirectory.empty()) return unit.empty() ? std::string(".") : unit;
    return g_dataDirectory + "/" + unit;
}

void closeLocked()
{
    if (g_fd >= 0) ::close(g_fd);
    g_fd = -1;
}

}  // namespace

// ---- data directory -------------------------------------------------------------------------------
void fsSetDataDirectory(const char* directory)
{
    std::lock_guard<std::mutex> lk(g_stateMutex);
    g_dataDirectory = directory ? directory : "";
    while (g_dataDirectory.size() > 1 && g_dataDirectory.back() == '/') g_dataDirectory.pop_back();
}

std::string fsDataPath(const char* relative)
{
    std::lock_guard<std::mutex> lk(g_stateMutex);
    return hostPathLocked(relative ? relative : "");
}

// ---- file-system lock -----------------------------------------------------------------------------
int fsInit() { return 0; }

int fsLock(int wait)
{
    std::unique_lock<std::mutex> lk(execWaitMutex());
    if (execWait(lk, g_lockFree, wait ? -1 : 0, [] { return !g_lockHeld; }) != WaitResult::Ready) return 0;
    g_lockHeld = true;
    return 1;
}

void fsUnlock()
{
    bool wasHeld;
    {
        std::lock_guard<std::mutex> lk(execWaitMutex());
        wasHeld = g_lockHeld;
        g_lockHeld = false;
        g_lockFree.notify_one();
    }
    G2_CHECK(!wasHeld, REPORT_ERROR, "F000", "fsUnlock without the file-system lock");
}

// ---- session --------------------------------------------------------------------------------------
int fsBegin() { return 1; }
void fsEnd() {}

int fsSelectDrive(const char*)
{
    std::lock_guard<std::mutex> lk(g_stateMutex);
    g_currentDirectory = ".\\";
    return 1;
}

int fsReleaseDrive(const char*) { return 1; }

int fsChangeDirectory(const char* path)
{
    std::lock_guard<std::mutex> lk(g_stateMutex);
    std::string p = path ? path : "";
    g_currentDirectory = "." + (p.size() > 2 ? p.substr(2) : std::string()) + "\\";
    return 1;
}

int fsMakeDirectory(const char* path)
{
    if (!path) return 0;
    const std::string host = fsHostPath(path);
    if (::mkdir(host.c_str(), 0755) == 0) return 1;
    struct stat st {};
    return errno == EEXIST && ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

// ---- the open file ----------------------------------------------------------------------------------
namespace {

// Opens `path` as the one open file: for reading and writing, created empty when missing
// (CreateReadWrite), or for reading only when it exists (ReadExisting). Only a regular file opens
// (openHostFile): a FIFO, a device or a directory counts as a file that cannot be opened.
enum class OpenAccess { CreateReadWrite, ReadExisting };

int openUnitFile(const char* path, OpenAccess access)
{
    if (!path || !*path) return -1;
    if (std::strncmp(path, kPresentMarker, kMarkerCompared) == 0) return kHandle;
    for (const char* marker : kAbsentMarkers) {
        if (std::strncmp(path, marker, kMarkerCompared) == 0) return -1;
    }
    std::lock_guard<std::mutex> lk(g_stateMutex);
    closeLocked();
    const std::string host = hostPathLocked(unitPathLocked(path));
    const int how = access == OpenAccess::CreateReadWrite ? O_RDWR | O_CREAT : O_RDONLY;
    int fd = -1;
    uint64_t size = 0;
    if (openHostFile(host.c_str(), how, UINT64_MAX, &fd, &size) != HostFileVerdict::Usable) return -1;
    g_fd = fd;
    return kHandle;
}

}  // namespace

int fsOpen(const char* path, int, int) { return openUnitFile(path, OpenAccess::CreateReadWrite); }
int fsOpenExisting(const char* path) { return openUnitFile(path, OpenAccess::ReadExisting); }

int fsClose(int)
{
    std::lock_guard<std::mutex> lk(g_stateMutex);
    g_currentDirectory.clear();
    closeLocked();
    return 0;
}

uint16_t fsRead(int, void* buffer, uint16_t count)
{
    std::lock_guard<std::mutex> lk(g_stateMutex);
    if (g_fd < 0 || !buffer) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    while (got < count) {
        ssize_t n = ::read(g_fd, out + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<uint16_t>(got);
}

long fsSeek(int, long offset, int whence)
{
    std::lock_guard<std::mutex> lk(g_stateMutex);
    if (g_fd < 0) return -1;
    int how = whence == 1 ? SEEK_CUR : (whence == 2 ? SEEK_END : SEEK_SET);
    off_t at = ::lseek(g_fd, static_cast<off_t>(offset), how);
    return at < 0 ? -1 : static_cast<long>(at);
}

uint16_t fsWrite(int, const void* bytes, uint16_t count)
{
    std::lock_guard<std::mutex> lk(g_stateMutex);
    if (g_fd < 0 || !bytes) return 0;
    return writeHostBytes(g_fd, bytes, count) ? count : 0;
}

int fsFlush(int)
{
    std::lock_guard<std::mutex> lk(g_stateMutex);
    return g_fd >= 0 && ::fsync(g_fd) == 0 ? 1 : 0;
}

int fsRename(const char* from, const char* to)
{
    if (!from || !to) return 0;
    const std::string hostFrom = fsHostPath(from);
    const std::string hostTo = fsHostPath(to);
    if (::rename(hostFrom.c_str(), hostTo.c_str()) != 0) return 0;
    flushHostFolderOf(hostTo);
    return 1;
}

int fsModifiedTime(const char* path, int64_t* nanoseconds)
{
    if (!path || !nanoseconds) return 0;
    struct stat st {};
    if (::stat(fsHostPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    *nanoseconds = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return 1;
}

int fsWritable(const char* path)
{
    if (!path) return 0;
    const std::string host = fsHostPath(path);
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) return errno == ENOENT ? 1 : 0;
    // The file may have been replaced since: the open neither creates nor waits, and what it
    // opened must still be a regular file.
    int fd = -1;
    uint64_t size = 0;
    const HostFileVerdict verdict = openHostFile(host.c_str(), O_RDWR, UINT64_MAX, &fd, &size);
    if (verdict == HostFileVerdict::Usable) ::close(fd);
    return verdict == HostFileVerdict::Usable || verdict == HostFileVerdict::Missing ? 1 : 0;
}

int fsRemove(const char* path)
{
    if (!path) return 0;
    return ::unlink(fsHostPath(path).c_str()) == 0 || errno == ENOENT ? 1 : 0;
}

std::string fsHostPath(const char* path)
{
    std::lock_guard<std::mutex> lk(g_stateMutex);
    return hostPathLocked(unitPathLocked(path ? path : ""));
}
