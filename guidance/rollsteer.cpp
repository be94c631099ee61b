// Roll-steering parameters (see rollsteer.h). State: the parameters and the change count.
#include "rollsteer.h"

RollSteeringParams rollSteeringParams{0.5, 0.6, 1.333333333, 0.75, 1.25, 0.75, 0.15, 2.0};

const RollSteeringEntry rollSteeringTable[kRollSteeringEntries + 1] = {
    {"AR", "AverageRatio", &rollSteeringParams.AverageRatio},
    {"IS", "InterceptScale", &rollSteeringParams.InterceptScale},
    {"IO", "InterceptOrder", &rollSteeringParams.InterceptOrder},
    {"BF", "BankFactor", &rollSteeringParams.BankFactor},
    {"BO", "BankOrder", &rollSteeringParams.BankOrder},
    {"SO", "SpeedOrder", &rollSteeringParams.SpeedOrder},
    {"RF", "RollOutFactor", &rollSteeringParams.RollOutFactor},
    {"BR", "BankRate", &rollSteeringParams.BankRate},
    {nullptr, nullptr, nullptr},
};

uint8_t rollSteeringRevision = 0;
