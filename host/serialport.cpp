// Output port on POSIX (see serialport.h). State: the port's descriptor and mode, the waiting rest
// of a device frame and the counts, owned by the one thread that writes the port's output.
#include "serialport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>
#include <thread>
#include <utility>

#include "hosttask.h"
#include "hostwait.h"

namespace {

struct BaudCode {
    int32_t rate;
    speed_t code;
};
constexpr BaudCode kBaudCodes[] = {
    {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

constexpr tcflag_t kDataBitFlags[] = {CS5, CS6, CS7, CS8};   // 5..8 data bits

// Waits in short slices so that a power-off ends the wait early.
constexpr int32_t kWaitSliceMs = 50;
// Bits a byte takes on the line (start, 8 data, stop), and the margin a frame's rest gets beyond
// its line time for the reader's own latency.
constexpr int32_t kLineBitsPerByte = 10;
constexpr int32_t kRestSlackMs = 100;
// How often the close looks whether the line's queue has drained.
constexpr int32_t kDrainPauseMs = 2;

// The majors of the device numbers the kernel gives the ends of pseudo-terminal pairs that
// programs open by name (/dev/pts/N).
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;

bool isPseudoTerminalDevice(dev_t device)
{
    const unsigned m = major(device);
    return m >= kPtySlaveMajorFirst && m <= kPtySlaveMajorLast;
}

// The device number of the terminal `fd` is open on, as the terminal itself tells it: under a name
// that stands for another terminal (/dev/tty, /dev/console, /dev/tty0) the node's own number is the
// name's (5:0, 5:1, 4:0), not the terminal's. The node's number where the terminal cannot tell.
dev_t terminalDevice(int fd, const struct stat& node)
{
    unsigned int device = 0;   // the kernel's encoding of a device number, which dev_t's decoding reads
    if (ioctl(fd, TIOCGDEV, &device) != 0) return node.st_rdev;
    return makedev(major(static_cast<dev_t>(device)), minor(static_cast<dev_t>(device)));
}

// The path of the node the system gives terminal `device`: /dev/pts/N for a pseudo-terminal, else
// /dev/ and the name the kernel lists for the device. Empty when there is none.
std::string terminalNodePath(dev_t device)
{
    char path[64];
    if (isPseudoTerminalDevice(device)) {
        const unsigned long index = (major(device) - kPtySlaveMajorFirst) * 256ul + minor(device);
        std::snprintf(path, sizeof path, "/dev/pts/%lu", index);
        return path;
    }
    std::snprintf(path, sizeof path, "/sys/dev/char/%u:%u/uevent", major(device), minor(device));
    std::FILE* uevent = std::fopen(path, "re");
    if (!uevent) return {};
    std::string name;
    char line[256];
    while (name.empty() && std::fgets(line, sizeof line, uevent)) {
        if (std::strncmp(line, "DEVNAME=", 8) != 0) continue;
        name.assign(line + 8, std::strcspn(line + 8, "\n"));
    }
    std::fclose(uevent);
    // A name under /dev, never one that leaves it.
    if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos) return {};
    return "/dev/" + name;
}

}  // namespace

namespace {

// Opens the node `path` of terminal `device` (the one `fd` is open on) with `flags` and keeps it
// only when it is surely that terminal: -1 otherwise, with the open's error, or ENODEV for a node of
// another terminal.
int openSameTerminal(int fd, const std::string& path, dev_t device, bool pseudoTerminal, int flags, int* error)
{
    const int own = open(path.c_str(), flags | O_NOCTTY | O_CLOEXEC);
    if (own < 0) {
        *error = errno;
        return -1;
    }
    struct stat ownNode {};
    bool same = fstat(own, &ownNode) == 0 && S_ISCHR(ownNode.st_mode) && ownNode.st_rdev == device &&
                terminalDevice(own, ownNode) == device;
    // A pseudo-terminal's number names it only within its own set of pairs (a container has a set of
    // its own): its node must be the caller's controlling terminal, as the name is, so that it is
    // the same terminal. Other terminals' numbers are the system's.
    if (same && pseudoTerminal) {
        pid_t nameSession = 0, nodeSession = 0;
        same = ioctl(fd, TIOCGSID, &nameSession) == 0 && ioctl(own, TIOCGSID, &nodeSession) == 0 &&
               nameSession == nodeSession;
    }
    if (!same) {
        close(own);
        *error = ENODEV;
        return -1;
    }
    *error = 0;
    return own;
}

}  // namespace

TerminalNode terminalOwnNode(int fd, int flags)
{
    TerminalNode result;
    struct stat node {};
    if (fstat(fd, &node) != 0 || !S_ISCHR(node.st_mode) || !isatty(fd)) {
        result.error = ENOTTY;
        return result;
    }
    const dev_t device = terminalDevice(fd, node);
    result.pseudoTerminal = isPseudoTerminalDevice(device);
    if (node.st_rdev == device) return result;   // the terminal's own node
    result.path = terminalNodePath(device);
    if (result.path.empty()) {
        result.error = ENODEV;
        return result;
    }
    result.fd = openSameTerminal(fd, result.path, device, result.pseudoTerminal, flags, &result.error);
    return result;
}

namespace {

// A directory fit to hold the socket: a real directory (not a link), ours, closed to others.
bool isPrivateDirectory(const char* path)
{
    struct stat st {};
    if (lstat(path, &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

std::string zdqorSocketPath()
{
    std::string dir;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && isPrivateDirectory(runtime)) {
        dir = runtime;
    } else {
        char fallback[64];
        std::snprintf(fallback, sizeof fallback, "/tmp/qorsim-%u", static_cast<unsigned>(getuid()));
        if (!isPrivateDirectory(fallback)) return {};
        dir = fallback;
    }
    std::string path = dir + "/zdqor";
    if (path.size() >= sizeof(sockaddr_un::sun_path)) return {};
    return path;
}

CSerialPort::CSerialPort(int32_t baudRate, const char* portName, uint8_t dataBits, uint8_t parity,
                         uint8_t stopBits, PortAccess access, std::string devicePath, std::string pipePath)
    : portName_(portName ? portName : "COM1:"),
      baudRate_(baudRate),
      dataBits_(dataBits),
      parity_(parity),
      stopBits_(stopBits),
      access_(access),
      devicePath_(std::move(devicePath)),
      pipePath_(std::move(pipePath))
{
}

CSerialPort::~CSerialPort() { Close(); }

bool CSerialPort::Open(int32_t /*inputQueueSize*/)
{
    Close();
    if (!pipePath_.empty() && connectPipe()) return true;
    return openDevice();
}

bool CSerialPort::connectPipe()
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", pipePath_.c_str());
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return false;
    }
    // Only a program of the same user may be the peer.
    ucred peer{};
    socklen_t len = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != getuid()) {
        close(fd);
        return false;
    }
    fd_ = fd;
    pipeMode_ = true;
    lastError_ = 0;
    return true;
}

bool CSerialPort::openDevice()
{
    pipeMode_ = false;
    lastError_ = EINVAL;
    if (devicePath_.empty()) return false;
    speed_t speed = 0;
    for (const BaudCode& b : kBaudCodes)
        if (b.rate == baudRate_) speed = b.code;
    if (speed == 0 || dataBits_ < 5 || dataBits_ > 8 || parity_ > 2 || (stopBits_ != 0 && stopBits_ != 2)) return false;

    const int flags = (access_ == PortAccess::ReadWrite ? O_RDWR : O_RDONLY) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int fd = open(devicePath_.c_str(), flags);
    if (fd < 0) {
        lastError_ = errno;   // EBUSY: another program holds the device exclusive
        return false;
    }
    bool exclusive = false;
    auto refuse = [&](int error) {
        if (exclusive) (void)ioctl(fd, TIOCNXCL);
        close(fd);
        lastError_ = error;
        return false;
    };
    // Only a terminal device is a serial port: a settings value naming any other file is refused.
    // A name that stands for another terminal (/dev/tty, /dev/console) is used through that
    // terminal's own node, so that it is judged, locked and set as what it is; one whose node
    // cannot be had is refused (EBUSY: held exclusive by another program).
    const TerminalNode terminal = terminalOwnNode(fd, flags);
    if (terminal.error != 0) return refuse(terminal.error);
    if (terminal.fd >= 0) {
        close(fd);
        fd = terminal.fd;
    }
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return refuse(ENOTTY);
    // One simulator per device: the lock keeps out another simulator (whatever its rights), and
    // goes with the descriptor, also when the process is killed. A serial line is also set
    // exclusive, which keeps out any other program (but root) while we hold it, and ends with the
    // line's last descriptor. A pseudo-terminal is not: it keeps the exclusive mode for as long
    // as its other end is open, so a simulator killed while it held one would leave it refused
    // to every later simulator of its user, with nothing running that holds it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return refuse(errno == EWOULDBLOCK ? EBUSY : errno);
    exclusive = !terminal.pseudoTerminal && ioctl(fd, TIOCEXCL) == 0;
    // Put back at the close, for whoever uses the terminal next.
    const termios before = tio;
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= kDataBitFlags[dataBits_ - 5] | CLOCAL | CREAD;
    if (parity_ != 0) tio.c_cflag |= PARENB | (parity_ == 1 ? PARODD : 0);
    if (stopBits_ == 2) tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;   // a read returns at once with what is buffered
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 || tcsetattr(fd, TCSANOW, &tio) != 0)
        return refuse(errno);
    // DTR off; a device without modem lines (a pseudo-terminal) refuses, which does not matter.
    int dtr = TIOCM_DTR;
    (void)ioctl(fd, TIOCMBIC, &dtr);
    fd_ = fd;
    exclusive_ = exclusive;
    lineSettings_ = before;
    lastError_ = 0;
    droppedFrames_ = 0;
    return true;
}

