// The graphics library's service pieces: the debug console command set "graphics" (context list,
// screen and context captures as PCX files, help), the names of the 41 display contexts, the
// capture file names, and the display controller set-up.
//
// Threads: the console's task on the unit (any caller here: the headless runner's "console"
// command, tests); the capture writer runs on the refresh thread; gfxInitController on the
// caller of displayInit. State: the capture counter (atomic) and the console channel, both only
// ever set forward. A screen capture is handed to the refresh thread through the display's
// capture request; a context capture writes the picture the context shows (its show buffer) and
// holds the context's lock ("BUF<n>") from its check of the context to the file's end, so no swap
// moves the buffer away meanwhile; the context list reads each size under that lock too.
#pragma once

#include <cstddef>
#include <cstdint>

// Registers the command set "graphics" (a no-op on the host, whose console has no port).
void gfxRegisterConsole();
// Runs one command line: "SCREENSHOT", "SAVECONTEXT n", "CONTEXTINFO" or "HELP" (any case);
// the first token is taken with the separators " -.\t\r\n". The line is cut up in place.
void gfxConsoleCommand(char* line);
void gfxConsoleHelp(char* rest);
void gfxContextInfo(char* rest);
void gfxScreenshot(char* rest);
void gfxSaveContext(char* rest);

// Writes the next capture file name "C:\NONAME<n>.PCX" (n from 0, one more each call).
void gfxCaptureName(char* buffer, size_t size);
// Name of a display context ("???" for one without a name, or for a number outside 0..40).
const char* gfxContextName(int32_t ctx);
// The display's capture writer: the composed screen as the next capture file.
void gfxWriteCapture(const uint8_t* pixels, int32_t width, int32_t height);

// Programs the display controller for the 320 x 240, 8-bit panel (I/O ports; nothing on the host).
void gfxInitController();
