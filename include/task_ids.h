// Task numbers of the unit's processes and their task strings. A task's message queue index is
// its number plus 10; the task string names its queue and its process semaphore.
#pragma once

#include <cstdint>

enum TaskId : int32_t {
    TASK_STARTU = 1,
    TASK_UI_MAI = 2,
    TASK_KEY = 3,
    TASK_NAVMAP = 4,
    TASK_PAN = 5,
    TASK_PARTRK = 6,
    TASK_SUA = 7,
    TASK_CDI = 8,
    TASK_VOR = 9,
    TASK_XPDR = 10,
    TASK_COM = 11,
    TASK_NRST = 12,
    TASK_PROC = 13,
    TASK_PLAN = 14,
    TASK_USERWP = 15,
    TASK_INFO = 16,
    TASK_DIRECT = 17,
    TASK_MSG = 18,
    TASK_TIMERS = 19,
    TASK_SYS = 20,
    TASK_CHKLST = 21,
    TASK_NAVEXE = 22,
    TASK_NAVGUI = 23,
    TASK_WATCHD = 24,
    TASK_CRC = 25,
    TASK_NAVZD = 26,
    TASK_AUDIO = 27,
    TASK_MAPCOM = 28,
    TASK_GAMAEF = 29,
    TASK_ADC = 30,
    TASK_ARINC = 31,
    TASK_QORCOM = 32,
    TASK_FUEL = 33,
    TASK_OBI = 34,
    TASK_AUDIOM = 35,
    TASK_POSITI = 36,
    TASK_ALTITU = 37,
};

constexpr int32_t kFirstTask = TASK_STARTU;
constexpr int32_t kLastTask = TASK_ALTITU;
constexpr int32_t kTaskQueueOffset = 10;  // queue index = task number + 10

struct TaskInfo {
    const char* name;   // task string: queue and process semaphore name
    uint8_t priority;   // lower is more urgent
    bool hostThread;    // whether the host binds the task to a thread
};

// Indexed by task number; entry 0 is unused.
inline constexpr TaskInfo kTaskTable[kLastTask + 1] = {
    {"", 0, false},
    {"startu", 150, true}, {"ui_mai", 27, true},  {"key", 27, true},     {"navmap", 150, true},
    {"pan", 150, true},    {"partrk", 150, true}, {"sua", 150, true},    {"cdi", 150, true},
    {"vor", 150, true},    {"xpdr", 150, true},   {"com", 150, true},    {"nrst", 150, true},
    {"proc", 150, true},   {"plan", 150, true},   {"userwp", 150, true}, {"info", 150, true},
    {"direct", 150, true}, {"msg", 150, true},    {"timers", 150, true}, {"sys", 150, true},
    {"chklst", 150, true}, {"navexe", 150, true}, {"navgui", 150, true}, {"watchd", 1, false},
    {"crc", 254, false},   {"navzd", 150, true},  {"audio", 150, false}, {"mapcom", 150, true},
    {"gamaef", 150, true}, {"adc", 150, false},   {"arinc", 150, false}, {"qorcom", 150, true},
    {"fuel", 150, false},  {"obi", 150, false},   {"audiom", 150, false}, {"positi", 150, true},
    {"altitu", 150, true},
};

constexpr int32_t taskQueueIndex(int32_t task) { return task + kTaskQueueOffset; }
