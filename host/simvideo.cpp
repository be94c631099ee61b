// Video memory of the display code (see simvideo.h).
#include "simvideo.h"

#include <cstdlib>

#include "c_declar.h"

namespace {
uint8_t* g_video = nullptr;
size_t g_videoSize = 0;
}  // namespace

uint8_t* simAllocVideoMemory(size_t size)
{
    simFreeVideoMemory();
    // A size of 0 still requests one byte, so a null result can only mean that the allocation
    // failed.
    g_video = static_cast<uint8_t*>(std::calloc(1, size ? size : 1));
    G2_CHECK_ALLOC(g_video);
    g_videoSize = g_video ? size : 0;
    return g_video;
}

uint8_t* simVideoMemory() { return g_video; }
size_t simVideoMemorySize() { return g_videoSize; }

void simFreeVideoMemory()
{
    // Freeing null does nothing, so this also works before the first allocation and when called
    // twice.
    std::free(g_video);
    g_video = nullptr;
    g_videoSize = 0;
}
