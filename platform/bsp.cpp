// Board support on the host (see bsp.h) and the check and report hooks (c_declar.h).
#include "bsp.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "c_declar.h"
#include "hostclock.h"

// ---- check and report hooks -------------------------------------------------------------------
namespace {

void stderrSink(const ReportEvent& e)
{
    std::fprintf(stderr, "[%s L%d %s %s:%d] %s\n", e.check ? "check" : "report", e.level, e.code,
                 e.source ? e.source : "", e.line, e.text);
}

// A real function rather than null, so deliver can call whatever currentSink returns without a
// test.
void silentSink(const ReportEvent&) {}

// Reports go to stderr when QOR_TRACE is set to something other than an empty text or exactly "0";
// otherwise they are dropped.
ReportSink defaultSink()
{
    const char* env = std::getenv("QOR_TRACE");
    if (env && *env && std::strcmp(env, "0") != 0) return stderrSink;
    return silentSink;
}

// Null means no sink is installed, and currentSink then uses the default one.
std::atomic<ReportSink> g_sink{nullptr};

ReportSink currentSink()
{
    ReportSink s = g_sink.load(std::memory_order_acquire);
    if (!s) {
        // The static is initialised once, even with several threads reporting, so the environment
        // is read at the first report that needs the default. Changing QOR_TRACE after that has no
        // effect.
        static const ReportSink fallback = defaultSink();
        s = fallback;
    }
    return s;
}

// Common end of both hooks: it formats the message and hands it to the current sink on the calling
// thread. A null code becomes an empty text, while a null source is passed on, so a sink must test
// it as stderrSink does.
void deliver(bool check, int level, const char* code, const char* source, int line, const char* format,
             va_list args)
{
    // Longer messages are cut to 511 characters; vsnprintf still ends them with NUL.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    ReportEvent e{check, level, code ? code : "", source, line, text};
    currentSink()(e);
}

}  // namespace

// A non-zero condition is the failure that gets reported; zero returns before any formatting.
void bspErrorCheck(int condition, int level, const char* code, const char* source, int line,
                   const char* format, ...)
{
    if (!condition) return;
    va_list args;
    va_start(args, format);
    deliver(true, level, code, source, line, format, args);
    va_end(args);
}

void bspErrorReport(int level, const char* code, const char* source, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    deliver(false, level, code, source, line, format, args);
    va_end(args);
}

// Returns the sink installed before, or null if there was none. Passing that result back later
// restores the earlier state, the default included.
ReportSink setReportSink(ReportSink sink) { return g_sink.exchange(sink, std::memory_order_acq_rel); }

void formatErrorCode(char* out, size_t size, unsigned number)
{
    // Two hex digits are the minimum, not a limit: 0x2A gives "F02A" and 0x123 gives "F0123".
    std::snprintf(out, size, "F0%02X", number);
}

void g2ReportError(int level, int32_t pid, unsigned number, const char* message, long value,
                   const char* source, int line)
{
    char code[16];
    formatErrorCode(code, sizeof code, number);
    // The casts through uint32_t keep negative values at eight hex digits where long has 64 bits:
    // -1 prints as 0xffffffff.
    bspErrorReport(level, code, source, line, "[0x%lx] ERROR 0x%lx : %s0x%lx",
                   static_cast<unsigned long>(static_cast<uint32_t>(pid)), static_cast<unsigned long>(number),
                   message ? message : "", static_cast<unsigned long>(static_cast<uint32_t>(value)));
}

// ---- console: registration and lookup do nothing on the host ----------------------------------
namespace {
// Null until a writer is installed; console output is dropped while it is.
std::atomic<CliOutputWriter> g_cliOutput{nullptr};
}

void cliSetOutputWriter(CliOutputWriter writer) { g_cliOutput.store(writer, std::memory_order_release); }

void consolePrint(const char*) {}

void cliPuts(int, const char* text)
{
    // The pointer is loaded once, so a writer removed by another thread cannot turn null between
    // the test and the call. The text goes out as it is, and a percent sign in it has no special
    // meaning.
    if (CliOutputWriter w = g_cliOutput.load(std::memory_order_acquire); w && text) w(text);
}

