// The simulator's document: the owner of the unit's two host outputs, the moving-map output
// "MapCom" (9600 baud) and the display link "MapZd" (38400 baud). Each output writes every record
// handed to it to its port: the companion program's socket when it listens (serialport.h), or
// else the host serial device chosen for the output's port number. Port 0 turns an output off. A
// caller may replace an output's port by a sink of its own (the headless runner keeps files).
//
// Threads: the host (window thread or runner) creates the document, installs it with
// simSetDocument and removes it again after power-off. simSendMapCom and simSendMapZd run on the
// unit's output process threads. Each output has its own lock, held while one record is written
// (at most the port's acknowledgement time-out); the document lock (shared by the senders,
// exclusive for simSetDocument) is taken before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "serialport.h"

enum class SimOutput : uint8_t {
    MapCom = 0,
    MapZd = 1,
};

// What the host settings say about one output: the port number (1..255; anything else is off)
// and the host device for it (empty: /dev/ttyS<n-1>).
struct OutputPortSetting {
    int32_t portNumber = 0;
    std::string device;
};

// Receives every record of an output in place of its port: the bytes and their count (never 0).
using SimOutputSink = std::function<void(const uint8_t* bytes, size_t count)>;

class CQORSimulatorDoc {
public:
    CQORSimulatorDoc(OutputPortSetting mapCom, OutputPortSetting mapZd);
    ~CQORSimulatorDoc();
    CQORSimulatorDoc(const CQORSimulatorDoc&) = delete;
    CQORSimulatorDoc& operator=(const CQORSimulatorDoc&) = delete;

    void SendMapCom(const void* bytes, int32_t count);
    void SendMapZd(const void* bytes, int32_t count);

    // Replaces the output's port by `sink` (an empty sink puts the port back). The sink gets
    // every non-empty record, whatever the output's port number.
    void SetSink(SimOutput output, SimOutputSink sink);

    // Whether the output has made its port object (at its first record) and whether it is open,
    // and on the socket.
    bool HasPort(SimOutput output);
    bool PortOpen(SimOutput output);
    bool PortIsPipe(SimOutput output);

private:
    struct Output {
        std::mutex lock;
        int32_t baudRate = 0;
        int32_t portNumber = 0;
        std::string device;
        std::unique_ptr<CSerialPort> port;
        SimOutputSink sink;
    };
    void send(Output& out, const void* bytes, int32_t count);
    Output& output(SimOutput which) { return outputs_[static_cast<size_t>(which)]; }

    Output outputs_[2];
};

// The host device of a port number when the settings name none: /dev/ttyS<n-1>.
std::string defaultSerialDevice(int32_t portNumber);

// Installs the document the unit's outputs write through (nullptr: none; the outputs then write
// nothing). Waits for a record being written through the previous document.
void simSetDocument(CQORSimulatorDoc* doc);

// The unit's outputs: each call is one write of exactly these bytes; a count of 0 (or less)
// writes nothing.
void simSendMapCom(const void* bytes, int32_t count);
void simSendMapZd(const void* bytes, int32_t count);
