#include "dialogs/CTptEntryDlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "actions/TptEdit.h"
#include "app/Prompt.h"
#include "app/EightBit.h"
#include "dialogs/DialogFit.h"
#include "dialogs/DialogUnits.h"


CTptEntryDlg::CTptEntryDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("157"));
    setWindowTitle(QStringLiteral("Text Pointer Table Entry Editor"));
    const qm::dlg::DialogUnits du(font());
    setFixedSize(du.Size(202, 117));

    // The group box first, so the fields stack above it.
    auto* group = new QGroupBox(QStringLiteral("Current Text Pointer Entry:"), this);
    group->setGeometry(du.Rect(7, 28, 188, 60));

    PointerField = MakeField(qm::TptPointerField, 39);
    PointerField->setMaxLength(qm::kTptPointerMaxChars);
    SpriteField = MakeField(qm::TptSpriteField, 55);
    MovementField = MakeField(qm::TptMovementField, 71);
    const auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    SpriteField->setValidator(digits);
    MovementField->setValidator(digits);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setAutoDefault(false);
    cancel->setGeometry(du.Rect(46, 96, 73, 14));
    auto* ok = new QPushButton(QStringLiteral("&Apply Changes"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    ok->setGeometry(du.Rect(122, 96, 73, 14));

    auto* note = new QLabel(
        QStringLiteral("Note: Using this feature without the proper knowledge can seriously "
                       "screw up your game.  Please read the help file first."),
        this);
    note->setObjectName(QStringLiteral("note"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    note->setGeometry(du.Rect(7, 7, 188, 19));
    for (const auto& [text, x, y, w] :
         {std::tuple{"SNES address pointed to:     $", 19, 40, 96},
          std::tuple{"Sprite number:", 53, 56, 48}, std::tuple{"Movement number:", 38, 72, 63}}) {
        auto* label = new QLabel(QString::fromLatin1(text), this);
        label->setGeometry(du.Rect(x, y, w, 8));
        qm::dlg::WidenToFit(label, du.X(114));
    }
    qm::dlg::GrowToFit(this, note);

    setTabOrder(PointerField, SpriteField);
    setTabOrder(SpriteField, MovementField);
    setTabOrder(MovementField, cancel);
    setTabOrder(cancel, ok);
    PointerField->setFocus();

    connect(ok, &QPushButton::clicked, this, &CTptEntryDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QLineEdit* CTptEntryDlg::MakeField(int id, int y)
{
    const qm::dlg::DialogUnits du(font());
    auto* field = new QLineEdit(this);
    field->setObjectName(QString::number(id));
    field->setGeometry(du.Rect(115, y, 62, 12));
    return field;
}

void CTptEntryDlg::SetEntry(int32_t pointer, int32_t sprite, int32_t movement)
{
    PointerText = QString::fromStdString(qm::FormatTptPointer(pointer));
    Sprite = sprite;
    Movement = movement;
    PointerField->setText(PointerText);
    SpriteField->setText(QString::number(Sprite));
    MovementField->setText(QString::number(Movement));
}

uint32_t CTptEntryDlg::GetPointer() const
{
    return qm::ParseTptPointer(qm::gui::QStringToEightBit(PointerText));
}

void CTptEntryDlg::accept()
{
    const qm::TptValidation check =
        qm::ValidateTptFields(qm::gui::QStringToEightBit(PointerField->text()),
                              qm::gui::QStringToEightBit(SpriteField->text()),
                              qm::gui::QStringToEightBit(MovementField->text()));
    if (check.failed != qm::TptNoField) {
        qm::gui::Prompt::Message(this, QString::fromStdString(check.message), windowTitle(),
                         qm::gui::PromptIcon::Warning);
        QLineEdit* field = check.failed == qm::TptPointerField  ? PointerField
                           : check.failed == qm::TptSpriteField ? SpriteField
                                                                : MovementField;
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        return;
    }
    PointerText = PointerField->text();
    Sprite = check.sprite;
    Movement = check.movement;
    Accepted = 1;
    QDialog::accept();
}
