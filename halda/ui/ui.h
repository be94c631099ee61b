// The user-interface module's board hooks: the panel strobe, the I/O controller's set-up and the
// power-off output. All are port writes that go nowhere on the host. Callable from any thread.
#pragma once

#include <cstdint>

// Writes the low byte of `value` to I/O port 0x201 when the value is even; an odd value writes
// nothing. The watchdog process calls it every 200 ms with a flag that it toggles.
void uiPortStrobe(uint16_t value);
// Sends a command to the panel controller through the "KEYBOARD" device: the command byte, then
// its operands. PLACEHOLDER until the keyboard device is built: nothing is sent (on the host the
// device never opens, so the unit's own write fails and is ignored as well).
void uiPanelCommand(uint8_t command, int32_t first, int32_t second);
// Configures the board's I/O controller (logical device 8) through the index/data ports
// 0x370/0x371. Called once by the main initialisation.
void uiSuperIoInit();
// Switches the unit's supply off through the I/O controller's index/data ports 0x370/0x371.
void uiPowerOff();
