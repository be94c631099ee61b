// The database generator: turns JSON source descriptions into a navigation database image and its
// 32-byte ".dat" header, laid out as docs/navdb-format.md describes (constants in db_format.h).
// Source data that the format cannot represent is refused with an error that names the item.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct NavdbDate {
    int year;
    int month;
    int day;
};

struct NavdbBuildOptions {
    std::vector<nlohmann::json> sources;   // merged in order
    std::string wmmPath;                   // coefficient file of the magnetic model (COF text)
};

struct NavdbImage {
    std::vector<uint8_t> bytes;
    std::vector<std::string> notes;        // summary lines of what was written
    std::vector<std::string> warnings;     // source data written as given but likely wrong; each names the item
};

// Thrown for source data that cannot be represented; the message names the item.
struct NavdbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Thrown for an input file that cannot be read (the magnetic model: missing, no regular file, too
// large, no permission); the message is "cannot read PATH: REASON".
struct NavdbInputError : NavdbError {
    using NavdbError::NavdbError;
};

NavdbImage navdbBuild(const NavdbBuildOptions& options);

// The ".dat" header: one cycle from `start` to `end`, no second cycle.
std::vector<uint8_t> navdbDatHeader(const NavdbDate& start, const NavdbDate& end);
