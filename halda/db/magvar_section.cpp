// Coefficient files and the section-30 encoder (see magvar_section.h). No state.
#include "magvar_section.h"

#include <cmath>
#include <sstream>

#include "hostfiles.h"
#include "le_bytes.h"

namespace {

// Gives the parsers a one-statement failure exit: it always returns false, and stores the reason
// only when the caller passed a string.
bool fail(std::string* error, const std::string& reason)
{
    if (error != nullptr) *error = reason;
    return false;
}

// Index of (n, m) in the order n = 1.., m = 0..n.
size_t orderIndex(int n, int m) { return static_cast<size_t>((n - 1) * (n + 2) / 2 + m); }

}  // namespace

// Coefficient lines may come in any order, since each is placed by its (n, m) afterwards. The
// epoch and name go into `out` as soon as the header is read, so a later failure leaves them
// changed while the degree and coefficients keep their old values.
bool MagParseCof(std::string_view text, MagModelCoefficients& out, std::string* error)
{
    std::istringstream in{std::string(text)};
    std::string line;
    if (!std::getline(in, line)) return fail(error, "empty coefficient file");
    {
        std::istringstream header(line);
        if (!(header >> out.epoch) || !std::isfinite(out.epoch)) {
            return fail(error, "header without an epoch");
        }
        header >> out.name;
        // Leaves one byte of the section's name field for the terminating NUL.
        if (out.name.size() >= kMagSecNameSize) out.name.resize(kMagSecNameSize - 1);
    }

    std::vector<MagCoefficient> read;
    int degree = 0;
    int lineNumber = 1;
    while (std::getline(in, line)) {
        ++lineNumber;
        // Tested on the raw text before any number is parsed, so the closing line of nines never
        // reaches the range check below.
        if (line.find("9999") != std::string::npos) break;
        std::istringstream fields(line);
        MagCoefficient c;
        if (!(fields >> c.n)) continue;   // blank line
        if (!(fields >> c.m >> c.g >> c.h >> c.gRate >> c.hRate)) {
            return fail(error, "line " + std::to_string(lineNumber) + ": six numbers expected");
        }
        // This bound is what keeps orderIndex inside the `ordered` and `seen` arrays later on.
        if (c.n < 1 || c.n > kMagMaxDegree || c.m < 0 || c.m > c.n) {
            return fail(error, "line " + std::to_string(lineNumber) + ": degree or order out of range");
        }
        if (!std::isfinite(c.g) || !std::isfinite(c.h) || !std::isfinite(c.gRate) ||
            !std::isfinite(c.hRate)) {
            return fail(error, "line " + std::to_string(lineNumber) + ": not a number");
        }
        if (c.n > degree) degree = c.n;
        read.push_back(c);
    }
    if (degree == 0) return fail(error, "no coefficients");

    // Degree n adds n + 1 pairs, so degree 12 needs 12 * 15 / 2 = 90 entries; the last, (12, 12),
    // has index 11 * 14 / 2 + 12 = 89.
    std::vector<MagCoefficient> ordered(static_cast<size_t>(degree * (degree + 3) / 2));
    std::vector<bool> seen(ordered.size(), false);
    for (const MagCoefficient& c : read) {
        const size_t i = orderIndex(c.n, c.m);
        if (seen[i]) {
            return fail(error, "coefficient " + std::to_string(c.n) + "," + std::to_string(c.m) +
                                   " given twice");
        }
        seen[i] = true;
        ordered[i] = c;
    }
    // The highest degree read sets the size, so a single line of degree 12 makes all 90 pairs
    // mandatory.
    for (size_t i = 0; i < seen.size(); ++i) {
        if (!seen[i]) return fail(error, "a coefficient of degree " + std::to_string(degree) + " is missing");
    }
    out.degree = degree;
    out.coefficients = std::move(ordered);
    return true;
}

bool MagReadCofFile(const char* path, MagModelCoefficients& out, std::string* error)
{
    std::string content;
    const HostFileVerdict verdict = readHostFile(path, kMagCofMaxBytes, &content);
    if (verdict != HostFileVerdict::Usable) {
        const std::string why = hostFileRefusal(verdict, kMagCofMaxBytes);
        return fail(error, std::string("cannot read ") + path + ": " + why);
    }
    return MagParseCof(content, out, error);
}

std::vector<uint8_t> MagEncodeSection(const MagModelCoefficients& model)
{
    const size_t count = model.coefficients.size();
    // Checks the count but not the order of the entries, which the caller must supply as n, then
    // m: the loader refuses a record out of order. The degree limit also keeps the count, at most
    // 90, within its single byte.
    if (model.degree < 1 || model.degree > kMagMaxDegree ||
        count != static_cast<size_t>(model.degree * (model.degree + 3) / 2)) {
        return {};
    }
    std::vector<uint8_t> bytes(kMagSecRecords + count * kMagRecSize, 0);
    writeLe8(&bytes[kMagSecMainDegree], static_cast<uint8_t>(model.degree));
    writeLe8(&bytes[kMagSecRateDegree], static_cast<uint8_t>(model.degree));
    writeLeDouble(&bytes[kMagSecEpoch], model.epoch);
    // The buffer starts zeroed, so stopping one byte short keeps the name terminated even for a
    // model not built by MagParseCof.
    for (size_t i = 0; i < model.name.size() && i + 1 < kMagSecNameSize; ++i) {
        bytes[kMagSecName + i] = static_cast<uint8_t>(model.name[i]);
    }
    writeLe8(&bytes[kMagSecRecordCount], static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) {
        const MagCoefficient& c = model.coefficients[i];
        uint8_t* rec = &bytes[kMagSecRecords + i * kMagRecSize];
        writeLe8(rec + kMagRecOrder, static_cast<uint8_t>(c.m));
        writeLe8(rec + kMagRecDegree, static_cast<uint8_t>(c.n));
        writeLeDouble(rec + kMagRecG, c.g);
        writeLeDouble(rec + kMagRecH, c.h);
        writeLeDouble(rec + kMagRecGRate, c.gRate);
        writeLeDouble(rec + kMagRecHRate, c.hRate);
    }
    return bytes;
}
