// The build's tools (navdb, iconsgen, bezelgen, fontgen) as a user may run them: an argument that
// starts with "-" and is no option, a name or a date or number out of its range, an input without
// end or over its bound, an output folder that cannot be made, an output file the user may not
// write, a standard output that cannot be written, an output onto a full disk. Each is refused or
// told with a message and a status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <climits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db_format.h"
#include "file_access.h"
#include "test_timeout.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces every "{key}" in `text` by its value.
std::string expand(std::string text, const std::vector<std::pair<std::string, std::string>>& values)
{
    for (const auto& [key, value] : values)
        for (size_t at; (at = text.find("{" + key + "}")) != std::string::npos;) text.replace(at, key.size() + 2, value);
    return text;
}

// The status of a run of the build's tool `tool` with `arguments` (shell words, which may send
// standard output elsewhere) in `dir`, under the hang guards' limit, as an ordinary user when asked
// (and run as root), started through `wrapper` (shell words) when given; what it wrote on standard
// error and then on standard output in *told.
// kNotBuilt when the tool is not built here.
constexpr int kNotBuilt = -1;
int runTool(const fs::path& dir, const char* tool, const std::string& arguments, bool ordinaryUser, std::string* told,
            const char* wrapper = nullptr)
{
    const fs::path program = fs::path(QOR_BINARY_DIR) / "bin" / tool;
    if (!fs::exists(program)) return kNotBuilt;
    std::string command = "cd '" + dir.string() + "' && ";
    // A tool that reads without bound fails here instead of taking the machine's memory (the
    // sanitizers' own address space does not fit such a bound).
    if (!kSanitized) command += "ulimit -v 4000000 && ";
    command += "timeout -s KILL " + std::to_string(kHangGuardLimit.count()) + " ";
    if (ordinaryUser && geteuid() == 0)
        command += "setpriv --reuid=" + std::to_string(kUnprivilegedUser) + " --regid=" +
                   std::to_string(kUnprivilegedGroup) + " --clear-groups ";
    if (wrapper) command += std::string(wrapper) + " ";
    command += "'" + program.string() + "' >'" + (dir / "said").string() + "' " + arguments + " 2>'" +
               (dir / "told").string() + "'";
    fs::remove(dir / "said");
    const int raw = std::system(command.c_str());
    *told = readAll(dir / "told") + readAll(dir / "said");
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

TEST(Tools, OddArgumentsUnusableInputsAndFailedOutputsAreToldWithAStatus)
{
    char tmpl[] = "/tmp/qortools-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    // Open to the ordinary user, who may not make anything in "locked".
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    std::ofstream(dir / "file") << "a file, no folder\n";
    std::ofstream(dir / "small.json") << readAll(fs::path(QOR_SOURCE_DIR) / "tests/data/navdb/small.json");
    fs::create_directory(dir / "fifoart");
    ASSERT_EQ(mkfifo((dir / "fifoart/font3.txt").c_str(), 0644), 0);
    fs::create_directory(dir / "locked");
    ASSERT_EQ(chmod((dir / "locked").c_str(), 0555), 0);
    // Inputs over their bounds, all holes: a source one byte over 256 MiB, art one byte over 1 MiB,
    // an image of zeros one byte below the key space the unit maps.
    std::ofstream(dir / "big.json").close();
    fs::resize_file(dir / "big.json", (256u << 20) + 1);
    fs::create_directory(dir / "bigart");
    std::ofstream(dir / "bigart/font3.txt").close();
    fs::resize_file(dir / "bigart/font3.txt", (1u << 20) + 1);
    std::ofstream(dir / "zero.bin").close();
    fs::resize_file(dir / "zero.bin", kDbMaxImageSize - 1);
    // Magnetic models: one that is no model, one nobody but root may read.
    std::ofstream(dir / "bad.cof") << "no model\n";
    std::ofstream(dir / "noread.cof") << readAll(fs::path(QOR_SOURCE_DIR) / "data/wmm/WMM2025.COF");
    ASSERT_EQ(chmod((dir / "noread.cof").c_str(), 0), 0);
    // A folder of the ordinary user's own with read-only files under the names the tools write.
    fs::create_directory(dir / "ro");
    for (const char* name : {"S.bin", "fonts.cpp", "halda.bmp", "01.PCX"}) {
        std::ofstream(dir / "ro" / name) << "old\n";
        ASSERT_EQ(chmod((dir / "ro" / name).c_str(), 0444), 0);
        if (geteuid() == 0) {
            ASSERT_EQ(chown((dir / "ro" / name).c_str(), kUnprivilegedUser, kUnprivilegedGroup), 0);
        }
    }
    if (geteuid() == 0) {
        ASSERT_EQ(chown((dir / "ro").c_str(), kUnprivilegedUser, kUnprivilegedGroup), 0);
    }
    // An old image beside a folder under the dates file's name: neither may change.
    fs::create_directories(dir / "pair/S.dat");
    std::ofstream(dir / "pair/S.bin") << "old\n";
    // The sample image padded with zeros (holes) to 3 GiB, as the unit would map it.
    fs::copy_file(fs::path(QOR_BINARY_DIR) / "sim/Database/PNW.bin", dir / "padded.bin");
    fs::resize_file(dir / "padded.bin", uint64_t{3} << 30);
    const std::vector<std::pair<std::string, std::string>> values = {
        {"image", (fs::path(QOR_BINARY_DIR) / "sim/Database/PNW.bin").string()},
        {"art", (fs::path(QOR_SOURCE_DIR) / "tools/fontgen/art").string()},
        {"long", std::string(NAME_MAX - 3, 'N')},
        // The longest name whose files' new names beside them ("NAME.bin.<pid>.<n>.new") fit a file
        // name with the widest process id and count, and one byte more.
        {"longest", std::string(235, 'N')},
        {"longer", std::string(236, 'N')},
    };

    struct Case {
        const char* name;
        const char* tool;
        const char* arguments;   // in the case's folder; {image}, {art}, {long} as above
        bool ordinaryUser;       // run as an ordinary user
        int status;
        const char* told;        // in what the tool writes on standard error or output
        const char* notMade;     // a name in the folder that must not be there afterwards
        const char* wrapper = nullptr;   // what starts the tool (shell words), when not the shell
    } cases[] = {
        {"navdb verify, an input without end", "navdb", "verify /dev/zero", false, 2,
         "navdb: cannot read /dev/zero: not a regular file", nullptr},
        {"navdb verify, an option it does not have", "navdb", "verify --lst {image}", false, 2, "usage:", nullptr},
        {"navdb verify, standard output full", "navdb", "verify {image} >/dev/full", false, 4,
         "navdb: cannot write standard output: No space left on device", nullptr},
        {"navdb verify, standard output closed", "navdb", "verify {image} >&-", false, 4,
         "navdb: cannot write standard output: Bad file descriptor", nullptr},
        {"navdb build, an option it does not have", "navdb", "build --out out --name S --wnm x small.json", false, 2,
         "usage:", "out"},
        {"navdb build, a source without end", "navdb", "build --out out --name S /dev/zero", false, 2,
         "navdb: cannot read /dev/zero: not a regular file", "out"},
        {"navdb verify, two images", "navdb", "verify {image} {image}", false, 2, "usage:", nullptr},
        {"navdb verify, an image of zeros just below the bound", "navdb", "verify zero.bin", false, 1,
         "problem: the root record (kind 0, key 0) names no section table", nullptr},
        {"navdb verify --list, standard output full", "navdb", "verify --list {image} >/dev/full", false, 4,
         "navdb: cannot write standard output: ", nullptr},
        // Unbuffered: every write fails at once and the last flush has nothing left to fail on, so
        // only the stream's error mark tells. The sanitizers' runtime lets the buffering library
        // load first.
        {"navdb verify, an unbuffered standard output full", "navdb", "verify {image} >/dev/full", false, 4,
         "navdb: cannot write standard output: ", nullptr,
         "env ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 stdbuf -o0"},
        {"navdb build, into a folder under a file", "navdb", "build --out file/out --name S small.json", false, 1,
         "navdb: cannot make the folder file/out: Not a directory", nullptr},
        {"navdb build, standard output full", "navdb", "build --out out --name S small.json >/dev/full", false, 4,
         "navdb: cannot write standard output: No space left on device", nullptr},
        {"navdb build, a name that leads out of the folder", "navdb", "build --out out --name ../x small.json", false, 2,
         "navdb: the name is no file name", "x.bin"},
        {"navdb build, a name with a folder in it", "navdb", "build --out out --name a/b small.json", false, 2,
         "navdb: the name is no file name", "out"},
        {"navdb build, the name ..", "navdb", "build --out out --name .. small.json", false, 2,
         "navdb: the name is no file name", "out"},
        {"navdb build, an empty name", "navdb", "build --out out --name '' small.json", false, 2, "usage:", "out"},
        {"navdb build, a name too long for a file name", "navdb", "build --out out --name {long} small.json", false, 2,
         "navdb: the name is no file name", "out"},
        {"navdb build, a name one byte over what the new files' names leave", "navdb",
         "build --out out --name {longer} small.json", false, 2, "at most 235 bytes", "out"},
        {"navdb build, the longest name", "navdb", "build --out out --name {longest} small.json", false, 0,
         "navdb: out/NNNN", nullptr},
        {"navdb build, a dates file that cannot be written beside an old image", "navdb",
         "build --out pair --name S small.json", false, 1, "navdb: cannot write pair/S.dat: not a regular file", nullptr},
        {"navdb verify, an image padded with zeros to 3 GiB", "navdb", "verify padded.bin", false, 0,
         "past the section table: ", nullptr},
        {"navdb build, a read-only image in a folder the user may write", "navdb", "build --out ro --name S small.json",
         true, 1, "navdb: cannot write ro/S.bin: Permission denied", nullptr},
        {"navdb build, a source over its bound", "navdb", "build --out out --name S big.json", false, 2,
         "navdb: cannot read big.json: larger than 268435456 bytes", "out"},
        {"navdb build, a start on a day the month lacks", "navdb", "build --out out --name S --start 2026-02-30 small.json",
         false, 2, "usage:", "out"},
        {"navdb build, a window that ends after 9999", "navdb",
         "build --out out --name S --start 9999-12-01 --days 36525 small.json", false, 2,
         "navdb: the effective window 9999-12-01 + 36525 days ends after the year 9999", "out"},
        {"navdb build, a window that ends on the first day of 10000", "navdb",
         "build --out out --name S --start 9999-12-01 --days 31 small.json", false, 2,
         "navdb: the effective window 9999-12-01 + 31 days ends after the year 9999", "out"},
        {"navdb build, a window that ends on the last day of 9999", "navdb",
         "build --out out --name S --start 9999-12-01 --days 30 small.json", false, 0,
         "effective 9999-12-01 to 9999-12-31", nullptr},
        {"navdb build, no days", "navdb", "build --out out --name S --days 0 small.json", false, 2, "usage:", "out"},
        {"navdb build, a day over a century", "navdb", "build --out out --name S --days 36526 small.json", false, 2,
         "usage:", "out"},
        {"navdb build, a magnetic model that is missing", "navdb", "build --out out --name S --wmm none.cof small.json",
         false, 2, "navdb: cannot read none.cof: missing", "out"},
        {"navdb build, a magnetic model the user may not read", "navdb",
         "build --out out --name S --wmm noread.cof small.json", true, 2,
         "navdb: cannot read noread.cof: Permission denied", "out"},
        {"navdb build, a magnetic model that is none", "navdb", "build --out out --name S --wmm bad.cof small.json", false,
         1, "navdb: error: magnetic model \"bad.cof\": ", "out"},
        {"iconsgen, an option it does not have", "iconsgen", "--help", false, 2, "usage:", "--help"},
        {"iconsgen, into a folder under a file", "iconsgen", "file/x", false, 1,
         "iconsgen: cannot make the folder file/x: Not a directory", nullptr},
        {"iconsgen, into a folder the user may not make", "iconsgen", "locked/x", true, 1,
         "iconsgen: cannot make the folder locked/x: Permission denied", nullptr},
        {"iconsgen, a read-only picture in a folder the user may write", "iconsgen", "ro", true, 1,
         "iconsgen: cannot write ro/01.PCX: Permission denied", nullptr},
        {"iconsgen, previews into a folder under a file", "iconsgen", "out --preview file/x", false, 1,
         "iconsgen: cannot make the folder file/x: Not a directory", nullptr},
        {"bezelgen, an option it does not have", "bezelgen", "--help", false, 2, "usage:", "--help"},
        {"bezelgen, into a folder under a file", "bezelgen", "file/x.bmp", false, 1,
         "bezelgen: cannot write file/x.bmp: Not a directory", nullptr},
        {"bezelgen, a read-only picture in a folder the user may write", "bezelgen", "ro/halda.bmp", true, 1,
         "bezelgen: cannot write ro/halda.bmp: Permission denied", nullptr},
        {"fontgen, an option it does not have", "fontgen", "--help out.cpp", false, 2, "usage:", "out.cpp"},
        {"fontgen --dump, standard output full", "fontgen", "--dump {art} 0 65 >/dev/full", false, 4,
         "fontgen: cannot write standard output: No space left on device", nullptr},
        {"fontgen, art that is a FIFO", "fontgen", "--dump fifoart 0 65", false, 2,
         "fontgen: cannot read fifoart/font3.txt: not a regular file", nullptr},
        {"fontgen, art over its bound", "fontgen", "bigart out.cpp", false, 2,
         "fontgen: cannot read bigart/font3.txt: larger than 1048576 bytes", "out.cpp"},
        {"fontgen, a read-only source in a folder the user may write", "fontgen", "{art} ro/fonts.cpp", true, 1,
         "fontgen: cannot write ro/fonts.cpp: Permission denied", nullptr},
        {"fontgen, its source onto a device", "fontgen", "{art} /dev/full", false, 1,
         "fontgen: cannot write /dev/full: not a regular file", nullptr},
        {"fontgen, its source into a folder the user may not write", "fontgen", "{art} locked/fonts.cpp", true, 1,
         "fontgen: cannot write locked/fonts.cpp: Permission denied", nullptr},
    };
    for (const Case& c : cases) {
        std::string told;
        const int status = runTool(dir, c.tool, expand(c.arguments, values), c.ordinaryUser, &told, c.wrapper);
        if (status == kNotBuilt) {
            std::printf("[ SKIPPED  ] %s: %s is not built here\n", c.name, c.tool);
            continue;
        }
        EXPECT_EQ(status, c.status) << c.name << ": " << told;
        EXPECT_NE(told.find(c.told), std::string::npos) << c.name << ": " << told;
        if (c.notMade) {
            EXPECT_FALSE(fs::exists(dir / c.notMade)) << c.name;
        }
        fs::remove_all(dir / "out");
    }
    fs::permissions(dir / "locked", fs::perms::owner_all);
    for (const char* name : {"S.bin", "fonts.cpp", "halda.bmp", "01.PCX"})
        EXPECT_EQ(readAll(dir / "ro" / name), "old\n") << name << " was written";
    EXPECT_EQ(readAll(dir / "pair/S.bin"), "old\n") << "the image replaced beside a dates file that was not";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "pair"), fs::directory_iterator()), 2) << "new files left";
    fs::remove_all(dir);
}

