// The bezel view (see qorsimview.h). State: the bezel picture or the plain panel (and why the
// picture is not shown), the screen image, whether a page has been painted, the repeat timers and
// whether a knob half is held; the window thread's pointer to the live view and the "repaint
// queued" flag that the refresh thread sets (an atomic) so that at most one repaint call waits in
// the queue.
#include "qorsimview.h"

#include <QApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "artwork.h"
#include "hostfiles.h"
#include "le_bytes.h"
#include "simframe.h"

namespace {

CQORSimulatorView* g_liveView = nullptr;   // window thread only
std::atomic<bool> g_repaintQueued{false};

// The frame's repaint hook, on the refresh thread: queue one call to the window thread.
void queueRepaint()
{
    if (g_repaintQueued.exchange(true)) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        g_repaintQueued.store(false);
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [] {
            g_repaintQueued.store(false);
            if (g_liveView) g_liveView->refreshScreen();
        },
        Qt::QueuedConnection);
}

// Whether a screen image (indexed, the unit's palette) has a pixel that is not black. Several
// palette entries are black, so the test goes by colour, not by index 0.
bool showsSomething(const QImage& screen)
{
    static const std::array<bool, 256> lit = [] {
        std::array<bool, 256> t{};
        for (size_t i = 0; i < t.size(); ++i) {
            const PaletteEntry& e = kSimPalette[i];
            t[i] = (e.red | e.green | e.blue) != 0;
        }
        return t;
    }();
    const uchar* bits = screen.constBits();
    return std::any_of(bits, bits + screen.sizeInBytes(), [](uchar v) { return lit[v]; });
}

struct KnobHalf {
    int timer;
    uint8_t code;
};
// Timer id and code of each knob half, in timer-id order.
constexpr KnobHalf kKnobHalves[] = {
    {kRepeatInnerLeft, kKnobInnerLeft},
    {kRepeatInnerRight, kKnobInnerRight},
    {kRepeatOuterLeft, kKnobOuterLeft},
    {kRepeatOuterRight, kKnobOuterRight},
};

int repeatTimerOf(const BezelHit& hit)
{
    const bool inner = kBezelAreas[hit.area].kind == BezelAreaKind::InnerRing;
    if (inner) return hit.rightHalf ? kRepeatInnerRight : kRepeatInnerLeft;
    return hit.rightHalf ? kRepeatOuterRight : kRepeatOuterLeft;
}

void postKnobTurn(uint8_t code)
{
    postBezelKey(KEY_EXTENDED_PREFIX);
    postBezelKey(code);
}

// The most a picture's decoding may allocate, in MiB: a bezel-sized picture of 64 bits a pixel
// (the widest format a reader decodes into), so that a reader that cannot tell the size from the
// header still stops at a picture of about the bezel's size.
constexpr int kBezelDecodeLimitMiB = (kBezelWidth * kBezelHeight * 8 >> 20) + 1;

std::string sizeProblem(const QSize& size)
{
    return std::to_string(size.width()) + " x " + std::to_string(size.height()) + " pixels, not " +
           std::to_string(kBezelWidth) + " x " + std::to_string(kBezelHeight);
}

// The size a BMP or GIF header claims, for the pictures whose size Qt will not tell (it refuses
// the headers of pictures far larger than the bezel); an invalid size for anything else. BMP:
// after the 14-byte file header, the info header's size, then the width and the height (16 bits
// each in the 12-byte header of the oldest BMPs, else 32 bits signed, a negative height for rows
// stored top down). GIF: the logical screen's width and height, 16 bits each, after the signature.
QSize headerSize(const std::string& bytes)
{
    if (bytes.size() >= 26 && bytes.compare(0, 2, "BM") == 0) {
        const uint32_t infoSize = readLe32(bytes.data() + 14);
        if (infoSize == 12) return QSize(readLe16(bytes.data() + 18), readLe16(bytes.data() + 20));
        const int32_t width = readLeS32(bytes.data() + 18);
        const int32_t height = readLeS32(bytes.data() + 22);
        if (infoSize < 16 || width < 0 || height == std::numeric_limits<int32_t>::min()) return {};
        return QSize(width, std::abs(height));
    }
    if (bytes.size() >= 10 && (bytes.compare(0, 6, "GIF87a") == 0 || bytes.compare(0, 6, "GIF89a") == 0))
        return QSize(readLe16(bytes.data() + 6), readLe16(bytes.data() + 8));
    return {};
}

