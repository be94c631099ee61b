// Powers the settings store on in a test: installs the backing and runs E2PromInit after the
// device manager that the store opens its device through (the firmware main initialisation
// starts that manager first).
#pragma once

#include <cstdint>
#include <vector>

#include "E2Prom.h"

#include "cio.h"

inline void powerOnStore(E2PromBacking* backing)
{
    cioInit();
    E2PromSetBacking(backing);
    E2PromInit();
}

// Gives a memory backing every item, all zero, so that no load fails at power-on.
inline void fillBackingWithZeros(E2PromMemoryBacking& backing)
{
    for (int32_t n = 0; n < kE2ItemCount; ++n) backing.setItem(n, std::vector<uint8_t>(kE2ItemSizes[n], 0));
}

// Item n as the store reads it.
inline std::vector<uint8_t> readStoreItem(int32_t n)
{
    std::vector<uint8_t> bytes(kE2ItemSizes[n]);
    E2PromRead(bytes.data(), n);
    return bytes;
}
