// Character device manager: the unit's serial lines, EEPROM, keyboard controller and other
// character devices are reached through one small manager. A driver installs a name and a set of
// entry points; a user opens the device by name, gets a handle and calls tell, seek, ioctl, write
// and close through it. Received data does not pass the manager: the open argument (for serial
// drivers the user's receive routine) goes to the driver's open unchanged. A handle carries a
// sequence number, so a handle kept after its close is refused even when its slot is in use
// again. On the host no driver is installed, so every open fails with "Bad device name".
//
// Threads: any thread may open, use and close devices; one device belongs to one task at a time.
// The semaphore "CIO lock" guards the driver table, the free ring and the slots' handle words;
// drivers' entry points are called outside it.
#pragma once

#include <cstdint>

enum CioError : int32_t {
    CIO_OK = 0,
    CIO_BAD_HANDLE = 1,
    CIO_NO_HANDLES = 2,
    CIO_BAD_NAME = 3,
    CIO_ALREADY_OPEN = 4,
    CIO_NOT_OPEN = 5,
    CIO_ILLEGAL_READ = 6,
    CIO_OPEN_ERROR = 7,
    CIO_CLOSE_ERROR = 8,
    CIO_TELL_ERROR = 9,
    CIO_SEEK_ERROR = 10,
    CIO_WRITE_ERROR = 11,
    CIO_READ_ERROR = 12,
    CIO_UNSUPPORTED = 13,
    CIO_OVERFLOW = 14,
    CIO_OUT_OF_RANGE = 15,
};

constexpr int32_t kCioMaxDrivers = 100;
constexpr int32_t kCioHandleSlots = 128;
constexpr int32_t kCioNameLength = 24;   // significant characters of a driver name

// Driver entry points. Each sets *error (0 on success).
using CioOpenEntry = int32_t (*)(int32_t driverValue, void* argument, int32_t* error);   // -> driver handle
using CioTellEntry = int32_t (*)(int32_t driverHandle, int32_t* error);                   // -> position
using CioSeekEntry = void (*)(int32_t driverHandle, int32_t offset, int32_t whence, int32_t* error);
using CioIoctlEntry = void (*)(int32_t driverHandle, int32_t command, void* input, void* output, int32_t* error);
using CioWriteEntry = void (*)(int32_t driverHandle, const void* bytes, int32_t length, int32_t* error);
using CioCloseEntry = void (*)(int32_t driverHandle, int32_t* error);

// No drivers, every slot free, sequence 0. Returns the status of the lock's creation.
int32_t cioInit();
// Installs a driver (missing entries: open and close succeed, the others fail with 13).
// Returns 0, or 14 when 100 drivers are installed.
int32_t cioInstall(const char* name, int32_t driverValue, CioOpenEntry open, CioTellEntry tell, CioSeekEntry seek,
                   CioIoctlEntry ioctl, CioWriteEntry write, CioCloseEntry close);
// Opens the device `name`: the handle, or -1 with *error set (2 no handle free, 3 no such
// driver, or the driver's own error).
int32_t cioOpen(const char* name, void* argument, int32_t* error);
int32_t cioTell(int32_t handle, int32_t* position);
int32_t cioSeek(int32_t handle, int32_t offset, int32_t whence);
int32_t cioIoctl(int32_t handle, int32_t command, void* input, void* output);
int32_t cioWrite(int32_t handle, const void* bytes, int32_t length);
// Closes the handle; a close that the driver refuses leaves it open.
int32_t cioClose(int32_t handle);
// The text of an error code ("invalid error code" for any other number).
const char* cioErrorText(int32_t code);

// Writes the discrete outputs `commands` (pairs of {int16 output, int16 value}, four bytes each,
// little-endian) to the device "DISCRETE", opened for the writes and closed again. Returns 0, or
// the open's error when there is no such device (always on the host).
struct DiscreteCommand {
    int16_t output;
    int16_t value;
};
int32_t cioWriteDiscrete(const DiscreteCommand* commands, int32_t count);
// Writes one discrete output record to a "DISCRETE" handle the caller keeps open; the write's status.
int32_t cioWriteDiscreteOn(int32_t handle, const DiscreteCommand& command);

// The body of a serial device user's receive routine: posts each received byte as one entry of
// queue `index` without waiting; each byte that cannot be posted goes to the check hook (level 1)
// with `failText`.
void postBytesToQueue(int32_t index, const uint8_t* bytes, int32_t count, const char* failText);
