// The simulated NAV/COM radio (see sim_radio.h). Its sentence forms are written here from the
// protocol's description and framed by the tests' own radioLine, not taken from the unit's
// builders, so that the two ends check each other.
#include "sim_radio.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "COM_SERL.h"
#include "cio.h"
#include "link_queue.h"
#include "os.h"
#include "radio_lines.h"

namespace {

// The two devices share the same open and write entries; these values tell the entries which
// device is meant.
constexpr int32_t kNavCommValue = 0x5231;
constexpr int32_t kDmeValue = 0x5232;
constexpr size_t kDeliveryPiece = 5;   // bytes per call of the receive routine

using Receive = void (*)(const uint8_t*, int32_t);
// The unit's receive routine, known only once the unit has opened "NavComm"; until then send drops
// its bytes.
std::atomic<Receive> g_receive{nullptr};
std::atomic<SimRadio*> g_radio{nullptr};
std::mutex g_radioLock;   // held around every use of g_radio by a device entry, so the destructor can wait them out

// Each half is added to 0x30 and not turned into a hex letter, so 0x80 gives "80" but 0x2F gives
// "2?", since 0x30 + 15 is '?'.
std::string hexByte(uint8_t value)
{
    return {static_cast<char>(0x30 + (value >> 4)), static_cast<char>(0x30 + (value & 0x0F))};
}

// The reverse of hexByte. Only the low four bits of each difference count, so a character outside
// '0' to '?' wraps to some value and is not refused.
uint8_t fromHex(char high, char low)
{
    return static_cast<uint8_t>(((high - 0x30) & 0x0F) << 4 | ((low - 0x30) & 0x0F));
}

// One character for the MHz less 48, one for the 25 kHz steps above it: 118100000 gives 118 - 48 =
// 70, 'F', and 100 / 25 = 4, '4', so "F4". A remainder below 25 kHz is dropped.
std::string wireFreq(int64_t hz)
{
    const int64_t mhz = hz / 1000000;
    const int64_t khz = hz % 1000000 / 1000;
    return {static_cast<char>(mhz - 48), static_cast<char>(0x30 + khz / 25)};
}

// Hz of two wire characters, or -1 when the second is not a 25 kHz step below the MHz.
int64_t freqOf(char first, char second)
{
    // Steps run from 0 to 39, as 39 * 25 = 975 kHz is the last below the next MHz. "F4" gives (70
    // + 48) MHz + 4 * 25 kHz = 118100000.
    const int32_t steps = static_cast<uint8_t>(second) - 0x30;
    if (steps < 0 || steps >= 40) return -1;
    return (static_cast<int64_t>(static_cast<uint8_t>(first)) + 48) * 1000000 + steps * 25000;
}

// The -1 of freqOf lies outside both bands, so callers need no check of their own for it. NAV
// frequencies must also fall on a 50 kHz step: 108025000 is refused.
bool navBand(int64_t hz) { return hz >= 108000000 && hz <= 117950000 && hz % 50000 == 0; }
bool comBand(int64_t hz) { return (hz >= 118000000 && hz <= 136975000) || (hz >= 162400000 && hz <= 162550000); }

std::string validLetter(bool valid) { return valid ? "V" : "N"; }

std::string digits(int value, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return text;
}

}  // namespace

// The device entries the device table calls.
struct SimRadioDevice {
    static int32_t open(int32_t value, void* argument, int32_t* error)
    {
        // Only the radio port's argument is kept as the receive routine; opening the DME leaves it
        // alone.
        if (value == kNavCommValue) g_receive.store(reinterpret_cast<Receive>(argument));
        *error = CIO_OK;
        return value;
    }
    static void write(int32_t value, const void* bytes, int32_t length, int32_t* error)
    {
        *error = CIO_OK;
        if (length <= 0) return;
        const std::string text(static_cast<const char*>(bytes), static_cast<size_t>(length));
        // The lock stays held through take, which also delivers the answers. The receive routine
        // therefore must not write to either device from within that call, as this mutex cannot be
        // locked twice by one thread.
        std::lock_guard<std::mutex> lk(g_radioLock);
        SimRadio* radio = g_radio.load();
        if (radio == nullptr) return;
        if (value == kDmeValue) {
            std::lock_guard<std::mutex> state(radio->m_mutex);
            radio->m_dme.push_back(text);
            return;
        }
        radio->take(text);
    }
};