bool CSerialPort::waitReady(short events, Clock::time_point deadline)
{
    // A device's wait ends at an ending signal too, as at the power-off that follows it.
    while (!execStopRequested() && (pipeMode_ || hostTerminationSignal() == 0)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd_, events, 0};
        int r = poll(&p, 1, static_cast<int>(std::min<long long>(left, kWaitSliceMs)));
        // Ready, or hung up or failed: the read or write that follows tells which.
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
    return false;
}

int32_t CSerialPort::Read(uint8_t* buffer, int32_t count)
{
    if (fd_ < 0 || !buffer || count < 0) return -1;
    ssize_t n = read(fd_, buffer, static_cast<size_t>(count));
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -errno;
    bytesTransferred_ = static_cast<uint32_t>(n);
    return static_cast<int32_t>(n);
}

int32_t CSerialPort::ReadAck(uint8_t* buffer, int32_t count)
{
    if (fd_ < 0 || !buffer || count < 0) return -1;
    if (!waitReady(POLLIN, Clock::now() + std::chrono::milliseconds(kPortAckTimeoutMs))) return 0;
    return Read(buffer, count);
}

int32_t CSerialPort::Write(const uint8_t* bytes, int32_t count)
{
    if (fd_ < 0 || !bytes || count < 0) return 0;
    const size_t total = static_cast<size_t>(count);
    return pipeMode_ ? writePipe(bytes, total) : writeFrame(bytes, total);
}