// A generator's output onto a full disk: the tool says so with status 1 and the file already under
// the output's name stays whole (the committed font source, the bezel picture of the runtime
// folder), with nothing left beside it.
TEST(Tools, AnOutputOntoAFullDiskLeavesTheOldFileWhole)
{
    char tmpl[] = "/tmp/qortools-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    {
        SmallTmpfs disk((dir / "disk").string(), 64 * 1024);
        if (!disk.mounted()) {
            fs::remove_all(dir);
            GTEST_SKIP() << disk.why();
        }
        const struct {
            const char* tool;
            const char* output;      // in the disk's folder
            const char* arguments;   // before the output
        } cases[] = {
            {"fontgen", "fonts.cpp", "tools/fontgen/art"},
            {"bezelgen", "halda.bmp", ""},
        };
        const std::string old(1000, 'o');
        for (const auto& c : cases) std::ofstream(dir / "disk" / c.output) << old;
        ASSERT_TRUE(disk.fill("filler"));
        for (const auto& c : cases) {
            std::string told;
            const std::string arguments =
                (*c.arguments ? "'" + (fs::path(QOR_SOURCE_DIR) / c.arguments).string() + "' " : std::string()) +
                "disk/" + c.output;
            const int status = runTool(dir, c.tool, arguments, false, &told);
            if (status == kNotBuilt) {
                std::printf("[ SKIPPED  ] %s is not built here\n", c.tool);
                continue;
            }
            EXPECT_EQ(status, 1) << c.tool << ": " << told;
            EXPECT_NE(told.find(std::string(c.tool) + ": cannot write disk/" + c.output + ": No space left on device\n"),
                      std::string::npos)
                << c.tool << ": " << told;
            EXPECT_TRUE(readAll(dir / "disk" / c.output) == old) << c.tool << ": the old file is not whole";
        }
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir / "disk")) left.push_back(entry.path().filename());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"filler", "fonts.cpp", "halda.bmp"}));
    }
    fs::remove_all(dir);
}

}  // namespace

