// The runner's --mapcom and --mapzd files in a folder others may write to (as /tmp is): a symbolic
// link another user planted there is refused, named in the message, and nothing is written
// through it; the user's own links, root's, and plain names work as ever. Run as root and as an
// ordinary user (setpriv).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "file_access.h"
#include "headless_run.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A user that is neither root nor the ordinary user the runner runs as (it need not exist).
constexpr uid_t kThirdUser = 4321;

std::string textOrNone(const fs::path& p) { return fs::exists(p) ? fileText(p) : "(none)"; }

TEST(HeadlessOutputLinks, AnOutputIsNeverWrittenThroughALinkAnotherUserPlanted)
{
    if (!canActAsAnotherUser()) GTEST_SKIP() << "needs links and files of other users: root only";
    if (std::system("setpriv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is not installed";
    TempDataDir dir;
    const fs::path base = dir.path();
    ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
    // The runner's own folder (its settings, its drive C:) open to the ordinary user too; "shared"
    // open to all as /tmp is, "secret" root's alone.
    ASSERT_EQ(makeFoldersWithModes(dir.path(), {{"run", 0777}, {"run/config", 0777}, {"run/data", 0777},
                                                {"shared", 01777}, {"secret", 0700}}),
              "");
    struct Case {
        const char* output;   // in "shared"
        const char* to;       // a link's target (made first, "o", unless it ends in "new"); null: no link
        uid_t linkOwner;
        uid_t fileOwner;      // the target's
        bool asRoot;          // else as the ordinary user
        bool refused;
    } const cases[] = {
        // Root: the ordinary user's link to a file only root may read, to a name not yet made.
        {"A.bin", "secret/A", kUnprivilegedUser, 0, true, true},
        {"B.bin", "secret/Bnew", kUnprivilegedUser, 0, true, true},
        // Root's own link, and a plain name.
        {"C.bin", "secret/C", 0, 0, true, false},
        {"D.bin", nullptr, 0, 0, true, false},
        // The ordinary user: another user's links to the user's own file and to a name not made.
        {"E.bin", "shared/e", kThirdUser, kUnprivilegedUser, false, true},
        {"F.bin", "shared/fnew", kThirdUser, kUnprivilegedUser, false, true},
        // The user's own link, root's link, and a plain name.
        {"G.bin", "shared/g", kUnprivilegedUser, kUnprivilegedUser, false, false},
        {"H.bin", "shared/h", 0, kUnprivilegedUser, false, false},
        {"I.bin", nullptr, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        const fs::path output = base / "shared" / c.output;
        const fs::path end = c.to ? base / c.to : output;
        const std::string to = c.to ? c.to : "";
        if (c.to && to.substr(to.size() - 3) != "new") {
            std::ofstream(end) << "o";
            ASSERT_EQ(::chown(end.c_str(), c.fileOwner, c.fileOwner), 0) << c.output;
        }
        if (c.to) {
            ASSERT_EQ(::symlink(end.c_str(), output.c_str()), 0) << c.output;
            ASSERT_EQ(::lchown(output.c_str(), c.linkOwner, c.linkOwner), 0) << c.output;
        }
        const std::string before = textOrNone(end);
        const std::string program =
            c.asRoot ? kHeadlessProgram
                     : "setpriv --reuid=" + std::to_string(kUnprivilegedUser) + " --regid=" +
                           std::to_string(kUnprivilegedGroup) + " --clear-groups " + kHeadlessProgram;
        const RunResult r =
            runHeadless(base / "run", "--data data --mapcom '" + output.string() + "' -", "wait 3000\nquit\n", program);
        if (c.refused) {
            EXPECT_EQ(r.status, 2) << c.output << ": " << r.errors;
            EXPECT_NE(r.errors.find("--mapcom: cannot write " + output.string() + ": " + kPlantedLinkReason),
                      std::string::npos)
                << c.output << ": " << r.errors;
            EXPECT_EQ(textOrNone(end), before) << c.output << ": nothing written through the link";
        } else {
            EXPECT_EQ(r.status, 0) << c.output << ": " << r.errors;
            // Opened where the chain ends (made there when missing), appended to, never replaced.
            const std::string after = textOrNone(end);
            EXPECT_NE(after, "(none)") << c.output << ": the output is made at the start";
            if (before != "(none)") EXPECT_EQ(after.substr(0, before.size()), before) << c.output;
        }
        if (c.to) EXPECT_TRUE(fs::is_symlink(output)) << c.output << ": the link stays";
    }
}

}  // namespace
