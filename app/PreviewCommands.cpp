/*
 * Runs the preview window and the export and import of fonts. Redraw is the centre: it reads the
 * fonts from the image, lays out the edit text, draws it and lists the problems, and it is reached
 * from ShowPreview, Follow, a changed option and a finished import. It leaves data_, text_ and
 * layout_ behind, from which ChooseProblem turns a chosen problem into a mark on the picture and a
 * selection in the edit box. Both font commands ask through AskFont, but only the import goes
 * through the host's RunWrite.
 */
#include "app/PreviewCommands.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>

#include "actions/preview/FontFiles.h"
#include "actions/preview/PreviewLines.h"
#include "app/EditorHost.h"
#include "app/Places.h"
#include "dialogs/CFontDlg.h"
#include "dialogs/CPreviewDlg.h"
#include "dialogs/EightBit.h"
#include "dialogs/NativePath.h"

using qm::gui::Prompt;

namespace {

const char* const kPlaceholderKey = "preview/placeholderWidth";
const char* const kFontKey = "fonts/font";
const char* const kFolderKey = "fonts/folder";
const char* const kExportCaption = "Export Font";
const char* const kNoImage = "No image is open: open one to see its text as the game draws it.";

struct FontChoice {
    qm::game::FontId font = qm::game::FontId::Main;
    std::string folder;
};

// The font and the folder, offered as last chosen (at first, the image's
// own folder); false on Cancel.
bool AskFont(EditorHost& host, CFontDlg::Direction direction, FontChoice* choice) {
    QSettings* settings = qm::gui::PlaceSettings();
    qm::game::FontId font = qm::game::FontId::Main;
    QString folder;
    if (settings) {
        // The name comes from stored settings and may match no font, so a failed lookup falls back
        // to Main, whatever it left in font.
        if (!qm::FontIdFromName(settings->value(QLatin1String(kFontKey)).toString().toStdString(),
                                &font))
            font = qm::game::FontId::Main;
        folder = settings->value(QLatin1String(kFolderKey)).toString();
    }
    // The image is dereferenced here, so a caller must have checked that one is open.
    if (folder.isEmpty())
        folder = QFileInfo(qm::gui::QtPath(host.GetSession().image->Path())).absolutePath();
    CFontDlg dialog(direction, host.HostWidget());
    dialog.SetChoice(font, folder);
    // An accepted dialog without a folder counts as Cancel; choice is left untouched in both
    // cases.
    if (Prompt::Exec(dialog) != QDialog::Accepted || dialog.Folder().isEmpty()) return false;
    choice->font = dialog.Font();
    choice->folder = qm::gui::NativePath(dialog.Folder());
    if (settings) {
        settings->setValue(QLatin1String(kFontKey),
                           QString::fromLatin1(qm::FontName(choice->font)));
        settings->setValue(QLatin1String(kFolderKey), dialog.Folder());
    }
    return true;
}

// Beside the editor when there is room on its screen, else over its right edge.
void PlaceBeside(QWidget& window, const QWidget& editor) {
    const QRect frame = editor.frameGeometry();
    QPoint at = frame.topRight() + QPoint(8, 0);
    if (const QScreen* screen = editor.screen()) {
        const QRect room = screen->availableGeometry();
        // With a room from 0 to 1919 and a wanted x of 1508, a window 300 wide stays at 1508,
        // while one 600 wide moves back to 1319. The outer max wins for a window wider than the
        // screen, so its left edge stays visible.
        at.setX(std::max(room.left(), std::min(at.x(), room.right() - window.width())));
        at.setY(std::max(room.top(), std::min(at.y(), room.bottom() - window.height())));
    }
    window.move(at);
}

}  // namespace

PreviewCommands::~PreviewCommands() {
    // The QPointer is null if the window was never opened or its parent has already destroyed it.
    // Otherwise the place has to be saved before the delete, while the window can still be asked
    // for it.
    if (!dialog_) return;
    if (QSettings* settings = qm::gui::PlaceSettings()) SavePlace(*settings);
    delete dialog_;
}

void PreviewCommands::ShowPreview() {
    if (!dialog_) {
        QWidget* editor = host_.HostWidget();
        dialog_ = new CPreviewDlg(editor);
        QSettings* settings = qm::gui::PlaceSettings();
        // The stored width is set before optionsChanged is connected, so that setting it cannot
        // write it back or start a drawing.
        if (settings)
            dialog_->SetPlaceholderWidth(
                settings->value(QLatin1String(kPlaceholderKey), qm::game::kDefaultPlaceholderWidth)
                    .toInt());
        if (!settings || !dialog_->RestorePlace(*settings)) PlaceBeside(*dialog_, *editor);
        QObject::connect(dialog_, &CPreviewDlg::optionsChanged, dialog_, [this] {
            if (QSettings* kept = qm::gui::PlaceSettings())
                kept->setValue(QLatin1String(kPlaceholderKey), dialog_->PlaceholderWidth());
            Redraw();
        });
        QObject::connect(dialog_, &CPreviewDlg::problemChosen, dialog_,
                         [this](int problem) { ChooseProblem(problem); });
        QObject::connect(dialog_, &QDialog::finished, dialog_, [this] {
            if (QSettings* kept = qm::gui::PlaceSettings()) SavePlace(*kept);
        });
    }
    // Redraw returns at once for a window that is not visible, so it has to come after show.
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
    Redraw();
}

