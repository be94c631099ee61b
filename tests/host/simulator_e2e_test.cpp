#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "bezel.h"
#include "qt_test_app.h"
#include "simframe.h"

namespace {

const QString kBuiltProgram = QStringLiteral(QOR_BINARY_DIR "/bin/QORSimulator");
const QString kBuiltBezel = QStringLiteral(QOR_BINARY_DIR "/sim/Simulator/halda.bmp");
const QString kBuiltDatabase = QStringLiteral(QOR_BINARY_DIR "/sim/Database");

// Screen pixels a page lights at least: "Property of:" alone (the start-up's first page without
// an owner's name) is about 470 white pixels; a black screen lights none.
constexpr int kPageLitPixels = 200;

// A copy of the built simulator in <root>/bin: its data folder is then <root>/sim, which the test
// lays out or leaves out, apart from the build's own build/sim.
bool installProgram(const QDir& root, QString& program)
{
    program = root.filePath(QStringLiteral("bin/QORSimulator"));
    return root.mkpath(QStringLiteral("bin")) && QFile::copy(kBuiltProgram, program);
}

// Names in `dir`, for a failure message.
QString listing(const QDir& dir)
{
    return dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(QStringLiteral(", "));
}

// The window's picture: the menu bar above the bezel; the bezel exactly as drawn around the
// opening; the opening showing the unit's screen (palette colours only, none of the bezel's glass)
// with a page on it: the picture waits for the unit's first page ("Property of:" in white on black;
// this unit has no owner's name yet), so the screen is not all black.
void expectWindowPicture(const QString& grab, const QString& bezelFile)
{
    const QImage shot = QImage(grab).convertToFormat(QImage::Format_RGB32);
    const QImage bezel = QImage(bezelFile).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    ASSERT_EQ(shot.width(), bezel.width());
    const int menuHeight = shot.height() - bezel.height();
    ASSERT_GT(menuHeight, 0);
    const QRect opening(kBezelScreenX, kBezelScreenY, kFrameWidth, kFrameHeight);
    QSet<QRgb> palette;
    for (const PaletteEntry& e : kSimPalette) palette.insert(qRgb(e.red, e.green, e.blue));
    int bezelDiffers = 0, notScreen = 0, glassLikeScreen = 0, screenLit = 0, screenWhite = 0;
    for (int y = 0; y < bezel.height(); ++y) {
        for (int x = 0; x < bezel.width(); ++x) {
            const QRgb got = shot.pixel(x, y + menuHeight);
            if (opening.contains(x, y)) {
                notScreen += palette.contains(got) ? 0 : 1;
                glassLikeScreen += palette.contains(bezel.pixel(x, y)) ? 1 : 0;
                screenLit += (got & 0xffffff) != 0 ? 1 : 0;
                screenWhite += got == qRgb(0xff, 0xff, 0xff) ? 1 : 0;
            } else {
                bezelDiffers += got == bezel.pixel(x, y) ? 0 : 1;
            }
        }
    }
    ASSERT_EQ(glassLikeScreen, 0) << "the picture's glass must tell from the unit's screen";
    EXPECT_EQ(bezelDiffers, 0);
    EXPECT_EQ(notScreen, 0);
    EXPECT_GE(screenLit, kPageLitPixels) << "the screen shows no page";
    EXPECT_GE(screenWhite, kPageLitPixels) << "no white text on the screen";
}

// Starts the simulator under a virtual X display, answers its dialog, has it save a picture of
// its window and ends it (simulator_e2e.sh does the X side): closed, started in its data folder,
// as ./run starts it, and from another folder, where it finds the same data and makes nothing;
// ended by SIGTERM, also when it was started without its standard output, or without its
// standard output and error (whose numbers nothing else may then take: the X connection or the
// signals' pipe would get the program's lines; /dev/null holds them), and when its standard output
// is a pipe whose reader reads nothing (the line waits only until the signal); and losing its
// display (the X server ends, and Qt ends the program with status 1); and ended by SIGTERM while
// its X server is stopped and answers nothing, where the window thread waits in Qt's X calls: its
// guard ends it (the script's bound of 30 s is the bound, with no assertion on how fast) with a line
// saying so; and ended by SIGTERM while its power-off on the window thread takes longer than that
// guard's grace (its display answering): the guard waits for it, and the window ends in order
// without the guard's line. Every way powers the unit off in order, and leaves nothing of the run
// in the temporary folder. A FIFO without a reader as the picture's
// file is refused, never waited on. Ended at its dialog (SIGTERM), or refused at the start on a
// display of 8 bits per pixel, it powers nothing, keeps the stored ports and says that no picture
// was saved (its guard, at a stopped display, only its line on standard error).
TEST(SimulatorProgram, ShowsTheBezelWithTheScreenAndPowersOffWhenClosed)
{
    qtTestApp();
    const QString script = QStringLiteral(QOR_SOURCE_DIR "/tests/host/simulator_e2e.sh");
    ASSERT_TRUE(QFile::exists(kBuiltProgram)) << "build the simulator first";
    QFile bmp(kBuiltBezel);
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly)) << "the build draws the bezel picture";
    const QByteArray header = bmp.read(30);
    ASSERT_EQ(header.size(), 30);
    EXPECT_TRUE(header.startsWith("BM"));
    EXPECT_EQ(static_cast<uint8_t>(header[28]) | static_cast<uint8_t>(header[29]) << 8, 24) << "a 24-bit picture";
    for (const char* tool : {"xvfb-run", "Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is missing: scripts/deps.sh installs it";
    }

    // Said by the guard, which powered the unit off itself when the window thread, held by the
    // display, had not begun its ending, or "..., the unit powered off in order" when the window
    // thread had powered it off before the display held it.
    static constexpr const char* kFrozenDisplayTold = "QORSimulator: ended by SIGTERM while its display did not answer";
    struct Case {
        const char* name;
        const char* startIn;   // relative to the root, which holds bin/ and sim/
        const char* ending;    // how simulator_e2e.sh ends it
        int status;
        bool grabIntoFifo = false;
        const char* output = "";               // simulator_e2e.sh's no-stdout or held-stdout
        const char* screen = "1024x768x24";    // the virtual display's
        const char* errorTold = "";            // said on standard error
        bool withDatabase = false;             // the build's sample database in its data folder
    } cases[] = {
        {"started in its data folder", "sim", "close", 0},
        {"started from another folder", "elsewhere", "close", 0},
        {"ended by SIGTERM", "sim", "sigterm", 128 + SIGTERM},
        {"its display lost", "sim", "display", 1},
        {"its picture into a FIFO", "sim", "close", 0, true},
        {"without standard output, ended by SIGTERM", "sim", "sigterm", 128 + SIGTERM, false, "no-stdout"},
        {"without standard output and error, ended by SIGTERM", "sim", "sigterm", 128 + SIGTERM, false,
         "no-stdout-stderr"},
        {"its standard output unread, ended by SIGTERM", "sim", "sigterm", 128 + SIGTERM, false, "held-stdout"},
        {"ended by SIGTERM at its dialog", "sim", "dialog-sigterm", 128 + SIGTERM},
        // The X server stopped (it answers nothing) before the signal: the window thread, held in
        // Qt's X calls, sees no signal; the guard beside it ends the program.
        {"its display stopped, ended by SIGTERM", "sim", "frozen-sigterm", 128 + SIGTERM, false, "", "1024x768x24",
         kFrozenDisplayTold},
        {"its display stopped at its dialog, ended by SIGTERM", "sim", "frozen-dialog-sigterm", 128 + SIGTERM, false,
         "", "1024x768x24", kFrozenDisplayTold},
        // Its power-off on the window thread takes longer than the guard's grace (the database's
        // close held 5 s): the guard waits for it, and the window ends in order.
        {"its power-off slow, ended by SIGTERM", "sim", "slow-poweroff-sigterm", 128 + SIGTERM, false, "", "1024x768x24",
         "", true},
        {"on a display of 8 bits per pixel", "sim", "none", 1, false, "", "640x480x8",
         "QORSimulator: the display's depth is 8 bits per pixel: the window needs at least 15"},
    };
    const bool withStrace = !QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.withDatabase && !withStrace) {
            std::printf("[ SKIPPED  ] %s: strace is missing: scripts/deps.sh installs it\n", c.name);
            continue;
        }
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const QDir root(tmp.path());
        for (const char* d :
             {"sim/Simulator", "sim/USER", "sim/FP", "sim/IMAGES", "elsewhere", "config", "runtime", "logs", "tmp"})
            ASSERT_TRUE(root.mkpath(QString::fromLatin1(d)));
        ASSERT_EQ(chmod(root.filePath(QStringLiteral("runtime")).toLocal8Bit().constData(), 0700), 0);
        const QString bezelFile = root.filePath(QStringLiteral("sim/Simulator/halda.bmp"));
        ASSERT_TRUE(QFile::copy(kBuiltBezel, bezelFile));
        QString app;
        ASSERT_TRUE(installProgram(root, app));
        if (c.withDatabase) {
            ASSERT_TRUE(root.mkpath(QStringLiteral("sim/Database")));
            for (const QString& name : QDir(kBuiltDatabase).entryList(QDir::Files))
                ASSERT_TRUE(QFile::copy(QDir(kBuiltDatabase).filePath(name), root.filePath(QStringLiteral("sim/Database/") + name)));
        }
        const QString ini = root.filePath(QStringLiteral("config/VEMAR/QORSimulator.ini"));
        {
            QSettings s(ini, QSettings::IniFormat);
            s.setValue(QStringLiteral("Settings/MapCom"), 7);
            s.setValue(QStringLiteral("Settings/MapZd"), 9);
        }
        const QString grab = root.filePath(QStringLiteral("grab.png"));
        if (c.grabIntoFifo) {
            ASSERT_EQ(::mkfifo(grab.toLocal8Bit().constData(), 0644), 0);
        }

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("QOR_TRACE"), QStringLiteral("1"));
        env.insert(QStringLiteral("QOR_GRAB_FILE"), grab);
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{QStringLiteral("-a"),
                         QStringLiteral("-s"),
                         QStringLiteral("-screen 0 %1").arg(QString::fromLatin1(c.screen)),
                         QStringLiteral("bash"),
                         script,
                         app,
                         root.filePath(QStringLiteral("logs")),
                         root.filePath(QString::fromLatin1(c.startIn)),
                         QString::fromLatin1(c.ending)};
        if (c.output[0] != '\0') args << QString::fromLatin1(c.output);
        run.start(QStringLiteral("xvfb-run"), args);
        ASSERT_TRUE(run.waitForFinished(100000)) << "the simulator did not end";
        QFile errLog(root.filePath(QStringLiteral("logs/stderr.log")));
        errLog.open(QIODevice::ReadOnly);
        const QString log = QString::fromLocal8Bit(errLog.readAll());
        ASSERT_EQ(run.exitStatus(), QProcess::NormalExit);
        if (QFile::exists(root.filePath(QStringLiteral("logs/untraceable")))) {
            std::printf("[ SKIPPED  ] %s: this machine lets strace trace no other process\n", c.name);
            continue;
        }
        QFile statusFile(root.filePath(QStringLiteral("logs/status")));
        ASSERT_TRUE(statusFile.open(QIODevice::ReadOnly)) << run.readAll().toStdString() << log.toStdString();
        ASSERT_EQ(statusFile.readAll().trimmed().toInt(), c.status) << run.readAll().toStdString() << log.toStdString();

        EXPECT_TRUE(log.contains(QString::fromLatin1(c.errorTold))) << log.toStdString();
        if (std::strcmp(c.errorTold, kFrozenDisplayTold) != 0) {
            EXPECT_FALSE(log.contains(QStringLiteral("while its display did not answer"))) << "ended in order: " << log.toStdString();
        }
        QFile out(root.filePath(QStringLiteral("logs/stdout.log")));
        out.open(QIODevice::ReadOnly);
        const QString told = QString::fromLocal8Bit(out.readAll());
        EXPECT_TRUE(QDir(root.filePath(QStringLiteral("tmp"))).isEmpty())
            << "left in the temporary folder: " << listing(QDir(root.filePath(QStringLiteral("tmp")))).toStdString();
        EXPECT_TRUE(QDir(root.filePath(QStringLiteral("elsewhere"))).isEmpty())
            << "made in the folder it was started from: " << listing(QDir(root.filePath(QStringLiteral("elsewhere")))).toStdString();

        const QString ending = QString::fromLatin1(c.ending);
        if (ending.endsWith(QStringLiteral("dialog-sigterm")) || ending == QStringLiteral("none")) {
            QSettings after(ini, QSettings::IniFormat);
            EXPECT_EQ(after.value(QStringLiteral("Settings/MapCom")).toInt(), 7) << "the stored ports kept";
            EXPECT_EQ(after.value(QStringLiteral("Settings/MapZd")).toInt(), 9);
            EXPECT_FALSE(log.contains(QStringLiteral("unit powered on"))) << log.toStdString();
            // Ended by its guard, it says only the line on standard error.
            const QString noPicture = ending.startsWith(QStringLiteral("frozen"))
                                          ? QString()
                                          : QStringLiteral("QORSimulator: no window picture saved to %1: the unit showed no page\n").arg(grab);
            EXPECT_EQ(told.toStdString(), noPicture.toStdString());
            EXPECT_FALSE(QFileInfo::exists(grab));
            continue;
        }

        // The dialog's answer was written back.
        QSettings after(ini, QSettings::IniFormat);
        EXPECT_EQ(after.value(QStringLiteral("Settings/MapCom")).toInt(), 0);
        EXPECT_EQ(after.value(QStringLiteral("Settings/MapZd")).toInt(), 0);

        // The unit powered on, and off again with every unit thread ended (the settings stored first).
        const QString output = QString::fromLatin1(c.output);
        if (output != QStringLiteral("no-stdout-stderr")) {
            const qsizetype on = log.indexOf(QStringLiteral("unit powered on"));
            const qsizetype off = log.indexOf(QStringLiteral("unit powered off, 0 unit threads left"));
            EXPECT_GE(on, 0) << log.toStdString();
            EXPECT_GT(off, on) << log.toStdString();
        }

        if (!output.isEmpty()) {
            EXPECT_EQ(told.toStdString(), "") << "nothing to say it on";
            // A standard descriptor it was started without holds /dev/null, which nothing else takes.
            QFile fds(root.filePath(QStringLiteral("logs/std-fds")));
            ASSERT_TRUE(fds.open(QIODevice::ReadOnly));
            const QString standard = QString::fromLocal8Bit(fds.readAll());
            if (output.startsWith(QStringLiteral("no-stdout"))) {
                EXPECT_TRUE(standard.contains(QStringLiteral("1 /dev/null\n"))) << standard.toStdString();
            }
            if (output == QStringLiteral("no-stdout-stderr")) {
                EXPECT_TRUE(standard.contains(QStringLiteral("2 /dev/null\n"))) << standard.toStdString();
            }
        }
        if (c.grabIntoFifo) {
            EXPECT_TRUE(told.contains(QStringLiteral("window picture could not be saved to %1: not a regular file").arg(grab)))
                << told.toStdString();
            struct stat st {};
            EXPECT_TRUE(::lstat(grab.toLocal8Bit().constData(), &st) == 0 && S_ISFIFO(st.st_mode)) << "left as it was";
            continue;
        }
        expectWindowPicture(grab, bezelFile);
    }
}

