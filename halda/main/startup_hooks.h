// Start-up steps owned by modules that are not built yet. PLACEHOLDER: each declaration moves to
// its owner's header, and its body in startup_placeholders.cpp is deleted, when the owner lands.
#pragma once

// The database start-up (navigation database): validates the image, builds the search context
// and tells the pages whether a valid database is present.
void DbOpen();
