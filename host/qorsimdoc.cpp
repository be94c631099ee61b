// The document and its two outputs (see qorsimdoc.h). State: the installed document (g_docLock)
// and, per output, its port or sink and its open frame (the output's lock).
#include "qorsimdoc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <shared_mutex>
#include <utility>

#include "hostwait.h"

namespace {

// The simSend and simFrame functions hold this shared for the whole call into the document, so the
// two outputs can run at the same time. simSetDocument and the destructor take it exclusively and
// so wait until no such call is still using the document. It is taken before an output's lock;
// taking it while holding one could deadlock.
std::shared_mutex g_docLock;
CQORSimulatorDoc* g_doc = nullptr;

constexpr int32_t kMapComBaud = 9600;
constexpr int32_t kMapZdBaud = 38400;
constexpr int32_t kMaxPortNumber = 255;
constexpr int32_t kInputQueueBytes = 4096;

// Rejects 0, negative numbers and 256 upwards. deliver tests this before it opens a port, so
// openPort formats at most "COM255:", which fits its 16-byte name.
bool portNumberOn(int32_t n) { return n >= 1 && n <= kMaxPortNumber; }

}  // namespace

std::string defaultSerialDevice(int32_t portNumber)
{
    char name[32];
    // COM numbers start at 1 and ttyS numbers at 0, so port 1 becomes /dev/ttyS0.
    std::snprintf(name, sizeof name, "/dev/ttyS%d", static_cast<int>(portNumber - 1));
    return name;
}

int32_t simOutputBaudRate(SimOutput output) { return output == SimOutput::MapCom ? kMapComBaud : kMapZdBaud; }

CQORSimulatorDoc::CQORSimulatorDoc(OutputPortSetting mapCom, OutputPortSetting mapZd)
{
    Output& com = output(SimOutput::MapCom);
    com.name = "MapCom";
    com.baudRate = simOutputBaudRate(SimOutput::MapCom);
    com.portNumber = mapCom.portNumber;
    com.device = std::move(mapCom.device);
    Output& zd = output(SimOutput::MapZd);
    zd.name = "MapZd";
    zd.baudRate = simOutputBaudRate(SimOutput::MapZd);
    zd.portNumber = mapZd.portNumber;
    zd.device = std::move(mapZd.device);
}

CQORSimulatorDoc::~CQORSimulatorDoc()
{
    std::unique_lock<std::shared_mutex> lk(g_docLock);
    // A document installed after this one stays in place.
    if (g_doc == this) g_doc = nullptr;
}

void CQORSimulatorDoc::SendMapCom(const void* bytes, int32_t count) { send(output(SimOutput::MapCom), bytes, count); }

void CQORSimulatorDoc::SendMapZd(const void* bytes, int32_t count) { send(output(SimOutput::MapZd), bytes, count); }

void CQORSimulatorDoc::send(Output& out, const void* bytes, int32_t count)
{
    // Dropping empty writes here keeps every end offset above the one before it, so a sink gets no
    // empty record.
    if (!bytes || count <= 0) return;
    const auto* data = static_cast<const uint8_t*>(bytes);
    std::lock_guard<std::mutex> lk(out.lock);
    if (!out.inFrame) {
        const uint32_t end = static_cast<uint32_t>(count);
        deliver(out, data, &end, 1);
        return;
    }
    // Once set, the flag refuses the frame's later writes too, so a short one cannot slip in after
    // a gap. With 65000 bytes gathered, a write of 600 would make 65600, over 65536; a following
    // write of 10 would fit but is refused as well.
    if (out.frameTooLong || out.frame.size() + static_cast<size_t>(count) > kSimFrameMaxBytes) {
        out.frameTooLong = true;
        return;
    }
    out.frame.insert(out.frame.end(), data, data + count);
    // Ends are running totals: writes of 3 and 5 bytes store 3 and 8.
    out.frameEnds.push_back(static_cast<uint32_t>(out.frame.size()));
}

void CQORSimulatorDoc::BeginFrame(SimOutput which)
{
    Output& out = output(which);
    std::lock_guard<std::mutex> lk(out.lock);
    out.inFrame = true;
    out.frameTooLong = false;
    out.frame.clear();
    out.frameEnds.clear();
}

void CQORSimulatorDoc::EndFrame(SimOutput which)
{
    Output& out = output(which);
    std::lock_guard<std::mutex> lk(out.lock);
    if (!out.inFrame) return;
    out.inFrame = false;
    // deliver reads ends[writes - 1], so a frame without writes must not reach it.
    if (!out.frameTooLong && !out.frameEnds.empty())
        deliver(out, out.frame.data(), out.frameEnds.data(), out.frameEnds.size());
    out.frame.clear();
    out.frameEnds.clear();
}

bool CQORSimulatorDoc::openPort(Output& out)
{
    // One port object per run: when its first open fails the output stays silent.
    char name[16];
    std::snprintf(name, sizeof name, "COM%d:", static_cast<int>(out.portNumber));
    if (out.device.empty()) out.device = defaultSerialDevice(out.portNumber);
    // The object is kept even when Open fails. deliver opens a port while this pointer is null, so
    // the failed open is not tried again.
    out.port = std::make_unique<CSerialPort>(out.baudRate, name, 8, 0, 0, PortAccess::ReadWrite, out.device,
                                             zdqorSocketPath());
    if (out.port->Open(kInputQueueBytes)) return true;
    if (out.port->LastError() == EBUSY) tell(out, out.device + " is already in use by another simulator or program");
    return false;
}

