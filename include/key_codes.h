// Key codes of signal 27 (byte 10): scan codes of the bezel buttons, the key process's knob codes, and the codes soft-key banks return.
// Each module adds the KEY_ numbers it defines here, once.
#pragma once

#include <cstdint>
