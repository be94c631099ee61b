// The user-interface module's board hooks: the panel strobe and the power-off output. Both are
// port writes that go nowhere on the host. Callable from any thread.
#pragma once

#include <cstdint>

// Writes the low byte of `value` to I/O port 0x201 when the value is even; an odd value writes
// nothing. The watchdog process calls it every 200 ms with a flag that it toggles.
void uiPortStrobe(uint16_t value);
// Switches the unit's supply off through the I/O controller's index/data ports 0x370/0x371.
void uiPowerOff();
