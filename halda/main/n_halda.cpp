// The start-up sequencer (see n_halda.h). State: the hand-over semaphore, created held by
// ogMainPrepare on the window thread and released by "OGmain" once every process is initialised;
// the done flag (atomic), cleared by ogMainPrepare and at power-off, set by "OGmain" after the last
// resume.
#include "n_halda.h"

#include <atomic>
#include <iterator>
#include <string_view>

#include "c_declar.h"
#include "db.h"
#include "g2_timer.h"
#include "gfxicons.h"
#include "hosttask.h"
#include "kernel.h"
#include "os.h"
#include "p_adc.h"
#include "p_altitu.h"
#include "p_arinc.h"
#include "p_audio.h"
#include "p_audiom.h"
#include "p_cdi.h"
#include "p_chklst.h"
#include "p_com.h"
#include "p_crc.h"
#include "p_direct.h"
#include "p_fuel.h"
#include "p_gamaef.h"
#include "p_info.h"
#include "p_key.h"
#include "p_mapcom.h"
#include "p_msg.h"
#include "p_navexe.h"
#include "p_navgui.h"
#include "p_navmap.h"
#include "p_navzd.h"
#include "p_nrst.h"
#include "p_obi.h"
#include "p_pan.h"
#include "p_partrk.h"
#include "p_plan.h"
#include "p_positi.h"
#include "p_proc.h"
#include "p_qorcom.h"
#include "p_startu.h"
#include "p_sua.h"
#include "p_sys.h"
#include "p_timers.h"
#include "p_ui_mai.h"
#include "p_userwp.h"
#include "p_vor.h"
#include "p_watchd.h"
#include "p_xpdr.h"
#include "hosttask.h"
#include "hostwait.h"
#include "simframe.h"
#include "task_ids.h"

const ProcessEntry kProcessTable[37] = {
    {TASK_STARTU, startuInit, startuProcess, &startuProc},
    {TASK_UI_MAI, uimaiInit, uimaiProcess, &uimaiProc},
    {TASK_KEY, keyInit, keyProcess, &keyProc},
    {TASK_NAVMAP, navmapInit, navmapProcess, &navmapProc},
    {TASK_PAN, panInit, panProcess, &panProc},
    {TASK_PARTRK, partrkInit, partrkProcess, &partrkProc},
    {TASK_SUA, suaInit, suaProcess, &suaProc},
    {TASK_CDI, cdiInit, cdiProcess, &cdiProc},
    {TASK_VOR, vorInit, vorProcess, &vorProc},
    {TASK_XPDR, xpdrInit, xpdrProcess, &xpdrProc},
    {TASK_COM, comInit, comProcess, &comProc},
    {TASK_NRST, nrstInit, nrstProcess, &nrstProc},
    {TASK_PROC, procInit, procProcess, &procProc},
    {TASK_PLAN, planInit, planProcess, &planProc},
    {TASK_USERWP, userwpInit, userwpProcess, &userwpProc},
    {TASK_INFO, infoInit, infoProcess, &infoProc},
    {TASK_DIRECT, directInit, directProcess, &directProc},
    {TASK_MSG, msgInit, msgProcess, &msgProc},
    {TASK_TIMERS, timersInit, timersProcess, &timersProc},
    {TASK_SYS, sysInit, sysProcess, &sysProc},
    {TASK_CHKLST, chklstInit, chklstProcess, &chklstProc},
    {TASK_NAVEXE, navexeInit, navexeProcess, &navexeProc},
    {TASK_NAVGUI, navguiInit, navguiProcess, &navguiProc},
    {TASK_WATCHD, watchdInit, watchdProcess, &watchdProc},
    {TASK_CRC, crcInit, crcProcess, &crcProc},
    {TASK_NAVZD, navzdInit, navzdProcess, &navzdProc},
    {TASK_AUDIO, audioInit, audioProcess, &audioProc},
    {TASK_MAPCOM, mapcomInit, mapcomProcess, &mapcomProc},
    {TASK_GAMAEF, gamaefInit, gamaefProcess, &gamaefProc},
    {TASK_ADC, adcInit, adcProcess, &adcProc},
    {TASK_ARINC, arincInit, arincProcess, &arincProc},
    {TASK_QORCOM, qorcomInit, qorcomProcess, &qorcomProc},
    {TASK_FUEL, fuelInit, fuelProcess, &fuelProc},
    {TASK_OBI, obiInit, obiProcess, &obiProc},
    {TASK_AUDIOM, audiomInit, audiomProcess, &audiomProc},
    {TASK_POSITI, positiInit, positiProcess, &positiProc},
    {TASK_ALTITU, altituInit, altituProcess, &altituProc},
};

