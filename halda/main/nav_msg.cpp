// The NAV radio's sentences (see nav_msg.h).
#include "nav_msg.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "COM_SERL.h"
#include "E2Prom.h"
#include "c_declar.h"
#include "cdts.h"
#include "bsp.h"
#include "cio.h"
#include "e2_ids.h"
#include "g2_sig.h"
#include "msg.h"
#include "os.h"
#include "radio_sentence.h"
#include "sig_ids.h"

namespace {

// The decoder stores a sentence's fields here and then calls publish, so readers of CDTS_NAV_RADIO
// are told only once the fields of that sentence are in place. g_navRadioShared is the second
// buffer of the same size handed over at registration.
NavRadioData g_navRadio;
uint8_t g_navRadioShared[kNavRadioDataSize];
// Atomic because set-up stores it while NavMsgTuneDme loads it both on the receive task and on the
// processes that call the builders. It is -1 until NavMsgOpenSerialDme has run.
std::atomic<int32_t> g_dme{-1};

// Decoder state (receive task).
struct MemoryMessage {
    uint8_t number;
    // True while the pilot message stands, so that repeated reports do not post it again.
    bool raised;
    uint32_t lastTick;
};
// The index is the bit number in the status byte of sentence 43: bit 0 is the first entry, bit 1
// the second. Reordering the entries would attach the wrong message to a bit.
MemoryMessage g_memory[2] = {{MSG_NAV_RADIO_MEMORY_SERVICE, false, 0}, {MSG_NAV_RADIO_MEMORY_RECAL, false, 0}};
// One-shot: the first valid frequency report after registration tunes the DME to the receiver's
// active frequency. After that only NavMsgSendActive retunes it.
bool g_dmeRetunePending = true;

constexpr int32_t kQueueMsg = 28;   // the message process's queue
constexpr uint32_t kMemoryReportTimeoutMs = 5000;
constexpr Pid kPidCdi = 0x80000;
constexpr uint32_t kNavLowestMhz = 108;
constexpr uint32_t kNavHighestMhz = 117;

// Packs the two digits, first one high, so that a sentence number can be a case label: '2', '1'
// gives 0x3231. The inner cast keeps a negative char from sign-extending over the high byte.
constexpr uint16_t sentenceId(char a, char b) { return static_cast<uint16_t>((a << 8) | static_cast<uint8_t>(b)); }

void sendSentence(char talker, const char* numberAndData)
{
    NavCommSendSentence(talker, numberAndData, std::strlen(numberAndData));
}

bool isNavFrequency(uint32_t hz)
{
    // Testing whole MHz still admits the top channel: 117.95 has 117 MHz and a remainder of
    // 950000, a multiple of 50000. 118.00 fails on the MHz and 108.025 on the remainder.
    const uint32_t mhz = hz / 1000000u;
    const uint32_t below = hz % 1000000u;
    return mhz >= kNavLowestMhz && mhz <= kNavHighestMhz && below % 50000u == 0;
}

char readChar()
{
    char c = 0;
    RadioReadByte(&c);
    return c;
}

// The decoder's readers of the sentence's payload (receive task).
uint8_t NavMsgReadHexByte()
{
    // Each character carries four bits as 0x30 to 0x3F, so ten to fifteen are ':' to '?', not
    // letters: "1?" gives 0x1F, while 'A' would read as 1. The two reads are separate statements
    // because their order matters.
    const uint8_t first = static_cast<uint8_t>(readChar());
    const uint8_t second = static_cast<uint8_t>(readChar());
    return static_cast<uint8_t>((((first - 0x30) & 0x0F) << 4) | ((second - 0x30) & 0x0F));
}

// The decimal value of four characters; -1 when one is not a digit.
int32_t NavMsgReadNumber()
{
    int32_t value = 0;
    bool good = true;
    // All four characters are consumed even after a bad one, so the read position always ends
    // behind the field.
    for (int32_t i = 0; i < 4; ++i) {
        const char c = readChar();
        if (c < '0' || c > '9') good = false;
        value = value * 10 + (c - '0');
    }
    return good ? value : -1;
}

uint32_t NavMsgReadFreq()
{
    const uint8_t first = static_cast<uint8_t>(readChar());
    const uint8_t second = static_cast<uint8_t>(readChar());
    return NavMsgFreqFromChars(first, second);
}

// Data characters each sentence number needs behind its two digits; -1 for a number ignored.
int32_t dataLength(uint16_t id)
{
    // The counts must match what decodeSentence reads for the same number, for example 28: two
    // characters for each of two frequencies plus one letter makes 5. A case that starts reading
    // more needs its count raised here. 0 means accepted without data, unlike -1.
    switch (id) {
    case sentenceId('2', '1'): return 6;
    case sentenceId('2', '2'): return 4;
    case sentenceId('2', '3'):
    case sentenceId('2', '4'): return 5;
    case sentenceId('2', '5'): return 6;
    case sentenceId('2', '7'):
    case sentenceId('2', '9'):
    case sentenceId('4', '1'): return 1;
    case sentenceId('2', '8'): return 5;
    case sentenceId('3', '0'):
    case sentenceId('3', '1'): return 5;
    case sentenceId('4', '0'): return 0;
    case sentenceId('4', '2'): return 3;
    case sentenceId('4', '3'): return 2;
    default: return -1;
    }
}

void publish() { UpdateCommonData(CDTS_NAV_RADIO); }

void memoryStatus(uint8_t status)
{
    char name[8];
    uint32_t count = 0;
    // Without the message process's queue nothing is posted and the raised flags stay as they are,
    // so a later report can still raise the message.
    if (osQueueInfo(name, kQueueMsg, &count) != OS_SUCCESS) return;
    const uint32_t now = osGetTicks();
    for (int32_t bit = 0; bit < 2; ++bit) {
        MemoryMessage& m = g_memory[bit];
        const bool set = (status >> bit) & 1u;
        // A set bit posts only on the change from clear to set, but refreshes the tick every time.
        // That keeps memoryTimeout from clearing a message the receiver still reports.
        if (set) {
            if (!m.raised) postPilotMessage(m.number, MSG_ALERT_POPUP, MSG_ACTION_RAISE);
            m.raised = true;
            m.lastTick = now;
        } else if (m.raised) {
            postPilotMessage(m.number, MSG_ALERT_POPUP, MSG_ACTION_CLEAR);
            m.raised = false;
        }
    }
}

void memoryTimeout()
{
    const uint32_t now = osGetTicks();
    for (int32_t i = 1; i >= 0; --i) {
        MemoryMessage& m = g_memory[i];
        // The unsigned difference stays right when the tick counter wraps: a last tick of
        // 0xFFFFFF00 and a present one of 0x100 give 512. Exactly 5000 ms does not clear the
        // message yet.
        if (m.raised && now - m.lastTick > kMemoryReportTimeoutMs) {
            postPilotMessage(m.number, MSG_ALERT_POPUP, MSG_ACTION_CLEAR);
            m.raised = false;
        }
    }
}

void traceVersion(int channel)
{
    // Five characters become six with the dot: "12345" is traced as "12.345".
    char text[8];
    for (int32_t i = 0; i < 2; ++i) text[i] = readChar();
    text[2] = '.';
    for (int32_t i = 3; i < 6; ++i) text[i] = readChar();
    text[6] = 0;
    bspTraceText(channel, text);
}

void decodeFrequencies()
{
    const uint32_t active = NavMsgReadFreq();
    const uint32_t standby = NavMsgReadFreq();
    const char letter = readChar();
    // NavMsgReadFreq returns 0 for an invalid pair. One bad frequency rejects the whole report, so
    // the record keeps its previous active, standby and monitor values together.
    if (active == 0 || standby == 0) {
        G2_REPORT(REPORT_TRACE, "F000", "NAV frequency report out of range");
        return;
    }
    g_navRadio.activeHz = active;
    g_navRadio.standbyHz = standby;
    g_navRadio.monitor = letter == 'M' ? 1 : letter == 'N' ? 0 : 2;
    if (g_dmeRetunePending) {
        g_dmeRetunePending = false;
        // Splits Hz into whole MHz and the kHz below: 110300000 gives 110 and 300.
        NavMsgTuneDme(static_cast<uint8_t>(active / 1000000u), static_cast<uint16_t>(active % 1000000u / 1000u));
    }
    bspErrorReport(REPORT_TRACE, "F000", "VOR", __LINE__, "ACT:%3.2f SBY:%3.2f %c", active / 1e6, standby / 1e6,
                   letter);
    publish();
}

void decodeSentence(uint16_t id)
{
    // The cases read without checking for the end of the payload. They rely on NavMsgParse having
    // compared its length with dataLength first.
    switch (id) {
    case sentenceId('2', '1'):
        g_navRadio.lateral = static_cast<int8_t>(NavMsgReadHexByte());
        g_navRadio.vertical = NavMsgReadHexByte();
        g_navRadio.flags = NavMsgReadHexByte();
        publish();
        break;
    case sentenceId('2', '2'): {
        g_navRadio.radialTextValid = readChar() == 'V' ? 1 : 0;
        // Clearing the whole field also supplies the terminator atoi needs behind the three
        // characters. Text that is not a number gives 0, and so does a negative one such as "-05".
        std::memset(g_navRadio.radialText, 0, sizeof g_navRadio.radialText);
        for (int32_t i = 0; i < 3; ++i) g_navRadio.radialText[i] = readChar();
        const int32_t number = std::atoi(g_navRadio.radialText);
        g_navRadio.radialNumber = static_cast<uint16_t>(number >= 0 && number <= 999 ? number : 0);
        publish();
        break;
    }
    case sentenceId('2', '3'):
    case sentenceId('2', '4'): {
        const int32_t valid = readChar() == 'V' ? 1 : 0;
        const int32_t number = NavMsgReadNumber();
        // Tenths of a degree run from 0 to 3599: "0905" is 90.5 degrees. For anything else,
        // including the -1 of a non-digit, the radial is stored as 0 and marked invalid even if
        // the receiver sent 'V'.
        const uint16_t tenths = static_cast<uint16_t>(number >= 0 && number < 3600 ? number : 0);
        const int32_t usable = number >= 0 && number < 3600 ? valid : 0;
        if (id == sentenceId('2', '3')) {
            g_navRadio.activeRadialValid = usable;
            g_navRadio.activeRadial = tenths;
        } else {
            g_navRadio.standbyRadialValid = usable;
            g_navRadio.standbyRadial = tenths;
        }
        publish();
        break;
    }
    case sentenceId('2', '5'):
        g_navRadio.identValid = readChar() == 'V' ? 1 : 0;
        std::memset(g_navRadio.ident, 0, sizeof g_navRadio.ident);
        for (int32_t i = 0; i < 5; ++i) {
            const char c = readChar();
            // Padding spaces become terminators, so "ABC  " is stored as the three-letter text
            // "ABC".
            g_navRadio.ident[i] = c == ' ' ? 0 : c;
        }
        publish();
        break;
    case sentenceId('2', '7'): {
        const char kind = readChar();
        const char* text = kind == '0' ? "Input Message Checksum error"
                           : kind == '1' ? "Unknown Message"
                           : kind == '2' ? "Error or mismatch in message data"
                                         : nullptr;
        if (text) G2_REPORT(REPORT_WARNING, "F000", "%s", text);
        break;
    }
    case sentenceId('2', '8'):
        decodeFrequencies();
        break;
    case sentenceId('2', '9'): {
        const char c = readChar();
        g_navRadio.audioMode = c == '0' ? 0 : c == 'I' ? 1 : c == 'V' ? 2 : 3;
        publish();
        break;
    }
    case sentenceId('3', '0'):
        traceVersion(4);
        // Records only that the sentence has arrived; its version text goes to the trace and is
        // not kept in the record.
        g_navRadio.got30 = 1;
        publish();
        break;
    case sentenceId('3', '1'):
        traceVersion(3);
        g_navRadio.got31 = 1;
        publish();
        break;
    case sentenceId('4', '0'):
        g2s_create_output(SIG_CDI_SOURCE_TOGGLE, 0, kPidCdi);
        break;
    case sentenceId('4', '1'): {
        const char c = readChar();
        if (c == 'G') g_navRadio.cdiSource = 0;
        if (c == 'N') g_navRadio.cdiSource = 1;
        if (c == 'B') g_navRadio.cdiSource = 2;
        if (c == 'b') g_navRadio.cdiSource = 3;
        break;
    }
    case sentenceId('4', '2'):
        for (int32_t i = 0; i < 3; ++i) g_navRadio.temperature[i] = readChar();
        g_navRadio.temperature[3] = 0;
        publish();
        break;
    case sentenceId('4', '3'):
        memoryStatus(NavMsgReadHexByte());
        break;
    default:
        break;
    }
}

}  // namespace

