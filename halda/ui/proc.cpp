// Procedure lists, selections and leg decoding (see proc.h).
#include "proc.h"

#include <cstring>

uint8_t IsWptAirport(DbKey) { return 0; }
uint8_t ProcGetSIDRwy(DbKey, uint8_t, const char*, uint8_t*) { return 0; }
uint8_t ProcGetSIDs(uint8_t, const char*, uint8_t*, uint8_t*, uint8_t) { return 0; }
uint8_t ProcGetSIDTrans(uint8_t, uint8_t, uint8_t, const char*, uint8_t*) { return 0; }
uint8_t ProcGetSTARs(DbKey, uint8_t, const char*, uint8_t*) { return 0; }
uint8_t ProcGetSTARRwy(uint8_t, uint8_t, const char*, uint8_t*) { return 0; }
uint8_t ProcGetSTARtrans(uint8_t, uint8_t, const char*, uint8_t*) { return 0; }
uint8_t ProcGetApprs(DbKey, uint8_t, uint8_t, const uint8_t*, uint8_t*) { return 0; }
uint8_t ProcGetApprTrans(uint8_t, uint8_t, const char*, uint8_t*) { return 0; }
const ProcListEntry* ProcListProcedure(uint8_t, uint8_t) { return nullptr; }
const ProcListEntry* ProcListRunway(uint8_t, uint8_t) { return nullptr; }
const ProcListEntry* ProcListTransition(uint8_t, uint8_t) { return nullptr; }
uint8_t ProcRunwayCount() { return 0; }
uint8_t ProcProcedureCount() { return 0; }
uint8_t ProcTransitionCount() { return 0; }
ProcData ProcGetProcData(uint8_t kind, uint8_t, uint8_t, uint8_t, uint8_t)
{
    ProcData d{};
    d.kind = kind;
    return d;
}
uint8_t FindSelectProc(const ProcData&, ProcData*) { return 0; }
void GetProcName(const ProcData&, char* out, size_t outSize) { if (outSize) out[0] = '\0'; }
uint8_t GetApprTypeName(uint8_t, const uint8_t*, char* out, size_t outSize) { if (outSize) out[0] = '\0'; return 0; }
uint8_t GetApprTypeNameLong(uint8_t, const uint8_t*, char* out, size_t outSize, char runway[4])
{
    if (outSize) out[0] = '\0';
    runway[0] = '\0';
    return 0;
}
uint8_t ProcGetListPage(uint8_t, char[4][kProcLabelSize], uint8_t) { return 3; }
DbKey GetTransAddr(uint8_t, uint8_t) { return 0; }
void ProcDrawSIDList(DisplayContext*, uint8_t, uint8_t, uint8_t, uint8_t) {}
void ProcDrawSTARList(DisplayContext*, uint8_t, uint8_t, uint8_t, uint8_t) {}
void ProcDrawApprList(DisplayContext*, uint8_t, uint8_t, uint8_t) {}
void ProcDrawAlternate(DisplayContext*, const WaypointRef&) {}
void ProcFormatText(const char*, char* out, size_t outSize) { if (outSize) out[0] = '\0'; }
void ProcNoop() {}
int32_t GetProcLegs(DbKey, DbKey, uint8_t, NavPlanImage*) { return 0; }
NavLegType DbLegToLegType(uint8_t, uint8_t* fromFix) { if (fromFix) *fromFix = 0; return LEG_AF; }
int16_t GetLfacMagVar(DbKey) { return 0; }
uint8_t GetApprFreq(DbKey, uint8_t, int16_t*) { return 0; }
uint8_t GetRunwayPoint(DbKey, uint8_t, WaypointRef*) { return 0; }
uint8_t GetRunwayLatLon(DbKey, const char*, Semicircle*, Semicircle*, int16_t*) { return 0; }
