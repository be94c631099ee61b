// A small PNG writer without dependencies: 8-bit palette images (colour type 3) with the image
// data in stored (uncompressed) deflate blocks, CRC-32 per chunk and Adler-32 over the zlib
// stream. Used for screen shots of the unit's 320 x 240 screen (host palette) by the tests and
// the headless runner. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simframe.h"

// CRC-32 (ISO 3309, as PNG uses it) and Adler-32 (zlib) of a byte run.
uint32_t pngCrc32(const uint8_t* data, size_t size, uint32_t crc = 0);
uint32_t pngAdler32(const uint8_t* data, size_t size, uint32_t adler = 1);

// Encodes width x height palette indices (rows from the top) with the given palette.
std::vector<uint8_t> pngEncodeIndexed(const uint8_t* pixels, int32_t width, int32_t height,
                                      const PaletteEntry* palette, int32_t paletteSize);
// Writes the encoding to a file, replacing it whole (replaceHostFile, hostfiles.h: a FIFO, a device
// or a folder under the name is refused, never waited on, and a write that fails part-way leaves the
// old file as it was); false when the file cannot be written, with the reason in `*why` when given.
bool pngWriteIndexed(const char* path, const uint8_t* pixels, int32_t width, int32_t height,
                     const PaletteEntry* palette, int32_t paletteSize, std::string* why = nullptr);
// The unit's screen (kFrameBytes indices) with the host palette.
bool pngWriteScreen(const char* path, const uint8_t* frame, std::string* why = nullptr);
