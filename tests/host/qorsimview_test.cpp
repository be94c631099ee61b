#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "artwork.h"
#include "bezel.h"
#include "dialogs.h"
#include "fifo_hang_guard.h"
#include "mainframe.h"
#include "qorsimview.h"
#include "qt_test_app.h"
#include "simframe.h"
#include "test_timeout.h"

namespace {

// Repeat timers on a clock the test moves.
class ManualRepeatTimers : public RepeatTimerDriver {
public:
    explicit ManualRepeatTimers(CQORSimulatorView* view) : view_(view) {}
    void startRepeat(int id, int periodMs) override { due_[id] = now_ + periodMs; }
    void stopRepeat(int id) override { due_.erase(id); }
    int now() const { return now_; }
    // Fires every timer that falls due up to `t`, in time order.
    void advanceTo(int t)
    {
        for (;;) {
            auto next = due_.end();
            for (auto it = due_.begin(); it != due_.end(); ++it)
                if (it->second <= t && (next == due_.end() || it->second < next->second)) next = it;
            if (next == due_.end()) break;
            now_ = next->second;
            const int id = next->first;
            due_.erase(next);
            view_->OnTimer(id);
        }
        now_ = t;
    }
    bool anyRunning() const { return !due_.empty(); }

private:
    CQORSimulatorView* view_;
    int now_ = 0;
    std::map<int, int> due_;
};

struct PostedKey {
    int at;
    uint16_t code;
};
std::vector<PostedKey> g_posted;
const ManualRepeatTimers* g_clock = nullptr;

void recordKey(const uint16_t* code) { g_posted.push_back({g_clock ? g_clock->now() : 0, *code}); }

// The codes posted, without their times.
std::vector<uint16_t> postedCodes()
{
    std::vector<uint16_t> out;
    for (const PostedKey& k : g_posted) out.push_back(k.code);
    return out;
}

// The host's name of a file (the view takes names as the host's bytes).
std::string hostName(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A 680 x 400 bezel in a temporary folder.
std::string writeBezel(const QTemporaryDir& dir)
{
    QImage img(kBezelWidth, kBezelHeight, QImage::Format_RGB888);
    img.fill(QColor(0x30, 0x32, 0x36));
    const QString path = dir.filePath(QStringLiteral("halda.bmp"));
    EXPECT_TRUE(img.save(path, "BMP"));
    return hostName(path);
}

class BezelView : public ::testing::Test {
protected:
    void SetUp() override
    {
        qtTestApp();
        ASSERT_TRUE(dir_.isValid());
        view_ = std::make_unique<CQORSimulatorView>(writeBezel(dir_));
        ASSERT_TRUE(view_->hasBezel()) << view_->bezelProblem();
        EXPECT_EQ(view_->bezelProblem(), "");
        timers_ = std::make_unique<ManualRepeatTimers>(view_.get());
        view_->setRepeatTimerDriver(timers_.get());
        view_->resize(view_->sizeHint());
        view_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
        g_posted.clear();
        g_clock = timers_.get();
        simSetKeyCodeHandler(recordKey);
    }
    void TearDown() override
    {
        simSetKeyCodeHandler(nullptr);
        g_clock = nullptr;
        view_->setRepeatTimerDriver(nullptr);
    }
    std::vector<uint16_t> codes() const { return postedCodes(); }
    static void moveTo(CQORSimulatorView& view, QPoint p)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), view.mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &move);
    }

    QTemporaryDir dir_;
    std::unique_ptr<CQORSimulatorView> view_;
    std::unique_ptr<ManualRepeatTimers> timers_;
};

