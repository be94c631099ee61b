// The audio codec driver (see audio.h).
#include "audio.h"

#include "bsp.h"
#include "cdts.h"

namespace {
constexpr uint16_t kAudioControlPort = 914;
constexpr uint32_t kIoRecordCopySize = 64;   // room for the part of CDTS_IO the driver reads
uint8_t g_ioCopy[kIoRecordCopySize];
}  // namespace

int32_t AudioInit()
{
    const int32_t result = SubscribeCommonData(CDTS_IO, CDTS_DEST_AUDIO, g_ioCopy);
    bspOutWord(kAudioControlPort, 255);
    return result;
}
