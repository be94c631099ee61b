// The simulator's view: paints the bezel picture and, inside it, the unit's screen from the
// published frame, and turns clicks on the bezel's buttons and knobs into the unit's key codes,
// repeating a knob turn while a knob half is held (at once, after 1 s, then every 100 ms) until the
// press ends. It tells once when it has first painted a screen that shows something
// (firstPageShown). Without a usable bezel picture it shows a plain panel of the bezel's size with
// the keys outlined at their places, and the screen where the bezel has it, so every key answers.
//
// Threads: the window thread only. The display refresh thread reaches the view through the
// frame's repaint hook, which only queues a call to the window thread; painting reads a
// consistent copy of the published frame (simFrameSnapshot), so it never races the refresh.
#pragma once

#include <QBasicTimer>
#include <QImage>
#include <QObject>
#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "bezel.h"

// The bezel picture on the simulated drive C: (fsDataPath gives its path on the host).
constexpr const char* kBezelFile = "Simulator/halda.bmp";
// The largest bezel picture read: the build draws one of about 800 KB.
constexpr qint64 kBezelFileMaxBytes = qint64{16} << 20;

// Repeat timers of the knob halves and the periods of their turns.
enum RepeatTimerId : int {
    kRepeatInnerLeft = 5,
    kRepeatInnerRight = 6,
    kRepeatOuterLeft = 7,
    kRepeatOuterRight = 8,
};
constexpr int kRepeatFirstMs = 1000;
constexpr int kRepeatNextMs = 100;

// Runs the view's repeat timers: start (or restart) a timer with a period, stop it. When a timer
// expires the driver calls CQORSimulatorView::OnTimer with its id. The view has one on Qt timers;
// tests install one on a clock of their own.
class RepeatTimerDriver {
public:
    virtual ~RepeatTimerDriver() = default;
    virtual void startRepeat(int id, int periodMs) = 0;
    virtual void stopRepeat(int id) = 0;
};

class CQORSimulatorView : public QWidget {
    Q_OBJECT
public:
    // Loads the bezel picture from the file `bezelPath` (the host's bytes of its name, as given: a
    // name that is not UTF-8 is not changed by a decoding). None (the plain panel in its place)
    // when the file is not a regular file (a FIFO or a device is never read, hostfiles.h) or is
    // over kBezelFileMaxBytes, when it is no picture Qt reads, when the picture is not
    // kBezelWidth x kBezelHeight (its size is read from its header before a pixel is decoded), or
    // when it is damaged (its decoding fails, or the file ends before the picture does).
    explicit CQORSimulatorView(const std::string& bezelPath, QWidget* parent = nullptr);
    ~CQORSimulatorView() override;

    // Whether the bezel picture is shown (else the plain panel, plainBezelPanel in artwork.h).
    bool hasBezel() const { return bezelProblem_.empty(); }
    // Why the bezel picture is not shown, for the window's message: hostFileProblem's words for
    // the file ("missing", "not a regular file", ...), "W x H pixels, not 680 x 400", "damaged",
    // or "not a picture the simulator can read"; empty when it is shown.
    const std::string& bezelProblem() const { return bezelProblem_; }
    // Whether a paint has drawn a screen with a pixel that is not black (the unit has presented
    // a page; until then the screen is all black).
    bool pageShown() const { return pageShown_; }
    // Where the unit's screen is drawn: in the bezel's opening, with its picture or without (the
    // line keys stand beside the screen there and the soft keys under it).
    QPoint screenOrigin() const { return QPoint(kBezelScreenX, kBezelScreenY); }
    QSize sizeHint() const override;

    // Replaces the repeat timer driver (not owned; nullptr restores the Qt timers).
    void setRepeatTimerDriver(RepeatTimerDriver* driver);
    // A repeat timer expired: one more turn, then every 100 ms.
    void OnTimer(int id);

public slots:
    // A new frame was published: repaint the screen area.
    void refreshScreen();

signals:
    // The first paint that drew a page has ended (sent once per view, from the event loop after
    // that paint, so a receiver may grab the window at once).
    void firstPageShown();

protected:
    // While a knob half is held: ends the hold on any event that takes the press from the view.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class QtRepeatTimers;
    RepeatTimerDriver& timers();
    // A knob half pressed: its repeat timer runs and the application's events are watched until
    // the press ends (endHold: every repeat timer stopped, the watch removed).
    void beginHold(int timerId);
    void endHold();
    bool pressTakenBy(const QObject* watched, const QEvent* event) const;

    QImage bezel_;   // the picture, or the plain panel
    bool holding_ = false;
    std::string bezelProblem_;
    QImage screen_;   // indexed 8-bit, the unit's palette
    bool pageShown_ = false;
    std::unique_ptr<QtRepeatTimers> qtTimers_;
    RepeatTimerDriver* driver_ = nullptr;
};

// Posts one key code to the unit's keyboard device.
void postBezelKey(uint8_t code);
