// QORSimulator: the simulator's desktop program. The folder sim/ beside its own folder stands for
// the unit's drive C: (the bezel picture in Simulator/, the database in Database/, user files in
// USER/ and FP/, pictures in IMAGES/), wherever it is started (datafolder.h). Exits 1 with a
// message when that folder is missing or the display cannot show the window.
//
// SIGHUP, SIGINT and SIGTERM end it as closing the window does, with the status 128 + the signal's
// number (qorapp.h); so does the loss of its X display, with Qt's status 1 (the unit is powered off
// in the exit, unitpower.h). While it connects to its display (an X server that does not answer
// holds the connection for good) they end it at once, with the same status and a line on standard
// error; once connected, a display that stops answering holds it at most a few seconds after such
// a signal (its ending guard, qorapp.h: the unit powered off, a line on standard error). Every
// other signal keeps its default: SIGQUIT, SIGUSR1, SIGALRM and the like end it at once, without
// the power-off. A closed pipe or socket (standard output, a companion program that
// left) fails its write instead of ending the program (SIGPIPE is ignored from the start), and a
// reader of standard output or error that reads nothing holds the program only until such a signal
// (hoststdio.h). A standard descriptor it was started without is never taken by the X connection or
// a file: its lines are lost as on the closed descriptor.
#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "hoststdio.h"
#include "hosttask.h"
#include "qorapp.h"

int main(int argc, char** argv)
{
    // Before Qt or the signals' pipe open a descriptor.
    if (!hostOpenClosedStandardDescriptors()) {
        std::fprintf(stderr, "QORSimulator: cannot open /dev/null: %s\n", std::strerror(errno));
        return 1;
    }
    // A signal from here on ends the program in order (InitInstance watches the pipe, and tells when
    // there is none), and SIGPIPE is ignored; the lines written until then wait for their reader
    // only until it comes.
    hostWatchTerminationSignals();
    hostGuardStandardOutputs();
    // Ends the program when a signal's end in order does not come (a display that stopped
    // answering holds the window thread); made before the X connection, ended after it.
    const WindowEndingGuard guard;
    // Qt connects to the X display here and waits for the server's answer through every signal: a
    // signal meanwhile ends the program at once, with nothing on yet to end in order.
    auto connecting = std::make_optional<HostEndingAtOnce>("QORSimulator", "while it waited for its display");
    QApplication qt(argc, argv);
    connecting.reset();
    QApplication::setApplicationName(QStringLiteral("QORSimulator"));
    QApplication::setOrganizationName(QStringLiteral("VEMAR"));
    CQORSimulatorApp app;
    int status = app.InitInstance() ? QApplication::exec() : 1;
    if (app.endingSignal() != 0) status = 128 + app.endingSignal();
    return app.ExitInstance(status);
}