// With the bezel picture and with the plain panel shown without it: the keys answer at the same
// places.
TEST_F(BezelView, ClicksPostTheCodesInHitOrder)
{
    CQORSimulatorView plain("/nonexistent/halda.bmp");
    ASSERT_FALSE(plain.hasBezel());
    plain.resize(plain.sizeHint());
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    struct Case {
        const char* name;
        QPoint at;
        std::vector<uint16_t> posted;
    } cases[] = {
        {"COM key", {100, 60}, {76}},
        {"right edge of COM is outside", {130, 60}, {}},
        {"centre key wins over both rings", {620, 325}, {14}},
        {"inner ring, right half", {625, 340}, {0xE0, 72}},
        {"inner ring, left half", {600, 340}, {0xE0, 80}},
        {"outer ring, right half", {640, 295}, {0xE0, 77}},
        {"outer ring, left half", {580, 300}, {0xE0, 75}},
        {"inner ring centre column is the left half", {613, 345}, {0xE0, 80}},
        {"inner ring right of its centre column", {614, 345}, {0xE0, 72}},
        {"outer ring centre column is the left half", {610, 292}, {0xE0, 75}},
        {"ENT key", {540, 297}, {28}},
        {"FUNC key", {195, 321}, {1}},
        {"first line key", {540, 60}, {67}},
        {"NRST key", {610, 160}, {80}},
        {"CLR key", {630, 265}, {75}},
        {"on the screen", {300, 150}, {}},
    };
    for (CQORSimulatorView* view : {view_.get(), &plain}) {
        for (const Case& c : cases) {
            g_posted.clear();
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, c.at);
            EXPECT_EQ(codes(), c.posted) << c.name << (view->hasBezel() ? "" : " (plain panel)");
        }
    }
}

TEST_F(BezelView, HeldKnobTurnsAtOnceAfterOneSecondThenEvery100ms)
{
    QTest::mousePress(view_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(640, 295));
    timers_->advanceTo(1250);
    std::vector<PostedKey> expected;
    for (int at : {0, 1000, 1100, 1200}) {
        expected.push_back({at, 0xE0});
        expected.push_back({at, 77});
    }
    ASSERT_EQ(g_posted.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(g_posted[i].at, expected[i].at) << "key " << i;
        EXPECT_EQ(g_posted[i].code, expected[i].code) << "key " << i;
    }

    // Releasing the button, wherever the pointer is, stops the turning.
    QTest::mouseRelease(view_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(timers_->anyRunning());
    timers_->advanceTo(5000);
    EXPECT_EQ(g_posted.size(), expected.size());
}

TEST_F(BezelView, ButtonsDoNotRepeat)
{
    QTest::mousePress(view_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 60));
    timers_->advanceTo(3000);
    EXPECT_EQ(codes(), std::vector<uint16_t>{76});
    QTest::mouseRelease(view_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 60));
}

// With the bezel picture and with the plain panel shown without it.
TEST_F(BezelView, CursorFollowsButtonsAndRingHalves)
{
    CQORSimulatorView plain("/nonexistent/halda.bmp");
    plain.resize(plain.sizeHint());
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    struct Case {
        const char* name;
        QPoint at;
        BezelCursor cursor;
    } cases[] = {
        {"button", {100, 60}, BezelCursor::Button},
        {"centre key", {620, 325}, BezelCursor::Button},
        {"inner left", {600, 340}, BezelCursor::InnerLeft},
        {"inner right", {625, 340}, BezelCursor::InnerRight},
        {"outer left", {580, 300}, BezelCursor::OuterLeft},
        {"outer right", {640, 295}, BezelCursor::OuterRight},
    };
    for (CQORSimulatorView* view : {view_.get(), &plain}) {
        SCOPED_TRACE(view->hasBezel() ? "bezel picture" : "plain panel");
        for (const Case& c : cases) {
            moveTo(*view, c.at);
            const QCursor& want = bezelCursor(c.cursor);
            EXPECT_EQ(view->cursor().shape(), Qt::BitmapCursor) << c.name;
            EXPECT_EQ(view->cursor().hotSpot(), want.hotSpot()) << c.name;
            EXPECT_EQ(view->cursor().pixmap().cacheKey(), want.pixmap().cacheKey()) << c.name;
        }
        moveTo(*view, QPoint(20, 380));
        EXPECT_NE(view->cursor().shape(), Qt::BitmapCursor);
    }
}

