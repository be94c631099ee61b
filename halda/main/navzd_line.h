// The display link's line: hands whole frames from the navzd process to a writer of its own, so
// that a slow port or a companion program that is slow to acknowledge (each write through
// simSendMapZd may wait for the peer's answer) never holds up the process's 500 ms rhythm or its
// altimeter read-back.
//
// A frame is a list of writes (one simSendMapZd call each, the grouping the display relies on),
// bracketed by simFrameBegin and simFrameEnd so that the port writes it whole or not at all.
// The backlog is bounded by the line's budget: what 38400 baud carries in one 2.5 s cycle of
// frames. A frame that does not fit beside the backlog is refused whole, so the display never gets
// a torn frame, only a missing one; the caller decides what a refused frame means (the display
// link keeps its route position, so a refused slow frame's route records go out with the next).
//
// Threads: navzdLineStart and navzdLineOffer on the navzd process's thread; the writer task
// "NAVZD_TX" (or a test calling navzdLineWriteFrame) takes the frames. State: the backlog, under a
// host mutex that is a leaf (never held around a write or another lock); the writer's doorbell
// queue QUEUE_NAVZD_TX carries one token per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Bytes the line carries in one cycle of five frames: 38400 baud, 10 bits a byte, 2.5 s.
constexpr size_t kNavZdLineBudget = 9600;
// Frames the backlog holds at most (the doorbell queue's entries).
constexpr uint32_t kNavZdLineFrames = 16;

// One frame: its bytes in order and where each write ends.
struct NavZdFrame {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> writeEnds;

    void clear()
    {
        bytes.clear();
        writeEnds.clear();
    }
    // Appends one write of `count` bytes (nothing for 0).
    void addWrite(const void* data, size_t count);
    size_t size() const { return bytes.size(); }
};

// Empties the backlog; with `startWriter` creates the doorbell queue and the writer task (the unit
// does; tests that run the writer's step themselves do not). Returns false when the queue or the
// task could not be made (reported); frames are then refused.
bool navzdLineStart(bool startWriter);
// Hands a frame to the writer without waiting: true when it was queued whole, false when it does
// not fit beside the backlog (or the line is not started) and was dropped.
bool navzdLineOffer(const NavZdFrame& frame);
// The writer's step: takes the oldest frame and writes it, one simSendMapZd per write. Returns
// false when there was none.
bool navzdLineWriteFrame();
// Tests that run the process on their own thread: no writer task; they call navzdLineWriteFrame.
void navzdLineWriteOnCaller(bool callerWrites);
// Bytes and frames waiting, and frames refused since the start.
size_t navzdLineBacklogBytes();
uint32_t navzdLineRefusedFrames();
