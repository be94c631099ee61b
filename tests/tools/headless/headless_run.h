// Runs the real headless runner (build/bin/qorsim-headless) from a test, on the virtual clock (or,
// where nothing depends on timing, the real clock).
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "navdb_image.h"

struct RunResult {
    int status;          // exit status, -1 when it did not exit normally
    std::string output;  // what it wrote on stdout
    std::string errors;  // what it wrote on stderr
};

// The whole of a file the runner wrote (empty when there is none).
inline std::string fileText(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The moving-map output the runner wrote (--mapcom): each frame (STX to ETX) as its records in
// order, each without the CR that ends it. A record without its CR is left out, and so are a frame
// the file cuts short and all after it.
inline std::vector<std::vector<std::string>> mapcomRecords(const std::filesystem::path& file)
{
    const std::string s = fileText(file);
    std::vector<std::vector<std::string>> out;
    for (size_t at = s.find('\x02'); at != std::string::npos; at = s.find('\x02', at + 1)) {
        const size_t end = s.find('\x03', at);
        if (end == std::string::npos) break;
        std::vector<std::string> records;
        for (size_t r = at + 1; r < end;) {
            const size_t cr = s.find('\r', r);
            if (cr == std::string::npos || cr > end) break;
            records.push_back(s.substr(r, cr - r));
            r = cr + 1;
        }
        out.push_back(std::move(records));
    }
    return out;
}

// Script lines pressing `key` `n` times, each press followed by `gapMs` (150: a knob's detents each
// in a knob window of its own).
inline std::string presses(const char* key, int n, int gapMs = 150)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += std::string("key ") + key + "\nwait " + std::to_string(gapMs) + "\n";
    return s;
}

// Script lines pressing each of `names` once, each followed by `gapMs`.
inline std::string pressEach(std::initializer_list<const char*> names, int gapMs)
{
    std::string s;
    for (const char* k : names) s += presses(k, 1, gapMs);
    return s;
}

// The runner the tests run: the build's.
inline const std::string kHeadlessProgram = std::string(QOR_BINARY_DIR) + "/bin/qorsim-headless";

// The clock the runner runs the unit on: the virtual clock (--virtual-clock), or the real clock,
// only for what does not depend on how busy the machine is.
enum class HeadlessClock { Virtual, Real };

// Runs the runner in `dir` (its current directory) on the virtual clock (unless `clock` says
// otherwise), so no result depends on how busy the machine is, and there on the sample database's
// day (navdbSampleDate), so none depends on the day it runs either; with a configuration directory
// of the test's own so the user's settings are never touched; `input` goes to its standard input.
// `program` is the runner to run.
inline RunResult runHeadless(const std::filesystem::path& dir, const std::string& args, const std::string& input = "",
                             const std::string& program = kHeadlessProgram, HeadlessClock clock = HeadlessClock::Virtual)
{
    namespace fs = std::filesystem;
    const fs::path config = dir / "config";
    const fs::path in = dir / "stdin.txt";
    const fs::path out = dir / "stdout.txt";
    const fs::path err = dir / "stderr.txt";
    std::ofstream(in) << input;
    // On the virtual clock the unit's date is the middle of the sample database's window, so that
    // the start-up finds the database current whatever day the test runs.
    const std::string date = navdbSampleDate();
    const std::string clockOption =
        clock == HeadlessClock::Virtual ? " --virtual-clock " + (date.empty() ? "" : "--date " + date + " ") : " ";
    const std::string cmd = "cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + config.string() + "' " + program +
                            clockOption + args + " <'" + in.string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, fileText(out), fileText(err)};
}
