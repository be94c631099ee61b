// Display context ids (41 named screen regions and layers).
// Each module adds the CTX_ numbers it defines here, once.
#pragma once

#include <cstdint>
