// The folder that stands for the unit's drive C: (Database/, Simulator/, IMAGES/, USER/, FP/),
// found in one way by the window and the headless runner: unless the runner is given --data, the
// folder sim/ beside the program's own folder (build/sim for build/bin/QORSimulator and
// build/bin/qorsim-headless: the folder ./run prepares), wherever the program is started, so that
// neither depends on the folder it is started from nor writes the unit's files there.
//
// Threads: the program's main thread, before power-on. No state of its own: the drive shim keeps
// the folder (fsSetDataDirectory).
#pragma once

#include <string>

// sim/ beside the folder of the running program, or "" when the program's own path cannot be read.
std::string defaultDataFolder();

// Makes `folder` (made absolute) drive C: and returns "" when it is a directory; otherwise changes
// nothing and returns what is wrong, naming the folder ("cannot use data directory <folder>: not a
// directory").
std::string useDataFolder(const std::string& folder);
