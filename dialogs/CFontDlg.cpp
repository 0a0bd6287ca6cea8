/*
 * Builds one dialog for both directions of a font transfer; it only collects the font and the
 * folder and touches no font file itself. A change to either field runs ShowFiles, which rewrites
 * the sentence naming the two files and decides whether the accept button can be pressed. The
 * caller may preset both fields through SetChoice, then reads Font() and Folder() after
 * acceptance.
 */
#include "dialogs/CFontDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/HelpLauncher.h"
#include "dialogs/Prompt.h"

CFontDlg::CFontDlg(Direction direction, QWidget* parent) : QDialog(parent), direction_(direction) {
    const bool exporting = direction == Direction::Export;
    setObjectName(exporting ? QStringLiteral("exportFont") : QStringLiteral("importFont"));
    setWindowTitle(exporting ? QStringLiteral("Export Font") : QStringLiteral("Import Font"));

    font_ = new QComboBox(this);
    font_->setObjectName(QStringLiteral("font"));
    // The id travels as item data, so Font() and SetChoice() do not depend on the order of kFonts.
    for (const qm::game::FontFacts& facts : qm::game::kFonts)
        font_->addItem(QString::fromLatin1(facts.name), static_cast<int>(facts.id));
    folder_ = new QLineEdit(this);
    folder_->setObjectName(QStringLiteral("folder"));
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), this);
    browse->setObjectName(QStringLiteral("browse"));
    // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter could
    // open the folder prompt.
    browse->setAutoDefault(false);
    files_ = new QLabel(this);
    files_->setObjectName(QStringLiteral("files"));
    files_->setWordWrap(true);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Font:"), font_);
    form->addRow(QStringLiteral("F&older:"), folderRow);
    // A form row that holds a layout gets a label with no buddy, so Alt+O would lead nowhere until
    // it is tied to the field by hand.
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(folderRow)))
        label->setBuddy(folder_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName(QStringLiteral("1"));
    ok_->setText(exporting ? QStringLiteral("&Export") : QStringLiteral("&Import"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(files_);
    layout->addWidget(buttons);
    setMinimumWidth(folder_->fontMetrics().averageCharWidth() * 60);
    font_->setFocus();

    qm::dlg::BindHelpKey(this);
    connect(font_, &QComboBox::currentIndexChanged, this, &CFontDlg::ShowFiles);
    connect(folder_, &QLineEdit::textChanged, this, &CFontDlg::ShowFiles);
    connect(browse, &QPushButton::clicked, this, &CFontDlg::Browse);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The connections came after the combo box was filled, so the first text and the button's
    // state need this call.
    ShowFiles();
}

// The font must be one of kFonts: for another id findData gives -1 and the combo box is left with
// no choice.
void CFontDlg::SetChoice(qm::game::FontId font, const QString& folder) {
    font_->setCurrentIndex(font_->findData(static_cast<int>(font)));
    folder_->setText(folder);
}

qm::game::FontId CFontDlg::Font() const {
    return static_cast<qm::game::FontId>(font_->currentData().toInt());
}

// A folder of blanks alone counts as empty, which keeps the accept button disabled in ShowFiles.
QString CFontDlg::Folder() const { return folder_->text().trimmed(); }

void CFontDlg::Browse() {
    const QString chosen = qm::gui::Prompt::FolderName(this, windowTitle(), Folder());
    // An empty answer leaves the typed folder alone; a new one reaches ShowFiles through
    // textChanged.
    if (!chosen.isEmpty()) folder_->setText(chosen);
}

// The two files, named as they will be, so the user knows what to draw in.
void CFontDlg::ShowFiles() {
    const QString name = QString::fromLatin1(qm::FontName(Font()));
    const QString files = QStringLiteral("%1.png and %1-widths.tsv").arg(name);
    files_->setText(direction_ == Direction::Export
                        ? QStringLiteral("Writes %1 into the folder.").arg(files)
                        : QStringLiteral("Reads %1 from the folder and writes the font into "
                                         "the image.")
                              .arg(files));
    ok_->setEnabled(!Folder().isEmpty());
}
