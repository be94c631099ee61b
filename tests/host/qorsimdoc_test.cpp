#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <stdlib.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "hosttask.h"
#include "hostwait.h"
#include "qorsimdoc.h"
#include "test_timeout.h"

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

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// What has arrived at the reader's end within `ms` (nothing arrived: empty).
Bytes readFor(int fd, int ms)
{
    Bytes got;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return got;
    uint8_t buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.insert(got.end(), buf, buf + n);
    return got;
}

// What has arrived at the reader's end once `n` bytes have, with whatever came with them (5 s at
// most for each piece; fewer when nothing more comes).
Bytes readAtLeast(int fd, size_t n)
{
    Bytes got;
    while (got.size() < n) {
        const Bytes more = readFor(fd, 5000);
        if (more.empty()) break;
        append(got, more);
    }
    return got;
}

// The writes of one moving-map frame as its sender makes them (STX | navigation text | nearest
// "Z" | guidance | "w" route records | "t" | ETX); `seq` makes each frame's bytes its own. The
// binary records carry STX, ETX and CR bytes inside, as positions do.
std::vector<Bytes> mapComFrame(int seq)
{
    char nav[160];
    std::snprintf(nav, sizeof nav,
                  "AN 47 2694\rBW 122 1853\rC000\rD120\rE00123\rGL0012\rI3580\rK%05d\rL3575\rQE157\rT---------\r", seq);
    const Bytes nearest = {'Z', 0x83, 'a', 'K', 'B', 'F', 'I', 0x00, 0x02, 0x03, 0x5e, 0x80, 0x7a, 0x12, 0x03, '\r'};
    Bytes route;
    for (uint8_t i = 1; i <= 8; ++i) {
        const Bytes w = {'w', '0', static_cast<uint8_t>('0' + i), 'S', 'E', 'A', 0, 0, 0x20, 0x02, 0x03, 0x0d, 0x80,
                         0x7a, 0x03, 0x02, 0x9c, '\r', '\r'};
        append(route, w);
    }
    const char guidance[] = "hR012\raOO--OT\r";
    const char types[] = "tAVVNIUAA\r";
    return {{0x02},
            Bytes(nav, nav + std::strlen(nav)),
            nearest,
            Bytes(guidance, guidance + std::strlen(guidance)),
            route,
            Bytes(types, types + std::strlen(types)),
            {0x03}};
}

// A radio slot sentence behind the frame: a write of its own.
Bytes mapComSentence(int seq)
{
    char s[32];
    std::snprintf(s, sizeof s, "$PXQVC0%05d*1F\r\n", seq);
    return Bytes(s, s + std::strlen(s));
}

// The writes of one display-link frame (STX | status records | "X" route header | "W" leg
// records | ETX).
std::vector<Bytes> mapZdFrame(int seq)
{
    char status[300];
    std::snprintf(status, sizeof status,
                  "AN 47 3110\rBW 122 1849\rC358\rD120\ri02/01/24\rj%02d:%02d:%02d\rGL0012\rE00123\rI3580\r"
                  "KKSEA\rL3575\rQE157\rT---------\rp+0123\rr2992\rg+00450\ru0010\rb0012\rm0014\rn0016\rz00500\r",
                  seq / 3600 % 24, seq / 60 % 60, seq % 60);
    const Bytes header = {'X', 0x03, 0x00, 0x02, static_cast<uint8_t>(seq), static_cast<uint8_t>(seq >> 8), '\r'};
    std::vector<Bytes> writes = {{0x02}, Bytes(status, status + std::strlen(status)), header};
    for (uint8_t leg = 0; leg < 3; ++leg) {
        Bytes w(96, 0x03);
        w[0] = 'W';
        w[1] = leg;
        w[2] = 0x02;
        w.back() = '\r';
        writes.push_back(w);
    }
    writes.push_back({0x03});
    return writes;
}