int32_t CSerialPort::writePipe(const uint8_t* bytes, size_t total)
{
    size_t done = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kPortAckTimeoutMs);
    while (done < total) {
        ssize_t n = send(fd_, bytes + done, total - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitReady(POLLOUT, deadline)) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) lastError_ = errno;
        break;
    }
    bytesTransferred_ = static_cast<uint32_t>(done);
    return done == total ? 1 : 0;
}

ssize_t CSerialPort::writeNow(const uint8_t* bytes, size_t count)
{
    for (;;) {
        ssize_t n = write(fd_, bytes, count);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        fail(errno);
        return -1;
    }
}

bool CSerialPort::sendRest(Clock::time_point deadline)
{
    while (!rest_.empty()) {
        ssize_t n = writeNow(rest_.data(), rest_.size());
        if (n < 0) return false;
        rest_.erase(rest_.begin(), rest_.begin() + n);
        if (n == 0 && !waitReady(POLLOUT, deadline)) return false;
    }
    return true;
}

int32_t CSerialPort::restWaitMs()
{
    int queued = 0;   // a pseudo-terminal tells 0: only the reader's pace counts there
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
    const int64_t bytes = static_cast<int64_t>(rest_.size()) + queued;
    const int64_t ms = bytes * kLineBitsPerByte * 1000 / baudRate_ + kRestSlackMs;
    return static_cast<int32_t>(std::min<int64_t>(ms, kPortFrameWaitMaxMs));
}

void CSerialPort::drainQueued()
{
    // As long as the queued bytes take at the line's speed, no longer: a plain drain (tcdrain)
    // would wait for good on a line whose reader stopped it (flow control). A pseudo-terminal queues
    // nothing (its reader's end holds the bytes already).
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(restWaitMs());
    int queued = 0;
    while (ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0 && Clock::now() < deadline && !execStopRequested() &&
           hostTerminationSignal() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(kDrainPauseMs));
}

int32_t CSerialPort::writeFrame(const uint8_t* bytes, size_t count)
{
    bytesTransferred_ = 0;
    if (count == 0) return 1;
    // The rest of the frame before goes first; when it cannot go now, this frame does not start
    // (and nothing waits: the reader has had the rest's time already).
    if (!sendRest(Clock::now())) {
        if (fd_ < 0) return 0;
        ++droppedFrames_;
        return 0;
    }
    const ssize_t n = writeNow(bytes, count);
    if (n < 0) return 0;
    if (n == 0) {
        ++droppedFrames_;   // no room for its first byte: dropped whole
        return 0;
    }
    bytesTransferred_ = static_cast<uint32_t>(n);
    if (static_cast<size_t>(n) == count) return 1;
    // Started: the rest follows, now if the reader takes it in time, else ahead of the next write.
    rest_.assign(bytes + n, bytes + count);
    sendRest(Clock::now() + std::chrono::milliseconds(restWaitMs()));
    return fd_ >= 0 ? 1 : 0;
}

void CSerialPort::fail(int error)
{
    lastError_ = error;
    Close();
}

void CSerialPort::Close()
{
    if (fd_ >= 0 && !pipeMode_) {
        // Last try for a frame's rest, so that the reader's final frame is not cut short when the
        // device has room; a device that has none keeps it cut at the end of what it carried.
        if (!rest_.empty()) (void)write(fd_, rest_.data(), rest_.size());
        rest_.clear();
        // The line settings as the open found them, once the bytes still queued have left at the
        // run's settings (changed at once, they would leave at the old speed).
        drainQueued();
        (void)tcsetattr(fd_, TCSANOW, &lineSettings_);
        // Taken back for another program that has the line open too (one that opened it before us).
        if (exclusive_) (void)ioctl(fd_, TIOCNXCL);
    }
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    exclusive_ = false;
    rest_.clear();
}

int32_t CSerialPort::BytesWaiting()
{
    int n = 0;
    if (fd_ < 0 || ioctl(fd_, FIONREAD, &n) != 0) return 0;
    return n;
}
