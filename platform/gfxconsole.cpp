// The "graphics" console command set and the display controller set-up (see gfxconsole.h).
// State: the capture counter and the console channel. The unit's console library finds no
// command on the host, so the command set tokenises its lines and looks its commands up itself;
// what it prints goes through cliPrintf on its channel.
#include "gfxconsole.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "bsp.h"
#include "console_token.h"
#include "ctx_ids.h"
#include "display.h"
#include "gfx.h"
#include "gfxpcx.h"
#include "hosttask.h"
#include "hostwait.h"
#include "kernel.h"

namespace {

constexpr const char* kNumberSeparators = " ";
constexpr size_t kCommandNameBytes = 24;
constexpr size_t kCaptureNameBytes = 32;
constexpr uint32_t kCapturePollMs = 10;
constexpr uint32_t kCaptureWaitMs = 2000;   // ten refresh cycles

using CommandHandler = void (*)(char* rest);
struct ConsoleCommand {
    char name[kCommandNameBytes];
    CommandHandler handler;
};
constexpr ConsoleCommand kCommands[] = {
    {"CONTEXTINFO", gfxContextInfo},
    {"HELP", gfxConsoleHelp},
    {"SAVECONTEXT", gfxSaveContext},
    {"SCREENSHOT", gfxScreenshot},
    {"", nullptr},
    {"", nullptr},
};

// Context names: "???" for the contexts that have none.
constexpr const char* kContextNames[kContextCount] = {
    "map",   "nwcorner", "necorner", "swcorner",   "secorner",   "maptimer",  "simsettings", "pan",
    "cdi",   "com",      "???",      "vor",        "???",        "xpdr",      "???",         "xpdr2",
    "xpdrtspd", "nrst",  "proc",     "edit",       "fp",         "userwpt",   "info",        "infomap",
    "shared", "ptk",     "msg",      "???",        "func",       "???",       "rmenu",       "suspannunc",
    "vtfannunc", "confirm", "msgannunc", "commisc", "???",        "startup",   "???",         "???",
    "debug",
};

constexpr const char* kHelpLines[] = {
    "Graphics Commands",
    "Help - Displays this screen.",
    "Screenshot - Saves the current screen to a file.",
    "Savecontext - Saves a capture of a context to a file.",
    "Contextinfo - Displays the current context information.",
    "Info - Displays all graphics library debug information.",
    "SaveFLI - Saves an animation of the screen in FLI format (TBD)",
};

std::atomic<int32_t> g_captureCounter{0};
std::atomic<int> g_channel{0};

void printLine(const char* text) { cliPrintf(g_channel.load(), "%s\r\n", text); }

const ConsoleCommand* findCommand(const char* token)
{
    for (const ConsoleCommand& c : kCommands) {
        if (c.handler && strcasecmp(c.name, token) == 0) return &c;
    }
    return nullptr;
}

// A whole decimal token as a context number, or -1.
int32_t contextNumber(const char* token)
{
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(token, &end, 10);
    if (errno != 0 || end == token || *end != '\0' || v < 0 || v >= kContextCount) return -1;
    return static_cast<int32_t>(v);
}

}  // namespace

void gfxRegisterConsole()
{
    int status = 0;
    const int channel = cliRegister([](int, char* line) { gfxConsoleCommand(line); return 0; }, "graphics",
                                    "Graphics", &status);
    g_channel = channel;
}

void gfxConsoleCommand(char* line)
{
    char* rest = nullptr;
    char* token = cutConsoleToken(line, kConsoleSeparators, &rest);
    if (!token) {
        gfxConsoleHelp(rest);
        return;
    }
    if (const ConsoleCommand* c = findCommand(token)) {
        c->handler(rest);
        return;
    }
    cliPrintf(g_channel.load(), "\n\rCommand '%s' is not recognized - enter 'HELP' for help\n\r", token);
}

void gfxConsoleHelp(char*)
{
    for (const char* line : kHelpLines) printLine(line);
}

void gfxContextInfo(char*)
{
    printLine("Context List");
    printLine("-------------------------------");
    for (int32_t ctx = 0; ctx < kContextCount; ++ctx) {
        // The shared context is sized under its lock by the page that places it.
        DisplayContext* dc = gfxGetContext(ctx);
        if (kernelObtainSemaphore(&dc->lock, OS_SUSPEND) != OS_SUCCESS) return;   // stopping
        const int32_t width = dc->width;
        const int32_t height = dc->height;
        kernelReleaseSemaphore(&dc->lock);
        cliPrintf(g_channel.load(), "%d.  %s   (%dx%d)\r\n", static_cast<int>(ctx), gfxContextName(ctx),
                  static_cast<int>(width), static_cast<int>(height));
    }
}

