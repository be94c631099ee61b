// One output port of the simulator: a connection to the companion program's local socket, or a
// host serial device. The socket stands in for the original host's named pipe "\\.\pipe\zdqor":
// it is the stream socket "zdqor" in the user's runtime directory, and every write to it is
// answered by the peer with one acknowledgement byte.
//
// A serial device is held by one simulator at a time: it is locked (flock) while open, so a second
// simulator naming the same device is refused (EBUSY). A serial line is also set exclusive
// (TIOCEXCL), so that a terminal program that does not look at locks cannot open it either; a
// pseudo-terminal is only locked, since its exclusive mode would outlast a simulator that was
// killed (for as long as the pair's other end is open), and the lock does not. A terminal is
// judged and locked as what it is, whatever name it was given: a name that stands for another
// terminal (/dev/tty the caller's controlling terminal, /dev/console the system's console, /dev/tty0
// the virtual console in front) is used through that terminal's own node (terminalOwnNode). The
// port sets the device's line settings at the open and puts back those it found at the close.
//
// On a device every write is one frame, written whole or not at all, so that a reader that falls
// behind (a pseudo-terminal whose reader stops reading for a while) loses whole frames and never
// reads one cut short: a frame that finds no room is dropped whole; once a frame's first byte has
// gone, its rest follows. The rest is given the time the line needs to carry it (bounded, and
// ended early by a power-off) and whatever is still left then waits in the port, ahead of
// everything else: the next write sends it first and is dropped whole when it cannot. A write
// that fails for any other reason than a full buffer (a pseudo-terminal whose reader closed its
// end: EIO; a device unplugged) closes the port for good.
//
// Threads: a port belongs to one output and is used by the one thread that writes that output
// (the caller serialises); it owns its descriptor, the waiting rest of a frame and its counts.
// A call waits at most the acknowledgement time-out (socket) or the frame wait bound (device),
// and a waiting call ends early when the unit powers off (a device's also at an ending signal,
// hosttask.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

enum class PortAccess : uint32_t {
    Read = 1,
    ReadWrite = 3,
};

// How long a write to the socket and the wait for its acknowledgement may take, each.
constexpr int32_t kPortAckTimeoutMs = 1000;
// The longest a device write waits for the reader to take the rest of a started frame: the
// display link's largest frame (9600 bytes) at 38400 baud, and a margin.
constexpr int32_t kPortFrameWaitMaxMs = 3000;

// Path of the companion program's socket: "zdqor" in $XDG_RUNTIME_DIR, or else in the private
// per-user directory /tmp/qorsim-<uid>. The directory must be a real directory owned by the user
// and closed to everybody else; otherwise (or when the path is too long for a socket address)
// the result is empty and no socket is tried.
std::string zdqorSocketPath();

// The terminal an open file is, told by the terminal itself (its device number, TIOCGDEV), not by
// the name it was opened under.
struct TerminalNode {
    bool pseudoTerminal = false;   // one end of a pseudo-terminal pair, else a serial line or console
    // Under a name that stands for another terminal: that terminal's own node (/dev/pts/N, or the
    // name the kernel lists for the device, /dev/ttyS0), and `fd` a descriptor of it (the caller's
    // to close). Empty and -1 when the file is opened on the terminal's own node.
    std::string path;
    int fd = -1;
    // 0, or why the terminal's own node cannot be had: ENOTTY not a terminal; ENODEV no node
    // found, or none that is surely the same terminal (a pseudo-terminal's node must be the
    // caller's controlling terminal, as /dev/tty's is, since its number names it only within its
    // own set of pairs); else the error of its open (EBUSY: another program holds it exclusive).
    int error = 0;
};
// Judges the terminal `fd` is open on, and opens its own node with `flags` (O_NOCTTY and O_CLOEXEC
// added) when `fd` was opened under another name.
TerminalNode terminalOwnNode(int fd, int flags);

