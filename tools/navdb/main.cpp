// navdb: writes navigation database images from JSON sources and verifies them.
//
//   navdb build --out DIR --name NAME [--wmm COF] [--start YYYY-MM-DD] [--days N] SOURCE.json...
//   navdb verify [--list] IMAGE
//
// build writes DIR/NAME.bin and DIR/NAME.dat; without --start the effective window starts 14 days
// before today's host date and lasts --days (28) days, so a freshly built image is current.
// Nothing is written when a source cannot be represented; the error names the item. Data that can
// be written but is likely wrong (a course-to-fix leg without a length) is written with a warning
// on standard error that names the item.
//
// The two files change together: both are written beside their names first and put in place only
// when both are written, so that a write that fails leaves the old pair as it was (hostfiles.h).
// NAME is a file name, not a path: no "/", not "." or "..", no control character, and short
// enough that the files' new names beside them fit a file name (at most 235 bytes). The window
// from --start to its end lies within the years 1961 to 9999.
//
// verify takes the image as the unit maps it: the whole file, mapped, however long. Bytes past the
// section table (which the generator writes last) are no table's and not covered by the CRC; the
// unit takes them as part of the image all the same, and verify tells how many there are.
//
// Statuses: 0 done (verify: the image is valid); 1 a source or magnetic model refused, an image
// with problems, an output that cannot be written; 2 a bad argument (an argument starting with
// "-" that is no option of the command, a name that is no file name, a date or number out of its
// range, a second image) or an input that cannot be read (a source, a magnetic model or an image:
// missing, no regular file, too large, no permission); 4 the standard output, which carries the
// result, could not be written.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "db_format.h"
#include "hostfiles.h"
#include "hoststdio.h"
#include "navdb_build.h"
#include "navdb_verify.h"

namespace {

// The most a source may hold: far beyond what the 16 MiB of an image's records come from (the
// sample region's sources hold 330 KB).
constexpr uint64_t kSourceMaxBytes = 256u << 20;
// The effective window: from year 1961 (1960 marks "no second cycle") to 9999, for at most a
// century.
constexpr int kFirstYear = 1961;
constexpr int kLastYear = 9999;
constexpr long kMaxDays = 36525;
// The longest name: the new files written beside NAME.bin and NAME.dat, named
// "NAME.bin.<pid>.<n>.new" (hostfiles.h), must fit a file name, with the widest process id the
// kernel gives (PID_MAX_LIMIT, 4194304: 7 digits) and the widest count a run of the builder reaches
// (it names two new files, each within a hundred tries: below 1000).
constexpr size_t kNewFileSuffixMaxBytes = sizeof ".bin" - 1 + 1 + 7 + 1 + 3 + sizeof ".new" - 1;
constexpr size_t kNameMaxBytes = NAME_MAX - kNewFileSuffixMaxBytes;
static_assert(kNameMaxBytes == 235);

int usage()
{
    std::fprintf(stderr,
                 "usage: navdb build --out DIR --name NAME [--wmm COF] [--start YYYY-MM-DD] [--days N] SOURCE.json...\n"
                 "       navdb verify [--list] IMAGE\n");
    return 2;
}

// Reads the regular file `path` of at most `maxBytes` whole; false, told on standard error, when
// it cannot (missing, a device, a FIFO, a folder, too large, no permission).
bool readInput(const std::string& path, uint64_t maxBytes, std::string* bytes)
{
    const HostFileVerdict verdict = readHostFile(path.c_str(), maxBytes, bytes);
    if (verdict == HostFileVerdict::Usable) return true;
    const std::string why = hostFileRefusal(verdict, maxBytes);
    std::fprintf(stderr, "navdb: cannot read %s: %s\n", path.c_str(), why.c_str());
    return false;
}

// A name of the image's two files in the output folder, not a path to elsewhere.
bool isFileName(const std::string& name)
{
    if (name.empty() || name.size() > kNameMaxBytes || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == '/' || u < 0x20 || u == 0x7F;
    });
}