std::string printable(const Bytes& b, size_t from, size_t count)
{
    std::string out;
    for (size_t i = from; i < b.size() && i < from + count; ++i) {
        char c[8];
        std::snprintf(c, sizeof c, b[i] >= 0x20 && b[i] < 0x7f ? "%c" : "\\x%02x", b[i]);
        out += c;
    }
    return out;
}

// Walks what the reader got: it must be whole units (frames, sentences) in the order they were
// sent; units dropped whole may be missing. `last` is the index of the last unit found.
::testing::AssertionResult wholeUnits(const Bytes& got, const std::vector<Bytes>& sent, size_t& last)
{
    size_t pos = 0;
    size_t next = 0;
    while (pos < got.size()) {
        size_t k = next;
        for (; k < sent.size(); ++k) {
            const Bytes& u = sent[k];
            const bool fits = got.size() - pos >= u.size();
            if (fits && std::equal(u.begin(), u.end(), got.begin() + static_cast<std::ptrdiff_t>(pos))) break;
        }
        if (k == sent.size())
            return ::testing::AssertionFailure() << "no whole frame at byte " << pos << " of " << got.size() << ": "
                                                 << printable(got, pos, 120);
        pos += sent[k].size();
        last = k;
        next = k + 1;
    }
    return ::testing::AssertionSuccess();
}

size_t lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// The user a run as root becomes for the cases of an ordinary user ("nobody"): the kernel lets
// root past a device's exclusive mode, and so hides what any other user meets.
constexpr uid_t kOrdinaryUser = 65534;

// A simulator of an ordinary user in a process of its own: its MapCom on `device`, one record sent.
// Its standard error, then a line "output on" or "output off", come through the pipe `*told` (or
// "no ordinary user" when a run as root cannot become one). With `hold` it then runs on until it
// is killed; else it powers off and ends. With `terminal`, the process leads a session of its own
// whose controlling terminal is that one (as a user's shell in a terminal), so that /dev/tty names
// it ("no controlling terminal" when it cannot be had).
pid_t startSimulator(const std::string& device, bool hold, int* told, const std::string& terminal = "")
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDERR_FILENO);
        if (!terminal.empty()) {
            const int fd = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (setsid() < 0 || fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) {
                std::fprintf(stderr, "no controlling terminal\n");
                _exit(5);
            }
        }
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kOrdinaryUser) != 0 || setuid(kOrdinaryUser) != 0)) {
            std::fprintf(stderr, "no ordinary user\n");
            _exit(3);
        }
        // Not outliving the test when it ends early (set after the change of user, which clears it).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(4);
        {
            CQORSimulatorDoc doc(OutputPortSetting{3, device}, OutputPortSetting{0, ""});
            doc.SendMapCom(kRecordA.data(), static_cast<int32_t>(kRecordA.size()));
            std::fprintf(stderr, "%s\n", doc.PortOpen(SimOutput::MapCom) ? "output on" : "output off");
            std::fflush(stderr);
            while (hold) pause();
        }
        _exit(0);
    }
    close(pipeFds[1]);
    *told = pipeFds[0];
    if (pid < 0) close(pipeFds[0]);
    return pid;
}

// What a simulator started by startSimulator has told, up to and with its "output ..." line
// (5 s at most for each piece).
std::string toldBy(int fd)
{
    std::string told;
    char c;
    while (told.find("output o") == std::string::npos || told.back() != '\n') {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0 || read(fd, &c, 1) != 1) break;
        told += c;
    }
    return told;
}

