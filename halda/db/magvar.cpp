// Magnetic variation (see magvar.h): the model state, the synthesis of the World Magnetic Model's
// reference program (geodetic-to-geocentric conversion, recursive Schmidt quasi-normalised
// associated Legendre functions) and the choice among the sources.
//
// State: the three coefficient sets and the model degree, written only by MagVarLoadModel on the
// sequencer thread before the loaded flag is released; read by any thread after it is acquired.
// The database's hook is an atomic, installed at start-up.
#include "magvar.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "db_format.h"
#include "geo.h"
#include "hostclock.h"
#include "le_bytes.h"

namespace {

// Constants of the synthesis as the reference program has them.
constexpr double kDegToRad = 0.01745329;          // degree to radian, to 7 places
constexpr double kMeanRadiusKm = 6371.2;           // reference radius of the model
constexpr double kASquared = 40680925.0;           // equatorial radius squared, km^2
constexpr double kBSquared = 40408588.0;           // polar radius squared, km^2
// Terms of a degree-12 synthesis: N (N + 3) / 2.
constexpr int kMaxTerms = kMagMaxDegree * (kMagMaxDegree + 3) / 2;
// The variation is kept within one signed byte's span.
constexpr int kVariationLimit = 127;

// Index 0 of each set holds nothing.
double g_main[kMagCoeffCapacity];
// Held in the same order as g_main: for degree n, the order-0 term is at n * n, and order m above
// 0 has g at n * n + 2m - 1 and h right after it. Degree 2 thus fills 4 to 8.
double g_rate[kMagCoeffCapacity];
// The only set the synthesis reads. MagVarSetEpoch builds it from the other two, so a load that
// fails while reading coefficients leaves the previous field intact.
double g_adjusted[kMagCoeffCapacity];
int32_t g_degree = 0;
// Publishes g_adjusted and g_degree: both must be complete before this becomes 1.
std::atomic<int32_t> g_loaded{0};

std::atomic<bool (*)(uint32_t, char*, size_t, char*)> g_readVor{nullptr};
std::atomic<MagVarModeSource> g_modeSource{nullptr};

// Rounds a finite value into -limit .. limit; anything else gives 0.
int16_t clampToVariation(double value, int limit)
{
    // NaN would pass both range tests below and reach the integer cast, which is undefined for it.
    if (!std::isfinite(value)) return 0;
    if (value > limit) return static_cast<int16_t>(limit);
    if (value < -limit) return static_cast<int16_t>(-limit);
    // The cast drops any fraction, so callers pass the value through MagVarRound first.
    return static_cast<int16_t>(value);
}

// Checks the epoch and the four coefficients of each record. One NaN or infinity would spread
// through the sums of the synthesis into all the field components that use it.
bool sectionNumbersFinite(const uint8_t* section, size_t length, uint8_t count)
{
    if (!std::isfinite(readLeDouble(section + kMagSecEpoch))) return false;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = kMagSecRecords + i * kMagRecSize;
        if (at + kMagRecSize > length) break;   // the coefficient reader rejects a short section
        for (size_t field : {kMagRecG, kMagRecH, kMagRecGRate, kMagRecHRate}) {
            if (!std::isfinite(readLeDouble(section + at + field))) return false;
        }
    }
    return true;
}

// (course + offset) brought into 0..359.
int16_t wrapDegrees(int32_t value)
{
    // The remainder takes the sign of the dividend, so -10 stays -10 here and becomes 350 on the
    // next line.
    int32_t r = value % 360;
    if (r < 0) r += 360;
    return static_cast<int16_t>(r);
}

}  // namespace

void MagVarSetSources(const MagVarSources& sources)
{
    g_readVor.store(sources.readVorDeclination, std::memory_order_release);
}

// With a null source, MagVarGet works with variation mode 0 and manual value 0.
void MagVarSetModeSource(MagVarModeSource source) { g_modeSource.store(source, std::memory_order_release); }

// ---- the model ------------------------------------------------------------------------------------

