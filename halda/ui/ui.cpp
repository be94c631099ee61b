// The user-interface module's board hooks (see ui.h). No state.
#include "ui.h"

#include <cstddef>

#include "bsp.h"

namespace {
constexpr uint16_t kStrobePort = 0x201;
constexpr uint16_t kSuperIoIndex = 0x370;
constexpr uint16_t kSuperIoData = 0x371;
constexpr uint8_t kEnterConfiguration = 0x55;
constexpr uint8_t kLeaveConfiguration = 0xAA;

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
}  // namespace

void uiPortStrobe(uint16_t value)
{
    if (value % 2 == 0) bspOutByte(kStrobePort, static_cast<uint8_t>(value));
}

void uiPanelCommand(uint8_t, int32_t, int32_t) {}

void uiSuperIoInit() { superIoConfigure(kSuperIoSetUp); }

void uiPowerOff() { superIoConfigure(kSuperIoPowerOff); }