// The picture's bytes as Qt's image readers read them, noting the reads the bytes could not fill.
// Qt's readers do not all tell a file cut short: its PNG reader fails, but its JPEG and GIF
// readers, having asked for more at the end of the bytes, give the picture with the rest grey or
// blank, and its BMP reader stops without a word at the first row it cannot read whole. Unbuffered
// and no QBuffer, so that every read a reader makes comes here (the JPEG reader takes a QBuffer's
// bytes without reading them).
class PictureSource : public QIODevice {
public:
    explicit PictureSource(const std::string& bytes) : bytes_(bytes) { open(ReadOnly | Unbuffered); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return static_cast<qint64>(bytes_.size()); }
    void forgetShortReads() { cutShort_ = ranOut_ = false; }
    // A read that got fewer bytes than it asked for; one that asked at the end and got none.
    bool cutShort() const { return cutShort_; }
    bool ranOut() const { return ranOut_; }

protected:
    qint64 readData(char* out, qint64 max) override
    {
        const qint64 at = pos();   // a reader may seek past the end
        const qint64 n = std::clamp<qint64>(size() - at, 0, max);
        if (n > 0) std::copy_n(bytes_.data() + at, n, out);
        if (n < max) {
            cutShort_ = true;
            ranOut_ = ranOut_ || n == 0;
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const std::string& bytes_;
    bool cutShort_ = false;
    bool ranOut_ = false;
};

// The bezel picture at `path` (RGB32), or a null picture and in *problem why it is not used. Only
// a regular file within the bound is read (readHostFile, hostfiles.h); the picture's size is taken
// from its header, and only a picture of the bezel's size is decoded. A picture of the bezel's
// size whose decoding fails, or whose reader needed more than the file holds, is damaged.
QImage loadBezelPicture(const std::string& path, std::string* problem)
{
    std::string bytes;
    const HostFileVerdict verdict = readHostFile(path.c_str(), kBezelFileMaxBytes, &bytes);
    if (verdict != HostFileVerdict::Usable) {
        *problem = hostFileProblem(verdict, kBezelFileMaxBytes);
        return {};
    }
    PictureSource source(bytes);
    QImageReader reader(&source);   // the format from the bytes, whatever the file's name
    reader.setAllocationLimit(kBezelDecodeLimitMiB);
    const QSize bezelSize(kBezelWidth, kBezelHeight);
    QSize claimed = reader.size();   // the header only
    if (!claimed.isValid()) claimed = headerSize(bytes);
    if (claimed.isValid() && claimed != bezelSize) {
        *problem = sizeProblem(claimed);
        return {};
    }
    const QByteArray format = reader.format();   // known before the read only
    source.forgetShortReads();   // telling the format and the size may look past a small file's end
    QImage picture;
    if (!reader.read(&picture)) {
        *problem = claimed.isValid() ? "damaged" : "not a picture the simulator can read";
        return {};
    }
    if (source.ranOut() || (format == "bmp" && source.cutShort())) {
        *problem = "damaged";
        return {};
    }
    if (picture.size() != bezelSize) {
        *problem = sizeProblem(picture.size());
        return {};
    }
    return picture.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

void postBezelKey(uint8_t code)
{
    const uint16_t word = code;
    simPostKeyCode(&word);
}

// The view's own repeat timers on Qt's timer events.
class CQORSimulatorView::QtRepeatTimers : public QObject, public RepeatTimerDriver {
public:
    explicit QtRepeatTimers(CQORSimulatorView* view) : view_(view) {}
    void startRepeat(int id, int periodMs) override
    {
        if (QBasicTimer* t = timer(id)) t->start(periodMs, Qt::PreciseTimer, this);
    }
    void stopRepeat(int id) override
    {
        if (QBasicTimer* t = timer(id)) t->stop();
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        for (const KnobHalf& k : kKnobHalves) {
            if (timers_[k.timer - kRepeatInnerLeft].timerId() == event->timerId()) {
                view_->OnTimer(k.timer);
                return;
            }
        }
        QObject::timerEvent(event);
    }

private:
    QBasicTimer* timer(int id)
    {
        return id >= kRepeatInnerLeft && id <= kRepeatOuterRight ? &timers_[id - kRepeatInnerLeft] : nullptr;
    }
    CQORSimulatorView* view_;
    std::array<QBasicTimer, 4> timers_;
};

CQORSimulatorView::CQORSimulatorView(const std::string& bezelPath, QWidget* parent)
    : QWidget(parent),
      screen_(kFrameWidth, kFrameHeight, QImage::Format_Indexed8),
      qtTimers_(std::make_unique<QtRepeatTimers>(this))
{
    bezel_ = loadBezelPicture(bezelPath, &bezelProblem_);
    if (bezel_.isNull()) bezel_ = plainBezelPanel();
    QList<QRgb> colours;
    colours.reserve(256);
    for (const PaletteEntry& e : kSimPalette) colours.append(qRgb(e.red, e.green, e.blue));
    screen_.setColorTable(colours);
    screen_.fill(0);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    g_liveView = this;
    simSetInvalidateHandler(queueRepaint);
}

CQORSimulatorView::~CQORSimulatorView()
{
    if (holding_) qApp->removeEventFilter(this);
    if (g_liveView == this) {
        simSetInvalidateHandler(nullptr);
        g_liveView = nullptr;
    }
}

// The bezel's size, with its picture or with the plain panel: the keys lie all over it.
QSize CQORSimulatorView::sizeHint() const { return QSize(kBezelWidth, kBezelHeight); }

void CQORSimulatorView::setRepeatTimerDriver(RepeatTimerDriver* driver)
{
    endHold();
    driver_ = driver;
}

RepeatTimerDriver& CQORSimulatorView::timers() { return driver_ ? *driver_ : *qtTimers_; }

void CQORSimulatorView::refreshScreen() { update(QRect(screenOrigin(), QSize(kFrameWidth, kFrameHeight))); }

void CQORSimulatorView::paintEvent(QPaintEvent* event)
{
    QPainter g(this);
    g.drawImage(event->rect(), bezel_, event->rect());
    // The image rows are 320 bytes, a multiple of 4, so the frame copies in one piece.
    static_assert(kFrameWidth % 4 == 0, "indexed image rows carry no padding");
    simFrameSnapshot(screen_.bits());
    g.drawImage(screenOrigin(), screen_);
    // Until the unit presents its first page the screen is all black; once a paint has drawn one,
    // say so from the event loop, after this paint (a receiver's grab paints the view again).
    if (!pageShown_ && showsSomething(screen_)) {
        pageShown_ = true;
        QMetaObject::invokeMethod(this, [this] { emit firstPageShown(); }, Qt::QueuedConnection);
    }
}

void CQORSimulatorView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    const BezelHit hit = bezelHitTest(p.x(), p.y());
    if (hit.area < 0) return;
    if (!hit.knob()) {
        postBezelKey(hit.code());
        return;
    }
    postKnobTurn(hit.code());
    beginHold(repeatTimerOf(hit));
}

void CQORSimulatorView::OnTimer(int id)
{
    for (const KnobHalf& k : kKnobHalves) {
        if (k.timer == id) {
            postKnobTurn(k.code);
            timers().startRepeat(id, kRepeatNextMs);
            return;
        }
    }
}

void CQORSimulatorView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) endHold();
    QWidget::mouseReleaseEvent(event);
}

