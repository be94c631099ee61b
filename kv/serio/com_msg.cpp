// The COM radio's sentences (see com_msg.h).
#include "com_msg.h"

#include <cstdio>
#include <cstring>

#include "COM_SERL.h"
#include "E2Prom.h"
#include "bsp.h"
#include "c_declar.h"
#include "cdts.h"
#include "e2_ids.h"

namespace {

// The decoders change this working record and then call publish(); g_comRadioShared is the second
// buffer handed over at registration.
ComRadioData g_comRadio;
uint8_t g_comRadioShared[kComRadioDataSize];

// The first character goes in the high byte, so '0','1' gives 0x3031, the order RadioReadId has to
// deliver. Being constexpr, it can also serve as a case label.
constexpr uint16_t sentenceId(char a, char b) { return static_cast<uint16_t>((a << 8) | static_cast<uint8_t>(b)); }

// Data characters a reply needs behind its two digits; -1 for a number the decoder ignores.
struct ReplyForm {
    uint16_t id;
    int32_t dataChars;
};
// These are minimum lengths, and the decoders rely on them instead of checking each read. A new
// number needs an entry here and a case in decodeReply.
constexpr ReplyForm kReplies[] = {
    {sentenceId('0', '1'), 6},   // active (2), standby (2), status letter, status digit
    {sentenceId('0', '3'), 4},
    {sentenceId('0', '5'), 1},
    {sentenceId('0', '9'), 3},   // selector, value (2)
};

int32_t dataChars(uint16_t id)
{
    for (const ReplyForm& r : kReplies)
        if (r.id == id) return r.dataChars;
    return -1;
}

struct StatusLetter {
    char letter;
    ComRadioStatus status;
};
constexpr StatusLetter kStatusLetters[] = {
    {'I', COM_STATUS_I}, {'R', COM_STATUS_R}, {'M', COM_STATUS_M}, {'T', COM_STATUS_TRANSMIT}, {'S', COM_STATUS_STUCK_MIC},
};

// The radio's error characters of reply 05 (it refused a sentence of the unit).
struct RadioError {
    char code;
    const char* text;
};
constexpr RadioError kRadioErrors[] = {
    {0x60, "Input Message Checksum error"},
    {0x61, "Unknown Message"},
    {0x62, "Error or mismatch in message data"},
};

// A step is 25 kHz, the second wire character of a frequency counting steps from 0x30: 0x3C is 12
// steps, or 300 kHz.
constexpr int32_t kKhzPerStep = kComStepHz / 1000;
constexpr int32_t kStepsPerMhz = 1000 / kKhzPerStep;   // 40: wire characters 0x30-0x57

char readChar()
{
    char c = 0;
    RadioReadByte(&c);
    return c;
}

// Each character carries four bits as 0x30 plus the value, so 10 to 15 arrive as ':' to '?' and
// not as letters: "3:" gives 0x3A. Separate statements keep the high half read first.
uint8_t readHexByte()
{
    const uint8_t high = static_cast<uint8_t>(readChar());
    const uint8_t low = static_cast<uint8_t>(readChar());
    return static_cast<uint8_t>((((high - 0x30) & 0x0F) << 4) | ((low - 0x30) & 0x0F));
}

void publish() { UpdateCommonData(CDTS_COM_RADIO); }

void decodeFrequencies()
{
    const int32_t active = ComMsgReadFreq();
    const int32_t standby = ComMsgReadFreq();
    const char letter = readChar();
    const char digit = readChar();
    // Both frequencies must be valid before any field changes, so a bad report leaves the previous
    // record whole and unpublished.
    if (!ComMsgIsValidHz(active) || !ComMsgIsValidHz(standby)) {
        G2_REPORT(REPORT_TRACE, "F000", "COM frequency report out of range");
        return;
    }
    g_comRadio.active = active;
    g_comRadio.standby = standby;
    // An unlisted letter keeps the earlier status, while the new frequencies are still published.
    for (const StatusLetter& s : kStatusLetters)
        if (s.letter == letter) g_comRadio.status = s.status;
    bspErrorReport(REPORT_TRACE, "F000", "COM", __LINE__, "ACT:%3.3f SBY:%3.3f %c", active / 1e6, standby / 1e6, letter);
    g_comRadio.statusDigit = digit - 0x30;
    publish();
}

// The four characters are only shown in the trace, "1234" as "12.34"; the record keeps just the
// fact that the reply came, until ComMsgRegisterData clears it.
void decodeReply03()
{
    char text[6];
    text[0] = readChar();
    text[1] = readChar();
    text[2] = '.';
    text[3] = readChar();
    text[4] = readChar();
    text[5] = 0;
    g_comRadio.replied03 = 1;
    bspTraceText(5, text);
    publish();
}

void decodeLevel()
{
    const char selector = readChar();
    const uint8_t value = readHexByte();
    // Any other selector changes nothing and publishes nothing.
    if (selector == '0') {
        g_comRadio.rfLevel = value;
        publish();
    } else if (selector == '1') {
        g_comRadio.noiseLevel = value;
        publish();
    }
}

// Call only after NavCommParseCom has read the number and checked the length, as the decoders read
// their fields straight away.
void decodeReply(uint16_t id)
{
    switch (id) {
    case sentenceId('0', '1'):
        decodeFrequencies();
        break;
    case sentenceId('0', '3'):
        decodeReply03();
        break;
    case sentenceId('0', '5'): {
        const char code = readChar();
        for (const RadioError& e : kRadioErrors)
            if (e.code == code) G2_REPORT(REPORT_WARNING, "F000", "%s", e.text);
        break;
    }
    case sentenceId('0', '9'):
        decodeLevel();
        break;
    default:
        break;
    }
}

// The data is the two-digit number, two frequency characters and a flag: 118.300 MHz with number
// "00" and flag 'N' becomes "00F<N". A frequency that cannot be coded is reported and nothing is
// sent.
void sendFrequency(const char number[2], int32_t hz, char flag)
{
    uint8_t first = 0;
    uint8_t second = 0;
    if (!ComMsgFreqChars(hz, &first, &second)) {
        G2_REPORT(REPORT_WARNING, "F000", "COM frequency not sent: %d", static_cast<int>(hz));
        return;
    }
    // There is no terminating zero, so sizeof gives exactly the five characters to send.
    const char text[] = {number[0], number[1], static_cast<char>(first), static_cast<char>(second), flag};
    NavCommSendSentence('C', text, sizeof text);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "DDD.DDD" within `size` bytes.
bool isFreqText(const char* text, size_t size)
{
    // Seven bytes are enough; no terminating zero is required, and whatever follows the seventh
    // character is not looked at.
    if (text == nullptr || size < 7) return false;
    for (size_t i : {0u, 1u, 2u, 4u, 5u, 6u})
        if (!isDigit(text[i])) return false;
    return text[3] == '.';
}

// The value after `value` in the ascending cycle `members` (up), or before it (down), round;
// a value off the cycle goes to the nearest member that way.
int32_t stepCycle(const int32_t* members, int32_t count, int32_t value, bool up)
{
    // With members 1, 2, 3, 6, going up from 3 gives 6 and from 6 wraps to 1; an off-cycle 4 gives
    // 6 going up and 3 going down. The members must be ascending and count at least 1.
    if (up) {
        for (int32_t i = 0; i < count; ++i)
            if (members[i] > value) return members[i];
        return members[0];
    }
    for (int32_t i = count - 1; i >= 0; --i)
        if (members[i] < value) return members[i];
    return members[count - 1];
}

}  // namespace

// Registration starts from an empty record, so it has to come before the port can deliver;
// NavCommInit calls it ahead of cioOpen.
int32_t ComMsgRegisterData()
{
    g_comRadio = ComRadioData{};
    return RegisterCommonData(CDTS_COM_RADIO, &g_comRadio, g_comRadioShared, kComRadioDataSize, kComRadioAgeLimitMs);
}

void NavCommParseCom()
{
    RadioDecoderStart();
    if (RadioPayloadLeft() < 2) return;
    uint16_t id = 0;
    RadioReadId(&id);
    // The length is compared after the number has been consumed, so "01" needs six more
    // characters. Longer replies are accepted and their extra characters ignored; an unknown
    // number gives -1 and is dropped.
    const int32_t needed = dataChars(id);
    if (needed >= 0 && RadioPayloadLeft() >= needed) decodeReply(id);
}

// ---- builders ------------------------------------------------------------------------------------

void ComMsgSendActive(int32_t hz) { sendFrequency("00", hz, 'N'); }

// Any nonzero monitor sends flag 'M'; otherwise the flag is 'N', as for the active frequency.
void ComMsgSendStandby(int32_t hz, int32_t monitor) { sendFrequency("01", hz, monitor ? 'M' : 'N'); }

void ComMsgSendLevel(int32_t parameter, uint8_t level)
{
    // The parameter travels as a single digit, so only 0 to 9 can be sent.
    if (parameter < 0 || parameter > 9) {
        G2_REPORT(REPORT_WARNING, "F000", "COM level parameter not sent: %d", static_cast<int>(parameter));
        return;
    }
    // The level is split into two characters of four bits each, the inverse of readHexByte: 0xA5
    // is sent as ":5".
    const char text[] = {'0', '2', static_cast<char>(0x30 + parameter), static_cast<char>(0x30 + (level >> 4)),
                         static_cast<char>(0x30 + (level & 0x0F))};
    NavCommSendSentence('C', text, sizeof text);
}

void ComMsgSendC03(int32_t on)
{
    const char text[] = {'0', '3', on ? '1' : '0'};
    NavCommSendSentence('C', text, sizeof text);
}

void ComMsgSendSetup06() { NavCommSendSentence('C', "0603000", 7); }

void ComMsgSendSetup09()
{
    NavCommSendSentence('C', "0609000", 7);
    NavCommSendSentence('C', "0609010", 7);
}

// ---- frequency helpers ---------------------------------------------------------------------------

int32_t ComMsgIsValidHz(int32_t hz)
{
    // Both bands include their limits. Only the range is tested, not the step, so a frequency
    // between two channels passes.
    return (hz >= kComLowestHz && hz <= kComHighestHz) || (hz >= kComWxLowestHz && hz <= kComWxHighestHz) ? 1 : 0;
}

int32_t ComMsgFreqFromChars(uint8_t first, uint8_t second)
{
    // A second character outside 0x30-0x57 gives 0. The first is not checked, so callers must test
    // the result with ComMsgIsValidHz: 0x46, 0x3C gives 70 + 48 = 118 MHz plus 12 x 25 kHz, or
    // 118300000.
    if (second < 0x30 || second >= 0x30 + kStepsPerMhz) return 0;
    const int32_t mhz = first + 48;
    return (mhz * 1000 + (second - 0x30) * kKhzPerStep) * 1000;
}

int32_t ComMsgReadFreq()
{
    // Two statements fix the reading order, which the order of function arguments would not
    // guarantee.
    const uint8_t first = static_cast<uint8_t>(readChar());
    const uint8_t second = static_cast<uint8_t>(readChar());
    return ComMsgFreqFromChars(first, second);
}

// On false the outputs are left untouched. A frequency between steps is rounded down: 310 kHz
// gives 310 / 25 = 12, the same character as 300 kHz.
bool ComMsgFreqChars(int32_t hz, uint8_t* first, uint8_t* second)
{
    if (!ComMsgIsValidHz(hz)) return false;
    const int32_t mhz = hz / 1000000;
    const int32_t khz = hz % 1000000 / 1000;
    *first = static_cast<uint8_t>(mhz - 48);
    *second = static_cast<uint8_t>(0x30 + khz / kKhzPerStep);
    return true;
}

ComChannelCode ComMsgEncodeChannel(uint32_t hz)
{
    uint8_t first = 0;
    uint8_t second = 0;
    // The upper limit is tested while the value is still unsigned, before the cast to int32_t. The
    // result 0 stands for no channel; 118.300 MHz gives 0x463C.
    if (hz > static_cast<uint32_t>(kComWxHighestHz) || !ComMsgFreqChars(static_cast<int32_t>(hz), &first, &second)) return 0;
    return static_cast<ComChannelCode>(first << 8 | second);
}

int32_t ComMsgDecodeChannel(ComChannelCode code)
{
    const int32_t hz = ComMsgFreqFromChars(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF));
    // A malformed code and one outside the bands both give 0, so callers need only one test.
    return ComMsgIsValidHz(hz) ? hz : 0;
}