void gfxScreenshot(char*)
{
    displaySetCaptureWriter(gfxWriteCapture);
    displayRequestCapture();
    // The refresh thread takes the request at its next cycle. Without a running refresh the
    // request is withdrawn after a while rather than waiting for ever.
    for (uint32_t waited = 0; displayCaptureRequested(); waited += kCapturePollMs) {
        if (waited >= kCaptureWaitMs || execStopRequested()) {
            if (displayWithdrawCapture()) {
                printLine("Save failed: the screen is not being refreshed.");
                return;
            }
            break;
        }
        hostSleep(kCapturePollMs);
    }
    cliPrintf(g_channel.load(), "Save Complete, filename: C:\\NONAME%d.PCX\r\n",
              static_cast<int>(g_captureCounter.load() - 1));
}

void gfxSaveContext(char* rest)
{
    char* after = nullptr;
    char* token = cutConsoleToken(rest, kNumberSeparators, &after);
    if (!token) {
        printLine("Not enough parameters. Please choose a context # to display.");
        gfxContextInfo(after);
        return;
    }
    const int32_t ctx = contextNumber(token);
    if (ctx < 0) {
        cliPrintf(g_channel.load(), "Context '%s' does not exist. Please choose a context # from 0 to %d.\r\n",
                  token, static_cast<int>(kContextCount - 1));
        return;
    }
    // The picture the context presents, under its lock: a swap (which moves the show buffer) and
    // the placing of the shared context (which sizes it) wait for the write, and nothing draws
    // into a show buffer, so the file holds one whole frame. The draw buffer is no lock's: its
    // owner may be half way through the next frame.
    DisplayContext* dc = gfxGetContext(ctx);
    if (kernelObtainSemaphore(&dc->lock, OS_SUSPEND) != OS_SUCCESS) return;   // stopping
    if (!dc->show || dc->width <= 0 || dc->height <= 0) {
        kernelReleaseSemaphore(&dc->lock);
        cliPrintf(g_channel.load(), "Context %d has no picture to save.\r\n", static_cast<int>(ctx));
        return;
    }
    char name[kCaptureNameBytes];
    gfxCaptureName(name, sizeof name);
    const int32_t result = gfxSavePcx(name, dc->show, dc->width, dc->height);
    kernelReleaseSemaphore(&dc->lock);
    if (result == 0) {
        printLine("Save Complete");
    } else {
        cliPrintf(g_channel.load(), "Save failed, filename: %s\r\n", name);
    }
}

void gfxCaptureName(char* buffer, size_t size)
{
    std::snprintf(buffer, size, "C:\\NONAME%d.PCX", static_cast<int>(g_captureCounter.fetch_add(1)));
}

const char* gfxContextName(int32_t ctx) { return ctx >= 0 && ctx < kContextCount ? kContextNames[ctx] : "???"; }

void gfxWriteCapture(const uint8_t* pixels, int32_t width, int32_t height)
{
    char name[kCaptureNameBytes];
    gfxCaptureName(name, sizeof name);
    gfxSavePcx(name, pixels, width, height);
}

