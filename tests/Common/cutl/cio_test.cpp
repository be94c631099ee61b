/*
 * Tests the device layer with fake drivers: cioInstall enters a name, an open value and driver
 * functions, cioOpen looks up the name and returns a handle, and later calls go through that
 * handle to the driver. The fakes keep what arrives in file-level variables, which the tests
 * compare with what they sent. CioTest runs cioInit before a test body, so a test installs the
 * drivers it needs before opening them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cio.h"
#include "exec_fixture.h"
#include "os.h"

namespace {

// A fake device that records what reaches it.
std::vector<uint8_t> g_written;
int32_t g_openValue = 0;
void* g_openArgument = nullptr;
int32_t g_closeError = CIO_OK;

int32_t fakeOpen(int32_t value, void* argument, int32_t* error)
{
    g_openValue = value;
    g_openArgument = argument;
    *error = CIO_OK;
    // This is the driver's own handle, separate from the one cioOpen gives the caller. fakeWrite
    // checks that the layer passes 77 back and not the caller's handle.
    return 77;
}
void fakeWrite(int32_t driverHandle, const void* bytes, int32_t length, int32_t* error)
{
    EXPECT_EQ(driverHandle, 77);
    const auto* b = static_cast<const uint8_t*>(bytes);
    g_written.insert(g_written.end(), b, b + length);
    *error = CIO_OK;
}
void fakeClose(int32_t, int32_t* error) { *error = g_closeError; }
// The returned 0 could pass for a driver handle, so the failure shows only in the error stored.
int32_t failingOpen(int32_t, void*, int32_t* error)
{
    *error = CIO_OPEN_ERROR;
    return 0;
}

class CioTest : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        ASSERT_EQ(cioInit(), 0);
        // These variables outlive a test, so bytes and a close error left by an earlier one are
        // cleared here.
        g_written.clear();
        g_closeError = CIO_OK;
    }
};

TEST_F(CioTest, OpeningADeviceWithoutDriverFailsWithBadDeviceName)
{
    // 200 tries exceed the 127 available handles, so a slot lost on each failure would bring
    // CIO_NO_HANDLES before the loop ends.
    for (int i = 0; i < 200; ++i) {
        int32_t error = 0;
        ASSERT_EQ(cioOpen("EEPROM", nullptr, &error), -1) << i;
        ASSERT_EQ(error, CIO_BAD_NAME) << i << ": the slot goes back each time";
    }
    EXPECT_STREQ(cioErrorText(CIO_BAD_NAME), "Bad device name");
}

TEST_F(CioTest, AFakeDeviceReceivesExactlyTheBytesWritten)
{
    ASSERT_EQ(cioInstall("FAKE", 5, fakeOpen, nullptr, nullptr, nullptr, fakeWrite, fakeClose), 0);
    int32_t error = -1;
    int callback = 0;
    const int32_t handle = cioOpen("FAKE", &callback, &error);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(error, CIO_OK);
    EXPECT_EQ(g_openValue, 5);
    EXPECT_EQ(g_openArgument, &callback) << "the open argument reaches the driver unchanged";
    // The 0x00 and the bytes above 0x7F show that the length decides how much is written, not a
    // terminator, and that values pass unaltered.
    const uint8_t first[] = {0x00, 0x41, 0xFF, 0x0D};
    const uint8_t second[] = {0x80};
    EXPECT_EQ(cioWrite(handle, first, sizeof first), CIO_OK);
    EXPECT_EQ(cioWrite(handle, second, sizeof second), CIO_OK);
    EXPECT_EQ(g_written, (std::vector<uint8_t>{0x00, 0x41, 0xFF, 0x0D, 0x80}));
    int32_t position = 0;
    EXPECT_EQ(cioTell(handle, &position), CIO_UNSUPPORTED) << "entries left out fail with 13";
    EXPECT_EQ(cioSeek(handle, 0, 0), CIO_UNSUPPORTED);
    EXPECT_EQ(cioIoctl(handle, 1, nullptr, nullptr), CIO_UNSUPPORTED);
    EXPECT_EQ(cioClose(handle), CIO_OK);
    EXPECT_EQ(cioWrite(handle, first, sizeof first), CIO_BAD_HANDLE);
    EXPECT_EQ(g_written.size(), 5u);
}

// A discrete output record is four bytes, int16 output and int16 value little-endian, whether
// written to a handle the caller keeps or to "DISCRETE" opened for the writes.
TEST_F(CioTest, DiscreteRecordsAreOutputAndValueLittleEndian)
{
    ASSERT_EQ(cioInstall("DISCRETE", 0, fakeOpen, nullptr, nullptr, nullptr, fakeWrite, fakeClose), 0);
    int32_t error = -1;
    const int32_t handle = cioOpen("DISCRETE", nullptr, &error);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(cioWriteDiscreteOn(handle, DiscreteCommand{6, 2}), CIO_OK);
    EXPECT_EQ(cioClose(handle), CIO_OK);
    EXPECT_EQ(cioWriteDiscreteOn(handle, DiscreteCommand{6, 2}), CIO_BAD_HANDLE);
    const DiscreteCommand shutdown[] = {{20, 0}, {19, -1}};
    EXPECT_EQ(cioWriteDiscrete(shutdown, 2), 0);
    // {6, 2} gives 6, 0, 2, 0, and {19, -1} ends in 0xFF, 0xFF because -1 is 0xFFFF in 16 bits.
    // The write refused after the close adds nothing in between.
    EXPECT_EQ(g_written, (std::vector<uint8_t>{6, 0, 2, 0, 20, 0, 0, 0, 19, 0, 0xFF, 0xFF}));
}

TEST_F(CioTest, ADriverWithoutWriteAndAFailingOpen)
{
    // A driver may leave out its functions: a null open still yields a handle, and only using the
    // missing write fails.
    ASSERT_EQ(cioInstall("NOWRITE", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(cioInstall("BROKEN", 0, failingOpen, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    int32_t error = 0;
    const int32_t handle = cioOpen("NOWRITE", nullptr, &error);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(cioWrite(handle, "x", 1), CIO_UNSUPPORTED);
    EXPECT_EQ(cioOpen("BROKEN", nullptr, &error), -1);
    EXPECT_EQ(error, CIO_OPEN_ERROR);
    EXPECT_EQ(cioOpen("NOWRIT", nullptr, &error), -1) << "names match exactly";
    EXPECT_EQ(error, CIO_BAD_NAME);
}

TEST_F(CioTest, HandlesRunOutAt127AndAClosedHandleStaysRefused)
{
    ASSERT_EQ(cioInstall("FAKE", 0, fakeOpen, nullptr, nullptr, nullptr, fakeWrite, fakeClose), 0);
    std::vector<int32_t> handles;
    int32_t error = 0;
    for (int i = 0; i < 127; ++i) {
        handles.push_back(cioOpen("FAKE", nullptr, &error));
        ASSERT_GE(handles.back(), 0) << i;
    }
    EXPECT_EQ(cioOpen("FAKE", nullptr, &error), -1);
    EXPECT_EQ(error, CIO_NO_HANDLES);

    const int32_t stale = handles.front();
    ASSERT_EQ(cioClose(stale), CIO_OK);
    // Cycle opens and closes until the stale handle's slot is handed out again.
    int32_t reused = -1;
    for (int i = 0; i < 300 && reused < 0; ++i) {
        const int32_t h = cioOpen("FAKE", nullptr, &error);
        ASSERT_GE(h, 0);
        // The low byte of a handle names its slot and the bits above it carry a sequence, so equal
        // low bytes mean the same slot even when the handles differ.
        if ((h & 0xFF) == (stale & 0xFF)) reused = h;
        else ASSERT_EQ(cioClose(h), CIO_OK);
    }
    ASSERT_GE(reused, 0);
    EXPECT_NE(reused, stale) << "a higher sequence";
    int32_t position = 0;
    // The slot is in use again, so only the sequence tells the stale handle from the live one.
    // This driver has no tell, seek or ioctl, yet those calls give CIO_BAD_HANDLE and not
    // CIO_UNSUPPORTED: the handle is checked before the driver entry.
    EXPECT_EQ(cioWrite(stale, "x", 1), CIO_BAD_HANDLE);
    EXPECT_EQ(cioTell(stale, &position), CIO_BAD_HANDLE);
    EXPECT_EQ(cioSeek(stale, 0, 0), CIO_BAD_HANDLE);
    EXPECT_EQ(cioIoctl(stale, 0, nullptr, nullptr), CIO_BAD_HANDLE);
    EXPECT_EQ(cioClose(stale), CIO_BAD_HANDLE);
    EXPECT_EQ(cioWrite(reused, "x", 1), CIO_OK);
    for (int32_t bad : {-1, 0x7FFFFFFF, 0x200, 200}) EXPECT_EQ(cioWrite(bad, "x", 1), CIO_BAD_HANDLE) << bad;
}

TEST_F(CioTest, AFailedCloseLeavesTheHandleOpen)
{
    ASSERT_EQ(cioInstall("FAKE", 0, fakeOpen, nullptr, nullptr, nullptr, fakeWrite, fakeClose), 0);
    int32_t error = 0;
    const int32_t handle = cioOpen("FAKE", nullptr, &error);
    // The driver's error goes back to the caller and the slot is kept, so a write still works and
    // the close can be tried again.
    g_closeError = CIO_CLOSE_ERROR;
    EXPECT_EQ(cioClose(handle), CIO_CLOSE_ERROR);
    EXPECT_EQ(cioWrite(handle, "x", 1), CIO_OK);
    g_closeError = CIO_OK;
    EXPECT_EQ(cioClose(handle), CIO_OK);
}

TEST_F(CioTest, DriverTableHoldsOneHundredAndNamesAreCutAt24)
{
    const std::string longName(30, 'N');
    ASSERT_EQ(cioInstall(longName.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    int32_t error = 0;
    EXPECT_GE(cioOpen(longName.substr(0, 24).c_str(), nullptr, &error), 0);
    // Counting starts at 1 because the long name already holds an entry. The repeated name "D" is
    // accepted and takes a new entry each time, so the table is full after the loop.
    for (int i = 1; i < kCioMaxDrivers; ++i) {
        ASSERT_EQ(cioInstall("D", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0) << i;
    }
    EXPECT_EQ(cioInstall("D", 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), CIO_OVERFLOW);
}

TEST_F(CioTest, ReceivedBytesBecomeOneQueueEntryEach)
{
    ReportRecorder reports;
    // The queue has room for four one-word entries, so the fifth byte, 0x0A, finds it full. It is
    // reported and lost, while the four before it stay in order.
    ASSERT_EQ(osQueueCreate("GPS_RX", QUEUE_GPS_RX, 4, OS_FIXED_SIZE, 1, OS_PRIORITY), OS_SUCCESS);
    const uint8_t bytes[] = {0x40, 0x40, 0x00, 0xFF, 0x0A};
    postBytesToQueue(QUEUE_GPS_RX, bytes, sizeof bytes, "Cannot post");
    std::vector<QueueWord> got;
    QueueWord word = 0;
    while (osQueueReceive(QUEUE_GPS_RX, 1, &word, OS_NO_SUSPEND) == OS_SUCCESS) got.push_back(word);
    EXPECT_EQ(got, (std::vector<QueueWord>{0x40, 0x40, 0x00, 0xFF}));
    EXPECT_EQ(reports.countCode("F000"), 1u) << "the byte that found the queue full";
}

TEST(CioErrorText, EveryCodeAndOutOfRange)
{
    const char* texts[] = {"Okie-Dokie", "Bad Handle", "No Handles Available", "Bad device name",
                           "Device already open", "Device not open", "Illegal read", "Open error",
                           "Close error", "Tell error", "Seek error", "Write error", "Read error",
                           "Unsupported operation", "Buffer overflow", "Out of range"};
    for (int32_t code = 0; code < 16; ++code) EXPECT_STREQ(cioErrorText(code), texts[code]) << code;
    EXPECT_STREQ(cioErrorText(16), "invalid error code");
    EXPECT_STREQ(cioErrorText(-1), "invalid error code");
}

}  // namespace
