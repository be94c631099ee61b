#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "headless_script.h"

namespace {

TEST(HeadlessScript, Commands)
{
    struct Case {
        const char* line;
        bool ok;
        ScriptCommand::Kind kind;
        std::vector<uint16_t> codes;
        std::string argument = "", text = "";
    } cases[] = {
        {"", true, ScriptCommand::Kind::Empty, {}},
        {"   # a comment", true, ScriptCommand::Kind::Empty, {}},
        {"key COM", true, ScriptCommand::Kind::Key, {76}},
        {"key nrst KEY_CLR", true, ScriptCommand::Kind::Key, {80, 75}},
        {"key OUTER_RIGHT INNER_LEFT", true, ScriptCommand::Kind::Key, {0xE0, 77, 0xE0, 80}},
        {"key 28 0x1C", true, ScriptCommand::Kind::Key, {28, 28}},
        {"key 256", false, ScriptCommand::Kind::Empty, {}},
        {"key", false, ScriptCommand::Kind::Empty, {}},
        {"key PANIC", false, ScriptCommand::Kind::Empty, {}},
        {"wait 250", true, ScriptCommand::Kind::Wait, {}},
        {"wait -1", false, ScriptCommand::Kind::Empty, {}},
        {"wait soon", false, ScriptCommand::Kind::Empty, {}},
        {"shot a.png", true, ScriptCommand::Kind::Shot, {}, "a.png"},
        {"shot C.PCX", true, ScriptCommand::Kind::Shot, {}, "C.PCX"},
        {"shot", false, ScriptCommand::Kind::Empty, {}},
        {"console graphics SCREENSHOT", true, ScriptCommand::Kind::Console, {}, "graphics", "SCREENSHOT"},
        {"  Console graphics  SAVECONTEXT  8  # a comment", true, ScriptCommand::Kind::Console, {}, "graphics",
         "SAVECONTEXT  8"},
        {"console graphics", true, ScriptCommand::Kind::Console, {}, "graphics", ""},
        {"console", false, ScriptCommand::Kind::Empty, {}},
        {"QUIT", true, ScriptCommand::Kind::Quit, {}},
        {"reboot", false, ScriptCommand::Kind::Empty, {}},
    };
    for (const Case& c : cases) {
        ScriptCommand cmd;
        std::string error;
        EXPECT_EQ(parseScriptLine(c.line, cmd, error), c.ok) << c.line;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.line;
            continue;
        }
        EXPECT_EQ(cmd.kind, c.kind) << c.line;
        EXPECT_EQ(cmd.codes, c.codes) << c.line;
        EXPECT_EQ(cmd.argument, c.argument) << c.line;
        EXPECT_EQ(cmd.text, c.text) << c.line;
    }
}

// Runs the real runner; returns its exit status and, when asked, what it printed.
int runHeadless(const std::string& args, std::string* output = nullptr)
{
    // A configuration directory of the test's own: the runner keeps its settings there.
    std::string cmd = "XDG_CONFIG_HOME=" + (std::filesystem::temp_directory_path() / "qor-headless-config").string() +
                      " " + std::string(QOR_BINARY_DIR) + "/bin/qorsim-headless " + args + " 2>/dev/null";
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) {
        if (output) *output += buffer;
    }
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HeadlessRunner, RunsAScriptAndWritesAScreenShot)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("qor-headless-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path script = dir / "script.txt";
    std::ofstream(script) << "wait 300\nkey COM\nwait 100\nshot " << (dir / "screen.png").string() << "\nquit\n";
    EXPECT_EQ(runHeadless("--data " + dir.string() + " " + script.string()), 0);

    std::ifstream png(dir / "screen.png", std::ios::binary);
    std::vector<unsigned char> head(24);
    ASSERT_TRUE(png.read(reinterpret_cast<char*>(head.data()), 24));
    EXPECT_EQ(std::string(head.begin() + 1, head.begin() + 4), "PNG");
    EXPECT_EQ((head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19]), 320);
    EXPECT_EQ((head[20] << 24 | head[21] << 16 | head[22] << 8 | head[23]), 240);

    // The unit's PCX writer and console.
    std::ofstream(script) << "shot " << (dir / "screen.pcx").string() << "\nconsole graphics CONTEXTINFO\n"
                          << "console graphics INFO\n";
    std::string printed;
    EXPECT_EQ(runHeadless("--data " + dir.string() + " " + script.string(), &printed), 0);
    std::ifstream pcx(dir / "screen.pcx", std::ios::binary);
    ASSERT_TRUE(pcx.read(reinterpret_cast<char*>(head.data()), 12));
    EXPECT_EQ(std::vector<unsigned char>(head.begin(), head.begin() + 4), (std::vector<unsigned char>{10, 5, 1, 8}));
    EXPECT_EQ(head[8] | head[9] << 8, 319);
    EXPECT_EQ(head[10] | head[11] << 8, 239);
    EXPECT_NE(printed.find("Context List\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("33.  confirm   ("), std::string::npos) << printed;
    EXPECT_NE(printed.find("Command 'INFO' is not recognized"), std::string::npos) << printed;
    EXPECT_EQ(printed.find('\r'), std::string::npos) << "plain line ends";
    std::ofstream(script) << "console teapot HELP\n";
    EXPECT_EQ(runHeadless("--data " + dir.string() + " " + script.string()), 2);

    EXPECT_EQ(runHeadless("--data " + dir.string() + " " + (dir / "missing.txt").string()), 2);
    std::ofstream(script) << "frobnicate\n";
    EXPECT_EQ(runHeadless("--data " + dir.string() + " " + script.string()), 2);
    fs::remove_all(dir);
}

}  // namespace
