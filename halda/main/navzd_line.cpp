// The display link's line (see navzd_line.h).
#include "navzd_line.h"

#include <deque>
#include <mutex>

#include "c_declar.h"
#include "hostwait.h"
#include "os.h"
#include "qorsimdoc.h"

namespace {

constexpr uint8_t kWriterPriority = 20;

// The backlog: frames not yet written and their bytes. The mutex is a leaf: held only to queue or
// take a frame, never around a write.
std::mutex g_lock;
std::deque<NavZdFrame> g_frames;
size_t g_bytes = 0;
uint32_t g_refused = 0;
bool g_started = false;
bool g_writer = false;   // a writer task waits on the doorbell queue
bool g_callerWrites = false;

void writerTask()
{
    while (!execStopRequested()) {
        QueueWord token = 0;
        const int32_t status = osQueueReceive(QUEUE_NAVZD_TX, 1, &token, OS_SUSPEND);
        if (execStopRequested()) return;
        if (status == OS_SUCCESS) navzdLineWriteFrame();
    }
}

}  // namespace

void NavZdFrame::addWrite(const void* data, size_t count)
{
    if (count == 0) return;
    const auto* b = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), b, b + count);
    writeEnds.push_back(static_cast<uint32_t>(bytes.size()));
}

bool navzdLineStart(bool startWriter)
{
    {
        std::lock_guard<std::mutex> lk(g_lock);
        g_frames.clear();
        g_bytes = 0;
        g_refused = 0;
        g_started = false;
        g_writer = false;
    }
    if (!startWriter || g_callerWrites) {
        std::lock_guard<std::mutex> lk(g_lock);
        g_started = true;
        return true;
    }
    int32_t status = osQueueCreate("NAVZD_TX", QUEUE_NAVZD_TX, kNavZdLineFrames, OS_FIXED_SIZE, 1, OS_PRIORITY);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Cannot create NavZd Transmit Queue");
    if (status != OS_SUCCESS) return false;
    // Started before the task exists, so its first wait already finds every frame offered.
    {
        std::lock_guard<std::mutex> lk(g_lock);
        g_started = true;
        g_writer = true;
    }
    osTaskCreate("NAVZD_TX", writerTask, SLOT_NAVZD_TX, kWriterPriority, &status);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Cannot create NavZd Transmit Task");
    if (status == OS_SUCCESS) return true;
    std::lock_guard<std::mutex> lk(g_lock);
    g_started = false;
    return false;
}

bool navzdLineOffer(const NavZdFrame& frame)
{
    if (frame.size() == 0) return true;
    {
        std::lock_guard<std::mutex> lk(g_lock);
        // The doorbell queue has room for every frame the backlog holds, so the token below finds
        // room whenever the frame was taken here.
        if (!g_started || g_bytes + frame.size() > kNavZdLineBudget || g_frames.size() >= kNavZdLineFrames) {
            ++g_refused;
            return false;
        }
        g_frames.push_back(frame);
        g_bytes += frame.size();
        if (!g_writer) return true;
    }
    const QueueWord token = 1;
    if (osQueueSend(QUEUE_NAVZD_TX, &token, 1, OS_NO_SUSPEND) == OS_SUCCESS) return true;
    // Only a power-off between the two steps removes the queue; the frame then goes with it.
    std::lock_guard<std::mutex> lk(g_lock);
    if (!g_frames.empty()) {
        g_bytes -= g_frames.back().size();
        g_frames.pop_back();
    }
    ++g_refused;
    return false;
}

bool navzdLineWriteFrame()
{
    NavZdFrame frame;
    {
        std::lock_guard<std::mutex> lk(g_lock);
        if (g_frames.empty()) return false;
        frame = std::move(g_frames.front());
        g_frames.pop_front();
    }
    // One frame for the port: written whole or not at all, whatever the reader's pace.
    simFrameBegin(SimOutput::MapZd);
    uint32_t start = 0;
    for (uint32_t end : frame.writeEnds) {
        simSendMapZd(frame.bytes.data() + start, static_cast<int32_t>(end - start));
        start = end;
    }
    simFrameEnd(SimOutput::MapZd);
    // The bytes count as backlog until they are written: the line is busy with them till then.
    std::lock_guard<std::mutex> lk(g_lock);
    g_bytes -= frame.size();
    return true;
}

void navzdLineWriteOnCaller(bool callerWrites)
{
    std::lock_guard<std::mutex> lk(g_lock);
    g_callerWrites = callerWrites;
}

size_t navzdLineBacklogBytes()
{
    std::lock_guard<std::mutex> lk(g_lock);
    return g_bytes;
}

uint32_t navzdLineRefusedFrames()
{
    std::lock_guard<std::mutex> lk(g_lock);
    return g_refused;
}
