// The parallel track of the active plan (see fp.h): the offset state and the buffer swap.
#include "fp.h"
#include "g2_sig.h"
#include "sig_ids.h"
#include "task_ids.h"

void SwapNavBuffers(FlightRecord* f) { f->curNav = static_cast<uint8_t>((f->curNav & 1) ^ 1); }

void CancelPtk(FlightRecord* f)
{
    (void)f;
    FpSetPtkActive(false);
    g2sOutputWord(SIG_CDI_PTK_STATE, 0, makePid(TASK_CDI, 0), 0);
    g2sOutputWord(SIG_PTK_STATE, 0, makePid(TASK_PARTRK, 0), 0);
    NavRevisionCounter.fetch_add(1);
    g2s_create_output(SIG_ACTIVE_PLAN_CHANGED, 0, makePid(TASK_NAVEXE, 0));
}

void BuildPtkFp(FlightRecord* f) { (void)f; }
