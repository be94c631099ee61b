// The shell's two dialogs: "Select Com Port", which asks for the port numbers of the unit's two
// outputs before the unit starts, and "About QORSimulator". Window thread only.
#pragma once

#include <QDialog>

class QLineEdit;

class CSelectComPortDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSelectComPortDlg(QWidget* parent = nullptr);

    // Fills the fields; the numbers themselves change only when OK accepts the fields.
    void setPorts(int mapCom, int mapZd);
    int mapCom() const { return mapCom_; }
    int mapZd() const { return mapZd_; }

    QLineEdit* mapComEdit() const { return comEdit_; }
    QLineEdit* mapZdEdit() const { return zdEdit_; }

    // OK: accepts only when each field holds a whole number 0..255; otherwise shows why, puts
    // the cursor into the refused field and stays open.
    void accept() override;

private:
    bool takeField(QLineEdit* edit, int& value);

    int mapCom_ = 0;
    int mapZd_ = 0;
    QLineEdit* comEdit_;
    QLineEdit* zdEdit_;
};

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