// The press's release normally comes back to the view, wherever the pointer is, but the press can
// be taken from it first, and its release then never comes: the application's events are watched
// for that while the knob turns (an application filter, so that a menu's or a dialog's events are
// seen too).
void CQORSimulatorView::beginHold(int timerId)
{
    timers().startRepeat(timerId, kRepeatFirstMs);
    if (!holding_) qApp->installEventFilter(this);
    holding_ = true;
}

void CQORSimulatorView::endHold()
{
    for (const KnobHalf& k : kKnobHalves) timers().stopRepeat(k.timer);
    if (holding_) qApp->removeEventFilter(this);
    holding_ = false;
}

bool CQORSimulatorView::eventFilter(QObject* watched, QEvent* event)
{
    if (holding_ && pressTakenBy(watched, event)) endHold();
    return QWidget::eventFilter(watched, event);   // the event goes on as it would
}

// Whether `event` means the press can no longer be released on the view.
bool CQORSimulatorView::pressTakenBy(const QObject* watched, const QEvent* event) const
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        // The release itself, wherever it is delivered: a menu that took the pointer gets it.
        return static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
    case QEvent::Show:
        // A menu opening grabs the pointer: the release goes to it, or nowhere once it has closed.
        return watched->isWidgetType() && static_cast<const QWidget*>(watched)->windowType() == Qt::Popup;
    case QEvent::Hide:               // the view hidden, its window too or minimised
    case QEvent::WindowBlocked:      // a modal dialog over its window
    case QEvent::WindowDeactivate:   // another window took the focus
        return watched == this;
    case QEvent::Expose: {
        // The window unmapped: the server ends the press's grab, and the release goes elsewhere.
        const QWindow* surface = window()->windowHandle();
        return watched == surface && !surface->isExposed();
    }
    default:
        return false;
    }
}

void CQORSimulatorView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const BezelHit hit = bezelHitTest(p.x(), p.y());
    if (hit.area < 0) {
        unsetCursor();
        return;
    }
    switch (kBezelAreas[hit.area].kind) {
    case BezelAreaKind::Button:
        setCursor(bezelCursor(BezelCursor::Button));
        break;
    case BezelAreaKind::InnerRing:
        setCursor(bezelCursor(hit.rightHalf ? BezelCursor::InnerRight : BezelCursor::InnerLeft));
        break;
    case BezelAreaKind::OuterRing:
        setCursor(bezelCursor(hit.rightHalf ? BezelCursor::OuterRight : BezelCursor::OuterLeft));
        break;
    }
}
