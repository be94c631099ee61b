// Host threads for the unit's tasks. A task name is bound to a host thread by the binding table
// (first match on the listed number of characters, case-sensitive): five service threads that
// start at once ("G2_Timer", "Timer", "AIRSPACE", "refresh", "OGmain"; "NAVZD_TX" once the display
// link makes it) and the 29 process threads,
// created suspended behind a start gate and resumed by the start-up sequencer. Names that match no
// row get no thread. Stopping is cooperative: hostStopAllTasks requests a stop, which wakes every
// blocked wait; the loops end and every thread is joined.
//
// The table is written by the threads that create, resume and stop tasks (start-up code, the
// window thread) under its own lock; each thread also knows its own task name (per-thread
// identity) for the access rules that depend on the caller.
#pragma once

#include <signal.h>

#include <cstdint>
#include <string>

#include "kernel.h"

constexpr int32_t kHostThreadRows = 35;

enum class HostThreadKind : uint8_t {
    Once,       // runs its entry once ("G2_Timer", "OGmain")
    Periodic,   // runs its entry once per period until stopped ("Timer", "AIRSPACE", "refresh")
    Process,    // waits at the start gate, then runs the process entry once
};

struct HostThreadRow {
    const char* name;
    uint8_t compared;        // characters compared
    HostThreadKind kind;
    uint32_t periodMs;       // Periodic only
    bool startAtOnce;
};

// The binding table, in matching order.
extern const HostThreadRow kHostThreadTable[kHostThreadRows];

// Row of the table that binds `name`, or -1.
int32_t hostFindThreadRow(const char* name);

// Creates the thread for `name` when a row binds it (kernelCreateTask calls this). Returns the
// thread's handle index, or -1 when the name binds no thread or a stop is pending (power-off is
// under way). A name whose row already has a thread gets a thread of its own; it never replaces
// the first.
// `control` is the task's control block, which the thread reports as its current task.
int32_t hostBindTask(const char* name, TaskEntry entry, KernelTask* control = nullptr);

// Opens the start gate of the process thread bound to `name` (or of the handle). Returns false
// when there is no such thread.
bool hostResumeTask(const char* name);
bool hostResumeThread(int32_t handle);

// Whether the thread of a handle exists and has not ended.
bool hostThreadAlive(int32_t handle);
// Handle of the first thread bound to row `row`, or -1.
int32_t hostRowThread(int32_t row);

// Requests a stop, wakes every wait, joins every thread (in the power-off order, then the rest)
// and clears the table; gives back the unit's processor claim (hostClaimUnitCpu). Must not be
// called from one of the joined threads.
void hostStopAllTasks();

// The signals that end the program in order: SIGHUP (a closed terminal or session), SIGINT
// (Ctrl+C) and SIGTERM. The host thread that drives the unit takes them and powers the unit off
// (the window, the headless runner); every unit thread starts with them blocked, so their handler
// never runs on a unit thread nor cuts one of its calls short.
inline constexpr int kHostTerminationSignals[] = {SIGHUP, SIGINT, SIGTERM};
// The set of kHostTerminationSignals.
void hostTerminationSignals(sigset_t* set);
// Installs the handler of kHostTerminationSignals (once per process; a signal the process was
// started with ignored, as nohup or a shell's background job leave it, stays ignored) and ignores
// SIGPIPE, so that a closed pipe or socket fails its write instead of ending the program. The
// handler only notes the first signal's number and writes a byte to a pipe that nobody drains:
// the host thread that drives the unit waits for its read end beside its other waits and then
// powers the unit off. False, with errno, when the pipe cannot be made (the signals then keep
// their default action).
bool hostWatchTerminationSignals();
// The number of the first termination signal taken, 0 while none came.
int hostTerminationSignal();
// For a wait that the handler's pipe ended: the signal's number (the wait is over), or 0 when no
// signal was noted. Then the byte that woke it was written into the pipe by mistake (through a
// descriptor number that was once another's): it is taken out, so that the pipe wakes its waiters
// again only for a signal, and the wait goes on.
int hostTerminationWoken();
// The read end of the handler's pipe (readable once a signal came), -1 before the watch.
int hostTerminationPipe();
// The signal's name ("SIGTERM"), or "a signal".
const char* hostTerminationSignalName(int signal);
// A span of the program's start in which an ending signal ends the program at once, for a wait
// inside a library that goes on through every signal (the window's connection to its X display
// waits for the server's answer for as long as it takes) while nothing is on that needs the
// order (the unit is off, nothing is being saved). While one lives, the signal's handler writes
// "<who>: ended by SIGTERM <what>" on standard error, without waiting for its reader
// (hostWriteStandardErrorNow, hoststdio.h), and ends the program with 128 + the signal's number; a
// signal noted before the span began ends the program as it begins. `who` and `what` must outlive
// it. The thread that drives the unit, one span at a time, after hostWatchTerminationSignals.
class HostEndingAtOnce {
public:
    HostEndingAtOnce(const char* who, const char* what);
    ~HostEndingAtOnce();
    HostEndingAtOnce(const HostEndingAtOnce&) = delete;
    HostEndingAtOnce& operator=(const HostEndingAtOnce&) = delete;
};

// Number of threads created and not yet joined.
int32_t hostThreadCount();
// Number of those threads whose procedure has not returned yet.
int32_t hostLiveThreadCount();

