// The fuel process on the process-loop template (see p_fuel.h). State: the instance record, the
// published record and the variables below, touched by its own loop only (and by its create
// before the loop runs).
#include "p_fuel.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "c_declar.h"
#include "cdts.h"
#include "E2Prom.h"
#include "le_bytes.h"
#include "msg.h"
#include "navrecords.h"
#include "numutil.h"
#include "sig_ids.h"
#include "sysmode.h"
#include "task_ids.h"

namespace {

// Keeps a running figure of the fuel left and derives endurance and the fuel needed ahead from it.
// Signals drive the work: dispatch first subscribes to the inputs, then waits for a starting
// quantity from the pilot or the tank sensor, then runs one calculation per update signal. Each
// calculation reads the shared inputs into g_vars, fills g_fuel in US gallons converted to five
// units, publishes it and saves the remaining fuel. Validity flags are cleared at the start of a
// calculation and set again only for what the inputs support, so readers must test a flag before
// using its quantity.
enum FuelState : int32_t { FUEL_RUNNING = 1, FUEL_STARTING = 2, FUEL_WAITING = 3 };

// The fuel/air-data computer's record: fuel flows per hour and quantities in US gallons.
namespace sfadc {
// Byte offsets into the raw record. Each value is a 4-byte float and its validity word sits 20
// bytes after it, as with 128 and 148; a validity word is true when nonzero.
constexpr size_t timedOut = 4, quantity = 128, quantityValid = 148, flow2 = 152, flow2Valid = 172;
constexpr size_t used2 = 176, used2Valid = 196, flow1 = 200, flow1Valid = 220, used1 = 224, used1Valid = 244;
}  // namespace sfadc

// No endurance: 2^31 minutes, held in 64 bits so that it never overflows.
constexpr int64_t kNoEnduranceMinutes = int64_t{1} << 31;
constexpr double kImperialGallonsPerUsGallon = 0.8326738;
constexpr double kLitresPerUsGallon = 3.785411784;
constexpr double kKilogramsPerPound = 0.45359237;

// The first three members are the buffers handed to SubscribeCommonData, so this record must stay
// at one address while the process is subscribed.
struct FuelVariables {
    uint8_t sfadc[kSfadcRecordSize];
    NavInfoData navInfo;
    SysModeData sysMode;
    double remaining;   // US gallons
    // Sum of both used-fuel counters at the previous update; the next update subtracts it to find
    // what was burnt in between.
    double lastUsed;
};
FuelVariables g_vars;
FuelData g_fuel;
// Handed over together with g_fuel at registration. Calculations write g_fuel only, and
// UpdateCommonData makes the result visible to readers.
FuelData g_fuelShared;

float f(size_t offset) { return readLeFloat(g_vars.sfadc + offset); }
bool valid(size_t offset) { return readLeS32(g_vars.sfadc + offset) != 0; }

// Density of the configured fuel type; a type other than 1 or 2 gets 5.8.
double poundsPerGallon(uint8_t fuelType) { return fuelType == 2 ? 6.5 : fuelType == 1 ? 6.71 : 5.8; }

// Fills a packed field of five quantities (`out`, unaligned) from US gallons.
void convert(void* out, double usGallons, double density)
{
    // With 10 US gallons at 5.8 lb per gallon this gives 58 lb, and from that about 26.3 kg; the
    // two mass units depend on the fuel type, the three volumes do not.
    const double pounds = usGallons * density;
    const double values[kFuelUnitCount] = {usGallons, usGallons * kImperialGallonsPerUsGallon,
                                           usGallons * kLitresPerUsGallon, pounds, pounds * kKilogramsPerPound};
    auto* bytes = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < kFuelUnitCount; ++i) writeLeFloat(bytes + 4 * i, static_cast<float>(values[i]));
}

// Hours and minutes of a whole number of minutes; beyond the record's 32767 h it shows 32767:59.
void setEndurance(int64_t minutes)
{
    // 150 minutes become 2 h 30 min. The "no endurance" value gives over 35 million hours, so it
    // ends in the capped branch.
    const int64_t hours = minutes / 60;
    if (hours > std::numeric_limits<int16_t>::max()) {
        g_fuel.enduranceHours = std::numeric_limits<int16_t>::max();
        g_fuel.enduranceMinutes = 59;
        return;
    }
    g_fuel.enduranceHours = static_cast<int16_t>(hours);
    g_fuel.enduranceMinutes = static_cast<int16_t>(minutes - hours * 60);
}

