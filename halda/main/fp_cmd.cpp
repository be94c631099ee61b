// The "FP" console command (see fp_cmd.h). The unit's console library finds no command on the
// host, so the command tokenises its lines and looks its sub-commands up itself; what it prints
// goes through cliPrintf on its channel. State: the channel and the row array of LIST, both used
// by the one console thread.
#include "fp_cmd.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "bounded_text.h"
#include "bsp.h"
#include "console_token.h"
#include "fp.h"
#include "fp_disp.h"
#include "fp_lib.h"
#include "numutil.h"
#include "rollsteer.h"

namespace {

// Carriage return and line feed are included so that an argument at the end of a line does not
// keep its line end, which parseInt and the value check of FpCmdRoll would refuse as trailing
// characters. The command word itself is cut with kConsoleSeparators.
constexpr const char* kArgumentSeparators = " \t\r\n";
constexpr const char* kRebootNow = "Reboot now\r\n\r\n";
constexpr const char* kNotWritten = "The active plan file could not be written.\r\n";
constexpr const char* kBadFlight = "Bad flight plan. Select from ACT, MOD, REM, LIBxx, and FLIGHTS.\r\n";
constexpr const char* kBadNavFlight = "Bad flight plan. Select from ACT, MOD, REM, and LIBxx.\r\n";
constexpr size_t kTokenBytes = 24;
// 180 degrees are 2^31 semicircles and 180 x 60 x 1000 = 10,800,000 thousandths of a minute. The
// exact quotient is about 198.841078, so this constant is rounded up and a division by it comes
// out a hair low.
constexpr double kSemicirclesPerMilliMinute = 198.84108;   // 2^31 / (180 x 60,000)

// Set from the result of cliRegister and loaded anew by each print; until registration, output
// goes to channel 0.
std::atomic<int> g_channel{0};
// Filled by GetFpLegList on each LIST. Rows past the count it returned may be left over from an
// earlier list, so readers must stop at that count.
DisplayLeg g_rows[kFpLegRows];

// A call with one argument goes to the plain-text overload below, because a non-template wins over
// a template with an empty pack. With more arguments the first is a format, and nothing here
// checks it against the types, hence the casts at the call sites.
template <typename... Args>
void print(const char* format, Args... args)
{
    cliPrintf(g_channel.load(), format, args...);
}
// A plain text is printed as it stands (never taken as a format).
void print(const char* text)
{
    cliPrintf(g_channel.load(), "%s", text);
}

// Indexed by the leg's format number, so the order must follow those numbers. The fixed size
// rejects surplus names at compile time, but a missing one would leave a null pointer at the end
// that formatName would hand to a %s.
constexpr const char* kFormatNames[kPlanLegFormats] = {
    "empty", "orgn", "dest", "alt", "wpt", "prleg", "dpart", "arivl", "aprch",
    "airwy", "dirct", "crsto", "crsfr", "obs", "hold", "disco", "vtf",
};
// Indexed by the navigation leg type, under the same rule: a new type needs its name at the
// matching position.
constexpr const char* kTypeNames[kNavLegTypes] = {
    "AF", "CA", "CF", "DF", "FM", "HA", "HF", "HM", "IF", "PI", "RF", "TF", "VA",
    "VM", "ds", "CD", "CI", "CR", "FA", "FC", "FD", "VD", "VI", "VR", "bk", "Ob",
};
// The size comes from the list itself, and phaseName takes its limit from it, so a phase added at
// the end needs no other change here.
constexpr const char* kPhaseNames[] = {"NpD", "DP", "Enr", "Arv", "ImA", "InA", "MsA", "Apr", "VTF", "Fnl"};

const char* formatName(uint8_t f) { return f < kPlanLegFormats ? kFormatNames[f] : "???"; }
const char* typeName(int32_t t) { return t >= 0 && t < kNavLegTypes ? kTypeNames[t] : "???"; }
const char* phaseName(int32_t p)
{
    return p >= 0 && p < static_cast<int32_t>(std::size(kPhaseNames)) ? kPhaseNames[p] : "???";
}

// The next whitespace-separated token of *cursor into out; false when there is none.
bool nextToken(const char** cursor, char (&out)[kTokenBytes])
{
    return copyConsoleToken(cursor, kArgumentSeparators, out, sizeof out);
}

// A whole decimal token within [low, high].
bool parseInt(const char* token, long low, long high, long* value)
{
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise make a good number fail.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(token, &end, 10);
    // end == token catches text without digits and *end catches a tail, so "12a" is refused rather
    // than read as 12. On failure *value is left as it was.
    if (errno != 0 || end == token || *end != '\0' || v < low || v > high) return false;
    *value = v;
    return true;
}

// A flight name: ACT, MOD, REM, SCR, LIB<n> (n 0-49; LIB alone is 0 where `libNeedsNumber` is
// false) and, where allowed, FLIGHTS (returned as kNone). False for anything else.
bool parseFlight(const char* name, bool allowFlights, uint8_t* flight)
{
    struct Named {
        const char* prefix;
        uint8_t id;
    };
    // Three letters are compared, without regard to case, so "act" and "ACTIVE" both select ACT.
    constexpr Named kNames[] = {{"ACT", FLIGHT_ACT}, {"MOD", FLIGHT_MOD}, {"REM", FLIGHT_REM}, {"SCR", FLIGHT_SCR}};
    for (const Named& n : kNames) {
        if (strncasecmp(name, n.prefix, 3) == 0) {
            *flight = n.id;
            return true;
        }
    }
    if (strncasecmp(name, "LIB", 3) == 0) {
        long slot = 0;
        // The prefix matched, so name[3] is at worst the terminator. "LIB" alone keeps slot 0 for
        // each caller, "LIB7" gives FLIGHT_LIB + 7, and "LIBx" or a slot past the last one is
        // refused.
        if (name[3] != '\0' && !parseInt(name + 3, 0, kLibrarySlots - 1, &slot)) return false;
        *flight = static_cast<uint8_t>(FLIGHT_LIB + slot);
        return true;
    }
    // kNone stands for the whole catalogue, so a caller that passes allowFlights must test for it
    // before using the result as a flight.
    if (allowFlights && strncasecmp(name, "FLI", 3) == 0) {
        *flight = kNone;
        return true;
    }
    return false;
}

// A flag argument: "N" (either case) is 0, any other character 1.
int32_t flagOf(const char* token) { return (token[0] == 'N' || token[0] == 'n') ? 0 : 1; }

void printFreeLibrary()
{
    // One entry for each library slot, so the array has room even when the whole library is free.
    uint8_t slots[kLibrarySlots];
    const uint8_t n = LibraryFreeSlots(slots);
    for (uint8_t i = 0; i < n; ++i) print("%3d ", static_cast<int>(slots[i]));
    print("\r\n");
}

void listFlights()
{
    CatalogEntry rows[kCatalogRows];
    uint8_t count = 0;
    GetFpCatalog(rows, &count, 0);
    for (uint8_t i = 0; i < count; ++i)
        print("%d %d  %s %s\r\n", static_cast<int>(rows[i].flight), static_cast<int>(rows[i].kind), rows[i].title,
              rows[i].comment);
    printFreeLibrary();
}

// The flight stays locked from GetFlight to ReleaseFlight, so the links printed belong to one
// state of the plan. An early return added between the two would leave it locked.
void listLinks(uint8_t flight)
{
    FlightRecord* f = GetFlight(flight);
    if (!f) return;
    const PlanBody& p = *f->planRecord;
    const NavBuffer& b = CurrentNav(f);
    print("Leg <   >   ^   Lnk Type  Leg <   >   ^   Lnk Type  Leg <   >   ^   Lnk Type\r\n"
          "------------------------- ------------------------- -------------------------\r\n");
    // Walks the slots by number, not in plan order, and includes empty ones, so legs that no link
    // reaches show up too. A link that is kNone prints as 255.
    for (int32_t i = 0; i < kPlanLegs; ++i) {
        print("%-3d %-3d %-3d %-3d %-3d %5s", static_cast<int>(i), static_cast<int>(p.prev[i]), static_cast<int>(p.next[i]),
              static_cast<int>(p.parent[i]), static_cast<int>(b.uiToNav[i]), formatName(p.legs[i].format));
        // Three slots share a line: 0 and 1 are followed by a bar, 2 by the line end.
        print("%s", (i % 3 == 2) ? "\r\n" : "|");
    }
    print("\r\n");
    ReleaseFlight(f);
}

char yesNo(int32_t v) { return v ? 'Y' : 'N'; }

// GetFpLegList puts the rows into g_rows, and the printing then works from that array. Each leg
// takes two output lines, matching the two heading lines, so a column added to one format needs
// its heading in the same place.
void listLegs(uint8_t flight, uint8_t cursor, int32_t expand, int32_t directRow)
{
    uint8_t count = 0;
    uint8_t revision = 0;
    const uint8_t index = GetFpLegList(flight, g_rows, &count, &revision, cursor, expand, directRow, 1, 1);
    print("Flight %d UI Legs:\r\n", static_cast<int>(flight));
    print("  length = %d   index = %d   rev = %d\r\n", static_cast<int>(count), static_cast<int>(index),
          static_cast<int>(revision));
    print("\r\n>Leg Frmt Fix1       Fix2   Fix3   Dist   WptKey  Leng   Cumltv  ETE    Total\r\n"
          " Ang1 Ang2 True  Altd  Turn  Pilot Prcdr Insrt Airwy Aprch Link  Activ Direct\r\n"
          " -----------------------------------------------------------------------------\r\n");
    static constexpr char kTurns[] = "-LR";
    static constexpr char kMarks[] = "-IFMH";
    for (uint8_t i = 0; i < count && i < kFpLegRows; ++i) {
        const DisplayLeg& r = g_rows[i];
        // The precisions in the string fields cut long fixes to the column width, which keeps the
        // numbers after them aligned.
        print(">%-3d %-4s %-10.10s %-6.6s %-6.6s %-6d %07X %-6d %-7d %06d %06d\r\n", static_cast<int>(r.leg),
              DisplayLegKindName(r.kind), r.fix1, r.fix2, r.fix3, static_cast<int>(r.dist),
              static_cast<unsigned>(r.key), static_cast<int>(r.length), static_cast<int>(r.cumulative),
              static_cast<int>(r.ete), static_cast<int>(r.total));
        // The turn and approach values index short strings, so each is checked against its string
        // first; a value outside prints as a question mark.
        const char turn = r.turn >= 0 && r.turn <= 2 ? kTurns[r.turn] : '?';
        const char mark = r.approach >= 0 && r.approach <= 4 ? kMarks[r.approach] : '?';
        print(" %04d %04d %c     %-5d %c     %c     %c     %c     %c     %c     %c     %c     %c\r\n",
              static_cast<int>(r.angle1), static_cast<int>(r.angle2), yesNo(r.trueCourse), static_cast<int>(r.altitude),
              turn, yesNo(r.pilot), yesNo(r.procedure), yesNo(r.insert), yesNo(r.airway), mark, yesNo(r.link),
              yesNo(r.active), yesNo(r.direct));
    }
}

void cmdList(char* rest)
{
    const char* cursor = rest;
    char name[kTokenBytes] = {};
    uint8_t flight = 0;
    if (!nextToken(&cursor, name) || !parseFlight(name, true, &flight)) {
        print("%s", kBadFlight);
        return;
    }
    if (flight == kNone) {
        listFlights();
        return;
    }
    // kNone, also the highest number accepted below, is passed on when no leg number is given.
    // That bound makes the later cast to uint8_t lossless.
    long legCursor = kNone;
    int32_t flags[3] = {1, 1, 0};   // expand, direct-row, link table
    char token[kTokenBytes];
    // A missing token keeps the default, while a token that is present but bad ends the command.
    if (nextToken(&cursor, token) && !parseInt(token, 0, kNone, &legCursor)) {
        print("Bad leg number %s (0-255).\r\n", token);
        return;
    }
    // Flags go by position and the first missing one ends the loop, leaving the rest at their
    // defaults. "LIST ACT 3 N" gives 0, 1, 0; the link table needs both flags before it, as in
    // "LIST ACT 255 Y Y Y".
    for (int32_t& flag : flags) {
        if (!nextToken(&cursor, token)) break;
        flag = flagOf(token);
    }
    // The link table shows the whole plan and ignores the leg number and the first two flags.
    if (flags[2]) listLinks(flight);
    else listLegs(flight, static_cast<uint8_t>(legCursor), flags[0], flags[1]);
}

// Degrees and thousandths of minutes of a position in semicircles.
void printPosition(Semicircle value, char positive, char negative, int width)
{
    // Rounded to the nearest thousandth of a minute: a truncation would print 47.5 degrees as
    // 47'29999 (the semicircle value lies a hair below the exact quotient).
    const double magnitude = std::fabs(static_cast<double>(value)) / kSemicirclesPerMilliMinute;
    // Rounding comes before the split into degrees and minutes, so a value just under a full
    // degree carries over instead of printing 60000. For 47.5 degrees the quotient is about
    // 2,849,999.98, which rounds to 2,850,000 and splits into 47 and 30000.
    const int32_t milli = TruncToInt32(std::round(magnitude));
    // The sign is carried by the letter alone, as the number was made from the magnitude; zero
    // gets the positive letter.
    print(width == 2 ? "%2d'%05d%c " : "%3d'%05d%c ", static_cast<int>(milli / 60000), static_cast<int>(milli % 60000),
          value < 0 ? negative : positive);
}

void cmdNav(char* rest)
{
    const char* cursor = rest;
    char name[kTokenBytes] = {};
    uint8_t flight = 0;
    if (!nextToken(&cursor, name) || !parseFlight(name, false, &flight)) {
        print("%s", kBadNavFlight);
        return;
    }
    // The lock is held until the table is printed, because img and h refer into the flight's own
    // buffer and are not copies.
    FlightRecord* f = GetFlight(flight);
    if (!f) {
        print("%s", kBadNavFlight);
        return;
    }
    const NavPlanImage& img = CurrentNav(f).image;
    const NavPlanHeader& h = img.header;
    print("Flight %d navigation:\r\n", static_cast<int>(flight));
    print("  Revision = %d   Length = %d   ActiveLeg = %d\r\n", static_cast<int>(h.revision), static_cast<int>(h.legCount),
          static_cast<int>(h.activeLeg));
    print("  ApprType = %d   FAWPLeg = %d   MAWPLeg = %d\r\n", static_cast<int>(h.approachType),
          static_cast<int>(h.finalApproachLeg), static_cast<int>(h.missedApproachLeg));
    print("\r\nFrom  Lat       Lon        To    Lat       Lon        T MagV LegDst Tp Mod Flag Mod2\r\n"
          "------------------------------------------------------------------------------------\r\n");
    // The second bound keeps the loop inside the leg array whatever the header's count says.
    for (int32_t i = 0; i < h.legCount && i < kNavPlanLegs; ++i) {
        const NavLeg& L = img.legs[i];
        for (const uint8_t* field : {L.from, L.to}) {
            WaypointRef w;
            // The leg stores its fixes as raw bytes; copying them into a WaypointRef avoids
            // reading through a pointer that may be misaligned.
            std::memcpy(&w, field, sizeof w);
            // Six characters and a terminator; the identifier in the fix is read up to six
            // characters, so it need not be terminated itself.
            char ident[7];
            copyBoundedText(ident, sizeof ident, w.ident, 6);
            print("%-6s", ident);
            printPosition(w.lat, 'N', 'S', 2);
            printPosition(w.lon, 'E', 'W', 3);
        }
        // The mask keeps the low 16 bits, so the flags fit their four hex digits.
        print("%c %-+4d %-6.1f %-2s %-3s %04X %-3s\r\n", yesNo((L.flags2 & (1u << 14)) != 0), static_cast<int>(L.magVar),
              static_cast<double>(L.pathLength), typeName(L.type), phaseName(L.secondPhase),
              static_cast<unsigned>(L.flags & 0xFFFFu), phaseName(L.phase));
    }
    ReleaseFlight(f);
}

void cmdPtk(char* rest)
{
    const char* cursor = rest;
    char token[kTokenBytes];
    long offset = 0;
    // The limits are those of int8_t, so the cast for SetPtkOffset cannot change the number.
    if (!nextToken(&cursor, token) || !parseInt(token, -128, 127, &offset)) {
        print("Bad offset, give a number of nm from -128 to 127.\r\n");
        return;
    }
    // Zero is the request to cancel, so it does not reach SetPtkOffset.
    if (offset == 0) {
        CancelPtkActive();
        // This message and the two below print the offset read back from GetPtkOffset, not the
        // number typed, so a refused request shows what is in force.
        print("PTK mode deactivated, offset = %dnm.\r\n", static_cast<int>(GetPtkOffset()));
        return;
    }
    if (SetPtkOffset(static_cast<int8_t>(offset)))
        print("PTK mode activated, offset = %dnm.\r\n", static_cast<int>(GetPtkOffset()));
    else
        print("Unable to activate PTK mode, offset = %dnm.\r\n", static_cast<int>(GetPtkOffset()));
}

void FpCmdRoll(char* rest)
{
    const char* cursor = rest;
    char name[kTokenBytes] = {};
    char valueText[kTokenBytes] = {};
    nextToken(&cursor, name);
    const RollSteeringEntry* e = RollSteeringFind(name);
    if (!e) {
        print("Bad roll steering parameter, %s\r\n", name);
        return;
    }
    errno = 0;
    char* end = nullptr;
    // When there is no value, strtod is not called and end stays null; the test of have must
    // therefore come first in the condition below, before *end is read.
    const bool have = nextToken(&cursor, valueText);
    const double value = have ? std::strtod(valueText, &end) : 0.0;
    // strtod accepts "inf" and "nan" as numbers, so isfinite is needed to keep them out of the
    // guidance parameters.
    if (!have || errno != 0 || end == valueText || *end != '\0' || !std::isfinite(value)) {
        print("Bad roll steering value, %s\r\n", valueText);
        return;
    }
    RollSteeringSet(name, value);
    // Fetched after the set, so the line printed shows the stored parameter. The entry's value is
    // a pointer to member that selects the field.
    const RollSteeringParams params = RollSteeringGet();
    print("%s = %f\r\n", e->longName, params.*(e->value));
}

// The help texts; each of the first three is ended with a line end of its own so that the
// next one starts on a new line.
constexpr const char* kHelpTexts[] = {
    "\r\nCommand     Parameters             Description\r\n-------     ----------             -----------\r\n"
    "Help                               Get help on commands\r\nList        <flight>               Display FP leg list",
    "Nav         <flight>               Display navigation leg summaries\r\nPtk         <offset>               "
    "Set/Clear Parallel offset path",
    "ActToMod                           Copies the active plan to the modified\r\nExecMod                 "
    "           Executes the modified plan",
    "FreeList                           Display a list of free legs in modified\r\nRoll        <parameter> "
    "<value>    Adjust a roll steering parameter",
};

void cmdHelp(char*)
{
    for (const char* text : kHelpTexts) print("%s\r\n", text);
}

void cmdActToMod(char*) { ActToMod(); }
void cmdExecMod(char*)
{
    if (ExecMod() == kExecModNotSaved) print("%s", kNotWritten);
}

void cmdFreeList(char*)
{
    FlightRecord* m = GetFlight(FLIGHT_MOD);
    if (!m) return;
    // The free-leg list is read under the lock, and the second bound keeps a bad count from
    // running past the slots.
    for (uint8_t i = 0; i < m->freeCount && i < kPlanLegs; ++i) print("%3d ", static_cast<int>(m->freeLegs[i]));
    ReleaseFlight(m);
    print("\r\n");
}

// Writes a damaged copy of the active plan as the active plan file. The plan flown stays intact:
// only the next power-on's load sees the damage (and must refuse it). The damaged file counts as
// the plan's save, so a save still waiting at power-off (a direct-to's) does not undo it.
void writeDamagedActive(bool (*damage)(WorkingPlan& copy))
{
    // Tested before the lock is taken, so this refusal has nothing to release.
    if (!FpSaveEnabled.load()) {
        print("Plan files are not being written.\r\n");
        return;
    }
    // Held across both the copy and the file write, so the plan cannot change between them.
    FlightRecord* a = GetFlight(FLIGHT_ACT);
    if (!a) return;
    // Static, so the whole plan record does not go on the console thread's stack. It is shared
    // between calls, which is sound as long as commands run one at a time; the memcpy overwrites
    // it completely.
    static WorkingPlan copy;
    std::memcpy(&copy, &WorkingPlanRecord(FLIGHT_ACT), sizeof copy);
    const bool damaged = damage(copy);
    // When damage returns false the write is skipped and the existing file stays as it is.
    const bool written = damaged && SaveActiveFpRecord(copy) == kFpFileWritten;
    ReleaseFlight(a);
    if (!damaged) print("Nothing to damage in the active plan.\r\n");
    else print("%s", written ? kRebootNow : kNotWritten);
}

void cmdCorruptDirectProc(char*)
{
    // The lambda must not capture anything, or it would no longer convert to the plain function
    // pointer that writeDamagedActive takes.
    writeDamagedActive([](WorkingPlan& w) {
        const uint8_t target = w.body.next[SLOT_DIRECT];
        // Without a direct-to target the link can be kNone, which is no index into legs; returning
        // false then reports that there was nothing to damage.
        if (target >= kPlanLegs) return false;
        uint8_t* leg = reinterpret_cast<uint8_t*>(&w.body.legs[target]);
        writeLe16(leg + 2, 100);
        return true;
    });
}

void cmdCorruptArrival(char*)
{
    writeDamagedActive([](WorkingPlan& w) {
        w.body.legs[SLOT_ARRIVAL].ident[0] = '1';
        return true;
    });
}

void cmdCorruptLink(char*)
{
    writeDamagedActive([](WorkingPlan& w) {
        // Changes the copy's forward link alone; the prev link of the leg that followed the origin
        // is left as it was.
        w.body.next[SLOT_ORIGIN] = 200;
        return true;
    });
}

using Handler = void (*)(char* rest);
// A handler gets the line after the command word, still uncut, and takes its own arguments from
// it.
struct FpCommand {
    const char* name;
    Handler handler;
};
// In alphabetical order, as the console's lookup expects.
constexpr FpCommand FpCommandTable[] = {
    {"ACTTOMOD", cmdActToMod},
    {"CORRUPTDIRECTPROC", cmdCorruptDirectProc},
    {"CORRUPTFPARRIVAL", cmdCorruptArrival},
    {"CORRUPTFPLINK", cmdCorruptLink},
    {"EXECMOD", cmdExecMod},
    {"FREELIST", cmdFreeList},
    {"HELP", cmdHelp},
    {"LIST", cmdList},
    {"NAV", cmdNav},
    {"PTK", cmdPtk},
    {"ROLL", FpCmdRoll},
};

}  // namespace