// The device is set raw at the output's line settings while the output holds it, and gets back
// the settings it had once the output ends.
TEST_F(OutputPorts, SerialDeviceGetsTheBytesRawAtTheOutputsLineSettings)
{
    struct Case {
        SimOutput output;
        speed_t speed;
    } cases[] = {{SimOutput::MapCom, B9600}, {SimOutput::MapZd, B38400}};
    for (const Case& c : cases) {
        Pty pty;
        openPty(pty);
        termios before{};
        ASSERT_EQ(tcgetattr(pty.master, &before), 0);
        {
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

            // Read through the reader's end.
            termios tio{};
            ASSERT_EQ(tcgetattr(pty.master, &tio), 0);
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
        termios after{};
        ASSERT_EQ(tcgetattr(pty.master, &after), 0);
        EXPECT_TRUE(after.c_iflag == before.c_iflag && after.c_oflag == before.c_oflag &&
                    after.c_cflag == before.c_cflag && after.c_lflag == before.c_lflag &&
                    std::equal(std::begin(after.c_cc), std::end(after.c_cc), std::begin(before.c_cc)))
            << "the line settings put back";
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
    ::testing::internal::CaptureStderr();
    doc.SendMapCom(kRecordA.data(), static_cast<int32_t>(kRecordA.size()));
    EXPECT_FALSE(doc.PortOpen(SimOutput::MapCom)) << "no acknowledgement within the time-out";
    doc.SendMapCom(kRecordB.data(), static_cast<int32_t>(kRecordB.size()));
    const std::string told = ::testing::internal::GetCapturedStderr();
    peer.join();
    close(listener);
    EXPECT_EQ(first, kRecordA);
    EXPECT_TRUE(afterwards.empty()) << "nothing more after giving up";
    EXPECT_EQ(lines(told), 1u) << told;
    const std::string want = "MapCom output: the companion program on " + dir_ + "/zdqor stopped answering";
    EXPECT_NE(told.find(want), std::string::npos) << told;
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

TEST_F(OutputPorts, ReaderThatStallsAndResumesReadsOnlyWholeFrames)
{
    // Frames at most, until the reader's buffer is full (a hang guard, never reached).
    constexpr int kMaxFrames = 100000;
    struct Case {
        const char* name;
        SimOutput output;
        std::vector<Bytes> (*frame)(int seq);
        Bytes (*sentence)(int seq);   // a write of its own behind each frame, or none
    } cases[] = {
        {"MapCom", SimOutput::MapCom, mapComFrame, mapComSentence},
        {"MapZd", SimOutput::MapZd, mapZdFrame, nullptr},
    };
    for (const Case& c : cases) {
        Pty pty;
        openPty(pty);
        const bool com = c.output == SimOutput::MapCom;
        OutputPortSetting on{4, pty.device}, off{0, ""};
        CQORSimulatorDoc doc(com ? on : off, com ? off : on);
        auto write = [&](const Bytes& b) {
            com ? doc.SendMapCom(b.data(), static_cast<int32_t>(b.size()))
                : doc.SendMapZd(b.data(), static_cast<int32_t>(b.size()));
        };
        std::vector<Bytes> sent;   // every frame and sentence handed to the output, in order
        int seq = 0;
        auto sendFrame = [&] {
            Bytes whole;
            doc.BeginFrame(c.output);
            for (const Bytes& w : c.frame(seq)) {
                write(w);
                append(whole, w);
            }
            doc.EndFrame(c.output);
            sent.push_back(whole);
            if (c.sentence) {
                sent.push_back(c.sentence(seq));
                write(sent.back());
            }
            ++seq;
        };

        // The reader stops reading: frames go on until the port has dropped some whole.
        sendFrame();
        ASSERT_TRUE(doc.PortOpen(c.output)) << c.name;
        for (int i = 0; i < kMaxFrames && doc.DroppedFrames(c.output) < 2; ++i) sendFrame();
        ASSERT_GE(doc.DroppedFrames(c.output), 2u) << c.name << ": the reader's buffer never filled";

        // The reader reads again; frames go on until three have gone out after the stall.
        Bytes got = readFor(pty.master, 0);
        int gone = 0;
        for (int i = 0; i < 200 && gone < 3; ++i) {
            const uint32_t dropped = doc.DroppedFrames(c.output);
            sendFrame();
            if (doc.DroppedFrames(c.output) == dropped) ++gone;
            append(got, readFor(pty.master, 100));
        }
        ASSERT_EQ(gone, 3) << c.name;
        size_t last = 0;
        while (wholeUnits(got, sent, last) && last + 1 < sent.size()) {
            const Bytes more = readFor(pty.master, 5000);
            if (more.empty()) break;
            append(got, more);
        }
        EXPECT_TRUE(wholeUnits(got, sent, last)) << c.name;
        EXPECT_EQ(last + 1, sent.size()) << c.name << ": the frames after the stall arrived";
        EXPECT_TRUE(doc.PortOpen(c.output)) << c.name;
    }
}

TEST_F(OutputPorts, ADeviceServesOneSimulatorAtATime)
{
    Pty pty;
    openPty(pty);
    auto first = std::make_unique<CQORSimulatorDoc>(OutputPortSetting{3, pty.device}, OutputPortSetting{0, ""});
    first->SendMapCom(kRecordA.data(), static_cast<int32_t>(kRecordA.size()));
    ASSERT_TRUE(first->PortOpen(SimOutput::MapCom));
    struct Case {
        const char* name;
        SimOutput output;
    } cases[] = {
        {"its MapCom on the same device", SimOutput::MapCom},
        {"its MapZd on the same device", SimOutput::MapZd},
    };
    for (const Case& c : cases) {
        const bool com = c.output == SimOutput::MapCom;
        OutputPortSetting on{3, pty.device}, off{0, ""};
        ::testing::internal::CaptureStderr();
        {
            CQORSimulatorDoc second(com ? on : off, com ? off : on);
            for (int i = 0; i < 2; ++i)
                com ? second.SendMapCom(kRecordB.data(), static_cast<int32_t>(kRecordB.size()))
                    : second.SendMapZd(kRecordB.data(), static_cast<int32_t>(kRecordB.size()));
            EXPECT_FALSE(second.PortOpen(c.output)) << c.name;
        }
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(lines(told), 1u) << c.name << ": " << told;
        EXPECT_NE(told.find(pty.device + " is already in use"), std::string::npos) << c.name << ": " << told;
    }
    first->SendMapCom(kRecordC.data(), static_cast<int32_t>(kRecordC.size()));
    Bytes want = kRecordA;
    append(want, kRecordC);
    const Bytes got = readAtLeast(pty.master, want.size());
    EXPECT_EQ(got, want) << "only the first simulator's bytes";

    // Once the first lets go, the device is free again.
    first.reset();
    CQORSimulatorDoc later(OutputPortSetting{0, ""}, OutputPortSetting{3, pty.device});
    later.SendMapZd(kRecordB.data(), static_cast<int32_t>(kRecordB.size()));
    EXPECT_TRUE(later.PortOpen(SimOutput::MapZd));
    EXPECT_EQ(readFor(pty.master, 5000), kRecordB);
}

// A frame larger than the pseudo-terminal's buffer (64 KB) goes in many pieces, each written when
// the reader has made room: the reader gets it whole, in order, and what follows after it.
TEST_F(OutputPorts, AFrameLargerThanTheDevicesBufferArrivesWhole)
{
    Pty pty;
    openPty(pty);
    Bytes frame(200 * 1024);
    uint32_t x = 12345;   // no two stretches of the frame alike
    for (uint8_t& b : frame) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
    }
    Bytes want = frame;
    append(want, kRecordB);
    Bytes got;
    std::thread reader([&] { got = readAtLeast(pty.master, want.size()); });
    CSerialPort port(38400, "COM6:", 8, 0, 0, PortAccess::ReadWrite, pty.device, "");
    ASSERT_TRUE(port.Open(4096));
    EXPECT_EQ(port.Write(frame.data(), static_cast<int32_t>(frame.size())), 1);
    // The next frame goes once the first one's rest has gone (at once when the reader kept up
    // within the rest's wait; else it is dropped whole while the rest still waits).
    for (int i = 0; i < 100000 && port.IsOpen(); ++i)
        if (port.Write(kRecordB.data(), static_cast<int32_t>(kRecordB.size())) == 1) break;
    reader.join();
    EXPECT_TRUE(port.IsOpen());
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "first difference at byte "
                             << std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
}

// As an ordinary user, whom the device's exclusive mode stops (root passes it): a simulator killed
// while it holds a pseudo-terminal leaves it free for the next at once, as one that ends does,
// and a second one while the first runs is still refused.
TEST_F(OutputPorts, AKilledSimulatorsDeviceIsFreeForTheNextAsAnOrdinaryUser)
{
    Pty pty;
    openPty(pty);
    // The pair as the ordinary user would have made it for themselves.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(pty.device.c_str(), kOrdinaryUser, static_cast<gid_t>(-1)), 0);
    }
    struct Step {
        const char* name;
        bool killFirst;   // the first simulator is killed (SIGKILL) before this one starts
        bool hold;        // runs on after its record, until killed
        bool on;          // gets the device; else is refused, told once on standard error
    } steps[] = {
        {"the first", false, true, true},
        {"a second while the first runs", false, false, false},
        {"the next once the first was killed", true, false, true},
        {"one after the one that ended", false, false, true},
    };
    // The first simulator, killed at the latest when the case ends.
    struct Held {
        pid_t pid = -1;
        ~Held()
        {
            if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
        }
    } first;
    Bytes want;   // what the reader's end is due: the record of each simulator that had the device
    for (const Step& s : steps) {
        if (s.killFirst) {
            ASSERT_EQ(kill(first.pid, SIGKILL), 0) << s.name;
            ASSERT_EQ(waitpid(first.pid, nullptr, 0), first.pid) << s.name;
            first.pid = -1;
        }
        int toldFd = -1;
        const pid_t pid = startSimulator(pty.device, s.hold, &toldFd);
        ASSERT_GT(pid, 0) << s.name;
        const std::string told = toldBy(toldFd);
        close(toldFd);
        if (told == "no ordinary user\n") {
            waitpid(pid, nullptr, 0);
            GTEST_SKIP() << "this run as root cannot become an ordinary user (uid " << kOrdinaryUser << ")";
        }
        const std::string last = s.on ? "output on\n" : "output off\n";
        const std::string refusal = "MapCom output: " + pty.device + " is already in use";
        EXPECT_TRUE(told.size() >= last.size() && told.compare(told.size() - last.size(), last.size(), last) == 0)
            << s.name << ": " << told;
        EXPECT_EQ(lines(told), s.on ? 1u : 2u) << s.name << ": " << told;
        EXPECT_EQ(told.find(refusal) != std::string::npos, !s.on) << s.name << ": " << told;
        if (s.hold) {
            first.pid = pid;
        } else {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid) << s.name;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << s.name;
        }
        if (s.on) append(want, kRecordA);
    }
    const Bytes got = readAtLeast(pty.master, want.size());
    EXPECT_EQ(got, want);
}

