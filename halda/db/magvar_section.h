// The magnetic model as the navigation database carries it (section 30): the byte layout, written
// down once for the reader (magvar.cpp) and the writer (the database generator), and the encoder
// that builds the section from a coefficient file in the World Magnetic Model's COF layout.
//
// Section content (little-endian, doubles IEEE 754 64-bit):
//   0   u8      degree of the main-field set
//   1   u8      degree of the annual-rate set
//   2   f64     epoch of the model, decimal year
//   10  16      not read (the encoder writes the model's name, NUL-padded)
//   26  u8      number of coefficient records
//   27  34 each coefficient records in the order n = 1, 2, ...; m = 0 .. n within each n
// Coefficient record:
//   0 u8 order m, 1 u8 degree n, 2 f64 g, 10 f64 h (nT), 18 f64 rate of g, 26 f64 rate of h (nT/yr)
//
// The encoder is a plain function (no state), used by the generator tool and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kMagSecMainDegree = 0;
constexpr size_t kMagSecRateDegree = 1;
constexpr size_t kMagSecEpoch = 2;
constexpr size_t kMagSecName = 10;
constexpr size_t kMagSecNameSize = 16;
constexpr size_t kMagSecRecordCount = 26;
constexpr size_t kMagSecRecords = 27;

constexpr size_t kMagRecOrder = 0;
constexpr size_t kMagRecDegree = 1;
constexpr size_t kMagRecG = 2;
constexpr size_t kMagRecH = 10;
constexpr size_t kMagRecGRate = 18;
constexpr size_t kMagRecHRate = 26;
constexpr size_t kMagRecSize = 34;

// The largest degree the coefficient arrays hold, their size (indexes 1 .. 12 * 14 = 168 used),
// and the longest section that is loaded.
constexpr int kMagMaxDegree = 12;
constexpr size_t kMagCoeffCapacity = 171;
constexpr size_t kMagSecMaxLength = 3427;

static_assert(kMagSecRecords == kMagSecRecordCount + 1);
static_assert(kMagRecHRate + 8 == kMagRecSize);
// A degree-12 model: 90 records in 3087 bytes.
static_assert(kMagSecRecords + 90 * kMagRecSize == 3087);
static_assert(kMagSecRecords + 90 * kMagRecSize <= kMagSecMaxLength);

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
bool MagReadCofFile(const char* path, MagModelCoefficients& out, std::string* error = nullptr);

// The section-30 bytes of a model (main-field and rate sets of the model's degree); empty when the
// model is not a complete set of degree 1 .. 12.
std::vector<uint8_t> MagEncodeSection(const MagModelCoefficients& model);
