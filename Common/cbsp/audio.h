// The audio codec driver: the character device "AUDIO" (open starts the codec, write hands a
// buffer of 16-bit samples to the playback DMA, close mutes the PCM output), its installer, the
// WAV loader that turns a sound file of drive "C:" into a play buffer, and the three play
// operations. Only AudioInit has a caller in this system: nothing installs the device, loads a
// file or plays a sound. On the host every port, DMA and counter call is a stub, so no sound
// reaches the desktop.
//
// Codec access: a register index goes to port 578 as (index << 8), then the 16-bit value to port
// 580; port 590 bit 7 is the busy flag. The register indices are those of an AC'97 codec.
//
// Threads: AudioInit runs once on the main initialisation's thread; the rest on its caller's
// thread. State: the I/O record copy, the load, tone and voice buffers with their counts and the
// handle of the last open, one sound at a time (unguarded: the callers are expected to be one
// thread); the file access runs under the drive's lock (fsLock).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kAudioLoadBufferBytes = 131072;   // the raw WAV file
constexpr int32_t kAudioPlayBufferBytes = 65536;    // the tone and the voice buffers
constexpr int32_t kAudioMaxPlayCount = 65534;       // the largest byte count played
constexpr uint16_t kAudioSampleRate = 8000;         // the codec's DAC and ADC rate

// Subscribes destination 37 to CDTS_IO and writes 255 to I/O port 914 (nothing on the host).
// Returns the subscription's result.
int32_t AudioInit();

// Opens the two DMA channels, loads the tone "C:\AUDIO\MSTONESF.WAV" into the tone buffer and
// installs the device "AUDIO". Returns the installation's status (0 installed). No caller.
int32_t AudioInstall();

// The device entries of "AUDIO" (the error is always 0).
int32_t AudioCodecOpen(int32_t driverValue, void* argument, int32_t* error);
void AudioCodecWrite(int32_t driverHandle, const void* bytes, int32_t length, int32_t* error);
void AudioCodecClose(int32_t driverHandle, int32_t* error);

// One codec register write of the start-up.
struct AudioCodecRegister {
    uint8_t index;
    uint16_t value;
};
constexpr int32_t kAudioCodecStartRegisters = 7;
// The register writes of the codec start-up for an AMA level 0-255 (the playback volume): the
// master and PCM output volumes carry the attenuation (31 - volume, volume = level x 31 / 255) in
// both channels' fields ((a << 8) | 0x1F), then record select, record gain, extended audio
// control (variable rate on) and the ADC and DAC rates of 8000 samples a second.
void AudioCodecStartRegisters(uint8_t amaLevel, AudioCodecRegister (&out)[kAudioCodecStartRegisters]);

// What the WAV check found in a file image.
enum AudioWavStatus : uint8_t {
    AUDIO_WAV_OK = 0,
    AUDIO_WAV_NOT_OPENED = 0xFF,   // the file did not open
    AUDIO_WAV_TOO_LARGE = 1,       // the file is larger than the load buffer
    AUDIO_WAV_NOT_RIFF = 2,        // no "RIFF" .. "WAVE" header, or a RIFF size beyond the file
    AUDIO_WAV_BAD_FORMAT = 3,      // no "fmt " chunk before the data, or not 16-bit PCM
    AUDIO_WAV_NO_DATA = 4,         // no "data" chunk
    AUDIO_WAV_SHORT = 5,           // a chunk's size runs past the end of the file
};

// Checks the WAV image `file` (`total` bytes) chunk by chunk, every size against the bytes there
// are: RIFF and WAVE tags, a RIFF size within the file, a "fmt " chunk of 16-bit PCM, then the
// "data" chunk, whose samples must lie inside the file. On success `dataOffset` is the first
// sample's offset and `dataBytes` the data's size. Nothing is trusted beyond `total`.
AudioWavStatus AudioCheckWav(const uint8_t* file, int32_t total, uint16_t* dataOffset, int32_t* dataBytes);

// Keeps every other 16-bit sample of the `dataBytes` of data at `data` (sample k of the result is
// input sample 2k), packed from `data` on, and returns the byte count to play: dataBytes / 2 made
// even, at most 65534.
int32_t AudioDecimateSamples(uint8_t* data, int32_t dataBytes);

// Loads the WAV file `path` of drive "C:" into `loadBuffer` (kAudioLoadBufferBytes), checks it and
// packs its samples: status AUDIO_WAV_OK with the byte count and the data offset, or another
// status with count 0 (and the report "Unable to open sound file" when it did not open, or
// "Invalid sound file" for a file that fails the check).
uint8_t AudioLoadWav(const char* path, uint8_t* loadBuffer, int32_t* count, uint16_t* dataOffset);

// Plays the tone buffer: opens "AUDIO" and writes it. Returns the handle (-1 when the open failed,
// reported "cioOpen Error: %d").
int32_t AudioPlayTone();
// Loads spoken message 1-3 and plays it; 1 played, 0 not. The handle stays open for AudioClose.
int32_t AudioLoadAndPlayFile(uint8_t sound);
// Closes the handle of the last play.
void AudioClose();

// Bit 1 of the 16-bit word at byte 24 of the I/O record (0 when it is not fresh).
int32_t AudioReadIoFlag();
// The board's value the sound hardware reads (bspReadValue16 (0)).
uint16_t AudioReadHwValue();
