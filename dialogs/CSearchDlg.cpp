/*
 * Takes a text from the user and hands it to a borrowed SearchTarget, which does the finding.
 * OnFind converts the text to the encoding the target reports and passes this dialog as the owner
 * for messages. Find leaves the dialog open, so pressing it again repeats the call.
 */
#include "dialogs/CSearchDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "actions/listing/Search.h"
#include "dialogs/DialogUnits.h"
#include "dialogs/EightBit.h"
#include "dialogs/HelpLauncher.h"
#include "dialogs/Prompt.h"

CSearchDlg::CSearchDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("153"));
    setWindowTitle(QStringLiteral("Search"));
    const qm::dlg::DialogUnits du(font());
    // Sizes follow the font: with base units of 6 x 13 this is 312 x 74 pixels, fractions dropped.
    setFixedSize(du.Size(208, 46));

    FindWhat = new QLineEdit(this);
    FindWhat->setObjectName(QStringLiteral("1050"));
    FindWhat->setMaxLength(qm::kSearchTextMax);
    FindWhat->setGeometry(du.Rect(49, 4, 155, 12));

    FindButton = new QPushButton(QStringLiteral("&Find"), this);
    FindButton->setObjectName(QStringLiteral("1049"));
    FindButton->setGeometry(du.Rect(154, 29, 50, 14));
    FindButton->setDefault(true);

    // Enter presses the button that has the focus, the default one otherwise.
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setAutoDefault(true);
    cancel->setGeometry(du.Rect(100, 29, 50, 14));

    auto* label = new QLabel(QStringLiteral("Find what:"), this);
    label->setGeometry(du.Rect(8, 6, 35, 9));

    setTabOrder(FindWhat, FindButton);
    setTabOrder(FindButton, cancel);
    FindWhat->setFocus();

    qm::dlg::BindHelpKey(this);
    connect(FindButton, &QPushButton::clicked, this, &CSearchDlg::OnFind);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CSearchDlg::SetOwner(SearchTarget* owner) { Owner = owner; }

void CSearchDlg::OnFind() {
    // Asked at each press, since the answer can change while the dialog is open. Without an owner
    // the press does nothing.
    if (!Owner || !Owner->CanSearch()) return;
    // The window finds from its mark, so F3 later goes on from the same place.
    Owner->FindAndShow(qm::gui::QStringToEditText(FindWhat->text(), Owner->TextIsUtf8()), this);
}
