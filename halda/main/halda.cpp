// The unit's main initialisation (see halda.h). State: the start-up flags, the assigned ports
// text and the ARINC receive name, written during power-on on the powering thread before "OGmain"
// is created and read afterwards; the display's started flag.
#include "halda.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "AIRSPACE.h"
#include "AltEnc.h"
#include "COM_SERL.h"
#include "E2Prom.h"
#include "FrmToNxt.h"
#include "audio.h"
#include "bsp.h"
#include "c_declar.h"
#include "cdts.h"
#include "cio.h"
#include "ctime.h"
#include "db_near.h"
#include "dbmap.h"
#include "dbutil.h"
#include "display.h"
#include "file.h"
#include "fp.h"
#include "g2_sig.h"
#include "g2_timer.h"
#include "gfx.h"
#include "gfxconsole.h"
#include "gps.h"
#include "hostwait.h"
#include "magvar.h"
#include "n_halda.h"
#include "notsaved.h"
#include "os.h"
#include "p_navexe.h"
#include "qorcom.h"
#include "sig_ids.h"
#include "simvideo.h"
#include "sysmode.h"
#include "task_ids.h"
#include "timer.h"
#include "ui.h"
#include "vn47.h"
#include "watchdog.h"
#include "xpdr.h"

const char kDeviceConfigStorage[kDeviceConfigStorageLength + 1] =
    "[CDrive]:DISK       Drive=C:[DDrive]:DISK       Drive=D:[EEPROM]:EEPROM     Base=0xD4000, Size=8192"
    "[KEYBOARD]:KEYBOARD";

// Serial heads are padded to 21 characters before "Port=", ARINC heads to 25.
const char kDeviceConfigPortsTemplate[kDeviceConfigPortsLength + 1] =
    "[COM1RX]:SER         Port=1,  Baud=9600,   IOAddr=0x3f8, IRQ=4"
    "[COM1TX]:SER         Port=1,  Baud=9600,   IOAddr=0x3f8, IRQ=4"
    "[COM2RX]:SER         Port=2,  Baud=38400,  IOAddr=0x2f8, IRQ=3"
    "[COM2TX]:SER         Port=2,  Baud=38400,  IOAddr=0x2f8, IRQ=3"
    "[COM3RX]:SER         Port=3,  Baud=38400,  IOAddr=0x3e8, IRQ=5"
    "[COM3TX]:SER         Port=3,  Baud=38400,  IOAddr=0x3e8, IRQ=5"
    "[COM4RX]:SER         Port=4,  Baud=1200,   IOAddr=0x2e8, IRQ=6"
    "[COM4TX]:SER         Port=4,  Baud=1200,   IOAddr=0x2e8, IRQ=6"
    "[COM5RX]:SER         Port=5,  Baud=9600,   IOAddr=0x220, IRQ=9"
    "[COM5TX]:SER         Port=5,  Baud=9600,   IOAddr=0x220, IRQ=9"
    "[COM6RX]:SER         Port=6,  Baud=9600,   IOAddr=0x228, IRQ=9"
    "[COM6TX]:SER         Port=6,  Baud=9600,   IOAddr=0x228, IRQ=9"
    "[NavComm]:SER        Port=7,  Baud=9600,   IOAddr=0x210, IRQ=9"
    "[InternalGPS_Lo]:SER Port=8,  Baud=9600,   IOAddr=0x218, IRQ=9"
    "[InternalGPS_Df]:SER Port=8,  Baud=19200,  IOAddr=0x218, IRQ=9"
    "[InternalGPS_Hi]:SER Port=8,  Baud=38400,  IOAddr=0x218, IRQ=9"
    "[InternalGPS_Up]:SER Port=8,  Baud=115200, IOAddr=0x218, IRQ=9"
    "[COM9RX]:SER         Port=9,  Baud=9600,   IOAddr=0x3A0, IRQ=9"
    "[COM10RX]:SER        Port=10, Baud=9600,   IOAddr=0x3A2, IRQ=9"
    "[SYNCHRO]:SYNCHRO[DISCRETE]:DISCRETE[LEDS]:LEDS[CDIVDI]:CDIVDI [SERIALDME]:SERIALDME "
    "[BAROALT]:BAROALT[OBI]:OBI"
    "[A429_TX0]:A429_TX0      Port=0, Speed=Lo, SDI=0"
    "[A429_TX1]:A429_TX1      Port=1, Speed=Lo, SDI=0"
    "[A429_TX2]:A429_TX2      Port=2, Speed=Hi, SDI=0"
    "[A429_TX3]:A429_TX3      "
    "[NAV_FF]:NAV_FF[COM_FF]:COM_FF[UD_BTNS]:UD_BTNS[AUDIO]:DMA_0[AUDIO]:DMA_1"
    "[A429_RX0]:A429_RX0      Port=0, Speed=Lo"
    "[A429_RX1]:A429_RX1      Port=1, Speed=Lo"
    "[A429_RX2]:A429_RX2      Port=2, Speed=Hi"
    "[A429_RX3]:A429_RX3      Port=3, Speed=Hi"
    "[A708_0]:DMA_6[A708_1]:DMA_5";