void cliPrintf(int, const char* format, ...)
{
    CliOutputWriter w = g_cliOutput.load(std::memory_order_acquire);
    if (!w || !format) return;
    // One call passes on at most 511 characters; the rest is cut off.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    w(text);
}
char* cliNextToken(char**, char*, const char*) { return nullptr; }
int cliFindCommand(const CliCommand*, const char*, const CliCommand**) { return 0; }
int cliRegister(CliHandler, const char*, const char*, int*) { return 0; }
const char* cliErrorText(int) { return nullptr; }

// ---- I/O ports ----------------------------------------------------------------------------------
namespace {
std::atomic<BspPortReader> g_portReader{nullptr};
std::atomic<BspPortWriter> g_portWriter{nullptr};
}  // namespace

// Either pointer may be null on its own, which returns just that direction to the host behaviour.
void bspSetPortDevice(BspPortReader reader, BspPortWriter writer)
{
    g_portReader.store(reader, std::memory_order_release);
    g_portWriter.store(writer, std::memory_order_release);
}

// The byte is widened to 16 bits for the writer, which gets no sign of whether a byte or a word
// was written.
void bspOutByte(uint16_t port, uint8_t value)
{
    if (BspPortWriter w = g_portWriter.load(std::memory_order_acquire)) w(port, value);
}
void bspOutWord(uint16_t port, uint16_t value)
{
    if (BspPortWriter w = g_portWriter.load(std::memory_order_acquire)) w(port, value);
}
void bspOutDword(uint16_t, uint32_t) {}

uint16_t bspInByte(uint16_t port)
{
    // An installed reader's answer is returned whole, with its upper eight bits kept.
    if (BspPortReader r = g_portReader.load(std::memory_order_acquire)) return r(port);
    uint16_t low = (port == kPortDrivePresent || port == kPortBenchTest) ? 1 : 0;
    // Without a reader the high byte repeats the port's own high byte. Port 375 (0x177) reads
    // 0x0101 and port 912 (0x390) reads 0x0301, so callers wanting the value must look at the low
    // byte.
    return static_cast<uint16_t>((port & 0xFF00u) | low);
}

uint16_t bspInWord(uint16_t) { return 0; }
uint32_t bspInDword(uint16_t) { return 0; }

// ---- clock and CMOS -----------------------------------------------------------------------------
uint8_t toBcd(unsigned value)
{
    // Only the last two decimal digits are kept, so the result always fits one byte: 59 gives 0x59
    // and 100 gives 0x00.
    value %= 100u;
    return static_cast<uint8_t>((value / 10u) * 16u + value % 10u);
}

// Fills just the six registers named in RtcRegister; the other entries of the array keep what the
// caller had in them.
void bspRtcRead(uint8_t registers[kRtcRegisters])
{
    std::tm now{};
    clockLocalTime(&now);
    registers[RTC_SECONDS] = toBcd(static_cast<unsigned>(now.tm_sec));
    registers[RTC_MINUTES] = toBcd(static_cast<unsigned>(now.tm_min));
    registers[RTC_HOURS] = toBcd(static_cast<unsigned>(now.tm_hour));
    registers[RTC_DAY] = toBcd(static_cast<unsigned>(now.tm_mday));
    // tm_mon counts from 0, while the clock register counts months from 1.
    registers[RTC_MONTH] = toBcd(static_cast<unsigned>(now.tm_mon + 1));
    int year = now.tm_year + 1900 - 2000;
    // Years before 2000 are held at 0. Without this, -1 would wrap to 4294967295 as unsigned and
    // toBcd would give 0x95.
    registers[RTC_YEAR] = toBcd(static_cast<unsigned>(year < 0 ? 0 : year));
}

// Setting is ignored, so the next bspRtcRead still gives the executive clock's time.
void bspRtcSet(const uint8_t*) {}

// The host has no clock memory: the status register reports a valid clock and every other
// address reads as zero.
int bspCmosRead(uint8_t address, size_t count, uint8_t* buffer)
{
    // A null buffer returns the same 0 as a completed read.
    if (!buffer) return 0;
    for (size_t i = 0; i < count; ++i) {
        // The sum is formed in size_t and does not wrap at 256. A read of 4 bytes from address 10
        // puts 0x80 in buffer[3], and a read that does not reach address 13 gives zeros only.
        buffer[i] = (static_cast<size_t>(address) + i == kCmosStatusD) ? 0x80 : 0x00;
    }
    return 0;
}

