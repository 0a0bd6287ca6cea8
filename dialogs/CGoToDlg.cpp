/*
 * Asks for a place to go to as free text and hands it back unparsed, with a hint of the lines
 * there are to choose from. The caller sets the hint with SetLineCount before showing the dialog.
 */
#include "dialogs/CGoToDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/HelpLauncher.h"

CGoToDlg::CGoToDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("goTo"));
    setWindowTitle(QStringLiteral("Go To"));

    auto* label = new QLabel(QStringLiteral("&Line, identifier or address:"), this);
    Field = new QLineEdit(this);
    Field->setObjectName(QStringLiteral("target"));
    Field->setPlaceholderText(QStringLiteral("12, raw $C51B12 or $C51B12"));
    label->setBuddy(Field);
    Hint = new QLabel(this);
    Hint->setObjectName(QStringLiteral("lines"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(Field);
    layout->addWidget(Hint);
    layout->addWidget(buttons);
    setMinimumWidth(Field->fontMetrics().averageCharWidth() * 40);
    Field->setFocus();

    qm::dlg::BindHelpKey(this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CGoToDlg::SetLineCount(int count) {
    Hint->setText(count > 0 ? QStringLiteral("Lines 1 to %1.").arg(count)
                            : QStringLiteral("The list is empty."));
}

// Neither trimmed nor checked, and OK can be pressed on an empty field, so the caller must cope
// with blanks and with text that names no place.
QString CGoToDlg::Typed() const { return Field->text(); }
