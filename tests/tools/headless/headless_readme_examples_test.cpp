// The documents' headless examples run as written: every fenced ```sh block of README.md and
// docs/*.md that runs the headless runner (build/bin/qorsim-headless or
// build-tsan/bin/qorsim-headless) is run with bash in a sandbox of its own, and what the text
// around it says it shows is checked. Each example is found by something stable in its text (the
// rows of kExampleChecks); an example no row finds fails ("add a check for this example"), and so
// does a row whose example the documents no longer hold, so that a wrong or new example fails here.
//
// The sandbox is a temporary folder laid out as the project's root after `./run`: `build/bin`
// holds links to the built programs the block calls, `build/sim` a fresh copy of the built drive C:
// that a power-on has prepared as the window's first one does; XDG_CONFIG_HOME, XDG_RUNTIME_DIR
// and TMPDIR point into it and it is the block's current directory. `build-tsan` is a link to that
// same `build`: the suite has no ThreadSanitizer build, and what is checked there is the script
// part of the example. Every example must leave the window's drive `build/sim` as it found it
// (names, bytes and times of its files) and nothing in its current directory: what it writes goes
// to a temporary folder of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "db_user.h"
#include "gfxpcx.h"
#include "headless_drive.h"

namespace {

namespace fs = std::filesystem;

// ---- the examples in the documents ------------------------------------------------------------

struct Example {
    std::string where;   // "docs/headless.md:46", the line of its opening fence
    std::string text;    // the block's lines, each ending in a newline
};

std::string readText(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A block runs the headless runner when it calls it from a build folder's bin/ (the ThreadSanitizer
// block only names the runner's target).
bool runsHeadless(const std::string& block)
{
    static const std::regex runner(R"(build(-tsan)?/bin/qorsim-headless)");
    return std::regex_search(block, runner);
}

// The fenced shell blocks (```sh, also ```bash or ```shell) of one document that run the headless
// runner.
std::vector<Example> headlessBlocks(const fs::path& doc, const std::string& name)
{
    std::vector<Example> out;
    std::istringstream in(readText(doc));
    std::string line, text;
    int number = 0, opened = 0;
    bool inside = false, shell = false;
    while (std::getline(in, line)) {
        ++number;
        const size_t start = line.find_first_not_of(' ');
        const bool fence = start != std::string::npos && line.compare(start, 3, "```") == 0;
        if (!inside && fence) {
            std::string language = line.substr(start + 3);
            language.erase(language.find_last_not_of(" \r") + 1);
            inside = true;
            shell = language == "sh" || language == "bash" || language == "shell";
            opened = number;
            text.clear();
        } else if (inside && fence) {
            inside = false;
            if (shell && runsHeadless(text)) out.push_back({name + ":" + std::to_string(opened), text});
        } else if (inside) {
            text += line + "\n";
        }
    }
    return out;
}

// README.md, then docs/*.md in name order.
std::vector<Example> documentedExamples()
{
    const fs::path source(QOR_SOURCE_DIR);
    std::vector<Example> all = headlessBlocks(source / "README.md", "README.md");
    std::vector<fs::path> docs;
    if (fs::is_directory(source / "docs")) {
        for (const auto& e : fs::directory_iterator(source / "docs"))
            if (e.path().extension() == ".md") docs.push_back(e.path());
    }
    std::sort(docs.begin(), docs.end());
    for (const fs::path& d : docs) {
        std::vector<Example> more = headlessBlocks(d, "docs/" + d.filename().string());
        all.insert(all.end(), more.begin(), more.end());
    }
    return all;
}

// ---- the sandbox ------------------------------------------------------------------------------

struct BlockRun {
    int status;           // bash's exit status; 124 or more when the failure detector stopped it
    std::string output;   // standard output
    std::string errors;   // standard error
    std::vector<std::string> leftBehind;     // entries the block added to its current directory
    std::vector<std::string> driveChanges;   // files of build/sim it added, removed or wrote
};

// What a folder holds, file by file (relative path): the bytes and the modification time, so that a
// file written again with the same bytes counts as written.
struct FileState {
    std::string bytes;
    fs::file_time_type written;
    bool operator==(const FileState&) const = default;
};
using FolderState = std::map<std::string, FileState>;

FolderState folderState(const fs::path& folder)
{
    FolderState state;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        state[fs::relative(e.path(), folder).string()] = {readText(e.path()), e.last_write_time()};
    }
    return state;
}

// The files added, removed or written between two states, by name.
std::vector<std::string> changedFiles(const FolderState& before, const FolderState& after)
{
    std::vector<std::string> changed;
    for (const auto& [name, state] : before) {
        const auto now = after.find(name);
        if (now == after.end()) changed.push_back(name + " (removed)");
        else if (!(now->second == state)) changed.push_back(name + " (written)");
    }
    for (const auto& [name, state] : after)
        if (!before.count(name)) changed.push_back(name + " (added)");
    return changed;
}

std::vector<std::string> entryNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& n : names) text += "\n  " + n;
    return text;
}

