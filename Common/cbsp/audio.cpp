// The audio codec driver (see audio.h).
#include "audio.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "E2Prom.h"
#include "bsp.h"
#include "c_declar.h"
#include "cdts.h"
#include "cio.h"
#include "e2_ids.h"
#include "fsshim.h"
#include "le_bytes.h"
#include "os.h"

namespace {
constexpr uint16_t kAudioControlPort = 914;
constexpr uint16_t kCodecIndexPort = 578;
constexpr uint16_t kCodecDataPort = 580;
constexpr uint16_t kCodecStatusPort = 590;
constexpr uint16_t kCodecBusy = 0x80;
constexpr int32_t kCodecBusyPolls = 25;   // then written anyway (about 50 ms)
constexpr uint32_t kCodecSettleMs = 2;
constexpr uint8_t kCodecResetIndex = 0xA8;
constexpr uint8_t kRegPcmOut = 0x18;
constexpr uint16_t kPcmMuted = 0x8000;
constexpr uint32_t kDmaDescriptorBytes = 25;
constexpr uint16_t kReadBlock = 512;
constexpr int32_t kIoFlagOffset = 24;
constexpr uint16_t kIoFlagBit = 0x2;

constexpr char kDeviceName[] = "AUDIO";
constexpr char kToneFile[] = "C:\\AUDIO\\MSTONESF.WAV";
constexpr const char* kSoundFiles[] = {"C:\\AUDIO\\LOCALIVE.WAV", "C:\\AUDIO\\MISSAPPR.WAV", "C:\\AUDIO\\500.WAV"};

// AudioReadIoFlag takes the word at bytes 24 and 25, so any other size must still cover those two
// bytes.
constexpr uint32_t kIoRecordCopySize = 64;   // room for the part of CDTS_IO the driver reads
uint8_t g_ioCopy[kIoRecordCopySize];
// The tone and the spoken messages share this buffer, so each load overwrites the one before;
// loadInto therefore copies the packed samples out to a buffer of their own.
uint8_t g_loadBuffer[kAudioLoadBufferBytes];
uint8_t g_toneBuffer[kAudioPlayBufferBytes];
uint8_t g_voiceBuffer[kAudioPlayBufferBytes];
// This counts bytes, not samples, and stays 0 when AudioInstall could not load the tone.
int32_t g_toneCount = 0;
int32_t g_voiceCount = 0;
// The value -1 means there is nothing to close. Only AudioLoadAndPlayFile stores a handle here;
// AudioPlayTone returns its handle to the caller instead.
int32_t g_handle = -1;

// The index must go out first because it selects the register that the data word lands in: index
// 0x18 is sent as 0x1800. There is no wait here, so AudioCodecOpen sleeps between its writes.
void codecWrite(uint8_t index, uint16_t value)
{
    bspOutWord(kCodecIndexPort, static_cast<uint16_t>(index << 8));
    bspOutWord(kCodecDataPort, value);
}

// The 4-character tag at `p` equals `tag`.
bool hasTag(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

// Loads a sound into its play buffer: the packed samples copied from the load buffer. The count
// (0 when nothing loaded) is at most the play buffer's size.
int32_t loadInto(const char* path, uint8_t (&buffer)[kAudioPlayBufferBytes])
{
    int32_t count = 0;
    uint16_t offset = 0;
    if (AudioLoadWav(path, g_loadBuffer, &count, &offset) != AUDIO_WAV_OK) return 0;
    // AudioLoadWav already stops at 65534 bytes; this bound keeps the copy inside the buffer even
    // if that cap and the buffer size drift apart.
    count = std::min<int32_t>(count, kAudioPlayBufferBytes);
    std::memcpy(buffer, g_loadBuffer + offset, static_cast<size_t>(count));
    return count;
}

// Opens "AUDIO" and plays `count` bytes of `buffer`; the handle, or -1 (reported).
int32_t openAndPlay(const uint8_t* buffer, int32_t count)
{
    int32_t error = 0;
    const int32_t handle = cioOpen(kDeviceName, nullptr, &error);
    if (handle < 0) {
        G2_REPORT(REPORT_WARNING, "", "cioOpen Error: %d", static_cast<int>(error));
        return -1;
    }
    // The handle stays open after the write because AudioCodecClose mutes the PCM output; whoever
    // receives the handle decides when the sound may end.
    cioWrite(handle, buffer, count);
    return handle;
}
}  // namespace

int32_t AudioInit()
{
    const int32_t result = SubscribeCommonData(CDTS_IO, CDTS_DEST_AUDIO, g_ioCopy);
    bspOutWord(kAudioControlPort, 255);
    return result;
}

int32_t AudioInstall()
{
    for (const char* dma : {"DMA_0", "DMA_1"}) {
        const int channel = bspDmaOpen(dma);
        bspDmaConfigure(channel, kDmaDescriptorBytes);
    }
    // A tone that does not load leaves a count of 0 and does not stop the installation; the status
    // returned is that of cioInstall alone.
    g_toneCount = loadInto(kToneFile, g_toneBuffer);
    return cioInstall(kDeviceName, 0, AudioCodecOpen, nullptr, nullptr, nullptr, AudioCodecWrite, AudioCodecClose);
}

void AudioCodecStartRegisters(uint8_t amaLevel, AudioCodecRegister (&out)[kAudioCodecStartRegisters])
{
    const int32_t volume = amaLevel * 31 / 255;   // truncated, 0-31
    // For 0 to 31 the XOR equals 31 - volume. Level 128 gives volume 15, attenuation 16 and the
    // word 0x101F; level 255 gives 0x001F and level 0 gives 0x1F1F. The low byte is 0x1F at every
    // level, and levels 0 to 8 all truncate to volume 0.
    const uint16_t attenuation = static_cast<uint16_t>(volume ^ 0x1F);
    const uint16_t volumeWord = static_cast<uint16_t>((attenuation << 8) | 0x1F);
    // The order matters: AC'97 rate registers 0x2C and 0x32 take a rate other than 48000 only once
    // bit 0 of 0x2A has switched variable rate on.
    const AudioCodecRegister table[kAudioCodecStartRegisters] = {
        {0x02, volumeWord}, {kRegPcmOut, volumeWord}, {0x1A, 0x0400},          {0x1C, 0x0F00},
        {0x2A, 0x0001},     {0x32, kAudioSampleRate}, {0x2C, kAudioSampleRate},
    };
    std::copy(std::begin(table), std::end(table), out);
}

int32_t AudioCodecOpen(int32_t, void*, int32_t* error)
{
    // A codec that is ready at the first poll costs no sleep.
    for (int32_t poll = 0; poll < kCodecBusyPolls && (bspInWord(kCodecStatusPort) & kCodecBusy); ++poll) {
        osSleep(kCodecSettleMs);
    }
    bspOutWord(kCodecIndexPort, static_cast<uint16_t>(kCodecResetIndex << 8));
    bspOutWord(kCodecDataPort, 0);
    osSleep(kCodecSettleMs);
    (void)bspInWord(kCodecDataPort);
    uint8_t levels[4] = {};   // AudioLevels: byte 0 is the AMA level; silence when it cannot be read
    // The buffer is cleared again so that nothing a failed read left in it can become a volume.
    if (E2PromRead(levels, E2_AUDIO_LEVELS) != 0) std::memset(levels, 0, sizeof levels);
    AudioCodecRegister regs[kAudioCodecStartRegisters];
    AudioCodecStartRegisters(levels[0], regs);
    for (const AudioCodecRegister& r : regs) {
        codecWrite(r.index, r.value);
        // The pause follows each of the seven writes, so with the reset pause and a full busy wait
        // an open sleeps for about 66 ms (50 + 2 + 14).
        osSleep(kCodecSettleMs);
    }
    if (error) *error = 0;
    return 0;
}

void AudioCodecWrite(int32_t, const void* bytes, int32_t length, int32_t* error)
{
    // The playback DMA takes the buffer's address and length; on the host the call is a stub.
    uint64_t descriptor = 0;
    bspReadCounter64(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bytes)), static_cast<uint32_t>(length),
                     &descriptor);
    if (error) *error = 0;
}

