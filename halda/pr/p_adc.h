// The ARINC 429 air-data process (task 30): takes the air-data words that the ARINC receive
// process forwards for its ports "ADC" and "AHRS", decodes labels 203, 204, 210, 212, 314, 315,
// 316 and 320 into ADCData (shared-data item 15, guidance/navrecords.h, read by the altitude
// process), forwards every word to the terrain-awareness output "TAWS_TX" and adds a
// baro-corrected altitude word (label 204) made from each pressure-altitude word and the
// altimeter-setting input "BAROALT". A label whose words are abnormal three times running, or
// silent for 2 s, becomes invalid. On the host the process gets no thread and neither device opens.
//
// Threads: everything runs on the process's own thread.
#pragma once

#include <cstdint>

#include "g2_proc.h"

G2_DECLARE_PROCESS_API(adc)

extern G2Process adcProc;

// The label of an ARINC 429 word: its low 8 bits in reverse order (octal labels, e.g. 0203).
uint32_t A429Label(uint32_t word);
// The label-204 companion of a label-203 (pressure altitude) word: the label replaced, and the
// altitude field (bits 11..28) raised by (setting - 29.92 inHg) x 1000 ft per inHg, modulo 2^18;
// the other bits kept. `setting` in hundredths of an inch of mercury.
uint32_t A429BaroWordFromPressure(uint32_t pressureWord, int32_t setting);