// A time-out far beyond what any example takes on a busy machine: a detector of a hung run only.
constexpr int kBlockTimeoutSeconds = 100;

class Sandbox {
public:
    explicit Sandbox(const std::string& name)
    {
        static std::atomic<int> serial{0};
        root_ = fs::temp_directory_path() /
                ("qor-example-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + "-" + name);
        fs::remove_all(root_);
        fs::create_directories(root_ / "build" / "bin");
        fs::copy(fs::path(QOR_BINARY_DIR) / "sim", root_ / "build" / "sim", fs::copy_options::recursive);
        fs::create_directory_symlink("build", root_ / "build-tsan");
        fs::create_directories(root_ / "config");
        fs::create_directories(root_ / "tmp");
        fs::create_directories(root_ / "runtime");
        ::chmod((root_ / "runtime").c_str(), 0700);   // as a runtime directory must be
        // The drive as the window's first power-on leaves it, with its user and plan files.
        prepared_ = runner("wait 3000\nquit\n");
    }
    ~Sandbox() { fs::remove_all(root_); }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const fs::path& root() const { return root_; }
    fs::path drive() const { return root_ / "build" / "sim"; }

    // Runs the block with bash in the sandbox, every program it calls from build/bin (or
    // build-tsan/bin) linked to the build's. With errexit and pipefail a failing command fails the
    // run instead of passing unseen.
    BlockRun run(const std::string& block)
    {
        if (prepared_.status != 0) return {-2, "", "the drive's first power-on failed: " + prepared_.errors, {}, {}};
        static const std::regex program(R"(build(-tsan)?/bin/([A-Za-z0-9_.-]+))");
        for (std::sregex_iterator m(block.begin(), block.end(), program), end; m != end; ++m) {
            const fs::path link = root_ / "build" / "bin" / (*m)[2].str();
            if (!fs::exists(fs::symlink_status(link)))
                fs::create_symlink(fs::path(QOR_BINARY_DIR) / "bin" / (*m)[2].str(), link);
        }
        const fs::path script = root_ / "example.sh", out = root_ / "example.out", err = root_ / "example.err";
        std::ofstream(script) << block;
        const std::vector<std::string> entries = entryNames(root_);
        const FolderState drive = folderState(this->drive());
        const std::string r = root_.string();
        const std::string cmd = "cd '" + r + "' && XDG_CONFIG_HOME='" + r + "/config' XDG_RUNTIME_DIR='" + r +
                                "/runtime' TMPDIR='" + r + "/tmp' timeout -k 10 " +
                                std::to_string(kBlockTimeoutSeconds) + " bash -e -o pipefail example.sh </dev/null >'" +
                                out.string() + "' 2>'" + err.string() + "'";
        const int status = std::system(cmd.c_str());
        std::vector<std::string> added;
        const std::vector<std::string> now = entryNames(root_);
        std::set_difference(now.begin(), now.end(), entries.begin(), entries.end(), std::back_inserter(added));
        std::erase_if(added, [](const std::string& n) { return n == "example.out" || n == "example.err"; });
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(out), readText(err), added,
                changedFiles(drive, folderState(this->drive()))};
    }

