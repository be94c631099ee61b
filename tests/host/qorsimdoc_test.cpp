#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "hostwait.h"
#include "qorsimdoc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A private folder that stands for the user's runtime directory, so that no real companion
// program is found; restores $XDG_RUNTIME_DIR afterwards.
class OutputPorts : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qorports-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        hadRuntime_ = old != nullptr;
        if (old) oldRuntime_ = old;
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadRuntime_) {
            setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    // A pseudo-terminal: the port writes to its device side, the test reads the other.
    struct Pty {
        int master = -1;
        std::string device;
        ~Pty()
        {
            if (master >= 0) close(master);
        }
    };
    static void openPty(Pty& pty)
    {
        pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(pty.master, 0);
        ASSERT_EQ(grantpt(pty.master), 0);
        ASSERT_EQ(unlockpt(pty.master), 0);
        pty.device = ptsname(pty.master);
    }
    // What has arrived at the pseudo-terminal (waits for the first byte only if `expect`).
    static Bytes drain(int fd, bool expect)
    {
        Bytes got;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, expect ? 5000 : 0) <= 0) return got;
        uint8_t buf[512];
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    int listenSocket()
    {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/zdqor", dir_.c_str());
        EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(listen(fd, 4), 0);
        return fd;
    }

    std::string dir_;
    std::string oldRuntime_;
    bool hadRuntime_ = false;
};

// Reads exactly `n` bytes (5 s at most for each piece); fewer when the peer closes.
Bytes readExactly(int fd, size_t n)
{
    Bytes got;
    uint8_t buf[512];
    while (got.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) break;
        ssize_t r = read(fd, buf, std::min(sizeof buf, n - got.size()));
        if (r <= 0) break;
        got.insert(got.end(), buf, buf + r);
    }
    return got;
}

