/*
 * Builds a fixed-size notice with a picture and a handful of working but unconnected controls.
 * Everything happens in the constructor: controls are created as children of the dialog, which
 * deletes them, and placed through du, built from the dialog's font. Only the OK button is
 * connected, and it closes the dialog as accepted.
 */
#include "dialogs/CCompressionDlg.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>

#include "dialogs/DialogBitmaps.h"
#include "dialogs/DialogFit.h"
#include "dialogs/DialogUnits.h"
#include "dialogs/HelpLauncher.h"

CCompressionDlg::CCompressionDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("163"));
    setWindowTitle(QStringLiteral("Happy-Land is joy full place!"));
    const qm::dlg::DialogUnits du(font());
    setFixedSize(du.Size(186, 94));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    ok->setGeometry(du.Rect(129, 73, 50, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("164"));
    picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    const QPixmap pixmap = qm::dlg::DialogBitmap(164);
    picture->setPixmap(pixmap);
    // The frame takes room on both sides of the bitmap, so its width counts twice: a bitmap 40
    // pixels wide in a 1-pixel frame needs 42. Read it after setFrameStyle, which decides it.
    const int edge = 2 * picture->frameWidth();
    picture->setGeometry(du.X(7), du.Y(7), pixmap.width() + edge, pixmap.height() + edge);

    auto* notice = new QLabel(QStringLiteral("Hey, I ain't doing compression since you can use "
                                             "an extra meg of space now!  So play with these "
                                             "gizmos instead!"),
                              this);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notice->setGeometry(du.Rect(51, 7, 128, 26));

    // The gizmos: nothing reads or handles them.
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("1053"));
    slider->setTickPosition(QSlider::NoTicks);
    slider->setGeometry(du.Rect(7, 47, 55, 9));

    // Bare up-down arrows with no field of their own.
    auto* spin = new QScrollBar(Qt::Vertical, this);
    spin->setObjectName(QStringLiteral("1054"));
    // A scroll bar takes no keyboard focus by default, so without this the Tab key would skip it
    // despite the tab order below.
    spin->setFocusPolicy(Qt::StrongFocus);
    spin->setGeometry(du.Rect(71, 42, 11, 20));

    auto* boo = new QCheckBox(QStringLiteral("Boo!"), this);
    boo->setObjectName(QStringLiteral("1055"));
    boo->setGeometry(du.Rect(35, 56, 33, 10));

    auto* address = new QLineEdit(this);
    address->setObjectName(QStringLiteral("1056"));
    // Each 0 takes a digit but does not require one, and the underscore shows where a digit is
    // still absent. The mask limits the characters only, so 999 is accepted in any group.
    address->setInputMask(QStringLiteral("000.000.000.000;_"));
    address->setGeometry(du.Rect(112, 47, 59, 11));

    // Starts at the date on which the dialog is built.
    auto* date = new QDateEdit(QDate::currentDate(), this);
    date->setObjectName(QStringLiteral("1058"));
    date->setCalendarPopup(true);
    date->setGeometry(du.Rect(71, 71, 56, 16));

    auto* monkeyBait = new QPushButton(QStringLiteral("Monkey bait"), this);
    monkeyBait->setObjectName(QStringLiteral("1059"));
    monkeyBait->setAutoDefault(true);  // Enter on it presses it, not OK
    monkeyBait->setGeometry(du.Rect(7, 71, 62, 14));

    auto* edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("1060"));
    edit->setGeometry(du.Rect(83, 34, 29, 12));

    // Each call puts its second control right after its first, so the calls must run in this order
    // to form one chain. OK was created first and would otherwise come first; the chain puts it
    // last.
    setTabOrder(slider, spin);
    setTabOrder(spin, boo);
    setTabOrder(boo, address);
    setTabOrder(address, date);
    setTabOrder(date, monkeyBait);
    setTabOrder(monkeyBait, edit);
    setTabOrder(edit, ok);
    // Comes after every setGeometry call above, so that the whole layout is in place when it runs.
    qm::dlg::GrowToFit(this, notice);
    qm::dlg::BindHelpKey(this);
}