int32_t NavMsgRegisterData()
{
    g_navRadio = NavRadioData{};
    for (MemoryMessage& m : g_memory) m.raised = false;
    g_dmeRetunePending = true;
    const int32_t result =
        RegisterCommonData(CDTS_NAV_RADIO, &g_navRadio, g_navRadioShared, kNavRadioDataSize, kNavRadioAgeLimitMs);
    // Audio mode 0 is a real report ('0'), so the cleared record needs a different value to show
    // that no sentence 29 has come yet.
    g_navRadio.audioMode = kNavAudioModeUnknown;
    return result;
}

int32_t NavMsgOpenSerialDme()
{
    int32_t error = 0;
    const int32_t handle = cioOpen("SERIALDME", nullptr, &error);
    g_dme.store(handle);
    G2_CHECK(handle < 0, REPORT_WARNING, "F000", "Error opening Serial DME:  %d", static_cast<int>(error));
    return handle;
}

int32_t NavMsgIsVor(uint32_t frequencyHz)
{
    const uint32_t megahertz = frequencyHz / 1000000u;
    // Takes the 100 kHz digit: 109.35 MHz gives 1093, then 3, which is odd, so the result is 0.
    // 110.20 has an even digit and 112.10 lies above 111 MHz, so both give 1. The NAV band itself
    // is not checked.
    const uint32_t tenths = frequencyHz / 100000u % 10u;
    return megahertz <= 111u && tenths % 2u == 1u ? 0 : 1;
}