// The radio constructed last gets the devices' traffic; an earlier one that is destroyed later
// must not detach it, hence the comparison in the destructor.
SimRadio::SimRadio() { g_radio.store(this); }

SimRadio::~SimRadio()
{
    std::lock_guard<std::mutex> lk(g_radioLock);
    if (g_radio.load() == this) g_radio.store(nullptr);
}

bool SimRadio::install()
{
    // Forgets the routine of an earlier opening, so nothing is delivered until the unit opens the
    // device again.
    g_receive.store(nullptr);
    return cioInstall("NavComm", kNavCommValue, SimRadioDevice::open, nullptr, nullptr, nullptr, SimRadioDevice::write,
                      nullptr) == 0 &&
           cioInstall("SERIALDME", kDmeValue, SimRadioDevice::open, nullptr, nullptr, nullptr, SimRadioDevice::write,
                      nullptr) == 0;
}

int32_t SimRadio::pump() { return runLinkQueue(QUEUE_NAVCOMM_RX, NavCommRxByte); }

void SimRadio::send(const std::string& bytes)
{
    const Receive receive = g_receive.load();
    if (receive == nullptr) return;
    // Twelve bytes go out as 5, 5 and 2, so the receiver has to join a sentence over several
    // calls.
    for (size_t at = 0; at < bytes.size(); at += kDeliveryPiece) {
        const size_t n = std::min(kDeliveryPiece, bytes.size() - at);
        receive(reinterpret_cast<const uint8_t*>(bytes.data() + at), static_cast<int32_t>(n));
    }
}

void SimRadio::deliver(const std::string& bytes) { send(bytes); }

void SimRadio::setSilent(bool silent)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_silent = silent;
}

void SimRadio::sendReports()
{
    // The reports are built under one lock, so they all show the same state, and sent after it is
    // released, so the receive routine runs without m_mutex held.
    std::string burst;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_silent) return;
        for (const char* number : {"21", "22", "23", "25", "28", "29"}) burst += navReport(number);
        if (m_nav.monitor == 'M') burst += navReport("24");
        burst += comReport("01");
    }
    send(burst);
}

void SimRadio::take(const std::string& bytes)
{
    std::string answers;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        // A write may carry part of a sentence or several. Each stretch up to an LF is handled in
        // turn, and what follows the last LF stays in m_pending for the next write.
        m_pending += bytes;
        for (size_t lf = m_pending.find('\n'); lf != std::string::npos; lf = m_pending.find('\n')) {
            const std::string sentence = m_pending.substr(0, lf + 1);
            m_pending.erase(0, lf + 1);
            // Kept before any check, so written() also shows sentences with a wrong checksum or
            // form.
            m_written.push_back(sentence);
            // A silent radio still takes the commands; only its answers are lost.
            const std::string reply = answer(sentence);
            if (!m_silent) answers += reply;
        }
    }
    send(answers);
}

// Called with m_mutex held, as are the answer and report builders below it. Bytes before the '$'
// are skipped, and a line too malformed to tell its talker gets no answer at all.
std::string SimRadio::answer(const std::string& sentence)
{
    const size_t start = sentence.find('$');
    if (start == std::string::npos) return {};
    const std::string s = sentence.substr(start);
    // Twelve is the shortest whole sentence: five characters of prefix, the talker, a
    // two-character number, two of checksum, CR and LF. The body is what remains without the first
    // six and the last four.
    if (s.size() < 12 || s.compare(0, 5, "$PXQV") != 0 || s[s.size() - 2] != '\r') return {};
    const char talker = s[5];
    const std::string body = s.substr(6, s.size() - 10);
    // Building the sentence anew from its talker and body and comparing the whole checks the
    // checksum without parsing it.
    const std::string expected = radioLine(talker, body);
    const bool checksumGood = expected == s;
    if (talker == 'G') {
        // Eight characters are the number 21 and its six data characters; other "G" sentences are
        // ignored, and none is answered.
        if (checksumGood && body.size() == 8 && body.compare(0, 2, "21") == 0) {
            ++m_nav.g21Count;
            m_nav.g21Data = body.substr(2);
        }
        return {};
    }
    if (talker == 'V') return checksumGood ? answerNav(body.substr(0, 2), body.substr(2)) : radioLine('V', "270");
    if (talker == 'C') return checksumGood ? answerCom(body.substr(0, 2), body.substr(2)) : radioLine('C', "05`");
    return {};
}