int32_t MagVarLoadModel(const uint8_t* section, size_t length, double year)
{
    // A refused section returns the flag as it was, so 1 can mean that an earlier model is still
    // in use and not that this section was accepted.
    const int32_t before = g_loaded.load(std::memory_order_acquire);
    if (section == nullptr || length <= kMagSecRecordCount || length > kMagSecMaxLength) return before;
    if (!std::isfinite(year)) return before;
    const uint8_t count = readLe8(section + kMagSecRecordCount);
    if (count == 0) return before;
    const int32_t mainDegree = readLe8(section + kMagSecMainDegree);
    const int32_t rateDegree = readLe8(section + kMagSecRateDegree);
    if (mainDegree > kMagMaxDegree || rateDegree > kMagMaxDegree) return before;
    // Must come before the reads below, which copy the doubles into the sets without testing them.
    if (!sectionNumbersFinite(section, length, count)) return before;
    if (MagVarReadCoeffs(1, mainDegree, 1, section, length) == 0) return before;
    if (MagVarReadCoeffs(0, rateDegree, 2, section, length) == 0) return before;

    const double epoch = readLeDouble(section + kMagSecEpoch);
    // The adjusted set and the degree are written before the release store, so a thread that
    // acquires the flag as 1 sees both.
    g_degree = MagVarSetEpoch(year, epoch, mainDegree, rateDegree);
    g_loaded.store(1, std::memory_order_release);
    return 1;
}

// Gives the year with its elapsed fraction: noon on 2 January 2025 has tm_yday 1 and half a day,
// so 2025 + 1.5 / 365, about 2025.0041.
double MagVarDecimalYear()
{
    std::tm now{};
    clockLocalTime(&now);
    const int year = 1900 + now.tm_year;
    // In a leap year 31 December has tm_yday 365; divided by 365 it would already count as the
    // next year.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const double secondsOfDay = now.tm_hour * 3600.0 + now.tm_min * 60.0 + now.tm_sec;
    return year + (now.tm_yday + secondsOfDay / 86400.0) / (leap ? 366.0 : 365.0);
}

int32_t MagVarLoadModelNow(const uint8_t* section, size_t length)
{
    return MagVarLoadModel(section, length, MagVarDecimalYear());
}

int32_t MagVarModelLoaded() { return g_loaded.load(std::memory_order_acquire); }

int32_t MagVarModelDegree() { return MagVarModelLoaded() != 0 ? g_degree : 0; }

// The coefficients stay in their arrays; clearing the flag is what makes MagVarGet pass over the
// VOR and model sources.
void MagVarUnloadModel()
{
    g_loaded.store(0, std::memory_order_release);
    g_degree = 0;
}

// Expects records sorted by degree, then order (1,0), (1,1), (2,0) and so on, and packs them
// without gaps. A `which` of 1 takes the main fields, any other value the yearly rates. Entries
// stored before a failure remain in the set, so the caller must heed a 0.
int32_t MagVarReadCoeffs(int32_t which, int32_t degree, int32_t destination, const uint8_t* section,
                         size_t length)
{
    if (section == nullptr || length <= kMagSecRecordCount) return 0;
    if (degree < 0 || degree > kMagMaxDegree) return 0;
    double* set = (destination == 1) ? g_main : (destination == 2) ? g_rate : nullptr;
    if (set == nullptr) return 0;
    const size_t gField = (which == 1) ? kMagRecG : kMagRecGRate;
    const size_t hField = (which == 1) ? kMagRecH : kMagRecHRate;
    const size_t count = readLe8(section + kMagSecRecordCount);

    size_t record = 0;
    size_t c = 0;
    int32_t ok = 1;
    for (int32_t n = 1; n <= degree; ++n) {
        for (int32_t m = 0; m <= n; ++m) {
            const size_t at = kMagSecRecords + record * kMagRecSize;
            if (at + kMagRecSize > length) return 0;   // past the bytes the section holds
            const uint8_t* rec = section + at;
            if (readLe8(rec + kMagRecDegree) != n || readLe8(rec + kMagRecOrder) != m) return 0;
            set[c + 1] = readLeDouble(rec + gField);
            // Order 0 has no h, since its sine factor is zero, and so takes one slot instead of
            // two.
            if (m > 0) {
                set[c + 2] = readLeDouble(rec + hField);
                c += 2;
            } else {
                c += 1;
            }
            ++record;
            // Fails a section whose header announces fewer records than the degree needs. Degree 2
            // needs 2 + 3 = 5, so a count of 4 gives 0 even if the bytes are present.
            if (record > count) ok = 0;
        }
    }
    return ok;
}

