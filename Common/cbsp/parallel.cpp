// Discrete inputs poll (see parallel.h). Placeholder until the navigation subsystem's poll is
// built: the host's port reads 0, so the poll has nothing to send (see ARCHITECTURE.md).
#include "parallel.h"

void ParallelPoll() {}
