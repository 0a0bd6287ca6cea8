/*
 * Builds a fixed-size box with credits, a button and a picture that plays pranks when clicked. A
 * left click travels from ClickablePicture to OnClickPicture, which changes the caption and moves
 * the window. The random numbers come from the process-wide rand(), seeded in the constructor from
 * g_clock, so a replacement clock has to be set before the box is constructed.
 */
#include "dialogs/CAboutDlg.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <cstdlib>

#include "Version.h"
#include "dialogs/DialogBitmaps.h"
#include "dialogs/DialogUnits.h"
#include "dialogs/HelpLauncher.h"

namespace {

const char* const kTaunts[10] = {
    "I am the demon child!",
    "Your soul is mine!",
    "This About box will be your final resting place!",
    "Boo!",
    "You inferior mortal!",
    "I have the power to move windows!",
    "No one can come close to my superiority!",
    "Continue to click me, and you shall be destroyed!",
    "Okely dokely!",
    "This is CNN.",
};

std::time_t SystemClock() { return std::time(nullptr); }

CAboutDlg::Clock g_clock = &SystemClock;

// A picture that reports a click of the left button released over it.
class ClickablePicture : public QLabel {
public:
    ClickablePicture(QWidget* parent, CAboutDlg* dialog) : QLabel(parent), Dialog(dialog) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Qt sends the release to the widget that took the press, even when the pointer has since
        // left it. The position test lets the user cancel a click by dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            Dialog->OnClickPicture();
        QLabel::mouseReleaseEvent(event);
    }

private:
    CAboutDlg* Dialog;
};

}  // namespace

// The clock is shared by all boxes and stays replaced until this is called again.
void CAboutDlg::SetClockForTesting(Clock clock) { g_clock = clock ? clock : &SystemClock; }

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("100"));
    setWindowTitle(QStringLiteral("About"));
    const qm::dlg::DialogUnits du(font());
    setFixedSize(du.Size(248, 110));

    auto* ok = new QPushButton(QStringLiteral("I love you, Quincel!"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    ok->setGeometry(du.Rect(17, 89, 106, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    Picture = new ClickablePicture(this, this);
    Picture->setObjectName(QStringLiteral("1025"));
    // The frame has to be set before frameWidth() is read below, since the style and line width
    // decide it. A frame 1 pixel wide adds 2 to each dimension of the bitmap.
    Picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Picture->setLineWidth(1);
    const QPixmap pixmap = qm::dlg::DialogBitmap(133);
    Picture->setPixmap(pixmap);
    // The picture keeps its bitmap's real size inside its sunken edge.
    const int edge = 2 * Picture->frameWidth();
    Picture->setGeometry(du.X(140), du.Y(7), pixmap.width() + edge, pixmap.height() + edge);

    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("credits"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setWordWrap(true);
    text->setText(QStringLiteral("Quillmark %1\n"
                                 "A script text editor for EarthBound ROM images.\n\n"
                                 "Written with Qt.\n"
                                 "Read the help before editing pointers!")
                      .arg(QLatin1String(qm::kVersion)));
    text->setGeometry(du.Rect(7, 7, 126, 73));

    std::srand(static_cast<unsigned>(g_clock()));
    ClickCount = 0;
    qm::dlg::BindHelpKey(this);
}

void CAboutDlg::OnClickPicture() {
    // The first click has a fixed caption and draws two random numbers; each later one draws
    // three, the caption's first. Changing the number or order of draws changes what a given seed
    // produces.
    if (ClickCount == 0) {
        setWindowTitle(QStringLiteral("Quincel has possessed this About box!"));
        ClickCount = 1;
    } else {
        const int r = std::rand();
        // The divisor is the length of kTaunts and must change with it. A draw of 37 picks index
        // 7, "Continue to click me, and you shall be destroyed!".
        setWindowTitle(QString::fromLatin1(kTaunts[r % 10]));
    }
    // y is drawn before x.
    const int y = std::rand() % 200;
    // Both coordinates fall in 0 to 199: a draw of 1234 gives 34.
    const int x = std::rand() % 200;
    move(x, y);
    update();
}
