#include "dialogs/CTptEntryDlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "actions/edit/TptEdit.h"
#include "dialogs/DialogFit.h"
#include "dialogs/DialogUnits.h"
#include "dialogs/EightBit.h"
#include "dialogs/HelpLauncher.h"
#include "dialogs/Prompt.h"

namespace {

// Template 157, in dialog units: the fields' left edge, and the labels.
constexpr int kFieldX = 115;

struct FieldLabel {
    const char* text;
    int x, y, w;
};
constexpr FieldLabel kFieldLabels[] = {
    {"SNES address pointed to:     $", 19, 40, 96},  // ends at the field
    {"Sprite number:", 53, 56, 48},
    {"Movement number:", 38, 72, 63},
};

}  // namespace

CTptEntryDlg::CTptEntryDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("157"));
    setWindowTitle(QStringLiteral("Text Pointer Table Entry Editor"));
    const qm::dlg::DialogUnits du(font());

    // The group box first, so the labels and fields stack above it.
    auto* group = new QGroupBox(QStringLiteral("Current Text Pointer Entry:"), this);

    // Each label keeps its right edge, its text set against it, so the "$"
    // stays right before the pointer field. A font wider than the template's
    // moves the fields and the labels' right edges by what the label short of
    // the most room lacks; the group box and the dialog grow by as much.
    int shift = 0;
    QList<QLabel*> labels;
    for (const FieldLabel& row : kFieldLabels) {
        auto* label = new QLabel(QString::fromLatin1(row.text), this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        shift = qMax(shift, label->sizeHint().width() - (du.X(row.x + row.w) - du.X(row.x)));
        labels << label;
    }
    for (int i = 0; i < labels.size(); ++i) {
        const FieldLabel& row = kFieldLabels[i];
        labels[i]->setGeometry(du.X(row.x), du.Y(row.y), du.X(row.x + row.w) - du.X(row.x) + shift,
                               du.Y(8));
    }
    const auto widened = [&](QRect r) { return r.adjusted(0, 0, shift, 0); };
    const auto shifted = [&](QRect r) { return r.translated(shift, 0); };
    setFixedSize(du.Size(202, 117) + QSize(shift, 0));
    group->setGeometry(widened(du.Rect(7, 28, 188, 60)));

    PointerField = MakeField(qm::TptField::Pointer, 39, shift);
    PointerField->setMaxLength(qm::kTptPointerMaxChars);
    SpriteField = MakeField(qm::TptField::Sprite, 55, shift);
    MovementField = MakeField(qm::TptField::Movement, 71, shift);
    const auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    SpriteField->setValidator(digits);
    MovementField->setValidator(digits);

    // Enter presses the button that has the focus, the default one otherwise.
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setAutoDefault(true);
    cancel->setGeometry(shifted(du.Rect(46, 96, 73, 14)));
    auto* ok = new QPushButton(QStringLiteral("&Apply Changes"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    ok->setGeometry(shifted(du.Rect(122, 96, 73, 14)));

    auto* note = new QLabel(
        QStringLiteral("Note: Using this feature without the proper knowledge can seriously "
                       "screw up your game.  Please read the help file first."),
        this);
    note->setObjectName(QStringLiteral("note"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    note->setGeometry(widened(du.Rect(7, 7, 188, 19)));
    qm::dlg::GrowToFit(this, note);

    setTabOrder(PointerField, SpriteField);
    setTabOrder(SpriteField, MovementField);
    setTabOrder(MovementField, cancel);
    setTabOrder(cancel, ok);
    PointerField->setFocus();

    qm::dlg::BindHelpKey(this);
    connect(ok, &QPushButton::clicked, this, &CTptEntryDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

namespace {

// The template's control id of each field.
int ControlId(qm::TptField field) {
    switch (field) {
        case qm::TptField::Pointer:
            return 1052;
        case qm::TptField::Sprite:
            return 1053;
        case qm::TptField::Movement:
            return 1054;
        case qm::TptField::None:
            break;
    }
    return 0;
}

}  // namespace

QLineEdit* CTptEntryDlg::MakeField(qm::TptField which, int y, int shift) {
    const qm::dlg::DialogUnits du(font());
    auto* field = new QLineEdit(this);
    field->setObjectName(QString::number(ControlId(which)));
    field->setGeometry(du.Rect(kFieldX, y, 62, 12).translated(shift, 0));
    return field;
}

void CTptEntryDlg::SetEntry(const qm::TptFields& entry) {
    PointerText = QString::fromStdString(qm::FormatTptPointer(entry.pointer));
    Sprite = entry.sprite;
    Movement = entry.movement;
    // A longer pointer is shown whole, never cut to one that would be
    // written; the six-character check on OK refuses it.
    PointerField->setMaxLength(qMax<int>(qm::kTptPointerMaxChars, PointerText.size()));
    PointerField->setText(PointerText);
    SpriteField->setText(QString::number(Sprite));
    MovementField->setText(QString::number(Movement));
}

qm::SnesAddress CTptEntryDlg::GetPointer() const {
    return qm::SnesAddress(
        static_cast<int32_t>(qm::ParseTptPointer(qm::gui::QStringToEightBit(PointerText))));
}

void CTptEntryDlg::accept() {
    const qm::TptValidation check =
        qm::ValidateTptFields(qm::gui::QStringToEightBit(PointerField->text()),
                              qm::gui::QStringToEightBit(SpriteField->text()),
                              qm::gui::QStringToEightBit(MovementField->text()));
    if (!check.ok) {
        qm::gui::Prompt::Message(this, QString::fromStdString(check.message), windowTitle(),
                                 qm::gui::PromptIcon::Warning);
        QLineEdit* field = check.failed == qm::TptField::Pointer  ? PointerField
                           : check.failed == qm::TptField::Sprite ? SpriteField
                                                                  : MovementField;
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        return;
    }
    PointerText = PointerField->text();
    Sprite = check.sprite;
    Movement = check.movement;
    Accepted = true;
    QDialog::accept();
}