void AudioCodecClose(int32_t, int32_t* error)
{
    // Bit 15 is the AC'97 mute bit. The mute lasts until the next AudioCodecOpen writes the volume
    // word to the same register.
    codecWrite(kRegPcmOut, kPcmMuted);
    if (error) *error = 0;
}

AudioWavStatus AudioCheckWav(const uint8_t* file, int32_t total, uint16_t* dataOffset, int32_t* dataBytes)
{
    constexpr int32_t kRiffHeader = 12;
    constexpr int32_t kChunkHeader = 8;
    constexpr int32_t kFmtMinimum = 16;
    // This limit also keeps the position arithmetic below small, so no sum of offset and chunk
    // size can overflow.
    if (total > kAudioLoadBufferBytes) return AUDIO_WAV_TOO_LARGE;
    if (!file || total < kRiffHeader || !hasTag(file, "RIFF") || !hasTag(file + 8, "WAVE")) return AUDIO_WAV_NOT_RIFF;
    // The RIFF size counts the bytes after its own field; it may not claim more than the file.
    if (readLe32(file + 4) > static_cast<uint32_t>(total - 8)) return AUDIO_WAV_NOT_RIFF;
    bool pcm16 = false;
    int32_t pos = kRiffHeader;
    while (pos <= total - kChunkHeader) {
        const uint8_t* chunk = file + pos;
        const uint32_t size = readLe32(chunk + 4);
        const int32_t body = pos + kChunkHeader;
        // The size is compared with the bytes left instead of being added to the position, so a
        // size such as 0xFFFFFFFF cannot wrap. The loop condition keeps the difference from going
        // negative.
        if (size > static_cast<uint32_t>(total - body)) return AUDIO_WAV_SHORT;
        if (hasTag(chunk, "fmt ")) {
            // Sixteen bytes guarantee that the bits field at body + 14 lies inside the chunk.
            // Channel count and sample rate are not examined.
            if (size < kFmtMinimum) return AUDIO_WAV_BAD_FORMAT;
            const uint16_t format = readLe16(file + body);
            const uint16_t bits = readLe16(file + body + 14);
            pcm16 = format == 1 && bits == 16;
            if (!pcm16) return AUDIO_WAV_BAD_FORMAT;
        } else if (hasTag(chunk, "data")) {
            if (!pcm16) return AUDIO_WAV_BAD_FORMAT;
            // In the plainest file the "fmt " body starts at 20 and ends at 36, so the samples
            // start at 44; only long chunks ahead of the data reach this limit.
            if (body > UINT16_MAX) return AUDIO_WAV_SHORT;   // the offset is kept in 16 bits
            *dataOffset = static_cast<uint16_t>(body);
            *dataBytes = static_cast<int32_t>(size);
            return AUDIO_WAV_OK;
        }
        // Chunks are padded to an even length.
        pos = body + static_cast<int32_t>(size) + static_cast<int32_t>(size & 1);
    }
    return AUDIO_WAV_NO_DATA;
}