TEST(BezelCursors, HotSpotsAndDistinctDrawings)
{
    qtTestApp();
    struct Case {
        BezelCursor cursor;
        QPoint hot;
    } cases[] = {
        {BezelCursor::Button, {7, 1}},      {BezelCursor::OuterLeft, {16, 6}}, {BezelCursor::OuterRight, {12, 6}},
        {BezelCursor::InnerLeft, {16, 6}}, {BezelCursor::InnerRight, {12, 6}},
    };
    std::vector<QImage> drawings;
    for (const Case& c : cases) {
        const QCursor& cur = bezelCursor(c.cursor);
        EXPECT_EQ(cur.hotSpot(), c.hot) << static_cast<int>(c.cursor);
        EXPECT_EQ(cur.pixmap().size(), QSize(32, 32));
        // The hot spot is on the drawing, not on a transparent pixel.
        EXPECT_GT(qAlpha(cur.pixmap().toImage().pixel(c.hot)), 0) << static_cast<int>(c.cursor);
        drawings.push_back(cur.pixmap().toImage());
    }
    for (size_t i = 0; i < drawings.size(); ++i)
        for (size_t j = i + 1; j < drawings.size(); ++j) EXPECT_NE(drawings[i], drawings[j]) << i << " " << j;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST_F(BezelView, PublishedFrameIsPaintedIntoTheOpeningFromTheWindowThread)
{
    PaintCounter counter;
    view_->installEventFilter(&counter);
    QCoreApplication::processEvents();
    counter.paints = 0;

    simFrameClear(11);   // palette 11 is 00ff00
    std::thread refresh([] { simFrameInvalidate(); });
    refresh.join();
    EXPECT_EQ(counter.paints, 0) << "the refresh thread only queues the repaint";
    QCoreApplication::sendPostedEvents();      // the queued call: refreshScreen asks for an update
    QCoreApplication::sendPostedEvents();      // the update request paints
    QCoreApplication::processEvents();
    EXPECT_GE(counter.paints, 1);

    const QImage shot = view_->grab().toImage();
    EXPECT_EQ(shot.pixelColor(kBezelScreenX, kBezelScreenY), QColor(0, 0xff, 0));
    EXPECT_EQ(shot.pixelColor(kBezelScreenX + 319, kBezelScreenY + 239), QColor(0, 0xff, 0));
    EXPECT_EQ(shot.pixelColor(kBezelScreenX - 1, kBezelScreenY), QColor(0x30, 0x32, 0x36)) << "the bezel around it";
    EXPECT_EQ(shot.pixelColor(kBezelScreenX + 320, kBezelScreenY + 240), QColor(0x30, 0x32, 0x36));
    view_->removeEventFilter(&counter);
    simFrameClear(0);
    simFrameInvalidate();
}

// The unit's first page: a paint that draws a screen with any pixel that is not black, whatever
// its palette index (several entries are black), tells once, after the paint, so that a receiver
// grabbing the window gets the page.
TEST(BezelViewFirstPage, ToldOnceAfterThePaintThatFirstDrawsANonBlackScreen)
{
    qtTestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string bezel = writeBezel(dir);
    struct Pixel {
        int x, y;
        uint8_t index;
    };
    struct Case {
        const char* name;
        uint8_t fill;
        std::vector<Pixel> pixels;
        bool page;
    } cases[] = {
        {"index 0 everywhere", 0, {}, false},
        {"another black entry everywhere (3)", 3, {}, false},
        {"black entries only (0, 3, 69, 240)", 0, {{5, 5, 3}, {6, 5, 69}, {7, 5, 240}}, false},
        {"one white pixel in the last corner", 0, {{319, 239, 7}}, true},
        {"one dark grey pixel (64)", 3, {{160, 120, 64}}, true},
        {"a green screen", 11, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        simFrameClear(0);
        simFrameInvalidate();
        CQORSimulatorView view(bezel);
        QColor grabbedAtPixel;
        int told = 0;
        QObject::connect(&view, &CQORSimulatorView::firstPageShown, &view, [&] {
            ++told;
            const QImage shot = view.grab().toImage();
            const Pixel p = c.pixels.empty() ? Pixel{0, 0, c.fill} : c.pixels.back();
            grabbedAtPixel = shot.pixelColor(kBezelScreenX + p.x, kBezelScreenY + p.y);
        });
        view.resize(view.sizeHint());
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::processEvents();
        ASSERT_EQ(told, 0) << "a black screen is no page";

        simFrameClear(c.fill);
        for (const Pixel& p : c.pixels) simFrameBuffer()[p.y * kFrameWidth + p.x] = p.index;
        simFrameInvalidate();
        view.repaint();
        EXPECT_EQ(told, 0) << "told during the paint";
        EXPECT_EQ(view.pageShown(), c.page);
        QCoreApplication::processEvents();
        EXPECT_EQ(told, c.page ? 1 : 0);
        if (c.page) {
            const Pixel p = c.pixels.empty() ? Pixel{0, 0, c.fill} : c.pixels.back();
            const PaletteEntry& e = kSimPalette[p.index];
            EXPECT_EQ(grabbedAtPixel, QColor(e.red, e.green, e.blue)) << "the grab shows the page";
        }

        // Later pages, and a black screen after a page, tell nothing more.
        simFrameClear(7);
        simFrameInvalidate();
        view.repaint();
        simFrameClear(0);
        simFrameInvalidate();
        view.repaint();
        QCoreApplication::processEvents();
        EXPECT_EQ(told, 1);
        EXPECT_TRUE(view.pageShown());
    }
    simFrameClear(0);
    simFrameInvalidate();
}

// Without its picture the view keeps the bezel's size and shows a plain panel: every key and knob
// ring outlined on the edges of its hit area, and the unit's screen where the bezel has it, beside
// the line keys and above the soft keys.
TEST(BezelViewWithoutPicture, APlainPanelOfTheBezelsSizeWithTheKeysOutlined)
{
    qtTestApp();
    CQORSimulatorView view("/nonexistent/halda.bmp");
    EXPECT_FALSE(view.hasBezel());
    EXPECT_EQ(view.bezelProblem(), "missing");
    EXPECT_EQ(view.sizeHint(), QSize(kBezelWidth, kBezelHeight));
    EXPECT_EQ(view.screenOrigin(), QPoint(kBezelScreenX, kBezelScreenY));
    view.resize(view.sizeHint());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    simFrameClear(11);   // palette 11 is 00ff00
    simFrameInvalidate();
    const QImage shot = view.grab().toImage();
    simFrameClear(0);
    simFrameInvalidate();

    const QColor face = shot.pixelColor(5, kBezelHeight / 2);
    const QRect screen(kBezelScreenX, kBezelScreenY, kFrameWidth, kFrameHeight);
    for (QPoint p : {screen.topLeft(), screen.bottomRight()})
        EXPECT_EQ(shot.pixelColor(p), QColor(0, 0xff, 0)) << "the screen at " << p.x() << ", " << p.y();
    EXPECT_NE(shot.pixelColor(screen.left() - 3, screen.top()), QColor(0, 0xff, 0)) << "the screen ends there";
    // Outlined on the area's own edges: a key's rectangle, a ring's circle where it meets them.
    for (const BezelArea& a : kBezelAreas) {
        const int midX = bezelCentreColumn(a), midY = (a.top + a.bottom) / 2;
        for (QPoint p : {QPoint(a.left, midY), QPoint(a.right - 1, midY), QPoint(midX, a.bottom - 1)})
            EXPECT_NE(shot.pixelColor(p), face) << a.label << " at " << p.x() << ", " << p.y();
    }
    for (QPoint p : {QPoint(89, 60), QPoint(130, 60), QPoint(600, 145)})
        EXPECT_EQ(shot.pixelColor(p), face) << "no key at " << p.x() << ", " << p.y();
}

// A BMP of a few hundred bytes whose header claims `width` x `height` pixels of 24 bits: its
// rows stop after the first bytes.
void writeBmpHeaderOnly(const QString& path, int32_t width, int32_t height)
{
    QByteArray bmp(54 + 256, '\x40');
    auto put16 = [&](int at, uint16_t v) {
        for (int i = 0; i < 2; ++i) bmp[at + i] = static_cast<char>(v >> (8 * i));
    };
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>(v >> (8 * i));
    };
    const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, 54 + rowBytes * static_cast<uint32_t>(height));   // the file's size as the header claims it
    put32(6, 0);
    put32(10, 54);   // the pixels' offset
    put32(14, 40);   // BITMAPINFOHEADER
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    put16(26, 1);    // planes
    put16(28, 24);   // bits per pixel
    put32(30, 0);    // no compression
    put32(34, rowBytes * static_cast<uint32_t>(height));
    put32(38, 2835);
    put32(42, 2835);
    put32(46, 0);
    put32(50, 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bmp), bmp.size());
}

