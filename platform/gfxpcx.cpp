// PCX reader and writer (see gfxpcx.h). No module state: every output buffer belongs to its call.
// Every session on the unit's drive runs under the file-system lock: lock, begin, select "C:",
// (change directory,) open, read or write, close, release "C:", end, unlock.
#include "gfxpcx.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>

#include "bsp.h"
#include "c_declar.h"
#include "fsshim.h"
#include "hostfiles.h"
#include "os.h"

namespace {

// A byte with both top bits set is a count. That leaves six bits for the length, hence runs of at
// most 63.
constexpr uint8_t kCountFlag = 0xC0;
constexpr const char* kDrive = "C:";
constexpr const char* kImagesDirectory = "C:\\IMAGES";
constexpr const char* kRootDirectory = "C:\\";
constexpr int kSeekSet = 0;
constexpr int kSeekEnd = 2;

// Waits for the file-system lock; false when a stop ended the wait.
bool lockFileSystem() { return fsLock(1) != 0; }

// Every byte the writer produces passes through here. Flushing at 511 bytes resets `used`, so the
// next store stays inside the 512-byte buffer.
void emit(PcxOutput& out, uint8_t byte)
{
    out.buffer[out.used++] = byte;
    if (out.used >= kPcxOutputBuffer - 1) gfxPcxFlush(out);
}

void emitBytes(PcxOutput& out, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) emit(out, bytes[i]);
}

void writeHeader(PcxOutput& out, int32_t width, int32_t height)
{
    const PcxHeader h = gfxPcxMakeHeader(width, height);
    emitBytes(out, reinterpret_cast<const uint8_t*>(&h), sizeof h);
}

// Produces the file in its final order. The palette has to come last, because gfxPcxReadPalette
// finds it by its distance from the end of the file.
void writePicture(PcxOutput& out, const uint8_t* pixels, int32_t width, int32_t height)
{
    writeHeader(out, width, height);
    gfxPcxEncodeImage(out, pixels, width, height);
    gfxPcxFlush(out);
    gfxPcxWritePalette(out, kSimPalette);
}

bool validPicture(const uint8_t* pixels, int32_t width, int32_t height)
{
    // The header stores sizes in 16 bits, hence the upper limit. Zero is refused because the
    // header holds width - 1 and height - 1.
    return pixels && width > 0 && height > 0 && width <= 0xFFFF && height <= 0xFFFF;
}

}  // namespace

// ---- writer ---------------------------------------------------------------------------------------
PcxHeader gfxPcxMakeHeader(int32_t width, int32_t height)
{
    // Zero-initialised, so the fields not set below (xMin, yMin, the EGA palette, the filler) go
    // out as zeros.
    PcxHeader h{};
    h.manufacturer = 10;
    h.version = 5;
    h.encoding = 1;
    h.bitsPerPixel = 8;
    // The maxima are inclusive coordinates: a width of 320 is stored as 319.
    writeLe16(h.xMax, static_cast<uint16_t>(width - 1));
    writeLe16(h.yMax, static_cast<uint16_t>(height - 1));
    writeLe16(h.hResolution, static_cast<uint16_t>(width));
    writeLe16(h.vResolution, static_cast<uint16_t>(height));
    h.planes = 1;
    writeLe16(h.bytesPerLine, static_cast<uint16_t>(width));
    writeLe16(h.paletteInfo, 2);
    return h;
}

// Expects a count of 1 to 63. A single 5 goes out bare and three 5s become 195, 5. A single 200
// needs the pair 193, 200, since a bare 200 would be read as a count.
int32_t gfxPcxPutRun(PcxOutput& out, uint8_t value, int32_t count)
{
    if (count == 1 && value < kCountFlag) {
        emit(out, value);
        return 1;
    }
    emit(out, static_cast<uint8_t>(kCountFlag + count));
    emit(out, value);
    return 2;
}

int32_t gfxPcxEncodeRow(PcxOutput& out, const uint8_t* row, int32_t width)
{
    int32_t bytes = 0;
    int32_t i = 0;
    // A run ends at a new value, at 63 pixels or at the row's end, so runs never cross rows.
    // Seventy equal pixels become a run of 63 and one of 7, four bytes in all.
    while (i < width) {
        const uint8_t value = row[i];
        int32_t run = 1;
        while (i + run < width && run < kPcxMaxRun && row[i + run] == value) ++run;
        bytes += gfxPcxPutRun(out, value, run);
        i += run;
    }
    return bytes;
}