int bspCmosWrite(uint8_t, size_t, const uint8_t*) { return 0; }

// ---- devices, drives and file system ------------------------------------------------------------
// Values set with devConfigSetValue (a test's device configuration): the host parses no
// configuration text, so these are the only values devConfigGetValue finds.
namespace {
// One stored setting, identified by device and key together. With the closing NUL, a device name
// has room for 23 characters and a key for 7.
struct ConfigValue {
    char device[24];
    char key[8];
    int32_t value;
};
constexpr size_t kConfigValues = 16;
std::mutex g_configLock;   // leaf: held for one table access
ConfigValue g_configValues[kConfigValues];
// Entries below this count are in use; those at or above it are ignored, whatever they still hold.
// Read and changed under g_configLock.
size_t g_configCount = 0;

// The comparison includes the closing NUL, so a stored "AB" does not match "ABC". A null name, or
// one that does not fit the field with its NUL, matches nothing.
bool sameName(const char* stored, size_t size, const char* name)
{
    return name && std::strncmp(stored, name, size) == 0 && strnlen(name, size) < size;
}
}  // namespace

int devConfigParse(const char*)
{
    std::lock_guard<std::mutex> lock(g_configLock);
    // Resetting the count is enough to forget the values, as searches stop there.
    g_configCount = 0;
    return 0;
}
int devConfigFind(const char*) { return 0; }
// Replaces the value of a known device and key or appends a new entry. Returns 1 when stored, 0
// for a null name or when a new entry finds the table full.
int devConfigSetValue(const char* deviceName, const char* key, long value)
{
    if (!deviceName || !key) return 0;
    std::lock_guard<std::mutex> lock(g_configLock);
    size_t i = 0;
    while (i < g_configCount && !(sameName(g_configValues[i].device, sizeof g_configValues[i].device, deviceName) &&
                                  sameName(g_configValues[i].key, sizeof g_configValues[i].key, key)))
        ++i;
    // The search ends at i == g_configCount when nothing matched, so i reaches 16 only for a new
    // pair in a full table. Existing pairs can still be changed then.
    if (i == kConfigValues) return 0;
    ConfigValue& v = g_configValues[i];
    std::snprintf(v.device, sizeof v.device, "%s", deviceName);
    std::snprintf(v.key, sizeof v.key, "%s", key);
    v.value = static_cast<int32_t>(value);
    if (i == g_configCount) ++g_configCount;
    return 1;
}
int bspDmaOpen(const char*) { return 0; }
int bspDmaConfigure(int, uint32_t) { return 0; }
int bspDriveValid(int) { return 1; }
int bspDriveType(int) { return 2; }

// The result is 1 whether or not a value was found, so callers must put their default in *value
// first.
int devConfigGetValue(const char* deviceName, const char* key, int32_t* value)
{
    std::lock_guard<std::mutex> lock(g_configLock);
    for (size_t i = 0; i < g_configCount; ++i) {
        const ConfigValue& v = g_configValues[i];
        if (value && sameName(v.device, sizeof v.device, deviceName) && sameName(v.key, sizeof v.key, key)) {
            *value = v.value;
        }
    }
    return 1;
}
int devConfigGetText(const char*, const char*, char*, size_t) { return 1; }
uint16_t bspReadValue16(uint32_t, uint32_t) { return 0; }
void bspReadCounter64(uint32_t, uint32_t, uint64_t*) {}
void bspTraceText(int, const char*) {}
void bspTraceValue(int, uint32_t) {}

// ---- processes' board steps ---------------------------------------------------------------------
int bspIdleSample() { return 0; }
void bspBackgroundCheck() {}
void bspTickHandler(int) {}
void bspSetLampLevel(int, uint16_t) {}
void bspSetPowerState(int) {}
int bspInitStep(int, int) { return 0; }
uint16_t bspInitStepWord() { return 0; }

namespace {
std::atomic<uint32_t> g_tickStamp{0};
}
// Relaxed order is enough because the stamp stands alone: no other data is published through it.
void simTickStamp() { g_tickStamp.store(clockTicks(), std::memory_order_relaxed); }
uint32_t simTickStampRead() { return g_tickStamp.load(std::memory_order_relaxed); }