// The remaining fuel comes from g_vars rather than a parameter, so it must be up to date before
// this call.
void fuelConvertUnits(int64_t enduranceMinutes, double atDestination, double toDestination, double toNext)
{
    const double density = poundsPerGallon(g_vars.sysMode.fuel_type);
    convert(g_fuel.remaining, g_vars.remaining, density);
    convert(g_fuel.atDestination, atDestination, density);
    convert(g_fuel.toDestination, toDestination, density);
    convert(g_fuel.toNext, toNext, density);
    setEndurance(enduranceMinutes);
}

// Only the flags are cleared; the quantities in g_fuel keep their last values.
void clearValidWords()
{
    g_fuel.remainingValid = 0;
    g_fuel.atDestinationValid = 0;
    g_fuel.toDestinationValid = 0;
    g_fuel.enduranceValid = 0;
    g_fuel.toNextValid = 0;
}

// Stored as a single float in US gallons. E2PromWrite signals failure with a nonzero result, the
// reverse of the subscribe calls in initialise.
void saveRemaining()
{
    const float remaining = static_cast<float>(g_vars.remaining);
    G2_CHECK(E2PromWrite(&remaining, E2_FUEL_REMAIN) != 0, REPORT_WARNING, "F000", "Unable to save fuel remaining");
}

// A fuel quantity from a record: finite, else 0.
double finite(float value) { return std::isfinite(value) ? value : 0.0; }

// Order matters here: the remaining fuel must be settled before endurance and the destination
// figures, which are all computed from it.
void update()
{
    FuelVariables& v = g_vars;
    GetCommonData(CDTS_SYSMODE, CDTS_DEST_FUEL);
    // No current record from the fuel computer counts as timed out.
    if (!GetCommonData(CDTS_SFADC, CDTS_DEST_FUEL) || valid(sfadc::timedOut)) {
        // Leaves remaining and lastUsed alone, so the first good record after a gap also subtracts
        // the fuel burnt during it: lastUsed 5 and a counter now at 7 take off 2.
        clearValidWords();
        UpdateCommonData(CDTS_FUEL);
        return;
    }
    clearValidWords();
    double flow = 0.0, used = 0.0;
    if (valid(sfadc::flow1Valid)) flow += finite(f(sfadc::flow1));
    if (valid(sfadc::flow2Valid)) flow += finite(f(sfadc::flow2));
    const bool usedValid = valid(sfadc::used1Valid) || valid(sfadc::used2Valid);
    if (valid(sfadc::used1Valid)) used += finite(f(sfadc::used1));
    if (valid(sfadc::used2Valid)) used += finite(f(sfadc::used2));
    if (usedValid) g_fuel.remainingValid = 1;
    // A counter going from 12.0 to 12.5 burns 0.5; one that falls from 12.5 to 0.2 is taken as
    // restarted and burns 0.2.
    const double delta = used >= v.lastUsed ? used - v.lastUsed : used;   // a restarted counter counts afresh
    // Kept current even while the tank sensor supplies the quantity, so that when the sensor drops
    // out the next subtraction covers one interval and not the whole flight.
    v.lastUsed = used;
    if (valid(sfadc::quantityValid)) {
        v.remaining = finite(f(sfadc::quantity));
        g_fuel.remainingValid = 1;
    } else {
        v.remaining -= delta;
    }
    if (v.remaining < 0.0) v.remaining = 0.0;   // never less than an empty tank

    int64_t endurance = kNoEnduranceMinutes;
    double atDestination = 0.0, toDestination = 0.0, toNext = 0.0;
    // The positive flow test also guards the division below.
    if (flow > 0.0 && g_fuel.remainingValid) {
        g_fuel.enduranceValid = 1;
        // With 40 gallons left, a reserve of 10 and a flow of 12 per hour this is 30 / 12 * 60 =
        // 150 minutes. The reserve shortens endurance only; the fuel at the destination still
        // includes it.
        const double minutes = (v.remaining - finite(v.sysMode.fuel_reserve)) / flow * 60.0;
        // Saturates at the "no endurance" value before the conversion; NaN fails the first test.
        endurance = !(minutes > 0.0) ? 0
                    : minutes >= static_cast<double>(kNoEnduranceMinutes) ? kNoEnduranceMinutes
                                                                          : static_cast<int64_t>(minutes);
        const NavInfoData& n = v.navInfo;
        // The fetch has to come first in this condition, because n refers to the buffer it
        // refreshes and the two flags are read from there.
        if (GetCommonData(CDTS_NAV_INFO, CDTS_DEST_FUEL) && n.guidanceValid && n.destinationDistanceValid) {
            if (n.timeToGo >= 0) {
                // Flow is per hour and the time is in seconds: 12 gallons per hour for 1800 s is 6
                // gallons.
                toNext = flow / 3600.0 * n.timeToGo;
                g_fuel.toNextValid = 1;
            }
            if (n.destinationTimeToGo >= 0) {
                toDestination = flow / 3600.0 * n.destinationTimeToGo;
                g_fuel.toDestinationValid = 1;
                atDestination = v.remaining - toDestination;
                g_fuel.remainingValid = 1;
                // A shortfall is still published as a negative quantity, but flagged as not valid.
                g_fuel.atDestinationValid = atDestination >= 0.0 ? 1 : 0;
            }
        }
    }
    // Without a computed endurance the value is 2^31, one more than a 32-bit int can hold, so no
    // threshold reaches it and no message is raised. The message is posted again on each update
    // for which the test holds.
    if (v.sysMode.fuel_low >= endurance) {
        char line[kMessageLineSize];
        std::snprintf(line, sizeof line, "%d", v.sysMode.fuel_low);
        postPilotMessage(MSG_LOW_FUEL, MSG_ALERT_TONE, MSG_ACTION_RAISE, line);
    }
    fuelConvertUnits(endurance, atDestination, toDestination, toNext);
    UpdateCommonData(CDTS_FUEL);
    saveRemaining();
}