const char* const kResumeOrder[29] = {
    "key",   "startu", "ui_mai", "sys",   "navmap", "pan",    "partrk", "sua",    "cdi",    "vor",
    "xpdr",  "com",    "nrst",   "proc",  "plan",   "userwp", "info",   "direct", "msg",    "timers",
    "chklst", "navexe", "navgui", "gamaef", "positi", "altitu", "qorcom", "mapcom", "navzd",
};

namespace {

KernelSemaphore g_processesReady;
std::atomic<bool> g_sequenceDone{false};

constexpr uint32_t kProcessQueueEntries = 200;
constexpr uint32_t kResumeGapMs = 100;
constexpr uint16_t kStartupKeyCode = 42;

void checkStatus(int32_t status, unsigned number)
{
    char code[16];
    formatErrorCode(code, sizeof code, number);
    bspErrorCheck(status != OS_SUCCESS, REPORT_ERROR, code, __FILE__, __LINE__, "0x%x : status=%d [errno=%d]\n",
                  number, static_cast<int>(status), 0);
}

}  // namespace

void ogMainPrepare()
{
    g_sequenceDone.store(false);
    kernelCreateSemaphore(&g_processesReady, "OG_INIT", 0, OS_PRIORITY);
}

bool ogMainSequenceDone() { return g_sequenceDone.load(); }

bool ogMainWaitProcessesReady()
{
    if (kernelObtainSemaphore(&g_processesReady, OS_SUSPEND) != OS_SUCCESS) return false;
    kernelReleaseSemaphore(&g_processesReady);   // later waiters pass too
    return true;
}

void ogMainInit()
{
    int32_t status = 0;
    osSemaphoreCreate("OG_PR", 1, OS_PRIORITY, &status);
    osSemaphoreCreate("OG_SCAN", 1, OS_PRIORITY, &status);

    for (const ProcessEntry& p : kProcessTable) {
        status = osQueueCreate(kTaskTable[p.task].name, taskQueueIndex(p.task), kProcessQueueEntries, OS_FIXED_SIZE,
                               1, OS_PRIORITY);
        checkStatus(status, 4);
    }
    for (const ProcessEntry& p : kProcessTable) p.init();
    // Every SIG_INIT is queued now: signals sent to a process from here on arrive after it.
    kernelReleaseSemaphore(&g_processesReady);

    g2t_init();

    for (const ProcessEntry& p : kProcessTable) {
        osTaskCreate(kTaskTable[p.task].name, p.entry, taskQueueIndex(p.task), kTaskTable[p.task].priority, &status);
        checkStatus(status, 84);
    }
    osTaskSuspend(SLOT_OGMAIN, &status);
    checkStatus(status, 258);
}

void OGmainThread()
{
    gfxLoadHeadingIcons();
    ogMainInit();
    // Each sleep ends 100 ms after the resume before it, not 100 ms after the resume's own work:
    // the processes' first timers, armed as they start, then keep a common phase (see g2pArmTimer),
    // and the timer task wakes once for the timers of one tick instead of once for each.
    uint32_t resumeTick = osGetTicks();
    for (size_t i = 0; i < std::size(kResumeOrder); ++i) {
        if (execStopRequested()) return;
        const char* name = kResumeOrder[i];
        if (std::string_view(name) == "vor") {
            G2_REPORT(REPORT_TRACE, "F000", "database start-up");
            DbOpen();
            resumeTick = osGetTicks();
        }
        G2_REPORT(REPORT_TRACE, "F000", "resume %s", name);
        hostResumeTask(name);
        if (std::string_view(name) == "key") {
            uint16_t code = kStartupKeyCode;
            simPostKeyCode(&code);
        }
        if (i + 1 < std::size(kResumeOrder)) {
            resumeTick += kResumeGapMs;
            hostSleepUntil(resumeTick);
        }
    }
    g_sequenceDone.store(true);
}

void ogMainDiscardSaveLists()
{
    for (const ProcessEntry& p : kProcessTable) g2pDiscardSaveList(*p.process);
    // No process runs any more: until the next power-on's sequencer has resumed them all, the
    // sequence is not done (the virtual clock reads the flag while that power-on starts).
    g_sequenceDone.store(false);
}