// A terminal is held as what it is under any name: /dev/tty, naming a session's controlling
// terminal (here a pseudo-terminal), is judged and locked as that terminal's own node. A simulator
// naming one name keeps out one naming the other, the pseudo-terminal is never left exclusive (so
// after a SIGKILL of its holder the next simulator gets it at once, under either name, as an
// ordinary user), and the records reach the pair's reader.
TEST_F(OutputPorts, ATerminalUnderAnotherNameIsHeldAsItself)
{
    struct Step {
        bool byTty;       // names /dev/tty in a session whose controlling terminal is the pair's end
        bool killFirst;   // the holder is killed (SIGKILL) before this one starts
        bool hold;
        bool on;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"held under /dev/tty", {{true, false, true, true}, {false, false, false, false}, {false, true, false, true},
                                 {true, false, false, true}}},
        {"held under its own name", {{false, false, true, true}, {true, false, false, false}, {true, true, false, true},
                                     {false, false, false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        openPty(pty);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(pty.device.c_str(), kOrdinaryUser, static_cast<gid_t>(-1)), 0);
        }
        // The test's own descriptor of the terminal, to ask it whether it is exclusive.
        const int watch = open(pty.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(watch, 0);
        struct Held {
            pid_t pid = -1;
            ~Held()
            {
                if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
            }
        } holder;
        Bytes want;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            const std::string name = s.byTty ? "/dev/tty" : pty.device;
            SCOPED_TRACE("step " + std::to_string(i) + ", " + name);
            if (s.killFirst) {
                ASSERT_EQ(kill(holder.pid, SIGKILL), 0);
                ASSERT_EQ(waitpid(holder.pid, nullptr, 0), holder.pid);
                holder.pid = -1;
            }
            int toldFd = -1;
            const pid_t pid = startSimulator(name, s.hold, &toldFd, s.byTty ? pty.device : "");
            ASSERT_GT(pid, 0);
            const std::string told = toldBy(toldFd);
            close(toldFd);
            if (told == "no ordinary user\n") {
                waitpid(pid, nullptr, 0);
                close(watch);
                GTEST_SKIP() << "this run as root cannot become an ordinary user (uid " << kOrdinaryUser << ")";
            }
            ASSERT_NE(told, "no controlling terminal\n");
            const std::string last = s.on ? "output on\n" : "output off\n";
            EXPECT_TRUE(told.size() >= last.size() && told.compare(told.size() - last.size(), last.size(), last) == 0)
                << told;
            EXPECT_EQ(told.find("MapCom output: " + name + " is already in use") != std::string::npos, !s.on) << told;
            if (s.hold) {
                holder.pid = pid;
            } else {
                int status = 0;
                ASSERT_EQ(waitpid(pid, &status, 0), pid);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            int exclusive = -1;
            ASSERT_EQ(ioctl(watch, TIOCGEXCL, &exclusive), 0);
            EXPECT_EQ(exclusive, 0) << "a pseudo-terminal set exclusive";
            if (s.on) append(want, kRecordA);
        }
        EXPECT_EQ(readAtLeast(pty.master, want.size()), want);
        close(watch);
    }
}

// Names that stand for another terminal, where this run may open them (as root): each is judged by
// the terminal it stands for, whose own node the port would use. Opened to read only, and left as
// it was: these are the machine's console terminals.
TEST(TerminalNames, AConsoleNameIsJudgedByTheTerminalItStandsFor)
{
    for (const char* name : {"/dev/console", "/dev/tty0"}) {
        SCOPED_TRACE(name);
        const int fd = open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;   // not here, or not for this user
        unsigned int device = 0;
        struct stat st {};
        if (fstat(fd, &st) != 0 || ioctl(fd, TIOCGDEV, &device) != 0 ||
            st.st_rdev == makedev(major(static_cast<dev_t>(device)), minor(static_cast<dev_t>(device)))) {
            close(fd);
            continue;   // a name that stands for nothing else here
        }
        const TerminalNode node = terminalOwnNode(fd, O_RDONLY | O_NONBLOCK);
        const unsigned kind = major(static_cast<dev_t>(device));
        EXPECT_EQ(node.pseudoTerminal, kind >= 136 && kind <= 143);
        if (node.pseudoTerminal) {
            // A console that is a pseudo-terminal (a container's) is not this session's terminal.
            EXPECT_EQ(node.error, ENODEV);
            EXPECT_EQ(node.fd, -1);
        } else {
            EXPECT_EQ(node.error, 0) << std::strerror(node.error);
            ASSERT_GE(node.fd, 0) << node.path;
            struct stat own {};
            ASSERT_EQ(fstat(node.fd, &own), 0);
            EXPECT_EQ(own.st_rdev, static_cast<dev_t>(device)) << node.path;
            struct stat byPath {};
            ASSERT_EQ(stat(node.path.c_str(), &byPath), 0) << node.path;
            EXPECT_EQ(byPath.st_rdev, own.st_rdev) << node.path;
            close(node.fd);
        }
        close(fd);
    }
}

// What terminalOwnNode makes of /dev/tty in a process whose controlling terminal is a
// pseudo-terminal of a set of pairs of its own (a container's devpts, mounted here in a mount
// namespace of the child's own), numbered as one of the system's set: the node /dev/pts/N it finds is
// the system's terminal of that number, another terminal. The exit status: 0 refused as no node of
// that terminal (ENODEV), 1 taken for it, 77 when this run cannot make such a set (no root, no
// namespaces), 2 when the child could not set it up.
int judgeTtyOfAnotherSetOfPairs(const char* mountPoint)
{
    // A terminal of the system's set, whose number the other set's terminal takes.
    const int systemMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    unsigned int number = 0;
    if (systemMaster < 0 || grantpt(systemMaster) != 0 || unlockpt(systemMaster) != 0 ||
        ioctl(systemMaster, TIOCGPTN, &number) != 0 || number > 200)
        return 2;
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("devpts", mountPoint, "devpts", 0, "newinstance,ptmxmode=0666,mode=0620") != 0)
        return 77;
    const std::string ptmx = std::string(mountPoint) + "/ptmx";
    int master = -1;
    for (unsigned int n = 0; n <= number; ++n) {
        master = open(ptmx.c_str(), O_RDWR | O_NOCTTY);   // kept open: the numbers stay taken
        if (master < 0) return 2;
    }
    unsigned int ownNumber = 0;
    int unlock = 0;
    if (ioctl(master, TIOCGPTN, &ownNumber) != 0 || ownNumber != number || ioctl(master, TIOCSPTLCK, &unlock) != 0)
        return 2;
    if (setsid() < 0) return 2;
    const std::string slave = std::string(mountPoint) + "/" + std::to_string(number);
    const int terminal = open(slave.c_str(), O_RDWR);
    if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) return 2;
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (tty < 0) return 2;
    const TerminalNode node = terminalOwnNode(tty, O_RDWR | O_NONBLOCK);
    if (!node.pseudoTerminal || node.path != "/dev/pts/" + std::to_string(number)) return 2;
    return node.error == ENODEV && node.fd < 0 ? 0 : 1;
}

