// The user-interface module's board hooks (see ui.h). No state.
#include "ui.h"

#include "bsp.h"

namespace {
constexpr uint16_t kStrobePort = 0x201;
constexpr uint16_t kSuperIoIndex = 0x370;
constexpr uint16_t kSuperIoData = 0x371;
constexpr uint8_t kEnterConfiguration = 0x55;
constexpr uint8_t kLeaveConfiguration = 0xAA;

void superIoWrite(uint8_t index, uint8_t value)
{
    bspOutByte(kSuperIoIndex, index);
    bspOutByte(kSuperIoData, value);
}
}  // namespace

void uiPortStrobe(uint16_t value)
{
    if (value % 2 == 0) bspOutByte(kStrobePort, static_cast<uint8_t>(value));
}

void uiPowerOff()
{
    bspOutByte(kSuperIoIndex, kEnterConfiguration);
    superIoWrite(0x07, 0x08);   // logical device 8
    superIoWrite(0xF4, 0x04);
    superIoWrite(0x30, 0x01);   // activate
    bspOutByte(kSuperIoIndex, kLeaveConfiguration);
}