// A GIF of the header alone (its logical screen `width` x `height`, no colour table, no image).
void writeGifHeaderOnly(const QString& path, uint16_t width, uint16_t height)
{
    QByteArray gif("GIF89a");
    for (uint16_t v : {width, height}) {
        gif.append(static_cast<char>(v & 0xff));
        gif.append(static_cast<char>(v >> 8));
    }
    gif.append(3, '\0');   // no colour table, background, aspect
    gif.append(';');
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(gif), gif.size());
}

// A picture of `size` in `format`, with some detail so that a compressed one is not all alike.
void savePicture(const QString& path, QSize size, const char* format)
{
    QImage img(size, QImage::Format_RGB888);
    img.fill(QColor(0x30, 0x32, 0x36));
    for (int y = 0; y < size.height(); y += 5)
        for (int x = 0; x < size.width(); x += 3) img.setPixelColor(x, y, QColor(x & 0xff, y & 0xff, (x ^ y) & 0xff));
    ASSERT_TRUE(img.save(path, format)) << format;
}

// The file at `path` cut to `fraction` of its size, as a copy stopped part-way leaves it.
void cutShort(const QString& path, double fraction)
{
    const qint64 size = QFileInfo(path).size();
    ASSERT_GT(size, 0);
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), static_cast<off_t>(size * fraction)), 0);
}

