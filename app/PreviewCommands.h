#pragma once
// The text as the game would draw it, in the window: Tools > In-Game
// Preview, a window beside the editor that follows the edit box, and Export
// Font... and Import Font... The core lays the text out and draws it; the
// preview only reads the image, the import writes it as one step of the
// write history.

#include <QPointer>
#include <string>

#include "actions/preview/Preview.h"

class CPreviewDlg;
class QSettings;
class EditorHost;

class PreviewCommands {
public:
    explicit PreviewCommands(EditorHost& host) : host_(host) {}
    ~PreviewCommands();
    PreviewCommands(const PreviewCommands&) = delete;
    PreviewCommands& operator=(const PreviewCommands&) = delete;

    void ShowPreview();
    void ExportFont();
    void ImportFont();
    // The edit box's text changed: typed, another row shown, or the image
    // closed. The open preview draws it again.
    void Follow();

    // The preview window's size and place, kept with the editor's.
    void SavePlace(QSettings& settings) const;

    // The preview window once opened, for tests; null before.
    CPreviewDlg* PreviewWindow() const;

private:
    void Redraw();
    void ChooseProblem(int problem);
    qm::LayoutOptions Options() const;

    EditorHost& host_;
    // A child of the host's window; deleted here first, so that its signals
    // never reach an owner that is gone.
    QPointer<CPreviewDlg> dialog_;
    // What the open preview shows: the image's fonts and windows as read
    // for it, the text laid out and its layout.
    bool loaded_ = false;
    qm::PreviewData data_;
    std::string text_;
    qm::TextLayout layout_;
};
