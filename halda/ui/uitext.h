// Text helpers of the user-interface processes: the bounded copy they use for texts from signal
// records, settings items and the database image is the shared one (bounded_text.h).
#pragma once

#include "bounded_text.h"
