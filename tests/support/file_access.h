// Test support for files the unit must not use as it would a plain file: a FIFO that tells whether
// anything read from it or wrote to it, files made read-only or immutable, and the capabilities a
// test run as root must give up so that a read-only file is read-only to it (root writes a file of
// mode 0444 unless CAP_DAC_OVERRIDE is off).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Takes CAP_DAC_OVERRIDE and CAP_FOWNER out of the calling thread's effective set while the object
// lives (the permitted set keeps them, so the destructor puts them back). Threads created by this
// thread meanwhile inherit the reduced set: drop before powering the unit on, restore after the
// power-off. Without those capabilities (not root) it changes nothing.
class WithoutFileOverride {
public:
    WithoutFileOverride();
    ~WithoutFileOverride();
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

private:
    bool changed_ = false;
    uint32_t effective_[2] = {};
};

// A FIFO made at `path` and held open for reading and writing by the test, holding `bytes` bytes:
// no open of it and no read of up to that many bytes waits, so a unit that wrongly opens or reads
// it goes on rather than hanging, and unread() shows it did. Up to 1 MiB (the pipe grows to that);
// made() is false when the bytes did not all fit.
class HeldFifo {
public:
    HeldFifo(const std::string& path, size_t bytes);
    ~HeldFifo();
    HeldFifo(const HeldFifo&) = delete;
    HeldFifo& operator=(const HeldFifo&) = delete;

    bool made() const { return fd_ >= 0 && held_ == wanted_; }
    // The bytes it holds now: `bytes` when nobody has read from it or written to it.
    long unread() const;
    size_t held() const { return held_; }

private:
    int fd_ = -1;
    size_t wanted_ = 0;
    size_t held_ = 0;
};

// Sets or clears the immutable flag of a file (FS_IMMUTABLE_FL); false when the file system or
// the capabilities do not allow it.
bool setImmutable(const std::string& path, bool on);
// Sets a file's modification time to `seconds` since 1970 (nanoseconds 0); false on failure.
bool setModifiedTime(const std::string& path, int64_t seconds);
// True when the calling thread can open `path` for writing (nothing is written).
bool writableByThisThread(const std::string& path);
