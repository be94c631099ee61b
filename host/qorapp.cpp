// The simulator application (see qorapp.h). State: the document and the main window, created by
// InitInstance and released by ExitInstance; the power flag lives in unitpower.
#include "qorapp.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <utility>

#include "E2Prom.h"
#include "datafolder.h"
#include "dbmap.h"
#include "dialogs.h"
#include "e2registry.h"
#include "fsshim.h"
#include "hostfiles.h"
#include "hoststdio.h"
#include "hosttask.h"
#include "mainframe.h"
#include "qorsimview.h"
#include "unitpower.h"

namespace {

// Names a file for a picture of the window, saved once the unit shows its first page (for checks
// of what the user sees).
const char* const kGrabVariable = "QOR_GRAB_FILE";

int readInt(const SimulatorSettings& s, const QString& key)
{
    bool ok = false;
    const int v = s.value(key, 0).toInt(&ok);
    return ok ? v : 0;
}

// The database mapping's message boxes (power-on runs on the window thread).
void showDatabaseMessage(const char* text)
{
    QMessageBox::warning(nullptr, QStringLiteral("QORSimulator"), QString::fromLatin1(text));
}

// The port numbers the settings `s` hold.
ComPortSettings comPortsOf(const SimulatorSettings& s)
{
    return ComPortSettings{readInt(s, QStringLiteral("MapCom")), readInt(s, QStringLiteral("MapZd"))};
}

// Who ends the program after an ending signal, chosen once: the window thread, as it begins its
// ending (ExitInstance: the power-off first), or the guard, when the window thread has not begun it
// at the end of the grace. The other then leaves the unit and the window alone.
enum class Ender : uint8_t { None, Window, Guard };
struct EndingChoice {
    std::mutex lock;
    std::condition_variable changed;
    Ender ender = Ender::None;
    bool windowPoweredOff = false;   // the window thread's power-off has ended
};
EndingChoice g_ending;

// Chooses `who` to end the program unless the other was chosen; true when `who` is the one.
bool chooseEnder(Ender who)
{
    const std::lock_guard<std::mutex> hold(g_ending.lock);
    if (g_ending.ender == Ender::None) g_ending.ender = who;
    return g_ending.ender == who;
}

}  // namespace

ComPortSettings readComPortSettings() { return comPortsOf(*openSimulatorSettings()); }

void writeComPortSettings(const ComPortSettings& ports)
{
    auto s = openSimulatorSettings();
    s->setValue(QStringLiteral("MapCom"), ports.mapCom);
    s->setValue(QStringLiteral("MapZd"), ports.mapZd);
    s->commit();
}

namespace {

// Port `port` with the device the settings `s` name for it.
OutputPortSetting outputPortSetting(const SimulatorSettings& s, int port)
{
    return OutputPortSetting{port, s.value(QStringLiteral("ComDevice%1").arg(port)).toString().toStdString()};
}

}  // namespace

ComPortChoice askForComPorts(QWidget* parent)
{
    // One read of the settings for the preset and the devices: the answer holds for the run whatever
    // becomes of the file (a save that fails, a file that cannot be read at all).
    const auto stored = openSimulatorSettings();
    ComPortSettings ports = comPortsOf(*stored);
    CSelectComPortDlg dlg(parent);
    dlg.setPorts(ports.mapCom, ports.mapZd);
    const bool accepted = dlg.exec() == QDialog::Accepted;
    if (accepted) {
        ports = ComPortSettings{dlg.mapCom(), dlg.mapZd()};
        writeComPortSettings(ports);
    }
    return ComPortChoice{accepted, outputPortSetting(*stored, ports.mapCom), outputPortSetting(*stored, ports.mapZd)};
}

