// The audio driver: the codec's start-up registers, the WAV check against files the test builds,
// the sample packing, the loader on a drive of its own, and the play operations' failures.
#include "audio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bsp.h"
#include "cio.h"
#include "exec_fixture.h"
#include "fsshim.h"
#include "le_bytes.h"
#include "temp_dir.h"
#include "wav_image.h"

namespace {

// Levels become attenuation: the high byte of the volume word is 31 minus a volume of 0 to 31, and
// the low byte stays 0x1F. Level 128 has volume 15, so the high byte is 31 - 15 = 16 = 0x10. The
// comparison covers the order of the registers as well as their values, and both 0x02 and 0x18
// must carry the word.
TEST(AudioCodec, StartRegistersCarryTheAttenuationOfTheAmaLevel)
{
    struct Case {
        const char* name;
        uint8_t level;
        uint16_t volumeWord;
    } cases[] = {
        {"full level, no attenuation", 255, 0x001F},
        {"zero level, full attenuation", 0, 0x1F1F},
        {"half level: volume 15", 128, 0x101F},
    };
    for (const Case& c : cases) {
        AudioCodecRegister regs[kAudioCodecStartRegisters];
        AudioCodecStartRegisters(c.level, regs);
        const std::vector<std::pair<int, int>> expected = {
            {0x02, c.volumeWord}, {0x18, c.volumeWord}, {0x1A, 0x0400}, {0x1C, 0x0F00},
            {0x2A, 0x0001},       {0x32, 8000},         {0x2C, 8000}};
        std::vector<std::pair<int, int>> got;
        for (const AudioCodecRegister& r : regs) got.emplace_back(r.index, r.value);
        EXPECT_EQ(got, expected) << c.name;
    }
}

// Filled by recordPort in the order of the writes. It lives at namespace scope because the port
// device is a plain function without a context argument, so a test clears it before use.
std::vector<std::pair<uint16_t, uint16_t>> g_portWrites;
void recordPort(uint16_t port, uint16_t value) { g_portWrites.emplace_back(port, value); }

TEST(AudioCodec, CloseMutesThePcmOutput)
{
    g_portWrites.clear();
    bspSetPortDevice(nullptr, recordPort);
    // Starts at -1 so that the expected 0 can only come from AudioCodecClose.
    int32_t error = -1;
    AudioCodecClose(0, &error);
    // The recorder comes off before the checks, so no later test writes into it.
    bspSetPortDevice(nullptr, nullptr);
    EXPECT_EQ(error, 0);
    const std::vector<std::pair<uint16_t, uint16_t>> expected = {{578, 0x1800}, {580, 0x8000}};
    EXPECT_EQ(g_portWrites, expected);
}

// An extra chunk moves the samples from offset 44 to 58: 8 bytes of chunk header and 6 of padded
// body. The size 0xFFFFFFF0 is -16 when read as signed, and 44 + 0xFFFFFFF0 wraps to 28 in 32
// bits, so a check by plain addition would let it pass. The file that is too large has data of
// exactly the buffer's size; its header pushes it over.
TEST(AudioWav, EveryHeaderFieldIsCheckedAgainstTheFile)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        AudioWavStatus status;
        uint16_t offset;
        int32_t dataBytes;
    } cases[] = {
        {"standard 44-byte header", makeWav({}), AUDIO_WAV_OK, 44, 8},
        {"a padded chunk before the format", makeWav({.extraChunk = true}), AUDIO_WAV_OK, 58, 8},
        {"no data chunk", makeWav({.withData = false}), AUDIO_WAV_NO_DATA, 0, 0},
        {"data size beyond the file", makeWav({.declaredData = 100}), AUDIO_WAV_SHORT, 0, 0},
        {"data size near 4 GiB", makeWav({.declaredData = 0xFFFFFFF0}), AUDIO_WAV_SHORT, 0, 0},
        {"RIFF size beyond the file", makeWav({.riffDelta = 2}), AUDIO_WAV_NOT_RIFF, 0, 0},
        {"8-bit samples", makeWav({.bits = 8}), AUDIO_WAV_BAD_FORMAT, 0, 0},
        {"compressed samples", makeWav({.format = 2}), AUDIO_WAV_BAD_FORMAT, 0, 0},
        {"header cut short", {'R', 'I', 'F', 'F', 2, 0, 0, 0, 'W', 'A'}, AUDIO_WAV_NOT_RIFF, 0, 0},
        {"larger than the load buffer", makeWav({.dataBytes = kAudioLoadBufferBytes}), AUDIO_WAV_TOO_LARGE, 0, 0},
    };
    for (const Case& c : cases) {
        uint16_t offset = 0;
        int32_t bytes = 0;
        EXPECT_EQ(AudioCheckWav(c.file.data(), static_cast<int32_t>(c.file.size()), &offset, &bytes), c.status)
            << c.name;
        // Offset and size have a meaning only for an accepted file; the zeros in the refused rows
        // are not compared.
        if (c.status == AUDIO_WAV_OK) {
            EXPECT_EQ(offset, c.offset) << c.name;
            EXPECT_EQ(bytes, c.dataBytes) << c.name;
        }
    }
}

