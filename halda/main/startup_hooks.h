// Start-up steps owned by modules that are not built yet. PLACEHOLDER: each declaration moves to
// its owner's header, and its body in startup_placeholders.cpp is deleted, when the owner lands.
#pragma once

#include <cstdint>

// Loads the 29 heading-symbol pictures (pictures and icons).
void gfxLoadHeadingIcons();
// Names the display contexts and registers the "graphics" console command set (graphics
// console); the registration does nothing on the host.
void gfxRegisterConsole();
// Sends a command to the panel controller through the "KEYBOARD" device (keyboard device); on the
// host the device never opens and the command goes nowhere.
void uiPanelCommand(uint8_t command, int32_t first, int32_t second);
