// The main window (see mainframe.h).
#include "mainframe.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include "artwork.h"
#include "qorsimview.h"

CMainFrame::CMainFrame(CQORSimulatorView* view, QWidget* parent) : QMainWindow(parent), view_(view)
{
    setWindowTitle(QStringLiteral("QORSimulator"));
    setWindowIcon(applicationIcon());
    // A fixed-size window: no maximize box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* exitAction = file->addAction(QStringLiteral("E&xit"));
    exitAction->setShortcut(QKeySequence::Quit);
    connect(exitAction, &QAction::triggered, this, &QWidget::close);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* about = help->addAction(QStringLiteral("&About QORSimulator..."));
    connect(about, &QAction::triggered, this, &CMainFrame::aboutRequested);

    view_->setParent(this);
    view_->setFixedSize(view_->sizeHint());
    setCentralWidget(view_);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void CMainFrame::changeEvent(QEvent* event)
{
    // Coming back to the front redraws the whole bezel.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) view_->update();
    QMainWindow::changeEvent(event);
}