    // A known-good script of the test's own through the runner, on the virtual clock, on the
    // sandbox's drive and with its settings.
    RunResult runner(const std::string& script) { return runHeadless(root_, "--data build/sim -", script); }

private:
    fs::path root_;
    RunResult prepared_;
};

// The block left the window's drive and its current directory as it found them.
void expectNothingTouched(const BlockRun& run)
{
    EXPECT_TRUE(run.driveChanges.empty()) << "the example changed files of build/sim:" << joined(run.driveChanges);
    EXPECT_TRUE(run.leftBehind.empty()) << "the example left files in its current directory:" << joined(run.leftBehind);
}

// The folder a block names on its last line ("... are in DIR", "... is in DIR"): a new temporary
// folder of its own (mktemp, in TMPDIR).
fs::path namedFolder(const Sandbox& box, const std::string& output)
{
    static const std::regex named(R"((?:are|is) in (\S+)\n)");
    fs::path folder;
    for (std::sregex_iterator m(output.begin(), output.end(), named), end; m != end; ++m) folder = (*m)[1].str();
    EXPECT_FALSE(folder.empty()) << "the example names the folder it wrote\n" << output;
    EXPECT_EQ(folder.parent_path(), box.root() / "tmp") << "a folder of its own (mktemp)";
    return folder;
}

// ---- what the examples show -------------------------------------------------------------------

// The screen's regions the nearest page draws the same whatever the aircraft does: its title, the
// side menu with the page-name box under it, and the function-key bar. The list's rows (distances,
// bearings) and the left column's radio and CDI boxes are left out.
constexpr ScreenRegion kNearestFixedParts[] = {
    {100, 0, 239, 21},     // "Near to PPos"
    {240, 0, 319, 217},    // Airport VOR NDB INT More, "NRST"
    {100, 218, 319, 239},  // SRCH and the tuning keys
};

// The waypoints of the legs an "FP LIST" answer lists, in order. Each row's first line is
// ">leg format fix ...": the column heads (">Leg Frmt ...") and the plan's title row (format
// "head", origin and destination) are no legs.
std::vector<std::string> listedWaypoints(const std::string& answer)
{
    std::vector<std::string> idents;
    std::istringstream in(answer);
    std::string line;
    std::getline(in, line);   // "Flight 0 UI Legs:"
    while (std::getline(in, line)) {
        if (line.rfind("Flight ", 0) == 0) break;
        if (line.size() < 2 || line[0] != '>' || !std::isdigit(static_cast<unsigned char>(line[1]))) continue;
        std::istringstream f(line.substr(1));
        std::vector<std::string> w;
        for (std::string t; f >> t;) w.push_back(t);
        if (w.size() >= 3 && w[1] != "head") idents.push_back(w[2]);
    }
    return idents;
}

// The "FP LIST ACT" answers in a run's output, in order.
std::vector<std::string> activeListings(const std::string& output, size_t from = 0)
{
    std::vector<std::string> found;
    for (size_t at = output.find("Flight 0 UI Legs:", from); at != std::string::npos;
         at = output.find("Flight 0 UI Legs:", at + 1)) {
        const size_t next = output.find("Flight ", at + 1);
        found.push_back(output.substr(at, next == std::string::npos ? std::string::npos : next - at));
    }
    return found;
}

const std::vector<std::string> kStoredPlan = {"KSEA", "SUMMA", "NISQU", "KTCM"};

