// The "NAV" debug command set (see navgui_cmd.h). State: the references to the guidance's records
// and the console channel, set once at the guidance's start. The host's console library finds no
// command, so the set tokenises its lines and looks its commands up itself.
#include "navgui_cmd.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "bounded_text.h"
#include "bsp.h"
#include "console_token.h"
#include "numutil.h"
#include "pathpoint.h"

namespace {

// The terminator is counted, so a command name in kCommands has at most 23 characters.
constexpr size_t kCommandNameBytes = 24;
constexpr size_t kArgumentBytes = 16;
// Typed legs, counts and states share this ceiling, so a typed start and count add up to at most
// 510 and the listing loops cannot overflow on them.
constexpr int32_t kMaxParameter = 255;

// The pointers are null until navguiNavCommandInit stores the guidance's references. Handlers
// dereference plan, checks and sequence without testing them, relying on navguiNavDispatch to
// refuse a command while one of the three is null.
NavguiConsoleRecords g_records{};
int g_channel = 0;
std::mutex g_lock;

// The position in a table is the number it names, so entries may be added or moved only together
// with the numbering they mirror: transition kind 3 prints DTO, turn 2 prints RIGHT.
constexpr const char* kTransitionNames[] = {"OVER", "FLYBY", "STEEP", "DTO",    "ENTRY", "HOLD", "PTURN", "CFDTO",
                                            "COND", "ALT",   "MAN",   "END",    "PTKEND", "DISCO", "PNAV", "OBS"};
constexpr const char* kTurnNames[] = {"NONE", "LEFT", "RIGHT"};
constexpr const char* kStateNames[] = {"BEGIN", "MAIN", "END"};
constexpr const char* kHoldEntryNames[] = {"NONE", "PARALLEL", "TEARDROP", "DIRECT_3", "DIRECT_4"};
// printTransition also looks up a path segment's connection here, so the entries must fit both leg
// types and connections. Type 11 prints TF.
constexpr const char* kLegTypeNames[] = {"AF", "CA", "CF", "DF", "FM", "HA", "HF", "HM", "IF",   "PI",   "RF", "TF", "VA",
                                         "VM", "disc", "CD", "CI", "CR", "FA", "FC", "FD", "VD", "VI", "VR", "brak", "OBS"};

template <size_t N>
const char* nameOf(const char* const (&table)[N], int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < N ? table[index] : "???";
}

#define out(...) cliPrintf(g_channel, __VA_ARGS__)
// The length is cut to 99, which keeps dashes out of the last byte of the buffer. A negative n
// turns into a huge size_t and is cut to 99 as well.
void dashes(int32_t n)
{
    char line[100];
    copyBoundedText(line, sizeof line, "");
    std::memset(line, '-', static_cast<size_t>(n) < sizeof line - 1 ? static_cast<size_t>(n) : sizeof line - 1);
    out("%s\r\n", line);
}

// A waypoint's identifier field as a text.
struct Ident {
    char text[kWptIdentSize + 1];
};
// The text is returned by value, so several calls within one print each have their own buffer,
// which lives until that print has finished. A shared static buffer would show the same identifier
// in each column.
Ident identOf(const uint8_t* point)
{
    Ident id{};
    copyBoundedText(id.text, sizeof id.text, reinterpret_cast<const char*>(point + kWptIdent), kWptIdentSize);
    return id;
}

// A coordinate as signed whole degrees and minutes ("-0 30.0000" half a degree south or west):
// the sign goes with the text, so that the degrees between 0 and -1 keep it.
struct DegMin {
    char text[24];
};
DegMin degMin(Semicircle value)
{
    // 2^31 semicircles are 180 degrees, so 1073741824 is 90 degrees.
    const double degrees = value * (180.0 / 2147483648.0);
    const double magnitude = std::fabs(degrees);
    // The fraction of a degree is counted in ten-thousandths of a minute, 600000 to the degree,
    // rounded to the nearest. 12.5 degrees gives whole 12 and 300000, printed as "12 30.0000".
    int32_t whole = TruncToInt32(magnitude);
    // Minutes that print as 60.0000 carry into the degrees.
    int32_t tenThousandths = TruncToInt32((magnitude - whole) * 600000.0 + 0.5);
    // For example 12.9999999 degrees rounds to 600000 and becomes "13 0.0000" instead of "12
    // 60.0000".
    if (tenThousandths >= 600000) {
        ++whole;
        tenThousandths -= 600000;
    }
    DegMin d{};
    // The sign is taken from the unrounded value, so a coordinate a hair below zero prints as "-0
    // 0.0000". %04d keeps the leading zeros of the fraction: 5 ten-thousandths are "0.0005".
    std::snprintf(d.text, sizeof d.text, "%s%d %d.%04d", degrees < 0.0 ? "-" : "", whole, tenThousandths / 10000,
                  tenThousandths % 10000);
    return d;
}
void printPositions(const uint8_t* a, const uint8_t* b, const char* end)
{
    out("%s  %s    %s  %s%s", degMin(PointLat(a)).text, degMin(PointLon(a)).text, degMin(PointLat(b)).text,
        degMin(PointLon(b)).text, end);
}

// The count in the header is capped at the size of the legs array, so whatever the header says, an
// index tested against this result stays below the array's end.
int32_t legCount(const NavPlanImage& plan) { return plan.header.legCount < kNavPlanLegs ? plan.header.legCount : kNavPlanLegs; }

// The next token of `rest` as a parameter 0-255: 1 read, 0 none, -1 refused (said so).
int32_t parameter(const char** rest, int32_t& value)
{
    char token[kArgumentBytes];
    if (!copyConsoleToken(rest, " \t\r\n", token, sizeof token)) return 0;
    // strtol reports overflow only through errno and leaves it alone on success, so a value from
    // an earlier call has to be cleared first.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(token, &end, 10);
    // The three tests catch a number too large for a long, a token without digits, and trailing
    // characters as in "12x".
    if (errno != 0 || end == token || *end != '\0') {
        out("Parameter '%s' is not a number\r\n", token);
        return -1;
    }
    if (v < 0 || v > kMaxParameter) {
        out("Parameter '%s' is out of range 0-%d\r\n", token, kMaxParameter);
        return -1;
    }
    // The output is written only here, so on 0 or -1 the caller's variable still holds the default
    // it was given.
    value = static_cast<int32_t>(v);
    return 1;
}

// [start [count]]: the start defaults to the active leg (the first leg when there is none), the
// count to the legs from the start to the end of the plan.
bool range(const char* rest, int32_t& start, int32_t& count)
{
    const NavPlanImage& plan = *g_records.plan;
    start = plan.header.activeLeg >= 0 ? plan.header.activeLeg : 0;
    int32_t got = parameter(&rest, start);
    // The refusal has already been printed, so the caller just returns.
    if (got < 0) return false;
    // With 10 legs, start 7 gives 3 and start 12 gives 0. The comparison comes first so that the
    // count cannot turn negative.
    count = legCount(plan) > start ? legCount(plan) - start : 0;
    // A typed count is not cut to the plan. The listing loops deal with rows past its end.
    got = parameter(&rest, count);
    return got >= 0;
}

void cmdHelp(const char*)
{
    static constexpr const char* kLines[] = {
        "\r\nCommand   Parameters          Description",
        "-------   ----------          -----------",
        "Help                          Get help on commands",
        "Act       Start Count         Path info on active leg",
        "Data      Start Count         Route data",
        "Seq                           Sequence info",
        "State                         Current guidance info",
        "Trans     Leg Count           Transition info",
    };
    for (const char* line : kLines) out("%s\r\n", line);
    out("\r\n");
}

void cmdState(const char*)
{
    const LegSequenceMsg& s = *g_records.sequence;
    out("\r\nActLeg Rev Trans Leg  Turn Bank   OBS   Hold Entry/Valid\r\n");
    dashes(78);
    out("%6d %3d %5s %3d %5s %4d %5d %10s/%d\r\n", s.activeLeg, s.planRevision, nameOf(kStateNames, s.state),
        s.segment, nameOf(kTurnNames, s.turnDirection), s.bank, s.obsCourse, nameOf(kHoldEntryNames, s.holdEntry),
        static_cast<int>(s.holdEntryChosen));
}

void planLine()
{
    // The length is printed as the header holds it, not capped as in legCount, so it can be larger
    // than the number of legs the listing shows.
    const NavPlanHeader& h = g_records.plan->header;
    out("Route Length %d Rev %d Active leg %d\r\n", h.legCount, h.revision, h.activeLeg);
}

void cmdAct(const char* rest)
{
    int32_t start = 0, count = 0;
    if (!range(rest, start, count)) return;
    const NavPlanImage& plan = *g_records.plan;
    planLine();
    out("\r\nLeg Type LegDist   Dist   Crs   Beg Len End Len Flags  To TmDist Trn Mag  From/To\r\n%44s(FlyOver,MAP)%16s(Wpt Type)\r\n", "", "");
    dashes(83);
    for (int32_t i = start; i < start + count; ++i) {
        // One line is printed for each row asked for beyond the plan: "ACT 8 4" on a 10-leg plan
        // lists legs 8 and 9 and then END OF PLAN twice.
        if (i >= legCount(plan)) {
            out("END OF PLAN\r\n");
            continue;
        }
        const NavLeg& l = plan.legs[i];
        // Course and leg length each carry a flag in bit 15, so the number is masked with 0x7FFF.
        // The flag of the length gets its own column, while that of the course is shown only by
        // DATA.
        out("%3d%4s %7.2f %7d  %4d %5s %d %5s  %d  %1d%1d  %6s %4d %d %d %4d %3d/%3d\r\n", i, navguiLegTypeName(l.type),
            static_cast<double>(l.pathLength), l.legDistance, l.course & 0x7FFF, navguiTransitionName(l.entry.kind),
            l.entry.pieceCount, navguiTransitionName(l.exit.kind), l.exit.pieceCount, (l.flags2 >> 8) & 1,
            (l.flags2 >> 2) & 1, identOf(l.to).text, l.legLength & 0x7FFF, l.legLength >> 15,
            static_cast<int>(l.flags & 3u), l.magVar, PointType(l.from), PointType(l.to));
    }
}

void cmdData(const char* rest)
{
    int32_t start = 0, count = 0;
    if (!range(rest, start, count)) return;
    const NavPlanImage& plan = *g_records.plan;
    planLine();
    out("\r\nLeg Type  From    To    Alt1:FL TmDist:Tm Crs:True Rho Theta NavAid Flgs Trn Pth   Mag\r\n");
    dashes(87);
    for (int32_t i = start; i < start + count; ++i) {
        if (i >= legCount(plan)) {
            out("END OF PLAN\r\n");
            continue;
        }
        const NavLeg& l = plan.legs[i];
        // The altitude field is a signed 29-bit value.
        const int32_t altitude = static_cast<int32_t>(l.altitude << 3) >> 3;
        // Bit 29 of the altitude word is a flag printed after the altitude, and the shift pair
        // above drops it from the number. 0x20001388 prints as 5000 with flag 1; 0x1FFFFFFF prints
        // as -1 with flag 0.
        out("%3d%4s  %6s %6s %5d %d    %4d %d    %04d %d %4d %4d %6s %2d%1d%1d   %1d  %1d  %05d\r\n", i,
            navguiLegTypeName(l.type), identOf(l.from).text, identOf(l.to).text, altitude,
            static_cast<int>((l.altitude >> 29) & 1u), l.legLength & 0x7FFF, l.legLength >> 15, l.course & 0x7FFF,
            l.course >> 15, l.dmeDistance, l.radial, identOf(l.navaid).text, static_cast<int>((l.flags2 >> 12) & 1u),
            static_cast<int>((l.flags2 >> 10) & 1u), static_cast<int>((l.flags2 >> 11) & 1u),
            static_cast<int>(l.flags & 3u), l.steeringMode, l.magVar);
    }
}

void printTransition(const char* title, const LegTransition& t, int32_t pieces)
{
    // Course and turn in the summary line come from the first segment whatever pieceCount is, so
    // with a count of 0 they describe an entry that is not in use.
    const PathSegment& p0 = t.pieces[0];
    out("%s:%5s %d MainGuid:%d Bank:%d Crs:%d Turn:%s\r\n", title, navguiTransitionName(t.kind), t.pieceCount,
        t.guidanceFlag, t.bank, p0.endCourse, navguiTurnName(static_cast<int32_t>(p0.turnFlags & 3u)));
    out("\r\nLeg  Crs  Turn  TrkCh FlyOver Radius  InitDist  Dist / From To ArcCtr\r\n");
    dashes(78);
    // The caller keeps `pieces` within kTransitionPieces. It may exceed t.pieceCount, in which
    // case unused entries are printed too.
    for (int32_t k = 0; k < pieces; ++k) {
        const PathSegment& s = t.pieces[k];
        out("%3s %4d %5s   %4d      %d   %5.2f      %4d %5.2f\r\n", navguiLegTypeName(s.connection), s.endCourse,
            navguiTurnName(static_cast<int32_t>(s.turnFlags & 3u)), s.turnAngle, s.builtFlags,
            static_cast<double>(s.radius), s.anticipation, static_cast<double>(s.length));
        // The line is left open here so that the arc centre printed next ends it.
        printPositions(s.startPoint, s.endPoint, "    ");
        out("%s  %s\r\n", degMin(PointLat(s.centre)).text, degMin(PointLon(s.centre)).text);
    }
}

void cmdTrans(const char* rest)
{
    const NavPlanImage& plan = *g_records.plan;
    int32_t leg = plan.header.activeLeg;
    // -1 stands for "no count typed", which a parsed parameter can never be.
    int32_t count = -1;
    const int32_t gotLeg = parameter(&rest, leg);
    if (gotLeg < 0 || parameter(&rest, count) < 0) return;
    // Only the default can be negative here, since a typed leg is at least 0. Without this test -1
    // would index in front of the legs.
    if (gotLeg == 0 && leg < 0) {
        out("No Active Leg\r\n");
        return;
    }
    if (leg >= legCount(plan)) {
        out("END OF PLAN\r\n");
        return;
    }
    const NavLeg& l = plan.legs[leg];
    const auto pieces = [&](const LegTransition& t) {
        const int32_t own = t.pieceCount < kTransitionPieces ? t.pieceCount : static_cast<int32_t>(kTransitionPieces);
        // A typed count replaces the transition's own if it fits the array, and 0 then prints the
        // headings alone. A larger one falls back to the transition's own count, itself capped.
        return count >= 0 && count <= static_cast<int32_t>(kTransitionPieces) ? count : own;
    };
    out("(%d)%s Leg: Dist:%7.2f\r\n\r\n", leg, navguiLegTypeName(l.type), static_cast<double>(l.pathLength));
    printTransition("BegTrans", l.entry, pieces(l.entry));
    out("\r\n");
    printTransition("EndTrans", l.exit, pieces(l.exit));
}

void printCheckLine(const char* title, int32_t kind, const NavguiCheckLine& c)
{
    const SequenceLine& s = c.line;
    out("%s\r\n%4d   %4d   %3d %8d %7.3f %7.3f %7.3f %7.5f %d\r\n", title, kind, s.nextCourse, s.acute, s.side,
        static_cast<double>(s.intercept), static_cast<double>(s.alpha), static_cast<double>(s.slope),
        static_cast<double>(s.longitude), c.direction);
    out("    ");
    printPositions(s.from, s.to, "\r\n");
}

void cmdSeq(const char* rest)
{
    // Without a parameter the checks of the state being flown are shown.
    int32_t state = g_records.sequence->state;
    if (parameter(&rest, state) < 0) return;
    const NavguiSequenceCheck* checks = g_records.checks;
    if (state == SEQ_STATE_MAIN) {
        // Entry 0 has one kind for both lines, so c.kind is printed twice.
        const NavguiSequenceCheck& c = checks[0];
        out("Main Guidance\r\nType Acute        From                        To \r\n");
        dashes(78);
        out("Perpendicular\r\n%4d %5d  ", c.kind, c.second.line.acute);
        printPositions(c.second.line.from, c.second.line.to, "\r\n");
        out("Bisector     \r\n%4d %5d  ", c.kind, c.first.line.acute);
        printPositions(c.first.line.from, c.first.line.to, "\r\n");
        return;
    }
    // A parameter may be as high as 255, so unknown states have to be turned away before one
    // selects a block of checks.
    if (state != SEQ_STATE_BEGIN && state != SEQ_STATE_END) {
        out("No sequencing state %d\r\n", state);
        return;
    }
    // The entry checks start at 1 and the exit checks at 6. The last row of END, i = 4, reads
    // entry 10, the last of the 11.
    const int32_t first = state == SEQ_STATE_BEGIN ? 1 : 6;
    for (int32_t i = 0; i < 5; ++i) {
        const NavguiSequenceCheck& c = checks[first + i];
        out("\r\n\r\n(%d) %s Guidance\r\nType CrsToNext Acute LessThan IneqConst Phi Slope DestLon Turn\r\n    From                        To \r\n",
            i, state == SEQ_STATE_BEGIN ? "Begin" : "End");
        dashes(78);
        printCheckLine("Perpendicular", c.kind, c.second);
        printCheckLine("\r\nBisector", c.kind, c.first);
    }
}

using CommandHandler = void (*)(const char* rest);
struct NavCommand {
    char name[kCommandNameBytes];
    CommandHandler handler;
};
// Names are matched whole, ignoring case: "act" works and "AC" does not. A new command also needs
// its line in cmdHelp, whose text is not built from this table.
constexpr NavCommand kCommands[] = {
    {"ACT", cmdAct}, {"DATA", cmdData}, {"HELP", cmdHelp}, {"SEQ", cmdSeq}, {"STATE", cmdState}, {"TRANS", cmdTrans},
};

}  // namespace