// A whole number from first to last, the whole argument.
bool parseNumber(const std::string& text, long first, long last, long* value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < first || v > last) return false;
    *value = v;
    return true;
}

// "YYYY-MM-DD", a real date of the years the header holds, at noon.
bool parseStart(const std::string& text, std::tm* first)
{
    long year = 0, month = 0, day = 0;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !parseNumber(text.substr(0, 4), kFirstYear, kLastYear, &year) ||
        !parseNumber(text.substr(5, 2), 1, 12, &month) || !parseNumber(text.substr(8, 2), 1, 31, &day))
        return false;
    *first = std::tm{};
    first->tm_year = static_cast<int>(year) - 1900;
    first->tm_mon = static_cast<int>(month) - 1;
    first->tm_mday = static_cast<int>(day);
    first->tm_hour = 12;
    first->tm_isdst = -1;
    std::tm check = *first;
    return std::mktime(&check) != -1 && check.tm_mday == first->tm_mday && check.tm_mon == first->tm_mon;
}

NavdbDate dateOf(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// Reads `count` bytes at `offset` of the open file `fd` into `to`; false with errno when fewer came
// (EIO for a file that ended early: it shrank while read).
bool readAt(int fd, char* to, size_t offset, size_t count)
{
    errno = 0;
    while (count > 0) {
        const ssize_t n = ::pread(fd, to, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        to += n;
        offset += static_cast<size_t>(n);
        count -= static_cast<size_t>(n);
    }
    return true;
}

// The status of a command that is done otherwise: 4 when its standard output was not written.
int finish(int status)
{
    const bool written = hostStandardOutputWritten("navdb");
    return status != 0 || written ? status : 4;
}

int build(int argc, char** argv)
{
    std::string out, name, start;
    long days = 28;
    NavdbBuildOptions o;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--out" && hasValue) out = argv[++i];
        else if (a == "--name" && hasValue) name = argv[++i];
        else if (a == "--wmm" && hasValue) o.wmmPath = argv[++i];
        else if (a == "--start" && hasValue) start = argv[++i];
        else if (a == "--days" && hasValue) {
            if (!parseNumber(argv[++i], 1, kMaxDays, &days)) return usage();
        } else if (!a.empty() && a[0] == '-') return usage();
        else files.push_back(a);
    }
    if (out.empty() || name.empty() || files.empty()) return usage();
    if (!isFileName(name)) {
        std::fprintf(stderr, "navdb: the name is no file name (no \"/\", not \".\" or \"..\", no control character, at most %zu bytes)\n",
                     kNameMaxBytes);
        return usage();
    }
    std::tm first{};
    if (!start.empty()) {
        if (!parseStart(start, &first)) return usage();
    } else {
        const std::time_t now = std::time(nullptr) - 14 * 86400;
        localtime_r(&now, &first);
        first.tm_hour = 12;
    }
    const std::time_t t0 = std::mktime(&first);
    const NavdbDate from = dateOf(t0), to = dateOf(t0 + static_cast<std::time_t>(days) * 86400);
    // The end is a date of the header's years like the start.
    if (to.year > kLastYear) {
        std::fprintf(stderr, "navdb: the effective window %04d-%02d-%02d + %ld days ends after the year %d\n", from.year, from.month,
                     from.day, days, kLastYear);
        return usage();
    }
    for (const std::string& f : files) {
        std::string text;
        if (!readInput(f, kSourceMaxBytes, &text)) return 2;
        try {
            o.sources.push_back(nlohmann::json::parse(text));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "navdb: %s: %s\n", f.c_str(), e.what());
            return 1;
        }
    }
    NavdbImage image;
    try {
        image = navdbBuild(o);
    } catch (const NavdbInputError& e) {
        std::fprintf(stderr, "navdb: %s\n", e.what());
        return 2;
    } catch (const NavdbError& e) {
        std::fprintf(stderr, "navdb: error: %s (nothing written)\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "navdb: error: malformed source: %s (nothing written)\n", e.what());
        return 1;
    }
    for (const std::string& w : image.warnings) std::fprintf(stderr, "navdb: warning: %s\n", w.c_str());
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "navdb: cannot make the folder %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    const std::filesystem::path dir(out);
    const std::vector<uint8_t> dat = navdbDatHeader(from, to);
    // Both or neither: an image beside the dates of another would be taken as current when it is not.
    const std::string paths[] = {(dir / (name + ".bin")).string(), (dir / (name + ".dat")).string()};
    const HostFileContents outputs[] = {{paths[0].c_str(), image.bytes.data(), image.bytes.size()},
                                        {paths[1].c_str(), dat.data(), dat.size()}};
    size_t failed = 0;
    if (std::string why; !replaceHostFiles(outputs, 2, &failed, &why)) {
        std::fprintf(stderr, "navdb: cannot write %s: %s\n", paths[failed].c_str(), why.c_str());
        return 1;
    }
    std::printf("navdb: %s/%s.bin, %zu bytes, effective %04d-%02d-%02d to %04d-%02d-%02d\n", out.c_str(), name.c_str(), image.bytes.size(),
                from.year, from.month, from.day, to.year, to.month, to.day);
    for (const std::string& n : image.notes) std::printf("  %s\n", n.c_str());
    return finish(0);
}

int verify(int argc, char** argv)
{
    bool list = false;
    std::string path;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--list") list = true;
        else if (!path.empty() || a.empty() || a[0] == '-') return usage();
        else path = a;
    }
    if (path.empty()) return usage();
    // An image the unit would map: a regular file below the key space. Its root record is read
    // first: an image that the unit refuses at its root is told at once, the rest unread.
    int fd = -1;
    uint64_t size = 0;
    const HostFileVerdict verdict = openHostFile(path.c_str(), O_RDONLY, kDbMaxImageSize - 1, &fd, &size);
    if (verdict != HostFileVerdict::Usable) {
        const std::string why = hostFileRefusal(verdict, kDbMaxImageSize - 1);
        std::fprintf(stderr, "navdb: cannot read %s: %s\n", path.c_str(), why.c_str());
        return 2;
    }
    uint8_t root[kDbSectionSize] = {};
    const size_t head = static_cast<size_t>(std::min<uint64_t>(size, kDbSectionSize));
    if (!readAt(fd, reinterpret_cast<char*>(root), 0, head)) {
        const int error = errno;
        ::close(fd);
        std::fprintf(stderr, "navdb: cannot read %s: %s\n", path.c_str(), std::strerror(error));
        return 2;
    }
    if (!navdbVerifyRoot(root, head, size, stdout)) {
        ::close(fd);
        return finish(1);
    }
    if (size == 0) {
        ::close(fd);
        return finish(navdbVerify(nullptr, 0, list, stdout));
    }
    // Mapped as the unit maps it: only the pages its readers touch are read, however long the file.
    void* view = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    const int error = errno;
    ::close(fd);
    if (view == MAP_FAILED) {
        std::fprintf(stderr, "navdb: cannot read %s: %s\n", path.c_str(), std::strerror(error));
        return 2;
    }
    const int status = navdbVerify(static_cast<const uint8_t*>(view), static_cast<size_t>(size), list, stdout);
    ::munmap(view, static_cast<size_t>(size));
    return finish(status);
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything opens a descriptor: nothing it opens may take the number of a closed standard one.
    if (!hostOpenClosedStandardDescriptors()) return 1;
    if (argc < 2) return usage();
    if (std::strcmp(argv[1], "build") == 0) return build(argc, argv);
    if (std::strcmp(argv[1], "verify") == 0) return verify(argc, argv);
    return usage();
}