// A bezel picture the view must not use starts the view without it, at the bezel's size with
// the screen in its place, and says why: a FIFO in place of the picture (its open would wait for a writer for good, and the
// window's start with it), a picture larger than any the build draws (here a good picture followed
// by sparse zeros), none, a link loop, pictures of another size than the bezel's (a BMP whose
// header alone claims 5000 x 5000 pixels, a one-colour PNG of 5600 x 5600 of a few kilobytes under
// the BMP's name, a small picture, one narrower or one shorter than the bezel, and BMP and GIF
// headers claiming sizes Qt will not decode), pictures of the bezel's size that are damaged (cut
// short: Qt's BMP and GIF readers stop quietly and its JPEG reader fills the rest with grey), and
// bytes that are no picture.
TEST(BezelViewWithoutPicture, APictureThatIsNotTheBezelsIsRefusedWithItsReason)
{
    qtTestApp();
    struct Case {
        const char* name;
        std::function<void(const QString& path)> make;
        const char* reason;
    } cases[] = {
        {"a FIFO", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0); },
         "not a regular file"},
        {"an oversized picture",
         [](const QString& path) {
             QImage img(680, 400, QImage::Format_RGB888);
             img.fill(Qt::darkGray);
             ASSERT_TRUE(img.save(path, "BMP"));
             ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), kBezelFileMaxBytes + 1), 0);
         },
         "larger than 16777216 bytes"},
        {"a missing picture", [](const QString&) {}, "missing"},
        {"a link to itself",
         [](const QString& path) { ASSERT_EQ(::symlink("halda.bmp", QFile::encodeName(path).constData()), 0); },
         "cannot be read"},
        {"a BMP header claiming 5000 x 5000", [](const QString& path) { writeBmpHeaderOnly(path, 5000, 5000); },
         "5000 x 5000 pixels, not 680 x 400"},
        {"a PNG of 5600 x 5600",
         [](const QString& path) {
             QImage img(5600, 5600, QImage::Format_Mono);
             img.fill(0);
             ASSERT_TRUE(img.save(path, "PNG"));
             ASSERT_LT(QFileInfo(path).size(), 200 * 1024);
         },
         "5600 x 5600 pixels, not 680 x 400"},
        {"a small picture",
         [](const QString& path) {
             QImage img(340, 200, QImage::Format_RGB888);
             img.fill(Qt::darkGray);
             ASSERT_TRUE(img.save(path, "BMP"));
         },
         "340 x 200 pixels, not 680 x 400"},
        {"a picture 40 pixels narrower", [](const QString& path) { savePicture(path, QSize(640, 400), "BMP"); },
         "640 x 400 pixels, not 680 x 400"},
        {"a picture one row shorter", [](const QString& path) { savePicture(path, QSize(680, 399), "BMP"); },
         "680 x 399 pixels, not 680 x 400"},
        {"a BMP header claiming 60000 x 60000", [](const QString& path) { writeBmpHeaderOnly(path, 60000, 60000); },
         "60000 x 60000 pixels, not 680 x 400"},
        {"a top-down BMP header claiming 60000 x 60000",
         [](const QString& path) { writeBmpHeaderOnly(path, 60000, -60000); }, "60000 x 60000 pixels, not 680 x 400"},
        {"a GIF header claiming 60000 x 60000", [](const QString& path) { writeGifHeaderOnly(path, 60000, 60000); },
         "60000 x 60000 pixels, not 680 x 400"},
        {"a BMP cut short",
         [](const QString& path) {
             savePicture(path, QSize(680, 400), "BMP");
             cutShort(path, 2.0 / 3);
         },
         "damaged"},
        {"a BMP cut at a row's end",
         [](const QString& path) {
             savePicture(path, QSize(680, 400), "BMP");
             ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 54 + 300 * 680 * 3), 0);
         },
         "damaged"},
        {"a JPEG cut short",
         [](const QString& path) {
             savePicture(path, QSize(680, 400), "JPEG");
             cutShort(path, 0.5);
         },
         "damaged"},
        {"a PNG cut short",
         [](const QString& path) {
             savePicture(path, QSize(680, 400), "PNG");
             cutShort(path, 0.5);
         },
         "damaged"},
        {"no picture",
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(4096, 'x'));
         },
         "not a picture the simulator can read"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("halda.bmp"));
        c.make(path);
        if (::testing::Test::HasFatalFailure()) return;
        bool shown = true;
        std::string reason;
        QSize size;
        QPoint origin;
        EXPECT_TRUE(returnsWithoutWaitingOnFifos("the view's start", {path.toStdString()}, [&] {
            CQORSimulatorView view(hostName(path));
            shown = view.hasBezel();
            reason = view.bezelProblem();
            size = view.sizeHint();
            origin = view.screenOrigin();
        })) << c.name;
        EXPECT_FALSE(shown) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
        EXPECT_EQ(size, QSize(kBezelWidth, kBezelHeight)) << c.name;
        EXPECT_EQ(origin, QPoint(kBezelScreenX, kBezelScreenY)) << c.name;
    }
}

