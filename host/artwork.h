// The shell's own drawings: the bezel pointer cursors and the application icon, drawn in code.
// Window thread only (they are pixmaps).
#pragma once

#include <QCursor>
#include <QIcon>

enum class BezelCursor {
    Button,       // a pointing hand, hot spot (7, 1)
    OuterLeft,    // a hand with an arrow turning left, hot spot (16, 6)
    OuterRight,   // a hand with an arrow turning right, hot spot (12, 6)
    InnerLeft,    // the same with the inner ring's smaller arrows
    InnerRight,
};

// The cursor (32 x 32), drawn once and kept.
const QCursor& bezelCursor(BezelCursor which);

// The application's icon.
QIcon applicationIcon();
