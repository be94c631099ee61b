// The display link of the whole unit on the virtual clock, against real peers: a companion
// program on the local socket that reads the stream record by record (a parser of the frame
// format written here) and acknowledges every write, and a display behind "MAPZDT1" that answers
// each frame with its altimeter setting, which becomes the unit's.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cdts.h"
#include "cio.h"
#include "le_bytes.h"
#include "navrecords.h"
#include "power_fixture.h"
#include "qorsimdoc.h"
#include "serialport.h"

namespace {

// The length of the first whole write in `pending` by the frame format: 0 while it is incomplete,
// std::string::npos for bytes that begin no record of the format.
size_t writeLength(const std::string& p)
{
    if (p.empty()) return 0;
    switch (p[0]) {
    case '\x02':
    case '\x03':
        return 1;
    case 'A': {   // the status records end with the range record "z" and five digits
        const size_t z = p.find("\rz");
        return z == std::string::npos || p.size() < z + 8 ? 0 : z + 8;
    }
    case 'd':
        return p.size() >= 84 ? 84 : 0;   // three destination records of 28 bytes
    case 'e':
        return p.size() >= 33 ? 33 : 0;   // the "e" and "s" records
    case 'x':
        return p.size() >= 18 ? 18 : 0;
    case 'X':
        return p.size() >= 10 ? 10 : 0;
    case 'W':
        return p.size() < 3 ? 0 : (p.size() >= readLe16(p.data() + 1) + 2u ? readLe16(p.data() + 1) + 2u : 0);
    default:
        return std::string::npos;
    }
}

// A frame as the peer read it: its writes from STX to ETX.
using Frame = std::vector<std::string>;

// Checks one frame's records; returns what is wrong, or "".
std::string checkFrame(const Frame& f)
{
    if (f.size() < 3 || f.front() != "\x02" || f.back() != "\x03") return "not STX, records, ETX";
    const std::string& s = f[1];
    for (const char* r : {"\rG", "\rE", "\rI", "\rL", "\rQ", "\rT", "\rp", "\rr", "\rg", "\ru", "\rb", "\rm", "\rn", "\rz"})
        if (s.find(r) == std::string::npos) return std::string("no ") + (r + 1) + " record";
    if (f.size() == 3) return "";
    if (f.size() < 5 || f[2].compare(0, 2, "dA") != 0 || f[2].find("\rdD") != 27 || f[2].find("\rdV") != 55 ||
        f[3].compare(0, 1, "e") != 0 || f[3].find("\rs") != 22)
        return "slow frame without its destination and NAV records";
    return "";
}

// The companion program: listens on the socket the outputs try first, reads each write by the
// format and acknowledges it.
class CompanionPeer {
public:
    CompanionPeer()
    {
        char tmpl[] = "/tmp/qornavzd-XXXXXX";
        EXPECT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) oldRuntime_ = old;
        hadRuntime_ = old != nullptr;
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string path = zdqorSocketPath();
        EXPECT_FALSE(path.empty());
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(listen(listener_, 2), 0);
        thread_ = std::thread([this] { serve(); });
    }
    ~CompanionPeer()
    {
        stop_ = true;
        thread_.join();
        close(listener_);
        if (hadRuntime_) {
            setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    std::vector<Frame> frames()
    {
        std::lock_guard<std::mutex> lk(lock_);
        return frames_;
    }
    std::string error()
    {
        std::lock_guard<std::mutex> lk(lock_);
        return error_;
    }
    size_t acknowledged() const { return acks_; }

private:
    bool waitReadable(int fd)
    {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            const int r = poll(&p, 1, 50);
            if (r > 0) return true;
            if (r < 0 && errno != EINTR) return false;
        }
        return false;
    }
    void serve()
    {
        if (!waitReadable(listener_)) return;
        const int c = accept(listener_, nullptr, nullptr);
        if (c < 0) return;
        std::string pending;
        Frame frame;
        while (waitReadable(c)) {
            char buf[4096];
            const ssize_t n = read(c, buf, sizeof buf);
            if (n <= 0) break;
            pending.append(buf, static_cast<size_t>(n));
            for (;;) {
                const size_t len = writeLength(pending);
                if (len == std::string::npos) {
                    std::lock_guard<std::mutex> lk(lock_);
                    error_ = "unknown record " + std::to_string(static_cast<unsigned char>(pending[0]));
                    close(c);
                    return;
                }
                if (len == 0) break;
                frame.push_back(pending.substr(0, len));
                pending.erase(0, len);
                const char ack = 0x06;
                if (write(c, &ack, 1) != 1) break;
                ++acks_;
                if (frame.back() == "\x03") {
                    std::lock_guard<std::mutex> lk(lock_);
                    frames_.push_back(frame);
                    frame.clear();
                }
            }
        }
        close(c);
    }

    std::string dir_, oldRuntime_;
    bool hadRuntime_ = false;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> acks_{0};
    std::mutex lock_;
    std::vector<Frame> frames_;
    std::string error_;
    std::thread thread_;
};

TEST(DisplayLinkPeers, CompanionProgramReceivesTheStreamAndAcknowledgesIt)
{
    CompanionPeer peer;
    PoweredUnit unit;
    unit.useSampleData();
    CQORSimulatorDoc doc(OutputPortSetting{}, OutputPortSetting{1, "/nonexistent/serial"});
    simSetDocument(&doc);
    unit.powerOn();
    unit.runFor(12000);
    unit.powerOff();
    simSetDocument(nullptr);
    EXPECT_TRUE(doc.PortIsPipe(SimOutput::MapZd));
    EXPECT_TRUE(doc.PortOpen(SimOutput::MapZd)) << "every write was acknowledged in time";
    const std::vector<Frame> frames = peer.frames();
    EXPECT_EQ(peer.error(), "");
    ASSERT_GE(frames.size(), 15u) << "a frame every 500 ms from the display link's start";
    size_t slow = 0, withFix = 0, writes = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(checkFrame(frames[i]), "") << "frame " << i;
        slow += frames[i].size() > 3;
        withFix += frames[i][1].compare(0, 2, "AN") == 0 || frames[i][1].compare(0, 2, "AS") == 0;
        writes += frames[i].size();
    }
    EXPECT_GE(slow, frames.size() / 5 - 1);
    EXPECT_LE(slow, frames.size() / 5 + 1);
    EXPECT_GT(withFix, 0u) << "the simulated position";
    EXPECT_EQ(peer.acknowledged(), writes) << "one acknowledgement a write";
}

