// Procedure lists and selections over tests/data/navdb/procedures.json (airport KPRC): the list
// builders, selection records and their search, display names, soft-key paging, damaged records
// and out-of-range positions, the page's selection lines, and the sample database's procedures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ctx_ids.h"
#include "db_unpk.h"
#include "geo.h"
#include "display_fixture.h"
#include "proc.h"
#include "proc_test_image.h"

namespace {

// Approaches have a display name apart from the identifier field, which holds code bytes for them.
// A position without an entry gives "-", so that a comparison fails with a readable text and not
// on a null pointer.
std::string procedureName(uint8_t kind, uint8_t position)
{
    const ProcListEntry* e = ProcListProcedure(kind, position);
    if (!e) return "-";
    return kind == PROC_APPROACH ? e->approachName : e->identifier;
}

// The count takes no kind: departures, arrivals and approaches share the lists, and the count
// describes the one built last. Call this right after the builder of the same kind, before another
// one replaces the list.
std::vector<std::string> procedureNames(uint8_t kind)
{
    std::vector<std::string> out;
    for (uint8_t i = 0; i < ProcProcedureCount(); ++i) out.push_back(procedureName(kind, i));
    return out;
}

// Unlike procedureName this does not test for a null entry, so it relies on each position below
// the count having one. An arrival for all runways may have an empty list, and then the result is
// empty too.
std::vector<std::string> runwayNames(uint8_t kind)
{
    std::vector<std::string> out;
    for (uint8_t i = 0; i < ProcRunwayCount(); ++i) out.push_back(ProcListRunway(kind, i)->runway);
    return out;
}

std::vector<std::string> transitionNames(uint8_t kind)
{
    std::vector<std::string> out;
    for (uint8_t i = 0; i < ProcTransitionCount(); ++i) out.push_back(ProcListTransition(kind, i)->transitionName);
    return out;
}

using Names = std::vector<std::string>;

std::string procName(const ProcData& d)
{
    char text[64] = {};
    GetProcName(d, text, sizeof text);
    return text;
}

// Byte 0 of the code holds the type in its low four bits, DME as 0x10, the T mark as 0x20 and the
// runway side in its top two bits (1 L, 2 R, 3 C). Byte 1 is the runway number, byte 2 a letter
// and byte 3 the GPS bits. So 0x09 | (2 << 6) with 27 reads "ILS 27R". Options 1 to 4 take the
// ILS, localizer, VOR and NDB families, while option 0 turns down an ILS, VOR or RNAV without the
// 0x20 bit in byte 3.
TEST(ApproachTypeName, ShortAndLongForms)
{
    struct Case {
        const char* name;
        uint8_t option;
        uint8_t code[4];
        uint8_t result;
        // The short form has room for 16 characters and loses what comes after: "NDB DME(GPS) 04
        // T" drops its T. The long form leaves out the runway, returns it separately and so keeps
        // the T.
        const char* text;
        const char* longText;
        const char* runway;
    } cases[] = {
        {"NDB DME GPS runway 04 with the T mark, cut to 16", 0, {0x03 | 0x10 | 0x20, 4, 0, 0x20}, 1, "NDB DME(GPS) 04 ",
         "NDB DME(GPS) T", "04"},
        {"ILS 27R under the ILS option", 1, {0x09 | (2 << 6), 27, 0, 0}, 1, "ILS 27R", "ILS", "27R"},
        {"ILS without GPS under option 0", 0, {0x09 | (2 << 6), 27, 0, 0}, 0, "", "", ""},
        {"ILS with GPS under option 0", 0, {0x09 | (2 << 6), 27, 0, 0x20}, 1, "ILS(GPS) 27R", "ILS(GPS)", "27R"},
        {"ILS has no DME form", 1, {0x09 | 0x10, 9, 0, 0}, 1, "ILS 09", "ILS", "09"},
        {"runway 9 left", 0, {0x07 | (1 << 6), 9, 0, 0x20}, 1, "LOC(GPS) 09L", "LOC(GPS)", "09L"},
        {"VOR-A under the VOR option", 3, {0x04, 0, 'A', 0}, 1, "VOR-A", "VOR-A", ""},
        {"VOR-A under option 0", 0, {0x04, 0, 'A', 0}, 0, "", "", ""},
        {"letter after a runway", 0, {0x07, 16, 'Y', 0x20}, 1, "LOC(GPS) 16Y", "LOC(GPS)Y", "16"},
        {"LOC BC DME GPS cut to 16", 2, {0x08 | 0x10 | (3 << 6), 27, 0, 0x20}, 1, "LOC BC DME(GPS) ", "LOC BC DME(GPS)",
         "27C"},
        {"NDB under the NDB option", 4, {0x03, 27, 0, 0}, 1, "NDB 27", "NDB", "27"},
        {"NDB under the VOR option", 3, {0x03, 27, 0, 0}, 0, "", "", ""},
        {"SDF DME under the localizer option", 2, {0x05 | 0x10, 12, 0, 0}, 1, "SDF DME 12", "SDF DME", "12"},
        {"LDA GPS under option 0", 0, {0x06, 30, 0, 0x20}, 1, "LDA(GPS) 30", "LDA(GPS)", "30"},
        {"RNAV with GPS", 0, {0x00, 34, 0, 0x20}, 1, "RNAV(GPS) 34", "RNAV(GPS)", "34"},
        {"RNAV without GPS", 0, {0x00, 34, 0, 0}, 0, "", "", ""},
        {"RNAV under another option", 1, {0x00, 34, 0, 0x20}, 0, "", "", ""},
        {"GPS type: GPS", 0, {0x01, 16, 0, 0x20}, 1, "GPS 16", "GPS", "16"},
        {"GPS type: FMS", 0, {0x01, 16, 0, 0x60}, 1, "FMS(GPS) 16", "FMS(GPS)", "16"},
        {"GPS type: RNAV", 0, {0x01, 16, 0, 0xE0}, 1, "RNAV(GPS) 16", "RNAV(GPS)", "16"},
        {"GPS type without a type part", 0, {0x01, 16, 0, 0}, 1, " 16", "", "16"},
        {"FMS type", 0, {0x02, 0, 'B', 0x40}, 1, "FMS(GPS)-B", "FMS(GPS)-B", ""},
        {"FMS type without its bit", 0, {0x02, 0, 'B', 0x20}, 0, "", "", ""},
        {"type 10", 0, {0x0A, 16, 0, 0x20}, 0, "", "", ""},
        {"code 0", 0, {0, 0, 0, 0}, 0, "", "", ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so that the refused cases prove the call writes an empty text and
        // does not just leave the buffer alone.
        char text[kProcTypeNameSize] = "junk";
        EXPECT_EQ(GetApprTypeName(c.option, c.code, text, sizeof text), c.result) << c.name;
        EXPECT_STREQ(text, c.text) << c.name;
        char longText[kProcTypeNameSize] = "junk", runway[4] = "xx";
        EXPECT_EQ(GetApprTypeNameLong(c.option, c.code, longText, sizeof longText, runway), c.result) << c.name;
        EXPECT_STREQ(longText, c.longText) << c.name;
        EXPECT_STREQ(runway, c.runway) << c.name;
    }
    // A short buffer is never overrun.
    char small[6];
    const uint8_t code[4] = {0x09, 27, 0, 0x20};
    // Cutting the name is not a failure: five characters and the terminator are written and the
    // result is still 1.
    EXPECT_EQ(GetApprTypeName(0, code, small, sizeof small), 1);
    EXPECT_STREQ(small, "ILS(G");
}

class ProcLists : public ProcImageTest {
protected:
    ReportRecorder reports;
    DbKey fix(const char* ident) { return navdbFindRecord(1, ident); }
};

// Follows the order that a departure needs: runways, then the departures of one runway, then the
// transitions of one departure. Each step takes a position in the list that the step before it
// built.
TEST_F(ProcLists, DepartureRunwaysDeparturesAndTransitions)
{
    uint8_t at = 0;
    // With the second argument 1 the builder also looks for the given name and returns its
    // position through the pointer; the result is the number of runways.
    EXPECT_EQ(ProcGetSIDRwy(airport(), 1, "RW27", &at), 3);
    EXPECT_EQ(runwayNames(PROC_DEPARTURE), (Names{"RW09", "RW27", "ALL"}));
    EXPECT_EQ(at, 1);
    ProcGetSIDRwy(airport(), 1, "RW04", &at);
    // RW04 is not listed, and the position says so instead of pointing at the first entry.
    EXPECT_EQ(at, kProcNoMatch);

    uint8_t trans = 0;
    EXPECT_EQ(ProcGetSIDs(0, "DEPC3", &at, &trans, 1), 3);
    EXPECT_EQ(procedureNames(PROC_DEPARTURE), (Names{"DEPA1", "DEPB2", "DEPC3"}));
    EXPECT_EQ(at, 2);
    // keyA is the chain for the chosen runway and keyB the common route. A key of 0 means that the
    // part does not exist, as with the common route of DEPB2.
    EXPECT_NE(ProcListProcedure(PROC_DEPARTURE, 0)->keyA, 0u);
    EXPECT_NE(ProcListProcedure(PROC_DEPARTURE, 0)->keyB, 0u) << "DEPA1 has a common route";
    EXPECT_EQ(ProcListProcedure(PROC_DEPARTURE, 1)->keyB, 0u);

    struct Case {
        const char* name;
        uint8_t runway, departure;
        Names transitions;
        std::vector<const char*> fixes;
        // Whether the transitions have leg chains. One made up from the last fix of another route
        // names that fix but has transitionKey 0, as it adds no legs.
        bool chains;
    } cases[] = {
        {"named transitions after a common route", 0, 0, {"CHRLI", "DELTA"}, {"CHRLI", "DELTA"}, true},
        {"no entries: the runway transition's last fix", 0, 1, {"FOXTR"}, {"FOXTR"}, false},
        {"only a common route: its last fix", 1, 1, {"ECHO"}, {"ECHO"}, false},
        {"all runways", 2, 0, {"BRAVO"}, {"BRAVO"}, true},
    };
    for (const Case& c : cases) {
        // A departure's position holds for one runway's list, so the list is rebuilt for each
        // case: departure 1 is DEPB2 under runway 0 but DEPC3 under runway 1.
        ProcGetSIDs(c.runway, nullptr, &at, &trans, 0);
        EXPECT_EQ(ProcGetSIDTrans(c.runway, c.departure, 0, nullptr, nullptr), c.transitions.size()) << c.name;
        EXPECT_EQ(transitionNames(PROC_DEPARTURE), c.transitions) << c.name;
        for (uint8_t i = 0; i < c.fixes.size(); ++i) {
            EXPECT_EQ(ProcListTransition(PROC_DEPARTURE, i)->fixKey, fix(c.fixes[i])) << c.name;
            EXPECT_EQ(ProcListTransition(PROC_DEPARTURE, i)->transitionKey != 0, c.chains) << c.name;
            EXPECT_EQ(GetTransAddr(PROC_DEPARTURE, i), fix(c.fixes[i])) << c.name;
        }
    }
    ProcGetSIDs(0, nullptr, &at, &trans, 0);
    ProcGetSIDTrans(0, 0, 1, "DELTA", &at);
    EXPECT_EQ(at, 1);
    // An unknown kind and a position at the capacity both give key 0.
    EXPECT_EQ(GetTransAddr(7, 0), 0u);
    EXPECT_EQ(GetTransAddr(PROC_DEPARTURE, kProcMaxTransitions), 0u);
}

TEST_F(ProcLists, DepartureSelectionAndName)
{
    uint8_t at = 0, trans = 0;
    ProcGetSIDRwy(airport(), 0, nullptr, nullptr);
    ProcGetSIDs(0, nullptr, &at, &trans, 0);
    ProcGetSIDTrans(0, 0, 0, nullptr, nullptr);
    const ProcData d = ProcGetProcData(PROC_DEPARTURE, 0, 0, 1, 0);
    EXPECT_EQ(d.kind, PROC_DEPARTURE);
    EXPECT_EQ(d.airportKey, airport());
    EXPECT_STREQ(d.identifier, "DEPA1");
    EXPECT_STREQ(d.runway, "RW09");
    EXPECT_STREQ(d.transition, "DELTA");
    EXPECT_EQ(d.recordA, ProcListProcedure(PROC_DEPARTURE, 0)->keyA);
    EXPECT_EQ(d.recordB, ProcListProcedure(PROC_DEPARTURE, 0)->keyB);
    EXPECT_EQ(d.transitionRecord, ProcListTransition(PROC_DEPARTURE, 1)->transitionKey);
    // Leg counts of the three chains: runway transition, common route and en-route transition.
    EXPECT_EQ(d.legsA, 1);
    EXPECT_EQ(d.legsB, 2);
    EXPECT_EQ(d.legsTransition, 2);
    // The positions passed in are used for the look-up but not stored in the record.
    EXPECT_EQ(d.procIndex + d.runwayIndex + d.transIndex, 0);
    // The display name drops the RW of the runway: RW09 becomes 09, while ALL stays whole.
    EXPECT_EQ(procName(d), "09|DEPA1.DELTA");

    // Position 2 is the ALL entry. Its departure has no chain for a single runway, so the runway
    // part of the record stays empty.
    ProcGetSIDs(2, nullptr, &at, &trans, 0);
    ProcGetSIDTrans(2, 0, 0, nullptr, nullptr);
    const ProcData all = ProcGetProcData(PROC_DEPARTURE, 0, 2, 0, 0);
    EXPECT_STREQ(all.runway, "ALL");
    EXPECT_EQ(all.recordA, 0u) << "no runway transition for all runways";
    EXPECT_EQ(all.legsA, 0);
    EXPECT_EQ(procName(all), "ALL|DEPD4.BRAVO");
}

// Arrivals are chosen the other way round: the arrival first, then its runways and its
// transitions, both built from the arrival's position.
TEST_F(ProcLists, ArrivalsRunwaysAndTransitions)
{
    uint8_t at = 0;
    EXPECT_EQ(ProcGetSTARs(airport(), 1, "ARRIV3", &at), 5);
    EXPECT_EQ(procedureNames(PROC_ARRIVAL), (Names{"ARRIV1", "ARRIV2", "ARRIV3", "ARRIV4", "ARRIV5"}));
    EXPECT_EQ(at, 2);

    struct Case {
        const char* name;
        uint8_t arrival;
        uint8_t runwayCount;
        Names runways;
        Names transitions;
        std::vector<const char*> fixes;
    } cases[] = {
        {"one runway in the header, one en-route transition", 0, 1, {"RW09"}, {"CHRLI"}, {"CHRLI"}},
        {"runway-transition table and two transitions", 1, 2, {"RW04L", "RW22R"}, {"DELTA", "ECHO"}, {"DELTA", "ECHO"}},
        {"empty runway table: ALL; the common route's first fix", 2, 0, {}, {"DELTA"}, {"DELTA"}},
        {"common route only", 3, 1, {"RW27"}, {"GOLF"}, {"GOLF"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProcGetSTARRwy(c.arrival, 0, nullptr, nullptr), c.runwayCount) << c.name;
        EXPECT_EQ(runwayNames(PROC_ARRIVAL), c.runways) << c.name;
        // Of these arrivals ARRIV2 alone has a filled runway-transition table, so its runways lead
        // to leg chains while those of the others are names without one.
        for (uint8_t i = 0; i < c.runwayCount; ++i)
            EXPECT_EQ(ProcListRunway(PROC_ARRIVAL, i)->keyA != 0, c.arrival == 1) << c.name;
        EXPECT_EQ(ProcGetSTARtrans(c.arrival, 0, nullptr, nullptr), c.transitions.size()) << c.name;
        EXPECT_EQ(transitionNames(PROC_ARRIVAL), c.transitions) << c.name;
        for (uint8_t i = 0; i < c.fixes.size(); ++i)
            EXPECT_EQ(GetTransAddr(PROC_ARRIVAL, i), fix(c.fixes[i])) << c.name;
    }
    ProcGetSTARRwy(2, 1, "ALL", &at);
    EXPECT_EQ(at, 0) << "ALL is found at position 0 of an empty runway list";
    ProcGetSTARtrans(2, 0, nullptr, nullptr);
    // An arrival reads in the order flown: transition, arrival, runway. Runway position 0 of the
    // empty list is taken as ALL.
    EXPECT_EQ(procName(ProcGetProcData(PROC_ARRIVAL, 2, 0, 0, 0)), "DELTA.ARRIV3|ALL");

    ProcGetSTARRwy(1, 0, nullptr, nullptr);
    ProcGetSTARtrans(1, 0, nullptr, nullptr);
    const ProcData d = ProcGetProcData(PROC_ARRIVAL, 1, 1, 1, 0);
    EXPECT_STREQ(d.identifier, "ARRIV2");
    EXPECT_STREQ(d.runway, "RW22R");
    EXPECT_STREQ(d.transition, "ECHO");
    // For an arrival recordA comes from the runway's entry, where a departure has it in the
    // procedure's entry.
    EXPECT_EQ(d.recordA, ProcListRunway(PROC_ARRIVAL, 1)->keyA);
    EXPECT_EQ(d.legsA, 2);
    EXPECT_EQ(d.legsB, 1);
    EXPECT_EQ(d.legsTransition, 2);
    EXPECT_EQ(procName(d), "ECHO.ARRIV2|22R");
}

// The option filters the approaches: the localizer approach to 04R appears under 0 and 2, and
// VOR-A under 3 alone, because it has no GPS mark for option 0.
TEST_F(ProcLists, ApproachesByOptionAndTheirTransitions)
{
    struct Case {
        uint8_t option;
        Names names;
    } cases[] = {
        {0, {"ILS(GPS) 09", "RNAV(GPS) 27", "LOC DME(GPS) 04R"}},
        {1, {"ILS(GPS) 09"}},
        {2, {"LOC DME(GPS) 04R"}},
        {3, {"VOR-A"}},
        {4, {"NDB 27"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProcGetApprs(airport(), c.option, 0, nullptr, nullptr), c.names.size()) << "option " << int(c.option);
        EXPECT_EQ(procedureNames(PROC_APPROACH), c.names) << "option " << int(c.option);
    }
    // Option 5 only probes: the list is emptied, its count stays.
    ProcGetApprs(airport(), 0, 0, nullptr, nullptr);
    // The result is a yes or no and not a number of approaches: 1 here, and 0 for KNOP, which has
    // none.
    EXPECT_EQ(ProcGetApprs(airport(), 5, 0, nullptr, nullptr), 1);
    // The count still says 3 while the entries are blank, so a list has to be built again after a
    // probe before its entries are read.
    EXPECT_EQ(ProcProcedureCount(), 3);
    EXPECT_EQ(ProcListProcedure(PROC_APPROACH, 0)->recordKey, 0u);
    EXPECT_EQ(ProcGetApprs(airport("KNOP"), 5, 0, nullptr, nullptr), 0);

    // Transitions from the transition chains: a fix where two of them start is listed once.
    ProcGetApprs(airport(), 0, 0, nullptr, nullptr);
    // The count takes in Vectors, which stands at position 0 and has no fix.
    EXPECT_EQ(ProcGetApprTrans(0, 0, nullptr, nullptr), 3);
    EXPECT_EQ(transitionNames(PROC_APPROACH), (Names{"Vectors", "ALPHA", "CHRLI"}));
    EXPECT_EQ(ProcListTransition(PROC_APPROACH, 0)->fixKey, 0u);
    EXPECT_NE(ProcListTransition(PROC_APPROACH, 1)->transitionKey, 0u);
    EXPECT_EQ(GetTransAddr(PROC_APPROACH, 2), fix("CHRLI"));
    const ProcData vectors = ProcGetProcData(PROC_APPROACH, 0, 0, 0, 0);
    EXPECT_STREQ(vectors.transition, "Vectors");
    // Choosing Vectors still records a transition chain, that of the entry after it, so the 2 legs
    // counted below belong to ALPHA.
    EXPECT_EQ(vectors.transitionRecord, ProcListTransition(PROC_APPROACH, 1)->transitionKey);
    EXPECT_EQ(vectors.legsTransition, 2);
    EXPECT_EQ(vectors.legsA, 5);
    EXPECT_STREQ(vectors.approachName, "ILS(GPS) 09");
    // For an approach the identifier holds code bytes, where a zero byte is data, so it is
    // compared as memory and not as a string.
    EXPECT_EQ(std::memcmp(vectors.identifier, ProcListProcedure(PROC_APPROACH, 0)->identifier, 5), 0);
    EXPECT_EQ(procName(vectors), "ILS(GPS) 09|Vectors");
    const ProcData chrli = ProcGetProcData(PROC_APPROACH, 0, 0, 2, 0);
    EXPECT_STREQ(chrli.transition, "CHRLI");
    EXPECT_EQ(chrli.legsTransition, 3);

    // Without transition chains: where the final approach's transitions start.
    ProcGetApprs(airport(), 3, 0, nullptr, nullptr);
    EXPECT_EQ(ProcGetApprTrans(0, 0, nullptr, nullptr), 3);
    EXPECT_EQ(transitionNames(PROC_APPROACH), (Names{"Vectors", "DELTA", "FOXTR"}));
    EXPECT_EQ(ProcListTransition(PROC_APPROACH, 2)->transitionKey, 0u);
    EXPECT_EQ(ProcListTransition(PROC_APPROACH, 2)->fixKey, fix("FOXTR"));
    EXPECT_EQ(procName(ProcGetProcData(PROC_APPROACH, 0, 0, 2, 3)), "VOR-A|FOXTR");
}

// Builds a selection, lets another airport's lists replace the current ones, and then expects
// FindSelectProc to build the lists again from the names in the stored part and to arrive at the
// same record.
TEST_F(ProcLists, SelectionsAreFoundAgainByTheirNames)
{
    struct Case {
        const char* name;
        uint8_t kind, procedure, runway, transition, option;
    } cases[] = {
        {"departure on its second runway", PROC_DEPARTURE, 1, 1, 0, 0},
        {"departure with a named transition", PROC_DEPARTURE, 0, 0, 1, 0},
        {"arrival with runway and transition", PROC_ARRIVAL, 1, 1, 1, 0},
        {"approach from vectors", PROC_APPROACH, 2, 0, 0, 0},
        {"approach with a transition", PROC_APPROACH, 0, 0, 2, 0},
        {"approach under its family option", PROC_APPROACH, 0, 0, 1, 3},
    };
    for (const Case& c : cases) {
        uint8_t at = 0, trans = 0;
        // Each kind needs its builders in its own order, since a later list is made from a
        // position in an earlier one.
        if (c.kind == PROC_DEPARTURE) {
            ProcGetSIDRwy(airport(), 0, nullptr, nullptr);
            ProcGetSIDs(c.runway, nullptr, &at, &trans, 0);
            ProcGetSIDTrans(c.runway, c.procedure, 0, nullptr, nullptr);
        } else if (c.kind == PROC_ARRIVAL) {
            ProcGetSTARs(airport(), 0, nullptr, nullptr);
            ProcGetSTARRwy(c.procedure, 0, nullptr, nullptr);
            ProcGetSTARtrans(c.procedure, 0, nullptr, nullptr);
        } else {
            ProcGetApprs(airport(), c.option, 0, nullptr, nullptr);
            ProcGetApprTrans(c.procedure, 0, nullptr, nullptr);
        }
        ProcData want = ProcGetProcData(c.kind, c.procedure, c.runway, c.transition, c.option);
        // ProcGetProcData leaves these at 0, while FindSelectProc fills them in, so they have to
        // be set before the two records can be compared.
        want.procIndex = c.procedure;
        want.runwayIndex = c.runway;
        want.transIndex = c.transition;
        // Another airport's lists in between, as after a power cycle.
        ProcGetSIDRwy(airport("KNOP"), 0, nullptr, nullptr);
        ProcGetApprs(airport("KNOP"), 0, 0, nullptr, nullptr);
        ProcData selection{};
        // The rest of `selection` stays zero, so whatever `found` holds beyond these bytes was
        // looked up again.
        std::memcpy(&selection, &want, kProcSelectionSize);
        ProcData found{};
        EXPECT_EQ(FindSelectProc(selection, &found), 1) << c.name;
        EXPECT_EQ(std::memcmp(&found, &want, sizeof want), 0) << c.name << ": " << procName(found);
    }
}

// The result is 0 for each refusal here, so the reports are what tells the causes apart.
TEST_F(ProcLists, SelectionsThatNoLongerExist)
{
    ProcData gone{};
    gone.kind = PROC_APPROACH;
    gone.airportKey = airport();
    // An ILS with GPS to runway 27; KPRC's ILS leads to runway 09.
    const uint8_t code[4] = {0x09, 27, 0, 0x20};
    std::memcpy(gone.identifier, code, sizeof code);
    ProcData out{};
    // A leftover position, which must be reset even when the search fails.
    out.procIndex = 9;
    EXPECT_EQ(FindSelectProc(gone, &out), 0);
    EXPECT_TRUE(reports.anyTextContains("FindSelectProc APPR ID NOT FOUND."));
    EXPECT_TRUE(reports.anyTextContains("FindSelectProc NO APPR ID FOUND."));
    EXPECT_EQ(out.procIndex, 0);

    ProcData dep{};
    dep.kind = PROC_DEPARTURE;
    dep.airportKey = airport();
    // RW04L is a runway of the airport but not one of its departure runways, so the search fails
    // on the runway although DEPA1 itself exists.
    std::strcpy(dep.runway, "RW04L");
    std::strcpy(dep.identifier, "DEPA1");
    EXPECT_EQ(FindSelectProc(dep, &out), 0);
    EXPECT_TRUE(reports.anyTextContains("FindSelectProc SID RWY ID NOT FOUND."));
    EXPECT_TRUE(reports.anyTextContains("FindSelectProc SID NO ID FOUND."));

    ProcData arr{};
    arr.kind = PROC_ARRIVAL;
    arr.airportKey = airport();
    std::strcpy(arr.identifier, "ARRIV2");
    std::strcpy(arr.transition, "NOPE");
    // Cleared, so that the fields checked below come from this search and not from the ones
    // before.
    out = ProcData{};
    EXPECT_EQ(FindSelectProc(arr, &out), 0);
    EXPECT_TRUE(reports.anyTextContains("FindSelectProc STAR TRANS ID NOT FOUND."));
    EXPECT_EQ(out.procIndex, 1) << "the parts found keep their positions";
    EXPECT_EQ(out.transIndex, 0);
    EXPECT_EQ(out.recordB, 0u) << "the rest of the record is written only on success";

    // Names filling their fields without a terminator are read within the field.
    std::memset(arr.identifier, 'X', sizeof arr.identifier);
    std::memset(arr.transition, 'Y', sizeof arr.transition);
    EXPECT_EQ(FindSelectProc(arr, &out), 0);

    ProcData notAirport = arr;
    notAirport.airportKey = fix("ALPHA");
    EXPECT_EQ(FindSelectProc(notAirport, &out), 0);
    EXPECT_TRUE(reports.anyTextContains("FindSelectProc key is either zero or not an airport."));
    // With a proper airport key, the unknown kind alone causes the refusal.
    notAirport.kind = 9;
    notAirport.airportKey = airport();
    EXPECT_EQ(FindSelectProc(notAirport, &out), 0);
}

// The result describes the page: 1 when more entries follow the first page, 2 for a later page, 0
// when one page holds everything or the start lies past the end, and 3 for an empty list. With
// four keys and five arrivals the pages start at 0 and 4.
TEST_F(ProcLists, SoftKeyPagesOfArrivalsAndRunways)
{
    ProcGetSTARs(airport(), 0, nullptr, nullptr);
    struct Case {
        uint8_t start;
        uint8_t result;
        Names labels;
    } cases[] = {
        {0, 1, {"ARRIV1", "ARRIV2", "ARRIV3", "ARRIV4"}},
        {4, 2, {"ARRIV5", "", "", ""}},
        {2, 2, {"keep", "keep", "keep", "keep"}},   // off the page grid: labels untouched
        {5, 0, {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        char labels[4][kProcLabelSize];
        // The filler shows which labels were written; a blank label must come from the call.
        for (auto& l : labels) std::strcpy(l, "keep");
        EXPECT_EQ(ProcGetListPage(c.start, labels, 2), c.result) << "start " << int(c.start);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(labels[i], c.labels[i]) << "start " << int(c.start) << " label " << i;
    }
    ProcGetSIDRwy(airport(), 0, nullptr, nullptr);
    char labels[4][kProcLabelSize];
    // Three runways on four keys: the fourth label is blanked, and the result 0 says that there is
    // nothing to page to.
    EXPECT_EQ(ProcGetListPage(0, labels, 1), 0);
    EXPECT_STREQ(labels[2], "ALL");
    EXPECT_STREQ(labels[3], "");
    ProcGetSTARs(airport("KNOP"), 0, nullptr, nullptr);
    EXPECT_EQ(ProcGetListPage(0, labels, 2), 3);
    EXPECT_STREQ(labels[0], "");
}

// Writes bad bytes into the test image, where record keys serve as offsets. Both record keys are
// taken first, while the lists can still be built from good data.
TEST_F(ProcLists, DamagedIdentifierIndexesAndPositionsOutOfRange)
{
    uint8_t at = 0, trans = 0;
    ProcGetSIDRwy(airport(), 0, nullptr, nullptr);
    ProcGetSIDs(0, nullptr, &at, &trans, 0);
    const DbKey departure = ProcListProcedure(PROC_DEPARTURE, 0)->recordKey;
    ProcGetSTARs(airport(), 0, nullptr, nullptr);
    const DbKey arrival = ProcListProcedure(PROC_ARRIVAL, 1)->recordKey;
    // The departure's own identifier points past its table.
    image[departure] = 200;

    // The lists hold what was read when they were built, so they must be built again to meet the
    // damage.
    ProcGetSIDRwy(airport(), 0, nullptr, nullptr);
    // The damaged departure keeps its place with an empty identifier, so the positions of the
    // others do not shift. A damaged transition, further down, is dropped instead.
    EXPECT_EQ(ProcGetSIDs(0, nullptr, &at, &trans, 0), 3);
    EXPECT_STREQ(ProcListProcedure(PROC_DEPARTURE, 0)->identifier, "");
    EXPECT_STREQ(ProcListProcedure(PROC_DEPARTURE, 1)->identifier, "DEPB2");
    EXPECT_TRUE(reports.anyTextContains("beyond its table"));
    ProcGetSTARs(airport(), 0, nullptr, nullptr);
    // Entry 0 of ARRIV2 is its runway table; entries 1 and 2 its transitions, the first damaged.
    image[arrival + 12] = 0;
    // A table entry takes 5 bytes, so entry 1 starts at 12 + 5 = 17 in the record.
    image[arrival + 12 + 5] = 200;
    EXPECT_EQ(ProcGetSTARtrans(1, 0, nullptr, nullptr), 1);
    EXPECT_EQ(transitionNames(PROC_ARRIVAL), (Names{"ECHO"}));

    // Positions past the lists' capacities are refused or taken as 0.
    ProcGetSIDRwy(airport(), 0, nullptr, nullptr);
    ProcGetSIDs(0, nullptr, &at, &trans, 0);
    ProcGetSIDTrans(0, 0, 0, nullptr, nullptr);
    // Serves as the expected result for the cases below: a position out of range is reported and
    // then replaced by 0.
    const ProcData first = ProcGetProcData(PROC_DEPARTURE, 0, 0, 0, 0);
    struct Case {
        uint8_t procedure, runway, transition;
        const char* report;
    } cases[] = {
        {127, 0, 0, "procidx is invalid 127"},
        {0x80, 0, 0, "procidx is invalid 128"},
        {0, 31, 0, "rwyidx is invalid 31"},
        {0, 0, 31, "transidx is invalid 31"},
        {0, 0, 200, "transidx is invalid 200"},
    };
    for (const Case& c : cases) {
        const ProcData d = ProcGetProcData(PROC_DEPARTURE, c.procedure, c.runway, c.transition, 0);
        EXPECT_EQ(std::memcmp(&d, &first, sizeof d), 0) << c.report;
        EXPECT_TRUE(reports.anyTextContains(c.report)) << c.report;
    }
    // The builders put nothing in the place of a bad position: they return 0, or Vectors alone for
    // an approach.
    EXPECT_EQ(ProcGetSIDs(kProcMaxRunways, nullptr, &at, &trans, 0), 0);
    EXPECT_EQ(ProcGetSIDTrans(0, kProcMaxProcedures, 0, nullptr, nullptr), 0);
    EXPECT_EQ(ProcGetSIDTrans(kProcMaxRunways, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(ProcGetSTARRwy(kProcMaxProcedures, 0, nullptr, nullptr), 0);
    EXPECT_EQ(ProcGetSTARtrans(255, 0, nullptr, nullptr), 0);
    EXPECT_EQ(ProcGetApprTrans(255, 0, nullptr, nullptr), 1) << "only Vectors";
    EXPECT_EQ(ProcListProcedure(PROC_DEPARTURE, 200), nullptr);
}

// A refused key leaves the lists as they were, while an airport without procedures replaces them
// with empty ones. Both give the result 0, so it takes the count to tell them apart.
TEST_F(ProcLists, ReadersRefuseKeysThatAreNoAirport)
{
    // Five arrivals, there to be found unchanged after each refused call.
    ProcGetSTARs(airport(), 0, nullptr, nullptr);
    struct Case {
        const char* name;
        DbKey key;
        // Null where no particular text is expected.
        const char* report;
    } cases[] = {
        {"key 0", 0, "IsWptAirport key is zero."},
        {"an intersection", navdbFindRecord(1, "ALPHA"), nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsWptAirport(c.key), 0) << c.name;
        EXPECT_EQ(ProcGetSIDRwy(c.key, 0, nullptr, nullptr), 0) << c.name;
        EXPECT_EQ(ProcGetSTARs(c.key, 0, nullptr, nullptr), 0) << c.name;
        EXPECT_EQ(ProcGetApprs(c.key, 0, 0, nullptr, nullptr), 0) << c.name;
        EXPECT_EQ(ProcProcedureCount(), 5) << c.name << ": the lists stay as they were";
        if (c.report) {
            EXPECT_TRUE(reports.anyTextContains(c.report)) << c.name;
        }
    }
    EXPECT_TRUE(reports.anyTextContains("ProcGetSTARs key is zero."));
    EXPECT_EQ(IsWptAirport(airport()), 1);
    // An airport without procedures has empty lists.
    EXPECT_EQ(ProcGetSTARs(airport("KNOP"), 0, nullptr, nullptr), 0);
    EXPECT_EQ(ProcProcedureCount(), 0);
}

// ---- the procedure page's selection lines -------------------------------------------------------

class ProcDrawing : public DisplayTest {
protected:
    DisplayContext* dc = nullptr;
    void SetUp() override
    {
        DisplayTest::SetUp();
        navdbInstall(procTestImage());
        dc = gfxGetContext(CTX_PROC);
        ASSERT_NE(dc, nullptr);
        // 0 is the background that the ink counts below compare with.
        fillDraw(dc, 0);
    }
    void TearDown() override
    {
        // The image is taken away before the display fixture ends, so the next test has to install
        // its own.
        DbSetImage(nullptr, 0);
        DisplayTest::TearDown();
    }
    DbKey airport() { return navdbFindRecord(2, "KPRC"); }
    // Height of one text line on the page: the font's height in the given style and one pixel of
    // spacing. The tests work out where the fields stand from it.
    int32_t step()
    {
        const TextStyle s{8, 7, 0, 0, 0};
        return gfxFontHeight(s) + 1;
    }
};

// The last argument of the drawing call is the field under the cursor, 1 for the departure.
// Drawing also stores which departure and transition were shown, and the end of the test depends
// on that.
TEST_F(ProcDrawing, DepartureLinesHighlightTheFieldAndRememberTheChoice)
{
    uint8_t at = 0, trans = 0;
    ProcGetSIDRwy(airport(), 0, nullptr, nullptr);
    ProcGetSIDs(1, nullptr, &at, &trans, 0);
    ProcGetSIDTrans(1, 1, 0, nullptr, nullptr);
    ProcDrawSIDList(dc, 1, 1, 0, 1);
    // 5 is the top margin; the rule lies under two lines of text.
    const int32_t separator = 5 + 2 * step();
    EXPECT_EQ(drawPixel(dc, 100, separator), 39);
    EXPECT_EQ(drawPixel(dc, 158, separator), 39);
    // The highlighted departure field is drawn in a box: more ink than the same text plain.
    auto inkIn = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        // Counts pixels that differ from the background; x1 and y1 are not included.
        int n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) n += drawPixel(dc, x, y) != 0;
        return n;
    };
    // The band is the second text line and ends short of the rule, so the rule adds nothing to the
    // count.
    const int highlighted = inkIn(5, 80, 5 + step(), separator - 1);
    fillDraw(dc, 0);
    // The same text with the cursor on another field, so the box makes the difference in this
    // band.
    ProcDrawSIDList(dc, 1, 1, 0, 0);
    EXPECT_GT(highlighted, inkIn(5, 80, 5 + step(), separator - 1));

    // A change of runway keeps the drawn departure and transition.
    ProcGetSIDs(0, nullptr, &at, &trans, 2);
    // Mode 2 looks for the departure drawn last. It stood at position 1 for runway 27 and is found
    // at 2 for runway 09, so a kept position would have picked DEPB2.
    EXPECT_EQ(at, 2) << "DEPC3 on runway 09";
    EXPECT_EQ(trans, 0);
}

// The arrival and approach lines highlight the field under the cursor: the arrival (0), its
// runway (1) and transition (2); the approach (0) and its transition (1). A highlighted field is
// drawn in a box, so its band holds more ink than the same line with another field chosen.
TEST_F(ProcDrawing, ArrivalAndApproachLinesHighlightTheFieldUnderTheCursor)
{
    auto inkIn = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        int n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) n += drawPixel(dc, x, y) != 0;
        return n;
    };
    const int32_t top = 5, second = 5 + step(), separator = 5 + 2 * step();
    struct Band {
        int32_t x0, x1, y0, y1;
    };
    struct Case {
        const char* name;
        bool approach;
        uint8_t field;
        Band band;   // where that field stands
    } const cases[] = {
        {"arrival", false, 0, {60, 160, second, separator - 1}},
        {"arrival runway", false, 1, {80, 160, top, second - 1}},
        {"arrival transition", false, 2, {5, 60, second, separator - 1}},
        {"approach", true, 0, {5, 160, second, separator - 1}},
        {"approach transition", true, 1, {80, 160, top, second - 1}},
    };
    const DbKey a = airport();
    // The lists are built in advance, as the drawing calls are given positions in them and not
    // names.
    ProcGetSTARs(a, 0, nullptr, nullptr);
    ProcGetSTARtrans(0, 0, nullptr, nullptr);
    ProcGetSTARRwy(0, 0, nullptr, nullptr);
    ASSERT_GT(ProcTransitionCount(), 0);
    for (const Case& c : cases) {
        if (c.approach) {
            // Replaces the arrivals with approaches, so the arrival cases must stand before the
            // approach cases in the table.
            ASSERT_GT(ProcGetApprs(a, 0, 0, nullptr, nullptr), 0);
            // More than 1, because the drawing asks for transition 1 and position 0 is Vectors.
            ASSERT_GT(ProcGetApprTrans(0, 0, nullptr, nullptr), 1);
        }
        auto draw = [&](uint8_t field) {
            fillDraw(dc, 0);
            if (c.approach) ProcDrawApprList(dc, 0, 1, field);
            else ProcDrawSTARList(dc, 0, 0, 0, field);
            return inkIn(c.band.x0, c.band.x1, c.band.y0, c.band.y1);
        };
        const int chosen = draw(c.field);
        EXPECT_EQ(drawPixel(dc, 100, separator), 39) << c.name << ": the rule under the lines";
        // Field 0 is compared with field 1, and the other fields with field 0, so that in the
        // second drawing the cursor stands outside the measured band.
        const int other = draw(static_cast<uint8_t>(c.field == 0 ? 1 : 0));
        EXPECT_GT(chosen, other) << c.name;
        if (!c.approach) ProcGetSTARtrans(0, 0, nullptr, nullptr);
    }
}

// With room for 6, five characters and the terminator are kept. A null text gives an empty one,
// and a size of 0 must leave the buffer as it was.
TEST(ProcText, FormatTextIsBoundedAndTakesNoValue)
{
    char out[6] = "xxxxx";
    ProcFormatText("RW16L-LONG", out, sizeof out);
    EXPECT_STREQ(out, "RW16L");
    ProcFormatText(nullptr, out, sizeof out);
    EXPECT_STREQ(out, "");
    ProcFormatText("A", out, 0);   // nothing written
    EXPECT_STREQ(out, "");
}

TEST_F(ProcDrawing, AlternateBoxByRecordType)
{
    ReportRecorder reports;
    struct Case {
        const char* name;
        int16_t type;
        const char* ident;
        // Whether the reference carries its key. Without one the waypoint has to be found again by
        // type, identifier and position.
        bool byKey;
        bool drawn;
    } cases[] = {
        {"airport", 2, "KPRC", true, true},
        {"VOR", 3, "PRC", true, true},
        {"NDB", 4, "PR", true, true},
        {"intersection", 1, "ALPHA", true, true},
        {"airport found near its position", 2, "KPRC", false, true},
        {"no such waypoint", 2, "KZZZ", false, false},
    };
    for (const Case& c : cases) {
        fillDraw(dc, 0);
        WaypointRef alternate{};
        alternate.type = c.type;
        std::snprintf(alternate.ident, sizeof alternate.ident, "%-6s", c.ident);   // blank-filled as stored
        // For the waypoint that does not exist, KPRC's record supplies a real position, so that
        // the identifier alone makes the search fail.
        const DbKey key = navdbFindRecord(static_cast<uint16_t>(c.type), c.byKey || c.drawn ? c.ident : "KPRC");
        Semicircle lat = 0, lon = 0;
        char ident[7];
        DbRecordIdent(&key, ident, &lat, &lon);
        alternate.lat = lat;
        alternate.lon = lon;
        if (c.byKey) alternate.key = key;
        ProcDrawAlternate(dc, alternate);
        const InkBox ink = inkBox(dc, 0);
        EXPECT_EQ(ink.count > 0, c.drawn) << c.name;
        if (c.drawn) {
            // The box must keep clear of the rows above 40.
            EXPECT_GE(ink.y0, 40) << c.name;
        }
    }
    EXPECT_TRUE(reports.anyTextContains("ProcDrawAlternate No key found."));
}

// ---- the sample database --------------------------------------------------------------------------

class ProcSample : public ExecTest {
protected:
    std::vector<uint8_t> image;
    void SetUp() override
    {
        ExecTest::SetUp();
        std::ifstream in(std::filesystem::path(QOR_BINARY_DIR) / "sim/Database/PNW.bin", std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A file that cannot be opened gives an empty vector and not an exception, so this is
        // checked before the image is installed.
        ASSERT_FALSE(image.empty()) << "the build writes the sample image";
        navdbInstall(image);
    }
    void TearDown() override
    {
        DbSetImage(nullptr, 0);
        ExecTest::TearDown();
    }
    // Every chain the lists of an airport reach.
    std::vector<DbKey> chainsOf(DbKey airport)
    {
        // A chain can appear more than once, for example an approach listed under several options,
        // so the result is not a set of distinct chains.
        std::vector<DbKey> keys;
        // Key 0 means that a part has no chain, which is no error, so it is dropped.
        auto add = [&](DbKey k) {
            if (k) keys.push_back(k);
        };
        uint8_t at = 0, trans = 0;
        const uint8_t runways = ProcGetSIDRwy(airport, 0, nullptr, nullptr);
        for (uint8_t r = 0; r < runways; ++r) {
            // The departures belong to one runway; building them here also prepares what
            // ProcGetSIDTrans reads for the same r.
            const uint8_t deps = ProcGetSIDs(r, nullptr, &at, &trans, 0);
            for (uint8_t d = 0; d < deps; ++d) {
                add(ProcListProcedure(PROC_DEPARTURE, d)->keyA);
                add(ProcListProcedure(PROC_DEPARTURE, d)->keyB);
                const uint8_t n = ProcGetSIDTrans(r, d, 0, nullptr, nullptr);
                for (uint8_t t = 0; t < n; ++t) add(ProcListTransition(PROC_DEPARTURE, t)->transitionKey);
            }
        }
        const uint8_t arrivals = ProcGetSTARs(airport, 0, nullptr, nullptr);
        for (uint8_t a = 0; a < arrivals; ++a) {
            // Built again for each arrival, so that position a refers to the list of arrivals
            // whatever the calls below did to the shared lists.
            ProcGetSTARs(airport, 0, nullptr, nullptr);
            add(ProcListProcedure(PROC_ARRIVAL, a)->keyB);
            const uint8_t rws = ProcGetSTARRwy(a, 0, nullptr, nullptr);
            for (uint8_t r = 0; r < rws; ++r) add(ProcListRunway(PROC_ARRIVAL, r)->keyA);
            const uint8_t n = ProcGetSTARtrans(a, 0, nullptr, nullptr);
            for (uint8_t t = 0; t < n; ++t) add(ProcListTransition(PROC_ARRIVAL, t)->transitionKey);
        }
        // Options 0 to 4 list approaches; 5 is the probe and would empty the list.
        for (uint8_t option = 0; option < 5; ++option) {
            const uint8_t apprs = ProcGetApprs(airport, option, 0, nullptr, nullptr);
            for (uint8_t a = 0; a < apprs; ++a) {
                add(ProcListProcedure(PROC_APPROACH, a)->keyA);
                const uint8_t n = ProcGetApprTrans(a, 0, nullptr, nullptr);
                for (uint8_t t = 0; t < n; ++t) add(ProcListTransition(PROC_APPROACH, t)->transitionKey);
            }
        }
        return keys;
    }
};

TEST_F(ProcSample, MainAirportOffersEveryApproachFamilyWithTransitions)
{
    const DbKey sea = navdbFindRecord(2, "KSEA");
    ASSERT_NE(sea, 0u);
    struct Case {
        uint8_t option;
        const char* name;
        uint8_t minTransitions;   // with Vectors
    } cases[] = {
        {0, "ILS(GPS) 16L", 3},     {0, "RNAV(GPS) 34RY", 3}, {0, "VOR DME(GPS) 34C", 2},
        {0, "NDB(GPS) 16R", 3},     {2, "LOC 16C T", 2},      {3, "VOR DME-A", 2},
    };
    for (const Case& c : cases) {
        const uint8_t n = ProcGetApprs(sea, c.option, 0, nullptr, nullptr);
        const Names names = procedureNames(PROC_APPROACH);
        const auto it = std::find(names.begin(), names.end(), c.name);
        // Ends the test here, because the position worked out below would otherwise lie past the
        // list.
        ASSERT_NE(it, names.end()) << c.name << " under option " << int(c.option);
        ASSERT_LE(names.size(), n);
        const uint8_t at = static_cast<uint8_t>(it - names.begin());
        // The position counts within this option's list, which is still the current one.
        EXPECT_GE(ProcGetApprTrans(at, 0, nullptr, nullptr), c.minTransitions) << c.name;
    }
    EXPECT_GT(ProcGetSIDRwy(sea, 0, nullptr, nullptr), 0);
    EXPECT_GT(ProcGetSTARs(sea, 0, nullptr, nullptr), 0);
}

// Decodes each chain that the lists reach and gathers what was met, so that a refused chain makes
// the test fail, and so does a leg type that no chain contains.
TEST_F(ProcSample, EveryChainDecodesAndEveryPathTerminatorOccurs)
{
    auto plan = std::make_unique<NavPlanImage>();
    std::set<int32_t> types;
    bool flightLevel = false, trueCourse = false, firstCourseToAltitude = false;
    int chains = 0;
    for (const auto& [type, key] : navdbRunRecords()) {
        // Type 2 is an airport record, the kind that procedures belong to.
        if (type != 2) continue;
        for (DbKey chain : chainsOf(key)) {
            // Keeps the legs of the previous, perhaps longer, chain out of this one.
            std::memset(plan.get(), 0, sizeof *plan);
            const int32_t n = GetProcLegs(key, chain, 0, plan.get());
            ASSERT_GT(n, 0) << "chain " << chain;
            ++chains;
            firstCourseToAltitude = firstCourseToAltitude || plan->legs[0].type == LEG_CA;
            for (int32_t i = 0; i < n; ++i) {
                const NavLeg& leg = plan->legs[i];
                types.insert(leg.type);
                // Bit 29 is the flight-level mark of an altitude, and bit 14 of the built flags
                // the true-course mark.
                flightLevel = flightLevel || (leg.altitude & (1u << 29));
                trueCourse = trueCourse || (leg.builtFlags2 & (1u << 14));
            }
        }
    }
    // Keeps the test from passing on a database with hardly any procedures.
    EXPECT_GT(chains, 50);
    // Unknown codes decode as LEG_AF, so a wrong code in the database would not show up as a
    // strange type. It would be noticed here if the type it should have been then occurs nowhere.
    const std::set<int32_t> all = {LEG_AF, LEG_CA, LEG_CD, LEG_CF, LEG_CI, LEG_CR, LEG_DF, LEG_FA,
                                   LEG_FC, LEG_FD, LEG_FM, LEG_HF, LEG_HA, LEG_HM, LEG_IF, LEG_PI,
                                   LEG_RF, LEG_TF, LEG_VA, LEG_VD, LEG_VI, LEG_VM, LEG_VR};
    EXPECT_EQ(types, all);
    EXPECT_TRUE(flightLevel);
    EXPECT_TRUE(trueCourse);
    EXPECT_TRUE(firstCourseToAltitude);
}

// Every final approach of the sample database is flown into its final approach fix along its final
// course, as the unit needs to sequence that fix (within 45 degrees of the course to the
// missed-approach point): the fix before the final approach fix lies outside it, not beyond it on
// the runway's side. A course reversal (procedure turn, hold in lieu) brings the aircraft in where
// the fix before is the final approach fix itself.
TEST_F(ProcSample, EveryFinalApproachFixIsJoinedAlongTheFinalCourse)
{
    constexpr uint16_t kFinalFixFlag = 1u << 4;   // built flags 2: the final approach fix
    constexpr uint16_t kMissedPointFlag = 1u << 2;
    auto plan = std::make_unique<NavPlanImage>();
    std::set<std::string> checked;
    for (const auto& [type, key] : navdbRunRecords()) {
        if (type != 2) continue;
        // An approach can be listed under more than one option; the key of its final chain makes
        // sure that it is examined once per airport.
        std::set<DbKey> finals;
        for (uint8_t option = 0; option < 5; ++option) {
            const uint8_t apprs = ProcGetApprs(key, option, 0, nullptr, nullptr);
            for (uint8_t a = 0; a < apprs; ++a) {
                // Renewed before position a is used, since the transitions of the approach before
                // may have been built since.
                ProcGetApprs(key, option, 0, nullptr, nullptr);
                const ProcListEntry* e = ProcListProcedure(PROC_APPROACH, a);
                if (!finals.insert(e->keyA).second) continue;
                // Copied, because e points into the shared list and ProcGetApprTrans runs before
                // the name is last used.
                const std::string name = e->approachName;
                std::memset(plan.get(), 0, sizeof *plan);
                const int32_t n = GetProcLegs(key, e->keyA, 0, plan.get());
                ASSERT_GT(n, 0) << name;
                // The first leg with each mark counts; -1 means that none has been found.
                int32_t faf = -1, map = -1;
                for (int32_t i = 0; i < n; ++i) {
                    if ((plan->legs[i].builtFlags2 & kFinalFixFlag) && faf < 0) faf = i;
                    if ((plan->legs[i].builtFlags2 & kMissedPointFlag) && map < 0) map = i;
                }
                if (faf < 1 || map <= faf) continue;   // no final approach fix coded, or nothing before it
                WaypointRef before{}, fix{}, missed{};
                // The bearings are taken between the fixes where the legs end, and so show the
                // path over the ground and not the coded courses.
                std::memcpy(&before, plan->legs[faf - 1].to, sizeof before);
                std::memcpy(&fix, plan->legs[faf].to, sizeof fix);
                std::memcpy(&missed, plan->legs[map].to, sizeof missed);
                float in = 0.0f, inBearing = 0.0f, out = 0.0f, outBearing = 0.0f;
                GeoDistBearing(before.lat, before.lon, fix.lat, fix.lon, in, inBearing);
                GeoDistBearing(fix.lat, fix.lon, missed.lat, missed.lon, out, outBearing);
                // The leg before ends at the final approach fix itself, so a bearing between the
                // two means nothing. The way in is judged from the last leg of each transition
                // instead.
                if (in < 1.0f) {
                    // A course reversal at the final approach fix: a hold in lieu of it holds on the
                    // final course inbound.
                    const uint16_t finalCourse = plan->legs[faf].course & 0x7FFF;
                    // Drops the true-course mark and keeps the tenths of a degree.
                    const uint8_t transitions = ProcGetApprTrans(a, 0, nullptr, nullptr);
                    for (uint8_t t = 0; t < transitions; ++t) {
                        const DbKey chain = ProcListTransition(PROC_APPROACH, t)->transitionKey;
                        if (chain == 0) continue;
                        // A second plan, as `plan` still holds the final approach.
                        auto legs = std::make_unique<NavPlanImage>();
                        const int32_t m = GetProcLegs(key, chain, 0, legs.get());
                        if (m <= 0) continue;
                        const NavLeg& last = legs->legs[m - 1];
                        const int32_t course = last.course & 0x7FFF;
                        if (last.type == LEG_HF) {
                            checked.insert(name + " hold in lieu");
                            // The next line takes the shorter way round the circle: courses of
                            // 3550 and 50 differ by 3500, and 3600 - 3500 leaves 100, or 10
                            // degrees.
                            const int32_t off = std::abs(course - finalCourse) % 3600;
                            EXPECT_LE(std::min(off, 3600 - off), 450) << name << ": the hold in lieu's inbound course";
                        } else if (last.type == LEG_PI) {
                            // A procedure turn: outbound on the final course reversed, a turn of
                            // at most 90 degrees onto its leg, against its own direction (the
                            // turn it gives is the 180-degree turn back).
                            checked.insert(name + " procedure turn");
                            // The turn from the reversed final course onto the procedure turn's
                            // leg, right positive, folded to within 180 degrees. Final course 1600
                            // reversed is 3400; a leg on 250 gives -3150, and adding 3600 makes
                            // 450, a right turn of 45 degrees.
                            int32_t t = (course - (finalCourse + 1800)) % 3600;
                            if (t > 1800) t -= 3600;
                            if (t < -1800) t += 3600;
                            // 2 is a right turn in the database. It is the turn back to the final
                            // course, so the turn outbound has to go left, which makes t negative.
                            const bool backRight = (last.builtFlags & 3u) == 2u;   // the database's turn, raw
                            EXPECT_TRUE(std::abs(t) <= 900 && (t < 0) == backRight)
                                << name << ": outbound " << (finalCourse + 1800) % 3600 / 10 << ", "
                                << (backRight ? "left" : "right") << " onto " << course / 10;
                        }
                    }
                    // The transitions have settled this approach, so it skips the comparison of
                    // bearings.
                    continue;
                }
                checked.insert(name);
                double turn = (inBearing - outBearing) * kDegreesPerRadian;
                // remainder folds the difference into -180 to 180: 350 in and 10 out gives 340,
                // then -20, so a turn of 20 degrees.
                turn = std::fabs(std::remainder(turn, 360.0));
                EXPECT_LE(turn, 45.0) << name << ": " << before.ident << " to " << fix.ident << ", then " << missed.ident;
            }
        }
    }
    // Shows that the loops reached both ways of joining, since a run that checked nothing would
    // otherwise pass.
    EXPECT_TRUE(checked.count("VOR DME-A") && checked.count("RNAV(GPS) 32L") && checked.count("NDB(GPS) 16R hold in lieu") &&
                checked.count("NDB(GPS) 16R procedure turn"))
        << "the finals joined from afar and the course reversals are among them";
}

// Every departure and arrival of the sample database, through each of its runway and en-route
// transitions, turns at most 120 degrees at a fix between two legs to fixes: a larger turn is
// flown as a steep turn whose path lies miles from the fix (procedure design keeps fly-by turns
// below it).
TEST_F(ProcSample, DeparturesAndArrivalsTurnAtMost120DegreesAtAFix)
{
    auto plan = std::make_unique<NavPlanImage>();
    // The fixes the chains' legs end at, in order; a leg that ends at no fix breaks the path.
    auto fixesOf = [&](DbKey airport, std::initializer_list<DbKey> chains) {
        // Starts with one empty run, so that runs.back() is valid before the first fix.
        std::vector<std::vector<WaypointRef>> runs(1);
        for (DbKey chain : chains) {
            if (chain == 0) continue;
            std::memset(plan.get(), 0, sizeof *plan);
            const int32_t n = GetProcLegs(airport, chain, 0, plan.get());
            for (int32_t i = 0; i < n; ++i) {
                const NavLeg& leg = plan->legs[i];
                WaypointRef to{};
                std::memcpy(&to, leg.to, sizeof to);
                const bool toFix = leg.type == LEG_IF || leg.type == LEG_TF || leg.type == LEG_DF || leg.type == LEG_CF;
                if (!toFix || to.key == 0) {
                    // Starts a new run, so that no turn is measured across the gap. Two such legs
                    // in a row leave an empty run, which the check passes over.
                    runs.emplace_back();
                } else if (runs.back().empty() || runs.back().back().key != to.key) {
                    // A chain may start at the fix where the one before ended. Taking it twice
                    // would give a leg of no length, whose bearing means nothing.
                    runs.back().push_back(to);
                }
            }
        }
        return runs;
    };
    std::set<std::string> checked;
    auto expectTurns = [&](const std::string& name, const std::vector<std::vector<WaypointRef>>& runs) {
        checked.insert(name);
        // A turn needs three fixes, so shorter runs are passed over. The test i + 1 < size() also
        // holds up for an empty run, where size() - 1 would wrap round.
        for (const std::vector<WaypointRef>& run : runs)
            for (size_t i = 1; i + 1 < run.size(); ++i) {
                float d = 0.0f, in = 0.0f, out = 0.0f;
                GeoDistBearing(run[i - 1].lat, run[i - 1].lon, run[i].lat, run[i].lon, d, in);
                GeoDistBearing(run[i].lat, run[i].lon, run[i + 1].lat, run[i + 1].lon, d, out);
                const double turn = std::fabs(std::remainder((out - in) * kDegreesPerRadian, 360.0));
                EXPECT_LE(turn, 120.0) << name << ": at " << run[i].ident << " from " << run[i - 1].ident << " to "
                                       << run[i + 1].ident;
            }
    };
    for (const auto& [type, key] : navdbRunRecords()) {
        if (type != 2) continue;
        uint8_t at = 0, trans = 0;
        const uint8_t runways = ProcGetSIDRwy(key, 0, nullptr, nullptr);
        for (uint8_t r = 0; r < runways; ++r) {
            const uint8_t deps = ProcGetSIDs(r, nullptr, &at, &trans, 0);
            for (uint8_t d = 0; d < deps; ++d) {
                ProcGetSIDs(r, nullptr, &at, &trans, 0);
                // A copy, since another list is built while its keys are still in use.
                const ProcListEntry p = *ProcListProcedure(PROC_DEPARTURE, d);
                const uint8_t n = ProcGetSIDTrans(r, d, 0, nullptr, nullptr);
                // A departure without transitions is still checked once, with key 0 in the place
                // of the third chain.
                for (uint8_t t = 0; t < std::max<uint8_t>(n, 1); ++t) {
                    const DbKey chain = n ? ProcListTransition(PROC_DEPARTURE, t)->transitionKey : 0;
                    const std::string name = std::string(p.identifier) + " " + p.runway +
                                             (n ? std::string(".") + ProcListTransition(PROC_DEPARTURE, t)->transitionName : "");
                    // The chains stand in the order flown: runway transition, common route,
                    // en-route transition. The turns where one chain meets the next are therefore
                    // measured too.
                    expectTurns(name, fixesOf(key, {p.keyA, p.keyB, chain}));
                }
            }
        }
        const uint8_t arrivals = ProcGetSTARs(key, 0, nullptr, nullptr);
        for (uint8_t a = 0; a < arrivals; ++a) {
            ProcGetSTARs(key, 0, nullptr, nullptr);
            const ProcListEntry p = *ProcListProcedure(PROC_ARRIVAL, a);
            const uint8_t n = ProcGetSTARtrans(a, 0, nullptr, nullptr);
            // Kept aside, as the runway list is built next and both are needed together.
            std::vector<std::pair<DbKey, std::string>> transitions;
            for (uint8_t t = 0; t < n; ++t)
                transitions.emplace_back(ProcListTransition(PROC_ARRIVAL, t)->transitionKey,
                                         ProcListTransition(PROC_ARRIVAL, t)->transitionName);
            // One blank entry keeps the nested loops below running when there is no transition;
            // the same goes for the runways.
            if (transitions.empty()) transitions.emplace_back(0, "");
            const uint8_t rws = ProcGetSTARRwy(a, 0, nullptr, nullptr);
            std::vector<std::pair<DbKey, std::string>> runwayChains;
            for (uint8_t r = 0; r < rws; ++r)
                runwayChains.emplace_back(ProcListRunway(PROC_ARRIVAL, r)->keyA, ProcListRunway(PROC_ARRIVAL, r)->runway);
            if (runwayChains.empty()) runwayChains.emplace_back(0, "");
            // Arrivals fly the other way: en-route transition, common route and then runway, in
            // each combination.
            for (const auto& [tChain, tName] : transitions)
                for (const auto& [rChain, rName] : runwayChains)
                    expectTurns(tName + "." + p.identifier + " " + rName, fixesOf(key, {tChain, p.keyB, rChain}));
        }
    }
    EXPECT_TRUE(checked.count("ELN.HAWKZ7 RW34R") && checked.count("BLI.HAWKZ7 RW16L")) << "the arrivals are among them";
}

// Every runway that a departure or an arrival of the sample database names is an end of one of
// its airport's runways, or "ALL": KPDX's HHOOD4, for every runway, reads "ALL" as KSEA's OLM5
// does (not "RW00").
TEST_F(ProcSample, EveryProcedureRunwayIsOneOfTheAirportsOrAll)
{
    std::map<std::string, Names> arrivalRunways;
    int checked = 0;
    for (const auto& [type, key] : navdbRunRecords()) {
        if (type != 2) continue;
        DbKey k = key;
        AirportInfo a{};
        AptUnpk(&k, &a);
        AirportDetail d{};
        AptUnpkDetail(&a, &d, kAptPartsAll);
        std::set<std::string> ends;
        // The low four bits hold the number of runways.
        for (uint8_t r = 0; r < (d.runwayCountSize & 0x0F); ++r) {
            RunwayTexts t{};
            RwyText(&d, r, &t);
            for (std::string end : {std::string(t.number), std::string(t.reciprocal)}) {
                // Cuts the blanks that fill up the text: "09 " becomes "09". A text of blanks
                // alone is emptied, since npos + 1 is 0.
                end.erase(end.find_last_not_of(' ') + 1);
                ends.insert("RW" + end);
            }
        }
        // Counts each name it looks at, so the test can show at the end that it had something to
        // check.
        auto expectRunway = [&](const char* what, const char* text) {
            ++checked;
            EXPECT_TRUE(std::strcmp(text, "ALL") == 0 || ends.count(text)) << a.ident << " " << what << ": " << text;
        };
        const uint8_t runways = ProcGetSIDRwy(key, 0, nullptr, nullptr);
        for (uint8_t r = 0; r < runways; ++r) expectRunway("departure runway", ProcListRunway(PROC_DEPARTURE, r)->runway);
        const uint8_t arrivals = ProcGetSTARs(key, 0, nullptr, nullptr);
        for (uint8_t i = 0; i < arrivals; ++i) {
            ProcGetSTARs(key, 0, nullptr, nullptr);
            // Copied before ProcGetSTARRwy builds the next list.
            const std::string ident = ProcListProcedure(PROC_ARRIVAL, i)->identifier;
            ProcGetSTARRwy(i, 0, nullptr, nullptr);
            for (const std::string& rw : runwayNames(PROC_ARRIVAL)) expectRunway(ident.c_str(), rw.c_str());
            // Keyed by the arrival's name alone; if two airports shared a name, the later one
            // would replace the earlier.
            arrivalRunways[ident] = runwayNames(PROC_ARRIVAL);
        }
    }
    EXPECT_GT(checked, 10);
    // A name that was not met gives an empty list here, which fails the comparison.
    EXPECT_EQ(arrivalRunways["OLM5"], Names{"ALL"});
    EXPECT_EQ(arrivalRunways["HHOOD4"], Names{"ALL"});
}

}  // namespace
