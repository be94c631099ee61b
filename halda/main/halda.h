// The unit's main initialisation: the system start, the firmware main initialisation with its
// test-mode probe and serial port assignment, the device configuration texts, and the power-off
// clean-up. Runs on the window thread (power-on and power-off); the port assignment's results are
// read later by the ARINC process.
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

// The firmware main initialisation; returns once the start-up sequencer thread "OGmain" runs.
// Runs on the window thread (or the headless runner's main thread).
void mainInitTask();

// Power-off clean-up, after every task has stopped: frees the database work buffer and the video
// memory and unlinks the queues created since power-on.
void simPowerOffCleanup();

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

// Degrees to radians with the unit's rounded factor 0.017453293 (not pi / 180).
double DegToRad(double degrees);