void NavMsgParse()
{
    RadioDecoderStart();
    if (RadioPayloadLeft() >= 2) {
        uint16_t id = 0;
        RadioReadId(&id);
        // Extra characters behind the needed ones are accepted and left unread.
        const int32_t needed = dataLength(id);
        if (needed >= 0 && RadioPayloadLeft() >= needed) decodeSentence(id);
    }
    // Runs for ignored sentences too, so any parsed sentence can clear a memory message whose
    // reports have stopped.
    memoryTimeout();
}

// ---- builders ------------------------------------------------------------------------------------

void NavMsgSendMode(uint8_t mode)
{
    const char letter = mode == 0 ? '0' : mode == 1 ? 'I' : 'V';
    // Command numbers are a separate set from report numbers: 31 sets the mode here, while a
    // received 31 carries a version.
    const char text[] = {'3', '1', letter, 0};
    sendSentence('V', text);
}

namespace {

// A frequency outside the NAV band is not sent: its wire characters could be NUL, CR, LF or "$".
bool sendableNav(uint32_t hz)
{
    if (isNavFrequency(hz)) return true;
    G2_REPORT(REPORT_WARNING, "F000", "NAV frequency not sent: %u", static_cast<unsigned>(hz));
    return false;
}

}  // namespace

void NavMsgSendActive(uint32_t hz)
{
    if (!sendableNav(hz)) return;
    uint8_t first = 0, second = 0;
    NavMsgFreqChars(hz, &first, &second);
    // The band check above comes first, so a refused frequency retunes neither the DME nor the
    // receiver.
    NavMsgTuneDme(static_cast<uint8_t>(hz / 1000000u), static_cast<uint16_t>(hz % 1000000u / 1000u));
    const char text[] = {'2', '7', static_cast<char>(first), static_cast<char>(second), '0', 0};
    sendSentence('V', text);
}