// A whole picture of the bezel's size is shown whatever the format Qt reads it from (a reader that
// reads ahead, as the JPEG reader does, stops short of the file's end without its being damaged).
TEST(BezelViewPicture, AWholePictureOfTheBezelsSizeIsShownInEachFormat)
{
    qtTestApp();
    for (const char* format : {"BMP", "PNG", "JPEG"}) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("halda.bmp"));
        savePicture(path, QSize(kBezelWidth, kBezelHeight), format);
        CQORSimulatorView view(hostName(path));
        EXPECT_TRUE(view.hasBezel()) << format << ": " << view.bezelProblem();
        EXPECT_EQ(view.bezelProblem(), "") << format;
        EXPECT_EQ(view.sizeHint(), QSize(kBezelWidth, kBezelHeight)) << format;
    }
}

// The picture's file is read under the name it is given, a folder whose name is not UTF-8 (the
// program installed under such a folder) included.
TEST(BezelViewPicture, IsReadUnderItsNameWhateverItsBytes)
{
    qtTestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = hostName(dir.path()) + "/sim\xe9";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    QByteArray bmp;
    {
        QImage img(kBezelWidth, kBezelHeight, QImage::Format_RGB888);
        img.fill(QColor(0x30, 0x32, 0x36));
        QBuffer buffer(&bmp);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && img.save(&buffer, "BMP"));
    }
    const std::string path = folder + "/halda.bmp";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bmp.constData(), 1, static_cast<size_t>(bmp.size()), f), static_cast<size_t>(bmp.size()));
    std::fclose(f);
    CQORSimulatorView view(path);
    EXPECT_TRUE(view.hasBezel()) << view.bezelProblem();
    std::error_code error;
    std::filesystem::remove_all(folder, error);   // a name QTemporaryDir cannot remove
}


