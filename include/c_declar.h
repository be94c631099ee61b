// Shared declarations of the unit: the check and report hooks every module calls.
//
// bspErrorCheck follows an allocation or a kernel call: a non-zero condition is a failed check.
// bspErrorReport carries run-time errors and traces. On the unit both went to the diagnostics
// port; here both go to one replaceable sink that does nothing by default, prints to stderr when
// the environment variable QOR_TRACE is set (to anything but "0"), and that tests replace to see
// codes and texts. Any thread may call the hooks; the sink is called on the caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>

enum ReportLevel : int {
    REPORT_ERROR = 0,
    REPORT_WARNING = 1,
    REPORT_SDL = 2,     // run-time error of the SDL run-time
    REPORT_TRACE = 3,
};

void bspErrorCheck(int condition, int level, const char* code, const char* source, int line,
                   const char* format, ...) __attribute__((format(printf, 6, 7)));
void bspErrorReport(int level, const char* code, const char* source, int line, const char* format,
                    ...) __attribute__((format(printf, 5, 6)));

// What reaches the sink: the hook's arguments with the message already formatted (bounded).
struct ReportEvent {
    bool check;          // true: a failed bspErrorCheck; false: bspErrorReport
    int level;
    const char* code;    // "F000", "F022", ...
    const char* source;
    int line;
    const char* text;    // the formatted message
};

using ReportSink = void (*)(const ReportEvent& event);

// Installs a sink (nullptr: the default) and returns the previous one.
ReportSink setReportSink(ReportSink sink);

// The code text of an error number: "F0" and at least two upper-case hexadecimal digits
// (34 gives "F022", 258 gives "F0102").
void formatErrorCode(char* out, size_t size, unsigned number);

// The SDL run-time's report: level, code text of `number`, and the format
// "[0x%lx] ERROR 0x%lx : %s0x%lx" with the Pid, the number, the message and the value, each shown
// as the unit's 32-bit word.
void g2ReportError(int level, int32_t pid, unsigned number, const char* message, long value,
                   const char* source, int line);

#define G2_CHECK(cond, level, code, ...) \
    bspErrorCheck((cond) ? 1 : 0, (level), (code), __FILE__, __LINE__, __VA_ARGS__)
#define G2_REPORT(level, code, ...) bspErrorReport((level), (code), __FILE__, __LINE__, __VA_ARGS__)

// Allocation check used after every allocation of the unit.
#define G2_CHECK_ALLOC(ptr) \
    bspErrorCheck((ptr) == nullptr ? 1 : 0, REPORT_ERROR, "F000", __FILE__, __LINE__, "MEMORY ALLOC ERROR")
