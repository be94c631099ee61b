// The NAV radio's sentences (see nav_msg.h): the start-up of the NAV radio record and the serial
// DME.
#include "nav_msg.h"

#include <atomic>

#include "c_declar.h"
#include "cdts.h"
#include "cio.h"

namespace {
uint8_t g_navRadio[kNavRadioDataSize];
uint8_t g_navRadioShared[kNavRadioDataSize];
std::atomic<int32_t> g_dme{-1};
}  // namespace

int32_t NavMsgRegisterData()
{
    for (uint8_t& b : g_navRadio) b = 0;
    const int32_t result =
        RegisterCommonData(CDTS_NAV_RADIO, g_navRadio, g_navRadioShared, kNavRadioDataSize, kNavRadioAgeLimitMs);
    g_navRadio[kNavRadioAudioMode] = kNavAudioModeUnknown;
    return result;
}

int32_t NavMsgOpenSerialDme()
{
    int32_t error = 0;
    const int32_t handle = cioOpen("SERIALDME", nullptr, &error);
    g_dme.store(handle);
    G2_CHECK(handle < 0, REPORT_WARNING, "F000", "Error opening Serial DME:  %d", static_cast<int>(error));
    return handle;
}

int32_t NavMsgIsVor(uint32_t frequencyHz)
{
    const uint32_t megahertz = frequencyHz / 1000000u;
    const uint32_t tenths = frequencyHz / 100000u % 10u;
    return megahertz <= 111u && tenths % 2u == 1u ? 0 : 1;
}
