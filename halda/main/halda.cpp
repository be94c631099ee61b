// The unit's main initialisation (see halda.h). State: the assigned ports text and the ARINC
// receive name, written once during power-on on the window thread and read afterwards.
#include "halda.h"

#include <cstdio>
#include <cstring>
#include <iterator>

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

double DegToRad(double degrees) { return degrees * 0.017453293; }
