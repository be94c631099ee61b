/*
 * Makes database images by running the generator program through the shell and reading its output
 * files back, then hands such images to the database readers. A build works in a temporary
 * directory named after the process id, wiped before and after, so test processes running side by
 * side do not disturb one another, and a refused source comes back as an empty vector. Installing
 * sets the image first and then runs DbInit, which brings the database's own state in line with
 * it. The record walk and the lookup built on it go through the database's read calls, so they
 * need an installed image.
 */
#include "navdb_image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "bounded_text.h"
#include "db.h"
#include "db_format.h"
#include "le_bytes.h"

namespace {
// A file that cannot be opened gives an empty string, which the callers use as their sign that
// nothing was written.
std::string readText(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

std::string navdbSmallSource() { return readText(std::filesystem::path(QOR_SOURCE_DIR) / "tests/data/navdb/small.json"); }

const std::vector<uint8_t>& navdbSmallImage()
{
    static const std::vector<uint8_t> image = navdbBuildImage(navdbSmallSource());
    return image;
}

const std::vector<uint8_t>& navdbSampleImage()
{
    // The initializer runs once per process, so a refused build is remembered as an empty vector
    // and not tried again. The directory prefix differs from the one navdbBuildImage uses, so
    // neither wipes the other's files.
    static const std::vector<uint8_t> image = [] {
        namespace fs = std::filesystem;
        const fs::path dir = fs::temp_directory_path() / ("navdb_sample_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path data = fs::path(QOR_SOURCE_DIR) / "data";
        std::string cmd = std::string(QOR_BINARY_DIR) + "/bin/navdb build --out " + (dir / "out").string() +
                          " --name S --wmm " + (data / "wmm/WMM2025.COF").string();
        for (const char* name : {"pnw_airports.json", "pnw_authored.json", "pnw_search.json"})
            cmd += " " + (data / "navdb" / name).string();
        cmd += " >" + (dir / "log").string() + " 2>&1";
        std::vector<uint8_t> bytes;
        if (std::system(cmd.c_str()) == 0) {
            const std::string b = readText(dir / "out" / "S.bin");
            bytes.assign(b.begin(), b.end());
        }
        fs::remove_all(dir);
        return bytes;
    }();
    return image;
}

bool navdbDatMiddleDay(const std::vector<uint8_t>& dat, std::tm* out)
{
    if (dat.size() < kDbDatBytes) return false;
    // tm counts years from 1900 and months from 0: bytes for 2025, 3, 20 become 125, 2, 20. Noon
    // keeps the date unchanged when a daylight-saving change moves the clock by an hour.
    const auto noon = [&dat](uint32_t at) {
        std::tm t{};
        t.tm_year = readLe16(&dat[at]) - 1900;
        t.tm_mon = dat[at + 2] - 1;
        t.tm_mday = dat[at + 3];
        t.tm_hour = 12;
        t.tm_isdst = -1;
        return std::mktime(&t);
    };
    const std::time_t start = noon(kDbDatFirstStartOff), end = noon(kDbDatFirstEndOff);
    if (start == -1 || end == -1 || end < start) return false;
    // For a window from 20 March to 17 April the middle is 3 April. A daylight-saving change
    // inside the window puts it half an hour off noon, so the time of day is set again below.
    const std::time_t middle = start + (end - start) / 2;
    localtime_r(&middle, out);
    out->tm_hour = 12;
    out->tm_min = out->tm_sec = 0;
    out->tm_isdst = -1;
    return true;
}

bool navdbSampleDay(std::tm* out)
{
    // A missing file reads as no bytes, which navdbDatMiddleDay turns down by its size check.
    const std::string dat = readText(std::filesystem::path(QOR_BINARY_DIR) / "sim/Database/PNW.dat");
    return navdbDatMiddleDay(std::vector<uint8_t>(dat.begin(), dat.end()), out);
}

std::string navdbDateText(const std::tm& day)
{
    char text[40];   // room for any int in each field
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
    return text;
}

std::string navdbSampleDate()
{
    std::tm day{};
    return navdbSampleDay(&day) ? navdbDateText(day) : "";
}

// On a refusal *dat keeps what it held, while *error receives the generator's log after a
// successful run too.
std::vector<uint8_t> navdbBuildImage(const std::string& source, std::string* error, std::vector<uint8_t>* dat, bool withModel)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("navdb_test_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        // The temporary stream closes at the end of this statement, so the source is fully on disk
        // before the generator starts.
        std::ofstream(dir / "src.json") << source;
    }
    const std::string model = withModel ? std::string(" --wmm ") + QOR_SOURCE_DIR + "/data/wmm/WMM2025.COF" : "";
    const std::string cmd = std::string(QOR_BINARY_DIR) + "/bin/navdb build --out " + (dir / "out").string() + " --name T" + model + " " +
                            (dir / "src.json").string() + " >" + (dir / "log").string() + " 2>&1";
    const int rc = std::system(cmd.c_str());
    std::vector<uint8_t> image;
    if (rc == 0) {
        const std::string b = readText(dir / "out" / "T.bin");
        image.assign(b.begin(), b.end());
        if (dat) {
            const std::string d = readText(dir / "out" / "T.dat");
            dat->assign(d.begin(), d.end());
        }
    }
    // The log lies in the scratch directory, so it has to be read before the directory goes.
    if (error) *error = readText(dir / "log");
    fs::remove_all(dir);
    return image;
}

namespace {
// A temporary handed to navdbInstall, kept while the readers read it.
std::vector<uint8_t>& installedImage()
{
    static std::vector<uint8_t> image;
    return image;
}
}  // namespace

void navdbInstall(const std::vector<uint8_t>& image)
{
    DbSetImage(image.empty() ? nullptr : image.data(), image.size());
    // Swapping with an empty vector really frees the memory, which clear() would not. It comes
    // after DbSetImage because the readers may have been using the kept copy until then.
    std::vector<uint8_t>().swap(installedImage());
    DbInit();
}

void navdbInstall(std::vector<uint8_t>&& image)
{
    // A kept image is freed only once the readers hold the new one.
    std::vector<uint8_t> kept(std::move(image));
    DbSetImage(kept.empty() ? nullptr : kept.data(), kept.size());
    // Moving and swapping vectors leaves their buffers in place, so the pointer given to
    // DbSetImage stays valid. The previous image ends up in kept and is freed on return.
    installedImage().swap(kept);
    DbInit();
}

void navdbTakeBack()
{
    DbSetImage(nullptr, 0);
    std::vector<uint8_t>().swap(installedImage());
}

std::vector<std::pair<uint16_t, DbKey>> navdbRunRecords()
{
    std::vector<std::pair<uint16_t, DbKey>> out;
    const DbSection cells = DbSectionOf(DBS_CELL_INDEX);
    // The bound leaves out an incomplete entry at the end of the section.
    for (uint32_t at = 0; at + kDbCellEntrySize <= cells.length; at += kDbCellEntrySize) {
        uint8_t e[kDbCellEntrySize];
        DbReadAt(e, cells.key + at, kDbCellEntrySize);
        // The entry holds the key of its run's first record at offset 2. The walk steps by record
        // length, so it depends on a DBR_END record closing the run.
        for (DbKey key = readLe32(e + 2);;) {
            DbRecordHeader h{};
            DbReadAt(&h, key, kDbHeaderSize);
            if (DbHeaderType(h) == DBR_END) break;
            out.push_back({DbHeaderType(h), key});
            key += DbHeaderLength(h);
        }
    }
    return out;
}

DbKey navdbFindRecord(uint16_t type, const char* ident, int nth)
{
    char wanted[7] = {};
    if (ident) {
        copyBoundedText(wanted, sizeof wanted, ident);
        DbPadText(wanted, 6);
    }
    // Walks the whole image on each call. The count nth goes down only on records that match both
    // type and identifier, so nth 1 skips one match and returns the second.
    for (auto [t, k] : navdbRunRecords()) {
        if (t != type) continue;
        char id[7];
        DbRecordIdentOnly(&k, id);
        if ((!ident || std::strcmp(id, wanted) == 0) && nth-- == 0) return k;
    }
    return 0;
}