// A pseudo-terminal's number names it only within its own set of pairs: /dev/tty of a terminal of
// another set is not taken for the system's terminal of the same number, which a port would then
// write and lock instead (the node's session must be the name's).
TEST(TerminalNames, TheTtyOfAnotherSetOfPairsIsNotTakenForTheSystemsTerminalOfItsNumber)
{
    char mountPoint[] = "/tmp/qor-devpts-XXXXXX";
    ASSERT_NE(mkdtemp(mountPoint), nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(judgeTtyOfAnotherSetOfPairs(mountPoint));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    rmdir(mountPoint);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no set of pseudo-terminals of its own can be made here";
    EXPECT_NE(WEXITSTATUS(status), 2) << "the child could not set up its terminal";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "taken for the system's terminal of the same number";
}

// Frames of a device whose reader takes nothing, each too large for it: each would wait its line
// time (the most a frame waits) for the reader, so that these rounds together would wait twice the
// hang guard's limit.
constexpr int kFramesToWaitFor =
    static_cast<int>(2 * std::chrono::milliseconds(kHangGuardLimit) / std::chrono::milliseconds(kPortFrameWaitMaxMs)) + 1;

// After an ending signal a device's write no longer waits for its reader: in a process of its own
// (the signals' watch is for good), the signal noted, kFramesToWaitFor frames each started on a
// fresh pseudo-terminal that nobody reads. 0 when every frame started (its rest left in the port).
int framesAfterAnEndingSignal()
{
    // Whatever this process was started with (a signal ignored stays ignored).
    for (int signal : kHostTerminationSignals) std::signal(signal, SIG_DFL);
    if (!hostWatchTerminationSignals()) return 1;
    ::raise(SIGTERM);
    if (hostTerminationSignal() != SIGTERM) return 2;
    const Bytes frame(200 * 1024, 0x5a);   // larger than a pseudo-terminal holds
    for (int i = 0; i < kFramesToWaitFor; ++i) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 3;
        CSerialPort port(38400, "COM6:", 8, 0, 0, PortAccess::ReadWrite, ptsname(master), "");
        if (!port.Open(4096)) return 4;
        if (port.Write(frame.data(), static_cast<int32_t>(frame.size())) != 1) return 5;
        port.Close();
        close(master);
    }
    return 0;
}

