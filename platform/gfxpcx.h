// PCX pictures of the graphics library: the writer of screen captures and the reader of the
// symbol pictures in "C:\IMAGES" (8 bits per pixel, one plane, run-length coded, 256-colour
// palette trailer).
//
// Threads: the refresh thread (captures), the console (captures of one context), "OGmain" and
// the system pages (icon loading). Every access of the unit's drive (fsshim.h: one open file at
// a time) runs under the file-system lock (fsLock); the module keeps no state of its own (each
// writer has its own output buffer), so encoding and decoding may run on any thread at once.
//
// File layout as written (little-endian), next to its record below:
//   0..127   header (PcxHeader)
//   128..    the image, row by row; each row coded on its own: runs of equal bytes of at most
//            63; a run of 1 whose value is below 192 is the bare byte, any other run the count
//            byte (192 + count) and the value
//   end-769  12, the palette marker
//   end-768  256 palette entries of red, green, blue
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "le_bytes.h"
#include "simframe.h"

struct QOR_PACKED PcxHeader {
    uint8_t manufacturer;      // 10
    uint8_t version;           // 5
    uint8_t encoding;          // 1: run-length
    uint8_t bitsPerPixel;      // 8
    uint8_t xMin[2];           // 0
    uint8_t yMin[2];           // 0
    uint8_t xMax[2];           // width - 1
    uint8_t yMax[2];           // height - 1
    uint8_t hResolution[2];    // the width
    uint8_t vResolution[2];    // the height
    uint8_t egaPalette[48];    // not used: zeros
    uint8_t reserved;          // 0
    uint8_t planes;            // 1
    uint8_t bytesPerLine[2];   // the width
    uint8_t paletteInfo[2];    // 2
    uint8_t filler[58];        // zeros
};
static_assert(sizeof(PcxHeader) == 128, "the PCX header is 128 bytes");
static_assert(offsetof(PcxHeader, xMax) == 8 && offsetof(PcxHeader, hResolution) == 12, "size fields");
static_assert(offsetof(PcxHeader, planes) == 65 && offsetof(PcxHeader, bytesPerLine) == 66, "plane fields");
static_assert(offsetof(PcxHeader, paletteInfo) == 68 && offsetof(PcxHeader, filler) == 70, "palette fields");

constexpr int32_t kPcxHeaderBytes = 128;
constexpr int32_t kPcxPaletteBytes = 768;
constexpr uint8_t kPcxPaletteMarker = 12;
constexpr int32_t kPcxMaxRun = 63;
constexpr int32_t kPcxPixelBytes = 76800;      // the reader always decodes a full screen's worth
constexpr int32_t kPcxReadPiece = 5120;
constexpr int32_t kPcxOutputBuffer = 512;

// The reader's result. `pixels` (kPcxPixelBytes, allocated by the reader) holds the decoded
// stream: a picture w pixels wide has its rows one after another from the start.
struct PcxImage {
    uint8_t header[kPcxHeaderBytes];
    uint8_t* pixels;
    uint8_t palette[kPcxPaletteBytes];
};

// ---- writer -------------------------------------------------------------------------------------
// Where the writer's bytes go: the open file of the unit's drive or a byte vector (what is written
// to a host file is encoded in memory first: gfxPcxWriteHostFile). The output is collected in a 512-byte buffer and handed
// on whenever it holds 511 bytes.
struct PcxOutput {
    int driveHandle = -1;
    std::vector<uint8_t>* memory = nullptr;
    uint8_t buffer[kPcxOutputBuffer] = {};
    int32_t used = 0;
    bool failed = false;   // a write to the drive came up short
};

// The header of a width x height picture.
PcxHeader gfxPcxMakeHeader(int32_t width, int32_t height);
// One run: the bytes it adds (1 or 2).
int32_t gfxPcxPutRun(PcxOutput& out, uint8_t value, int32_t count);
// One row: the bytes it adds.
int32_t gfxPcxEncodeRow(PcxOutput& out, const uint8_t* row, int32_t width);
// Every row: the bytes they add.
int32_t gfxPcxEncodeImage(PcxOutput& out, const uint8_t* pixels, int32_t width, int32_t height);
// Hands on what the buffer holds.
void gfxPcxFlush(PcxOutput& out);
// The marker and the 256 entries (flushed).
void gfxPcxWritePalette(PcxOutput& out, const PaletteEntry* palette);

// The whole file of a picture with the host palette, in memory.
std::vector<uint8_t> gfxPcxEncode(const uint8_t* pixels, int32_t width, int32_t height);
// Writes the file of a picture with the host palette to a host path, replacing any older file whole
// (replaceHostFile, hostfiles.h: a FIFO, a device or a folder under the name is refused, never
// waited on, and a write that fails part-way leaves the older file as it was). 0, or -1 when it
// cannot be opened or written completely, with the reason in `*why` when given.
int32_t gfxPcxWriteHostFile(const char* hostPath, const uint8_t* pixels, int32_t width, int32_t height,
                            std::string* why = nullptr);

// Writes a picture under a name on the unit's drive ("C:\NONAME0.PCX"), replacing any older
// file of that name. 0, or -1 when the drive or the file cannot be opened or the file could not
// be written completely.
int32_t gfxSavePcx(const char* name, const uint8_t* pixels, int32_t width, int32_t height);

// ---- reader -------------------------------------------------------------------------------------
// Reads a picture from "C:\IMAGES": 0, or -1 when the file does not exist or the pixel buffer
// cannot be allocated (image->pixels is then null). A short or damaged file is decoded as far as
// it goes. The caller frees the pixels with gfxFreePcx.
int32_t gfxLoadPcx(const char* name, PcxImage* image);
void gfxFreePcx(PcxImage* image);
// Steps of the reader on the drive's open file, positioned after the header: allocates the pixel
// buffer and decodes exactly kPcxPixelBytes (zeros where the file ends first); 1, or 0 without
// memory.
int32_t gfxPcxDecode(int handle, PcxImage* image);
// Reads the last 768 bytes of the file (all of a shorter file, the rest zero) as the palette.
void gfxPcxReadPalette(int handle, PcxImage* image);

// 0 unless the path starts with a drive letter and ":" of a present drive; else the drive's type.
int32_t gfxDriveReady(const char* path);
