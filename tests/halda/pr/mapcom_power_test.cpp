// The moving-map output against real peers, with the whole unit on the sample database and the
// virtual clock: the aircraft flies the plan KSEA - SZ - BF - KPAE while a reader on the other
// end of a pseudo-terminal (the "MapCom" port's device) parses the stream from the record format,
// and a companion program on the local socket takes the same stream and acknowledges each write.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <regex>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cdts.h"
#include "db_format.h"
#include "fp.h"
#include "g2_sig.h"
#include "geo.h"
#include "gps.h"
#include "maprecords.h"
#include "plan_route.h"
#include "power_fixture.h"
#include "qorsimdoc.h"
#include "radio_sentence.h"
#include "sig_ids.h"
#include "simframe.h"
#include "task_ids.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kTestDestination = 47;   // a destination no process of the unit uses
constexpr uint16_t kKeyCom = 76;
constexpr int32_t kMapComPort = 3;
constexpr size_t kLineBytesPerSecond = 960;   // 9600 baud, 10 bits a byte

void key(uint16_t code) { simPostKeyCode(&code); }

// Hands a radio sentence to the output as the VN47 link does (sender 0, the current instance of
// task 28); returns the sentence.
std::string relaySentence(const char* numberAndData)
{
    const size_t n = std::strlen(numberAndData);
    uint8_t* record = g2s_alloc(kSignalHeaderSize + 555);
    uint8_t* field = record + kSignalPayload;
    std::memcpy(field, "$PXQVV", 6);
    std::memcpy(field + 6, numberAndData, n);
    ComMsgAppendChecksum(field + 6, static_cast<uint8_t>(n));
    const size_t length = n + kRadioFrameChars;
    writeLeS32(field + 551, static_cast<int32_t>(length));
    const std::string sentence(reinterpret_cast<const char*>(field), length);
    g2s_output(SIG_MAPCOM_SENTENCE, 0, makePid(TASK_MAPCOM, 0), record);
    return sentence;
}

// ---- a reader of the moving-map stream, written from the record format -------------------------

struct RoutePoint {
    int number;
    uint8_t flags;
    std::string ident;
    double lat, lon;   // degrees
};

struct Frame {
    std::map<std::string, std::string> text;   // text records by their letters ("A", "cv", ...)
    std::vector<std::string> order;             // the letters in the order received
    Bytes nearest;
    std::vector<RoutePoint> route;
    std::string types;
    std::vector<std::string> sentences;         // the radio slot's and relayed sentences
    std::string error;                          // empty for a well-formed frame
};

// The form of each text record (the dash forms included).
const std::vector<std::pair<std::string, std::regex>>& textForms()
{
    static const std::vector<std::pair<std::string, std::regex>> forms = {
        {"A", std::regex(R"(A[NS] \d{2} \d{4}|A-{9})")},  {"B", std::regex(R"(B[EW] \d{3} \d{4}|B-{10})")},
        {"C", std::regex(R"(C\d{3}|C---)")},              {"D", std::regex(R"(D\d{3}|D---)")},
        {"E", std::regex(R"(E\d{5}|E-----)")},            {"G", std::regex(R"(G[LR]\d{4}|G-----)")},
        {"I", std::regex(R"(I\d{4}|I----)")},             {"K", std::regex(R"(K[A-Z0-9]{1,5})")},
        {"L", std::regex(R"(L\d{4}|L----)")},             {"Q", std::regex(R"(Q[EW]\d{3}|Q----)")},
        {"T", std::regex(R"(T-{9}|T---A-----)")},         {"h", std::regex(R"(h[LRX]\d{3})")},
        {"l", std::regex(R"(l\d{6})")},                   {"a", std::regex(R"(a[BO-]{5}[TF-])")},
        {"cv", std::regex(R"(cv[RLC]\d{3}|c-C000)")},      {"p", std::regex(R"(p[+-]\d{4}|p-----)")},
        {"vv", std::regex(R"(vv[DUC]\d{3}|v-C000)")},      {"t", std::regex(R"(t[dAIFMHiavnupP]*)")},
    };
    return forms;
}

// The record order of a frame: the letters of the text records, "Z" the nearest record, "w" the
// route records (any number).
const std::regex kFrameOrder(R"(A B C D E G I (K )?L Q T Z h (l )?a cv p vv (w )*t )");

double decodeAngle(const uint8_t* b, bool negative) { return (negative ? -1.0 : 1.0) * ((b[0] & 0x7F) + (b[1] + b[2] / 100.0) / 60.0); }