namespace {

// Function names (padded: serial 19 characters, ARINC 23) by port; byte n picks name n.
struct PortFunctions {
    const char* port;
    uint8_t functionByte;     // offset of the function byte in its settings item
    const char* names[3];
};

constexpr PortFunctions kSerialPorts[] = {
    {"COM1RX", 0, {"[VN47]:SER         ", "[SFADC]:SER        ", "[MAPZDR1]:SER      "}},
    {"COM1TX", 2, {"[MAPCOM1]:SER      ", "[MAPZDT1]:SER      ", nullptr}},
    {"COM2RX", 4, {"[QORCOM]:SER       ", "[SFADC]:SER        ", nullptr}},
    {"COM2TX", 6, {"[QORCOM]:SER       ", "[MAPCOM2]:SER      ", nullptr}},
    {"COM3RX", 8, {"[IRDA]:SER         ", nullptr, nullptr}},
    {"COM3TX", 10, {"[IRDA]:SER         ", nullptr, nullptr}},
    {"COM4RX", 12, {nullptr, nullptr, nullptr}},
    {"COM4TX", 14, {nullptr, nullptr, nullptr}},
    {"COM5RX", 16, {"[ALTENC]:SER       ", "[SFADC]:SER        ", "[VN47]:SER         "}},
    {"COM5TX", 18, {"[MAPCOM3]:SER      ", nullptr, nullptr}},
    {"COM6RX", 20, {"[XPDR]:SER         ", nullptr, nullptr}},
    {"COM6TX", 22, {"[XPDR]:SER         ", nullptr, nullptr}},
    {"COM9RX", 24, {nullptr, nullptr, nullptr}},
    {"COM10RX", 28, {"[ALTENC]:SER       ", nullptr, nullptr}},
};

constexpr const char* kBaudCodes[] = {
    nullptr,        "Baud=1200,  ", "Baud=2400,  ", "Baud=4800,  ", "Baud=9600,  ",
    "Baud=14400, ", "Baud=19200, ", "Baud=38400, ", "Baud=57600, ", "Baud=115200,",
};

constexpr const char* kSpeedCodes[] = {nullptr, "Speed=Lo", "Speed=Hi"};

char g_ports[kDeviceConfigPortsLength + 1];
char g_arincRxName[kArincRxNameSize] = "NotUsed";

// Overwrites text at `at` with `with`, never past the text's end.
void overwrite(char* text, char* at, const char* with)
{
    size_t room = std::strlen(text) - static_cast<size_t>(at - text);
    size_t n = std::strlen(with);
    std::memcpy(at, with, n < room ? n : room);
}

// Writes `value` over the first `key` at or after `from`; nothing when there is none.
void writeKey(char* text, char* from, const char* key, const char* value)
{
    if (!from || !value) return;
    if (char* at = std::strstr(from, key)) overwrite(text, at, value);
}

char* findHead(char* text, const char* port)
{
    char head[24];
    std::snprintf(head, sizeof head, "[%s]", port);
    return std::strstr(text, head);
}

const char* pick(const char* const* names, size_t count, uint8_t function)
{
    if (function == 0 || function > count) return nullptr;
    return names[function - 1];
}

// Applies one ARINC port's function (and, when it applies, speed and SDI).
const char* applyArinc(char* text, const char* port, const char* name, uint8_t function, uint8_t speed,
                       const uint8_t* sdi)
{
    const char* chosen = function == 1 ? name : nullptr;
    char* head = findHead(text, port);
    if (!chosen || !head) return chosen;
    overwrite(text, head, chosen);
    if (speed < std::size(kSpeedCodes)) writeKey(text, head, "Speed=", kSpeedCodes[speed]);
    if (sdi) {
        char value[16];
        std::snprintf(value, sizeof value, "SDI=%d", *sdi & 3);
        writeKey(text, head, "SDI=", value);
    }
    return chosen;
}

}  // namespace

