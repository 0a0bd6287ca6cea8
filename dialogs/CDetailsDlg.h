#pragma once
// The Details window: four read-only pages of facts about one entry and the
// open image. Each page is composed afresh whenever its tab is chosen.

#include <QDialog>
#include <string>

#include "actions/listing/Details.h"

class QLabel;
class QPlainTextEdit;
class QSettings;
class QTabBar;

class CDetailsDlg : public QDialog {
    Q_OBJECT

public:
    enum Page : int { MiscInfoPage = 0, InterpreterPage = 1, RawDataPage = 2, RomInfoPage = 3 };

    explicit CDetailsDlg(QWidget* parent = nullptr);

    // The session is borrowed, its image never closed. Called once, before
    // the window shows.
    void SetDetails(const qm::DetailsInput& input);

    void ShowPage(int page);
    QTabBar* Tabs() const { return TabBar; }

    // The window's size and place, kept between runs by the caller.
    void RestorePlace(QSettings& settings);
    void SavePlace(QSettings& settings) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void OnInitDialog();
    void OnSelchangeTab(int index);
    QLabel* MakePicture(QWidget* parent, int id, int bitmap, int left, int top);
    QLabel* MakeText(QWidget* parent, int id, int left, int top, int right, int bottom);

    qm::DetailsInput Input;
    bool Initialised = false;

    QTabBar* TabBar = nullptr;
    QLabel* Picture148 = nullptr;
    QLabel* TextAttributes = nullptr;
    QLabel* Rule150 = nullptr;
    QLabel* Picture149 = nullptr;
    QLabel* PointerTableAttributes = nullptr;
    QPlainTextEdit* PageEdit = nullptr;  // shared by the Interpreter and Raw Data pages
    QLabel* Picture145 = nullptr;
    QLabel* ImageFacts = nullptr;
};