// Each check comes before the assignment it guards, so a refused sentence leaves m_nav as it was.
// For example, number 27 with "<00" is '<' = 60, 60 + 48 = 108 MHz, step 0, and makes 108000000
// active.
std::string SimRadio::answerNav(const std::string& number, const std::string& data)
{
    const std::string refused = radioLine('V', "272");
    if (number == "27" || number == "28") {
        if (data.size() != 3) return refused;
        const int64_t hz = freqOf(data[0], data[1]);
        if (!navBand(hz)) return refused;
        if (number == "27") {
            if (data[2] != '0') return refused;
            m_nav.activeHz = static_cast<uint32_t>(hz);
        } else {
            if (data[2] != 'N' && data[2] != 'M') return refused;
            m_nav.standbyHz = static_cast<uint32_t>(hz);
            m_nav.monitor = data[2];
        }
        return navReport("28");
    }
    if (number == "31") {
        if (data.size() != 1 || (data[0] != '0' && data[0] != 'I' && data[0] != 'V')) return refused;
        m_nav.audioMode = data[0];
        return navReport("29");
    }
    if (number == "44") {
        if (data.size() != 2) return refused;
        m_nav.volume = fromHex(data[0], data[1]);
        return {};
    }
    if (number == "47") {
        if (data.size() != 1 || std::string("GNBb").find(data[0]) == std::string::npos) return refused;
        m_nav.cdiSource = data[0];
        return navReport("41");
    }
    if (number == "24") {
        if (data.size() != 5) return refused;
        // Only the first two of the five characters choose the report; the other three are not
        // looked at.
        const std::string wanted = data.substr(0, 2);
        if (wanted != "29" && wanted != "30" && wanted != "31" && wanted != "42") return refused;
        return navReport(wanted);
    }
    return radioLine('V', "271");
}

std::string SimRadio::answerCom(const std::string& number, const std::string& data)
{
    const std::string refused = radioLine('C', "05b");
    if (number == "00" || number == "01") {
        if (data.size() != 3) return refused;
        const int64_t hz = freqOf(data[0], data[1]);
        if (!comBand(hz)) return refused;
        if (number == "00") {
            if (data[2] != 'N') return refused;
            m_com.activeHz = static_cast<int32_t>(hz);
        } else {
            if (data[2] != 'N' && data[2] != 'M') return refused;
            m_com.standbyHz = static_cast<int32_t>(hz);
            m_com.monitor = data[2];
        }
        return comReport("01");
    }
    if (number == "02") {
        if (data.size() != 3) return refused;
        // The first character is the parameter and the next two the level, so "080" sets the
        // volume to 0x80. Parameters other than 0 and 4 are counted but their level is not kept.
        const uint8_t level = fromHex(data[1], data[2]);
        if (data[0] == '0') m_com.volume = level;
        if (data[0] == '4') m_com.sidetone = level;
        ++m_com.levelCommands;
        return {};
    }
    if (number == "03") {
        if (data.size() != 1 || (data[0] != '0' && data[0] != '1')) return refused;
        m_com.squelchOverride = data[0] - '0';
        return {};
    }
    if (number == "06") {
        // The whole data must match. The fourth character is the selector, which picks between the
        // two forms of report 09.
        if (data == "03000") return comReport("03");
        if (data == "09000") return comReport("090");
        if (data == "09010") return comReport("091");
        return refused;
    }
    return radioLine('C', "05a");
}

