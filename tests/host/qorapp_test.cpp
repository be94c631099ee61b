/*
 * Drives the simulator's Qt side with GoogleTest: the port dialog, the settings it reads and
 * writes, the main window and the About box. The settings cases run against a temporary
 * configuration folder: they store values, let askForComPorts open its modal dialog, answer it
 * from a timer callback, then compare the returned choice with what is read back. One of them
 * carries the choice on into a document and reads the record at a pseudo-terminal. The window and
 * About cases stand outside that fixture and so call qtTestApp themselves.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs.h"
#include "mainframe.h"
#include "qorapp.h"
#include "qorsimdoc.h"
#include "qorsimview.h"
#include "qt_test_app.h"
#include "settingsfile.h"
#include "simframe.h"

namespace {

// Points the user's settings at a temporary folder for the test.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qtTestApp();
        ASSERT_TRUE(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()));
    }
    void storePorts(int com, int zd) { writeComPortSettings(ComPortSettings{com, zd}); }

    // Deleted with the fixture object, and the settings in it too; GoogleTest builds a new fixture
    // for each test, so no stored port leaks from one test into the next.
    QTemporaryDir dir_;
};

TEST_F(SettingsTest, DialogAcceptsOnlyWholeNumbersUpTo255)
{
    // The refused pairs mostly have one good field, so that each field is shown to be checked by
    // itself; 255 and 256 sit on either side of the limit.
    struct Case {
        const char* com;
        const char* zd;
        bool accepted;
    } cases[] = {
        {"0", "255", true}, {"3", "4", true},   {"300", "1", false}, {"256", "0", false},
        {"", "1", false},   {"5", "", false},   {"1", "999", false},
    };
    for (const Case& c : cases) {
        // A new dialog for each case: the message box found below can then only come from this
        // case's accept().
        CSelectComPortDlg dlg;
        dlg.show();
        // A line edit's validator does not hold back setText, so values such as 300 reach accept()
        // and its own check is what gets tested.
        dlg.mapComEdit()->setText(QString::fromLatin1(c.com));
        dlg.mapZdEdit()->setText(QString::fromLatin1(c.zd));
        // No event loop runs here, so accept() has to return while its message is still up; a
        // message that waited to be closed would hang the test.
        dlg.accept();
        const bool accepted = dlg.result() == QDialog::Accepted;
        EXPECT_EQ(accepted, c.accepted) << "MapCom '" << c.com << "', MapZd '" << c.zd << "'";
        auto* message = dlg.findChild<QMessageBox*>();
        if (c.accepted) {
            EXPECT_EQ(dlg.mapCom(), QString::fromLatin1(c.com).toInt());
            EXPECT_EQ(dlg.mapZd(), QString::fromLatin1(c.zd).toInt());
            EXPECT_EQ(message, nullptr);
        } else {
            EXPECT_TRUE(dlg.isVisible()) << "the dialog stays open";
            ASSERT_NE(message, nullptr) << c.com << " " << c.zd;
            EXPECT_EQ(message->text(), QStringLiteral("Please enter an integer between 0 and 255."));
            // Both fields or neither: with "1" and "999" the first number is valid, yet mapCom()
            // stays 0 because the second is refused.
            EXPECT_EQ(dlg.mapCom(), 0) << "nothing taken over";
        }
    }
}

TEST_F(SettingsTest, DialogFieldsTakeDigitsOnly)
{
    CSelectComPortDlg dlg;
    dlg.mapComEdit()->clear();
    // Typed as key events, unlike setText, so the field's filter sees each character: '-' and 'a'
    // are dropped and "12" remains.
    QTest::keyClicks(dlg.mapComEdit(), QStringLiteral("-1a2"));
    EXPECT_EQ(dlg.mapComEdit()->text(), QStringLiteral("12"));
}

// Runs askForComPorts and, inside its dialog, does `answer`.
ComPortChoice askAndAnswer(const std::function<void(CSelectComPortDlg&)>& answer)
{
    // Armed before askForComPorts, which does not return until its dialog is closed; the timer
    // fires in the dialog's own event loop. The answer therefore has to end the dialog with
    // accept() or reject(), or the call below never comes back.
    QTimer::singleShot(0, [answer] {
        auto* dlg = qobject_cast<CSelectComPortDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        answer(*dlg);
    });
    return askForComPorts();
}

TEST_F(SettingsTest, OkWritesBothNumbersBackAndCancelKeepsThem)
{
    storePorts(3, 4);
    // Filled in while the dialog is open, before the answer changes the fields, to show that the
    // stored 3 and 4 were preset.
    QString presetCom, presetZd;
    EXPECT_TRUE(askAndAnswer([&](CSelectComPortDlg& dlg) {
        presetCom = dlg.mapComEdit()->text();
        presetZd = dlg.mapZdEdit()->text();
        dlg.mapComEdit()->setText(QStringLiteral("7"));
        dlg.mapZdEdit()->setText(QStringLiteral("0"));
        dlg.accept();
    }).accepted);
    EXPECT_EQ(presetCom, QStringLiteral("3"));
    EXPECT_EQ(presetZd, QStringLiteral("4"));
    ComPortSettings now = readComPortSettings();
    EXPECT_EQ(now.mapCom, 7);
    EXPECT_EQ(now.mapZd, 0);

    const ComPortChoice cancelled = askAndAnswer([](CSelectComPortDlg& dlg) {
        dlg.mapComEdit()->setText(QStringLiteral("9"));
        dlg.mapZdEdit()->setText(QStringLiteral("9"));
        dlg.reject();
    });
    EXPECT_FALSE(cancelled.accepted);
    EXPECT_EQ(cancelled.mapCom.portNumber, 7) << "the stored ports hold for the run";
    EXPECT_EQ(cancelled.mapZd.portNumber, 0);
    now = readComPortSettings();
    EXPECT_EQ(now.mapCom, 7);
    EXPECT_EQ(now.mapZd, 0);

    // A refused OK followed by Cancel leaves them too.
    EXPECT_FALSE(askAndAnswer([](CSelectComPortDlg& dlg) {
        // The refused accept() leaves the dialog open, so reject() is needed to end it. The stored
        // 7 must survive both.
        dlg.mapComEdit()->setText(QStringLiteral("300"));
        dlg.accept();
        dlg.reject();
    }).accepted);
    now = readComPortSettings();
    EXPECT_EQ(now.mapCom, 7);
}

TEST_F(SettingsTest, OutputSettingsCarryTheNamedDevice)
{
    {
        // The block ends the settings object after its commit, before the dialog reads the same
        // values.
        auto s = openSimulatorSettings();
        s->setValue(QStringLiteral("MapCom"), 3);
        s->setValue(QStringLiteral("MapZd"), 2);
        // The device key carries the port number, not the output's name: MapCom on port 3 finds
        // ComDevice3, while MapZd on port 2 finds no entry.
        s->setValue(QStringLiteral("ComDevice3"), QStringLiteral("/dev/ttyUSB0"));
        ASSERT_TRUE(s->commit());
    }
    // What the document gets when the stored ports are kept.
    const ComPortChoice kept = askAndAnswer([](CSelectComPortDlg& dlg) { dlg.reject(); });
    const OutputPortSetting& com = kept.mapCom;
    const OutputPortSetting& zd = kept.mapZd;
    EXPECT_EQ(com.portNumber, 3);
    EXPECT_EQ(com.device, "/dev/ttyUSB0");
    EXPECT_EQ(zd.portNumber, 2);
    EXPECT_EQ(zd.device, "") << "no device named: the default of the port";
    // Port numbers start at 1 and the ttyS devices at 0, so port 2 is ttyS1.
    EXPECT_EQ(defaultSerialDevice(2), "/dev/ttyS1");
}

// The ports answered in "Select Com Port" are the outputs' for the run, whether the settings file
// can be read and the answer saved or not (the failure is told by the settings file): the output
// on port 1 opens its port at its first record. With a file that cannot be used the device is the
// port's default; with one that was read but cannot take the answer, the device it names (here a
// pseudo-terminal, which then gets the record). The companion program's socket is looked for in a
// runtime folder of the test's own, where there is none.
TEST_F(SettingsTest, TheDialogsAnswerHoldsWhenTheSettingsCannotBeUsed)
{
    // A null array means the variable was unset, which differs from set but empty; the end of the
    // test relies on this to restore it exactly.
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    // The device side can be opened only after both grantpt and unlockpt.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string pty = ptsname(master);

    enum class Trouble { Malformed, ConfigIsAFile, SaveFails };
    struct Case {
        const char* name;
        Trouble trouble;
        std::string settings;     // the file's contents
        std::string device;       // the device port 1 gets
    } cases[] = {
        {"a malformed settings file", Trouble::Malformed, "[Settings\nMapCom=0\nComDevice1=" + pty + "\n", ""},
        {"the configuration folder a file", Trouble::ConfigIsAFile, "", ""},
        {"an answer that cannot be saved", Trouble::SaveFails, "[Settings]\nMapCom=0\nMapZd=0\nComDevice1=" + pty + "\n",
         pty},
    };
    for (const Case& c : cases) {
        QTemporaryDir config;
        ASSERT_TRUE(config.isValid()) << c.name;
        QString home = config.path();
        if (c.trouble == Trouble::ConfigIsAFile) {
            home = config.filePath(QStringLiteral("file"));
            QFile file(home);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.name;
        } else {
            ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("VEMAR"))) << c.name;
            // Closed, and so flushed, at the end of this branch, before the dialog reads it.
            QFile file(config.filePath(QStringLiteral("VEMAR/QORSimulator.ini")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.name;
            file.write(QByteArray::fromStdString(c.settings));
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
        const ComPortChoice choice = askAndAnswer([&c](CSelectComPortDlg& dlg) {
            // Read for the preset already; no private copy can be made for the save.
            if (c.trouble == Trouble::SaveFails) setSettingsCopyFolders({"/dev/null/none"});
            dlg.mapComEdit()->setText(QStringLiteral("1"));
            dlg.mapZdEdit()->setText(QStringLiteral("0"));
            dlg.accept();
        });
        // Reset before the read below and before the next case, so that the unusable folder
        // affects this one save only.
        setSettingsCopyFolders({});
        EXPECT_TRUE(choice.accepted) << c.name;
        EXPECT_EQ(choice.mapCom.portNumber, 1) << c.name;
        EXPECT_EQ(choice.mapCom.device, c.device) << c.name;
        EXPECT_EQ(choice.mapZd.portNumber, 0) << c.name;
        // The answer was 1, so reading 0 shows that it reached the returned choice but not the
        // file.
        EXPECT_EQ(readComPortSettings().mapCom, 0) << c.name << ": nothing saved";

        CQORSimulatorDoc doc(choice.mapCom, choice.mapZd);
        const uint8_t record[] = {'Q', 'O', 'R'};
        doc.SendMapCom(record, sizeof record);
        doc.SendMapZd(record, sizeof record);
        // HasPort tells that a port number is in use, not that its device opened. PortOpen is
        // checked only for the pseudo-terminal, since the default device depends on the machine.
        EXPECT_TRUE(doc.HasPort(SimOutput::MapCom)) << c.name << ": port 1 is used";
        EXPECT_FALSE(doc.HasPort(SimOutput::MapZd)) << c.name << ": port 0 is off";
        if (c.device == pty) {
            EXPECT_TRUE(doc.PortOpen(SimOutput::MapCom)) << c.name;
            // The master side is non-blocking, so a read before the record arrives would fail;
            // poll waits up to 10 seconds for it.
            pollfd ready{master, POLLIN, 0};
            char got[8] = {};
            EXPECT_EQ(::poll(&ready, 1, 10000), 1) << c.name;
            EXPECT_EQ(::read(master, got, sizeof got), 3) << c.name;
            EXPECT_EQ(std::string(got, 3), "QOR") << c.name;
        }
    }
    ::close(master);
    if (runtimeBefore.isNull()) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        qputenv("XDG_RUNTIME_DIR", runtimeBefore);
    }
}

// With its bezel picture and without it (the plain panel in its place): the window has the
// bezel's size either way, and a key beside the screen (NRST) answers.
TEST(MainFrame, FixedToTheBezelWithMenusAndNoMaximize)
{
    qtTestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage bezel(680, 400, QImage::Format_RGB888);
    bezel.fill(Qt::darkGray);
    const QString path = dir.filePath(QStringLiteral("halda.bmp"));
    ASSERT_TRUE(bezel.save(path, "BMP"));

    struct Case {
        const char* name;
        QString bezelPath;
        bool picture;
    } cases[] = {
        {"with its picture", path, true},
        {"without its picture", dir.filePath(QStringLiteral("missing.bmp")), false},
    };
    // Set by the first case and compared in the second, so the case with the picture has to come
    // first.
    QSize withPicture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMainFrame frame(new CQORSimulatorView(QFile::encodeName(c.bezelPath).toStdString()));
        EXPECT_EQ(frame.view()->hasBezel(), c.picture);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        EXPECT_EQ(frame.windowTitle(), QStringLiteral("QORSimulator"));
        EXPECT_EQ(frame.view()->size(), QSize(680, 400));
        EXPECT_EQ(frame.minimumSize(), frame.maximumSize());
        EXPECT_FALSE(frame.windowFlags() & Qt::WindowMaximizeButtonHint);
        const QSize before = frame.size();
        if (c.picture) withPicture = before;
        EXPECT_EQ(before, withPicture);
        // Equal minimum and maximum sizes should clamp this request; events are processed first so
        // that a late resize would show.
        frame.resize(before + QSize(200, 100));
        QCoreApplication::processEvents();
        EXPECT_EQ(frame.size(), before);
        EXPECT_EQ(frame.view()->size(), QSize(680, 400));

        // Static, so the handler can reach it without a capture; it outlives each pass of the loop
        // and is therefore cleared every time.
        static std::vector<uint16_t> posted;
        posted.clear();
        simSetKeyCodeHandler([](const uint16_t* code) { posted.push_back(*code); });
        // Clicked on the window, as a user does: the window finds the widget under the point.
        QTest::mouseClick(frame.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          frame.view()->mapTo(&frame, QPoint(610, 160)));
        simSetKeyCodeHandler(nullptr);
        // Comparing the whole vector also shows that one click posts exactly one code.
        EXPECT_EQ(posted, std::vector<uint16_t>{80}) << "NRST";

        const QList<QAction*> menus = frame.menuBar()->actions();
        // Fatal on a mismatch, because the lines below index both menus.
        ASSERT_EQ(menus.size(), 2);
        EXPECT_EQ(menus[0]->text(), QStringLiteral("&File"));
        EXPECT_EQ(menus[0]->menu()->actions().value(0)->text(), QStringLiteral("E&xit"));
        EXPECT_EQ(menus[1]->text(), QStringLiteral("&Help"));
        EXPECT_EQ(menus[1]->menu()->actions().value(0)->text(), QStringLiteral("&About QORSimulator..."));
    }
}

TEST(AboutBox, ShowsTheVersion)
{
    qtTestApp();
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About QORSimulator"));
    bool found = false;
    for (QLabel* l : about.findChildren<QLabel*>()) found |= l->text() == QStringLiteral("QORSimulator Version 1.2");
    EXPECT_TRUE(found);
}

}  // namespace
