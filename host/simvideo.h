// Video memory of the display code on the host: one zero-filled block (the two 76,800-byte screen
// pages and the display controller's registers) whose size the display initialisation passes.
// Allocated on the window thread during power-on, read by the display code's threads afterwards,
// freed at power-off after they have stopped; no lock.
#pragma once

#include <cstddef>
#include <cstdint>

// Allocates and zeroes `size` bytes (freeing a previous block) and keeps the pointer; returns it,
// or nullptr after reporting "MEMORY ALLOC ERROR".
uint8_t* simAllocVideoMemory(size_t size);
uint8_t* simVideoMemory();
size_t simVideoMemorySize();
void simFreeVideoMemory();