void ComMsgFormatChannel(ComChannelCode code, char* out, size_t size)
{
    const int32_t hz = ComMsgDecodeChannel(code);
    // A code without a valid channel is printed as "0.000".
    std::snprintf(out, size, "%d.%03d", hz / 1000000, hz % 1000000 / 1000);
}

void ComMsgFormatFreq(uint32_t hz, char* out, size_t size)
{
    char text[24];
    std::snprintf(text, sizeof text, "%03u.%03u", static_cast<unsigned>(hz / 1000000u), static_cast<unsigned>(hz % 1000000u / 1000u));
    // The cut to seven characters matters from 1000 MHz up, where "1000.000" becomes "1000.00".
    // Anything below 1 kHz is dropped.
    std::snprintf(out, size, "%.7s", text);
}

// The decimal point belongs to the MHz text: 118300000 gives "118." and "300".
void ComMsgSplitFreq(uint32_t hz, char* mhzText, size_t mhzSize, char* khzText, size_t khzSize)
{
    char text[16];
    std::snprintf(text, sizeof text, "%03u.", static_cast<unsigned>(hz / 1000000u));
    std::snprintf(mhzText, mhzSize, "%.4s", text);
    std::snprintf(text, sizeof text, "%03u", static_cast<unsigned>(hz % 1000000u / 1000u));
    std::snprintf(khzText, khzSize, "%.3s", text);
}