// One frame's records, from the byte after STX to the byte before ETX.
void parseRecords(const Bytes& in, Frame& f)
{
    std::string order;
    size_t i = 0;
    auto fail = [&](const std::string& why) { f.error = why + " at byte " + std::to_string(i); };
    while (i < in.size() && f.error.empty()) {
        const char c = static_cast<char>(in[i]);
        if (c == 'Z') {
            const size_t n = i + 1 < in.size() && in[i + 1] == 0xFF ? 4 : 16;
            if (i + n > in.size() || in[i + n - 1] != '\r') return fail("bad nearest record");
            f.nearest.assign(in.begin() + static_cast<long>(i), in.begin() + static_cast<long>(i + n));
            order += "Z ";
            i += n;
        } else if (c == 'w') {
            if (i + 19 > in.size() || in[i + 18] != '\r') return fail("bad route record");
            const uint8_t* r = in.data() + i;
            RoutePoint p{(r[1] - '0') * 10 + (r[2] - '0'), static_cast<uint8_t>(r[3] - 1),
                         std::string(reinterpret_cast<const char*>(r + 4), 5), decodeAngle(r + 9, r[9] & 0x80),
                         decodeAngle(r + 13, r[12] & 0x80)};
            if (p.number != static_cast<int>(f.route.size()) + 1) return fail("route points out of order");
            f.route.push_back(p);
            order += "w ";
            i += 19;
        } else {
            size_t end = i;
            while (end < in.size() && in[end] != '\r') ++end;
            if (end == in.size()) return fail("text record without CR");
            const std::string rec(in.begin() + static_cast<long>(i), in.begin() + static_cast<long>(end));
            std::string letter = rec.substr(0, 1);
            if (rec.rfind("cv", 0) == 0 || rec.rfind("c-", 0) == 0) letter = "cv";
            if (rec.rfind("vv", 0) == 0 || rec.rfind("v-", 0) == 0) letter = "vv";
            bool known = false;
            for (const auto& [name, form] : textForms()) {
                if (name != letter) continue;
                known = true;
                if (!std::regex_match(rec, form)) return fail("malformed record \"" + rec + "\"");
            }
            if (!known) return fail("unknown record \"" + rec + "\"");
            if (letter == "t") f.types = rec.substr(1);
            f.text[letter] = rec;
            order += letter + " ";
            i = end + 1;
        }
    }
    if (f.error.empty() && !std::regex_match(order, kFrameOrder)) f.error = "records out of order: " + order;
    if (f.error.empty() && f.types.size() != f.route.size()) f.error = "type letters and route points differ";
}

// The radio sentences from `k` up to the next STX (or the end), each "$PXQV" ... CR LF with a
// good checksum; a bad one sets `error`. Returns where they end; `complete` is false when the last
// one is still cut short.
size_t readSentences(const Bytes& stream, size_t k, std::vector<std::string>& out, std::string& error, bool& complete)
{
    complete = true;
    while (k < stream.size() && stream[k] != 0x02) {
        size_t lf = k;
        while (lf < stream.size() && stream[lf] != '\n') ++lf;
        if (lf == stream.size()) {
            complete = false;
            return k;
        }
        RadioLine line{};
        RadioLineReset(line);
        RadioTalker talker = RADIO_TALKER_NONE;
        for (size_t m = k; m <= lf; ++m) talker = RadioLineFeed(line, stream[m]);
        const std::string sentence(stream.begin() + static_cast<long>(k), stream.begin() + static_cast<long>(lf + 1));
        if (talker == RADIO_TALKER_NONE && error.empty()) error = "bad sentence " + sentence;
        out.push_back(sentence);
        k = lf + 1;
    }
    return k;
}

// Splits a stream into frames (STX records ETX, then the radio sentences up to the next STX) and
// takes them off the stream; a frame not yet complete stays. Sentences before the first STX (a
// relayed one between two reads) go to `leading`.
std::vector<Frame> parseStream(Bytes& stream, std::vector<std::string>& leading, std::string& leadingError)
{
    std::vector<Frame> frames;
    bool complete = true;
    size_t i = readSentences(stream, 0, leading, leadingError, complete);
    while (complete && i < stream.size()) {
        // ETX ends the frame only where a record may begin: the binary records are skipped whole.
        size_t j = i + 1;
        bool ended = false;
        while (j < stream.size() && !ended) {
            const uint8_t c = stream[j];
            if (c == 0x03) {
                ended = true;
                break;
            }
            if (c == 'Z') {
                j += j + 1 < stream.size() && stream[j + 1] == 0xFF ? 4 : 16;
            } else if (c == 'w') {
                j += 19;
            } else {
                while (j < stream.size() && stream[j] != '\r') ++j;
                ++j;
            }
        }
        if (!ended) break;
        Frame f;
        parseRecords(Bytes(stream.begin() + static_cast<long>(i + 1), stream.begin() + static_cast<long>(j)), f);
        const size_t next = readSentences(stream, j + 1, f.sentences, f.error, complete);
        // A sentence cut short: the rest is still coming, the frame waits for the next read.
        if (!complete) break;
        frames.push_back(f);
        i = next;
    }
    stream.erase(stream.begin(), stream.begin() + static_cast<long>(std::min(i, stream.size())));
    return frames;
}

