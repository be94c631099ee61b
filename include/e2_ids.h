// Settings item numbers of the non-volatile store (59 items).
// Each module adds the E2_ numbers it defines here, once.
#pragma once

#include <cstdint>