namespace {

// Waits up to `ms` for the byte that ends the guard's watch on `stop`; true when it came.
bool waitForStop(int stop, int32_t ms)
{
    pollfd ready{stop, POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        const int r = ::poll(&ready, 1, static_cast<int>(left));
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
}

}  // namespace

WindowEndingGuard::WindowEndingGuard()
{
    if (hostTerminationPipe() < 0 || ::pipe2(stop_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this] { watch(); });
}

WindowEndingGuard::~WindowEndingGuard()
{
    if (thread_.joinable()) {
        const char byte = 1;
        (void)!::write(stop_[1], &byte, 1);
        thread_.join();
    }
    for (int fd : stop_)
        if (fd >= 0) ::close(fd);
}

void WindowEndingGuard::watch()
{
    pollfd ready[2] = {{stop_[0], POLLIN, 0}, {hostTerminationPipe(), POLLIN, 0}};
    // An ending signal, or the end of the program in order.
    for (;;) {
        if (::poll(ready, 2, -1) < 0 && errno != EINTR) return;
        if (ready[0].revents != 0) return;
        // A byte that no signal put there is taken out, and the watch goes on.
        if (ready[1].revents != 0 && hostTerminationWoken() != 0) break;
    }
    const int signal = hostTerminationSignal();
    // The window thread ends the program in order, unless its display holds it.
    if (waitForStop(stop_[0], kWindowEndingGraceMs)) return;
    const char* const signalName = hostTerminationSignalName(signal);
    char line[200];
    int length = 0;
    if (chooseEnder(Ender::Guard)) {
        // The window thread has not begun its ending: it is held, and the unit is powered off here.
        const bool poweredOff = powerUnitOffUnlessStarting(std::chrono::steady_clock::now() +
                                                           std::chrono::milliseconds(kWindowPowerOnWaitMs));
        length = std::snprintf(line, sizeof line, "QORSimulator: ended by %s while its display did not answer%s\n", signalName,
                               poweredOff ? "" : ", the unit still starting (not powered off)");
    } else {
        // The window thread's power-off is under way (a slow save, say): it is waited for, and then
        // the rest of the window's ending, for another grace, as its display may hold it there.
        {
            std::unique_lock<std::mutex> lk(g_ending.lock);
            g_ending.changed.wait(lk, [] { return g_ending.windowPoweredOff; });
        }
        if (waitForStop(stop_[0], kWindowEndingGraceMs)) return;
        length = std::snprintf(line, sizeof line,
                               "QORSimulator: ended by %s while its display did not answer, the unit powered off in order\n",
                               signalName);
    }
    hostWriteStandardErrorNow(line, length > 0 ? std::min(static_cast<size_t>(length), sizeof line - 1) : 0);
    ::_exit(128 + signal);
}

CQORSimulatorApp::CQORSimulatorApp() = default;

CQORSimulatorApp::~CQORSimulatorApp() { ExitInstance(0); }

bool CQORSimulatorApp::InitInstance()
{
    watchEndingSignals();
    // The picture waits for the unit's first page; a program that ends before it, wherever that is,
    // says that none was saved (ExitInstance).
    // The name is kept as the bytes it was given: Qt's decoding would change a name that is not
    // UTF-8, and the picture would go elsewhere.
    if (const char* grab = std::getenv(kGrabVariable)) grabFile_ = grab;
    // Drive C: first: without it nothing would show but a black screen, and the unit would make its
    // folders wherever the program was started.
    const std::string folder = defaultDataFolder();
    const std::string problem =
        folder.empty() ? std::string("cannot find this program's own folder") : useDataFolder(folder);
    if (!problem.empty()) {
        std::fprintf(stderr,
                     "QORSimulator: %s (the simulator's data is the folder sim/ beside the program's own folder, "
                     "build/sim for build/bin/QORSimulator: ./run prepares it)\n",
                     problem.c_str());
        return false;
    }
    // Qt paints only in true colour: on a colour-mapped display its first dialog would crash.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int depth = screen != nullptr ? screen->depth() : 0;
    if (depth < kMinDisplayDepth) {
        std::fprintf(stderr,
                     "QORSimulator: the display's depth is %d bits per pixel: the window needs at least %d (a true-colour "
                     "display)\n",
                     depth, kMinDisplayDepth);
        return false;
    }
    // The unit's settings items live in the same section "Settings" as the port numbers.
    E2PromSetBacking(&registrySettingsBacking());
    DbSetMessageBox(showDatabaseMessage);
    const ComPortChoice ports = askForComPorts();
    if (endingSignal_ != 0) return false;
    // The outputs take the numbers just chosen (or kept).
    doc_ = std::make_unique<CQORSimulatorDoc>(ports.mapCom, ports.mapZd);
    simSetDocument(doc_.get());

    const std::string bezelPath = fsDataPath(kBezelFile);
    auto* view = new CQORSimulatorView(bezelPath);
    if (!view->hasBezel()) {
        std::fprintf(stderr, "QORSimulator: bezel picture %s not used (%s): the keys are outlined on a plain panel\n",
                     bezelPath.c_str(), view->bezelProblem().c_str());
    }
    frame_ = std::make_unique<CMainFrame>(view);
    connect(frame_.get(), &CMainFrame::aboutRequested, this, &CQORSimulatorApp::ShowAbout);
    // The picture waits for the unit's first page: until then the screen is black. A unit that
    // never shows one leaves the picture unsaved (ExitInstance says so).
    if (!grabFile_.empty()) connect(view, &CQORSimulatorView::firstPageShown, this, [this] { saveWindowPicture(); });
    frame_->show();

    // The unit powers on once the window is up, as the first thing the event loop does.
    QTimer::singleShot(0, this, [this] {
        if (!unitPoweredOn()) TogglePower();
    });
    return true;
}

int CQORSimulatorApp::ExitInstance(int exitCode)
{
    if (!chooseEnder(Ender::Window)) {
        // The guard ends the program (the unit powered off there, then _exit): nothing here may race
        // it, least of all by releasing the document while its power-off still joins the unit.
        std::unique_lock<std::mutex> lk(g_ending.lock);
        g_ending.changed.wait(lk, [] { return false; });
    }
    if (unitPoweredOn()) TogglePower();
    {
        const std::lock_guard<std::mutex> hold(g_ending.lock);
        g_ending.windowPoweredOff = true;
    }
    g_ending.changed.notify_all();
    if (!grabFile_.empty()) {
        std::printf("QORSimulator: no window picture saved to %s: the unit showed no page\n", grabFile_.c_str());
        std::fflush(stdout);
        grabFile_.clear();
    }
    DbSetMessageBox(nullptr);
    simSetDocument(nullptr);
    frame_.reset();
    doc_.reset();
    return exitCode;
}

void CQORSimulatorApp::TogglePower()
{
    if (unitPoweredOn()) {
        powerUnitOff();
    } else {
        powerUnitOn();
    }
}

void CQORSimulatorApp::ShowAbout()
{
    CAboutDlg dlg(frame_.get());
    dlg.exec();
}

void CQORSimulatorApp::saveWindowPicture()
{
    if (!frame_ || grabFile_.empty()) return;
    const std::string path = std::exchange(grabFile_, std::string());
    // Encoded in memory, then replacing the file whole (hostfiles.h): nothing under the name is
    // waited on, and a picture that cannot be written whole leaves the older one as it was.
    QByteArray png;
    QBuffer buffer(&png);
    std::string why = "cannot be encoded";
    const bool saved = buffer.open(QIODevice::WriteOnly) && frame_->grab().save(&buffer, "PNG") &&
                       replaceHostFile(path.c_str(), png.constData(),
                                       static_cast<size_t>(png.size()), &why);
    std::printf("QORSimulator: window picture %s %s%s\n", saved ? "saved to" : "could not be saved to",
                path.c_str(), saved ? "" : (": " + why).c_str());
    std::fflush(stdout);
}

void CQORSimulatorApp::watchEndingSignals()
{
    if (!hostWatchTerminationSignals()) {
        std::fprintf(stderr, "QORSimulator: cannot watch for signals: %s\n", std::strerror(errno));
        return;
    }
    auto* notifier = new QSocketNotifier(hostTerminationPipe(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
        // A byte that no signal put there is taken out, and the watch goes on.
        const int signal = hostTerminationWoken();
        if (signal == 0) return;
        // The pipe stays readable (nobody drains it): one notice is enough.
        notifier->setEnabled(false);
        endingSignal_ = signal;
        // Every loop, a dialog's too: InitInstance then gives up, or exec returns.
        QCoreApplication::exit(128 + endingSignal_);
    });
}