// A PCX picture of the unit's writer (8 bits, one plane, run-length coded), decoded within its
// bytes; false when it is not one.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};
bool decodePcx(const std::vector<uint8_t>& file, Picture* picture)
{
    if (file.size() < static_cast<size_t>(kPcxHeaderBytes + kPcxPaletteBytes + 1)) return false;
    if (file[0] != 10 || file[1] != 5 || file[2] != 1 || file[3] != 8 || file[65] != 1) return false;
    picture->width = (file[8] | file[9] << 8) + 1;
    picture->height = (file[10] | file[11] << 8) + 1;
    const size_t bytesPerLine = static_cast<size_t>(file[66] | file[67] << 8);
    if (bytesPerLine != static_cast<size_t>(picture->width)) return false;
    const size_t want = bytesPerLine * static_cast<size_t>(picture->height);
    const size_t end = file.size() - kPcxPaletteBytes - 1;   // the palette marker
    picture->pixels.clear();
    for (size_t i = kPcxHeaderBytes; i < end && picture->pixels.size() < want; ++i) {
        size_t count = 1;
        if (file[i] >= 192) {
            count = file[i] - 192u;
            if (++i >= end) return false;
        }
        picture->pixels.insert(picture->pixels.end(), std::min(count, want - picture->pixels.size()), file[i]);
    }
    return picture->pixels.size() == want && file[end] == kPcxPaletteMarker;
}

// ---- the table --------------------------------------------------------------------------------

class DocumentedExample;
using ExampleCheck = void (DocumentedExample::*)(const Example&);

struct ExampleRow {
    const char* name;         // the test's name
    const char* identifier;   // what the example's text holds
    ExampleCheck check;
};

class DocumentedExample : public HeadlessDriveTest, public ::testing::WithParamInterface<ExampleRow> {
public:   // the checks of the table below
    // The first headless example: NRST after COM has ended the start-up, then the shot "nrst.png"
    // in the folder the example names is the nearest page it promises, not a start-up page. Its
    // fixed parts are compared with the nearest page that a known-good script reaches in the same
    // sandbox (the list's rows depend on where the aircraft was when the keys came).
    void nearestPageShot(const Example& example)
    {
        Sandbox box("nrst");
        const BlockRun run = box.run(example.text);
        ASSERT_EQ(run.status, 0) << run.errors;
        expectNothingTouched(run);
        const fs::path folder = namedFolder(box, run.output);
        int32_t w = 0, h = 0;
        std::vector<uint8_t> shown;
        ASSERT_TRUE(readStoredPng((folder / "nrst.png").string(), &w, &h, &shown))
            << "the example writes nrst.png in the folder it names";
        ASSERT_EQ(w * h, 320 * 240);

        const RunResult reference = box.runner(
            "wait 500\nkey COM\nwait 1000\nkey NRST\nwait 1500\nshot nrst-reference.png\nconsole NRST LIST\nquit\n");
        ASSERT_EQ(reference.status, 0) << reference.errors;
        ASSERT_NE(reference.output.find("LIST Airport 20\n"), std::string::npos)
            << "the reference shows the nearest airports\n" << reference.output;
        std::vector<uint8_t> nearest;
        ASSERT_TRUE(readStoredPng((box.root() / "nrst-reference.png").string(), &w, &h, &nearest));
        ASSERT_EQ(nearest.size(), shown.size());

        int32_t differing = 0;
        for (const ScreenRegion& r : kNearestFixedParts)
            for (int32_t y = r.y0; y <= r.y1; ++y)
                for (int32_t x = r.x0; x <= r.x1; ++x)
                    differing += shown[static_cast<size_t>(y * 320 + x)] != nearest[static_cast<size_t>(y * 320 + x)];
        if (differing != 0) {
            fs::copy_file(folder / "nrst.png", fs::path(QOR_BINARY_DIR) / "readme-example-nrst.png",
                          fs::copy_options::overwrite_existing);
        }
        EXPECT_EQ(differing, 0) << "nrst.png is not the nearest page (title, side menu, function keys); "
                                << "written to " << QOR_BINARY_DIR << "/readme-example-nrst.png";
    }

