// Position types shared by the database, geodesy, map and page code.
#pragma once

#include <cstdint>

// Latitude or longitude as a signed 32-bit count of semicircles: 2^31 semicircles = 180 degrees.
using Semicircle = int32_t;
