// Opening a host file that a picture writer replaces whole (the screen shots of the tests, the
// headless runner and the icon generator), without waiting: a FIFO with no reader would hold a
// blocking open for good, and a device or a FIFO is no place for a picture. No state; any thread.
#pragma once

#include <cstdio>
#include <string>

// Opens `path` for writing from its start: a new file is made (mode 0666 less the umask), an
// existing regular file (or a link to one) is emptied. Anything else that exists under the name (a
// FIFO, a device, a folder) is refused without being written or waited on, as is a path that
// cannot be opened. The stream, or nullptr with the reason in `*why` (when given): "not a regular
// file" or the system's text.
std::FILE* openHostFileForWriting(const char* path, std::string* why = nullptr);
