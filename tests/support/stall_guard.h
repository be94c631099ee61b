// A guard for whole-unit tests on the virtual clock (power_fixture.h): it notices a unit that
// can never become quiet again, which would keep the test's clock wait (runFor, waitUntilQuiet)
// blocked for ever, and ends the test program with a message instead of letting it hang.
//
// The unit is wedged when every live unit thread waits, at least one process queue still holds
// records, and the start-up sequencer is done: the virtual clock moves on only once the queues
// are empty, and with every thread waiting nothing can empty them. The guard checks this on a
// thread of its own, only while the test's thread is inside a watched clock wait (nothing else
// can then wake a unit thread), and only when no wait has begun and no thread has ended between
// two looks (execChangeMark), so a passing state is never taken for a wedge. Between its looks it
// sleeps on the executive's change condition (execAwaitChange), as the virtual clock does: no
// polling and no time-outs.
//
// On a wedge it prints the test's own description of where it was (the `describe` callback, run
// on the guard's thread while the test's thread is blocked), the tasks with records queued, and
// ends the program with exit status 1: a gtest failure cannot be reported from inside the blocked
// wait, and the wait itself can never return.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

class StallGuard {
public:
    explicit StallGuard(std::function<std::string()> describe);
    ~StallGuard();
    StallGuard(const StallGuard&) = delete;
    StallGuard& operator=(const StallGuard&) = delete;

    // Runs `wait` (a clock wait of the test's thread: runFor, waitUntilQuiet) under watch.
    template <class Wait>
    void watch(Wait wait)
    {
        begin();
        wait();
        watching_.store(false);
    }

private:
    void begin();
    void run();

    std::function<std::string()> describe_;
    std::atomic<bool> watching_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The tasks whose queues hold records, by name ("direct timers"); empty when none.
std::string tasksWithQueuedRecords();