// ---- A knob held on a real X display ---------------------------------------------------------
// Under an X server the pointer's button goes down and up through the server (xdotool), as a
// hand's does, so that the server's grabs decide where the release goes: a menu grabs the pointer
// and takes the release, and a window unmapped under the press loses it. The offscreen platform
// has no grabs. KnobHeldOnX.UnderAVirtualDisplay runs the case below in this program again, under
// xvfb-run; anywhere else that case skips itself.

constexpr char kOnXCase[] = "KnobHeldOnX.StopsTurningOnceThePressIsTaken";
constexpr char kOnXMark[] = "QOR_KNOB_ON_X";   // set for the run under xvfb-run

// The hang guards: the run under xvfb-run gets them all; each wait inside it a quarter.
constexpr int kOnXRunMs = static_cast<int>(std::chrono::milliseconds(kHangGuardLimit).count());
constexpr int kOnXWaitMs = kOnXRunMs / 4;

// Runs xdotool with `args`; its failure fails the case.
void xdotool(const QStringList& args)
{
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("xdotool"), args);
    const std::string command = "xdotool " + args.join(' ').toStdString();
    ASSERT_TRUE(run.waitForFinished(kOnXWaitMs)) << command << " hung";
    ASSERT_EQ(run.exitCode(), 0) << command << ": " << run.readAll().toStdString();
}

QString windowId(const QWidget& w) { return QString::number(w.winId()); }

// However a case ends, before its manual timers go: no key handler, and the view's own timers.
struct RestoreAfterCase {
    CQORSimulatorView* view;
    ~RestoreAfterCase()
    {
        simSetKeyCodeHandler(nullptr);
        g_clock = nullptr;
        view->setRepeatTimerDriver(nullptr);
    }
};

// Handles events until `done`.
bool waitUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, kOnXWaitMs); }

