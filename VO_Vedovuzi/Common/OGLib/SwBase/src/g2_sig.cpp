// Signal records, routing and the two send operations (see g2_sig.h). No state of its own.
#include "g2_sig.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "c_declar.h"
#include "le_bytes.h"
#include "os.h"
#include "task_ids.h"

namespace {
// Each block starts with the record's size; the record follows at an offset that keeps it aligned
// as the block itself.
constexpr size_t kSizePrefix = alignof(std::max_align_t);
static_assert(kSizePrefix >= sizeof(size_t));

uint8_t* blockOf(const void* record) { return static_cast<uint8_t*>(const_cast<void*>(record)) - kSizePrefix; }
}  // namespace

uint8_t* g2s_alloc(size_t recordSize)
{
    if (recordSize < kSignalHeaderSize) recordSize = kSignalHeaderSize;
    auto* block = static_cast<uint8_t*>(std::calloc(1, kSizePrefix + recordSize));
    G2_CHECK_ALLOC(block);
    if (!block) return nullptr;
    std::memcpy(block, &recordSize, sizeof recordSize);
    return block + kSizePrefix;
}

void g2s_free(void* record)
{
    if (record) std::free(blockOf(record));
}

size_t g2sPayloadSize(const void* record)
{
    size_t recordSize = 0;
    std::memcpy(&recordSize, blockOf(record), sizeof recordSize);
    return recordSize - kSignalHeaderSize;
}

int32_t g2s_route(Pid receiver)
{
    int32_t h = pidTask(receiver);
    return h > 0 ? h + 10 : 90 - h;
}

namespace {

// Steps 1 to 4 of a send: header, route, queue, and on failure free and report. `queued` (may be
// null) receives the number of records the receiver's queue holds after the send.
int32_t sendRecord(int32_t signal, Pid sender, Pid receiver, uint8_t* record, unsigned failCode,
                   const char* failText, uint32_t* queued = nullptr)
{
    writeLeS32(record, sender);
    writeLeS32(record + 4, signal);
    writeLe16(record + 8, pidInstance(receiver));
    QueueWord word = reinterpret_cast<QueueWord>(record);
    int32_t status = osQueueSend(g2s_route(receiver), &word, 1, OS_NO_SUSPEND, queued);
    if (status != OS_SUCCESS) {
        g2s_free(record);
        g2ReportError(REPORT_ERROR, sender, failCode, failText, status, __FILE__, __LINE__);
    }
    return status;
}

}  // namespace

void g2s_create_output(int32_t signal, Pid sender, Pid receiver)
{
    uint8_t* record = g2s_alloc(kSignalHeaderSize);
    if (!record) return;
    sendRecord(signal, sender, receiver, record, 34, "(osQueueSend in g2s_create_output) status = ");
}

void g2s_output(int32_t signal, Pid sender, Pid receiver, void* record)
{
    if (!record) return;
    int32_t queue = g2s_route(receiver);
    uint32_t count = 0;   // as the send left the queue: no second look under the executive's lock
    int32_t status = sendRecord(signal, sender, receiver, static_cast<uint8_t*>(record), 36,
                                "(osQueueSend in g2s_output) status = ", &count);
    char name[9] = {};
    if (count > kQueueFullReport && osQueueInfo(name, queue, nullptr) == OS_SUCCESS) {
        char callerName[9] = {};   // the calling task's name: none on the host
        osCurrentTaskName(callerName);
        char text[96];
        std::snprintf(text, sizeof text, "QFull: RxQue: %-8s TxTask: %-8s Count %4d Status = ", name, callerName,
                      static_cast<int>(count));
        g2ReportError(REPORT_SDL, sender, 32, text, status, __FILE__, __LINE__);
    }
}

void g2sOutputByte(int32_t signal, Pid sender, Pid receiver, uint8_t value)
{
    uint8_t* record = g2s_alloc(kSignalHeaderSize + 1);
    if (!record) return;
    record[kSignalPayload] = value;
    g2s_output(signal, sender, receiver, record);
}

void g2sOutputWord(int32_t signal, Pid sender, Pid receiver, int32_t value)
{
    uint8_t* record = g2s_alloc(kSignalHeaderSize + 4);
    if (!record) return;
    writeLeS32(record + kSignalPayload, value);
    g2s_output(signal, sender, receiver, record);
}

void g2s_dropQueued(int32_t index, uintptr_t word)
{
    // Only the timer queue and the process queues carry signal records; the links' byte queues
    // and the airspace queue carry plain values, which must not be taken for pointers.
    const bool carriesRecords = index == QUEUE_G2_TIMER ||
                                (index >= taskQueueIndex(kFirstTask) && index <= taskQueueIndex(kLastTask));
    if (carriesRecords) g2s_free(reinterpret_cast<void*>(word));
}