// An ending signal ends a device's wait for its reader at once, as the power-off that follows it
// does: the run ends without waiting out a lagging reader's frames. The hang guard's limit is the
// bound (no assertion on how fast); waiting each frame's line time would take twice as long.
TEST(OutputPortSignals, ADeviceWriteAfterAnEndingSignalDoesNotWaitForItsReader)
{
    int ended[2];
    ASSERT_EQ(pipe2(ended, O_CLOEXEC), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(ended[0]);
        _exit(framesAfterAnEndingSignal());
    }
    close(ended[1]);
    // The pipe's end tells the child's end; the limit, a child that still waits.
    pollfd p{ended[0], POLLIN, 0};
    const bool done = poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kHangGuardLimit).count())) == 1;
    close(ended[0]);
    if (!done) kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(done) << "the writes still waited for their reader after the signal";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST_F(OutputPorts, ReaderThatClosesItsEndEndsTheOutputAndIsToldOnce)
{
    Pty pty;
    openPty(pty);
    CQORSimulatorDoc doc(OutputPortSetting{0, ""}, OutputPortSetting{6, pty.device});
    doc.SendMapZd(kRecordA.data(), static_cast<int32_t>(kRecordA.size()));
    ASSERT_TRUE(doc.PortOpen(SimOutput::MapZd));
    close(pty.master);
    pty.master = -1;
    ::testing::internal::CaptureStderr();
    for (const Bytes* b : {&kRecordB, &kRecordC, &kRecordB}) doc.SendMapZd(b->data(), static_cast<int32_t>(b->size()));
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(doc.PortOpen(SimOutput::MapZd));
    EXPECT_EQ(lines(told), 1u) << told;
    EXPECT_NE(told.find("MapZd output: writing to " + pty.device + " failed"), std::string::npos) << told;
}