// Callers pass the quantity through finite first, since a NaN would get past the test for negative
// values. Nothing is published here; that comes with the next update.
void start(G2Process& self, double remaining)
{
    g_vars.remaining = remaining < 0.0 ? 0.0 : remaining;
    fuelConvertUnits(kNoEnduranceMinutes, 0.0, 0.0, 0.0);
    self.state = FUEL_RUNNING;
}

void initialise(G2Process& self)
{
    // A subscription that fails returns 0. It is only reported, and the remaining steps still run.
    G2_CHECK(SubscribeCommonData(CDTS_SFADC, CDTS_DEST_FUEL, g_vars.sfadc) == 0, REPORT_WARNING, "F000",
             "Unable to access SFADC data");
    G2_CHECK(SubscribeCommonData(CDTS_NAV_INFO, CDTS_DEST_FUEL, &g_vars.navInfo) == 0, REPORT_WARNING, "F000",
             "Unable to access NavInfo data");
    G2_CHECK(SubscribeCommonData(CDTS_SYSMODE, CDTS_DEST_FUEL, &g_vars.sysMode) == 0, REPORT_WARNING, "F000",
             "Unable to access SysConfig data");
    G2_CHECK(RegisterCommonData(CDTS_FUEL, &g_fuel, &g_fuelShared, sizeof(FuelData), 0) == 0, REPORT_WARNING, "F000",
             "Unable to share Fuel data");
    g_vars.lastUsed = 0.0;
    clearValidWords();
    // Publishes once with all flags clear, so readers find a record that claims nothing until a
    // quantity is known.
    UpdateCommonData(CDTS_FUEL);
    self.state = FUEL_WAITING;
}

G2Outcome dispatch(G2Process& self, uint8_t* record, int32_t signal)
{
    switch (self.state) {
    case FUEL_STARTING:
        if (signal != SIG_INIT) return G2_DISCARDED;
        initialise(self);
        return G2_CONSUMED;
    case FUEL_WAITING:
        if (signal == SIG_FUEL_ON_BOARD) {
            start(self, finite(readLeFloat(record + kSignalPayload)));
            saveRemaining();
            return G2_CONSUMED;
        }
        if (signal == SIG_FUEL_UPDATE) {
            // A valid tank sensor starts the process without the pilot. This update only sets the
            // starting quantity; the full calculation begins with the next one.
            if (GetCommonData(CDTS_SFADC, CDTS_DEST_FUEL) && valid(sfadc::quantityValid))
                start(self, finite(f(sfadc::quantity)));
            return G2_CONSUMED;
        }
        return G2_DISCARDED;
    // Running state: only updates are handled, so a later fuel-on-board signal is discarded.
    default:
        if (signal != SIG_FUEL_UPDATE) return G2_DISCARDED;
        update();
        return G2_CONSUMED;
    }
}

// Assigns in place, so the addresses given to the shared-data calls stay the same.
void reset(G2Process&)
{
    g_vars = FuelVariables{};
    g_fuel = FuelData{};
    g_fuelShared = FuelData{};
}

// The process has no timers of its own; the update signals set its pace.
const G2ProcessDef kFuelDef{TASK_FUEL, FUEL_STARTING, nullptr, 0, dispatch, reset};

}  // namespace

G2Process fuelProc{&kFuelDef, nullptr, 0, 0, 0, 0, nullptr, nullptr, -1, 0};

G2_DEFINE_PROCESS_API(fuel, fuelProc)