void NavMsgSendStandby(uint32_t hz, int32_t monitor)
{
    if (!sendableNav(hz)) return;
    uint8_t first = 0, second = 0;
    NavMsgFreqChars(hz, &first, &second);
    const char text[] = {'2', '8', static_cast<char>(first), static_cast<char>(second), monitor ? 'M' : 'N', 0};
    sendSentence('V', text);
}

void NavMsgSendVolume(uint8_t level)
{
    // Same four-bits-per-character form as NavMsgReadHexByte: level 0xA5 is sent as ":5".
    const char text[] = {'4', '4', static_cast<char>(0x30 + (level >> 4)), static_cast<char>(0x30 + (level & 0x0F)), 0};
    sendSentence('V', text);
}

void NavMsgSendV47(uint8_t source)
{
    static constexpr char kLetters[] = {'G', 'N', 'B', 'b'};
    // The mask keeps the index inside the four letters, so 5 is sent as 'N'. The letters stand in
    // the order of the record's cdiSource codes.
    const char text[] = {'4', '7', kLetters[source & 3], 0};
    sendSentence('V', text);
}

void NavMsgSendG21(int8_t lateral, int8_t vertical, uint8_t flags)
{
    // An arithmetic shift keeps the sign: -1 gives 0x2F, 0x3F.
    const auto high = [](int8_t v) { return static_cast<char>(0x30 + (v >> 4)); };
    const auto low = [](int8_t v) { return static_cast<char>(0x30 + (v & 0x0F)); };
    const char text[] = {'2', '1', high(lateral), low(lateral), high(vertical), low(vertical),
                         static_cast<char>(0x30 + flags / 16), static_cast<char>(0x30 + (flags & 0x0F)), 0};
    sendSentence('G', text);
}