// The result is half the byte count, rounded down to an even number: 100000 gives 50000, and 6
// gives 3, then 2. The 25000 samples kept from 100000 bytes take 50000 bytes, which is why 24999
// is the last index read back.
TEST(AudioWav, EveryOtherSampleIsKeptAndTheCountIsEven)
{
    std::vector<uint8_t> data(100000);
    // Sample i holds the value i, so kept sample k must hold 2k. The largest value, 49999, still
    // fits 16 bits, so no two samples look alike.
    for (size_t i = 0; i < data.size() / 2; ++i) writeLe16(data.data() + 2 * i, static_cast<uint16_t>(i));
    EXPECT_EQ(AudioDecimateSamples(data.data(), 100000), 50000);
    for (uint16_t k : {0, 1, 2, 12345, 24999}) EXPECT_EQ(readLe16(data.data() + 2 * k), 2 * k) << k;

    std::vector<uint8_t> odd(6, 0);   // three samples: the count 3 is made even
    EXPECT_EQ(AudioDecimateSamples(odd.data(), 6), 2);
    EXPECT_EQ(AudioDecimateSamples(odd.data(), 0), 0);
    // A full load buffer must give exactly the largest play count, which ties the two constants
    // together.
    std::vector<uint8_t> big(kAudioLoadBufferBytes, 0);
    EXPECT_EQ(AudioDecimateSamples(big.data(), kAudioLoadBufferBytes), kAudioMaxPlayCount);
}

class AudioLoadTest : public ExecTest {
protected:
    // Stands in for drive C: during a test: what is written as AUDIO/X.WAV is opened as
    // C:\AUDIO\X.WAV.
    TempDataDir drive_;
    ReportRecorder reports_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kAudioLoadBufferBytes);
};

TEST_F(AudioLoadTest, LoadsAFileAndGivesItsOffsetAndCount)
{
    drive_.write("AUDIO/TONE.WAV", makeWav({.dataBytes = 100000}));
    int32_t count = -1;
    uint16_t offset = 0;
    EXPECT_EQ(AudioLoadWav("C:\\AUDIO\\TONE.WAV", buffer_.data(), &count, &offset), AUDIO_WAV_OK);
    EXPECT_EQ(offset, 44);
    EXPECT_EQ(count, 50000);
    // The header stays in the buffer and the samples are thinned out in place behind it, so the
    // returned offset still applies. Kept sample 100 is sample 200 of the file.
    EXPECT_EQ(readLe16(buffer_.data() + 44 + 2 * 100), 200);
}

TEST_F(AudioLoadTest, RefusedFilesGiveNoCount)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> file;   // empty: no file
        uint8_t status;
        const char* report;
    } cases[] = {
        {"missing file", {}, AUDIO_WAV_NOT_OPENED, "Unable to open sound file"},
        {"no data tag", makeWav({.withData = false}), AUDIO_WAV_NO_DATA, "Invalid sound file"},
        {"short file", makeWav({.declaredData = 64}), AUDIO_WAV_SHORT, "Invalid sound file"},
        {"beyond the buffer", makeWav({.dataBytes = kAudioLoadBufferBytes + 2}), AUDIO_WAV_TOO_LARGE,
         "Invalid sound file"},
    };
    for (const Case& c : cases) {
        reports_.clear();
        // The cases share one drive and one file name, so the missing file has to come first; each
        // later case overwrites the file before it.
        if (!c.file.empty()) drive_.write("AUDIO/X.WAV", c.file);
        // Neither start value is a valid answer for a refused file: the count must be set to 0
        // even when the file never opened.
        int32_t count = -1;
        uint16_t offset = 1;
        EXPECT_EQ(AudioLoadWav("C:\\AUDIO\\X.WAV", buffer_.data(), &count, &offset), c.status) << c.name;
        EXPECT_EQ(count, 0) << c.name;
        EXPECT_TRUE(reports_.anyTextContains(c.report)) << c.name;
        if (c.file.empty()) {
            EXPECT_FALSE(drive_.exists("AUDIO/X.WAV")) << "a missing file is not created";
        }
    }
}

// AudioLoadAndPlayFile returns 0 for both failures, so only the report tells a file that did not
// load from a device that did not open. The reports are cleared between the two for that reason.
// AudioPlayTone signals the same missing device with -1.
TEST_F(AudioLoadTest, PlayingWithoutTheDeviceFailsAndReports)
{
    ASSERT_EQ(cioInit(), 0);
    EXPECT_EQ(AudioLoadAndPlayFile(4), 0);
    EXPECT_TRUE(reports_.anyTextContains("Invalid Audio File"));
    reports_.clear();
    drive_.write("AUDIO/LOCALIVE.WAV", makeWav({.dataBytes = 400}));
    EXPECT_EQ(AudioLoadAndPlayFile(1), 0);   // loaded, but "AUDIO" is not installed
    EXPECT_TRUE(reports_.anyTextContains("cioOpen Error: 3"));
    EXPECT_EQ(AudioPlayTone(), -1);
}

}  // namespace
