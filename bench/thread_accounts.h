// The kernel's accounts of this process's threads, as the benchmarks that count wakes read them.
// Benchmark thread only.
#pragma once

#include <fstream>
#include <string>

// Voluntary context switches of the thread whose folder is `taskDir` ("/proc/self/task/<tid>"):
// one per wake after a block. 0 when the thread is gone.
inline double readVoluntarySwitches(const std::string& taskDir)
{
    std::ifstream status(taskDir + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stod(line.substr(24));
    }
    return 0.0;
}
