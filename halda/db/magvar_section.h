// The magnetic model as the navigation database carries it (section 30): the encoder that builds
// the section from a coefficient file in the World Magnetic Model's COF layout. The byte layout,
// written down once for the reader (magvar.cpp) and the writer (the database generator), is in
// db_format.h (kMagSec..., kMagRec...).
//
// The encoder is a plain function (no state), used by the generator tool and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db_format.h"

struct MagCoefficient {
    int n = 0;
    int m = 0;
    double g = 0.0, h = 0.0;         // nT
    double gRate = 0.0, hRate = 0.0; // nT per year
};

struct MagModelCoefficients {
    double epoch = 0.0;   // decimal year
    std::string name;     // e.g. "WMM-2025"
    int degree = 0;
    // Ordered n = 1 .. degree, m = 0 .. n: degree * (degree + 3) / 2 entries.
    std::vector<MagCoefficient> coefficients;
};

// Reads a coefficient file in the COF layout: a header line "epoch name date", then one line
// "n m g h gRate hRate" per coefficient, ended by a line of nines or the end of the text. Every
// (n, m) of the degree must be present exactly once, the degree within 1 .. 12. On failure returns
// false with a reason in `error` (when given).
bool MagParseCof(std::string_view text, MagModelCoefficients& out, std::string* error = nullptr);
// The most a coefficient file may hold (a model of degree 12 takes about 5 KB).
constexpr uint64_t kMagCofMaxBytes = 1u << 20;
// The same of a file: a regular file of at most kMagCofMaxBytes (anything else is refused unread).
bool MagReadCofFile(const char* path, MagModelCoefficients& out, std::string* error = nullptr);

// The section-30 bytes of a model (main-field and rate sets of the model's degree); empty when the
// model is not a complete set of degree 1 .. 12.
std::vector<uint8_t> MagEncodeSection(const MagModelCoefficients& model);