// Moves the main coefficients from the epoch to `year` by adding t times the yearly rate; t is
// negative for a year before the epoch. Returns the larger of the two degrees, up to which
// g_adjusted is filled.
int32_t MagVarSetEpoch(double year, double epoch, int32_t mainDegree, int32_t rateDegree)
{
    if (mainDegree < 0 || mainDegree > kMagMaxDegree) mainDegree = 0;
    if (rateDegree < 0 || rateDegree > kMagMaxDegree) rateDegree = 0;
    const double t = year - epoch;
    // A set of degree n holds n (n + 2) coefficients. With main degree 12 and rate degree 8,
    // entries 1 to 80 are adjusted and 81 to 168 are copied unchanged.
    const int32_t kMain = mainDegree * (mainDegree + 2);
    const int32_t kRate = rateDegree * (rateDegree + 2);
    int32_t k;
    int32_t degree;
    if (mainDegree == rateDegree) {
        k = kMain;
        degree = mainDegree;
    } else if (mainDegree > rateDegree) {
        for (int32_t i = kRate + 1; i <= kMain; ++i) g_adjusted[i] = g_main[i];
        k = kRate;
        degree = mainDegree;
    } else {
        // Beyond the main degree the base value counts as zero, so only the change since the epoch
        // remains.
        for (int32_t i = kMain + 1; i <= kRate; ++i) g_adjusted[i] = t * g_rate[i];
        k = kMain;
        degree = rateDegree;
    }
    for (int32_t i = 1; i <= k; ++i) g_adjusted[i] = g_main[i] + t * g_rate[i];
    return degree;
}

// ---- synthesis ------------------------------------------------------------------------------------

