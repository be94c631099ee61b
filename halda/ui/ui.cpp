// The keyboard device and the board hooks of the user-interface module (see ui.h). State: the
// keyboard handle (atomic), the held extended prefix (atomic), the semaphore "KEYBOARD" (created
// once, on first use) and the display initialisation hook's test observer (atomic).
#include "ui.h"

#include <atomic>
#include <mutex>

#include "bsp.h"
#include "c_declar.h"
#include "cio.h"
#include "kernel.h"
#include "key_codes.h"
#include "os.h"
#include "sig_ids.h"
#include "simframe.h"
#include "task_ids.h"

namespace {
constexpr uint16_t kStrobePort = 0x201;
constexpr uint16_t kSuperIoIndex = 0x370;
constexpr uint16_t kSuperIoData = 0x371;
constexpr uint8_t kEnterConfiguration = 0x55;
constexpr uint8_t kLeaveConfiguration = 0xAA;
constexpr uint8_t kLevelSeparator = 0x85;

std::atomic<int32_t> g_keyboardHandle{-1};
std::atomic<bool> g_prefixHeld{false};
KernelSemaphore g_keyboardLock;
std::once_flag g_keyboardLockOnce;
std::atomic<DisplayInitHookObserver> g_displayInitObserver{nullptr};

// The lock is made once and kept: a command may come (the key process's first poll) before the
// UI main process opens the device, and a lock re-created under a waiting writer would lose it.
KernelSemaphore* keyboardLock()
{
    std::call_once(g_keyboardLockOnce, [] { kernelCreateSemaphore(&g_keyboardLock, "KEYBOARD", 1, OS_PRIORITY); });
    return &g_keyboardLock;
}

struct SuperIoWrite {
    uint8_t index;
    uint8_t value;
};

// Index 0x07 selects logical device 8; index 0x30 = 1 activates it.
constexpr SuperIoWrite kSuperIoSetUp[] = {{0x07, 0x08}, {0xF1, 0x80}, {0xF2, 0x02}, {0xF3, 0xC1},
                                          {0xF4, 0x00}, {0x30, 0x01}};
constexpr SuperIoWrite kSuperIoPowerOff[] = {{0x07, 0x08}, {0xF4, 0x04}, {0x30, 0x01}};

// One configuration session of the I/O controller: enter, the index/data writes, leave.
template <size_t N>
void superIoConfigure(const SuperIoWrite (&writes)[N])
{
    bspOutByte(kSuperIoIndex, kEnterConfiguration);
    for (const SuperIoWrite& w : writes) {
        bspOutByte(kSuperIoIndex, w.index);
        bspOutByte(kSuperIoData, w.value);
    }
    bspOutByte(kSuperIoIndex, kLeaveConfiguration);
}

// The host delivers a 16-bit code; its first byte is the key.
void hostKeyReceiver(const uint16_t* code)
{
    const auto key = static_cast<uint8_t>(*code & 0xFF);
    uiKeyCallback(&key, 2, nullptr);
}

void writeBigEndian16(uint8_t* out, int32_t value)
{
    out[0] = static_cast<uint8_t>((value >> 8) & 0xFF);
    out[1] = static_cast<uint8_t>(value & 0xFF);
}
}  // namespace

int32_t uiKeyboardOpen()
{
    keyboardLock();
    const int32_t previous = g_keyboardHandle.load();
    if (previous != -1) cioClose(previous);
    int32_t error = 0;
    const int32_t handle = cioOpen("KEYBOARD", reinterpret_cast<void*>(&uiKeyCallback), &error);
    g_keyboardHandle.store(handle);
    // A prefix held now is a detent whose code the window is about to post: the open keeps it
    // (only the key process's start forgets one, uiKeyboardConnect).
    simSetKeyCodeHandler(hostKeyReceiver);
    return handle;
}

void uiKeyboardConnect()
{
    g_prefixHeld.store(false);
    simSetKeyCodeHandler(hostKeyReceiver);
}

int32_t uiKeyboardHandle() { return g_keyboardHandle.load(); }

void uiSendKey(Pid sender, int32_t task, uint8_t code)
{
    g2sOutputByte(SIG_KEY, sender, makePid(task, 0), code);
}

void uiKeyCallback(const void* bytes, int32_t, void*)
{
    if (!bytes) return;
    const uint8_t code = *static_cast<const uint8_t*>(bytes);
    if (code == KEY_EXTENDED_PREFIX) {
        g_prefixHeld.store(true);
        return;
    }
    if (!g_prefixHeld.exchange(false)) {
        uiSendKey(0, TASK_KEY, code);
        return;
    }
    uint8_t* r = g2s_alloc(sizeof(ExtendedKeyMessage));
    if (!r) return;   // reported by g2s_alloc; the detent is lost whole
    r[offsetof(ExtendedKeyMessage, prefix)] = KEY_EXTENDED_PREFIX;
    r[offsetof(ExtendedKeyMessage, code)] = code;
    g2s_output(SIG_KEY, 0, makePid(TASK_KEY, 0), r);
}

size_t uiPanelCommandBytes(uint8_t command, int32_t first, int32_t second, uint8_t out[kPanelCommandMaxBytes])
{
    out[0] = command;
    switch (command) {
    case PANEL_POLL:
    case PANEL_DATA_LOADER:
    case PANEL_REPORT_REQUEST:
        return 1;
    case PANEL_SET:
        out[1] = static_cast<uint8_t>(first & 0xFF);
        return 2;
    case PANEL_SET_LEVEL:
        out[1] = static_cast<uint8_t>(first & 0xFF);
        out[2] = kLevelSeparator;
        writeBigEndian16(out + 3, second);
        return 5;
    case PANEL_LEVEL_A:
    case PANEL_LEVEL_B:
        writeBigEndian16(out + 1, first);
        return 3;
    default:
        return 0;
    }
}

void uiPanelCommand(uint8_t command, int32_t first, int32_t second)
{
    KernelSemaphore* lock = keyboardLock();
    if (kernelObtainSemaphore(lock, OS_SUSPEND) != OS_SUCCESS) return;   // only a stop ends the wait
    uint8_t bytes[kPanelCommandMaxBytes];
    const size_t n = uiPanelCommandBytes(command, first, second, bytes);
    const int32_t handle = g_keyboardHandle.load();
    if (n > 0 && handle != -1) cioWrite(handle, bytes, static_cast<int32_t>(n));
    kernelReleaseSemaphore(lock);
}

void uiPortStrobe(uint16_t value)
{
    if (value % 2 == 0) bspOutByte(kStrobePort, static_cast<uint8_t>(value));
}

void uiSuperIoInit() { superIoConfigure(kSuperIoSetUp); }

void uiPowerOff() { superIoConfigure(kSuperIoPowerOff); }

void uiDisplayInitHook(int32_t value)
{
    if (DisplayInitHookObserver observer = g_displayInitObserver.load()) observer(value);
}

void uiSetDisplayInitHookObserver(DisplayInitHookObserver observer) { g_displayInitObserver = observer; }