void CQORSimulatorDoc::tell(Output& out, const std::string& what)
{
    // One flag covers every kind of failure, so the first one told silences the rest.
    if (out.told) return;
    out.told = true;
    std::fprintf(stderr, "QORSimulator: %s output: %s; the output stays off for this run\n", out.name, what.c_str());
}

void CQORSimulatorDoc::deliver(Output& out, const uint8_t* bytes, const uint32_t* ends, size_t writes)
{
    // The last end is also the frame's total length.
    if (out.sink && out.sinkTakesFrames) {
        out.sink(bytes, ends[writes - 1]);
        return;
    }
    if (out.sink) {
        uint32_t start = 0;
        // Splits the frame back into its writes: ends of 3 and 8 give 3 bytes from offset 0, then
        // 5 bytes from offset 3.
        for (size_t i = 0; i < writes; start = ends[i++]) out.sink(bytes + start, ends[i] - start);
        return;
    }
    // Tested after the sinks, so a sink still gets its records when the port number turns the
    // output off.
    if (!portNumberOn(out.portNumber)) return;
    if (!out.port && !openPort(out)) return;
    if (!out.port->IsOpen()) return;
    if (out.port->IsPipe()) {
        // The companion program answers every write with one byte. A peer that takes neither the
        // write nor answers within the time-out is given up for the rest of the run.
        uint32_t start = 0;
        for (size_t i = 0; i < writes; start = ends[i++]) {
            uint8_t ack = 0;
            const int32_t written = out.port->Write(bytes + start, static_cast<int32_t>(ends[i] - start));
            // The acknowledgement has to arrive, but its value is not looked at.
            if (written == 1 && out.port->ReadAck(&ack, 1) == 1) continue;
            // Read before Close, so that the message rests on the failed exchange and not on the
            // closing. The frame's remaining writes are dropped.
            const int error = out.port->LastError();
            out.port->Close();
            // A power-off that ends the wait is no fault of the peer's.
            if (execStopRequested()) return;
            const std::string why = error != 0 ? std::string(" went away (") + std::strerror(error) + ")"
                                               : std::string(" stopped answering");
            tell(out, "the companion program on " + zdqorSocketPath() + why);
            return;
        }
        return;
    }
    // The whole frame goes out in one Write, which lets the port take or drop it as a unit.
    out.port->Write(bytes, static_cast<int32_t>(ends[writes - 1]));
    // A device that fails has lost its reader for good (a pseudo-terminal's reader closed its end).
    if (!out.port->IsOpen())
        tell(out, "writing to " + out.device + " failed (" + std::strerror(out.port->LastError()) + ")");
}

void CQORSimulatorDoc::SetSink(SimOutput which, SimOutputSink sink, bool wholeFrames)
{
    Output& out = output(which);
    // The change falls between deliveries. A frame already open goes to whichever target is set
    // when it ends. The sink runs under this lock, so it must not call back into the same output.
    std::lock_guard<std::mutex> lk(out.lock);
    out.sink = std::move(sink);
    out.sinkTakesFrames = wholeFrames;
}

bool CQORSimulatorDoc::HasPort(SimOutput which)
{
    Output& out = output(which);
    std::lock_guard<std::mutex> lk(out.lock);
    // Stays true after a failed open or a closed port; PortOpen tells those apart.
    return out.port != nullptr;
}

bool CQORSimulatorDoc::PortOpen(SimOutput which)
{
    Output& out = output(which);
    std::lock_guard<std::mutex> lk(out.lock);
    return out.port && out.port->IsOpen();
}

bool CQORSimulatorDoc::PortIsPipe(SimOutput which)
{
    Output& out = output(which);
    std::lock_guard<std::mutex> lk(out.lock);
    return out.port && out.port->IsPipe();
}

uint32_t CQORSimulatorDoc::DroppedFrames(SimOutput which)
{
    Output& out = output(which);
    std::lock_guard<std::mutex> lk(out.lock);
    return out.port ? out.port->DroppedFrames() : 0;
}

void simSetDocument(CQORSimulatorDoc* doc)
{
    // A frame left open stays with the old document. Its later writes go through the new document
    // as frames of their own, and its end does nothing there unless that document has a frame
    // open.
    std::unique_lock<std::shared_mutex> lk(g_docLock);
    g_doc = doc;
}

void simSendMapCom(const void* bytes, int32_t count)
{
    std::shared_lock<std::shared_mutex> lk(g_docLock);
    if (g_doc) g_doc->SendMapCom(bytes, count);
}

void simSendMapZd(const void* bytes, int32_t count)
{
    std::shared_lock<std::shared_mutex> lk(g_docLock);
    if (g_doc) g_doc->SendMapZd(bytes, count);
}

void simFrameBegin(SimOutput output)
{
    std::shared_lock<std::shared_mutex> lk(g_docLock);
    if (g_doc) g_doc->BeginFrame(output);
}

void simFrameEnd(SimOutput output)
{
    std::shared_lock<std::shared_mutex> lk(g_docLock);
    if (g_doc) g_doc->EndFrame(output);
}
