// The message table, line formatting, the banner and the poster (see msg.h). No state.
#include "msg.h"

#include <cstdio>
#include <cstring>

#include "bounded_text.h"
#include "sig_ids.h"
#include "task_ids.h"

namespace {

// Argument selectors of the table's lines.
constexpr uint8_t A = 1, B = 2, C = 4;

// One line of the table from a literal; a format longer than 24 characters does not compile.
consteval MessageLine L(const char* text, uint8_t selector = 0)
{
    // Zero-filled first, because the loop copies no terminator: even a text of the full 24
    // characters leaves byte 24 as its NUL, which formatMatchesSelector checks.
    MessageLine line{};
    for (size_t n = 0; text[n]; ++n) {
        // The throw is never run. Reaching it while the compiler evaluates this consteval function
        // is a compile error. Index 23, the 24th character, passes (24 < 25); a 25th character at
        // index 24 does not.
        if (n + 1 >= kMessageFormatSize) throw "a message format holds at most 24 characters";
        line.format[n] = text[n];
    }
    line.selector = selector;
    return line;
}

// Messages 0-9: the sender's three free lines on lines 2-4.
constexpr MessageTextEntry kGeneric{{L(""), L("%s", A), L("%s", B), L("%s", C), L("")}};

}  // namespace

// The table as the pilot reads it. ";6" switches to palette index 31 and ";2" back to 7.
constexpr MessageTextEntry kMessageTable[kMessageCount] = {
    kGeneric, kGeneric, kGeneric, kGeneric, kGeneric, kGeneric, kGeneric, kGeneric, kGeneric, kGeneric,
    /* 10 */ {{L(""), L("For Loaded Approach"), L("Do NOT Use GPS"), L("For Primary"), L("Navigation Guidance")}},
    /* 11 */ {{L("PTK end%s%s", A | B), L("%s", C), L(""), L(""), L("")}},
    /* 12 */ {{L("WARNING"), L(""), L("GPS Fault"), L("%s", A), L("%s", B)}},
    /* 13 */ {{L("WARNING"), L("Low Battery Voltage:"), L(""), L("Unit Needs Service"), L("")}},
    /* 14 */ {{L(""), L("Parallel Track"), L("ending%s", A), L("%s", B), L("")}},
    /* 15 */ {{L("WARNING"), L(""), L("Communications lost"), L("with external QOR"), L("")}},
    /* 16 */ {{L("WARNING"), L(""), L("Communications lost"), L("with Com Radio"), L("")}},
    /* 17 */ {{L("WARNING"), L(""), L("Stuck Microphone"), L(""), L("")}},
    /* 18 */ {{L("WARNING"), L(""), L("Communications lost"), L("with Nav Radio"), L("")}},
    /* 19 */ {{L("Altitude"), L("Out of Range"), L(""), L("Check"), L("Altitude Encoder")}},
    /* 20 */ {{L("WARNING"), L(""), L("Altitude Encoder"), L("Communications"), L("Failure")}},
    /* 21 */ {{L("WARNING"), L(""), L("Fuel / Air Data"), L("Communications"), L("Failure")}},
    /* 22 */ {{L("Library Flight Plan"), L("Memory Loss"), L("%s Library Plans", A), L("Deleted"), L("")}},
    /* 23 */ {{L("WARNING"), L(""), L("Low Fuel"), L("Less Than %s Min", A), L("Check Tanks")}},
    /* 24 */ {{L(""), L("Countdown"), L("Timer 1"), L("Expired"), L("")}},
    /* 25 */ {{L(""), L("Countdown"), L("Timer 2"), L("Expired"), L("")}},
    /* 26 */ {{L("Database Invalid:"), L("Integrity Check"), L("Failed"), L(""), L("")}},
    /* 27 */ {{L(""), L("Using Manual"), L("Mag Var: %s", A), L(""), L("")}},
    /* 28 */ {{L("NAV Radio"), L("Memory Error"), L("Unit Requires"), L("Service"), L("")}},
    /* 29 */ {{L("NAV Radio"), L("Memory Error"), L("Recalibration"), L("Necessary"), L("")}},
    /* 30 */ {{L("WARNING"), L(""), L("Transponder"), L("Failure"), L("")}},
    /* 31 */ {{L("WARNING"), L(""), L("Unable To Command"), L("Transponder"), L("")}},
    /* 32 */ {{L("Active Flight Plan"), L("Memory Loss"), L(""), L(""), L("")}},
    /* 33 */ {{L("Initiating Auto"), L("Track Mode"), L(""), L("Following Flight Plan"), L("")}},
    /* 34 */ {{L("Initiating Manual"), L("Track Mode"), L(""), L("Using Manual Track,"), L("Speed, and Altitude")}},
    /* 35 */ {{L("%s", A), L("%s", B), L("%s", C), L(""), L("")}},
    /* 36 */ {{L("Arrival%s%s", A | B), L("%s", C), L(""), L(""), L("")}},
    /* 37 */ {{L("Pilot Nav%s%s", A | B), L("%s", C), L(""), L(""), L("")}},
    /* 38 */ {{L(";6DISCO Ahead;2%s%s", A | B), L("%s", C), L(""), L(""), L("")}},
    /* 39 */ {{L(";6DISCONTINUITY"), L("%s", B), L("%s", C), L(""), L("")}},
    /* 40 */ {{L("Hold %s %s", A | C), L(""), L(""), L(""), L("")}},
    /* 41 */ {{L("Excessive Heat,"), L("Possible loss"), L("of cooling"), L(""), L("")}},
    /* 42 */ {{L("WARNING"), L(""), L("Loss of Integrity"), L("Cross-check NAV"), L("")}},
    /* 43 */ {{L(""), L("Integrity Restored"), L(""), L("Normal Ops"), L("")}},
    /* 44 */ {{L("WARNING"), L(""), L("Loss of Navigation"), L("%s", A), L("%s", B)}},
    /* 45 */ {{L("Config Failure:"), L("Unit needs servicing"), L(""), L(""), L("")}},
    /* 46 */ {{L("Config Corrupt:"), L("Use Ground Maint"), L("Mode to correct"), L(""), L("")}},
    /* 47 */ {{L("Config Error:"), L("Verify User Settings"), L(""), L(""), L("")}},
    /* 48 */ {{L(""), L("CDI Selection"), L("Should Be Set"), L("To %s", A), L("")}},
    /* 49 */ {{L("VOR Receiver"), L("Should Be Tuned"), L("To %s For", A), L("%s", B), L("Approach")}},
    /* 50 */ {{L("Database Invalid:"), L("Database needs"), L("updating"), L(""), L("")}},
    /* 51 */ {{L("Database Invalid:"), L("Software needs"), L("updating"), L(""), L("")}},
    /* 52 */ {{L("Database not Current"), L(""), L("Starts %s", A), L("Ends  %s", B), L("")}},
    /* 53 */ {{L("Active"), L("Flight Plan"), L("Memory Loss"), L(""), L("")}},
    /* 54 */ {{L("Altimeter"), L("correction failed,"), L("switching to"), L("alternate correction"), L("mode")}},
    /* 55 */ {{L("Flight Plan"), L("Mismatch with"), L("Database,"), L("Invalid Waypoints"), L("Found")}},
    /* 56 */ {{L("Baro Correction"), L(""), L("CRSR to Change,"), L("ENTER to Accept"), L("")}},
    /* 57 */ {{L("No valid OBS"), L("input detected."), L(""), L("OBS course frozen"), L("")}},
    /* 58 */ {{L("%s", A), L("Not Saved"), L(""), L("Changes May Be Lost"), L("at Power Off")}},
};