void MagVarSynth(double latitude, double longitude, double elevation, int32_t degree,
                 MagVarField& field)
{
    // Degree 0 runs no terms and gives a zero field, which MagVarDeclination reports as
    // undetermined.
    if (degree < 0 || degree > kMagMaxDegree) degree = 0;
    double slat = std::sin(latitude * kDegToRad);
    // The cosine stays off zero at the poles (89.999 degrees), so the east component is defined.
    double latForCos = latitude;
    if (90.0 - latitude < 0.001) {
        latForCos = 89.999;
    } else if (90.0 + latitude < 0.001) {
        latForCos = -89.999;
    }
    double clat = std::cos(latForCos * kDegToRad);

    double sl[kMagMaxDegree + 1] = {};
    double cl[kMagMaxDegree + 1] = {};
    sl[1] = std::sin(longitude * kDegToRad);
    cl[1] = std::cos(longitude * kDegToRad);

    // Geodetic to geocentric.
    const double aa = kASquared * clat * clat;
    const double bb = kBSquared * slat * slat;
    const double sum = aa + bb;
    const double d = std::sqrt(sum);
    const double e = elevation;
    // Distance from the earth's centre in kilometres, so the elevation must be in kilometres too.
    // At elevation 0 it equals the equatorial radius at the equator and the polar radius at a
    // pole.
    const double r = std::sqrt(e * (e + 2.0 * d) + (kASquared * aa + kBSquared * bb) / sum);
    // cd and sd are the cosine and sine of the angle between the geodetic vertical and the line to
    // the earth's centre. They turn the latitude here and turn the field back at the end.
    const double cd = (e + d) / r;
    const double sd = (kASquared - kBSquared) / d * slat * clat / r;
    // The new cosine needs the sine from before the rotation.
    const double oldSlat = slat;
    slat = slat * cd - clat * sd;
    clat = clat * cd + oldSlat * sd;

    const double ratio = kMeanRadiusKm / r;
    double p[kMaxTerms + 1] = {};
    double q[kMaxTerms + 1] = {};
    // Seeds for the recurrences, which start at k = 5. Term (n, m) is at n (n + 1) / 2 + m; p
    // holds the Legendre function times n + 1, q its derivative by colatitude.
    p[1] = 2.0 * slat;
    p[2] = 2.0 * clat;
    p[3] = 4.5 * slat * slat - 1.5;
    p[4] = 3.0 * std::sqrt(3.0) * clat * slat;
    q[1] = -clat;
    q[2] = slat;
    q[3] = -3.0 * clat * slat;
    q[4] = std::sqrt(3.0) * (slat * slat - clat * clat);

    double x = 0.0, y = 0.0, z = 0.0;
    // l walks the coefficients and k the terms. Starting with n below m makes the first pass open
    // degree 1 at order 0.
    int32_t l = 1;
    int32_t n = 0;
    int32_t m = 1;
    double rr = 0.0;
    const int32_t terms = degree * (degree + 3) / 2;
    for (int32_t k = 1; k <= terms; ++k) {
        if (n < m) {
            m = 0;
            n = n + 1;
            rr = std::pow(ratio, n + 2);
        }
        const double fn = n;
        const double fm = m;
        if (k >= 5) {
            if (m == n) {
                const double s = std::sqrt(1.0 - 0.5 / fm);
                // The previous diagonal term (n - 1, n - 1): for k = 9, term (3, 3), this is 5,
                // term (2, 2).
                const int32_t j = k - n - 1;
                p[k] = (1.0 + 1.0 / fm) * s * clat * p[j];
                q[k] = s * (clat * q[j] + slat / fm * p[j]);
                // Order m first occurs on the diagonal, so its sine and cosine are built here by
                // the angle-sum formula before any later degree uses them.
                sl[m] = sl[m - 1] * cl[1] + cl[m - 1] * sl[1];
                cl[m] = cl[m - 1] * cl[1] - sl[m - 1] * sl[1];
            } else {
                const double s = std::sqrt(fn * fn - fm * fm);
                // For m = n - 1 there is no term (n - 2, m), and j points at an unrelated one. The
                // root is then zero and cancels it: k = 8, term (3, 2), gives j = 3, term (2, 0),
                // times 0.
                const double t = std::sqrt((fn - 1.0) * (fn - 1.0) - fm * fm) / s;
                const double u = (2.0 * fn - 1.0) / s;
                const int32_t i = k - n;
                const int32_t j = k - 2 * n + 1;
                p[k] = (fn + 1.0) * (u * slat / fn * p[i] - t / (fn - 1.0) * p[j]);
                q[k] = u * (slat * q[i] - clat / fn * p[i]) - t * q[j];
            }
        }
        const double ga = rr * g_adjusted[l];
        if (m == 0) {
            x = x + ga * q[k];
            z = z - ga * p[k];
            l = l + 1;
        } else {
            const double ha = rr * g_adjusted[l + 1];
            const double c = ga * cl[m] + ha * sl[m];
            x = x + c * q[k];
            z = z - c * p[k];
            // The east part divides by the cosine of latitude; where that is not positive, the
            // derivative form avoids the division.
            if (clat > 0.0) {
                y = y + (ga * sl[m] - ha * cl[m]) * fm * p[k] / ((fn + 1.0) * clat);
            } else {
                y = y + (ga * sl[m] - ha * cl[m]) * q[k] * slat;
            }
            // Steps over the g and h pair, matching the packing in MagVarReadCoeffs.
            l = l + 2;
        }
        m = m + 1;
    }

    // Back to the geodetic frame.
    field.north = x * cd + z * sd;
    field.east = y;
    field.down = z * cd - x * sd;
}

// Needs north, east and down from MagVarSynth and fills in the rest, angles in radians. A nearly
// vertical field still gets an inclination, but no declination.
void MagVarDeclination(MagVarField& field)
{
    const double x = field.north, y = field.east, z = field.down;
    field.horizontal = std::sqrt(x * x + y * y);
    field.total = std::sqrt(field.horizontal * field.horizontal + z * z);
    if (field.total < 0.0001) {
        field.declination = kMagVarUndetermined;
        field.inclination = kMagVarUndetermined;
        return;
    }
    field.inclination = std::atan2(z, field.horizontal);
    if (field.horizontal < 0.0001) {
        field.declination = kMagVarUndetermined;
    } else if (field.horizontal + x < 0.0001) {
        field.declination = kPi;   // due south
    } else {
        // Half-angle form of the angle from north, east positive: a field pointing due east has x
        // = 0 and y = H, giving 2 atan(1), or 90 degrees.
        field.declination = 2.0 * std::atan2(y, field.horizontal + x);
    }
}