void NavMsgSendV2429() { sendSentence('V', "2429000"); }
void NavMsgSendV2430() { sendSentence('V', "2430000"); }
void NavMsgSendV2431() { sendSentence('V', "2431000"); }
void NavMsgSendV2442() { sendSentence('V', "244200L"); }

// ---- helpers -------------------------------------------------------------------------------------

uint32_t NavMsgFreqFromChars(uint8_t first, uint8_t second)
{
    // The second character counts 25 kHz steps from 0x30, and isNavFrequency then refuses the odd
    // steps. The later khz < 1000 test stops a carry into the next MHz: 0x3B, 0x58 would be 107
    // MHz plus 1000 kHz and pass as 108.00.
    const uint32_t mhz = static_cast<uint32_t>(first) + 48u;
    if (second < 0x30) return 0;
    const uint32_t khz = static_cast<uint32_t>(second - 0x30) * 25u;
    const uint32_t hz = (mhz * 1000u + khz) * 1000u;
    return khz < 1000u && isNavFrequency(hz) ? hz : 0;
}

void NavMsgFreqChars(uint32_t hz, uint8_t* first, uint8_t* second)
{
    // 108.10 gives 0x3C, 0x34. Inside the NAV band the first character stays within 0x3C to 0x45
    // and the second within 0x30 to 0x56. The function does not check the band itself, so callers
    // do that before sending.
    const uint32_t mhz = hz / 1000000u;
    const uint32_t khz = hz % 1000000u / 1000u;
    *first = static_cast<uint8_t>(mhz >= 48u ? mhz - 48u : 0u);
    *second = static_cast<uint8_t>(0x30 + khz / 25u);
}

void NavMsgSplitFreq(uint32_t hz, char* mhzText, size_t mhzSize, char* khzText, size_t khzSize)
{
    char text[16];
    std::snprintf(text, sizeof text, "%03u.", static_cast<unsigned>(hz / 1000000u));
    std::snprintf(mhzText, mhzSize, "%.4s", text);
    // Three padded digits are cut to two, so 50 kHz becomes "050" and then "05", keeping its
    // leading zero.
    std::snprintf(text, sizeof text, "%03u", static_cast<unsigned>(hz % 1000000u / 1000u));
    std::snprintf(khzText, khzSize, "%.2s", text);
}

int32_t NavMsgWrapKhz(uint32_t hz, int32_t stepHz)
{
    // Returns the amount to add to hz so that only the part below 1 MHz turns over: 108.95 with a
    // step of 50000 gives -950000, back to 108.00, and 108.00 with -50000 gives +950000. The
    // signed 64-bit sum lets a negative result show. The step must be smaller than 1 MHz.
    const int64_t below = static_cast<int64_t>(hz % 1000000u) + stepHz;
    if (below >= 1000000) return stepHz - 1000000;
    if (below < 0) return stepHz + 1000000;
    return stepHz;
}

void NavMsgFormatRadial(uint16_t tenths, char* out, size_t size)
{
    // Adds half a degree and wraps before dividing, so 3594 gives 359 but 3595 gives 000, never
    // 360.
    std::snprintf(out, size, "%03d", (static_cast<int>(tenths) + 5) % 3600 / 10);
}

