// The path engine: a full plan of 160 track legs built in one pass, and one roll command.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "geo.h"
#include "pathdef.h"
#include "pathpoint.h"
#include "rollsteer.h"

namespace {

// The fixes alternate between latitude 0 and 0.3 degrees, each 0.25 degrees further east, so the
// courses swing between about 040 and 140 and each inner fix needs a turn of about 100 degrees.
std::unique_ptr<NavPlanImage> zigzagPlan()
{
    auto image = std::make_unique<NavPlanImage>();
    std::memset(image.get(), 0, sizeof(NavPlanImage));
    image->header.legCount = kNavPlanLegs;
    image->header.activeLeg = -1;
    for (int i = 0; i < kNavPlanLegs; ++i) {
        NavLeg& leg = image->legs[i];
        leg.type = i == 0 ? LEG_IF : LEG_TF;
        leg.planningSpeed = 1500;
        leg.secondPhase = PHASE_ENR;
        SetPointLatLon(leg.to, GeoSemicirclesFromDegrees((i % 2) * 0.3),
                       GeoSemicirclesFromDegrees(i * 0.25));
    }
    return image;
}

void BM_BuildPathDef160Legs(benchmark::State& state)
{
    auto image = zigzagPlan();
    PathPosition pos{};
    for (auto _ : state) {
        // The same image serves every pass, so the legs are marked again before each build; this
        // small loop is part of the measured time.
        for (NavLeg& leg : image->legs) leg.built = 1;
        BuildPathDef(image.get(), &pos);
        const float radius = image->legs[80].exit.pieces[0].radius;
        benchmark::DoNotOptimize(radius);
    }
}
BENCHMARK(BM_BuildPathDef160Legs);

void BM_ComputeRollCommand(benchmark::State& state)
{
    RollSteeringReset();
    uint16_t track = 0;
    for (auto _ : state) {
        // Steps of 7 wrap at 3600, for example from 3598 to 5, and pass through all 3600 values
        // before one repeats.
        track = static_cast<uint16_t>((track + 7) % 3600);
        benchmark::DoNotOptimize(ComputeRollCommand(900, 0.5f, track, 1.0f, 0, 50, 1500));
    }
}
BENCHMARK(BM_ComputeRollCommand);

}  // namespace
