// QORSimulator: the simulator's desktop program. The folder sim/ beside its own folder stands for
// the unit's drive C: (the bezel picture in Simulator/, the database in Database/, user files in
// USER/ and FP/, pictures in IMAGES/), wherever it is started (datafolder.h). Exits 1 with a
// message when that folder is missing.
//
// SIGHUP, SIGINT and SIGTERM end it as closing the window does, with the status 128 + the signal's
// number (qorapp.h); so does the loss of its X display, with Qt's status 1 (the unit is powered off
// in the exit, unitpower.h). A closed pipe or socket (standard output, a companion program that
// left) fails its write instead of ending the program (SIGPIPE is ignored from the start).
#include <QApplication>
#include <csignal>

#include "qorapp.h"

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QORSimulator"));
    QApplication::setOrganizationName(QStringLiteral("VEMAR"));
    CQORSimulatorApp app;
    int status = app.InitInstance() ? QApplication::exec() : 1;
    if (app.endingSignal() != 0) status = 128 + app.endingSignal();
    return app.ExitInstance(status);
}