namespace {

// Every format holds exactly as many "%s" as its selector chooses lines, and no other directive.
constexpr bool formatMatchesSelector(const MessageLine& line)
{
    // One "%s" is expected per set bit: selector 5 (A | C) expects two, selector 0 none.
    int wanted = (line.selector & A ? 1 : 0) + (line.selector & B ? 1 : 0) + (line.selector & C ? 1 : 0);
    // The NUL in the last byte is tested before the scan, so the loop must stop inside the array,
    // and reading format[i + 1] behind a '%' cannot leave it.
    if (line.selector > (A | B | C) || line.format[kMessageFormatSize - 1] != '\0') return false;
    for (size_t i = 0; line.format[i]; ++i) {
        if (line.format[i] != '%') continue;
        // Any other character after '%' fails the row, so a literal percent sign cannot be put
        // into the table.
        if (line.format[i + 1] != 's') return false;
        --wanted;
        ++i;
    }
    // Too few "%s" leave a positive rest and too many a negative one; both make the row fail.
    return wanted == 0;
}

// Walks all five lines of all 59 entries, the empty ones included: an empty format passes only
// with selector 0.
constexpr bool tableIsSound()
{
    for (const MessageTextEntry& entry : kMessageTable)
        for (const MessageLine& line : entry.line)
            if (!formatMatchesSelector(line)) return false;
    return true;
}
// Checked while compiling, so a row whose selector and "%s" count differ stops the build instead
// of showing the pilot a bare "%s" or dropping an argument.
static_assert(tableIsSound(), "a table format and its selector disagree");

}  // namespace

