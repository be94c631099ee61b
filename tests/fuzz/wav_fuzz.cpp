// libFuzzer target: sound files through the audio driver's loader and play operation. Each input
// is written as the spoken message "C:\AUDIO\LOCALIVE.WAV" on a drive of the target's own (a
// temporary folder), then played with AudioLoadAndPlayFile: the real drive access, the WAV check,
// the sample packing and the copy into the voice buffer, up to a fake "AUDIO" device that takes
// the write.
//
// Checked for every input: a play that reports success wrote once, and one that reports failure
// not at all; what was written is an even count of at most 65534 bytes, every other 16-bit sample
// of a stretch that begins right after a "data" chunk header of the file and lies inside that
// chunk's declared size and inside the file.
// With QOR_WAV_FUZZ_SEEDS set to a folder, the start-up writes fixed seeds into it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "audio.h"
#include "cio.h"
#include "fsshim.h"
#include "fuzz_support.h"
#include "hostclock.h"
#include "le_bytes.h"
#include "wav_image.h"

namespace {

constexpr char kTarget[] = "wav_fuzz";
constexpr uint8_t kSound = 1;   // "C:\AUDIO\LOCALIVE.WAV"

std::string g_drive;
int g_file = -1;   // the sound file, open for the whole run
std::vector<uint8_t> g_played;
int g_writes = 0;

int32_t deviceOpen(int32_t, void*, int32_t* error)
{
    *error = CIO_OK;
    return 0;
}

void deviceWrite(int32_t, const void* bytes, int32_t length, int32_t* error)
{
    fuzzCheck(length > 0 && length <= kAudioMaxPlayCount && length % 2 == 0, kTarget,
              "a play count that is not an even count of at most 65534 bytes");
    const auto* b = static_cast<const uint8_t*>(bytes);
    g_played.assign(b, b + length);
    ++g_writes;
    *error = CIO_OK;
}

void deviceClose(int32_t, int32_t* error) { *error = CIO_OK; }

void removeDrive()
{
    if (g_file >= 0) close(g_file);
    std::filesystem::remove_all(g_drive);
}

// Makes the sound file hold exactly `data`: written in place over the last input's pages and cut to
// its size, so the file system neither frees nor allocates the pages a length both inputs reach
// (a stream opened with truncation at every input did both, and allocated its own buffer).
void writeSoundFile(const uint8_t* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(g_file, data + done, size - done, static_cast<off_t>(done));
        fuzzCheck(n > 0, kTarget, "the sound file could not be written");
        done += static_cast<size_t>(n);
    }
    fuzzCheck(ftruncate(g_file, static_cast<off_t>(size)) == 0, kTarget, "the sound file could not be cut");
}

// Whether the played bytes are every other sample of the data chunk whose header ends at `start`.
bool playedFrom(const uint8_t* file, size_t size, size_t start)
{
    if (start < 8 || std::memcmp(file + start - 8, "data", 4) != 0) return false;
    const uint64_t declared = readLe32(file + start - 4);
    const uint64_t reach = 2 * static_cast<uint64_t>(g_played.size());   // input bytes the samples came from
    if (reach > declared || start + reach > size) return false;
    for (size_t k = 0; 2 * k < g_played.size(); ++k) {
        if (std::memcmp(g_played.data() + 2 * k, file + start + 4 * k, 2) != 0) return false;
    }
    return true;
}

bool playedFromDataChunk(const uint8_t* file, size_t size)
{
    for (size_t start = 8; start <= size; ++start) {
        if (playedFrom(file, size, start)) return true;
    }
    return false;
}

void makeSeeds(const std::string& dir)
{
    fuzzWriteSeed(dir, "short", makeWav({.dataBytes = 400}));
    // An odd-sized chunk ahead of the format chunk (padded to an even length).
    fuzzWriteSeed(dir, "list-chunk", makeWav({.dataBytes = 64, .extraChunk = true}));
    fuzzWriteSeed(dir, "eight-bit", makeWav({.dataBytes = 64, .bits = 8}));
    // The data chunk claims more than the file holds.
    fuzzWriteSeed(dir, "cut", makeWav({.dataBytes = 54, .declaredData = 64}));
    // The largest file the load buffer holds (44 bytes of header), and one byte more.
    fuzzWriteSeed(dir, "full", makeWav({.dataBytes = kAudioLoadBufferBytes - 44}));
    std::vector<uint8_t> over = makeWav({.dataBytes = kAudioLoadBufferBytes - 44});
    over.push_back(0);
    fuzzWriteSeed(dir, "too-large", over);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    clockUseManual(0);
    cioInit();
    cioInstall("AUDIO", 0, deviceOpen, nullptr, nullptr, nullptr, deviceWrite, deviceClose);
    // In memory where the host has such a folder: a file rewritten on a disk's file system at every
    // input is flushed at every close.
    std::string folder = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/wav_fuzz.XXXXXX" : "/tmp/wav_fuzz.XXXXXX";
    g_drive = mkdtemp(folder.data()) ? folder : "";
    fuzzCheck(!g_drive.empty(), kTarget, "no temporary folder for the drive");
    std::atexit(removeDrive);
    std::filesystem::create_directory(g_drive + "/AUDIO");
    g_file = open((g_drive + "/AUDIO/LOCALIVE.WAV").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    fuzzCheck(g_file >= 0, kTarget, "the sound file could not be made");
    fsSetDataDirectory(g_drive.c_str());
    if (const char* seeds = std::getenv("QOR_WAV_FUZZ_SEEDS")) makeSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    writeSoundFile(data, size);
    g_played.clear();
    g_writes = 0;
    const int32_t played = AudioLoadAndPlayFile(kSound);
    AudioClose();
    fuzzCheck(g_writes == (played ? 1 : 0), kTarget, "a play whose result does not tell whether it wrote");
    if (played) {
        fuzzCheck(size <= static_cast<size_t>(kAudioLoadBufferBytes), kTarget, "a file larger than the buffer played");
        fuzzCheck(playedFromDataChunk(data, size), kTarget, "played bytes that are not the samples of a data chunk");
    }
    return 0;
}
