/*
 * Gives the application its names, then runs the editor window between restoring and saving its
 * place, with one QSettings object serving the whole run.
 */
#include "app/CEditorApp.h"

#include <QCommandLineParser>
#include <QSettings>

#include "Version.h"
#include "app/CEditorDlg.h"
#include "app/Places.h"

CEditorApp::CEditorApp(int& argc, char** argv) : QApplication(argc, argv) {
    // The names must be set before InitInstance makes its QSettings, which finds its storage by
    // them.
    setOrganizationName(QStringLiteral("Quillmark"));
    setApplicationName(QStringLiteral("quillmark"));
    setApplicationVersion(QLatin1String(qm::kVersion));
}

int CEditorApp::InitInstance() {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        tr("Edits the script text of an EarthBound ROM image in place."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("image"), tr("ROM image to open."),
                                 QStringLiteral("[image]"));
    // For help, version or an unknown option this ends the program itself, before a window exists.
    parser.process(*this);

    // The windows come back at the size and place they were left at.
    QSettings settings;
    qm::gui::SetPlaceSettings(&settings);
    CEditorDlg dialog;
    dialog.RestorePlace(settings);
    dialog.show();
    const QStringList images = parser.positionalArguments();
    if (!images.isEmpty()) dialog.OpenImageFile(images.first());
    const int status = exec();
    dialog.SavePlace(settings);
    // The settings are a local of this function, so the pointer is withdrawn before they go.
    qm::gui::SetPlaceSettings(nullptr);
    return status;
}