int32_t gfxPcxEncodeImage(PcxOutput& out, const uint8_t* pixels, int32_t width, int32_t height)
{
    int32_t bytes = 0;
    // The row offset is computed in size_t because y * width can exceed 32 signed bits at the
    // largest permitted sizes.
    for (int32_t y = 0; y < height; ++y) bytes += gfxPcxEncodeRow(out, pixels + static_cast<size_t>(y) * width, width);
    return bytes;
}

void gfxPcxFlush(PcxOutput& out)
{
    if (out.used == 0) return;
    const size_t n = static_cast<size_t>(out.used);
    if (out.memory) out.memory->insert(out.memory->end(), out.buffer, out.buffer + n);
    // A short write is remembered and encoding carries on, so the caller checks `failed` once at
    // the end. The buffer is emptied even then, which keeps emit within bounds.
    if (out.driveHandle >= 0 && fsWrite(out.driveHandle, out.buffer, static_cast<uint16_t>(n)) != n) out.failed = true;
    out.used = 0;
}

// Emits 769 bytes: the marker and 256 triples. From an empty buffer, as writePicture leaves it,
// they go out as 511 and then 258, the latter by the closing flush.
void gfxPcxWritePalette(PcxOutput& out, const PaletteEntry* palette)
{
    emit(out, kPcxPaletteMarker);
    for (int32_t i = 0; i < 256; ++i) {
        emit(out, palette[i].red);
        emit(out, palette[i].green);
        emit(out, palette[i].blue);
    }
    gfxPcxFlush(out);
}

std::vector<uint8_t> gfxPcxEncode(const uint8_t* pixels, int32_t width, int32_t height)
{
    std::vector<uint8_t> bytes;
    if (!validPicture(pixels, width, height)) return bytes;
    PcxOutput out;
    // The drive handle keeps its default of -1, so flushes go to the vector only.
    out.memory = &bytes;
    writePicture(out, pixels, width, height);
    return bytes;
}

int32_t gfxPcxWriteHostFile(const char* hostPath, const uint8_t* pixels, int32_t width, int32_t height,
                            std::string* why)
{
    const std::vector<uint8_t> bytes = gfxPcxEncode(pixels, width, height);
    // Empty can only mean a refused picture, since even a 1 x 1 picture encodes to a header, a run
    // and a palette.
    if (bytes.empty()) {
        if (why) *why = "no picture to write";
        return -1;
    }
    return replaceHostFile(hostPath, bytes.data(), bytes.size(), why) ? 0 : -1;
}

int32_t gfxSavePcx(const char* name, const uint8_t* pixels, int32_t width, int32_t height)
{
    if (!name || !validPicture(pixels, width, height)) return -1;
    if (!lockFileSystem()) return -1;
    // Each step that succeeded is undone in reverse order. When the session does not begin, only
    // the lock has to be given back.
    if (!fsBegin()) {
        fsUnlock();
        return -1;
    }
    int32_t result = -1;
    if (fsSelectDrive(kDrive)) {
        // The drive's open never truncates: an older, longer file of the name is removed first so
        // that no stale tail follows the new picture.
        const int handle = fsRemove(name) ? fsOpen(name, 0, 0) : -1;
        if (handle >= 0) {
            PcxOutput out;
            out.driveHandle = handle;
            writePicture(out, pixels, width, height);
            // Read after writePicture has returned, because its last flush can still set the flag.
            result = out.failed ? -1 : 0;
            fsClose(handle);
        }
        fsReleaseDrive(kDrive);
    }
    fsEnd();
    fsUnlock();
    return result;
}

