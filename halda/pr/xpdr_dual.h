// TEMPORARY: the dual-transponder arbitration's interface as the page calls it, until the
// arbitration module lands; replaced then.
#pragma once

#include <cstdint>

#include "g2_proc.h"

constexpr int32_t SIG_QORCOM_STATUS = 14;
constexpr int32_t TMR_XPDR_125 = 125;
constexpr int32_t TMR_XPDR_127 = 127;
constexpr int32_t TMR_XPDR_128 = 128;
constexpr int32_t TMR_XPDR_129 = 129;
constexpr int32_t TMR_XPDR_130 = 130;

void xpdrDualInit();
void xpdrDualLinkStatus(int32_t opened);
bool xpdrDualStatusReceived();
void xpdrDualStart(G2Process& self);
void xpdrDualTimer(G2Process& self, int32_t signal);
void xpdrDualRedetermine();
bool xpdrDualCommanding();
void xpdrBecomeMaster(G2Process& self);
void xpdrBecomeSlave(G2Process& self);
bool xpdrDualBoxShown();
void xpdrDualBoxKey(G2Process& self, uint8_t key);
