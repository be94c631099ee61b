/*
 * Collects reports in one file-wide list behind a mutex and drives a manual clock for tests that
 * block in the executive. A recorder routes the report sink into that list, and its queries read
 * the list under the same lock. The fixture's reset comes before the clock switch, both in set-up
 * and in tear-down.
 */
#include "exec_fixture.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "g2_timer.h"
#include "hostclock.h"
#include "hostwait.h"
#include "os.h"
#include "task_ids.h"

namespace {
std::mutex g_mutex;
std::vector<RecordedReport> g_reports;

void record(const ReportEvent& e)
{
    std::lock_guard<std::mutex> lk(g_mutex);
    g_reports.push_back({e.check, e.level, e.code, e.text});
}
}  // namespace

// Clearing comes after the sink is installed, so the list starts empty. A second recorder made
// while one lives also empties the first one's records, since both share the list.
ReportRecorder::ReportRecorder() { previous_ = setReportSink(record); clear(); }
ReportRecorder::~ReportRecorder() { setReportSink(previous_); }

std::vector<RecordedReport> ReportRecorder::all() const
{
    std::lock_guard<std::mutex> lk(g_mutex);
    return g_reports;
}

size_t ReportRecorder::countCode(const std::string& code) const
{
    std::lock_guard<std::mutex> lk(g_mutex);
    return static_cast<size_t>(std::count_if(g_reports.begin(), g_reports.end(),
                                             [&](const RecordedReport& r) { return r.code == code; }));
}

bool ReportRecorder::anyTextContains(const std::string& part) const
{
    std::lock_guard<std::mutex> lk(g_mutex);
    return std::any_of(g_reports.begin(), g_reports.end(),
                       [&](const RecordedReport& r) { return r.text.find(part) != std::string::npos; });
}

void ReportRecorder::clear()
{
    std::lock_guard<std::mutex> lk(g_mutex);
    g_reports.clear();
}

std::tm localTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    // struct tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

void ExecTest::SetUp()
{
    resetExecutive();
    clockUseManual(0);
}

void ExecTest::TearDown()
{
    resetExecutive();
    clockUseReal();
}

bool createTaskQueues(std::initializer_list<int32_t> tasks)
{
    for (int32_t task : tasks) {
        if (osQueueCreate(kTaskTable[task].name, taskQueueIndex(task), 200, OS_FIXED_SIZE, 1, OS_PRIORITY) != OS_SUCCESS) {
            return false;
        }
    }
    return true;
}

bool createTimerQueue()
{
    return osQueueCreate("G2_Timer", QUEUE_G2_TIMER, kTimerQueueEntries, OS_FIXED_SIZE, 1, OS_PRIORITY) == OS_SUCCESS;
}

void runOnClock(const std::function<void()>& call)
{
    // Waits already blocked before the call are the baseline; only a count above it means the call
    // itself is waiting.
    const int32_t before = execBlockedWaits();
    std::atomic<bool> done{false};
    std::thread t([&] {
        call();
        done = true;
        execNoteChange();
    });
    for (;;) {
        // The mark is taken before done and the wait count are read, so a change just after those
        // reads still ends execAwaitChange.
        const ExecChangeMark mark = execChangeMark();
        if (done) break;
        if (execBlockedWaits() <= before) {
            execAwaitChange(mark, before + 1);
            continue;
        }
        uint32_t due = 0;
        if (execEarliestDeadline(&due)) clockAdvance(due - osGetTicks());
    }
    t.join();
}