// ---- display controller ------------------------------------------------------------------------
namespace {

struct RegisterValue {
    uint8_t index;
    uint8_t value;
};

// The controller's extension registers: memory and clock set-up, linear addressing, 8-bit
// packed pixels, flat-panel timing selection.
constexpr RegisterValue kExtensionRegisters[34] = {
    {0x09, 0x00}, {0x0A, 0x02}, {0x0B, 0x11}, {0x0E, 0x00}, {0x20, 0x00}, {0x40, 0x00}, {0x41, 0x00},
    {0x60, 0x00}, {0x61, 0x00}, {0x62, 0x00}, {0x63, 0xBD}, {0x67, 0x00}, {0x70, 0x00}, {0x71, 0x00},
    {0x72, 0x00}, {0x73, 0x00}, {0x74, 0x00}, {0x75, 0x00}, {0x76, 0x00}, {0x77, 0x00}, {0x80, 0x00},
    {0x81, 0x12}, {0x82, 0x00}, {0x83, 0x00}, {0x84, 0x00}, {0x85, 0x00}, {0x86, 0x00}, {0x87, 0x00},
    {0xA0, 0x00}, {0xA1, 0x00}, {0xA2, 0x00}, {0xC0, 0x7D}, {0xC1, 0x07}, {0xCF, 0x01},
};

// Flat-panel registers 0..127: panel type (colour TFT, 8-bit data path), 320 x 240 timings and
// power sequencing; the rest stay 0.
constexpr uint8_t flatPanelValue(int32_t i)
{
    switch (i) {
    case 0x01: return 0x02;   // panel on, TFT
    case 0x02: return 0x23;   // data path
    case 0x03: return 0x00;
    case 0x04: return 0x81;   // power sequencing
    case 0x05: return 0x00;
    case 0x06: return 0x00;
    case 0x08: return 0x00;
    case 0x10: return 0x0C;   // panel format
    case 0x11: return 0xE0;
    case 0x12: return 0x50;
    case 0x16: return 0x00;
    case 0x20: return 0x27;   // horizontal panel size (320 pixels)
    case 0x21: return 0x2B;
    case 0x22: return 0x2E;
    case 0x23: return 0x31;
    case 0x24: return 0x1F;
    case 0x25: return 0x02;
    case 0x26: return 0x00;
    case 0x30: return 0xEF;   // vertical panel size (240 lines)
    case 0x31: return 0xF4;
    case 0x32: return 0xF6;
    case 0x33: return 0x04;
    case 0x34: return 0x00;
    case 0x35: return 0x08;
    case 0x36: return 0x02;
    default: return 0x00;
    }
}

// Internal extension register 0x4F, one value per position 0..31 of register 0x4E.
constexpr uint8_t kInternalValues[32] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

constexpr uint8_t kSequencer[5] = {1, 1, 15, 0, 12};

// CRT controller: unlock the timing registers first, then 320 pixels (register 1 = 0x27), 240
// lines (0x12 = 0xEF) and a line offset of 320 bytes (0x13 = 0x28).
constexpr RegisterValue kCrtRegisters[29] = {
    {0x11, 0x0C}, {0x00, 0x2D}, {0x01, 0x27}, {0x02, 0x28}, {0x03, 0x90}, {0x04, 0x2B}, {0x05, 0x80},
    {0x06, 0x0B}, {0x07, 0x3E}, {0x08, 0x00}, {0x09, 0x40}, {0x0A, 0x00}, {0x0B, 0x00}, {0x0C, 0x00},
    {0x0D, 0x00}, {0x0E, 0x00}, {0x0F, 0x00}, {0x10, 0xEA}, {0x12, 0xEF}, {0x13, 0x28}, {0x14, 0x40},
    {0x15, 0xE7}, {0x16, 0x04}, {0x17, 0xA3}, {0x18, 0xFF}, {0x30, 0x00}, {0x31, 0x00}, {0x32, 0x00},
    {0x11, 0x8C},
};

constexpr uint8_t kAttributes[21] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 14, 15, 1, 0, 15, 0, 0};
constexpr uint8_t kGraphics[9] = {0, 0, 0, 0, 0, 0, 5, 15, 255};

void outIndexed(uint16_t indexPort, uint16_t dataPort, uint8_t index, uint8_t value)
{
    bspOutByte(indexPort, index);
    bspOutByte(dataPort, value);
}

}  // namespace

void gfxInitController()
{
    bspOutByte(0xCFC, 3);
    bspOutByte(0x3D6, 6);
    (void)bspInByte(0x3D7);
    for (const RegisterValue& r : kExtensionRegisters) outIndexed(0x3D6, 0x3D7, r.index, r.value);
    for (int32_t i = 0; i < 128; ++i) outIndexed(0x3D0, 0x3D1, static_cast<uint8_t>(i), flatPanelValue(i));
    for (int32_t i = 0; i < 32; ++i) {
        outIndexed(0x3D6, 0x3D7, 0x4E, static_cast<uint8_t>(i));
        outIndexed(0x3D6, 0x3D7, 0x4F, kInternalValues[i]);
    }
    for (int32_t i = 0; i < 5; ++i) outIndexed(0x3C4, 0x3C5, static_cast<uint8_t>(i), kSequencer[i]);
    bspOutByte(0x3C2, 0xEB);
    outIndexed(0x3C4, 0x3C5, 0, 3);
    for (const RegisterValue& r : kCrtRegisters) outIndexed(0x3D4, 0x3D5, r.index, r.value);
    for (int32_t i = 0; i < 21; ++i) {
        (void)bspInByte(0x3DA);
        bspOutByte(0x3C0, static_cast<uint8_t>(i));
        bspOutByte(0x3C0, kAttributes[i]);
    }
    bspOutByte(0x3C0, 0x20);
    for (int32_t i = 0; i < 9; ++i) outIndexed(0x3CE, 0x3CF, static_cast<uint8_t>(i), kGraphics[i]);
    bspOutByte(0x3C4, 1);
    const uint8_t clocking = static_cast<uint8_t>(bspInByte(0x3C5));
    bspOutByte(0x3C5, static_cast<uint8_t>(clocking & ~0x20u));
}
