// The document and its two outputs (see qorsimdoc.h). State: the installed document (g_docLock)
// and, per output, its port or sink (the output's lock).
#include "qorsimdoc.h"

#include <cstdio>
#include <shared_mutex>
#include <utility>

namespace {

std::shared_mutex g_docLock;
CQORSimulatorDoc* g_doc = nullptr;

constexpr int32_t kMapComBaud = 9600;
constexpr int32_t kMapZdBaud = 38400;
constexpr int32_t kMaxPortNumber = 255;
constexpr int32_t kInputQueueBytes = 4096;

bool portNumberOn(int32_t n) { return n >= 1 && n <= kMaxPortNumber; }

}  // namespace

std::string defaultSerialDevice(int32_t portNumber)
{
    char name[32];
    std::snprintf(name, sizeof name, "/dev/ttyS%d", static_cast<int>(portNumber - 1));
    return name;
}

CQORSimulatorDoc::CQORSimulatorDoc(OutputPortSetting mapCom, OutputPortSetting mapZd)
{
    Output& com = output(SimOutput::MapCom);
    com.baudRate = kMapComBaud;
    com.portNumber = mapCom.portNumber;
    com.device = std::move(mapCom.device);
    Output& zd = output(SimOutput::MapZd);
    zd.baudRate = kMapZdBaud;
    zd.portNumber = mapZd.portNumber;
    zd.device = std::move(mapZd.device);
}

CQORSimulatorDoc::~CQORSimulatorDoc()
{
    std::unique_lock<std::shared_mutex> lk(g_docLock);
    if (g_doc == this) g_doc = nullptr;
}

void CQORSimulatorDoc::SendMapCom(const void* bytes, int32_t count) { send(output(SimOutput::MapCom), bytes, count); }

void CQORSimulatorDoc::SendMapZd(const void* bytes, int32_t count) { send(output(SimOutput::MapZd), bytes, count); }

void CQORSimulatorDoc::send(Output& out, const void* bytes, int32_t count)
{
    if (!bytes || count <= 0) return;
    const auto* data = static_cast<const uint8_t*>(bytes);
    std::lock_guard<std::mutex> lk(out.lock);
    if (out.sink) {
        out.sink(data, static_cast<size_t>(count));
        return;
    }
    if (!portNumberOn(out.portNumber)) return;
    if (!out.port) {
        // One port object per run: when its first open fails the output stays silent.
        char name[16];
        std::snprintf(name, sizeof name, "COM%d:", static_cast<int>(out.portNumber));
        std::string device = out.device.empty() ? defaultSerialDevice(out.portNumber) : out.device;
        out.port = std::make_unique<CSerialPort>(out.baudRate, name, 8, 0, 0, PortAccess::ReadWrite,
                                                 std::move(device), zdqorSocketPath());
        out.port->Open(kInputQueueBytes);
    }
    if (!out.port->IsOpen()) return;
    int32_t written = out.port->Write(data, count);
    if (!out.port->IsPipe()) return;
    // The companion program answers every record with one byte. A peer that takes neither the
    // record nor answers within the time-out is given up for the rest of the run.
    uint8_t ack = 0;
    if (written != 1 || out.port->ReadAck(&ack, 1) != 1) out.port->Close();
}

void CQORSimulatorDoc::SetSink(SimOutput which, SimOutputSink sink)
{
    Output& out = output(which);
    std::lock_guard<std::mutex> lk(out.lock);
    out.sink = std::move(sink);
}

bool CQORSimulatorDoc::HasPort(SimOutput which)
{
    Output& out = output(which);
    std::lock_guard<std::mutex> lk(out.lock);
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

void simSetDocument(CQORSimulatorDoc* doc)
{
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
