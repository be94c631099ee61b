// The pop-up text box that several pages share for their questions ("Delete", "selected leg?",
// "ENTER for Yes," "CLR for No"): a centred, framed box of up to seven centred lines in the
// confirmation context CTX_CONFIRM (200 x 175 at 110, 20).
//
// Threads: the calling page's process thread. The confirmation context is drawn by one page at
// a time (the page that shows a question owns it until it clears it); no lock of its own.
#pragma once

#include <cstdint>

#include "g2_sig.h"

constexpr int32_t kPopupLines = 7;
constexpr int32_t kPopupLineBytes = 42;   // a line is cut to 41 characters
constexpr int32_t kPopupBoxWidth = 198;

// The calling process's context record as the operators receive it: its state word, then its Pid.
struct OperatorContext {
    int32_t state;
    Pid pid;
};

// Shows `count` (1..7) of the seven lines in the box. Every line pointer must be given (empty
// texts for lines not shown); when one is missing nothing is drawn. A count above 7 is reported
// (once per line number above 7) and sizes the box, but only seven lines are drawn.
void DrawPopup(const void* signal, const OperatorContext* context, const char* line1, const char* line2,
               const char* line3, const char* line4, const char* line5, const char* line6, const char* line7,
               uint8_t count);
// Hides the box.
void ClearPopup();

