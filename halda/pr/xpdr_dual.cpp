// TEMPORARY stand-in for the arbitration module (see xpdr_dual.h).
#include "xpdr_dual.h"

namespace {
int32_t g_received = 0;
}

void xpdrDualInit() { g_received = 0; }
void xpdrDualLinkStatus(int32_t) { g_received = 1; }
bool xpdrDualStatusReceived() { return g_received != 0; }
void xpdrDualStart(G2Process&) {}
void xpdrDualTimer(G2Process&, int32_t) {}
void xpdrDualRedetermine() {}
bool xpdrDualCommanding() { return false; }
void xpdrBecomeMaster(G2Process&) {}
void xpdrBecomeSlave(G2Process&) {}
bool xpdrDualBoxShown() { return false; }
void xpdrDualBoxKey(G2Process&, uint8_t) {}
