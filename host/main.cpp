// QORSimulator: the simulator's desktop program. The folder sim/ beside its own folder stands for
// the unit's drive C: (the bezel picture in Simulator/, the database in Database/, user files in
// USER/ and FP/, pictures in IMAGES/), wherever it is started (datafolder.h). Exits 1 with a
// message when that folder is missing.
#include <QApplication>

#include "qorapp.h"

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QORSimulator"));
    QApplication::setOrganizationName(QStringLiteral("VEMAR"));
    CQORSimulatorApp app;
    if (!app.InitInstance()) return app.ExitInstance(1);
    return app.ExitInstance(QApplication::exec());
}