// On success the text is split in place, "118.300" becoming "118" with "300" at text + 4, so a
// caller that needs the whole text must keep a copy. Refused text is unchanged and gives 0. The
// bands are not checked here.
int32_t ComMsgParseFreqText(char* text, size_t size)
{
    if (!isFreqText(text, size)) return 0;
    const auto digits = [](const char* p) { return (p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0'); };
    const int32_t mhz = digits(text);
    const int32_t khz = digits(text + 4);
    text[3] = 0;
    if (size > 7) text[7] = 0;
    return mhz * 1000000 + khz * 1000;
}

void ComMsgIsValidFreq(const char* text, int32_t* valid)
{
    if (text == nullptr || valid == nullptr) return;
    // Parsing writes zeros into its text, so it works on a copy and the caller's text stays whole.
    char copy[42];
    std::snprintf(copy, sizeof copy, "%.41s", text);   // reads no further than 41 characters
    // Measured before parsing, which would shorten the copy to three characters. The test for 7
    // also refuses trailing characters that the parser alone would accept.
    const size_t length = std::strlen(copy);
    *valid = length == 7 && ComMsgIsValidHz(ComMsgParseFreqText(copy, sizeof copy)) ? 1 : 0;
}

// Each field turns on its own without carrying: field 3 going up changes 118.975 to 118.900. The
// first digit never changes and the result is not checked against the bands, so callers validate
// it separately.
void ComMsgEditFreqDigit(int32_t field, int32_t up, char* text, size_t size)
{
    if (!isFreqText(text, size)) return;
    // The tens of MHz skip 4 and 5, so going up from 138 leads to 168.
    static constexpr int32_t kTens[] = {1, 2, 3, 6};
    static constexpr int32_t kDigits[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    static constexpr int32_t kLastTwo[] = {0, 25, 50, 75};
    const bool upward = up != 0;
    switch (field) {
    case 0:
        text[1] = static_cast<char>('0' + stepCycle(kTens, 4, text[1] - '0', upward));
        break;
    case 1:
    case 2: {
        // Index 3 holds the decimal point, so field 2 edits index 4, the hundreds of kHz.
        const size_t at = field == 1 ? 2 : 4;
        text[at] = static_cast<char>('0' + stepCycle(kDigits, 10, text[at] - '0', upward));
        break;
    }
    case 3: {
        // The last two digits turn as one value, which keeps the text on 25 kHz steps; an off-step
        // 30 goes to 50 or 25.
        const int32_t value = stepCycle(kLastTwo, 4, (text[5] - '0') * 10 + (text[6] - '0'), upward);
        text[5] = static_cast<char>('0' + value / 10);
        text[6] = static_cast<char>('0' + value % 10);
        break;
    }
    default:
        break;
    }
}

// ---- settings ------------------------------------------------------------------------------------

int32_t ComMsgLoadRecent(ComChannelCode codes[kComRecentCount])
{
    ComChannelCode stored[kComRecentCount] = {};
    int32_t status = E2PromRead(stored, E2_COM_RECENT);
    // One undecodable entry rejects the whole stored list, so callers never get a mixture of
    // stored and default codes.
    for (int32_t i = 0; status == 0 && i < kComRecentCount; ++i)
        if (ComMsgDecodeChannel(stored[i]) == 0) status = -1;
    // The defaults start at 118.000 MHz and rise by four steps, 100 kHz: 0x4630, 0x4634 and so on.
    // The pattern holds up to i = 9 (0x4654, 118.900); the next would pass the last wire
    // character, 0x57. The codes are usable even when the status reports a failure.
    for (int32_t i = 0; i < kComRecentCount; ++i)
        codes[i] = status == 0 ? stored[i] : static_cast<ComChannelCode>(0x4630 + 4 * i);
    return status;
}

int32_t ComMsgSaveRecent(const ComChannelCode codes[kComRecentCount]) { return E2PromWrite(codes, E2_COM_RECENT); }

int32_t ComMsgLoadAudioLevels(AudioLevels* levels)
{
    const int32_t status = E2PromRead(levels, E2_AUDIO_LEVELS);
    // A failed read replaces the whole structure with its defaults, so nothing partly read
    // remains; the status still tells the caller.
    if (status != 0) *levels = AudioLevels{};
    return status;
}

int32_t ComMsgSaveAudioLevels(int32_t levels)
{
    uint8_t bytes[4];
    // The four bytes are stored low byte first and read back directly into AudioLevels, so the
    // packing of levels must match that structure's layout.
    writeLe32(bytes, static_cast<uint32_t>(levels));
    return E2PromWrite(bytes, E2_AUDIO_LEVELS);
}

int32_t ComMsgLoadWxAvailable()
{
    uint8_t bytes[4] = {};
    // A failed read counts as not available; any stored nonzero value is returned as 1.
    if (E2PromRead(bytes, E2_WX_AVAILABLE) != 0) return 0;
    return readLe32(bytes) != 0 ? 1 : 0;
}

int32_t ComMsgSaveWxAvailable(int32_t available)
{
    uint8_t bytes[4];
    writeLe32(bytes, static_cast<uint32_t>(available));
    return E2PromWrite(bytes, E2_WX_AVAILABLE);
}
