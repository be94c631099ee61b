// The altimeter settings the unit takes, and the one conversion between inches of mercury and
// hectopascals. The settings store's check, the system setup and message pages and the links that
// carry a setting (companion unit, display link) all hold a setting to this range.
#pragma once

#include <algorithm>
#include <cstdint>

// The range in hundredths of an inch of mercury, as the altimeter box steps it: 27.00 to 32.99.
constexpr int32_t kAltimeterLowestHundredths = 2700;
constexpr int32_t kAltimeterHighestHundredths = 3299;
// The same range in inches of mercury.
constexpr float kAltimeterLowestInHg = kAltimeterLowestHundredths / 100.0f;
constexpr float kAltimeterHighestInHg = kAltimeterHighestHundredths / 100.0f;
// Standard pressure: the setting a stored value outside the range is replaced by, and the one a
// unit starts with.
constexpr int32_t kAltimeterStandardHundredths = 2992;
constexpr float kAltimeterStandardInHg = kAltimeterStandardHundredths / 100.0f;

// Hectopascals per inch of mercury: 25.4 mm x 133.322387415 Pa per conventional millimetre of mercury.
constexpr double kHpaPerInHg = 33.8638864;

// The range in whole hectopascals: its ends in inHg, converted and cut to whole hPa.
constexpr int32_t kAltimeterLowestHpa = 914;
constexpr int32_t kAltimeterHighestHpa = 1117;
static_assert(kAltimeterLowestHpa == static_cast<int32_t>(kAltimeterLowestInHg * kHpaPerInHg));
static_assert(kAltimeterHighestHpa == static_cast<int32_t>(kAltimeterHighestInHg * kHpaPerInHg));

// A setting in hPa as inHg, held to the range. The lowest whole hPa, 914, is 26.99 inHg: below the
// range, where the settings store would replace it by standard pressure. It stands for the lowest
// setting, 27.00 inHg, which shows as 914 hPa again.
constexpr double altimeterInHgOfHpa(double hpa)
{
    return std::clamp(hpa / kHpaPerInHg, static_cast<double>(kAltimeterLowestInHg),
                      static_cast<double>(kAltimeterHighestInHg));
}