    // The same example's --mapcom file: what the moving-map output sent, whole frames of STX,
    // CR-terminated records from the position to the route types "t", and ETX, each followed by
    // its radio slot's "$" sentences, if any. A frame holds the position over Seattle-Tacoma,
    // where the unit starts (one before the first fix has dashes); the power-off may cut the last.
    void mapComFrames(const Example& example)
    {
        Sandbox box("mapcom");
        const BlockRun run = box.run(example.text);
        ASSERT_EQ(run.status, 0) << run.errors;
        expectNothingTouched(run);
        const std::string bytes = readText(namedFolder(box, run.output) / "mapcom.bin");
        ASSERT_FALSE(bytes.empty()) << "mapcom.bin in the folder the example names";
        int frames = 0, overSeaTac = 0;
        size_t at = 0;
        while (at < bytes.size()) {
            if (bytes[at] == '$') {   // a radio slot's sentence
                const size_t end = bytes.find("\r\n", at);
                ASSERT_NE(end, std::string::npos) << "a whole sentence at byte " << at;
                at = end + 2;
                continue;
            }
            ASSERT_EQ(bytes[at], '\x02') << "a frame starts at byte " << at;
            const size_t end = bytes.find("\r\x03", at);
            if (end == std::string::npos) break;   // cut by the power-off
            const std::string frame = bytes.substr(at, end + 2 - at);
            EXPECT_EQ(frame.rfind("\x02" "A", 0), 0u) << "the latitude record first, at byte " << at;
            for (const char* record : {"\rB", "\rC", "\rD", "\rt"})
                EXPECT_NE(frame.find(record), std::string::npos) << "record " << record + 1 << " at byte " << at;
            overSeaTac += frame.rfind("\x02" "AN 47 ", 0) == 0 && frame.find("\rBW 122 ") != std::string::npos;
            ++frames;
            at = end + 2;
        }
        EXPECT_GE(frames, 1) << "mapcom.bin holds a whole frame";
        EXPECT_GE(overSeaTac, 1) << "a frame with the aircraft's position";
    }

    // "CORRUPTFPLINK": the answer "Reboot now", and the next power-on starts with an empty active
    // plan, on the copy of the drive that the example names. The window's drive holds an active
    // plan first (KSEA - SUMMA - NISQU - KTCM, as the unit stores it), which a power-on lists
    // before the example runs; any listing the example makes after the answer shows the empty
    // plan, and so does a power-on on the copy after the example, while the window's drive still
    // lists its plan.
    void damagedPlanFile(const Example& example)
    {
        Sandbox box("corrupt");
        ASSERT_NO_FATAL_FAILURE(storePlanOn(box));
        const RunResult before = box.runner("wait 3000\nconsole FP LIST ACT\nquit\n");
        ASSERT_EQ(before.status, 0) << before.errors;
        ASSERT_EQ(listedWaypoints(before.output), kStoredPlan) << before.output;

        const BlockRun run = box.run(example.text);
        ASSERT_EQ(run.status, 0) << run.errors;
        expectNothingTouched(run);
        const size_t answer = run.output.find("Reboot now\n");
        ASSERT_NE(answer, std::string::npos) << run.output;
        for (const std::string& listing : activeListings(run.output, answer))
            EXPECT_TRUE(listedWaypoints(listing).empty()) << "the example's listing after the damage\n" << listing;

        const fs::path copy = namedFolder(box, run.output);
        ASSERT_TRUE(fs::is_directory(copy / "FP")) << "a copy of the drive";
        const RunResult after = runHeadless(box.root(), "--data '" + copy.string() + "' -",
                                            "wait 3000\nconsole FP LIST ACT\nconsole FP NAV ACT\nquit\n");
        ASSERT_EQ(after.status, 0) << after.errors;
        EXPECT_NE(after.output.find("Flight 0 UI Legs:\n  length = 0 "), std::string::npos) << after.output;
        EXPECT_NE(after.output.find("Flight 0 navigation:\n  Revision = 1   Length = 0   ActiveLeg = -1\n"),
                  std::string::npos)
            << after.output;
        const RunResult window = box.runner("wait 3000\nconsole FP LIST ACT\nquit\n");
        ASSERT_EQ(window.status, 0) << window.errors;
        EXPECT_EQ(listedWaypoints(window.output), kStoredPlan) << "the window's drive keeps its plan\n" << window.output;
    }

