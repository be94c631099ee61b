// The roll-steering law of the guidance and its tunable parameters. The parameters sit in a
// table by which the flight-plan manager's debug command ("FP" ROLL) finds one by its short name,
// changes it and counts the change; the guidance reads them once per command.
//
// Threads: the guidance task computes the command and reads the parameters; the debug command
// writes a parameter from its own task. The parameters and the change count are guarded by one
// leaf mutex (RollSteeringSet writes, RollSteeringGet copies); the steering state (smoothed track,
// command) belongs to the guidance task alone.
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
    double RollSteeringParams::*value;
};

constexpr int32_t kRollSteeringEntries = 8;

// The eight entries in the order AR, IS, IO, BF, BO, SO, RF, BR, then an empty entry.
extern const RollSteeringEntry rollSteeringTable[kRollSteeringEntries + 1];

// The entry of a short name, or nullptr.
const RollSteeringEntry* RollSteeringFind(const char* shortName);
// Stores a parameter and counts the change; 0 (nothing changed) for a name not in the table.
int32_t RollSteeringSet(const char* shortName, double value);
// A consistent copy of all parameters.
RollSteeringParams RollSteeringGet();
// Number of parameter changes (wraps at 256).
uint8_t RollSteeringRevision();
// Defaults back, count 0, steering state cleared (start of the unit and tests).
void RollSteeringReset();

// The bank command (degrees, positive right) that brings the aircraft onto the desired track
// (tenths of a degree) from a cross-track (nm, positive left) at a track, scale distance (nm),
// present bank (tenths of a degree) and ground speed (tenths of a knot). Called five times a
// second; keeps the smoothed track and the last command between calls.
float ComputeRollCommand(uint16_t desiredTrack, float crossTrack, uint16_t track, float scale, int32_t reserved,
                         int16_t bank, uint32_t groundSpeed);
