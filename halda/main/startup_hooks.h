// Start-up steps owned by modules that are not built yet. PLACEHOLDER: each declaration moves to
// its owner's header, and its body in startup_placeholders.cpp is deleted, when the owner lands.
#pragma once

// Loads the 29 heading-symbol pictures (pictures and icons).
void gfxLoadHeadingIcons();
