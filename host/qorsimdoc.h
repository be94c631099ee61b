// The simulator's document: the owner of the unit's two host outputs, the moving-map output
// "MapCom" (9600 baud) and the display link "MapZd" (38400 baud). Each output writes every record
// handed to it to its port: the companion program's socket when it listens (serialport.h), or
// else the host serial device chosen for the output's port number. Port 0 turns an output off. A
// caller may replace an output's port by a sink of its own (the headless runner keeps files).
//
// Frames: a sender brackets the writes of one frame with simFrameBegin and simFrameEnd; the
// output gathers them and hands the frame to its port at the end, so that a serial device gets it
// whole or not at all (serialport.h). A write outside a frame is a frame of its own. The socket
// still gets every write as one write (the companion program acknowledges each), and so does a
// sink unless it takes whole frames.
//
// Told on stderr, once per output and run: a device held by another program (the output stays
// off), and a peer gone for good (a device that fails, a socket peer that closed or stopped
// answering; the output is off for the rest of the run). Any other failed open stays silent.
//
// Threads: the host (window thread or runner) creates the document, installs it with
// simSetDocument and removes it again after power-off. simSendMapCom, simSendMapZd and the frame
// brackets run on the unit's output threads, each output from one thread. Each output has its own
// lock, held while a frame is gathered or written (a device write waits at most the port's frame
// wait bound, a socket at most the acknowledgement time-out per write); the document lock (shared
// by the senders, exclusive for simSetDocument) is taken before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// The most a frame may gather; a larger one is a sender's fault and is dropped whole.
constexpr size_t kSimFrameMaxBytes = 65536;

class CQORSimulatorDoc {
public:
    CQORSimulatorDoc(OutputPortSetting mapCom, OutputPortSetting mapZd);
    ~CQORSimulatorDoc();
    CQORSimulatorDoc(const CQORSimulatorDoc&) = delete;
    CQORSimulatorDoc& operator=(const CQORSimulatorDoc&) = delete;

    void SendMapCom(const void* bytes, int32_t count);
    void SendMapZd(const void* bytes, int32_t count);
    // Brackets one frame of the output: its writes go out together at the end. A begin while a
    // frame is open drops the open one; an end without a begin does nothing.
    void BeginFrame(SimOutput output);
    void EndFrame(SimOutput output);

    // Replaces the output's port by `sink` (an empty sink puts the port back). The sink gets
    // every non-empty record, whatever the output's port number: each write as it was made, or,
    // with `wholeFrames`, each frame as one record (its writes together) as a device gets it.
    void SetSink(SimOutput output, SimOutputSink sink, bool wholeFrames = false);

    // Whether the output has made its port object (at its first record) and whether it is open,
    // and on the socket; the frames its device dropped whole.
    bool HasPort(SimOutput output);
    bool PortOpen(SimOutput output);
    bool PortIsPipe(SimOutput output);
    uint32_t DroppedFrames(SimOutput output);

private:
    struct Output {
        std::mutex lock;
        const char* name = "";
        int32_t baudRate = 0;
        int32_t portNumber = 0;
        std::string device;
        std::unique_ptr<CSerialPort> port;
        SimOutputSink sink;
        bool sinkTakesFrames = false;
        bool told = false;   // the output's failure has been told on stderr
        bool inFrame = false;
        bool frameTooLong = false;
        std::vector<uint8_t> frame;        // the open frame's bytes
        std::vector<uint32_t> frameEnds;   // where each of its writes ends
    };
    void send(Output& out, const void* bytes, int32_t count);
    // Hands one frame (writes ending at `ends`) to the sink or the port; under the output's lock.
    void deliver(Output& out, const uint8_t* bytes, const uint32_t* ends, size_t writes);
    bool openPort(Output& out);
    // Tells the output's failure on stderr, once.
    void tell(Output& out, const std::string& what);
    Output& output(SimOutput which) { return outputs_[static_cast<size_t>(which)]; }

    Output outputs_[2];
};

// The host device of a port number when the settings name none: /dev/ttyS<n-1>.
std::string defaultSerialDevice(int32_t portNumber);

// The output's line speed on a serial device (MapCom 9600, MapZd 38400 bit/s).
int32_t simOutputBaudRate(SimOutput output);

// Installs the document the unit's outputs write through (nullptr: none; the outputs then write
// nothing). Waits for a frame being written through the previous document.
void simSetDocument(CQORSimulatorDoc* doc);

// The unit's outputs: each call is one write of exactly these bytes; a count of 0 (or less)
// writes nothing.
void simSendMapCom(const void* bytes, int32_t count);
void simSendMapZd(const void* bytes, int32_t count);
// The frame brackets of an output (CQORSimulatorDoc::BeginFrame, EndFrame).
void simFrameBegin(SimOutput output);
void simFrameEnd(SimOutput output);