class CSerialPort {
public:
    // `portName` is the unit's name of the port ("COM3:"); `devicePath` the host device it maps
    // to; `pipePath` the socket tried first (empty: none). Parity 0 none, 1 odd, 2 even; stop bits
    // 0 one, 2 two.
    CSerialPort(int32_t baudRate, const char* portName, uint8_t dataBits, uint8_t parity, uint8_t stopBits,
                PortAccess access, std::string devicePath, std::string pipePath);
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Connects to the socket, or else opens, locks and sets up the device (raw, the port's line
    // settings, non-blocking; a name that stands for another terminal through that terminal's own
    // node, above). The host's drivers size their own queues, so the input queue size
    // is not used. Returns whether the port is open; when not, LastError tells why (EBUSY: the
    // device is held by another program).
    bool Open(int32_t inputQueueSize);
    // Reads what is there, up to `count` bytes, without waiting: the number read (0: nothing),
    // or -errno. -1 when the port is not open.
    int32_t Read(uint8_t* buffer, int32_t count);
    // Waits up to the acknowledgement time-out for data, then reads up to `count` bytes: the
    // number read, 0 when nothing came (time-out, power-off or the peer closed), or -errno.
    int32_t ReadAck(uint8_t* buffer, int32_t count);
    // Socket: writes all `count` bytes within the time-out; 1 when they went, 0 when not.
    // Device: writes the `count` bytes as one frame (see above); 1 when it went, or started and
    // its rest waits in the port; 0 when it was dropped whole or the device failed (the port is
    // then closed). 0 when the port is not open.
    int32_t Write(const uint8_t* bytes, int32_t count);
    // Closes the port; a device gets one last try, without waiting, for a rest still waiting, and
    // its line settings back as the open found them once the bytes still queued on its line have
    // left (waited for at most their line time, less at an ending signal).
    void Close();
    // Bytes waiting to be read, 0 when that cannot be asked.
    int32_t BytesWaiting();

    bool IsOpen() const { return fd_ >= 0; }
    bool IsPipe() const { return pipeMode_; }
    const std::string& PortName() const { return portName_; }
    // The error of the failed open, or of the write that closed the port (0: none).
    int LastError() const { return lastError_; }
    // Device frames dropped whole since the open.
    uint32_t DroppedFrames() const { return droppedFrames_; }

private:
    using Clock = std::chrono::steady_clock;

    bool connectPipe();
    bool openDevice();
    // Waits for `events` until `deadline` (real time: a wait for a peer); true when the
    // descriptor is ready or hung up, false on time-out or power-off.
    bool waitReady(short events, Clock::time_point deadline);
    int32_t writePipe(const uint8_t* bytes, size_t count);
    int32_t writeFrame(const uint8_t* bytes, size_t count);
    // One write without waiting: the bytes the device took (0: no room), or -1 when it failed.
    ssize_t writeNow(const uint8_t* bytes, size_t count);
    // Sends the waiting rest of a frame, waiting for room until `deadline`; true when none is left.
    bool sendRest(Clock::time_point deadline);
    // How long the rest may take: the line time of it and of what the driver still holds.
    int32_t restWaitMs();
    // Waits, at most the queued bytes' line time, for the line's output queue to drain.
    void drainQueued();
    void fail(int error);

    std::string portName_;
    int32_t baudRate_;
    uint8_t dataBits_;
    uint8_t parity_;
    uint8_t stopBits_;
    PortAccess access_;
    std::string devicePath_;
    std::string pipePath_;
    int fd_ = -1;
    bool pipeMode_ = false;
    bool exclusive_ = false;   // the device was set exclusive at the open
    termios lineSettings_{};   // the device's line settings as the open found them
    uint32_t bytesTransferred_ = 0;
    int lastError_ = 0;
    uint32_t droppedFrames_ = 0;
    std::vector<uint8_t> rest_;   // the part of the last frame the device has not taken yet
};