int32_t AudioDecimateSamples(uint8_t* data, int32_t dataBytes)
{
    if (!data || dataBytes <= 0) return 0;
    const int32_t samples = dataBytes / 2;
    // Working upwards is what makes packing in place possible: the target 2k never passes the
    // source 4k, so no sample is overwritten before it is read.
    for (int32_t k = 0; 2 * k < samples; ++k) {
        std::memmove(data + 2 * k, data + 4 * k, 2);
    }
    int32_t count = dataBytes / 2;
    // With 14 bytes there are 7 samples; samples 0, 2, 4 and 6 are moved, but 14 / 2 = 7 is cut to
    // 6 bytes, so three are played.
    count -= count & 1;
    return std::min(count, kAudioMaxPlayCount);
}

uint8_t AudioLoadWav(const char* path, uint8_t* loadBuffer, int32_t* count, uint16_t* dataOffset)
{
    *count = 0;
    *dataOffset = 0;
    if (!fsLock(1)) return AUDIO_WAV_NOT_OPENED;   // a stop ended the wait
    fsBegin();
    fsSelectDrive("C:");
    // A reader's open: a missing sound file is not created.
    const int handle = fsOpenExisting(path);
    int32_t total = 0;
    bool tooLarge = false;
    if (handle >= 0) {
        for (;;) {
            const int32_t room = kAudioLoadBufferBytes - total;
            if (room == 0) {
                uint8_t probe = 0;   // one byte more than the buffer holds: the file is too large
                // A file of exactly 131072 bytes fills the buffer, reads nothing here and is
                // accepted.
                tooLarge = fsRead(handle, &probe, 1) != 0;
                break;
            }
            const uint16_t n = fsRead(handle, loadBuffer + total, static_cast<uint16_t>(std::min<int32_t>(room, kReadBlock)));
            if (n == 0) break;
            total += n;
        }
        fsClose(handle);
    }
    // The steps are undone in reverse order, also when the open failed, and the reports come only
    // after the lock is free.
    fsReleaseDrive("C:");
    fsEnd();
    fsUnlock();
    if (handle < 0) {
        G2_REPORT(REPORT_WARNING, "", "Unable to open sound file");
        return AUDIO_WAV_NOT_OPENED;
    }
    int32_t dataBytes = 0;
    uint16_t offset = 0;
    // A file that did not fit is not parsed, since the buffer holds only its beginning.
    const AudioWavStatus status =
        tooLarge ? AUDIO_WAV_TOO_LARGE : AudioCheckWav(loadBuffer, total, &offset, &dataBytes);
    if (status != AUDIO_WAV_OK) {
        G2_REPORT(REPORT_WARNING, "", "Invalid sound file: %d", static_cast<int>(status));
        return status;
    }
    *count = AudioDecimateSamples(loadBuffer + offset, dataBytes);
    *dataOffset = offset;
    return AUDIO_WAV_OK;
}

