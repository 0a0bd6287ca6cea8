// quillmark-screenshots IMAGE OUTDIR: renders the README's pictures. It builds
// the editor window, opens IMAGE as File/Open does, opens each dialog through
// the window's own commands and grabs every window from the X server as it is
// shown, so run it on a real display (Xvfb) with the xcb platform.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QTabBar>
#include <QTableView>
#include <QWindow>
#include <cstdio>
#include <functional>

#include "Version.h"
#include "app/CEditorDlg.h"
#include "dialogs/CDetailsDlg.h"
#include "dialogs/CPreviewDlg.h"
#include "dialogs/Prompt.h"

using qm::gui::Prompt;

namespace {

// The row shown: a string with several code groups, so the picture shows the
// text-and-codes display at work.
constexpr int kShownRow = 12;
// The preview's row: its first line runs past the dialogue window.
constexpr int kPreviewRow = 37;
const char kSearchText[] = "toungi";

int failures = 0;

void Fail(const QString& what) {
    std::fprintf(stderr, "quillmark-screenshots: %s\n", qPrintable(what));
    ++failures;
}

void Settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Bounded: a window the server never exposes is a failure, not a hang.
bool WaitExposed(QWidget& window) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (window.windowHandle() && window.windowHandle()->isExposed()) {
            Settle(300);  // the first paint after the expose
            return true;
        }
    }
    return false;
}

void Grab(QWidget& window, const QString& path) {
    window.raise();
    if (!WaitExposed(window)) {
        Fail(QStringLiteral("%1 was never shown").arg(window.windowTitle()));
        return;
    }
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    if (shot.isNull() || !shot.save(path, "PNG", 9))
        Fail(QStringLiteral("cannot grab %1 into %2").arg(window.windowTitle(), path));
    else
        std::printf("%s\n", qPrintable(path));
}

// The next dialog the window runs is shown modeless, prepared, grabbed and
// dismissed, so no modal loop waits for a user.
void GrabNextDialog(const QString& path, std::function<void(QDialog&)> prepare = {}) {
    Prompt::SetNextDialogHandler([path, prepare](QDialog& dialog) {
        dialog.show();
        WaitExposed(dialog);
        if (prepare) prepare(dialog);
        Settle(200);
        Grab(dialog, path);
        dialog.hide();
        return int(QDialog::Rejected);
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        std::fprintf(stderr, "quillmark-screenshots: warning: platform is %s, not xcb\n",
                     qPrintable(QGuiApplication::platformName()));
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "Usage: quillmark-screenshots IMAGE OUTDIR\n");
        return 2;
    }
    const QString image = args.at(1);
    // Absolute: opening the image makes its folder the current one.
    const QDir out(QFileInfo(args.at(2)).absoluteFilePath());
    if (!out.exists() && !QDir().mkpath(out.path())) {
        Fail(QStringLiteral("cannot create %1").arg(out.path()));
        return 1;
    }

    // Scripted prompts: a refused image gets recorded instead of a box nobody answers.
    Prompt::SetScripted(true);
    CEditorDlg window;
    window.show();
    window.OpenImageFile(image);
    for (const Prompt::Shown& shown : Prompt::TakeShown())
        Fail(QStringLiteral("opening %1 showed \"%2\"").arg(image, shown.text));
    if (window.windowTitle() !=
        QStringLiteral("Quillmark %1 - %2")
            .arg(QLatin1String(qm::kVersion), QStringLiteral("File Loaded"))) {
        Fail(QStringLiteral("%1 did not load").arg(image));
        return 1;
    }
    window.SelectEntry(kShownRow);
    window.List()->setFocus();
    Grab(window, out.filePath(QStringLiteral("main-window.png")));

    GrabNextDialog(out.filePath(QStringLiteral("details-interpreter.png")), [](QDialog& dialog) {
        static_cast<CDetailsDlg&>(dialog).Tabs()->setCurrentIndex(CDetailsDlg::InterpreterPage);
    });
    window.Action(ID_VIEW_DETAILS)->trigger();

    GrabNextDialog(out.filePath(QStringLiteral("search.png")), [](QDialog& dialog) {
        if (auto* field = dialog.findChild<QLineEdit*>())
            field->setText(QString::fromLatin1(kSearchText));
    });
    window.Action(ID_SEARCH)->trigger();

    // The entry editor opens only on a record with a sprite and a movement:
    // the first such row from the one shown.
    const int rows = window.List()->model()->rowCount();
    for (int row = kShownRow + 1; row < rows && !window.Action(ID_EDIT_TPT_ENTRY)->isEnabled();
         ++row)
        window.SelectEntry(row);
    GrabNextDialog(out.filePath(QStringLiteral("entry-editor.png")));
    window.Action(ID_EDIT_TPT_ENTRY)->trigger();

    // Each command must have run its dialog through the handler above.
    int dialogs = 0;
    for (const Prompt::Shown& shown : Prompt::TakeShown())
        if (shown.kind == Prompt::Shown::Kind::Dialog) ++dialogs;
    if (dialogs != 3) Fail(QStringLiteral("%1 of 3 dialogs opened").arg(dialogs));

    // The preview beside the editor, its first problem chosen and marked.
    window.SelectEntry(kPreviewRow);
    window.Action(ID_IN_GAME_PREVIEW)->trigger();
    auto* preview = window.findChild<CPreviewDlg*>();
    auto* problems =
        preview ? preview->findChild<QListWidget*>(QStringLiteral("problems")) : nullptr;
    if (!problems || problems->count() == 0) {
        Fail(QStringLiteral("the preview of row %1 shows no problem").arg(kPreviewRow));
    } else {
        // Chosen once the window has its size, so that it scrolls to the mark.
        WaitExposed(*preview);
        problems->setCurrentRow(0);
        Settle(200);
        Grab(*preview, out.filePath(QStringLiteral("preview.png")));
    }
    return failures == 0 ? 0 : 1;
}