uint32_t NavMsgParseFreqText(char* text, size_t size)
{
    // Seven bytes are needed because a terminator is written at index 6. Whatever stood there is
    // not checked.
    if (size < 7) return 0;
    for (size_t i : {0u, 1u, 2u, 4u, 5u}) {
        if (text[i] < '0' || text[i] > '9') return 0;
    }
    if (text[3] != '.') return 0;
    // From here the caller's text is split in two, even if the frequency then proves to be outside
    // the band; a text refused earlier is left unchanged. "110.35" gives 110 and 35, so 110350000
    // Hz.
    text[3] = 0;
    text[6] = 0;
    const uint32_t mhz = static_cast<uint32_t>(std::atoi(text));
    const uint32_t hundredths = static_cast<uint32_t>(std::atoi(text + 4));
    const uint32_t hz = mhz * 1000000u + hundredths * 10000u;
    return isNavFrequency(hz) ? hz : 0;
}

void NavMsgFormatTenths(int32_t tenths, char* out, size_t size)
{
    // From 100 up the tenth is dropped, not rounded: 999 gives "99.9" and 1009 gives "100".
    // Negative values keep their decimal.
    if (tenths / 10 >= 100) {
        std::snprintf(out, size, "%d", tenths / 10);
    } else {
        std::snprintf(out, size, "%0.1f", tenths / 10.0);
    }
}

NavChannelCode NavMsgEncodeChannel(uint32_t hz)
{
    const uint32_t mhz = hz / 1000000u;
    const uint32_t khz = hz % 1000000u / 1000u;
    // 110.30 gives 0x3E36. A remainder below 50 kHz is lost, and the band is not checked here but
    // on decoding.
    return static_cast<NavChannelCode>(((mhz - 48u) & 0xFFu) << 8 | ((khz / 50u + 48u) & 0xFFu));
}

uint32_t NavMsgDecodeChannel(NavChannelCode code)
{
    const int32_t mhz = (code >> 8) + 48;
    // 2400 is the offset 48 times 50 kHz, so 0x36 gives 300. The value is signed because a low
    // byte under 48 goes negative: code 0 gives -2400 and is refused.
    const int32_t khz = (code & 0xFF) * 50 - 2400;
    if (khz < 0 || khz >= 1000) return 0;
    const uint32_t hz = static_cast<uint32_t>(mhz) * 1000000u + static_cast<uint32_t>(khz) * 1000u;
    return isNavFrequency(hz) ? hz : 0;
}

void NavMsgFormatChannel(NavChannelCode code, char* out, size_t size)
{
    const uint32_t hz = NavMsgDecodeChannel(code);
    // A code that does not decode appears as "0.00".
    std::snprintf(out, size, "%u.%02u", static_cast<unsigned>(hz / 1000000u), static_cast<unsigned>(hz % 1000000u / 10000u));
}

int32_t NavMsgSaveRecent(const NavChannelCode codes[8]) { return E2PromWrite(codes, E2_NAV_RECENT); }
int32_t NavMsgLoadRecent(NavChannelCode codes[8]) { return E2PromRead(codes, E2_NAV_RECENT); }

bool NavMsgDmeWord(uint8_t mhz, uint16_t khz, uint8_t word[2])
{
    if (mhz < kNavLowestMhz || mhz > kNavHighestMhz || khz >= 1000) return false;
    // Reduces the MHz to their last digit: 108 gives 8, 110 gives 0, 117 gives 7. Only 8 and 9
    // need the fourth bit, which goes into the second byte.
    const uint32_t units = mhz <= 109 ? mhz - 100u : mhz - 110u;
    // Bits 5 to 7 hold the low three bits of the MHz digit, bits 1 to 4 the 100 kHz digit and bit
    // 0 the extra 50 kHz. 108.15 gives 0x03, 0x01 and 117.95 gives 0xF3, 0x00.
    word[0] = static_cast<uint8_t>(((units & 7u) << 5) | ((khz / 100u) << 1) | (khz % 100u == 50u ? 1u : 0u));
    word[1] = static_cast<uint8_t>((units >> 3) & 1u);
    return true;
}

int32_t NavMsgTuneDme(uint8_t mhz, uint16_t khz)
{
    uint8_t word[2];
    // An out-of-range frequency returns before anything is written and without a report.
    if (!NavMsgDmeWord(mhz, khz, word)) return CIO_OUT_OF_RANGE;
    const int32_t status = cioWrite(g_dme.load(), word, 2);
    G2_CHECK(status != CIO_OK, REPORT_WARNING, "F000", "Serial DME write error: %d", static_cast<int>(status));
    return status;
}
