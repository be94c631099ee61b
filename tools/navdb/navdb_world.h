// A synthetic world-size source for the generator (SAMPLE DATA, NOT FOR NAVIGATION): airports
// spread evenly over the sphere from a fixed seed, plus airports on both poles and along the
// 180-degree meridian, each with one runway whose length, surface and lighting vary. The nearest
// search's benchmark and tests build their world images from it. Header-only, no state.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

// Identifier of airport n: four characters of base 36 (unique below 36^4).
inline std::string navdbWorldIdent(uint32_t n)
{
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string id(4, '0');
    for (int i = 3; i >= 0; --i) {
        id[static_cast<size_t>(i)] = digits[n % 36];
        n /= 36;
    }
    id[0] = static_cast<char>('W' + (id[0] - '0') % 4);   // starts with a letter (W-Z)
    return id;
}

// JSON source of `count` airports (at least 60) for `navdb build`.
inline std::string navdbWorldSource(uint32_t count, uint32_t seed = 1)
{
    uint64_t state = seed * 6364136223846793005ull + 1442695040888963407ull;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;   // [0, 1)
    };
    static const char* const kSurfaces[] = {"hard", "gravel", "turf", "water", "dirt"};
    std::string out = "{\"comment\": \"SAMPLE DATA, NOT FOR NAVIGATION: synthetic world airports\",\n"
                      " \"database\": {\"enabled_mask\": 1},\n \"airports\": [\n";
    char line[320];
    for (uint32_t i = 0; i < count; ++i) {
        double lat, lon;
        if (i == 0) lat = 90.0, lon = 0.0;
        else if (i == 1) lat = -90.0, lon = 0.0;
        else if (i < 60) {   // along the 180-degree meridian, on both sides of it
            lat = -80.0 + (i - 2) * (160.0 / 57.0);
            lon = (i % 2) ? 179.99 : -180.0;
        } else {
            lat = std::asin(2.0 * next() - 1.0) * 57.29577951308232;
            lon = next() * 360.0 - 180.0;
        }
        const uint32_t length = 1000 + static_cast<uint32_t>(next() * 110) * 100;
        std::snprintf(line, sizeof line,
                      "%s  {\"ident\": \"%s\", \"name\": \"WORLD FIELD\", \"lat\": %.6f, \"lon\": %.6f, \"runways\": "
                      "[{\"first\": \"09\", \"second\": \"27\", \"length_ft\": %u, \"surface\": \"%s\", \"lighted\": %s}]}",
                      i ? ",\n" : "", navdbWorldIdent(i).c_str(), lat, lon, length, kSurfaces[i % 5], (i % 3) ? "true" : "false");
        out += line;
    }
    out += "\n]}\n";
    return out;
}
