// Test support for the executive: a sink that records every check and report, and a fixture that
// gives each test a clean executive (no queues, no semaphores, no threads, no stop pending) on a
// manual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "c_declar.h"
#include "exec_reset.h"

struct RecordedReport {
    bool check;
    int level;
    std::string code;
    std::string text;
};

// Records every check and report while installed. Thread-safe.
class ReportRecorder {
public:
    ReportRecorder();
    ~ReportRecorder();
    std::vector<RecordedReport> all() const;
    size_t countCode(const std::string& code) const;
    bool anyTextContains(const std::string& part) const;
    void clear();

private:
    ReportSink previous_;
};

// A local calendar time to install with the manual clock (clockUseManual): the date (month 1-12)
// and the time of day.
std::tm localTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// Resets the executive before and after each test and installs a manual clock at tick 0.
class ExecTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A test's helper thread that waits in the executive. A failed assertion returns from the test with
// the thread perhaps still waiting, and a std::thread still running at its end ends the whole test
// program; this one, not yet joined at its end, asks every wait to stop and joins it first, so the
// failure is reported as a failure.
class WaitingThread {
public:
    template <class Body>
    explicit WaitingThread(Body&& body) : thread_(std::forward<Body>(body))
    {
    }
    ~WaitingThread() { stopAndJoin(); }
    WaitingThread(const WaitingThread&) = delete;
    WaitingThread& operator=(const WaitingThread&) = delete;

    void join() { thread_.join(); }
    // Ends its wait (a stop request that the test's tear-down clears) and joins it; nothing once joined.
    void stopAndJoin()
    {
        if (!thread_.joinable()) return;
        execRequestStop();
        thread_.join();
    }

private:
    std::thread thread_;
};


// Runs `call` on a helper thread and moves the manual clock to each wait's deadline while a wait
// blocks, until `call` returns: the sleeps inside it (a line settling, a report's delay) pass on the
// clock, never in time.
void runOnClock(const std::function<void()>& call);

// Creates the message queues of these tasks (200 entries, as the start-up does). False when one
// cannot be created.
bool createTaskQueues(std::initializer_list<int32_t> tasks);
// Creates the timer queue "G2_Timer" (index 10) without its task, for tests that run the timer
// passes on their own thread.
bool createTimerQueue();