// The display behind "MAPZDT1": the device hands the link's receive routine to the test, and the
// answer goes back after each frame the display received.
std::atomic<void (*)(const uint8_t*, int32_t)> g_receive{nullptr};

int32_t displayOpen(int32_t, void* argument, int32_t* error)
{
    g_receive = reinterpret_cast<void (*)(const uint8_t*, int32_t)>(argument);
    *error = 0;
    return 1;
}

// The altitude record as a reader sees it; made after the power-on, which clears every subscription.
class AltitudeReader {
public:
    AltitudeReader() { subscribed_ = SubscribeCommonData(CDTS_ALTITUDE, kTestDestination, &copy_) == 1; }
    AltitudeData now()
    {
        EXPECT_TRUE(subscribed_);
        GetCommonData(CDTS_ALTITUDE, kTestDestination);
        return copy_;
    }

private:
    static constexpr int32_t kTestDestination = 46;
    AltitudeData copy_{};
    bool subscribed_ = false;
};

TEST(DisplayLinkPeers, DisplaysAltimeterSettingBecomesTheUnits)
{
    PoweredUnit unit;
    unit.useSampleData();
    std::atomic<bool> answering{true};
    std::mutex lock;
    std::vector<std::string> statusWrites;
    CQORSimulatorDoc doc(OutputPortSetting{}, OutputPortSetting{});
    doc.SetSink(SimOutput::MapZd, [&](const uint8_t* b, size_t n) {
        const std::string w(reinterpret_cast<const char*>(b), n);
        if (w[0] == 'A') {
            std::lock_guard<std::mutex> lk(lock);
            statusWrites.push_back(w);
        }
        auto receive = g_receive.load();
        if (w == "\x03" && answering && receive) {
            static const char kAnswer[] = "\x02r3012\x03";
            receive(reinterpret_cast<const uint8_t*>(kAnswer), 7);
        }
    });
    simSetDocument(&doc);
    unit.powerOnWithoutWaiting();
    // The device is there before the display link starts (the last process resumed).
    ASSERT_EQ(cioInstall("MAPZDT1", 0, displayOpen, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    unit.runFor(3000);
    ASSERT_NE(g_receive.load(), nullptr) << "the display link opened its device";
    AltitudeReader altitude;
    EXPECT_EQ(altitude.now().baroSource, BARO_SOURCE_MANUAL);
    unit.runFor(3000);
    AltitudeData a = altitude.now();
    EXPECT_EQ(a.baroSource, BARO_SOURCE_DISPLAY);
    EXPECT_FLOAT_EQ(a.altimeterSetting, 30.12f);
    {
        std::lock_guard<std::mutex> lk(lock);
        ASSERT_FALSE(statusWrites.empty());
        EXPECT_NE(statusWrites.back().find("\rr----\r"), std::string::npos)
            << "the display's own setting is not sent back to it";
    }
    // The display falls silent: the setting is the pilot's again, which the altitude process has
    // brought to the display's last value.
    answering = false;
    unit.runFor(5000);
    a = altitude.now();
    EXPECT_EQ(a.baroSource, BARO_SOURCE_MANUAL);
    EXPECT_FLOAT_EQ(a.altimeterSetting, 30.12f);
    unit.powerOff();
    simSetDocument(nullptr);
    g_receive = nullptr;
}

}  // namespace