void PreviewCommands::Follow() { Redraw(); }

CPreviewDlg* PreviewCommands::PreviewWindow() const { return dialog_; }

qm::LayoutOptions PreviewCommands::Options() const {
    qm::LayoutOptions options;
    options.window = dialog_->WindowChoice();
    options.placeholderWidth = dialog_->PlaceholderWidth();
    return options;
}

void PreviewCommands::Redraw() {
    if (!dialog_ || !dialog_->isVisible()) return;
    // Cleared before anything can fail, so that an early return leaves no problems of the previous
    // text for ChooseProblem to find.
    layout_ = qm::TextLayout();
    qm::Session& session = host_.GetSession();
    if (!session.image) {
        loaded_ = false;
        dialog_->SetWindows({});
        dialog_->ShowMessage(QString::fromLatin1(kNoImage));
        return;
    }
    // Read afresh each time: a write, an undone one or another image may
    // have changed the fonts since.
    qm::Valued<qm::PreviewData> data = qm::LoadPreviewData(*session.image);
    loaded_ = data.ok;
    if (!data.ok) {
        dialog_->SetWindows({});
        dialog_->ShowMessage(qm::gui::MessageToQString(data.message));
        return;
    }
    data_ = std::move(data.value);
    // The windows have to be set before Options reads which one is chosen.
    dialog_->SetWindows(data_.windows);
    text_ = host_.GetEditText();
    const qm::LayoutOptions options = Options();
    layout_ = qm::LayOutEditBox(session, data_, text_, options);
    const qm::Valued<qm::Picture> picture = qm::DrawPreview(layout_, data_, options.window);
    if (!picture.ok) {
        dialog_->ShowMessage(qm::gui::MessageToQString(picture.message));
    } else {
        dialog_->ShowPicture(picture.value, qm::gui::MessageToQString(picture.message));
    }
    // The list keeps the order of layout_.problems, because a chosen problem comes back from the
    // dialog as an index into it.
    QStringList problems;
    for (const qm::LayoutProblem& problem : layout_.problems)
        problems << qm::gui::MessageToQString(problem.Describe());
    dialog_->SetProblems(problems);
}

void PreviewCommands::ChooseProblem(int problem) {
    if (!loaded_ || problem < 0 || static_cast<size_t>(problem) >= layout_.problems.size()) return;
    const int line = layout_.problems[static_cast<size_t>(problem)].line;
    const qm::LineBox box = qm::FindLineBox(layout_, data_, line);
    // The second rectangle runs from the picture's left edge to the end of the box: with x 40 and
    // width 120 it is 160 wide. A line without a box passes an empty rectangle instead.
    if (box.Found())
        dialog_->MarkPicture(QRect(box.x, box.y, box.width, box.height),
                             QRect(0, box.frameTop, box.x + box.width, box.frameHeight));
    else
        dialog_->MarkPicture(QRect());
    // The words of the line in the edit box, while it holds the text laid out.
    const qm::Session& session = host_.GetSession();
    // The span is worked out for text_, so in an edit box that has changed since it would select
    // the wrong words.
    if (!session.image || host_.GetEditText() != text_) return;
    const qm::TextSpan span = qm::EditTextOfLine(session, data_, text_, Options(), line);
    host_.SelectEditText(span.begin, span.end);
}

void PreviewCommands::SavePlace(QSettings& settings) const {
    if (dialog_) dialog_->SavePlace(settings);
}

void PreviewCommands::ExportFont() {
    qm::Session& session = host_.GetSession();
    if (!session.image) return;
    FontChoice choice;
    if (!AskFont(host_, CFontDlg::Direction::Export, &choice)) return;
    qm::Result exported = qm::ExportFont(*session.image, choice.font, choice.folder);
    if (exported.caption.empty()) exported.caption = kExportCaption;
    host_.Report(exported);
}

void PreviewCommands::ImportFont() {
    if (!host_.GetSession().image) return;
    FontChoice choice;
    if (!AskFont(host_, CFontDlg::Direction::Import, &choice)) return;
    qm::FontImportResult imported;
    // RunWrite can return true although no image was there when the step ran. This flag keeps the
    // still empty result from being reported.
    bool ran = false;
    if (!host_.RunWrite(qm::kFontImportCaption,
                        [&] {
                            // The image as it is once the write lock is held.
                            if (qm::RomImage* image = host_.GetSession().image.get()) {
                                imported = qm::ImportFont(*image, choice.font, choice.folder);
                                ran = true;
                            }
                        }) ||
        !ran)
        return;
    host_.Report(imported);
    Redraw();  // the glyphs and widths the preview draws with
}