void FpRegisterConsole()
{
    int status = 0;
    // Whatever the command does, the console is told 0; failures are reported as printed text.
    g_channel = cliRegister([](int, char* line) { FpConsoleCommand(line); return 0; }, "FP", "Flight Plan Manager",
                            &status);
}

void FpConsoleCommand(char* line)
{
    char* rest = nullptr;
    // Cuts the line in place, so the caller must pass writable text and not a string literal.
    char* token = cutConsoleToken(line, kConsoleSeparators, &rest);
    if (!token) {
        print("No Command\r\n");
        return;
    }
    // Names are compared whole and without regard to case, so "list" works but "LIS" does not.
    // HELP and ROLL use no flight, so they are let through before the plans are loaded; another
    // command of that kind would need adding to the test below.
    for (const FpCommand& c : FpCommandTable) {
        if (strcasecmp(c.name, token) == 0) {
            // Before the plan files are loaded the flights stay locked: a command would wait for
            // them and hold up the console.
            if (!FpStarted() && c.handler != cmdHelp && c.handler != FpCmdRoll) {
                print("Flight plans are not loaded yet.\r\n");
                return;
            }
            c.handler(rest);
            return;
        }
    }
    // The unknown word can be as long as the line, so at most 23 characters of it are echoed.
    char shown[kTokenBytes];
    copyBoundedText(shown, sizeof shown, token);
    print("\r\nCommand '%s' is not recognized - enter 'HELP' for help\r\n", shown);
}
