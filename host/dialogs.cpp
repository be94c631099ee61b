// Dialogs of the shell (see dialogs.h).
#include "dialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "artwork.h"

namespace {

// Builds two fixed-size Qt dialogs in code, one collecting two port numbers and one showing the
// program's name and version. In the port dialog, setPorts changes only the field texts. OK goes
// through accept, which has takeField parse and check each field and stores both numbers before
// closing; Cancel leaves the stored numbers alone.
constexpr int kMaxPort = 255;
const char* const kRangeMessage = "Please enter an integer between 0 and 255.";

QLineEdit* makePortEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    // Digits only, as the original numbers-only edit control; the range is checked on OK.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    // Six digits always fit an int, so an entry such as 999999 parses and is refused by the range
    // check.
    edit->setMaxLength(6);
    edit->setFixedWidth(60);
    return edit;
}

}  // namespace

CSelectComPortDlg::CSelectComPortDlg(QWidget* parent)
    : QDialog(parent), comEdit_(makePortEdit(this)), zdEdit_(makePortEdit(this))
{
    setWindowTitle(QStringLiteral("Select Com Port"));
    auto* grid = new QGridLayout;
    auto* comLabel = new QLabel(QStringLiteral("MapCom Com Port:"), this);
    auto* zdLabel = new QLabel(QStringLiteral("MapZD Com Port:"), this);
    comLabel->setBuddy(comEdit_);
    zdLabel->setBuddy(zdEdit_);
    grid->addWidget(comLabel, 0, 0);
    grid->addWidget(comEdit_, 0, 1);
    grid->addWidget(zdLabel, 1, 0);
    grid->addWidget(zdEdit_, 1, 1);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CSelectComPortDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CSelectComPortDlg::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);
    // Both fields start at 0, so OK is accepted even if nothing is typed.
    setPorts(0, 0);
}

void CSelectComPortDlg::setPorts(int mapCom, int mapZd)
{
    comEdit_->setText(QString::number(mapCom));
    zdEdit_->setText(QString::number(mapZd));
}

// Writes value only on success. An empty field passes the validator but fails toInt, so it is
// refused like 256.
bool CSelectComPortDlg::takeField(QLineEdit* edit, int& value)
{
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok);
    if (ok && v >= 0 && v <= kMaxPort) {
        value = v;
        return true;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("QORSimulator"), QString::fromLatin1(kRangeMessage),
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Focus moves only once the box has closed. With edit as the context object, Qt drops the
    // connection if the field is destroyed first.
    connect(box, &QMessageBox::finished, edit, [edit] {
        edit->setFocus();
        edit->selectAll();
    });
    // open returns at once, so the box outlives this call; it is therefore on the heap and deletes
    // itself on closing.
    box->open();
    return false;
}

void CSelectComPortDlg::accept()
{
    int com = 0, zd = 0;
    // Parsing into locals keeps the stored pair whole: 12 and 300 change neither number. A refused
    // first field skips the second, so only one message appears.
    if (!takeField(comEdit_, com) || !takeField(zdEdit_, zd)) return;
    mapCom_ = com;
    mapZd_ = zd;
    QDialog::accept();
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About QORSimulator"));
    auto* icon = new QLabel(this);
    icon->setPixmap(applicationIcon().pixmap(32, 32));
    auto* version = new QLabel(QStringLiteral("QORSimulator Version 1.2"), this);
    auto* line = new QLabel(QStringLiteral("Panel-mounted GPS navigator simulator"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(version);
    text->addWidget(line);
    auto* row = new QHBoxLayout(this);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(text, 1);
    row->addWidget(ok, 0, Qt::AlignTop);
    row->setSizeConstraint(QLayout::SetFixedSize);
}