void assignPortsInText(char* text, const PortAssignment& in, char arincRxName[kArincRxNameSize])
{
    if (in.commandInterfacePort) {
        char port[16];
        std::snprintf(port, sizeof port, "COM%cRX", in.commandInterfacePort);
        if (char* head = findHead(text, port)) {
            overwrite(text, head, "[VOKTInterface]:SER");
            writeKey(text, head, "Baud=", kBaudCodes[7]);
        }
        std::snprintf(port, sizeof port, "COM%cTX", in.commandInterfacePort);
        if (char* head = findHead(text, port)) {
            overwrite(text, head, "[NotUsed]:SER      ");
            writeKey(text, head, "Baud=", kBaudCodes[7]);
        }
    }
    if (in.tawsMarker) {
        if (char* head = findHead(text, "A429_TX1")) {
            overwrite(text, head, "[TAWS_TX]:A429_TX1 ");
            writeKey(text, head, "SDI=", "SDI=0");
        }
    }
    if (in.serialRead && in.serialConfig) {
        for (const PortFunctions& p : kSerialPorts) {
            const char* name = pick(p.names, 3, in.serialConfig[p.functionByte]);
            char* head = findHead(text, p.port);
            if (!name || !head) continue;
            overwrite(text, head, name);
            uint8_t baud = in.serialConfig[p.functionByte + 1];
            if (baud < std::size(kBaudCodes)) writeKey(text, head, "Baud=", kBaudCodes[baud]);
        }
    }
    std::snprintf(arincRxName, kArincRxNameSize, "%s", "NotUsed");
    if (in.arincRead && in.arincConfig) {
        const uint8_t* a = in.arincConfig;
        const char* rx0 = applyArinc(text, "A429_RX0", "[ADC]:A429_RX0         ", a[0], a[1], nullptr);
        applyArinc(text, "A429_TX0", "[EFIS429_TX1]:A429_TX0 ", a[2], a[3], &a[4]);
        if (rx0) {
            const char* start = rx0 + 1;
            size_t n = std::strcspn(start, "]");
            std::snprintf(arincRxName, kArincRxNameSize, "%.*s", static_cast<int>(n), start);
        }
        applyArinc(text, "A429_RX1", "[AHRS]:A429_RX1        ", a[5], a[6], nullptr);
        applyArinc(text, "A429_TX1", "[EFIS429_TX2]:A429_TX1 ", a[7], a[8], &a[9]);
    }
}

const char* mainDeviceConfigPorts() { return g_ports[0] ? g_ports : kDeviceConfigPortsTemplate; }

void mainGetArincRxPortName(char* buffer)
{
    if (buffer) std::memcpy(buffer, g_arincRxName, std::strlen(g_arincRxName) + 1);
}

// ---- power-on and power-off -------------------------------------------------------------------
namespace {

constexpr const char* kMarkerFiles[] = {
    "C:\\ENVTEST.TXT", "C:\\BENCH.TXT", "C:\\DATALOAD.TXT", "C:\\TAWS.TXT",
    "C:\\VOKT.TXT",    "C:\\SIM.TXT",   "C:\\DEMO.TXT",
};
enum Marker : size_t { MARKER_ENVTEST, MARKER_BENCH, MARKER_DATALOAD, MARKER_TAWS, MARKER_VOKT, MARKER_SIM, MARKER_DEMO };
constexpr size_t kMarkerCount = std::size(kMarkerFiles);

constexpr StartupFlags kNoMarkers{false, false, -1, -1, 0};
StartupFlags g_flags = kNoMarkers;

std::atomic<bool> g_displayStarted{false};

constexpr uint16_t kSecondaryInterruptMask = 0xA1;
constexpr uint8_t kDisplayInterruptLine = 0x08;   // line 3 of the secondary controller
constexpr uint8_t kPanelPoll = 0x80;
constexpr uint8_t kPanelDataLoader = 0x87;
constexpr uint8_t kBootModeNormal = 1;
constexpr int32_t kTestModePolls = 8;
constexpr uint32_t kTestModePollGapMs = 1000;
constexpr int kTickVector = 120;

// The test-mode and data-loader screens: font 8, colour 31, centred on x.
constexpr TextStyle kModeTextStyle{8, 31, kTextCentreOnX, 0, 0};

// Memory pool and the kernel task "InitTask" of the system start (no host thread).
uint8_t g_systemPool[16];
KernelTask g_initTask;
void* g_initTaskStack = nullptr;   // from the system start to the power-off clean-up
constexpr uint32_t kInitTaskStackBytes = 16384;

// The main initialisation's board steps: none has an effect here, the order is the unit's.
void boardSteps(std::initializer_list<int> arguments)
{
    for (int a : arguments) bspInitStep(a);
}

// Keys that reach the unit while a test mode's screen shows are swallowed.
void swallowKeys(const uint8_t*, int32_t) {}

// Bench and environmental test: store the boot modes, show the mode's screen, poll the panel
// eight times a second apart, then switch the supply off. The host never takes this path.
void runTestMode(uint8_t nonAirborneBootMode, const char* text)
{
    const uint8_t bootMode = kBootModeNormal;
    E2PromWrite(&bootMode, E2_BOOT_MODE);
    E2PromWrite(&nonAirborneBootMode, E2_NON_AIRBORNE_BOOT_MODE);
    mainInitDisplay();
    int32_t error = 0;
    cioOpen("KEYBOARD", reinterpret_cast<void*>(&swallowKeys), &error);
    DisplayContext* screen = gfxShowContext(gfxGetScreenContext());
    gfxClearContext(screen, 3);
    TextStyle style = kModeTextStyle;
    gfxDrawText(screen, 160, 80, text, style);
    gfxSwapBuffers(screen);
    for (int32_t i = 0; i < kTestModePolls; ++i) {
        uiPanelCommand(kPanelPoll, 0, 0);
        osSleep(kTestModePollGapMs);
    }
    uiPowerOff();
}

}  // namespace

