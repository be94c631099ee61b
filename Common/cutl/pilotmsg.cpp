// Posting of pilot messages (see pilotmsg.h). No state.
#include "pilotmsg.h"

#include "bounded_text.h"
#include "sig_ids.h"
#include "task_ids.h"

// Builds one MessagePost in a buffer from g2s_alloc and sends it to TASK_MSG as SIG_POST_MESSAGE.
// Line i is copied, bounded, to i * kMessageLineSize bytes into the line field. When no buffer is
// available the message is dropped.
void postPilotMessage(uint8_t number, uint8_t alert, uint8_t action, const char* line1, const char* line2,
                      const char* line3)
{
    uint8_t* record = g2s_alloc(sizeof(MessagePost));
    if (!record) return;   // g2s_alloc has reported it
    record[offsetof(MessagePost, number)] = number;
    record[offsetof(MessagePost, alert)] = alert;
    record[offsetof(MessagePost, action)] = action;
    const char* lines[3] = {line1, line2, line3};
    for (size_t i = 0; i < 3; ++i) {
        char* out = reinterpret_cast<char*>(record + offsetof(MessagePost, line) + i * kMessageLineSize);
        copyBoundedText(out, kMessageLineSize, lines[i]);
    }
    g2s_output(SIG_POST_MESSAGE, 0, makePid(TASK_MSG, 0), record);
}
