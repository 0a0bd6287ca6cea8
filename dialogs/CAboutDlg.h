#pragma once
// The About box. Its picture answers clicks with a caption and a jump to a
// random place near the screen's top-left corner.

#include <QDialog>
#include <ctime>

class QLabel;

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    // Seeds rand() with the time at every construction, so each opening
    // starts a new sequence.
    explicit CAboutDlg(QWidget* parent = nullptr);

    void OnClickPicture();

    // Tests fix the seed by replacing the clock; null restores time().
    using Clock = std::time_t (*)();
    static void SetClockForTesting(Clock clock);

private:
    int ClickCount = 0;
    QLabel* Picture = nullptr;
};