StartupFlags mainStartupFlags() { return g_flags; }

void mainSystemStart(void* memory)
{
    UtilInit();
    // The variation model lies below the system mode record: it reads the variation mode through
    // the record's accessor, installed here.
    MagVarSetModeSource(SysModeGetMagVar);
    // The GPS engine driver lies below the variation model: its magnetic tracks take this lookup.
    GpsSetVariationSource([](Semicircle latitude, Semicircle longitude) {
        int16_t variation = 0;
        MagVarGet(latitude, longitude, nullptr, 1, variation);
        return variation;
    });
    // The navigation executive draws the from/to/next strip of the plan manager's module.
    navexeSetStripHooks(FrmToNxtInit, FrmToNxtUpdateFromSequence);
    // Record files that cannot be written are told to the pilot.
    FileRecordSetWriteStateHook(updateNotSavedMessage);
    // The unit manages its own memory on the heap here: the pool is a token, as is the stack.
    kernelCreateMemoryPool(g_systemPool, "SYSMEM", memory, 1, 0, OS_FIFO);
    timerInit();
    if (!g_initTaskStack) {
        const int32_t status = kernelAllocateMemory(g_systemPool, &g_initTaskStack, kInitTaskStackBytes, OS_NO_SUSPEND);
        G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "MEMORY ALLOC ERROR");
    }
    kernelCreateTask(&g_initTask, "InitTask", mainInitTask, 0, nullptr, g_initTaskStack, kInitTaskStackBytes, 5, 5, kPreemptOn,
                     kStartAtOnce);
}

void mainProbeTestModes()
{
    g_flags = kNoMarkers;
    while (!fsLock(0)) {
        if (execStopRequested()) return;   // stopping: the probe is not needed any more
        osSleep(10);
    }
    if ((bspInByte(kPortDrivePresent) & 0xFF) == 0) {
        fsUnlock();
        return;
    }
    bool present[kMarkerCount] = {};
    fsBegin();
    fsSelectDrive("C:");
    for (size_t m = 0; m < kMarkerCount; ++m) {
        const int handle = fsOpen(kMarkerFiles[m], 0, 128);
        present[m] = handle >= 0;
        if (!present[m]) continue;
        if (m == MARKER_VOKT) {
            char digit = 0;
            if (fsRead(handle, &digit, 1) == 1) g_flags.commandInterfacePort = digit;
        }
        if (m == MARKER_DATALOAD) g_flags.dataLoaderHandle = handle;
        if (m == MARKER_TAWS) g_flags.tawsHandle = handle;
        fsClose(handle);
    }
    fsReleaseDrive("C:");
    fsEnd();
    fsUnlock();

    if (present[MARKER_BENCH] || (bspInByte(kPortBenchTest) & 1) == 0) runTestMode(1, "Entering Bench Test Mode.");
    if (present[MARKER_ENVTEST]) runTestMode(2, "Entering Environmental Test Mode.");
    g_flags.simulator = present[MARKER_SIM];
    g_flags.demo = present[MARKER_DEMO];
}