// The caller holds m_mutex. A number not listed here would yield a sentence without data, so
// answerNav checks the requested number first.
std::string SimRadio::navReport(const std::string& number) const
{
    const Nav& n = m_nav;
    std::string data;
    if (number == "21") data = hexByte(static_cast<uint8_t>(n.lateral)) + hexByte(n.vertical) + hexByte(n.flags);
    // Rounds tenths to whole degrees and wraps at the full circle: 1234 gives 1239 / 10 = 123, and
    // 3596 gives 3601 % 3600 / 10 = 0, sent as "000". Sentence 23 below carries the same radial
    // with its tenths.
    if (number == "22") data = validLetter(n.activeRadialValid) + digits((n.activeRadial + 5) % 3600 / 10, 3);
    if (number == "23") data = validLetter(n.activeRadialValid) + digits(n.activeRadial, 4);
    if (number == "24") data = validLetter(n.standbyRadialValid) + digits(n.standbyRadial, 4);
    // Padding and then cutting fixes the width: "ABC" is sent with two trailing spaces, and a
    // longer ident loses what follows its fifth character. The versions and the temperature are
    // fitted the same way.
    if (number == "25") data = validLetter(n.identValid) + (n.ident + "     ").substr(0, 5);
    // With the starting values this is "<0<4N": 108.000 MHz, 108.100 MHz and no monitoring.
    if (number == "28") data = wireFreq(n.activeHz) + wireFreq(n.standbyHz) + n.monitor;
    if (number == "29") data = std::string(1, n.audioMode);
    if (number == "30") data = (n.version30 + "00000").substr(0, 5);
    if (number == "31") data = (n.version31 + "00000").substr(0, 5);
    if (number == "41") data = std::string(1, n.cdiSource);
    if (number == "42") data = (n.temperature + "   ").substr(0, 3);
    return radioLine('V', number + data);
}

// The caller holds m_mutex. "090" and "091" are sentence 09 with its selector attached; any other
// unlisted number gives an empty string, which sends nothing.
std::string SimRadio::comReport(const std::string& number) const
{
    const Com& c = m_com;
    if (number == "01")
        return radioLine('C', "01" + wireFreq(c.activeHz) + wireFreq(c.standbyHz) + c.status + c.statusDigit);
    if (number == "03") return radioLine('C', "03" + (c.version03 + "0000").substr(0, 4));
    if (number == "090") return radioLine('C', "090" + hexByte(c.rfLevel));
    if (number == "091") return radioLine('C', "091" + hexByte(c.noiseLevel));
    return {};
}

void SimRadio::setNavRadial(uint16_t tenths, bool valid)
{
    // Both values change under one lock, so no report can pair a new radial with the old validity.
    editNav([&](Nav& n) {
        n.activeRadial = tenths;
        n.activeRadialValid = valid;
    });
}

void SimRadio::setNavIdent(const std::string& ident, bool valid)
{
    editNav([&](Nav& n) {
        n.ident = ident;
        n.identValid = valid;
    });
}

void SimRadio::setNavDeviation(int8_t lateral, uint8_t vertical, uint8_t flags)
{
    editNav([&](Nav& n) {
        n.lateral = lateral;
        n.vertical = vertical;
        n.flags = flags;
    });
}

void SimRadio::setComStatus(char letter, char digit)
{
    editCom([&](Com& c) {
        c.status = letter;
        c.statusDigit = digit;
    });
}

void SimRadio::setComLevels(uint8_t rf, uint8_t noise)
{
    editCom([&](Com& c) {
        c.rfLevel = rf;
        c.noiseLevel = noise;
    });
}

// The change runs with m_mutex held, so it must not call this radio's other public methods that
// lock it, such as nav() or sendReports(); that would lock the mutex twice on one thread.
void SimRadio::editNav(const std::function<void(Nav&)>& change)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    change(m_nav);
}

void SimRadio::editCom(const std::function<void(Com&)>& change)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    change(m_com);
}

SimRadio::Nav SimRadio::nav() const
{
    // Returns a copy made under the lock, which later commands from the unit do not alter.
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_nav;
}

SimRadio::Com SimRadio::com() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_com;
}

std::vector<std::string> SimRadio::written() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_written;
}

std::vector<std::string> SimRadio::dmeWords() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_dme;
}

void SimRadio::clearWritten()
{
    // Clears the two logs only: the tuned state, the counters g21Count and levelCommands, and a
    // sentence still incomplete in m_pending stay.
    std::lock_guard<std::mutex> lk(m_mutex);
    m_written.clear();
    m_dme.clear();
}
