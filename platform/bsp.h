// Board support on the host: the console, I/O ports, the PC's CMOS memory and real-time clock,
// device configuration, DMA, drives and the firmware's initialisation steps. Most calls do
// nothing; a few return fixed values that steer the unit onto its simulator paths; the clock
// reads the executive clock's local time (hostclock.h). The check and report hooks are declared
// in c_declar.h and implemented here. Callable from any thread; no state but the tick stamp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fsshim.h"

// ---- console ----------------------------------------------------------------------------------
struct CliCommand;   // a console command table entry (never found on the host)
using CliHandler = int (*)(int channel, char* line);

void consolePrint(const char* text);
void cliPuts(int channel, const char* text);
void cliPrintf(int channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
char* cliNextToken(char** parseState, char* line, const char* separators);
int cliFindCommand(const CliCommand* table, const char* token, const CliCommand** entry);
int cliRegister(CliHandler handler, const char* name, const char* title, int* status);
const char* cliErrorText(int status);
// The host has no console port: what the command sets print (cliPuts, cliPrintf) goes nowhere
// unless a runner installs a writer (the headless runner's "console" command prints it on its
// standard output). Any thread; the writer is called on the printing thread.
using CliOutputWriter = void (*)(const char* text);
void cliSetOutputWriter(CliOutputWriter writer);

// ---- I/O ports --------------------------------------------------------------------------------
constexpr uint16_t kPortDrivePresent = 375;   // reads 1: a drive is present
constexpr uint16_t kPortBenchTest = 912;      // reads 1: bit 0 set, not a bench test

void bspOutByte(uint16_t port, uint8_t value);
void bspOutWord(uint16_t port, uint16_t value);
void bspOutDword(uint16_t port, uint32_t value);
uint16_t bspInByte(uint16_t port);
uint16_t bspInWord(uint16_t port);
uint32_t bspInDword(uint16_t port);
// A test stands a device behind the byte and word ports: the reader answers every bspInByte, the
// writer sees every bspOutByte and bspOutWord (nullptr: the host behaviour above). Any thread.
using BspPortReader = uint16_t (*)(uint16_t port);
using BspPortWriter = void (*)(uint16_t port, uint16_t value);
void bspSetPortDevice(BspPortReader reader, BspPortWriter writer);

// ---- clock and CMOS ---------------------------------------------------------------------------
// Real-time clock registers in BCD: 0 seconds, 2 minutes, 4 hours, 7 day, 8 month, 9 year in the
// century; register 13 (status D) bit 7 set means the time is valid.
constexpr size_t kRtcRegisters = 10;
enum RtcRegister : uint8_t {
    RTC_SECONDS = 0, RTC_MINUTES = 2, RTC_HOURS = 4, RTC_DAY = 7, RTC_MONTH = 8, RTC_YEAR = 9,
};
constexpr uint8_t kCmosStatusD = 13;

void bspRtcRead(uint8_t registers[kRtcRegisters]);
void bspRtcSet(const uint8_t registers[kRtcRegisters]);
int bspCmosRead(uint8_t address, size_t count, uint8_t* buffer);
int bspCmosWrite(uint8_t address, size_t count, const uint8_t* buffer);

uint8_t toBcd(unsigned value);   // 0..99

// ---- devices, drives and file system ----------------------------------------------------------
int devConfigParse(const char* configurationText);
int devConfigFind(const char* deviceName);
int devConfigSetValue(const char* deviceName, const char* key, long value);
int bspDmaOpen(const char* channelName);
int bspDmaConfigure(int channel, uint32_t settings);
int bspDriveValid(int driveIndex);
int bspDriveType(int driveIndex);
// The file system of drive "C:" (fsInit, fsLock, fsMakeDirectory, fsOpen, ...): fsshim.h.

// Board calls of the GPS, altitude, air-data and ARINC set-up, the audio driver, the key process
// and the link receivers; none has an effect here.
// Leaves *value as the caller set it and returns 1, unless devConfigSetValue gave that device and
// key a value since the last devConfigParse (the host parses no text: tests set the values their
// fake devices are configured with; at most 16 values).
int devConfigGetValue(const char* deviceName, const char* key, int32_t* value);
// A device setting's text ("IOAddr"): leaves `text` as the caller set it and returns 1.
int devConfigGetText(const char* deviceName, const char* key, char* text, size_t size);
uint16_t bspReadValue16(uint32_t a, uint32_t b);   // 0
void bspReadCounter64(uint32_t a, uint32_t b, uint64_t* counter);   // leaves the counter
// Trace channels: 1 key task numeric entry, 2 GPS receive, 3 and 8 serial links, 4 NAV radio link.
void bspTraceText(int channel, const char* text);
void bspTraceValue(int channel, uint32_t value);

// ---- processes' board steps, initialisation steps, tick stamp -----------------------------------
int bspIdleSample();
void bspBackgroundCheck();
// The system-tick interrupt handler (mainInstallTick registers it); empty here.
void bspTickHandler(int vector);
// Lamp output: channel 0 or 1, level 0..1023. No lamps on the host.
void bspSetLampLevel(int channel, uint16_t level);
// Power-state output: 1 before the settings are stored, 2 on power failure, 0 when power is back.
void bspSetPowerState(int state);
// The firmware's initialisation steps (steps of the power-on order); all do nothing here.
int bspInitStep(int a = 0, int b = 0);
uint16_t bspInitStepWord();
// Stores the host tick: the display link stamps every cycle. simTickStampRead gives the stamp
// (nothing in the unit reads it; tests do).
void simTickStamp();
uint32_t simTickStampRead();