// ---- the peers -------------------------------------------------------------------------------------

// A private runtime directory, so that no real companion program is found; restores
// $XDG_RUNTIME_DIR afterwards.
class RuntimeDir {
public:
    RuntimeDir()
    {
        char tmpl[] = "/tmp/qormapcom-XXXXXX";
        EXPECT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        had_ = old != nullptr;
        if (old) old_ = old;
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    ~RuntimeDir()
    {
        if (had_) setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
        std::string cmd = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    const std::string& path() const { return dir_; }

private:
    std::string dir_, old_;
    bool had_ = false;
};

// Everything that is waiting at a descriptor, without waiting.
void drainInto(int fd, Bytes& out)
{
    uint8_t buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
}

// The unit's active plan: the identifier of the active leg's to-waypoint (trimmed).
std::string activeWaypoint()
{
    FlightRecord* f = GetFlight(FLIGHT_ACT);
    if (f == nullptr) return {};
    const NavPlanImage& image = CurrentNav(f).image;
    std::string ident;
    const int16_t a = image.header.activeLeg;
    if (a >= 0 && a < image.header.legCount) ident.assign(reinterpret_cast<const char*>(image.legs[a].to + kWptIdent), 6);
    ReleaseFlight(f);
    ident = ident.substr(0, ident.find_first_of(std::string(" \0", 2)));
    return ident.substr(0, 5);
}

// Powers on, ends the start-up with COM and activates the plan; the aircraft then flies it.
void startFlight(PoweredUnit& unit)
{
    unit.powerOn();
    unit.runFor(500);
    key(kKeyCom);
    unit.runFor(1000);
    ASSERT_TRUE(activateRoute(unitWaypoint(DBR_AIRPORT, "KSEA"), {unitWaypoint(DBR_NDB, "SZ"), unitWaypoint(DBR_NDB, "BF")},
                              unitWaypoint(DBR_AIRPORT, "KPAE")));
    unit.runFor(2000);
}

double frameLatitude(const std::string& a)
{
    // "AN 47 2686": degrees, minutes and hundredths of a minute
    const double v = std::stoi(a.substr(3, 2)) + std::stoi(a.substr(6, 4)) / 6000.0;
    return a[1] == 'S' ? -v : v;
}
double frameLongitude(const std::string& b)
{
    const double v = std::stoi(b.substr(3, 3)) + std::stoi(b.substr(7, 4)) / 6000.0;
    return b[1] == 'W' ? -v : v;
}
double angleDiff(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

TEST(MapComPeers, PseudoTerminalReaderGetsOneFrameASecondThatAgreesWithTheUnit)
{
    RuntimeDir runtime;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string device = ptsname(master);

    PoweredUnit unit;
    unit.useSampleData();
    // "MapCom" set to port 3, whose device is the pseudo-terminal.
    CQORSimulatorDoc doc(OutputPortSetting{kMapComPort, device}, OutputPortSetting{});
    simSetDocument(&doc);
    startFlight(unit);
    ASSERT_TRUE(doc.PortOpen(SimOutput::MapCom));
    EXPECT_FALSE(doc.PortIsPipe(SimOutput::MapCom));
    {
        const int slave = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(slave, 0);
        termios t{};
        ASSERT_EQ(tcgetattr(slave, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), B9600) << "the line runs at 9600 baud";
        close(slave);
    }

    GpsData gps{};
    ASSERT_EQ(SubscribeCommonData(CDTS_GPS, kTestDestination, &gps), 1);
    Bytes stream;
    drainInto(master, stream);
    stream.clear();   // from the next frame on
    std::vector<Frame> frames;
    std::string previousWaypoint = activeWaypoint();
    size_t checked = 0, radioSentences = 0;
    bool sawVorList = false, sawAirport = false;
    constexpr int kSeconds = 240;
    std::string relayed;
    size_t relayedSeen = 0;
    for (int second = 0; second < kSeconds; ++second) {
        if (second == 10) relayed = relaySentence("4512.3");
        unit.runFor(1000);
        Bytes got;
        drainInto(master, got);
        EXPECT_LE(got.size(), kLineBytesPerSecond) << "a second's bytes fit the line, second " << second;
        stream.insert(stream.end(), got.begin(), got.end());
        std::vector<std::string> between;
        std::string betweenError;
        std::vector<Frame> now = parseStream(stream, between, betweenError);
        EXPECT_EQ(betweenError, "") << "second " << second;
        for (const std::string& b : between) relayedSeen += b == relayed;
        ASSERT_EQ(GetCommonData(CDTS_GPS, kTestDestination), 1);
        const std::string waypoint = activeWaypoint();
        // The frame of this second against the unit's own state at its end.
        for (const Frame& f : now) {
            ASSERT_EQ(f.error, "") << "second " << second;
            const double lat = gps.latitude / 11930464.711111112, lon = gps.longitude / 11930464.711111112;
            EXPECT_NEAR(frameLatitude(f.text.at("A")), lat, 0.002) << second;
            EXPECT_NEAR(frameLongitude(f.text.at("B")), lon, 0.003) << second;
            EXPECT_LE(angleDiff(std::stoi(f.text.at("C").substr(1)), gps.magneticTrack / 10.0), 3.0) << second;
            EXPECT_EQ(std::stoi(f.text.at("D").substr(1)), MapGroundSpeedKnots(gps.groundSpeedCms)) << second;
            ASSERT_EQ(f.text.count("K"), 1u) << "an active waypoint, second " << second;
            const std::string k = f.text.at("K").substr(1);
            EXPECT_TRUE(k == waypoint || k == previousWaypoint) << k << " vs " << waypoint << ", second " << second;
            // The route window holds the active waypoint, flagged active.
            bool activeInRoute = false;
            for (const RoutePoint& p : f.route)
                if ((p.flags & 0x20) && p.ident.rfind(k, 0) == 0) activeInRoute = true;
            EXPECT_TRUE(activeInRoute) << "second " << second;
            for (const std::string& s : f.sentences) {
                relayedSeen += s == relayed;
                sawVorList |= s.rfind("$PXQVV21", 0) == 0;
                sawAirport |= s.rfind("$PXQVC04", 0) == 0;
            }
            radioSentences += f.sentences.size();
            ++checked;
        }
        frames.insert(frames.end(), now.begin(), now.end());
        previousWaypoint = waypoint;
    }
    // One frame a second: every second's frame has arrived but the last one's radio slot may be
    // waiting behind it.
    EXPECT_GE(frames.size(), static_cast<size_t>(kSeconds - 1));
    EXPECT_LE(frames.size(), static_cast<size_t>(kSeconds));
    EXPECT_TRUE(sawVorList) << "the VOR list of the radio slot";
    EXPECT_TRUE(sawAirport) << "the airport frequencies of the radio slot";
    EXPECT_GT(radioSentences, 0u);
    EXPECT_EQ(relayedSeen, 1u) << "the VN47 link's sentence relayed once, between two frames";
    // The plan was flown: the aircraft passed SZ and the frames followed.
    EXPECT_EQ(frames.front().text.at("K"), "KSZ");
    EXPECT_EQ(frames.back().text.at("K"), "KBF");
    EXPECT_GT(checked, 0u);
    unit.powerOff();
    simSetDocument(nullptr);
    close(master);
}

TEST(MapComPeers, CompanionProgramOnTheSocketAcknowledgesEveryWrite)
{
    RuntimeDir runtime;
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/zdqor", runtime.path().c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);

    // The companion program: takes each write and answers it with one byte, until told to stop.
    std::atomic<bool> stop{false};
    std::atomic<size_t> writesSeen{0};
    Bytes received;
    std::thread peer([&] {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) return;
        const int conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) return;
        uint8_t buf[4096];
        while (!stop.load()) {
            pollfd q{conn, POLLIN, 0};
            if (poll(&q, 1, 100) <= 0) continue;
            const ssize_t n = read(conn, buf, sizeof buf);
            if (n <= 0) break;
            received.insert(received.end(), buf, buf + n);
            ++writesSeen;
            const uint8_t ack = 0x06;
            if (write(conn, &ack, 1) != 1) break;
        }
        close(conn);
    });

    PoweredUnit unit;
    unit.useSampleData();
    CQORSimulatorDoc doc(OutputPortSetting{kMapComPort, "/nonexistent/tty"}, OutputPortSetting{});
    simSetDocument(&doc);
    startFlight(unit);
    unit.runFor(20000);
    EXPECT_TRUE(doc.PortIsPipe(SimOutput::MapCom)) << "the socket is tried first";
    EXPECT_TRUE(doc.PortOpen(SimOutput::MapCom)) << "every write acknowledged: the port stays open";
    unit.powerOff();
    simSetDocument(nullptr);
    stop = true;
    peer.join();
    close(listener);

    std::vector<std::string> leading;
    std::string leadingError;
    std::vector<Frame> frames = parseStream(received, leading, leadingError);
    EXPECT_EQ(leadingError, "");
    EXPECT_GE(frames.size(), 20u);
    for (const Frame& f : frames) EXPECT_EQ(f.error, "");
    // Seven writes a frame at least (STX, text, nearest, guidance, route types, ETX; the route's
    // "w" records too while a plan is flown).
    EXPECT_GE(writesSeen.load(), frames.size() * 7);
}

}  // namespace
