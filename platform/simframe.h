// The host frame buffer: the unit's 320 x 240 screen as 8-bit palette indices (top row first),
// its fixed 256-entry palette, and the two hooks through which the unit reaches the window: the
// repaint request and the key-code post.
//
// Threads: the display refresh thread is the only writer of the compose buffer
// (simFrameBuffer) and publishes it with simFrameInvalidate; the window (or the headless runner)
// reads the published frame with simFrameSnapshot. Publishing and reading exchange whole frames
// under the frame lock, so a reader never sees a half-composed screen.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 240;
constexpr size_t kFrameBytes = static_cast<size_t>(kFrameWidth) * kFrameHeight;   // 76,800

struct PaletteEntry {
    uint8_t red, green, blue;
};
// The unit's fixed palette. Index 0 is black and is the transparent value of composited layers.
extern const PaletteEntry (&kSimPalette)[256];

// The compose buffer (refresh thread only).
uint8_t* simFrameBuffer();
// Fills the compose buffer with one palette index.
void simFrameClear(uint8_t index);
// Publishes the compose buffer as the shown frame and asks the window to repaint.
void simFrameInvalidate();
// Copies the last published frame (kFrameBytes) into `out`. Any thread.
void simFrameSnapshot(uint8_t* out);
// Number of frames published so far (lets a reader notice a new frame).
uint64_t simFrameSerial();

// Repaint request: the host installs a handler (it must only queue work to its own thread).
using SimInvalidateHandler = void (*)();
void simSetInvalidateHandler(SimInvalidateHandler handler);

// Key codes from the panel: the keyboard device installs the receiver; simPostKeyCode hands it
// a 16-bit code (the low byte is the scan code) as if the panel had sent it. Without a receiver
// the code is dropped.
using SimKeyCodeHandler = void (*)(const uint16_t* code);
void simSetKeyCodeHandler(SimKeyCodeHandler handler);
void simPostKeyCode(const uint16_t* code);
