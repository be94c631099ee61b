// The flight-plan manager's engineering console command "FP" (fp_cmd.cpp): plan, catalogue and
// free-leg lists, navigation-leg dumps, the parallel track, copying and executing plans, the
// roll-steering parameters of the guidance, and damaged active-plan files for testing the load
// (a write that fails is said so instead of "Reboot now", as is an EXECMOD whose file write fails).
//
// Threads: the console's (on the host: the headless runner's "console FP ..." command, tests).
// One command runs at a time; the command's row array is its own. Every number read from a
// command line is range-checked; the damaged files go only to the active plan file on drive C:.
#pragma once

// Registers "FP" ("Flight Plan Manager") on the debug console (a no-op on the host).
void FpRegisterConsole();
// Runs one command line, e.g. "LIST ACT", "LIST FLIGHTS", "NAV MOD", "ROLL AR 0.5". The line is
// cut up in place.
void FpConsoleCommand(char* line);