// ---- reader ---------------------------------------------------------------------------------------
int32_t gfxPcxDecode(int handle, PcxImage* image)
{
    // The trailing parentheses zero the buffer, so whatever a short file does not reach stays 0.
    image->pixels = new (std::nothrow) uint8_t[kPcxPixelBytes]();
    if (!image->pixels) return 0;
    uint8_t piece[kPcxReadPiece];
    int32_t produced = 0;
    int32_t pendingCount = -1;   // a count byte whose value lies in the next piece
    // The loop stops at a full buffer or the end of the file, not at the picture's own size. After
    // a small picture it goes on through the trailer, so only the first width x height bytes are
    // picture data.
    while (produced < kPcxPixelBytes) {
        const uint16_t got = fsRead(handle, piece, sizeof piece);
        if (got == 0) break;
        for (uint16_t i = 0; i < got && produced < kPcxPixelBytes; ++i) {
            const uint8_t b = piece[i];
            // Only a byte with no count pending can be a count. In 193, 200 the second byte is
            // therefore a value, though it is above 192 as well.
            if (pendingCount < 0 && b >= kCountFlag) {
                // The count is the low 6 bits taken as a byte count: 0 stands for 256.
                pendingCount = (b & 0x3F) == 0 ? 256 : (b & 0x3F);
                continue;
            }
            const int32_t n = pendingCount < 0 ? 1 : pendingCount;
            pendingCount = -1;
            const int32_t room = kPcxPixelBytes - produced;
            // A run that overshoots the buffer is cut: with 76,790 bytes produced, a run of 20
            // writes 10.
            const int32_t k = n < room ? n : room;
            std::memset(image->pixels + produced, b, static_cast<size_t>(k));
            produced += k;
        }
    }
    return 1;
}

void gfxPcxReadPalette(int handle, PcxImage* image)
{
    std::memset(image->palette, 0, sizeof image->palette);
    // The seek to the end yields the file's size: 1,000 bytes puts the palette's start at 232.
    // Since the position is set afresh, it does not matter where decoding stopped.
    const long size = fsSeek(handle, 0, kSeekEnd);
    if (size <= 0) return;
    // A file shorter than a palette gives what it has; the reader never seeks before its start.
    const long start = size > kPcxPaletteBytes ? size - kPcxPaletteBytes : 0;
    if (fsSeek(handle, start, kSeekSet) != start) return;
    (void)fsRead(handle, image->palette, static_cast<uint16_t>(size - start));
}

int32_t gfxLoadPcx(const char* name, PcxImage* image)
{
    if (!image) return -1;
    // Cleared before anything can fail, so with a non-null image the caller may call gfxFreePcx
    // after any result.
    image->pixels = nullptr;
    std::memset(image->header, 0, sizeof image->header);
    std::memset(image->palette, 0, sizeof image->palette);
    if (!name) return -1;

    if (!lockFileSystem()) return -1;
    int32_t result = -1;
    char text[128];
    if (fsBegin()) {
        // The checks run left to right and stop at the first failure, so the directory changes
        // only on a selected drive that is present.
        if (fsSelectDrive(kDrive) && gfxDriveReady(kDrive) && fsChangeDirectory(kImagesDirectory)) {
            // A missing picture is not there to read: fsOpen would create it empty.
            const int handle = fsOpenExisting(name);
            if (handle < 0) {
                std::snprintf(text, sizeof text, "Could not open PCX file: %s\r\n", name);
                consolePrint(text);
            } else {
                (void)fsRead(handle, image->header, sizeof image->header);
                // Decoding starts where the header read stopped, so it must come before
                // gfxPcxReadPalette, which moves the file position.
                if (gfxPcxDecode(handle, image)) {
                    gfxPcxReadPalette(handle, image);
                    result = 0;
                } else {
                    std::snprintf(text, sizeof text, "There was a problem decoded the image in %s\r\n", name);
                    consolePrint(text);
                }
                fsClose(handle);
            }
            // Runs whether or not the picture opened, so the image directory does not stay current
            // for the next session.
            fsChangeDirectory(kRootDirectory);
        }
        fsReleaseDrive(kDrive);
        fsEnd();
    }
    fsUnlock();
    return result;
}

void gfxFreePcx(PcxImage* image)
{
    if (!image) return;
    delete[] image->pixels;
    // Nulling the pointer makes a second call harmless, as deleting null does nothing.
    image->pixels = nullptr;
}

// ---- the drive ------------------------------------------------------------------------------------
int32_t gfxDriveReady(const char* path)
{
    // An empty path fails the letter test, so its second character is never read.
    if (!path || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':') return 0;
    // Drives count from 0 in either letter case: "c:" and "C:" both give 2.
    const int drive = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
    return bspDriveValid(drive) ? bspDriveType(drive) : 0;
}