std::mutex& navguiConsoleLock() { return g_lock; }

void navguiNavCommandInit(const NavguiConsoleRecords& records)
{
    // The mutex is not taken here: the caller already holds it, and locking a std::mutex twice on
    // one thread is undefined and may hang.
    g_records = records;
    int status = 0;
    g_channel = cliRegister([](int, char* line) { navguiNavDispatch(line); return 0; }, "NAV",
                            "Nav Guidance & Path Def", &status);
}

void navguiNavDispatch(char* line)
{
    char* rest = nullptr;
    // Token and rest point into the caller's line, so the line must outlive the handler.
    char* token = cutConsoleToken(line, kConsoleSeparators, &rest);
    if (!token) {
        out("No Command\r\n");
        return;
    }
    for (const NavCommand& c : kCommands) {
        if (strcasecmp(c.name, token) != 0) continue;
        // Taken before g_records is looked at, because the guidance fills it under the same lock,
        // and held until the handler has returned. Unknown commands and empty lines are answered
        // without it.
        std::lock_guard<std::mutex> lock(g_lock);
        if (g_records.plan == nullptr || g_records.checks == nullptr || g_records.sequence == nullptr) {
            out("Guidance not started\r\n");
            return;
        }
        c.handler(rest);
        return;
    }
    out("\r\nCommand '%s' is not recognized - enter 'HELP' for help\r\n", token);
}

const char* navguiTransitionName(int32_t kind) { return nameOf(kTransitionNames, kind); }
const char* navguiTurnName(int32_t direction) { return nameOf(kTurnNames, direction); }
const char* navguiLegTypeName(int32_t type) { return nameOf(kLegTypeNames, type); }
