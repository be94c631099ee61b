// The simulator application: takes the data folder as drive C: (datafolder.h; without it the
// program says where it looked and ends), asks for the output ports ("Select Com Port"), creates
// the document (the outputs), the main window and its view, shows the window and then powers the
// unit on; at exit it powers the unit off. Window thread only.
//
// QOR_GRAB_FILE=<file> has the window save a picture of itself (PNG) once the view has painted
// the unit's first page, and say so on standard output ("window picture saved to <file>"); when
// the program ends before the unit showed a page (at the "Select Com Port" dialog, or a start that
// failed, too) it says that no picture was saved. Only a regular file is written: a FIFO, a device
// or a folder under the name is refused without being waited on.
//
// SIGHUP, SIGINT and SIGTERM end the program as closing the window does (the unit powered off in
// order), with the status 128 + the signal's number: the window thread watches their handler's
// pipe (hostWatchTerminationSignals, hosttask.h) with a socket notifier and then leaves every event
// loop. A signal during the "Select Com Port" dialog ends the program before the window shows.
// The window thread may be held by its display (an X server that stopped answering: the window
// thread waits in Qt's X calls for good, and sees no notifier), so a guard beside it
// (WindowEndingGuard) ends the program when the window thread has not begun its ending
// kWindowEndingGraceMs after the signal: the unit powered off there (its saves need no display), a
// line on standard error, the same status. An ending the window thread has begun is never raced. The program's lines on standard output and error wait for their reader only until
// such a signal (hoststdio.h).
//
// The window draws in true colour: a display of fewer than kMinDisplayDepth bits per pixel (a
// colour-mapped one) is refused at the start, with a line naming its depth.
//
// Settings live in the simulator's settings file (openSimulatorSettings, e2registry.h):
// "MapCom" and "MapZd" are the outputs' port numbers (0 = off), "ComDevice<n>" optionally names
// the host serial device of port n (default /dev/ttyS<n-1>). The outputs take the ports the dialog
// answers even when the settings cannot be read or the answer cannot be saved (that is told).
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "e2registry.h"
#include "qorsimdoc.h"

class CMainFrame;
class QWidget;

struct ComPortSettings {
    int mapCom = 0;
    int mapZd = 0;
};
ComPortSettings readComPortSettings();
void writeComPortSettings(const ComPortSettings& ports);

// The fewest bits per pixel of a display the window draws on.
inline constexpr int kMinDisplayDepth = 15;

// What "Select Com Port" settled for the run: the ports of the answer (OK) or the stored ones
// (Cancel), each with the device the settings name for it.
struct ComPortChoice {
    bool accepted = false;
    OutputPortSetting mapCom;
    OutputPortSetting mapZd;
};

// Runs the "Select Com Port" dialog preset from the settings; OK writes both numbers back (a save
// that fails is told, and the answer still holds for the run), Cancel leaves the settings as they
// were.
ComPortChoice askForComPorts(QWidget* parent = nullptr);

// How long the window has after an ending signal to end in order before its guard ends it.
inline constexpr int32_t kWindowEndingGraceMs = 3000;
// How long the guard waits for a power-on under way on the window thread (it may show a message on
// the display that does not answer) before it ends the program without the power-off.
inline constexpr int32_t kWindowPowerOnWaitMs = 5000;

// The guard of the window's ending, for as long as it lives: a thread that waits for an ending
// signal (after hostWatchTerminationSignals; none without the watch) and then for the program to
// end. One of the two ends the program, chosen once: the window thread as it begins its ending
// (ExitInstance, the power-off first), or the guard when the window thread has not begun it
// kWindowEndingGraceMs after the signal. The guard then powers the unit off itself
// (powerUnitOffUnlessStarting), says "QORSimulator: ended by SIGTERM while its display did not
// answer" on standard error and ends the program with 128 + the signal's number, without the
// window thread, which finds the ending taken and waits for the exit. When the window thread has
// begun, its power-off is waited for however long it takes (a slow save of the settings), and the
// rest of its ending for another kWindowEndingGraceMs; a window held by its display there is ended
// with "QORSimulator: ended by SIGTERM while its display did not answer, the unit powered off in
// order" and the same status. Its destructor ends the watch (the program ends in order): it is made
// before the X connection and ends after it.
class WindowEndingGuard {
public:
    WindowEndingGuard();
    ~WindowEndingGuard();
    WindowEndingGuard(const WindowEndingGuard&) = delete;
    WindowEndingGuard& operator=(const WindowEndingGuard&) = delete;

private:
    void watch();

    int stop_[2] = {-1, -1};   // written at the destructor: the watch ends
    std::thread thread_;
};

class CQORSimulatorApp : public QObject {
    Q_OBJECT
public:
    CQORSimulatorApp();
    ~CQORSimulatorApp() override;

    // Start-up up to the shown window; the unit powers on as soon as the event loop runs. False,
    // with a message on standard error, when the data folder is missing or the display's depth
    // is too small; false too when an ending signal came during the dialog.
    bool InitInstance();
    // Powers the unit off when it is on and releases the window and the document. Returns
    // `exitCode`.
    int ExitInstance(int exitCode);
    // Powers the unit on when it is off, off when it is on.
    void TogglePower();
    void ShowAbout();

    CMainFrame* mainFrame() const { return frame_.get(); }
    // The signal that ends the program, 0 while none came.
    int endingSignal() const { return endingSignal_; }

private:
    // Saves the picture to grabFile_ once, and says where.
    void saveWindowPicture();
    // Watches the ending signals' pipe: at the first, leaves every event loop (the program then
    // ends through ExitInstance).
    void watchEndingSignals();

    // The file for the window's picture while it waits for the unit's first page (QOR_GRAB_FILE);
    // empty once saved or when none was asked for.
    std::string grabFile_;
    std::unique_ptr<CQORSimulatorDoc> doc_;
    std::unique_ptr<CMainFrame> frame_;
    int endingSignal_ = 0;
};
