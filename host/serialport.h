// One output port of the simulator: a connection to the companion program's local socket, or a
// host serial device. The socket stands in for the original host's named pipe "\\.\pipe\zdqor":
// it is the stream socket "zdqor" in the user's runtime directory, and every write to it is
// answered by the peer with one acknowledgement byte.
//
// Threads: a port belongs to one output and is used by the one thread that writes that output
// (the caller serialises); it owns its descriptor and nothing else. No call ever waits longer
// than the acknowledgement time-out, and a waiting call ends early when the unit powers off.
#pragma once

#include <cstdint>
#include <string>

enum class PortAccess : uint32_t {
    Read = 1,
    ReadWrite = 3,
};

// How long a write to the socket and the wait for its acknowledgement may take, each.
constexpr int32_t kPortAckTimeoutMs = 1000;

// Path of the companion program's socket: "zdqor" in $XDG_RUNTIME_DIR, or else in the private
// per-user directory /tmp/qorsim-<uid>. The directory must be a real directory owned by the user
// and closed to everybody else; otherwise (or when the path is too long for a socket address)
// the result is empty and no socket is tried.
std::string zdqorSocketPath();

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

    // Connects to the socket, or else opens and sets up the device (raw, the port's line
    // settings, non-blocking). The host's drivers size their own queues, so the input queue size
    // is not used. Returns whether the port is open.
    bool Open(int32_t inputQueueSize);
    // Reads what is there, up to `count` bytes, without waiting: the number read (0: nothing),
    // or -errno. -1 when the port is not open.
    int32_t Read(uint8_t* buffer, int32_t count);
    // Waits up to the acknowledgement time-out for data, then reads up to `count` bytes: the
    // number read, 0 when nothing came (time-out, power-off or the peer closed), or -errno.
    int32_t ReadAck(uint8_t* buffer, int32_t count);
    // Writes all `count` bytes: 1 when they were handed to the host, 0 when not. A device takes
    // what its driver has room for at once; the socket gets up to the time-out to take them.
    int32_t Write(const uint8_t* bytes, int32_t count);
    void Close();
    // Bytes waiting to be read, 0 when that cannot be asked.
    int32_t BytesWaiting();

    bool IsOpen() const { return fd_ >= 0; }
    bool IsPipe() const { return pipeMode_; }
    const std::string& PortName() const { return portName_; }

private:
    bool connectPipe();
    bool openDevice();
    // Waits for `events` while `budgetMs` lasts (and takes the time waited off it).
    bool waitReady(short events, int32_t& budgetMs);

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
    uint32_t bytesTransferred_ = 0;
};
