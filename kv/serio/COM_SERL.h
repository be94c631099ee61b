// The NAV/COM radio's serial port "NavComm": its start-up (byte queue "NAVCOMM_RX", the device,
// the receive task, the write lock "NavComm lock" and the two radio records the decoders
// publish). On the host the device never opens: no receive task exists and the radio records
// stay as registered.
//
// Threads: NavCommInit runs once on the main initialisation's thread, before any process.
// State: the device handle and the port-open flag (set there, read afterwards), the COM radio
// record's two buffers (written only by the COM decoder, which runs on the receive task).
#pragma once

#include <cstdint>

// CDTS_COM_RADIO: the COM radio record the COM decoder publishes.
constexpr uint32_t kComRadioDataSize = 22;
constexpr uint32_t kComRadioAgeLimitMs = 2000;

// Byte queue, device, receive task (only when the device opened), write lock, the COM radio record
// (CDTS_COM_RADIO), the NAV radio record (CDTS_NAV_RADIO) and the serial DME. Failures go to the
// check hook; the start-up carries on.
void NavCommInit();

// 1 when the device opened and its receive task exists.
int32_t NavCommPortOpen();
