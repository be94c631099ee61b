// The database image on the host (see dbmap.h): directory search, read-only mapping, the ".dat"
// header, key translation (through the readers' DbKeyBytes) and the user-waypoint work area.
#include "dbmap.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "c_declar.h"
#include "fsshim.h"
#include "hostfiles.h"
#include "le_bytes.h"

namespace {

// The ".dat" header (dbmap.h).
constexpr size_t kHeaderSize = 32;
constexpr size_t kHeaderFirstStart = 4;
constexpr size_t kHeaderFirstEnd = 8;
constexpr size_t kHeaderSecondStart = 20;
constexpr size_t kHeaderSecondEnd = 24;
constexpr uint16_t kNoSecondCycleYear = 1960;

const uint8_t* g_base = nullptr;   // written by discovery and close only
size_t g_size = 0;
int g_fileHandle = -1;
std::string g_imageName;
DbHeaderDates g_header{};
uint8_t* g_userArea = nullptr;

void reportBox(const char* text) { G2_REPORT(REPORT_ERROR, "F000", "%s", text); }
std::atomic<DbMessageBox> g_messageBox{reportBox};

void messageBox(const char* text) { g_messageBox.load()(text); }

// Regular files of `directory` whose names match `pattern` in any case, sorted by name; with
// `nonEmpty`, only files that hold at least one byte.
std::vector<std::string> findFiles(const std::string& directory, const char* pattern, bool nonEmpty = false)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
        if (::fnmatch(pattern, entry->d_name, FNM_CASEFOLD) != 0) continue;
        struct stat st {};
        std::string path = directory + "/" + entry->d_name;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (!nonEmpty || st.st_size > 0)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

DbDate dateAt(const uint8_t* header, size_t offset)
{
    return {readLe16(header + offset), header[offset + 2], header[offset + 3]};
}

// Reads the first "*.dat" header of the folder (opened read-only); a header shorter than 32 bytes
// does not count as read.
void readHeader(const std::string& directory)
{
    g_header = DbHeaderDates{};
    std::vector<std::string> names = findFiles(directory, "*.dat");
    if (names.empty()) return;
    int fd = -1;
    uint64_t size = 0;
    const std::string path = directory + "/" + names.front();
    if (openHostFile(path.c_str(), O_RDONLY, UINT64_MAX, &fd, &size) != HostFileVerdict::Usable) return;
    uint8_t header[kHeaderSize];
    size_t got = 0;
    while (got < sizeof header) {
        ssize_t n = ::read(fd, header + got, sizeof header - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got < sizeof header) return;
    g_header.read = true;
    g_header.firstStart = dateAt(header, kHeaderFirstStart);
    g_header.firstEnd = dateAt(header, kHeaderFirstEnd);
    g_header.secondStart = dateAt(header, kHeaderSecondStart);
    g_header.secondEnd = dateAt(header, kHeaderSecondEnd);
    g_header.secondCycle = g_header.secondStart.year != kNoSecondCycleYear;
}

}  // namespace

void DbSetMessageBox(DbMessageBox box) { g_messageBox.store(box ? box : reportBox); }

const uint8_t* DbMapFile(const char* name, int* fileHandle, size_t* mappedSize)
{
    *fileHandle = -1;
    *mappedSize = 0;
    // The name was found by a listing: what stands under it now is opened without waiting and
    // mapped only when it is still a regular file.
    int fd = -1;
    uint64_t fileSize = 0;
    const HostFileVerdict verdict = openHostFile(name, O_RDONLY, kDbMaxImageSize - 1, &fd, &fileSize);
    if (verdict != HostFileVerdict::Usable && verdict != HostFileVerdict::TooLarge) {
        messageBox("Problem with CreateFile");
        return nullptr;
    }
    if (verdict == HostFileVerdict::TooLarge || fileSize == 0) {
        messageBox("Problem with CreateFileMapping");
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    size_t size = static_cast<size_t>(fileSize);
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED) {
        ::close(fd);
        messageBox("Problem with MapViewOfFile");
        return nullptr;
    }
    *fileHandle = fd;
    *mappedSize = size;
    return static_cast<const uint8_t*>(view);
}

int32_t DbUnmapFile(const uint8_t* view, int fileHandle, size_t mappedSize)
{
    if (!view) return 0;
    if (::munmap(const_cast<uint8_t*>(view), mappedSize) != 0) {
        messageBox("Problem with UnmapViewOfFile");
        return 0;
    }
    if (fileHandle >= 0 && ::close(fileHandle) != 0) {
        messageBox("Problem with CloseHandle for fileH");
        return 0;
    }
    return 1;
}

void DbDiscover()
{
    const std::string directory = fsDataPath("Database");
    // An empty image file counts as absent.
    std::vector<std::string> images = findFiles(directory, "*.bi*", true);
    if (!g_base && !images.empty()) {
        int fd = -1;
        size_t size = 0;
        const uint8_t* view = DbMapFile((directory + "/" + images.front()).c_str(), &fd, &size);
        if (view) {
            g_base = view;
            g_size = size;
            g_fileHandle = fd;
            g_imageName = images.front();
        }
    }
    g_header = DbHeaderDates{};
    if (g_base) readHeader(directory);
    DbSetImage(g_base, g_size);
    DbCopyHeaderToInfo(&g_dbInfo);
    if (!g_userArea) g_userArea = static_cast<uint8_t*>(std::calloc(1, kDbUserAreaSize));
    G2_CHECK_ALLOC(g_userArea);
    if (g_userArea) DbSetRamArea(g_userArea, static_cast<uint32_t>(kDbUserAreaSize));
}

void DbClose()
{
    if (!g_base) return;
    DbUnmapFile(g_base, g_fileHandle, g_size);
    g_base = nullptr;
    g_size = 0;
    g_fileHandle = -1;
    g_imageName.clear();
    DbSetImage(nullptr, 0);
}

const uint8_t* DbMappedBase() { return g_base; }
size_t DbMappedSize() { return g_size; }
const char* DbMappedName() { return g_imageName.c_str(); }

const uint8_t* DbOffsetToPointer(uint32_t offset) { return DbKeyBytes(offset, 1); }
const uint8_t* DbOffsetToConstPointer(uint32_t offset) { return DbKeyBytes(offset, 1); }

DbHeaderDates DbHeader() { return g_header; }

void DbCopyHeaderToInfo(DbInfo* info)
{
    if (!g_header.read || !info) return;
    info->headerRead = 1;
    info->headerRead2 = 1;
    info->firstStart = g_header.firstStart;
    info->firstEnd = g_header.firstEnd;
    info->secondStart = g_header.secondStart;
    info->secondEnd = g_header.secondEnd;
    if (g_header.secondCycle) info->secondPresent = 1;
}

uint8_t* DbUserArea() { return g_userArea; }

void DbFreeUserArea()
{
    // The readers must not keep keying a freed block (the store may have registered another).
    if (g_userArea && DbRamKey(g_userArea) != 0) DbSetRamArea(nullptr, 0);
    std::free(g_userArea);
    g_userArea = nullptr;
}
