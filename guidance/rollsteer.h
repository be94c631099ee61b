// The tunable parameters of the roll-steering law and the table by which the flight-plan
// manager's debug command ("FP" ROLL) finds one by its short name, changes it and counts the
// change. The guidance reads the parameters and prints the change count in its trace.
//
// Threads: the guidance task reads; the debug command writes one 64-bit value at a time from its
// own task (on the host the console never reaches it).
#pragma once

#include <cstdint>

struct RollSteeringParams {
    double AverageRatio;     // weight of the newest track in the smoothed track
    double InterceptScale;   // fraction of the scale distance inside which the intercept is shaped
    double InterceptOrder;   // exponent of the intercept-angle shaping
    double BankFactor;       // gain from track error (degrees) to bank
    double BankOrder;        // exponent of the bank term
    double SpeedOrder;       // exponent of the speed factor (ground speed / 100 kt)
    double RollOutFactor;    // roll-out lead gain
    double BankRate;         // largest change of the command per call, degrees
};

struct RollSteeringEntry {
    const char* shortName;   // "AR", "IS", ...
    const char* longName;    // "AverageRatio", ...
    double* value;
};

constexpr int32_t kRollSteeringEntries = 8;

// The parameters, starting at their defaults.
extern RollSteeringParams rollSteeringParams;
// The eight entries in the order AR, IS, IO, BF, BO, SO, RF, BR, then an empty entry.
extern const RollSteeringEntry rollSteeringTable[kRollSteeringEntries + 1];
// Number of parameter changes (wraps at 256).
extern uint8_t rollSteeringRevision;
