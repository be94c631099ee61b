// Process timers of the SDL run-time: one-shot timers that come back to their process as signals.
// A process keeps one TimerHandle per timer signal; a returning timer signal is accepted only
// while its handle is armed and carries the handle's sequence number (int32 at offset 10).
#pragma once

#include <cstdint>

struct TimerHandle {
    int32_t armed;      // 1 while a timer is running
    int32_t sequence;   // number of the most recent arming
};

// Offset of the sequence number in a returning timer signal.
constexpr uint32_t kTimerSequenceOffset = 10;