// The image and its dates file change together: when the dates file cannot be put in place after
// the image was (a file mounted over its name: "Device or resource busy"), the old image is put
// back, and nothing of the run stays beside them. Made as root, in a mount namespace of the run's
// own; skipped where that cannot be had.
TEST(Tools, TheBuildersImageIsPutBackWhenItsDatesFileCannotFollow)
{
    if (geteuid() != 0) GTEST_SKIP() << "a file mounted over a name needs root";
    char tmpl[] = "/tmp/qortools-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    std::ofstream(dir / "small.json") << readAll(fs::path(QOR_SOURCE_DIR) / "tests/data/navdb/small.json");
    fs::create_directory(dir / "out");
    std::ofstream(dir / "out/S.bin") << "old image\n";
    std::ofstream(dir / "out/S.dat") << "old dates\n";
    std::ofstream(dir / "mounted") << "mounted over the dates file\n";
    const std::string wrapper = "unshare -m sh -c 'mount --bind " + (dir / "mounted").string() + " " +
                                (dir / "out/S.dat").string() + " && exec \"$0\" \"$@\"'";
    std::string told;
    const int status = runTool(dir, "navdb", "build --out out --name S small.json", false, &told, wrapper.c_str());
    if (status == kNotBuilt) GTEST_SKIP() << "navdb is not built here";
    if (told.find("unshare:") != std::string::npos || told.find("mount:") != std::string::npos)
        GTEST_SKIP() << "no mount namespace here: " << told;
    EXPECT_EQ(status, 1) << told;
    EXPECT_NE(told.find("navdb: cannot write out/S.dat: Device or resource busy"), std::string::npos) << told;
    EXPECT_EQ(readAll(dir / "out/S.bin"), "old image\n") << "the new image left beside the old dates";
    EXPECT_EQ(readAll(dir / "out/S.dat"), "old dates\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 2) << "new files left";
    fs::remove_all(dir);
}
