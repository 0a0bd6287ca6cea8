#pragma once
// The In-Game Preview window: the picture of the text as the game would
// draw it, the window and the width of inserted text it is drawn with, and
// the lines that do not fit. It shows what it is given and reports what
// the user chose; the caller lays the text out.

#include <QDialog>
#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

#include "actions/preview/Picture.h"
#include "rom/GameData.h"

class QComboBox;
class QLabel;
class QListWidget;
class QScrollArea;
class QSettings;
class QSpinBox;

class CPreviewDlg : public QDialog {
    Q_OBJECT

public:
    explicit CPreviewDlg(QWidget* parent = nullptr);

    // The image's window table, one choice each; the choice made is kept
    // while the table has it.
    void SetWindows(const std::vector<qm::Window>& windows);
    int WindowChoice() const;
    int PlaceholderWidth() const;
    void SetPlaceholderWidth(int pixels);

    // The picture, and a note under it (empty: none); the mark goes.
    void ShowPicture(const qm::Picture& picture, const QString& note);
    // In place of a picture and its problems: why there are none.
    void ShowMessage(const QString& message);
    // One row per problem, none chosen.
    void SetProblems(const QStringList& problems);
    // A box drawn round part of the picture, scrolled into view with the
    // rows round it (its frame) where they fit; an empty box takes the mark
    // away.
    void MarkPicture(const QRect& box, const QRect& around = QRect());
    QRect Mark() const { return mark_; }
    // The picture as shown, the mark included; null while a message shows.
    QImage Shown() const;

    // The window's size and place, kept between runs by the caller; false
    // when none was kept.
    bool RestorePlace(QSettings& settings);
    void SavePlace(QSettings& settings) const;

Q_SIGNALS:
    void optionsChanged();            // another window or placeholder width
    void problemChosen(int problem);  // a row of the problems' list

private:
    void ShowImage();

    QComboBox* window_ = nullptr;
    QSpinBox* placeholder_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* picture_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* note_ = nullptr;
    QListWidget* problems_ = nullptr;
    QLabel* problemsLabel_ = nullptr;
    int choice_ = qm::game::kDialogueWindow;  // kept while no table is shown
    QImage image_;                            // as drawn, without the mark
    QRect mark_;
};