// An X display that takes the connection and never answers (a server that hangs) holds Qt's start
// through every signal: SIGTERM meanwhile ends the simulator at once, with its status and a line
// saying so.
TEST(SimulatorProgram, EndsAtASignalWhileItsDisplayDoesNotAnswer)
{
    qtTestApp();
    ASSERT_TRUE(QFile::exists(kBuiltProgram)) << "build the simulator first";
    // A display number of this test's own: the abstract socket X clients try first.
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    int display = 0;
    for (int n = 400 + ::getpid() % 400; display == 0 && n < 1000; ++n) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "/tmp/.X11-unix/X%d", n);
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
        if (::bind(server, reinterpret_cast<const sockaddr*>(&address), size) == 0) display = n;
    }
    ASSERT_NE(display, 0) << "no free display number";
    ASSERT_EQ(::listen(server, 4), 0);
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.path());
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(kBuiltProgram, {});
    ASSERT_TRUE(run.waitForStarted());
    // It has connected (the connection waits in the server's queue) and waits for the answer.
    pollfd connecting{server, POLLIN, 0};
    EXPECT_EQ(::poll(&connecting, 1, 60000), 1) << "the simulator did not connect";
    run.terminate();
    const bool ended = run.waitForFinished(60000);
    if (!ended) {
        run.kill();
        run.waitForFinished();
    }
    ::close(server);
    ASSERT_TRUE(ended) << "the simulator went on waiting for its display";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 128 + SIGTERM);
    EXPECT_EQ(run.readAllStandardError().toStdString(), "QORSimulator: ended by SIGTERM while it waited for its display\n");
}