TEST_F(OutputPorts, SinkTakesTheRecordsInPlaceOfThePort)
{
    Bytes frame = kRecordA;
    append(frame, kRecordC);
    struct Case {
        const char* name;
        bool wholeFrames;
        std::vector<Bytes> want;
    } const cases[] = {
        // A frame's writes come out at its end, still one by one.
        {"EachWrite", false, {kRecordB, kRecordA, kRecordC}},
        // A frame's writes come out at its end as one record, as a device gets them.
        {"WholeFrames", true, {kRecordB, frame}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> got;
        CQORSimulatorDoc doc(OutputPortSetting{0, ""}, OutputPortSetting{0, ""});
        doc.SetSink(SimOutput::MapZd, [&](const uint8_t* b, size_t n) { got.emplace_back(b, b + n); }, c.wholeFrames);
        simSetDocument(&doc);
        simSendMapZd(kRecordB.data(), static_cast<int32_t>(kRecordB.size()));
        simSendMapZd(kRecordB.data(), 0);
        simSendMapCom(kRecordA.data(), static_cast<int32_t>(kRecordA.size()));   // MapCom has no sink: off
        simFrameBegin(SimOutput::MapZd);
        simSendMapZd(kRecordA.data(), static_cast<int32_t>(kRecordA.size()));
        simSendMapZd(kRecordC.data(), static_cast<int32_t>(kRecordC.size()));
        EXPECT_EQ(got.size(), 1u) << "nothing before the frame's end";
        simFrameEnd(SimOutput::MapZd);
        simSetDocument(nullptr);
        simSendMapZd(kRecordA.data(), static_cast<int32_t>(kRecordA.size()));    // no document: nothing
        EXPECT_EQ(got, c.want);
        EXPECT_FALSE(doc.HasPort(SimOutput::MapZd));
        EXPECT_FALSE(doc.HasPort(SimOutput::MapCom));
    }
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
