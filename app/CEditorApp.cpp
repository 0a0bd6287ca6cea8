#include "app/CEditorApp.h"

#include <QCommandLineParser>

#include "app/CEditorDlg.h"

CEditorApp::CEditorApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("quillmark"));
    setApplicationVersion(QStringLiteral("3.6"));
}

int CEditorApp::InitInstance()
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        tr("Edits the script text of an EarthBound ROM image in place."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("image"), tr("ROM image to open."),
                                 QStringLiteral("[image]"));
    parser.process(*this);

    CEditorDlg dialog;
    dialog.show();
    const QStringList images = parser.positionalArguments();
    if (!images.isEmpty())
        dialog.OpenImageFile(images.first());
    return exec();
}