// Works in two passes: the selector first packs the chosen arguments into a short list, then the
// format is copied with each "%s" taking the next of them. Argument text is not scanned again, so
// a "%s" inside an argument appears as it stands.
void MsgFormatLine(uint8_t selector, char* out, size_t size, const char* format, const char* a, const char* b,
                   const char* c)
{
    if (!out || size == 0) return;
    const char* chosen[3] = {};
    size_t count = 0;
    // A selector above 7 leaves the list empty, so each "%s" of the format is then copied
    // literally.
    if (selector <= (A | B | C)) {
        // The order of these three tests fixes the order of the arguments. With selector 6, b
        // becomes the first "%s" and c the second.
        if (selector & A) chosen[count++] = a;
        if (selector & B) chosen[count++] = b;
        if (selector & C) chosen[count++] = c;
    }
    size_t n = 0, next = 0;
    const auto put = [&](char ch) {
        // Keeps one byte back for the NUL. Once the buffer is full, further characters are dropped
        // while the scan runs on to its end; with size 1 nothing but the NUL is written.
        if (n + 1 < size) out[n++] = ch;
    };
    for (size_t i = 0; format && format[i]; ++i) {
        if (format[i] == '%' && format[i + 1] == 's' && next < count) {
            const char* arg = chosen[next++];
            // A null argument has length 0 but still uses up its "%s", so the arguments after it
            // keep their places. The bound also stops the read of a line that has no NUL in its
            // first 41 characters.
            const size_t length = arg ? strnlen(arg, kMessageLineSize - 1) : 0;
            for (size_t k = 0; k < length; ++k) put(arg[k]);
            // Steps onto the 's'; the loop's own increment then passes it.
            ++i;
            continue;
        }
        put(format[i]);
    }
    out[n] = '\0';
}

// The two digits are a minimum, not a limit: 5 gives "05" and 300 gives "12C". The text is cut if
// the buffer is too small.
void MsgInvalidText(uint32_t number, char* out, size_t size)
{
    if (!out || size == 0) return;
    std::snprintf(out, size, "Invalid Msg: %02X", static_cast<unsigned>(number));
}

void MsgFirstLine(uint32_t number, const char* a, const char* b, const char* c, char* out, size_t size)
{
    // The range test must come before the table is indexed, since callers may pass any number. The
    // invalid text ignores a, b and c.
    if (number >= kMessageCount) {
        MsgInvalidText(number, out, size);
        return;
    }
    const MessageLine& line = kMessageTable[number].line[0];
    MsgFormatLine(line.selector, out, size, line.format, a, b, c);
}

// Formats into a local buffer large enough for the longest line and leaves the cut to the copy
// into the record. The number is sent as given, even when the text is the invalid one.
void MsgSendBanner(uint8_t number, const char* a, const char* b, const char* c)
{
    char text[kMessageTextSize];
    MsgFirstLine(number, a, b, c, text, sizeof text);
    uint8_t* record = g2s_alloc(sizeof(MessageBanner));
    // Nothing else has been taken at this point, so returning leaves nothing to release.
    if (!record) return;   // g2s_alloc has reported it
    copyBoundedText(reinterpret_cast<char*>(record + offsetof(MessageBanner, text)), kMessageLineSize, text);
    // Written byte by byte in little-endian order into the raw record, which fixes the layout
    // whatever the processor's byte order.
    writeLeS32(record + offsetof(MessageBanner, number), number);
    // The send takes the record over, and a failed send frees it, so the record must not be
    // touched or freed after this call.
    g2s_output(SIG_MSG_BANNER, 0, makePid(TASK_KEY, 0), record);
}

// Number, alert and action go into the record unchecked: a number outside the table is posted as
// it stands, and refusing it is left to the receiving side.
void postPilotMessage(uint8_t number, uint8_t alert, uint8_t action, const char* line1, const char* line2,
                      const char* line3)
{
    uint8_t* record = g2s_alloc(sizeof(MessagePost));
    if (!record) return;   // g2s_alloc has reported it
    record[offsetof(MessagePost, number)] = number;
    record[offsetof(MessagePost, alert)] = alert;
    record[offsetof(MessagePost, action)] = action;
    const char* lines[3] = {line1, line2, line3};
    for (size_t i = 0; i < 3; ++i) {
        char* out = reinterpret_cast<char*>(record + offsetof(MessagePost, line) + i * kMessageLineSize);
        copyBoundedText(out, kMessageLineSize, lines[i]);
    }
    // Ownership passes on here as in MsgSendBanner, so all fields must be filled before this line.
    g2s_output(SIG_POST_MESSAGE, 0, makePid(TASK_MSG, 0), record);
}