int32_t AudioPlayTone() { return openAndPlay(g_toneBuffer, g_toneCount); }

int32_t AudioLoadAndPlayFile(uint8_t sound)
{
    // Sounds count from 1, so sound 2 plays entry 1 of the table.
    if (sound < 1 || sound > std::size(kSoundFiles)) {
        G2_REPORT(REPORT_SDL, "", "Invalid Audio File");
        G2_REPORT(REPORT_SDL, "", "AudioLoadAndPlayFile Error: %d", static_cast<int>(sound));
        return 0;
    }
    g_voiceCount = loadInto(kSoundFiles[sound - 1], g_voiceBuffer);
    // The device is not opened for an empty load, so the codec is left as it was.
    if (g_voiceCount == 0) return 0;
    const int32_t handle = openAndPlay(g_voiceBuffer, g_voiceCount);
    if (handle < 0) return 0;
    // There is room for one handle only, so AudioClose belongs between two messages.
    g_handle = handle;
    return 1;
}

void AudioClose()
{
    if (g_handle < 0) return;
    cioClose(g_handle);
    g_handle = -1;
}

int32_t AudioReadIoFlag()
{
    // The copy is read only after this call reports it usable; otherwise the flag counts as 0.
    if (GetCommonData(CDTS_IO, CDTS_DEST_AUDIO) == 0) return 0;
    return (readLe16(g_ioCopy + kIoFlagOffset) & kIoFlagBit) ? 1 : 0;
}

uint16_t AudioReadHwValue() { return bspReadValue16(0, 0); }
