#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "db_format.h"
#include "display_fixture.h"
#include "gfx.h"
#include "headless_process.h"
#include "headless_run.h"
#include "headless_script.h"
#include "hostfiles.h"
#include "le_bytes.h"
#include "navdb_image.h"
#include "test_timeout.h"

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

// --date: a day the unit's clock can keep, at noon; leap days only in leap years (2000 is one).
TEST(HeadlessScript, RunDates)
{
    const struct {
        const char* text;
        int year, month, day;   // 0: refused
    } cases[] = {
        {"2026-12-18", 2026, 12, 18}, {"2000-01-01", 2000, 1, 1}, {"2099-12-31", 2099, 12, 31},
        {"2000-02-29", 2000, 2, 29},  {"2028-02-29", 2028, 2, 29}, {"2027-02-29", 0, 0, 0},
        {"2026-04-31", 0, 0, 0},      {"2026-13-01", 0, 0, 0},     {"2026-00-10", 0, 0, 0},
        {"2026-12-00", 0, 0, 0},      {"1999-12-31", 0, 0, 0},     {"2100-01-01", 0, 0, 0},
        {"2026-1-18", 0, 0, 0},       {"2026-12-18 ", 0, 0, 0},    {"+026-12-18", 0, 0, 0},
    };
    for (const auto& c : cases) {
        std::tm t{};
        std::string error;
        const bool ok = parseRunDate(c.text, t, error);
        EXPECT_EQ(ok, c.year != 0) << c.text;
        EXPECT_EQ(error.empty(), ok) << c.text;
        if (!ok) continue;
        EXPECT_EQ(t.tm_year + 1900, c.year) << c.text;
        EXPECT_EQ(t.tm_mon + 1, c.month) << c.text;
        EXPECT_EQ(t.tm_mday, c.day) << c.text;
        EXPECT_EQ(t.tm_hour, 12) << c.text;
    }
}

// The script reader hands out the lines whole up to the bound, across its own buffer's edges, and
// refuses a longer line with its start only; a folder is a failed read.
TEST(HeadlessScript, LineReaderHoldsAtMostTheBound)
{
    using R = ScriptLineReader::Result;
    const std::string longest(kMaxScriptLineBytes, 'k');
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::pair<R, std::string>> reads;
    } cases[] = {
        {"empty", "", {{R::End, ""}}},
        {"lines, the last without its end", "wait 10\nkey COM\r\n\nquit",
         {{R::Line, "wait 10"}, {R::Line, "key COM\r"}, {R::Line, ""}, {R::Line, "quit"}, {R::End, ""}}},
        {"lines across the buffer's edge", std::string(3000, 'a') + "\n" + std::string(3000, 'b') + "\n",
         {{R::Line, std::string(3000, 'a')}, {R::Line, std::string(3000, 'b')}, {R::End, ""}}},
        {"the longest line", "wait 1\n" + longest + "\nquit\n",
         {{R::Line, "wait 1"}, {R::Line, longest}, {R::Line, "quit"}, {R::End, ""}}},
        {"one byte more", "wait 1\n" + longest + "k\nquit\n", {{R::Line, "wait 1"}, {R::TooLong, longest}}},
        {"one byte more at the end", longest + "k", {{R::TooLong, longest}}},
    };
    for (const Case& c : cases) {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(c.content.data(), 1, c.content.size(), file), c.content.size()) << c.name;
        ASSERT_EQ(std::fflush(file), 0);
        std::rewind(file);
        ScriptLineReader reader(::fileno(file));
        for (size_t i = 0; i < c.reads.size(); ++i) {
            std::string line;
            EXPECT_EQ(reader.next(line), c.reads[i].first) << c.name << ", read " << i;
            EXPECT_EQ(line, c.reads[i].second) << c.name << ", read " << i;
        }
        std::fclose(file);
    }
    const int folder = ::open(std::filesystem::temp_directory_path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ScriptLineReader reader(folder);
    std::string line;
    EXPECT_EQ(reader.next(line), R::Failed);
    EXPECT_EQ(reader.error(), EISDIR);
    ::close(folder);
}

// The wake descriptor ends a read only when the reader's judge says the wake is an end (a signal
// was noted); a byte that woke it otherwise is taken out by the judge and the line read so far is
// kept whole.
int g_wakeRead = -1;
bool g_wakeIsAnEnd = false;
bool judgeWake()
{
    char byte;
    while (::read(g_wakeRead, &byte, 1) == 1) {
    }
    return g_wakeIsAnEnd;
}

