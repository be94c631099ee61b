// The QApplication of the Qt shell's tests: made on first use and kept for the process (ctest
// runs every case in a process of its own).
#pragma once

#include <QApplication>

inline QApplication& qtTestApp()
{
    static int argc = 1;
    static char name[] = "qor_host_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
