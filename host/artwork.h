// The shell's own drawings: the bezel pointer cursors, the plain panel shown in place of a bezel
// picture that cannot be used, and the application icon, drawn in code. Window thread only (they
// are pixmaps and images painted with fonts).
#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>

enum class BezelCursor {
    Button,       // a pointing hand, hot spot (7, 1)
    OuterLeft,    // a hand with an arrow turning left, hot spot (16, 6)
    OuterRight,   // a hand with an arrow turning right, hot spot (12, 6)
    InnerLeft,    // the same with the inner ring's smaller arrows
    InnerRight,
};

// The cursor (32 x 32), drawn once and kept.
const QCursor& bezelCursor(BezelCursor which);

// The panel the view shows when the bezel picture cannot be used: a plain face of the bezel's size
// (RGB32) with every key outlined at exactly its hit area and captioned as on the bezel, both knob
// rings drawn in theirs with the line between their halves, and a frame round the screen's place,
// so that every key can still be found and clicked.
QImage plainBezelPanel();

// The application's icon.
QIcon applicationIcon();