// Halves go upward: 2.5 gives 3 and -2.5 gives -2.
double MagVarRound(double value)
{
    const double below = std::floor(value);
    return (value - below >= 0.5) ? std::ceil(value) : below;
}

// ---- variation and courses -----------------------------------------------------------------------

int32_t MagVarGet(Semicircle lat, Semicircle lon, const uint32_t* key, int32_t mode,
                  int16_t& variation)
{
    // Sources are tried in turn: the VOR's declination, the model, the manual value, then none.
    // The result is positive to the west, the opposite of the declination's sign.
    const bool loaded = MagVarModelLoaded() != 0;

    // A VOR's own declination (only with the model loaded, as the unit has it).
    auto readVor = g_readVor.load(std::memory_order_acquire);
    if (key != nullptr && *key != 0 && loaded && readVor != nullptr) {
        char text[16] = {};
        char letter = 0;
        if (readVor(*key, text, sizeof text, &letter)) {
            text[sizeof text - 1] = '\0';
            float value = 0.0f;
            // Text that does not start with a number counts as 0; the letter still decides the
            // status.
            if (std::sscanf(text, "%f", &value) != 1) value = 0.0f;
            const int16_t rounded =
                clampToVariation(MagVarRound(static_cast<double>(value)), 32767);
            if (letter == 'E') {
                // A text of 12.6 with E is rounded to 13 and returned as -13.
                variation = static_cast<int16_t>(-rounded);
                return MAGVAR_VOR;
            }
            if (letter == 'W') {
                variation = rounded;
                return MAGVAR_VOR;
            }
            variation = 0;
            return MAGVAR_VOR_TRUE;
        }
    }

    // These defaults stand when no mode source is installed.
    uint8_t variationMode = 0;
    int16_t manual = 0;
    if (MagVarModeSource source = g_modeSource.load(std::memory_order_acquire)) source(&variationMode, &manual);

    // A `mode` of 0 asks for the model whatever the user's setting; the course conversions pass 1,
    // which leaves the choice to that setting.
    if (loaded && (variationMode == 1 || mode == 0)) {
        MagVarField field;
        MagVarSynth(lat * kDegreesPerSemicircle, lon * kDegreesPerSemicircle, 0.0, MagVarModelDegree(),
                    field);
        MagVarDeclination(field);
        // Where the field leaves the declination undetermined (F or H below 0.0001 nT) the
        // variation is 0.
        if (field.declination == kMagVarUndetermined) {
            variation = 0;
        } else {
            variation = clampToVariation(-MagVarRound(field.declination * kDegreesPerRadian),
                                         kVariationLimit);
        }
        return MAGVAR_MODEL;
    }

    if (mode == 1 && variationMode == 0) {
        variation = manual;
        return manual != 0 ? MAGVAR_MANUAL : MAGVAR_MANUAL_ZERO;
    }

    // Reached, for example, when the model is wanted but not loaded.
    variation = 0;
    return MAGVAR_NONE;
}

int32_t MagToTrue(Semicircle lat, Semicircle lon, const uint32_t* key, int16_t magnetic,
                  int16_t& trueCourse)
{
    int16_t variation = 0;
    const int32_t status = MagVarGet(lat, lon, key, 1, variation);
    // Magnetic 350 with variation -15 (15 east) gives 350 + 15 + 360 = 725, wrapped to 5. With no
    // source the variation is 0 and the course is only wrapped.
    trueCourse = wrapDegrees(static_cast<int32_t>(magnetic) - variation + 360);
    return status;
}

int32_t TrueToMag(Semicircle lat, Semicircle lon, const uint32_t* key, int16_t trueCourse,
                  int16_t& magnetic)
{
    int16_t variation = 0;
    const int32_t status = MagVarGet(lat, lon, key, 1, variation);
    // The opposite sign undoes MagToTrue: true 5 with variation -15 gives 350.
    magnetic = wrapDegrees(static_cast<int32_t>(trueCourse) + variation + 360);
    return status;
}