TEST(HeadlessScript, AWakeEndsTheReadOnlyWhenItIsAnEnd)
{
    using R = ScriptLineReader::Result;
    struct Case {
        const char* name;
        bool end;
        std::vector<std::pair<R, std::string>> reads;
    } cases[] = {
        {"a stray byte", false, {{R::Line, "wait 1"}, {R::Line, "key COM"}}},
        {"a signal", true, {{R::Line, "wait 1"}, {R::Woken, ""}}},
    };
    for (const Case& c : cases) {
        int script[2], wake[2];
        ASSERT_EQ(::pipe2(script, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(wake, O_CLOEXEC | O_NONBLOCK), 0);
        g_wakeRead = wake[0];
        g_wakeIsAnEnd = c.end;
        ScriptLineReader reader(script[0], wake[0], judgeWake);
        ASSERT_TRUE(writeHostBytes(script[1], "wait 1\nke", 9));
        std::string line;
        EXPECT_EQ(reader.next(line), c.reads[0].first) << c.name;
        EXPECT_EQ(line, c.reads[0].second) << c.name;
        // The rest of the line and the wake are both there when the reader looks again.
        ASSERT_TRUE(writeHostBytes(wake[1], "x", 1));
        ASSERT_TRUE(writeHostBytes(script[1], "y COM\n", 6));
        EXPECT_EQ(reader.next(line), c.reads[1].first) << c.name;
        if (c.reads[1].first == R::Line) {
            EXPECT_EQ(line, c.reads[1].second) << c.name;
        }
        for (int fd : {script[0], script[1], wake[0], wake[1]}) ::close(fd);
    }
}

// A script descriptor that does not wait, whose bytes another reader takes between the reader's
// look and its read (a standard input shared with another program), fails that read with EAGAIN:
// the reader waits again and reads the next line when it comes. Here the wake's judge stands for
// the other reader: at its first call it takes the script's bytes (and leaves the wake in the pipe),
// at its second it writes the next line and takes the wake out.
int g_takenScript[2] = {-1, -1};
int g_takenWake[2] = {-1, -1};
int g_takenCalls = 0;
bool judgeTakingTheBytes()
{
    char bytes[64];
    if (++g_takenCalls == 1) {
        while (::read(g_takenScript[0], bytes, sizeof bytes) > 0) {
        }
        return false;
    }
    if (g_takenCalls == 2) {
        (void)writeHostBytes(g_takenScript[1], "key COM\n", 8);
        while (::read(g_takenWake[0], bytes, sizeof bytes) > 0) {
        }
    }
    return false;
}

TEST(HeadlessScript, AReadWhoseBytesAnotherReaderTookWaitsAgain)
{
    ASSERT_EQ(::pipe2(g_takenScript, O_CLOEXEC | O_NONBLOCK), 0);
    ASSERT_EQ(::pipe2(g_takenWake, O_CLOEXEC | O_NONBLOCK), 0);
    g_takenCalls = 0;
    ScriptLineReader reader(g_takenScript[0], g_takenWake[0], judgeTakingTheBytes);
    ASSERT_TRUE(writeHostBytes(g_takenScript[1], "wait 1\n", 7));
    ASSERT_TRUE(writeHostBytes(g_takenWake[1], "x", 1));
    std::string line;
    EXPECT_EQ(reader.next(line), ScriptLineReader::Result::Line) << "error " << reader.error();
    EXPECT_EQ(line, "key COM");
    EXPECT_EQ(g_takenCalls, 2) << "the first line's bytes taken by the other reader, then the next line written";
    for (int fd : {g_takenScript[0], g_takenScript[1], g_takenWake[0], g_takenWake[1]}) ::close(fd);
}

TEST(HeadlessScript, MessagesQuoteTheStartOfALine)
{
    const std::string eighty(kQuotedLineBytes, 'a');
    struct Case {
        const char* name;
        std::string text;
        std::string quoted;
    } cases[] = {
        {"short", "HELP", "HELP"},
        {"as long as a quote", eighty, eighty},
        {"one byte more", eighty + "b", eighty + "..."},
        {"ten megabytes", std::string(10 << 20, 'c'), std::string(kQuotedLineBytes, 'c') + "..."},
        {"control characters", "a\x01\x7f\tb\r", "a??\tb?"},
        {"a character cut", eighty.substr(1) + "\xC3\xA9z", eighty.substr(1) + "..."},
        {"a character whole", eighty.substr(2) + "\xC3\xA9z", eighty.substr(2) + "\xC3\xA9..."},
        {"bytes that form no character", "BBB\xE9\xFFz", "BBB??z"},
        {"a character without its end", "ab\xE2\x82", "ab??"},
        {"an overlong form and a surrogate", "\xC0\xAF \xED\xA0\x80", "?? ???"},
        {"a control character of the upper half", "a\xC2\x9B" "b", "a?b"},
        {"characters of two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9B\xA9", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9B\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(quoteScriptText(c.text), c.quoted) << c.name;
}

class HeadlessRunner : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / ("qor-headless-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "data");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // The sample database and pictures in the runner's data directory.
    void copySampleData()
    {
        namespace fs = std::filesystem;
        for (const char* folder : {"Database", "IMAGES"})
            fs::copy(fs::path(QOR_BINARY_DIR) / "sim" / folder, dir_ / "data" / folder, fs::copy_options::recursive);
    }
    // A whole screen shot by the script (320 x 240 pixels whatever the file held).
    std::vector<uint8_t> loadShot(const char* file)
    {
        int32_t w = 0, h = 0;
        std::vector<uint8_t> screen;
        EXPECT_TRUE(readStoredPng((dir_ / file).string(), &w, &h, &screen)) << file;
        EXPECT_EQ(w, 320) << file;
        EXPECT_EQ(h, 240) << file;
        screen.resize(320 * 240);
        return screen;
    }
    // The pixels of `colour` in a screen's columns x0 to x1 and rows y0 to y1 (ends excluded).
    static int32_t colourCount(const std::vector<uint8_t>& screen, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                               uint8_t colour)
    {
        int32_t n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) n += screen[static_cast<size_t>(y * 320 + x)] == colour;
        return n;
    }
    std::filesystem::path dir_;
};

TEST_F(HeadlessRunner, RunsAScriptAndWritesAScreenShot)
{
    namespace fs = std::filesystem;
    const fs::path script = dir_ / "script.txt";
    std::ofstream(script) << "wait 300\nkey COM OUTER_RIGHT 0x1C\nwait 100\nshot screen.png\nquit\nshot never.png\n";
    const RunResult r = runHeadless(dir_, "--data data --mapcom mapcom.bin " + script.string());
    EXPECT_EQ(r.status, 0) << r.errors;

    // Relative paths are the caller's: the shot lands in the current directory, not on drive C:.
    std::ifstream png(dir_ / "screen.png", std::ios::binary);
    std::vector<unsigned char> head(24);
    ASSERT_TRUE(png.read(reinterpret_cast<char*>(head.data()), 24));
    EXPECT_EQ(std::string(head.begin() + 1, head.begin() + 4), "PNG");
    EXPECT_EQ((head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19]), 320);
    EXPECT_EQ((head[20] << 24 | head[21] << 16 | head[22] << 8 | head[23]), 240);
    EXPECT_FALSE(fs::exists(dir_ / "never.png")) << "quit ends the script";
    EXPECT_TRUE(fs::exists(dir_ / "mapcom.bin")) << "the output file is made at the start";
    EXPECT_TRUE(fs::is_directory(dir_ / "data" / "USER")) << "drive C: is the data directory";
}

// Without --data drive C: is the runtime folder the build prepares beside the runner's own folder
// (sim/ next to bin/), wherever the runner is started; without that folder it stops and says so.
TEST_F(HeadlessRunner, WithoutDataItsDriveIsTheSimFolderBesideItsOwnFolder)
{
    namespace fs = std::filesystem;
    fs::create_directories(dir_ / "bin");
    const fs::path program = dir_ / "bin" / "qorsim-headless";
    fs::copy_file(fs::path(QOR_BINARY_DIR) / "bin" / "qorsim-headless", program);

    RunResult r = runHeadless(dir_, "-", "wait 300\n", program.string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find("cannot use data directory " + (dir_ / "sim").string()), std::string::npos) << r.errors;

    fs::create_directories(dir_ / "sim");
    r = runHeadless(dir_, "-", "wait 300\nshot screen.png\n", program.string());
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(fs::is_directory(dir_ / "sim" / "USER")) << "drive C: is sim/ beside bin/";
    EXPECT_FALSE(fs::exists(dir_ / "USER")) << "nothing of drive C: in the current directory";
    EXPECT_FALSE(fs::exists(dir_ / "FP"));
    EXPECT_TRUE(fs::exists(dir_ / "screen.png")) << "a shot still lands in the current directory";
}

TEST_F(HeadlessRunner, WritesPcxShotsAndAnswersConsoleCommands)
{
    const RunResult r = runHeadless(dir_, "--data data -",
                                    "shot screen.pcx\nconsole graphics CONTEXTINFO\nconsole graphics INFO\n");
    EXPECT_EQ(r.status, 0) << r.errors;
    std::ifstream pcx(dir_ / "screen.pcx", std::ios::binary);
    std::vector<unsigned char> head(12);
    ASSERT_TRUE(pcx.read(reinterpret_cast<char*>(head.data()), 12));
    EXPECT_EQ(std::vector<unsigned char>(head.begin(), head.begin() + 4), (std::vector<unsigned char>{10, 5, 1, 8}));
    EXPECT_EQ(head[8] | head[9] << 8, 319);
    EXPECT_EQ(head[10] | head[11] << 8, 239);
    EXPECT_NE(r.output.find("Context List\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("33.  confirm   ("), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Command 'INFO' is not recognized"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find('\r'), std::string::npos) << "plain line ends";
}

// The pages with the sample database: COM ends the start-up at once, NRST then focuses the
// nearest page, whose name the page-name box (60 x 19 at (260, 197)) shows in colour 11 on its
// colour-3 box, right-aligned.
TEST_F(HeadlessRunner, ComEndsTheStartupAndNearestNamesItsPage)
{
    namespace fs = std::filesystem;
    fs::copy(fs::path(QOR_BINARY_DIR) / "sim" / "Database", dir_ / "data" / "Database", fs::copy_options::recursive);
    const RunResult r =
        runHeadless(dir_, "--data data -", "wait 500\nkey COM\nwait 500\nkey NRST\nwait 2000\nshot nrst.png\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    int32_t w = 0, h = 0;
    std::vector<uint8_t> screen;
    ASSERT_TRUE(readStoredPng((dir_ / "nrst.png").string(), &w, &h, &screen));
    ASSERT_EQ(w * h, static_cast<int32_t>(screen.size()));
    int32_t textLeft = w, boxLeft = w, textPixels = 0;
    for (int32_t y = 197; y < 216; ++y)
        for (int32_t x = 260; x < 320; ++x) {
            const uint8_t p = screen[static_cast<size_t>(y * w + x)];
            if (p == 11) {
                ++textPixels;
                textLeft = std::min(textLeft, x);
            }
            if (p != 0) boxLeft = std::min(boxLeft, x);
        }
    const TextStyle font8{8, 11, 0, 0, 0};
    const int32_t width = gfxTextWidth("NRST", font8);
    EXPECT_GT(textPixels, 0) << "the page name is drawn";
    // The from/to/next strip under the map lies behind the box in the box's own colour 3 while the
    // nearest page draws nothing of its own: the box reaches at least as far left as its text needs.
    EXPECT_LE(boxLeft, 260 + 59 - width) << "the box of \"NRST\"";
    EXPECT_GE(textLeft, 260 + 60 - width);
}

// Without a plan: the CDI box says "FLAGGED" (colour 31) over "GPS" left of its divider and the
// phase "ENR" right of it (colour 11), and the guidance's NAV commands answer without reading a leg.
TEST_F(HeadlessRunner, WithoutAPlanTheCdiIsFlaggedEnrouteAndTheNavCommandsSaySo)
{
    namespace fs = std::filesystem;
    fs::copy(fs::path(QOR_BINARY_DIR) / "sim" / "Database", dir_ / "data" / "Database", fs::copy_options::recursive);
    const RunResult r = runHeadless(dir_, "--data data -",
                                    "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 2000\nshot cdi.png\n"
                                    "console NAV STATE\nconsole NAV TRANS\nconsole NAV ACT 0 1\nconsole NAV ACT 300\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.output.find("    -1 255 BEGIN   0  NONE    0     0       NONE/0\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("No Active Leg\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("END OF PLAN\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Parameter '300' is out of range 0-255\n"), std::string::npos) << r.output;
    int32_t w = 0, h = 0;
    std::vector<uint8_t> screen;
    ASSERT_TRUE(readStoredPng((dir_ / "cdi.png").string(), &w, &h, &screen));
    ASSERT_EQ(w, 320);
    const auto count = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t colour) {
        int32_t n = 0;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) n += screen[static_cast<size_t>(y * w + x)] == colour;
        return n;
    };
    // The CDI box spans rows 161-218; its texts stand at y 39 (row 200), the flag at (10, 6).
    EXPECT_GT(count(0, 99, 161, 199, 31), 50) << "FLAGGED";
    EXPECT_GT(count(0, 42, 200, 217, 11), 20) << "GPS";
    EXPECT_GT(count(44, 99, 200, 217, 11), 20) << "ENR";
}

// Without a key the start-up pages run their 84 s of the unit's clock (on the virtual clock in a
// fraction of a second); then the map page's function-key bar shows the page keys
// "MSG PROC FPL TMR" in colour 39. So on any day of the database's window that --date gives; on the
// day after it the dates page waits for CLR ("DB Not Current - Press CLR" in colour 31).
TEST_F(HeadlessRunner, WithoutKeysTheStartupEndsWithThePageKeys)
{
    namespace fs = std::filesystem;
    fs::copy(fs::path(QOR_BINARY_DIR) / "sim" / "Database", dir_ / "data" / "Database", fs::copy_options::recursive);
    std::ifstream datFile(dir_ / "data" / "Database" / "PNW.dat", std::ios::binary);
    const std::vector<uint8_t> dat((std::istreambuf_iterator<char>(datFile)), std::istreambuf_iterator<char>());
    ASSERT_EQ(dat.size(), kDbDatBytes);
    // The window's last day, and n days after it, as --date takes them.
    const auto afterEnd = [&dat](int n) {
        std::tm t{};
        t.tm_year = readLe16(&dat[kDbDatFirstEndOff]) - 1900;
        t.tm_mon = dat[kDbDatFirstEndOff + 2] - 1;
        t.tm_mday = dat[kDbDatFirstEndOff + 3] + n;
        t.tm_hour = 12;
        t.tm_isdst = -1;
        std::mktime(&t);
        return navdbDateText(t);
    };
    const struct {
        std::string name;
        std::string date;   // empty: the middle of the window (runHeadless's)
        bool ends;
    } cases[] = {
        {"the window's middle", "", true},
        {"its last day", afterEnd(0), true},
        {"the day after it", afterEnd(1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.date);
        const std::string date = c.date.empty() ? "" : "--date " + c.date + " ";
        // Past the window, CLR then shows the regions page for 10 s, and the map follows.
        const std::string clear = c.ends ? "" : "key CLR\nwait 1000\nshot regions.png\nwait 10000\nshot map.png\n";
        const RunResult r = runHeadless(dir_, date + "--data data -",
                                        "wait 80000\nshot before.png\nwait 10000\nshot after.png\n" + clear);
        ASSERT_EQ(r.status, 0) << r.errors;
        auto pageKeyInk = [](const std::vector<uint8_t>& pixels, int32_t label) {
            return colourCount(pixels, 103 + 55 * label, 151 + 55 * label, 219, 240, 39);
        };
        const std::vector<uint8_t> before = loadShot("before.png"), after = loadShot("after.png");
        EXPECT_EQ(pageKeyInk(before, 0), 0) << "the start-up takes 84 s";
        for (int32_t label = 0; label < 4; ++label) EXPECT_EQ(pageKeyInk(after, label) > 0, c.ends) << "label " << label;
        if (!c.ends) {
            EXPECT_GT(colourCount(after, 0, 320, 0, 219, 31), 100) << "the dates page in its alert colour";
            // "DB Regions" (colour 11) over the region names (colour 7) at the page's top.
            const std::vector<uint8_t> regions = loadShot("regions.png"), map = loadShot("map.png");
            EXPECT_EQ(colourCount(regions, 100, 320, 0, 219, 31), 0) << "the dates page is gone";
            EXPECT_GT(colourCount(regions, 100, 320, 0, 12, 11), 20) << "DB Regions";
            EXPECT_GT(colourCount(regions, 100, 320, 13, 50, 7), 100) << "WASHINGTON, OREGON, SE ALASKA AND BC";
            for (int32_t label = 0; label < 4; ++label) EXPECT_EQ(pageKeyInk(regions, label), 0) << "label " << label;
            for (int32_t label = 0; label < 4; ++label) EXPECT_GT(pageKeyInk(map, label), 0) << "label " << label;
        }
    }
}

// The moving map on the sample database: after COM ends the start-up, MAP shows "Map 1", the
// range label, the aircraft symbol and the airports around the start position; ATK (auto track
// off, its notice closed with CLR) and SPD with a new track turn the map. Golden screens at 15
// and 4 nm.
TEST_F(HeadlessRunner, MapShowsTheAircraftAndNearbyAirportsAndTurnsWithANewTrack)
{
    copySampleData();
    // Range 14 (50 nm) by default: 4 steps down give 15 nm, 3 more 4 nm. SOFT1 is "ATK", SOFT3
    // "SPD" on the map page's own function keys (FUNC x 3 from the page-key bank).
    const RunResult r = runHeadless(dir_, "--data data -",
                                    "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 500\n"
                                    "key INNER_LEFT\nwait 200\nkey INNER_LEFT\nwait 200\nkey INNER_LEFT\nwait 200\n"
                                    "key INNER_LEFT\nwait 1000\nshot map15.png\n"
                                    "key INNER_LEFT\nwait 200\nkey INNER_LEFT\nwait 200\nkey INNER_LEFT\nwait 1000\n"
                                    "shot map4.png\n"
                                    "key FUNC FUNC FUNC\nwait 300\nkey SOFT1\nwait 300\nkey CLR\nwait 300\n"
                                    "key SOFT3\nwait 300\n"
                                    "key INNER_RIGHT\nwait 200\nkey INNER_RIGHT\nwait 200\nkey INNER_RIGHT\nwait 200\nkey ENTER\n"
                                    "wait 60000\nshot turned.png\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<uint8_t> map15 = loadShot("map15.png");
    const std::vector<uint8_t> map4 = loadShot("map4.png");
    const std::vector<uint8_t> turned = loadShot("turned.png");
    for (auto [name, screen] : {std::pair{"map15nm", &map15}, {"map4nm", &map4}}) {
        expectGoldenScreen(name, *screen, std::string(QOR_SOURCE_DIR) + "/tests/data/map/" + name + ".png",
                           std::string(QOR_BINARY_DIR) + "/map-" + name + "-actual.png");
    }
    // The compass labels turn with the track: the band differs once the aircraft flies a new one.
    int32_t differing = 0;
    for (int32_t y = 20; y < 80; ++y)
        for (int32_t x = 100; x < 320; ++x) differing += map4[static_cast<size_t>(y * 320 + x)] != turned[static_cast<size_t>(y * 320 + x)];
    EXPECT_GT(differing, 50) << "the map turned";
}

// The pan page from the map (CRSR) on the sample database: the cursor moved north of the aircraft
// with its distance and bearing, the features around it; then the parallel-track page (PTK in
// the third page-key bank) with an offset of 2 and, without a flight plan, its refusal box.
TEST_F(HeadlessRunner, PanAndParallelTrackPages)
{
    copySampleData();
    const RunResult r = runHeadless(dir_, "--data data -",
                                    "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 500\n"
                                    "key INNER_LEFT\nwait 200\nkey INNER_LEFT\nwait 200\nkey INNER_LEFT\nwait 200\n"
                                    "key INNER_LEFT\nwait 1000\nkey CRSR\nwait 1000\n"
                                    "key INNER_RIGHT\nwait 300\nkey INNER_RIGHT\nwait 1000\nshot pan.png\n"
                                    "key MAP\nwait 500\nkey FUNC FUNC\nwait 300\nkey SOFT1\nwait 500\n"
                                    "key CRSR\nwait 200\nkey INNER_RIGHT\nwait 500\nshot ptk.png\n"
                                    "key ENTER\nwait 200\nkey LINE2\nwait 500\nshot refused.png\n"
                                    "wait 6000\nshot after.png\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<uint8_t> pan = loadShot("pan.png"), ptk = loadShot("ptk.png");
    for (auto [name, screen] : {std::pair{"pan", &pan}, {"ptk", &ptk}}) {
        expectGoldenScreen(name, *screen, std::string(QOR_SOURCE_DIR) + "/tests/data/map/" + name + ".png",
                           std::string(QOR_BINARY_DIR) + "/map-" + name + "-actual.png");
    }
    // The refusal box (colour 19 inside its colour-31 frame) shows for 5 s.
    auto inked = [](const std::vector<uint8_t>& screen, uint8_t colour) { return colourCount(screen, 114, 243, 50, 125, colour); };
    EXPECT_GT(inked(loadShot("refused.png"), 19), 1000);
    EXPECT_EQ(inked(loadShot("after.png"), 19), 0);
    EXPECT_EQ(inked(ptk, 19), 0);
}

TEST_F(HeadlessRunner, ReadsStandardInputAndEndsAtItsEnd)
{
    const RunResult r = runHeadless(dir_, "--data data -", "key 28\nshot stdin.png\n");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(std::filesystem::exists(dir_ / "stdin.png"));
}

// The runner under a cap of its address space (2 GiB, more than three times what a run maps), so
// that one whose memory grows without bound is ended instead of taking the machine's. The
// sanitizers reserve far more address space for their shadow memory: no cap there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const std::string kMemoryCapped = kHeadlessProgram;
#else
const std::string kMemoryCapped = "sh -c 'ulimit -v 2097152 && exec \"$0\" \"$@\"' " + kHeadlessProgram;
#endif
// A script that answers a console command and then, after a wait, writes its last shot.
const std::string kAnswerThenShot = "wait 1000\nconsole graphics HELP\nwait 1000\nshot last.png\n";
// A settings file the runner refuses with a line on standard error ("#" starts no comment there).
const std::string kMalformedSettings = "# the ports\n[Settings]\nMapCom=0\n";

// The runner with its standard output on a full disk.
const std::string kOutputFull = "sh -c 'exec \"$0\" \"$@\" >/dev/full' " + kHeadlessProgram;

// The runner started without the standard descriptors named (a launcher's "<&-", ">&-", "2>&-"),
// under the hang guard's limit: one that reads its script from a descriptor no longer its own
// waits there for good.
std::string withClosed(const char* closings)
{
    return "timeout " + std::to_string(kHangGuardLimit.count()) + " sh -c 'exec \"$0\" \"$@\" " + closings + "' " +
           kHeadlessProgram;
}

// A pipe whose reader has left before the runner starts, for its standard output: every write
// into it fails (EPIPE), as into "| head -c1" once head has its byte.
class ClosedPipe {
public:
    ClosedPipe()
    {
        int ends[2];
        if (::pipe(ends) != 0) return;
        ::close(ends[0]);
        writeEnd_ = ends[1];   // inherited by the runner's shell (no close-on-exec)
    }
    ~ClosedPipe()
    {
        if (writeEnd_ >= 0) ::close(writeEnd_);
    }
    ClosedPipe(const ClosedPipe&) = delete;
    ClosedPipe& operator=(const ClosedPipe&) = delete;
    // The runner with its standard output on the pipe.
    std::string program() const
    {
        return "sh -c 'exec \"$0\" \"$@\" >&" + std::to_string(writeEnd_) + "' " + kHeadlessProgram;
    }

private:
    int writeEnd_ = -1;
};

// `program` with a temporary folder (TMPDIR) of the test's own and a runtime folder beside it (the
// processor claims of hosttask.h live there), so that a test sees what a run leaves in the first.
std::string withTemporaryFolder(const std::filesystem::path& folder, const std::string& program)
{
    const std::filesystem::path runtime = folder.parent_path() / "runtime";
    std::filesystem::create_directories(runtime);
    return "env TMPDIR='" + folder.string() + "' XDG_RUNTIME_DIR='" + runtime.string() + "' " + program;
}

// Names in a folder, for a failure message; empty when there are none.
std::string namesIn(const std::filesystem::path& folder)
{
    std::string names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) names += entry.path().filename().string() + " ";
    return names;
}

// Every refusal ends the run with its status and a message of a few lines at most, whatever the
// length of the line it quotes, and leaves nothing of the run in the temporary folder (the
// settings' private folder is removed on the way out). A standard descriptor the runner was
// started without is taken by nothing it opens (the signals' pipe, the script, a shot, the
// settings file): the script runs to its end (its last shot written), an answer for a closed
// standard output counts as an output that could not be written, and a closed standard input is
// no script. The settings file of a case that has one draws a line on standard error
// (malformed: "#" starts no comment there).
TEST_F(HeadlessRunner, RefusesWhatItCannotDoWithAMessage)
{
    const ClosedPipe closedOutput;
    constexpr size_t kShortMessage = 300;
    const std::string longWord(4000, 'A');
    const std::string tooLong = "longer than " + std::to_string(kMaxScriptLineBytes) + " bytes: ";
    struct Case {
        const char* name;
        std::string args;
        std::string input;
        std::string message;
        int status = 2;
        std::string program = kMemoryCapped;
        std::string settings = "";      // the settings file's contents, when the case has one
        const char* lastShot = nullptr;   // the script's last line: a shot that must be written
        HeadlessClock clock = HeadlessClock::Virtual;
    } cases[] = {
        {"missing script", "--data data missing.txt", "", "cannot read script missing.txt"},
        {"folder as script", "--data data data", "", "line 1: cannot read script data: Is a directory"},
        {"endless line", "--data data /dev/zero", "", "line 1: " + tooLong + "????????"},
        {"10 MB line", "--data data -", "wait 10\nkey " + std::string(10 << 20, 'x') + "\n",
         "line 2: " + tooLong + "key xxxxxxxx"},
        {"unknown command", "--data data -", "frobnicate\n", "line 1: unknown command FROBNICATE"},
        {"long unknown command", "--data data -", longWord + "\n", "line 1: unknown command AAAAAAAA"},
        {"invalid UTF-8 in a quoted line", "--data data -", "BBB\xE9\xFF\n", "line 1: unknown command BBB??\n"},
        {"unknown key", "--data data -", "wait 10\nkey PANIC\n", "line 2: unknown key PANIC"},
        {"long unknown key", "--data data -", "key COM " + longWord + "\n", "line 1: unknown key AAAAAAAA"},
        {"unknown option", "--fast -", "", "unknown option --fast"},
        {"day that is not", "--date 2027-02-29 --data data -", "", "option --date needs a date YYYY-MM-DD from 2000-01-01 to 2099-12-31, not 2027-02-29"},
        {"date of another form", "--date 18.12.2026 --data data -", "", "option --date needs a date YYYY-MM-DD"},
        {"year the clock cannot keep", "--date 2100-01-01 --data data -", "", "option --date needs a date YYYY-MM-DD"},
        {"date on the real clock", "--date 2026-12-18 --data data -", "", "option --date needs --virtual-clock", 2, kMemoryCapped, "",
         nullptr, HeadlessClock::Real},
        {"missing data directory", "--data nowhere -", "", "cannot use data directory nowhere"},
        {"empty data directory name", "--data '' -", "", "option --data needs a folder"},
        {"empty output file name", "--data data --mapcom '' -", "", "option --mapcom needs a file name"},
        {"picture type", "--data data -", "shot screen.bmp\n", "unsupported file type"},
        {"unwritable shot", "--data data -", "shot nowhere/screen.png\n", "line 1: cannot write nowhere/screen.png"},
        {"unknown console", "--data data -", "wait 10\nconsole teapot HELP\n", "line 2: console: unknown command set teapot"},
        {"full MapCom file", "--data data --mapcom /dev/full -", "wait 5000\n",
         "--mapcom: cannot write /dev/full: No space left on device", 4},
        {"full MapZd file", "--data data --mapzd /dev/full -", "wait 5000\n",
         "--mapzd: cannot write /dev/full: No space left on device", 4},
        {"full standard output", "--data data -", "console graphics HELP\n",
         "cannot write standard output: No space left on device", 4, kOutputFull},
        {"closed standard output", "--data data -", "console graphics HELP\nwait 2000\nconsole graphics HELP\n",
         "cannot write standard output: Broken pipe", 4, closedOutput.program()},
        // The runner's current directory holds its standard input as stdin.txt: a script file there.
        {"started without standard input", "--data data stdin.txt", kAnswerThenShot, "", 0, withClosed("<&-"), "",
         "last.png"},
        {"started without standard output and error", "--data data -", kAnswerThenShot, "", 4,
         withClosed(">&- 2>&-"), kMalformedSettings, "last.png"},
        {"started without standard input and output", "--data data stdin.txt", kAnswerThenShot,
         "cannot write standard output: Bad file descriptor", 4, withClosed("<&- >&-"), "", "last.png"},
        {"started without standard input, the script -", "--data data -", kAnswerThenShot,
         "line 1: cannot read script standard input: Bad file descriptor", 2, withClosed("<&-")},
    };
    const std::filesystem::path temporary = dir_ / "tmp";
    const std::filesystem::path settingsFile = dir_ / "config" / "VEMAR" / "QORSimulator.ini";
    for (const Case& c : cases) {
        std::filesystem::create_directories(temporary);
        if (!c.settings.empty()) {
            std::filesystem::create_directories(settingsFile.parent_path());
            std::ofstream(settingsFile) << c.settings;
        }
        const RunResult r = runHeadless(dir_, c.args, c.input, withTemporaryFolder(temporary, c.program), c.clock);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.errors.substr(0, kShortMessage);
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << c.name << ": " << r.errors.substr(0, kShortMessage);
        EXPECT_LT(r.errors.size(), kShortMessage) << c.name;
        EXPECT_EQ(namesIn(temporary), "") << c.name << ": left in the temporary folder";
        if (c.lastShot != nullptr) {
            EXPECT_TRUE(std::filesystem::exists(dir_ / c.lastShot)) << c.name << ": the script ran to its end";
            std::filesystem::remove(dir_ / c.lastShot);
        }
        std::filesystem::remove_all(temporary);
        std::filesystem::remove(settingsFile);
    }
}

// A run whose settings were not saved ends with a status of its own (5), the settings file having
// told why: a settings folder that cannot be made (a file stands under its name), a settings file
// the run could not read and so never saves over. An output that could not be written keeps its
// own status (4); a run whose saves went through ends with 0.
TEST_F(HeadlessRunner, ARunWhoseSettingsWereNotSavedEndsWithAStatusOfItsOwn)
{
    namespace fs = std::filesystem;
    const fs::path vemar = dir_ / "config" / "VEMAR";
    struct Case {
        const char* name;
        const char* settings;   // "folder": VEMAR a file; else the settings file's contents (empty: none)
        const char* args;
        int status;
        const char* told;
    } cases[] = {
        {"its folder a file", "folder", "--data data -", 5, "not saved (its folder cannot be made: Not a directory)"},
        {"a settings file it could not read", "# the ports\n[Settings]\nMapCom=0\n", "--data data -", 5,
         "not used ("},
        {"an output that failed too", "folder", "--data data --mapcom /dev/full -", 4,
         "--mapcom: cannot write /dev/full: No space left on device"},
        {"saved", "", "--data data -", 0, ""},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_ / "config");
        fs::create_directories(dir_ / "config");
        if (std::string(c.settings) == "folder") {
            std::ofstream(vemar) << "no folder\n";
        } else if (c.settings[0] != '\0') {
            fs::create_directories(vemar);
            std::ofstream(vemar / "QORSimulator.ini") << c.settings;
        }
        const RunResult r = runHeadless(dir_, c.args, "wait 5000\n");
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.errors;
        EXPECT_NE(r.errors.find(c.told), std::string::npos) << c.name << ": " << r.errors;
        if (c.status == 0) {
            EXPECT_TRUE(fs::exists(vemar / "QORSimulator.ini")) << c.name << ": the settings saved";
        }
    }
}

// A shot or an output file named after a FIFO without a reader: refused at once, never waited on;
// an output's FIFO whose reader holds it open and reads nothing (full when the runner starts): its
// first record waits until the run ends at quit, and is then told as an output that could not be
// written. The runner is given the hang guards' limit, far beyond what the run takes, so that one
// waiting in the FIFO's open or for its reader for good fails the case (status 124 of timeout)
// instead of hanging the test. A record that waits holds the unit's clock on the virtual clock:
// those runs are on the real clock, long enough for the output's first record, but for one on the
// virtual clock, whose clock would stand for good: the output is given up after 10 s without
// progress, and the few seconds of the unit's clock left then take about as long in any build.
TEST_F(HeadlessRunner, AFifoIsNeverWaitedOnBeyondTheRun)
{
    const std::string timeLimited = "timeout " + std::to_string(kHangGuardLimit.count()) + " " + kHeadlessProgram;
    const std::string firstRecord = "wait 8000\n";
    struct Case {
        const char* fifo;
        std::string args;
        std::string script;
        std::string message;
        bool readerHolds = false;   // a reader holds the FIFO open and reads nothing
        int status = 2;
        HeadlessClock clock = HeadlessClock::Real;   // for a reader that holds it; else virtual
    } cases[] = {
        {"pipe.png", "", "wait 10\nshot pipe.png\nquit\n", "line 2: cannot write pipe.png: not a regular file"},
        {"pipe.pcx", "", "wait 10\nshot pipe.pcx\nquit\n", "line 2: cannot write pipe.pcx: not a regular file"},
        {"mapcom.fifo", "--mapcom mapcom.fifo ", "quit\n",
         "--mapcom: cannot write mapcom.fifo: a FIFO without a reader (start its reader first)"},
        {"mapzd.fifo", "--mapzd mapzd.fifo ", "quit\n",
         "--mapzd: cannot write mapzd.fifo: a FIFO without a reader (start its reader first)"},
        {"held-mapcom.fifo", "--mapcom held-mapcom.fifo ", firstRecord + "quit\n",
         "--mapcom: cannot write held-mapcom.fifo: its reader took nothing more before the run ended", true, 4},
        {"held-mapzd.fifo", "--mapzd held-mapzd.fifo ", firstRecord + "quit\n",
         "--mapzd: cannot write held-mapzd.fifo: its reader took nothing more before the run ended", true, 4},
        // On the virtual clock, whose time stands while the output waits.
        {"held-virtual.fifo", "--mapcom held-virtual.fifo ", firstRecord + "quit\n",
         "--mapcom: cannot write held-virtual.fifo: its reader took nothing for 10 s while the unit's clock waited for it",
         true, 4, HeadlessClock::Virtual},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(::mkfifo((dir_ / c.fifo).c_str(), 0644), 0) << c.fifo;
        int reader = -1;
        if (c.readerHolds) {
            reader = ::open((dir_ / c.fifo).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            const int filler = ::open((dir_ / c.fifo).c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_TRUE(reader >= 0 && filler >= 0 && fillPipe(filler)) << c.fifo;
            ::close(filler);
        }
        const RunResult r = runHeadless(dir_, "--data data " + c.args + "-", c.script, timeLimited,
                                        c.readerHolds ? c.clock : HeadlessClock::Virtual);
        if (reader >= 0) ::close(reader);
        EXPECT_EQ(r.status, c.status) << c.fifo << ": " << r.errors;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << c.fifo << ": " << r.errors;
    }
}

// An output's FIFO whose reader leaves after its first bytes: the output is told as failed once, the
// run goes on to its end and ends with status 4, as for a full disk.
TEST_F(HeadlessRunner, AnOutputWhoseReaderLeavesIsToldAndTheRunGoesOn)
{
    for (const char* option : {"--mapcom", "--mapzd"}) {
        const std::string fifo = std::string(option + 2) + ".fifo";
        ASSERT_EQ(::mkfifo((dir_ / fifo).c_str(), 0644), 0) << fifo;
        // The reader opens the FIFO before the runner starts, takes the first bytes and leaves; only
        // then does the script go on, so that the output writes again after it has left.
        const int reader = ::open((dir_ / fifo).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0) << fifo;
        HeadlessProcess run(dir_, {"--virtual-clock", "--data", "data", option, fifo, "-"},
                            {"XDG_CONFIG_HOME=" + (dir_ / "config").string()});
        ASSERT_TRUE(run.started());
        run.write("wait 5000\n");
        std::string taken;
        char bytes[10];
        while (taken.size() < sizeof bytes && run.waitReadable(reader)) {
            const ssize_t n = ::read(reader, bytes, sizeof bytes - taken.size());
            if (n == 0) break;   // the runner has ended
            if (n > 0) taken.append(bytes, static_cast<size_t>(n));
        }
        ::close(reader);
        EXPECT_EQ(taken.size(), sizeof bytes) << option;
        run.write("wait 5000\nconsole graphics HELP\n");
        run.endInput();
        EXPECT_EQ(run.waitForEnd(), 4) << option << ": " << run.errors();
        const std::string told = std::string("qorsim-headless: ") + option + ": cannot write " + fifo +
                                 ": Broken pipe; its later records are not written\n";
        EXPECT_EQ(run.errors(), told) << option;
        EXPECT_NE(run.output().find("Graphics Commands\n"), std::string::npos) << option << ": the script ran to its end";
    }
}

// A signal that ends a program in order (SIGTERM, Ctrl+C's SIGINT, a closed terminal's SIGHUP)
// stops the script where it is, powers the unit off as quit does (the settings it stores at
// power-off are in the settings file) and ends the run with status 128 + the signal's number,
// leaving nothing in the temporary folder. Sent once the script has run to a console answer:
// while the runner waits for its next line, or in a long wait on either clock (one of the unit's
// clock longer than this test's limit: the unit's trip clock, stored at power-off, shows that the
// wait ended at the signal and not at its end). Or sent once the runner has taken a script whose
// first answer goes to a standard output whose reader reads nothing (a full pipe): the answer is
// dropped. A signal the runner was started with ignored (SIGHUP under nohup) stays ignored: the
// script goes on to its end. Or sent, with the signals at their default when the runner starts, once
// it catches them while its script is a FIFO that no writer has opened: the run ends all the same
// (the unit may have been powered on or not yet).
TEST_F(HeadlessRunner, SignalsPowerTheUnitOffInOrder)
{
    namespace fs = std::filesystem;
    const std::string answer = "wait 3000\nkey COM\nwait 2000\nconsole graphics HELP\n";
    std::string answers;
    for (int i = 0; i < 400; ++i) answers += "console graphics HELP\n";
    // More script than the pipe to the runner holds (64 KiB), so that the test sees when the runner
    // has taken its start.
    std::string padding;
    for (int i = 0; i < 1000; ++i) padding += "# " + std::string(97, '.') + "\n";
    struct Case {
        const char* name;
        int signal;
        const char* signalName;
        std::string after;   // the script after the answer (with a full output: the whole script)
        bool virtualClock = true;
        HeadlessStart start = {};
        int tripMinutesBelow = 0;   // when set: the unit's trip clock stopped below it
        bool scriptFifo = false;    // the script a FIFO without a writer
    } cases[] = {
        {"SIGTERM while it reads its script", SIGTERM, "SIGTERM", ""},
        {"SIGINT in a long wait", SIGINT, "SIGINT", "wait 3600000\nwait 3600000\nconsole graphics HELP\n"},
        {"SIGHUP while it reads its script", SIGHUP, "SIGHUP", ""},
        {"SIGTERM in a wait on the real clock", SIGTERM, "SIGTERM", "wait 3600000\nconsole graphics HELP\n", false},
        {"SIGTERM in an hour's wait of the unit's clock", SIGTERM, "SIGTERM", "wait 3600000\nconsole graphics HELP\n",
         true, {}, 30},
        {"SIGTERM while standard output waits for its reader", SIGTERM, "SIGTERM", answers + "wait 3600000\n" + padding,
         true, {true, false}},
        {"SIGHUP ignored from the start, as under nohup", SIGHUP, "SIGHUP", "wait 1000\nconsole graphics HELP\n", true,
         {false, true}},
        {"SIGTERM while its script FIFO has no writer", SIGTERM, "SIGTERM", "", true, {}, 0, true},
        {"SIGINT while its script FIFO has no writer", SIGINT, "SIGINT", "", true, {}, 0, true},
        {"SIGHUP while its script FIFO has no writer", SIGHUP, "SIGHUP", "", true, {}, 0, true},
    };
    for (const Case& c : cases) {
        const fs::path dir = dir_ / std::to_string(&c - cases);
        fs::create_directories(dir / "data");
        // A squawk the transponder does not take (8 is no octal digit): it starts on 1200, which
        // differs from what was read, so the power-off writes it.
        fs::create_directories(dir / "config" / "VEMAR");
        std::ofstream(dir / "config" / "VEMAR" / "QORSimulator.ini") << "[Settings]\nXPDR_SQUAWK=1208\n";
        std::vector<std::string> args{"--data", "data", c.scriptFifo ? "script.fifo" : "-"};
        if (c.virtualClock) args.insert(args.begin(), "--virtual-clock");
        if (c.scriptFifo) {
            ASSERT_EQ(::mkfifo((dir / "script.fifo").c_str(), 0644), 0) << c.name;
        }
        HeadlessProcess run(dir, args, headlessEnvironment(dir), c.start);
        ASSERT_TRUE(run.started()) << c.name;
        if (c.scriptFifo) {
            ASSERT_TRUE(run.waitUntilCatching({SIGHUP, SIGINT, SIGTERM})) << c.name << ": " << run.errors();
        } else if (c.start.outputFull) {
            ASSERT_TRUE(run.writeUntilTaken(c.after)) << c.name << ": " << run.errors();
        } else {
            run.write(answer + c.after);
            ASSERT_TRUE(run.waitForOutput("Graphics Commands\n")) << c.name << ": " << run.output();
        }
        run.signal(c.signal);
        if (c.start.hangupIgnored) run.endInput();
        // The reader of a full output reads nothing until the runner has ended.
        if (c.start.outputFull) run.waitForEndUnread();
        const int status = run.waitForEnd();
        // A run that did not end by the hang guard's limit: the rows after it would wait as long.
        ASSERT_NE(status, -1) << c.name << ": did not end: " << run.errors();
        const size_t answered = run.output().find("Graphics Commands\n");
        if (c.start.hangupIgnored) {
            EXPECT_EQ(status, 0) << c.name << ": " << run.errors();
            EXPECT_EQ(run.errors(), "") << c.name;
            EXPECT_NE(run.output().rfind("Graphics Commands\n"), answered) << c.name << ": the script went on";
        } else {
            EXPECT_EQ(status, 128 + c.signal) << c.name << ": " << run.errors();
            EXPECT_NE(run.errors().find(std::string("ended by ") + c.signalName + ": the unit is powered off"),
                      std::string::npos)
                << c.name << ": " << run.errors();
            EXPECT_EQ(answered, run.output().rfind("Graphics Commands\n")) << c.name << ": the script stopped at the signal";
        }
        std::ifstream ini(dir / "config" / "VEMAR" / "QORSimulator.ini");
        const std::string settings((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
        // With a full output the signal comes before the unit has run far enough to store anything.
        if (!c.start.outputFull && !c.scriptFifo) {
            EXPECT_NE(settings.find("XPDR_SQUAWK=1200"), std::string::npos) << c.name << ": stored at power-off: " << settings;
        }
        if (c.tripMinutesBelow > 0) {
            const auto stored = [&settings](const char* key) {
                const size_t at = settings.find(std::string(key) + "=");
                return at == std::string::npos ? 0 : std::atoi(settings.c_str() + at + std::strlen(key) + 1);
            };
            EXPECT_EQ(stored("TIMERSTripHours"), 0) << c.name << ": " << settings;
            EXPECT_LT(stored("TIMERSTripMinutes"), c.tripMinutesBelow) << c.name << ": " << settings;
        }
        EXPECT_EQ(namesIn(dir / "tmp"), "") << c.name << ": left in the temporary folder";
    }
}

// The pilot's -D->, the function-key bank and its fourth key (TMR or SYS by the bank shown), forty
// times: the pages that borrow the shared context opened and left at once. With no wait between the
// keys (every key at one instant; forty such bursts, MAP after each) and with the keys 40 ms apart,
// the script runs to its end (no page waits for the context for good), MAP brings the map back and
// -D-> opens the direct-to page, each screen as on a unit that never had those keys.
TEST_F(HeadlessRunner, KeysOfOneInstantOnTheSharedContextPagesRunToTheEnd)
{
    namespace fs = std::filesystem;
    std::string instant, apart;
    for (int i = 0; i < 40; ++i) {
        for (const char* k : {"DIRECT", "FUNC", "SOFT4"}) {
            instant += std::string("key ") + k + "\n";
            apart += std::string("key ") + k + "\nwait 40\n";
        }
    }
    constexpr int kBursts = 40;
    const std::string start = "wait 500\nkey COM\nwait 1000\nkey MAP\nwait 2000\n";
    const std::string toMap = "wait 1500\nkey MAP\nwait 500\n";
    const std::string apartTime = "wait 4800\n";   // what the keys 40 ms apart take
    auto after = [](const std::string& name) {
        return "wait 1500\nkey MAP\nwait 1500\nshot " + name + "-map.png\nkey DIRECT\nwait 1000\nshot " + name +
               "-direct.png\nkey MAP\nwait 500\n";
    };
    auto repeat = [](const std::string& lines) {
        std::string out;
        for (int i = 0; i < kBursts; ++i) out += lines;
        return out;
    };
    struct Run {
        const char* folder;
        std::string script;
    } runs[] = {
        {"keys", start + repeat(instant + toMap) + after("instant") + apart + after("apart")},
        {"none", start + repeat(toMap) + after("instant") + apartTime + after("apart")},
    };
    for (const Run& run : runs) {
        const fs::path dir = dir_ / run.folder;
        fs::create_directories(dir / "data");
        for (const char* folder : {"Database", "IMAGES"})
            fs::copy(fs::path(QOR_BINARY_DIR) / "sim" / folder, dir / "data" / folder, fs::copy_options::recursive);
        const RunResult r = runHeadless(dir, "--data data -", run.script);
        ASSERT_EQ(r.status, 0) << run.folder << ": " << r.errors;
        EXPECT_EQ(r.errors, "") << run.folder;
    }
    // The page area, without the CDI box's moment-to-moment guidance on the left.
    auto page = [this](const fs::path& file) {
        std::vector<uint8_t> screen = loadShot(file.string().c_str());
        for (size_t y = 0; y < 240 && screen.size() == 320 * 240; ++y) std::fill_n(screen.begin() + y * 320, 100, 0);
        return screen;
    };
    for (const char* timing : {"instant", "apart"}) {
        for (const char* screen : {"map", "direct"}) {
            const std::string file = std::string(timing) + "-" + screen + ".png";
            EXPECT_TRUE(page(fs::path("keys") / file) == page(fs::path("none") / file)) << file;
        }
    }
}

}  // namespace

// The FP console command writes a damaged active plan file (its start link points past the plan);
// the next power-on refuses it and flies an empty plan.
TEST_F(HeadlessRunner, DamagedActivePlanFileGivesAnEmptyPlanAtTheNextPowerOn)
{
    namespace fs = std::filesystem;
    fs::copy(fs::path(QOR_BINARY_DIR) / "sim" / "Database", dir_ / "data" / "Database", fs::copy_options::recursive);
    RunResult r = runHeadless(dir_, "--data data -", "wait 3000\nconsole FP CORRUPTFPLINK\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.output.find("Reboot now\n"), std::string::npos) << r.output;
    std::vector<char> damaged;
    for (const char* name : {"ACTIVE0.DAT", "ACTIVE1.DAT"}) {
        std::ifstream f(dir_ / "data" / "FP" / name, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // The plan's start link (next[0]) sits at byte 5032 of the record.
        if (bytes.size() > 5032 && static_cast<uint8_t>(bytes[5032]) == 200) damaged = bytes;
    }
    EXPECT_FALSE(damaged.empty()) << "a copy of the active plan file holds the damaged link";
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
        if (entry.path().filename().string().rfind("ACTIVE", 0) == 0) {
            EXPECT_EQ(entry.path().parent_path(), dir_ / "data" / "FP") << "plan file outside drive C: " << entry.path();
        }
    }

    r = runHeadless(dir_, "--data data -", "wait 3000\nconsole FP LIST ACT\nconsole FP NAV ACT\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.output.find("Flight 0 UI Legs:\n  length = 0 "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Flight 0 navigation:\n  Revision = 1   Length = 0   ActiveLeg = -1\n"), std::string::npos)
        << r.output;
}
