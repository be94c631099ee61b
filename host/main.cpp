// QORSimulator: the simulator's desktop program. Runs in the folder that stands for the unit's
// drive C: (the bezel picture in Simulator/, the database in Database/, user files in USER/ and
// FP/, pictures in IMAGES/).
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
