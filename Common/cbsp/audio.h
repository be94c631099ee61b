// The audio codec driver. Only its start-up is called in this system (nothing installs the
// driver or plays a sound): it subscribes to the I/O record and sets the codec's port.
//
// Threads: AudioInit runs once on the main initialisation's thread. State: the I/O record copy.
#pragma once

#include <cstdint>

// Subscribes destination 37 to CDTS_IO and writes 255 to I/O port 914 (nothing on the host).
// Returns the subscription's result.
int32_t AudioInit();