    // "LIST ACT": the active plan's rows as the pages get them. The example runs on a drive holding
    // the active plan KSEA - SUMMA - NISQU - KTCM; each listing it makes before any damage (which
    // its own row checks) lists the four waypoints in order.
    void activePlanRows(const Example& example)
    {
        Sandbox box("listact");
        ASSERT_NO_FATAL_FAILURE(storePlanOn(box));
        const BlockRun run = box.run(example.text);
        ASSERT_EQ(run.status, 0) << run.errors;
        expectNothingTouched(run);
        const std::vector<std::string> listings = activeListings(run.output.substr(0, run.output.find("Reboot now\n")));
        EXPECT_GE(listings.size(), 1u) << "the example lists the active plan\n" << run.output;
        for (const std::string& listing : listings) EXPECT_EQ(listedWaypoints(listing), kStoredPlan) << listing;
    }

    // The capture example: the map captured every 100 ms on the real clock into a copy of the
    // drive, whose folder it names at the end. Each "Save Complete" answer left one capture
    // NONAME<n>.PCX there, numbered from 0: a picture of the map window (220 x 196). The captures
    // race the map's drawing on the real clock, so the first ones may come before its first
    // drawing is finished (as the example says); from the first capture with the aircraft symbol
    // on, every capture shows it, and one does. The drive the example copied stays without
    // captures.
    void mapCaptures(const Example& example)
    {
        Sandbox box("captures");
        const BlockRun run = box.run(example.text);
        ASSERT_EQ(run.status, 0) << run.errors;
        expectNothingTouched(run);
        const fs::path drive = namedFolder(box, run.output);
        ASSERT_TRUE(fs::is_directory(drive / "Database")) << "a copy of the drive";

        int answers = 0;
        for (size_t at = run.output.find("Save Complete\n"); at != std::string::npos;
             at = run.output.find("Save Complete\n", at + 1))
            ++answers;
        EXPECT_GE(answers, 1);
        int captures = 0;
        for (const auto& e : fs::directory_iterator(drive))
            captures += e.path().filename().string().rfind("NONAME", 0) == 0;
        EXPECT_EQ(captures, answers) << "one capture for every answer";
        int firstWithAircraft = -1;
        for (int n = 0; n < answers; ++n) {
            const fs::path file = drive / ("NONAME" + std::to_string(n) + ".PCX");
            std::ifstream f(file, std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            Picture p;
            ASSERT_TRUE(decodePcx(bytes, &p)) << file;
            ASSERT_EQ(p.width, 220) << file;
            ASSERT_EQ(p.height, 196) << file;
            const bool aircraft = std::count(p.pixels.begin(), p.pixels.end(), uint8_t{63}) > 50;
            if (aircraft && firstWithAircraft < 0) firstWithAircraft = n;
            EXPECT_TRUE(aircraft || firstWithAircraft < 0)
                << "the aircraft symbol in " << file << ", as in capture " << firstWithAircraft << " before it";
        }
        EXPECT_GE(firstWithAircraft, 0) << "a capture of the map with the aircraft symbol";
        for (const auto& e : fs::recursive_directory_iterator(box.drive()))
            EXPECT_NE(e.path().filename().string().rfind("NONAME", 0), 0u)
                << "a capture on the drive the example copied: " << e.path();
    }

    // The departure flown with the keys on a new unit, its console answers read as Latin-1 into
    // answers.txt in the folder it names: the climb (leg 1) still active a minute after EXEC, since
    // a plan just made active does not sequence on from a first leg already flown; after OBS the
    // leg direct to SEA (leg 2); and, among the message lists, the turn advisory at SEA with its
    // steering symbol (codes 138-141, each the UTF-8 of U+008A-U+008D once converted) before "206&".
    void departureAnswers(const Example& example)
    {
        Sandbox box("departure");
        const BlockRun run = box.run(example.text);
        ASSERT_EQ(run.status, 0) << run.errors;
        expectNothingTouched(run);
        const std::string answers = readText(namedFolder(box, run.output) / "answers.txt");
        std::vector<int> activeLegs;
        static const std::regex state(R"(ActLeg [^\n]*\n-+\n +(-?\d+) )");
        for (std::sregex_iterator m(answers.begin(), answers.end(), state), end; m != end; ++m)
            activeLegs.push_back(std::stoi((*m)[1].str()));
        EXPECT_EQ(activeLegs, (std::vector<int>{1, 2})) << answers;
        bool advisory = false;
        // The turn at SEA onto 206 is a left one (from about 270): the words and the symbol.
        const std::string before = "Left to \xC2", after = "206& ";
        for (size_t at = answers.find(before); at != std::string::npos && !advisory; at = answers.find(before, at + 1)) {
            const size_t arrow = at + before.size();
            const auto code = arrow < answers.size() ? static_cast<uint8_t>(answers[arrow]) : 0u;
            advisory = code >= 0x8A && code <= 0x8D && answers.compare(arrow + 1, after.size(), after) == 0;
        }
        EXPECT_TRUE(advisory) << "the turn advisory at SEA\n" << answers;
    }

    // The user guide's waypoint placed by radial and distance with the guide's keys on a new unit:
    // 10.0 nm from SEA on its 090 radial. The copy of the drive it names holds one user waypoint,
    // U0000, at the position the guide gives (47 22.68'N 122 04.76'W), which only the guide's
    // counts from the distance and radial the reference gave reach; its two pictures are the page
    // before and after the steps.
    void userWaypointByRadial(const Example& example)
    {
        Sandbox box("userwp");
        const BlockRun run = box.run(example.text);
        ASSERT_EQ(run.status, 0) << run.errors;
        expectNothingTouched(run);
        const fs::path drive = namedFolder(box, run.output);
        std::vector<uint8_t> before, after;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(readStoredPng((drive / "reference.png").string(), &w, &h, &before));
        ASSERT_EQ(w * h, 320 * 240);
        ASSERT_TRUE(readStoredPng((drive / "userwp.png").string(), &w, &h, &after));
        ASSERT_EQ(w * h, 320 * 240);
        EXPECT_NE(before, after) << "the steps changed the page";

        // The two-copy record file: the selector names the copy written whole last, which holds
        // the 500 slots (then its CRC).
        const std::string selector = readText(drive / "USER" / "WAYPNT.DAT");
        ASSERT_EQ(selector.size(), 1u);
        ASSERT_TRUE(selector[0] == 0 || selector[0] == 1);
        const std::string copy = readText(drive / "USER" / (std::string("WAYPNT") + char('0' + selector[0]) + ".DAT"));
        ASSERT_GE(copy.size(), size_t{kDbUserFileSize});
        std::vector<UserWaypoint> stored;
        for (uint32_t i = 0; i < kDbUserSlots; ++i) {
            UserWaypoint slot;
            std::memcpy(&slot, copy.data() + i * kDbUserRecordSize, sizeof slot);
            if ((slot.elevationWord & 1) && (slot.typeLength >> 11) == 30) stored.push_back(slot);
        }
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(std::string(stored[0].ident, sizeof stored[0].ident), "U0000");
        // Three bytes of semicircles / 256, little-endian and signed, in degrees.
        const auto degrees = [](const uint8_t (&b)[3]) {
            int32_t v = b[0] | b[1] << 8 | b[2] << 16;
            if (v & 0x800000) v -= 0x1000000;
            return v * 256.0 * 180.0 / 2147483648.0;
        };
        const double lat = degrees(stored[0].lat), lon = degrees(stored[0].lon);
        // To the hundredth of a minute the page shows.
        EXPECT_NEAR(lat * 60.0, 47 * 60 + 22.68, 0.005) << "latitude " << lat;
        EXPECT_NEAR(-lon * 60.0, 122 * 60 + 4.76, 0.005) << "longitude " << lon;
    }

private:
    // The active plan KSEA - SUMMA - NISQU - KTCM stored by the flight-plan manager (on the test's
    // own drive), its plan files put on the sandbox's drive.
    void storePlanOn(const Sandbox& box)
    {
        ASSERT_NO_FATAL_FAILURE(storeActivePlan());
        fs::create_directories(box.drive() / "FP");
        fs::copy(fs::path(drive_.path()) / "FP", box.drive() / "FP",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
};

const ExampleRow kExampleChecks[] = {
    {"NearestPageShot", "/nrst.png", &DocumentedExample::nearestPageShot},
    {"MapComFrames", "/mapcom.bin", &DocumentedExample::mapComFrames},
    {"DamagedPlanFile", "CORRUPTFPLINK", &DocumentedExample::damagedPlanFile},
    {"ActivePlanRows", "LIST ACT", &DocumentedExample::activePlanRows},
    {"MapCaptures", "SAVECONTEXT", &DocumentedExample::mapCaptures},
    {"DepartureAnswers", "/answers.txt", &DocumentedExample::departureAnswers},
    {"UserWaypointByRadial", "/userwp.png", &DocumentedExample::userWaypointByRadial},
};

// Names the row in GoogleTest's messages.
void PrintTo(const ExampleRow& row, std::ostream* os) { *os << row.name << " (\"" << row.identifier << "\")"; }

bool holds(const Example& e, const ExampleRow& row) { return e.text.find(row.identifier) != std::string::npos; }

// Each row runs every example that holds its identifier (the runner's first example in
// docs/headless.md is checked by two rows: its screen shot and its output file, each run in a
// sandbox of its own).
TEST_P(DocumentedExample, ShowsWhatItsTextSays)
{
    const ExampleRow& row = GetParam();
    int found = 0;
    for (const Example& example : documentedExamples()) {
        if (!holds(example, row)) continue;
        ++found;
        SCOPED_TRACE(example.where + "\n" + example.text);
        (this->*row.check)(example);
    }
    EXPECT_GE(found, 1) << "no headless example holds \"" << row.identifier
                        << "\" any more: remove its row or bring the example back";
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentedExample, ::testing::ValuesIn(kExampleChecks),
                         [](const ::testing::TestParamInfo<ExampleRow>& i) { return std::string(i.param.name); });

// Every headless example has a row that checks it, and every row an example.
TEST(DocumentedExamples, EveryExampleHasACheckAndEveryCheckAnExample)
{
    const std::vector<Example> examples = documentedExamples();
    EXPECT_FALSE(examples.empty()) << "the documents hold headless examples";
    for (const Example& e : examples) {
        const bool checked = std::any_of(std::begin(kExampleChecks), std::end(kExampleChecks),
                                         [&](const ExampleRow& row) { return holds(e, row); });
        EXPECT_TRUE(checked) << "add a check for this example (" << e.where << "):\n" << e.text;
    }
    for (const ExampleRow& row : kExampleChecks) {
        const bool found =
            std::any_of(examples.begin(), examples.end(), [&](const Example& e) { return holds(e, row); });
        EXPECT_TRUE(found) << "row " << row.name << ": no example holds \"" << row.identifier << "\"";
    }
}

}  // namespace
