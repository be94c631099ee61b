// Test support for what several processes do to one file at the same moment: child processes
// forked from the test, each held at a gate until all are made, then let go together.
#pragma once

#include <gtest/gtest.h>

#include <functional>

// Runs `body` (its argument the child's number, 0 to count - 1) in `count` child processes that
// start it at once, and waits for them all. A child ends with what `body` returns as its status
// (0: all went well), without returning into the test. Success when every child ended with 0.
::testing::AssertionResult inProcessesAtOnce(int count, const std::function<int(int child)>& body);
// Runs `body` in a child process without root's rights, and waits for it: when this process runs as
// root the child's user and group (real, effective and saved; no supplementary groups) become
// kUnprivilegedUser and kUnprivilegedGroup (file_access.h), else it keeps this process's own. So the
// child may not signal another user's process, as an ordinary user's program may not. The child
// ends with what `body` returns as its status; success when that is 0.
::testing::AssertionResult inProcessAsOrdinaryUser(const std::function<int()>& body);
