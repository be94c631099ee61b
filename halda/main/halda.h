// The unit's main initialisation: the system start, the firmware main initialisation with its
// test-mode probe and serial port assignment, the device configuration texts, and the power-off
// clean-up.
//
// Power-on: mainSystemStart, then mainInitTask on the same host thread (the window thread, or the
// headless runner's main thread). mainInitTask starts the start-up sequencer "OGmain" (n_halda.h)
// and then, once every process has queued its SIG_INIT, queues the mode signal for the key
// process, so the key process always takes SIG_INIT first. Power-off (host/unitpower.h): stop and
// join every unit thread, write an active plan whose save was still waiting, store the settings,
// simPowerOffCleanup, unmap the database; every step of the power-on runs again at the next
// power-on.
//
// State: the start-up flags, the assigned ports text and the ARINC receive name, written during
// power-on on the powering thread before "OGmain" is created and read afterwards; the display's
// started flag (atomic), cleared at power-off.
#pragma once

#include <cstddef>
#include <cstdint>

// The two device configuration texts (records "[NAME]:DRIVER" padded with blanks, parameters
// "Key=value" separated by ", ").
constexpr size_t kDeviceConfigStorageLength = 118;
constexpr size_t kDeviceConfigPortsLength = 1723;
extern const char kDeviceConfigStorage[kDeviceConfigStorageLength + 1];
extern const char kDeviceConfigPortsTemplate[kDeviceConfigPortsLength + 1];

// The system start: utilities, memory pool, tick task and the (threadless) kernel task
// "InitTask". `memory` is the block the host hands over as the unit's memory area.
void mainSystemStart(void* memory);

// The firmware main initialisation; returns once the start-up sequencer thread "OGmain" runs,
// the mode signal is queued and the settings store's messages are posted. When a stop ends its
// wait for the file-system lock it returns at once, with nothing after the lock done (the drive
// not set up, no device, store, database or task started).
void mainInitTask();

// Power-off clean-up, after every task has stopped: frees the database work buffer and the video
// memory, removes every queue (freeing the records still queued), frees the save lists and the
// pending timers and empties the semaphore table, so the next power-on starts clean.
void simPowerOffCleanup();

// What the test-mode probe found on drive "C:".
struct StartupFlags {
    bool simulator;             // "C:\SIM.TXT"
    bool demo;                  // "C:\DEMO.TXT"
    int32_t dataLoaderHandle;   // handle of "C:\DATALOAD.TXT", -1 when absent
    int32_t tawsHandle;         // handle of "C:\TAWS.TXT", -1 when absent
    char commandInterfacePort;  // the digit read from "C:\VOKT.TXT", 0 when none
};
StartupFlags mainStartupFlags();

// Steps of mainInitTask: the marker files and test modes, the port assignment (settings items 16
// and 17 into the ports text), the display start-up (once per power-on; later calls return).
void mainProbeTestModes();
void mainAssignPorts();
void mainInitDisplay();
// The mode signal of the start-up: waits until every process has queued its SIG_INIT, then sends
// SIG_DEMO_MODE (demo marker) or else SIG_SIMULATOR_MODE (simulator marker) to the key process.
// Sends nothing without a marker, or when a stop ends the wait.
void mainPostModeSignal(const StartupFlags& flags);

// The data-loader screen (key process): the screen context cleared to colour 3 with "Entering
// Data Loader Mode.", and panel command 0x87; mainClearScreen hides the screen context again.
void mainShowDataLoader();
void mainClearScreen();
// Registers the board's tick handler (bspTickHandler) for interrupt vector 120 (nothing on the
// host); nothing calls it.
void mainInstallTick();

// Inputs of the port assignment: the two settings items (with whether each read succeeded), the
// command-interface port digit (0: none) and the TAWS marker.
struct PortAssignment {
    const uint8_t* serialConfig;   // E2_SERIAL_PORT_CONFIG, 32 bytes
    bool serialRead;
    const uint8_t* arincConfig;    // E2_ARINC_PORT_CONFIG, 20 bytes
    bool arincRead;
    char commandInterfacePort;
    bool tawsMarker;
};

constexpr size_t kArincRxNameSize = 24;

// Rewrites the ports text (a copy of kDeviceConfigPortsTemplate) in place as the assignment says
// and stores the ARINC receive port 0 function name ("ADC", "NotUsed", ...). Never changes the
// text's length.
void assignPortsInText(char* text, const PortAssignment& in, char arincRxName[kArincRxNameSize]);

// The ports text after the last port assignment, and the ARINC receive port 0 function name.
const char* mainDeviceConfigPorts();
void mainGetArincRxPortName(char* buffer);

// Degrees to radians with the unit's rounded factor 0.017453293 (not pi / 180); defined with the
// numeric helpers (numutil.h), where code below the pages reaches it.
double DegToRad(double degrees);
