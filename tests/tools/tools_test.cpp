// The build's tools (navdb, iconsgen, bezelgen, fontgen) as a user may run them: an argument that
// starts with "-" and is no option, an input without end, an output folder that cannot be made, a
// standard output that cannot be written, an output onto a full disk. Each is refused or told with
// a message and a status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The status of a run of the build's tool `tool` with `arguments` (shell words) in `dir`, under the
// hang guards' limit, as an ordinary user when asked (and run as root); what it wrote on standard
// error in *told. kNotBuilt when the tool is not built here.
constexpr int kNotBuilt = -1;
int runTool(const fs::path& dir, const char* tool, const std::string& arguments, bool ordinaryUser, std::string* told)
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
    command += "'" + program.string() + "' " + arguments + " 2>'" + (dir / "told").string() + "'";
    const int raw = std::system(command.c_str());
    *told = readAll(dir / "told");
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
    const std::vector<std::pair<std::string, std::string>> values = {
        {"image", (fs::path(QOR_BINARY_DIR) / "sim/Database/PNW.bin").string()},
        {"art", (fs::path(QOR_SOURCE_DIR) / "tools/fontgen/art").string()},
    };

    struct Case {
        const char* name;
        const char* tool;
        const char* arguments;   // in the case's folder; {image}, {art} as above
        bool ordinaryUser;       // run as an ordinary user
        int status;
        const char* told;        // in what the tool writes on standard error
        const char* notMade;     // a name in the folder that must not be there afterwards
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
        {"navdb build, into a folder under a file", "navdb", "build --out file/out --name S small.json", false, 1,
         "navdb: cannot write into file/out: Not a directory", nullptr},
        {"navdb build, standard output full", "navdb", "build --out out --name S small.json >/dev/full", false, 4,
         "navdb: cannot write standard output: No space left on device", nullptr},
        {"iconsgen, an option it does not have", "iconsgen", "--help", false, 2, "usage:", "--help"},
        {"iconsgen, into a folder under a file", "iconsgen", "file/x", false, 1,
         "iconsgen: cannot make the folder file/x: Not a directory", nullptr},
        {"iconsgen, into a folder the user may not make", "iconsgen", "locked/x", true, 1,
         "iconsgen: cannot make the folder locked/x: Permission denied", nullptr},
        {"iconsgen, previews into a folder under a file", "iconsgen", "out --preview file/x", false, 1,
         "iconsgen: cannot make the folder file/x: Not a directory", nullptr},
        {"bezelgen, an option it does not have", "bezelgen", "--help", false, 2, "usage:", "--help"},
        {"bezelgen, into a folder under a file", "bezelgen", "file/x.bmp", false, 1,
         "bezelgen: cannot write file/x.bmp: Not a directory", nullptr},
        {"fontgen, an option it does not have", "fontgen", "--help out.cpp", false, 2, "usage:", "out.cpp"},
        {"fontgen --dump, standard output full", "fontgen", "--dump {art} 0 65 >/dev/full", false, 4,
         "fontgen: cannot write standard output: No space left on device", nullptr},
        {"fontgen, art that is a FIFO", "fontgen", "--dump fifoart 0 65", false, 2,
         "fontgen: cannot read fifoart/font3.txt: not a regular file", nullptr},
        {"fontgen, its source onto a device", "fontgen", "{art} /dev/full", false, 1,
         "fontgen: cannot write /dev/full: not a regular file", nullptr},
        {"fontgen, its source into a folder the user may not write", "fontgen", "{art} locked/fonts.cpp", true, 1,
         "fontgen: cannot write locked/fonts.cpp: Permission denied", nullptr},
    };
    for (const Case& c : cases) {
        std::string told;
        const int status = runTool(dir, c.tool, expand(c.arguments, values), c.ordinaryUser, &told);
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