void mainAssignPorts()
{
    static_assert(kE2ItemSizes[E2_ARINC_PORT_CONFIG] == 20 && kE2ItemSizes[E2_SERIAL_PORT_CONFIG] == 32);
    uint8_t arinc[20] = {};
    uint8_t serial[32] = {};
    const bool arincRead = E2PromRead(arinc, E2_ARINC_PORT_CONFIG) == 0;
    const bool serialRead = E2PromRead(serial, E2_SERIAL_PORT_CONFIG) == 0;
    std::memcpy(g_ports, kDeviceConfigPortsTemplate, sizeof g_ports);
    const PortAssignment in{serial, serialRead, arinc, arincRead, g_flags.commandInterfacePort, g_flags.tawsHandle >= 0};
    assignPortsInText(g_ports, in, g_arincRxName);
}

void mainInitDisplay()
{
    if (g_displayStarted.exchange(true)) return;
    const auto mask = static_cast<uint8_t>(bspInByte(kSecondaryInterruptMask));
    bspOutByte(kSecondaryInterruptMask, mask | kDisplayInterruptLine);
    displayCreateSemaphores();
    bspOutByte(kSecondaryInterruptMask, mask & static_cast<uint8_t>(~kDisplayInterruptLine));
    displayInit();
    displayInstallInterrupts();
    displayClear();
    BuildTrigTables();
    displayCreateRefreshTask();
}

void mainPostModeSignal(const StartupFlags& flags)
{
    if (!flags.demo && !flags.simulator) return;
    // The sequencer creates the key queue and only then queues the key process's SIG_INIT; waiting
    // for every SIG_INIT (not merely for the queue) keeps the mode signal behind it.
    if (!ogMainWaitProcessesReady()) return;
    g2s_create_output(flags.demo ? SIG_DEMO_MODE : SIG_SIMULATOR_MODE, 0, makePid(TASK_KEY, 0));
}

void mainInitTask()
{
    bspInitStep(11, 43);
    bspInitStep();
    bspInitStep(200);
    cioInit();
    // The file system is set up under its lock and opened to every task by the release. A stop
    // that ends the wait ends the power-on here: nothing more is started, and the power-off that
    // made the stop stops and frees what mainSystemStart started.
    if (!fsLock(1)) return;
    const int fsStatus = fsInit();
    G2_CHECK(fsStatus != 0, REPORT_ERROR, "F000", "Unable to initialize File System:  %X", static_cast<unsigned>(fsStatus));
    fsUnlock();
    devConfigParse(kDeviceConfigStorage);
    boardSteps({0, 0});
    E2PromInit();
    mainProbeTestModes();
    mainAssignPorts();
    devConfigParse(g_ports);
    gfxRegisterConsole();
    boardSteps({0, 1000, 0, 200});
    FileSystemInit();
    boardSteps({0, 0});
    InitCommonData();
    ctimeInit();
    DbDiscover();
    CreateFlightSemaphores();
    bspInitStep();
    bspInitStepWord();
    DbNearInit();
    bspInitStep();
    timerSetOutputEnable(0);
    bspInitStep();
    NavCommInit();
    bspInitStep();
    AltEncInit();
    AudioInit();
    Vn47Init();
    WdInit();
    mainInitDisplay();
    uiSuperIoInit();
    AirspaceInit();

    ogMainPrepare();
    int32_t status = 0;
    osTaskCreate("OGmain", OGmainThread, SLOT_OGMAIN, 6, &status);
    G2_CHECK(status != OS_SUCCESS, REPORT_ERROR, "F000", "Unable to create ObjectGEODE Main Task 0x%X",
             static_cast<unsigned>(status));
    bspInitStep();

    // The boot mode is read, but the start-up always goes on as a normal start (boot mode 1): the
    // data-loader start is never taken.
    uint8_t bootMode = 0;
    E2PromRead(&bootMode, E2_BOOT_MODE);
    mainPostModeSignal(g_flags);
    E2PromPostAlerts();
}

void simPowerOffCleanup()
{
    DbFreeUserArea();
    simFreeVideoMemory();
    g_displayStarted.store(false);
    osQueueRemoveAll(g2s_dropQueued);
    ogMainDiscardSaveLists();
    g2tDiscardPending();
    osSemaphoreReset();
    NavCommPowerOff();
    XpdrPowerOff();
    QorComPowerOff();
    if (g_initTaskStack) kernelDeallocateMemory(g_initTaskStack);
    g_initTaskStack = nullptr;
}

void mainShowDataLoader()
{
    DisplayContext* screen = gfxGetScreenContext();
    gfxClearContext(screen, 3);
    TextStyle style = kModeTextStyle;
    gfxDrawText(screen, 160, 80, "Entering Data Loader Mode.", style);
    uiPanelCommand(kPanelDataLoader, 0, 0);
}

void mainClearScreen() { gfxHideContext(gfxGetScreenContext()); }

void mainInstallTick() { kernelRegisterLisr(kTickVector, bspTickHandler, nullptr); }