// Per-thread identity: the task name the thread runs ("" on threads the unit did not create),
// and its process task number (0 for service threads and foreign threads).
const char* hostCurrentTaskName();
int32_t hostCurrentTaskNumber();
// The control block the calling thread's task was created with, or nullptr (threads the unit did
// not create, tasks created without a block).
KernelTask* hostCurrentTaskControl();
// Sets the identity of the calling thread (tests and the window thread).
void hostSetCurrentTask(const char* name);

// Called by the entry of a periodic thread (hostThreadKind Periodic) during one of its runs: the
// next `runs` runs would change nothing but counters the entry keeps itself, so the thread lets
// them pass and waits `runs` periods longer before the next run, saving their wakes. Returns true
// when the calling thread is a periodic one and will do so (the entry then counts those runs as
// done); false on any other thread (a test calling the entry) or for more than 1000 runs, which
// changes nothing.
bool hostPeriodicLetPass(uint32_t runs);

// Processor placement on the manual clock (the virtual clock, virtualclock.h, asks for it): while
// the clock is manual, every unit thread starts bound to processor `cpu` (-1, the default: to
// none, wherever the host places it). The unit's threads hand work to one another and rarely
// run side by side, and a wake that crosses processors costs the host far more than the work it
// hands over; on the real clock their placement is left to the host.
void hostSetUnitCpu(int32_t cpu);
int32_t hostUnitCpu();
// Binds the calling thread to processor `cpu`; false (nothing changed) when the host cannot.
bool hostBindCallingThread(int32_t cpu);
// The processor the calling thread runs on, or -1 when the host cannot tell.
int32_t hostCallingThreadCpu();
// Binds the calling thread to the unit's processor (hostUnitCpu) while it lives, for a thread
// outside the unit that drives it (the virtual clock's caller), and gives the thread its former
// placement back at its end. Nothing without a unit processor.
class HostOnUnitCpu {
public:
    HostOnUnitCpu();
    ~HostOnUnitCpu();
    HostOnUnitCpu(const HostOnUnitCpu&) = delete;
    HostOnUnitCpu& operator=(const HostOnUnitCpu&) = delete;

private:
    bool bound_ = false;
    uint64_t saved_[16] = {};   // the former placement (a processor set)
};

// A processor claimed for one unit among every run of this user on this host (each test process,
// each headless runner), so units powered on at the same moment take different processors instead
// of sharing the one their callers happened to run on. A claim is a lock (flock) on a file of the
// claim folder, one file per processor and slot ("cpu3.0"): slot 0 of every processor is taken
// before slot 1, so more runs than processors are spread evenly. Closing the file (the claim's
// end, or the process's, however it ends) gives the processor back. The claim sees only the
// other claims, not what else keeps a processor busy.
class HostCpuClaim {
public:
    HostCpuClaim() = default;
    ~HostCpuClaim();
    HostCpuClaim(HostCpuClaim&& other) noexcept;
    HostCpuClaim& operator=(HostCpuClaim&& other) noexcept;
    HostCpuClaim(const HostCpuClaim&) = delete;
    HostCpuClaim& operator=(const HostCpuClaim&) = delete;
    int32_t cpu() const { return cpu_; }   // -1: nothing claimed
    int32_t slot() const { return slot_; }

private:
    friend HostCpuClaim hostClaimCpu(const char* folder, int32_t from);
    int fd_ = -1;
    int32_t cpu_ = -1;
    int32_t slot_ = -1;
};
// Slots per processor: with more runs than processors times this, the later ones claim nothing.
constexpr int32_t kHostCpuClaimSlots = 8;
// Claims the first free processor in `folder` among those this process may run on, counting
// from `from` (the caller's, which the host has just found free enough to run it) and wrapping
// round, slot by slot. Makes the folder (0700) when missing; refuses one that is a link, not this
// user's or open to others, and a claim file that is a link or not this user's. Nothing claimed
// (cpu() -1) when the folder cannot be made or used or every slot is taken.
HostCpuClaim hostClaimCpu(const char* folder, int32_t from);
// The claim folder of this user: $XDG_RUNTIME_DIR/qorsim-cpus, else qorsim-cpus-<uid> in the
// system's temporary folder ($TMPDIR or /tmp); hostClaimCpu checks that it is safe to use.
std::string hostCpuClaimFolder();
// Claims the unit's processor (hostClaimCpu from the calling thread's processor, in the claim
// folder) and makes it the unit's (hostSetUnitCpu); with nothing claimed, the calling thread's
// own processor. The claim is held until hostStopAllTasks (the power-off) gives it back.
void hostClaimUnitCpu();

// Sleeps on the executive clock. Ends early when a stop is requested. 0 (the relinquish after each
// signal a process takes) returns at once on every thread: it gives the processor to no one.
void hostSleep(uint32_t ms);
// Gives the processor to the other threads, for a thread that polls for another thread's progress
// (tests waiting on a condition), so that on a busy core the thread it waits for runs sooner.
void hostYield();
// How many times the calling thread has called hostYield: tests show with it that a path gives
// the processor away nowhere.
uint64_t hostYieldCount();
// Sleeps until the executive clock reaches `tick` (at once when it has). Ends early on a stop.
void hostSleepUntil(uint32_t tick);