// Without its data folder the simulator asks nothing and shows nothing: it says where it looked,
// ends with a non-zero status and leaves the folder it was started from as it was.
TEST(SimulatorProgram, WithoutItsDataFolderSaysWhereItLookedAndEnds)
{
    qtTestApp();
    ASSERT_TRUE(QFile::exists(kBuiltProgram)) << "build the simulator first";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QDir root(tmp.path());
    for (const char* d : {"elsewhere", "config"}) ASSERT_TRUE(root.mkpath(QString::fromLatin1(d)));
    QString app;
    ASSERT_TRUE(installProgram(root, app));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    QProcess run;
    run.setProcessEnvironment(env);
    run.setWorkingDirectory(root.filePath(QStringLiteral("elsewhere")));
    run.start(app, {});
    if (!run.waitForFinished(60000)) {
        run.kill();
        run.waitForFinished();
        FAIL() << "the simulator went on without its data (its dialog waits for an answer)";
    }
    const std::string errors = QString::fromLocal8Bit(run.readAllStandardError()).toStdString();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(run.exitCode(), 0) << errors;
    const std::string looked = root.filePath(QStringLiteral("sim")).toStdString();
    EXPECT_NE(errors.find("cannot use data directory " + looked + ": not a directory"), std::string::npos) << errors;
    EXPECT_TRUE(QDir(root.filePath(QStringLiteral("elsewhere"))).isEmpty())
        << "made in the folder it was started from: " << listing(QDir(root.filePath(QStringLiteral("elsewhere")))).toStdString();
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("config/VEMAR/QORSimulator.ini"))))
        << "no settings written before it knew its data";
}

}  // namespace
