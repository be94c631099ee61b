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
    PreCreateWindow();
    OnCreate();
}

// The caption shows the application's title alone; a fixed-size window has no maximize box.
void CMainFrame::PreCreateWindow()
{
    setWindowTitle(QStringLiteral("QORSimulator"));
    setWindowIcon(applicationIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
}

// The menus and the view, then the window centred on the desktop at its final size.
void CMainFrame::OnCreate()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* exitAction = file->addAction(QStringLiteral("E&xit"));
    exitAction->setShortcut(QKeySequence::Quit);
    connect(exitAction, &QAction::triggered, this, &QWidget::close);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* about = help->addAction(QStringLiteral("&About QORSimulator..."));
    connect(about, &QAction::triggered, this, &CMainFrame::aboutRequested);

    view_->setParent(this);
    setCentralWidget(view_);
    OnSizing();

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// The window keeps the bezel's size whichever edge is dragged: the view is fixed to the bezel's
// size and the layout fixes the window around it and the menu bar.
void CMainFrame::OnSizing()
{
    view_->setFixedSize(view_->sizeHint());
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
}

// Coming back to the front redraws the whole bezel.
void CMainFrame::OnActivate(bool active)
{
    if (active) view_->update();
}

void CMainFrame::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange) OnActivate(isActiveWindow());
    QMainWindow::changeEvent(event);
}