int acceptWithin(int listener)
{
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return -1;
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

const Bytes kRecordA = {0x02, 'M', 'A', 'P', 0x00, '\n', '\r', 0xff, 0x03};
const Bytes kRecordB = {'Z', 'D', 0x11, 0x13, 0x7f};
const Bytes kRecordC(700, 0x5a);

TEST_F(OutputPorts, SerialDeviceGetsTheBytesRawAtTheOutputsLineSettings)
{
    struct Case {
        SimOutput output;
        speed_t speed;
    } cases[] = {{SimOutput::MapCom, B9600}, {SimOutput::MapZd, B38400}};
    for (const Case& c : cases) {
        Pty pty;
        openPty(pty);
        OutputPortSetting on{3, pty.device}, off{0, ""};
        const bool com = c.output == SimOutput::MapCom;
        CQORSimulatorDoc doc(com ? on : off, com ? off : on);
        auto send = [&](const Bytes& b) {
            com ? doc.SendMapCom(b.data(), static_cast<int32_t>(b.size()))
                : doc.SendMapZd(b.data(), static_cast<int32_t>(b.size()));
        };
        send(kRecordA);
        ASSERT_TRUE(doc.PortOpen(c.output));
        EXPECT_FALSE(doc.PortIsPipe(c.output));

        int probe = open(pty.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(probe, 0);
        termios tio{};
        ASSERT_EQ(tcgetattr(probe, &tio), 0);
        close(probe);
        EXPECT_EQ(cfgetospeed(&tio), c.speed);
        EXPECT_EQ(cfgetispeed(&tio), c.speed);
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_FALSE(tio.c_cflag & PARENB);
        EXPECT_FALSE(tio.c_cflag & CSTOPB);
        EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
        EXPECT_FALSE(tio.c_oflag & OPOST);

        send(kRecordB);
        com ? doc.SendMapCom(kRecordA.data(), 0) : doc.SendMapZd(kRecordA.data(), 0);
        Bytes want = kRecordA;
        want.insert(want.end(), kRecordB.begin(), kRecordB.end());
        EXPECT_EQ(drain(pty.master, true), want) << (com ? "MapCom" : "MapZd");
    }
}

TEST_F(OutputPorts, EmptyRecordsAndPortZeroWriteNothing)
{
    int listener = listenSocket();
    Pty pty;
    openPty(pty);
    struct Case {
        const char* name;
        int32_t port;
        int32_t count;
    } cases[] = {
        {"port 0", 0, 5}, {"negative port", -1, 5}, {"port beyond 255", 256, 5}, {"count 0", 3, 0}, {"negative count", 3, -4},
    };
    for (const Case& c : cases) {
        CQORSimulatorDoc doc(OutputPortSetting{c.port, pty.device}, OutputPortSetting{c.port, pty.device});
        doc.SendMapCom(kRecordB.data(), c.count);
        doc.SendMapZd(kRecordB.data(), c.count);
        EXPECT_FALSE(doc.HasPort(SimOutput::MapCom)) << c.name;
        EXPECT_FALSE(doc.HasPort(SimOutput::MapZd)) << c.name;
    }
    EXPECT_TRUE(drain(pty.master, false).empty());
    pollfd p{listener, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "nobody connected to the socket";
    close(listener);
}

TEST_F(OutputPorts, CompanionSocketReceivesEveryRecordOfBothOutputsAndAcknowledgesIt)
{
    int listener = listenSocket();
    Pty pty;   // would get the bytes if the socket were not taken first
    openPty(pty);
    std::vector<Bytes> mapCom, mapZd;
    std::thread peer([&] {
        for (std::vector<Bytes>* into : {&mapCom, &mapZd}) {
            int c = acceptWithin(listener);
            if (c < 0) return;
            const std::vector<size_t> sizes = into == &mapCom ? std::vector<size_t>{kRecordA.size(), kRecordC.size()}
                                                              : std::vector<size_t>{kRecordB.size()};
            for (size_t n : sizes) {
                into->push_back(readExactly(c, n));
                const uint8_t ack = 0x06;
                if (write(c, &ack, 1) != 1) break;
            }
            close(c);
        }
    });
    CQORSimulatorDoc doc(OutputPortSetting{3, pty.device}, OutputPortSetting{7, pty.device});
    doc.SendMapCom(kRecordA.data(), static_cast<int32_t>(kRecordA.size()));
    doc.SendMapCom(kRecordC.data(), static_cast<int32_t>(kRecordC.size()));
    EXPECT_TRUE(doc.PortIsPipe(SimOutput::MapCom));
    EXPECT_TRUE(doc.PortOpen(SimOutput::MapCom)) << "every record was acknowledged";
    doc.SendMapZd(kRecordB.data(), static_cast<int32_t>(kRecordB.size()));
    EXPECT_TRUE(doc.PortIsPipe(SimOutput::MapZd));
    peer.join();
    close(listener);
    EXPECT_EQ(mapCom, (std::vector<Bytes>{kRecordA, kRecordC}));
    EXPECT_EQ(mapZd, (std::vector<Bytes>{kRecordB}));
    EXPECT_TRUE(drain(pty.master, false).empty());
}

TEST_F(OutputPorts, PeerThatNeverAcknowledgesIsGivenUp)
{
    int listener = listenSocket();
    Bytes first, afterwards;
    std::thread peer([&] {
        int c = acceptWithin(listener);
        if (c < 0) return;
        first = readExactly(c, kRecordA.size());
        afterwards = readExactly(c, 1);   // ends when the writer hangs up
        close(c);
    });
    CQORSimulatorDoc doc(OutputPortSetting{1, ""}, OutputPortSetting{0, ""});
    doc.SendMapCom(kRecordA.data(), static_cast<int32_t>(kRecordA.size()));
    EXPECT_FALSE(doc.PortOpen(SimOutput::MapCom)) << "no acknowledgement within the time-out";
    doc.SendMapCom(kRecordB.data(), static_cast<int32_t>(kRecordB.size()));
    peer.join();
    close(listener);
    EXPECT_EQ(first, kRecordA);
    EXPECT_TRUE(afterwards.empty()) << "nothing more after giving up";
}

TEST_F(OutputPorts, PowerOffEndsTheWaitForAnAcknowledgement)
{
    int listener = listenSocket();
    std::thread peer([&] {
        int c = acceptWithin(listener);
        if (c < 0) return;
        readExactly(c, kRecordA.size() + 1);
        close(c);
    });
    CQORSimulatorDoc doc(OutputPortSetting{1, ""}, OutputPortSetting{0, ""});
    execRequestStop();
    doc.SendMapCom(kRecordA.data(), static_cast<int32_t>(kRecordA.size()));
    execClearStop();
    EXPECT_FALSE(doc.PortOpen(SimOutput::MapCom));
    peer.join();
    close(listener);
}

TEST_F(OutputPorts, MissingOrForeignDevicesLeaveTheOutputSilent)
{
    // A device that is missing at the first record stays unused even when it appears later.
    Pty pty;
    openPty(pty);
    const std::string later = dir_ + "/ttyLATER";
    CQORSimulatorDoc doc(OutputPortSetting{4, later}, OutputPortSetting{0, ""});
    doc.SendMapCom(kRecordA.data(), static_cast<int32_t>(kRecordA.size()));
    EXPECT_TRUE(doc.HasPort(SimOutput::MapCom));
    EXPECT_FALSE(doc.PortOpen(SimOutput::MapCom));
    ASSERT_EQ(symlink(pty.device.c_str(), later.c_str()), 0);
    doc.SendMapCom(kRecordA.data(), static_cast<int32_t>(kRecordA.size()));
    EXPECT_TRUE(drain(pty.master, false).empty());

    // A settings value naming an ordinary file does not make it a serial port.
    const std::string plain = dir_ + "/notatty";
    int f = open(plain.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(f, 0);
    close(f);
    CQORSimulatorDoc fileDoc(OutputPortSetting{0, ""}, OutputPortSetting{2, plain});
    fileDoc.SendMapZd(kRecordB.data(), static_cast<int32_t>(kRecordB.size()));
    EXPECT_FALSE(fileDoc.PortOpen(SimOutput::MapZd));
    struct stat st {};
    ASSERT_EQ(stat(plain.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

TEST_F(OutputPorts, SinkTakesTheRecordsInPlaceOfThePort)
{
    std::vector<Bytes> got;
    CQORSimulatorDoc doc(OutputPortSetting{0, ""}, OutputPortSetting{0, ""});
    doc.SetSink(SimOutput::MapZd, [&](const uint8_t* b, size_t n) { got.emplace_back(b, b + n); });
    simSetDocument(&doc);
    simSendMapZd(kRecordB.data(), static_cast<int32_t>(kRecordB.size()));
    simSendMapZd(kRecordB.data(), 0);
    simSendMapCom(kRecordA.data(), static_cast<int32_t>(kRecordA.size()));   // MapCom has no sink: off
    simSetDocument(nullptr);
    simSendMapZd(kRecordA.data(), static_cast<int32_t>(kRecordA.size()));    // no document: nothing
    EXPECT_EQ(got, std::vector<Bytes>{kRecordB});
    EXPECT_FALSE(doc.HasPort(SimOutput::MapZd));
    EXPECT_FALSE(doc.HasPort(SimOutput::MapCom));
}

TEST_F(OutputPorts, SocketOnlyInAPrivateRuntimeDirectory)
{
    EXPECT_EQ(zdqorSocketPath(), dir_ + "/zdqor");
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    EXPECT_NE(zdqorSocketPath().rfind(dir_, 0), 0u) << "a directory others can enter is not used";
    setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    EXPECT_NE(zdqorSocketPath().rfind("relative", 0), 0u);
    ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
}

}  // namespace
