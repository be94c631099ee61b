#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "bezel.h"
#include "qt_test_app.h"
#include "simframe.h"

namespace {

// Starts the built QORSimulator under a virtual X display, answers its dialog, has it save a
// picture of its window and closes it (simulator_e2e.sh does the X side).
TEST(SimulatorProgram, ShowsTheBezelWithTheScreenAndPowersOffWhenClosed)
{
    qtTestApp();
    const QString app = QStringLiteral(QOR_BINARY_DIR "/bin/QORSimulator");
    const QString bezelFile = QStringLiteral(QOR_BINARY_DIR "/sim/Simulator/halda.bmp");
    const QString script = QStringLiteral(QOR_SOURCE_DIR "/tests/host/simulator_e2e.sh");
    ASSERT_TRUE(QFile::exists(app)) << "build the simulator first";
    QFile bmp(bezelFile);
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly)) << "the build draws the bezel picture";
    const QByteArray header = bmp.read(30);
    ASSERT_EQ(header.size(), 30);
    EXPECT_TRUE(header.startsWith("BM"));
    EXPECT_EQ(static_cast<uint8_t>(header[28]) | static_cast<uint8_t>(header[29]) << 8, 24) << "a 24-bit picture";
    for (const char* tool : {"xvfb-run", "xdotool"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            << tool << " is missing: scripts/deps.sh installs it";

    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QDir root(tmp.path());
    for (const char* d : {"sim/Simulator", "sim/USER", "sim/FP", "sim/IMAGES", "config", "runtime", "logs"})
        ASSERT_TRUE(root.mkpath(QString::fromLatin1(d)));
    ASSERT_EQ(chmod(root.filePath(QStringLiteral("runtime")).toLocal8Bit().constData(), 0700), 0);
    ASSERT_TRUE(QFile::copy(bezelFile, root.filePath(QStringLiteral("sim/Simulator/halda.bmp"))));
    const QString ini = root.filePath(QStringLiteral("config/VEMAR/QORSimulator.ini"));
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Settings/MapCom"), 7);
        s.setValue(QStringLiteral("Settings/MapZd"), 9);
    }
    const QString grab = root.filePath(QStringLiteral("grab.png"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("QOR_TRACE"), QStringLiteral("1"));
    env.insert(QStringLiteral("QOR_GRAB_FILE"), grab);
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("xvfb-run"),
              {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1024x768x24"), QStringLiteral("bash"),
               script, app, root.filePath(QStringLiteral("logs")), root.filePath(QStringLiteral("sim"))});
    ASSERT_TRUE(run.waitForFinished(100000)) << "the simulator did not end";
    QFile errLog(root.filePath(QStringLiteral("logs/stderr.log")));
    errLog.open(QIODevice::ReadOnly);
    const QString log = QString::fromLocal8Bit(errLog.readAll());
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(run.exitCode(), 0) << run.readAll().toStdString() << log.toStdString();

    // The dialog's answer was written back.
    QSettings after(ini, QSettings::IniFormat);
    EXPECT_EQ(after.value(QStringLiteral("Settings/MapCom")).toInt(), 0);
    EXPECT_EQ(after.value(QStringLiteral("Settings/MapZd")).toInt(), 0);

    // The unit powered on, and off again with every unit thread ended.
    const qsizetype on = log.indexOf(QStringLiteral("unit powered on"));
    const qsizetype off = log.indexOf(QStringLiteral("unit powered off, 0 unit threads left"));
    EXPECT_GE(on, 0) << log.toStdString();
    EXPECT_GT(off, on) << log.toStdString();

    // The window: the menu bar above the bezel; the bezel exactly as drawn around the opening;
    // the opening showing the unit's screen (palette colours only, none of the bezel's glass).
    const QImage shot = QImage(grab).convertToFormat(QImage::Format_RGB32);
    const QImage bezel = QImage(bezelFile).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    ASSERT_EQ(shot.width(), bezel.width());
    const int menuHeight = shot.height() - bezel.height();
    ASSERT_GT(menuHeight, 0);
    const QRect opening(kBezelScreenX, kBezelScreenY, kFrameWidth, kFrameHeight);
    QSet<QRgb> palette;
    for (const PaletteEntry& e : kSimPalette) palette.insert(qRgb(e.red, e.green, e.blue));
    int bezelDiffers = 0, notScreen = 0, glassLikeScreen = 0;
    for (int y = 0; y < bezel.height(); ++y) {
        for (int x = 0; x < bezel.width(); ++x) {
            const QRgb got = shot.pixel(x, y + menuHeight);
            if (opening.contains(x, y)) {
                notScreen += palette.contains(got) ? 0 : 1;
                glassLikeScreen += palette.contains(bezel.pixel(x, y)) ? 1 : 0;
            } else {
                bezelDiffers += got == bezel.pixel(x, y) ? 0 : 1;
            }
        }
    }
    ASSERT_EQ(glassLikeScreen, 0) << "the picture's glass must tell from the unit's screen";
    EXPECT_EQ(bezelDiffers, 0);
    EXPECT_EQ(notScreen, 0);
}

}  // namespace