// The inner knob's right half pressed on the window, then the press taken from the view with the
// button still down: the knob turns once, at the press, and no more on the manual clock, neither
// while the button is down nor after it has come up (wherever the release went) and the window
// has been given back. The About dialog is modal as the application's is, but shown without a
// loop of its own.
TEST(KnobHeldOnX, StopsTurningOnceThePressIsTaken)
{
    qtTestApp();
    if (QGuiApplication::platformName() != QStringLiteral("xcb") || qEnvironmentVariableIsEmpty(kOnXMark))
        GTEST_SKIP() << "needs an X server: KnobHeldOnX.UnderAVirtualDisplay runs it under xvfb-run";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string bezel = writeBezel(dir);
    QWidget other;
    other.resize(200, 100);
    auto waitForModal = [](bool shown) {
        ASSERT_TRUE(waitUntil([&] { return (QApplication::activeModalWidget() != nullptr) == shown; }));
    };
    auto closeModal = [&](CMainFrame&) {
        QApplication::activeModalWidget()->close();
        waitForModal(false);
    };

    struct Case {
        const char* name;
        std::function<void(CMainFrame&)> take;       // with the button down
        std::function<void(CMainFrame&)> giveBack;   // with the button up
    } cases[] = {
        {"the File menu (Alt+F)",
         [](CMainFrame&) {
             xdotool({"key", "alt+f"});
             ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
         },
         [](CMainFrame&) {
             xdotool({"key", "Escape"});
             ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
         }},
        {"the About dialog from its menu (Alt+H, A)",
         [&](CMainFrame&) {
             xdotool({"key", "alt+h", "a"});
             waitForModal(true);
         },
         closeModal},
        {"the About dialog",
         [&](CMainFrame& frame) {
             emit frame.aboutRequested();
             waitForModal(true);
         },
         closeModal},
        {"another window focused",
         [&](CMainFrame&) {
             other.show();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
             xdotool({"windowfocus", "--sync", windowId(other)});
             ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &other; }));
         },
         [&](CMainFrame&) { other.hide(); }},
        {"the window hidden", [](CMainFrame& frame) { frame.hide(); },
         [](CMainFrame& frame) {
             frame.show();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
         }},
        {"the window unmapped",
         [](CMainFrame& frame) {
             xdotool({"windowunmap", "--sync", windowId(frame)});
             ASSERT_TRUE(waitUntil([&] { return !frame.windowHandle()->isExposed(); }));
         },
         [](CMainFrame& frame) {
             xdotool({"windowmap", "--sync", windowId(frame)});
             ASSERT_TRUE(waitUntil([&] { return frame.windowHandle()->isExposed(); }));
         }},
    };
    const std::vector<uint16_t> pressTurn{0xE0, 72};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMainFrame frame(new CQORSimulatorView(bezel));
        ManualRepeatTimers timers(frame.view());
        frame.view()->setRepeatTimerDriver(&timers);
        const RestoreAfterCase restore{frame.view()};
        QObject::connect(&frame, &CMainFrame::aboutRequested, &frame, [&frame] {
            auto* about = new CAboutDlg(&frame);
            about->setAttribute(Qt::WA_DeleteOnClose);
            about->setWindowModality(Qt::ApplicationModal);
            about->show();
        });
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        g_posted.clear();
        g_clock = &timers;
        simSetKeyCodeHandler(recordKey);

        const QPoint knob = frame.view()->mapToGlobal(QPoint(625, 340));
        xdotool({"mousemove", QString::number(knob.x()), QString::number(knob.y()), "mousedown", "1"});
        ASSERT_TRUE(waitUntil([&] { return g_posted.size() >= pressTurn.size(); }));
        EXPECT_EQ(postedCodes(), pressTurn) << "the press";

        c.take(frame);
        if (::testing::Test::HasFatalFailure()) return;
        timers.advanceTo(timers.now() + 5000);
        EXPECT_EQ(postedCodes(), pressTurn) << "turning with the button down";

        xdotool({"mouseup", "1"});
        c.giveBack(frame);
        if (::testing::Test::HasFatalFailure()) return;
        timers.advanceTo(timers.now() + 5000);
        EXPECT_EQ(postedCodes(), pressTurn) << "turning after the release";

    }
}

TEST(KnobHeldOnX, UnderAVirtualDisplay)
{
    qtTestApp();
    if (!qEnvironmentVariableIsEmpty(kOnXMark)) GTEST_SKIP() << "the run under xvfb-run itself";
    for (const char* tool : {"xvfb-run", "Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is missing: scripts/deps.sh installs it";
    }
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QString::fromLatin1(kOnXMark), QStringLiteral("1"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("xvfb-run"), {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1024x768x24"),
                                           QCoreApplication::applicationFilePath(),
                                           QStringLiteral("--gtest_filter=%1").arg(QString::fromLatin1(kOnXCase))});
    if (!run.waitForFinished(kOnXRunMs)) {
        run.kill();
        run.waitForFinished();
        FAIL() << "the run under xvfb-run hung: " << run.readAll().toStdString();
    }
    const std::string out = run.readAll().toStdString();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << out;
    EXPECT_EQ(run.exitCode(), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

}  // namespace
