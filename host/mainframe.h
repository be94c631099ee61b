// The main window: caption "QORSimulator", the menus "&File" ("E&xit") and "&Help" ("&About
// QORSimulator..."), and the bezel view. Its size is fixed to the bezel's, with the picture or the
// plain panel shown without it (no resizing, no maximize), and it opens centred on the desktop.
// Window thread only.
#pragma once

#include <QMainWindow>

class CQORSimulatorView;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Takes the view over.
    explicit CMainFrame(CQORSimulatorView* view, QWidget* parent = nullptr);

    CQORSimulatorView* view() const { return view_; }

signals:
    void aboutRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    // The window's operations, each called from the Qt event that stands for it: the style before
    // the window exists (constructor), the menus, view and place once it does (constructor), the
    // fixed size (from OnCreate: the layout holds it against every drag), a redraw of the bezel on
    // activation (changeEvent).
    void PreCreateWindow();
    void OnCreate();
    void OnSizing();
    void OnActivate(bool active);

    CQORSimulatorView* view_;
};
