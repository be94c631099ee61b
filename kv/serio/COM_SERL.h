// The NAV/COM radio's serial port "NavComm": its start-up (byte queue "NAVCOMM_RX", the device,
// the receive task, the write lock "NavComm lock" and the two radio records the decoders
// publish), the receive path (every delivered byte queued, framed into radio sentences, checked
// and handed to the NAV or COM decoder by talker) and the locked write every sentence builder
// uses. On the host the device never opens: no receive task exists, writes are dropped and the
// radio records stay as registered; tests stand a device behind "NavComm" in the device table.
//
// Threads: NavCommInit runs once on the main initialisation's thread, before any process. The
// receive task "NAVCOMM_RX_TASK" is the only user of the receive line and of the payload the
// decoders read (NavCommRxByte and the Radio readers run on it); NavCommRxCallback (the driver's
// context) only queues the bytes. NavCommWrite runs on any process; "NavComm lock" makes each
// write whole, so sentences never interleave on the wire.
// State: the device handle and the port-open flag (set at start-up), the receive line and payload
// (receive task). The COM sentences and their record are com_msg, the NAV sentences nav_msg.
#pragma once

#include <cstddef>
#include <cstdint>

// Write lock, byte queue, the COM radio record (CDTS_COM_RADIO), the NAV radio record
// (CDTS_NAV_RADIO) and the serial DME, then the device and, only when it opened, the receive task.
// Failures go to the check hook; the start-up carries on.
void NavCommInit();

// The device's receive routine (the serial driver's context): each delivered byte becomes one entry
// of "NAVCOMM_RX", without waiting; a byte that cannot be posted is lost and reported ("Cannot post
// to NavComm Receive Queue").
void NavCommRxCallback(const uint8_t* bytes, int32_t count);

// 1 when the device opened and its receive task exists.
int32_t NavCommPortOpen();
// Forgets the device at power-off (the device table is rebuilt at the next power-on, where a kept
// handle could name another device): writes are dropped until the next NavCommInit.
void NavCommPowerOff();

// Writes one whole sentence under "NavComm lock". Nothing is written, and nothing reported, while
// the port is closed; a failed write is reported ("COM_SERL cioWrite Error:  %d") and not retried.
void NavCommWrite(const uint8_t* bytes, uint8_t length);
// The builders' common step: "$PXQV", the talker, the `count` characters of number and data, the
// checksum and CR LF, written whole with NavCommWrite. A sentence longer than a radio line is not
// written (reported).
void NavCommSendSentence(char talker, const char* numberAndData, size_t count);

// The receive task's step for one received byte: frames it and, at the end of a sentence with a
// correct checksum, runs the NAV decoder ("$PXQVV") or the COM decoder ("$PXQVC").
void NavCommRxByte(uint8_t byte);
// The receive task's body: takes the queue's bytes one at a time (blocking) until the unit stops.
void NavCommRxTask();

// Decoder start and payload readers for the decoders (receive task only). RadioDecoderStart copies
// the current sentence's number and data; RadioPayloadLeft gives the characters not read yet, which
// a decoder checks against the sentence's length before reading its fields (a short sentence never
// decodes bytes of an earlier one: past the end the readers give 0).
void RadioDecoderStart();
int32_t RadioPayloadLeft();
void RadioReadByte(char* out);
void RadioReadId(uint16_t* out);
