/*
 * Displays a laid-out picture of game text, the list of its problems and the two options it
 * depends on. A change of window or width goes out as optionsChanged, and the caller answers with
 * ShowPicture and SetProblems, or with ShowMessage when there is nothing to draw. A chosen problem
 * goes out as problemChosen, for which the caller can mark a box with MarkPicture. The unmarked
 * picture stays in image_, so a mark can be moved or removed without a new layout.
 */
#include "dialogs/CPreviewDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/HelpLauncher.h"

namespace {

const char* const kPlaceKey = "preview/geometry";
constexpr int kPlaceholderLimit = 255;  // pixels; wider than any window
const QColor kMarkColour(0xFF, 0xB0, 0x20);

// Index 10 gives "0x0A": only the digits are put in capitals, not the "x". SetWindows also
// compares these labels to tell whether the table has changed.
QString WindowLabel(int index, const qm::Window& window) {
    return QStringLiteral("0x%1: %2 x %3 tiles, %4 pixels, %5 lines")
        .arg(QString::number(index, 16).toUpper().rightJustified(2, QLatin1Char('0')))
        .arg(window.width)
        .arg(window.height)
        .arg(window.TextWidth())
        .arg(window.TextLines());
}

QImage ToImage(const qm::Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0) return {};
    QImage image(picture.width, picture.height, QImage::Format_RGB888);
    const size_t row = static_cast<size_t>(picture.width) * 3;
    // Copied row by row because QImage pads its scan lines to a multiple of 4 bytes while the
    // source rows are packed: at 30 pixels, 90 bytes go into a line of 92. The source must hold
    // width * height * 3 bytes.
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(picture.rgb.data() + static_cast<size_t>(y) * row, row, image.scanLine(y));
    return image;
}

}  // namespace

CPreviewDlg::CPreviewDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("preview"));
    setWindowTitle(QStringLiteral("In-Game Preview"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint);

    window_ = new QComboBox(this);
    window_->setObjectName(QStringLiteral("window"));
    auto* windowLabel = new QLabel(QStringLiteral("&Window:"), this);
    windowLabel->setBuddy(window_);
    placeholder_ = new QSpinBox(this);
    placeholder_->setObjectName(QStringLiteral("placeholder"));
    placeholder_->setRange(0, kPlaceholderLimit);
    placeholder_->setSuffix(QStringLiteral(" pixels"));
    placeholder_->setValue(qm::game::kDefaultPlaceholderWidth);
    auto* placeholderLabel = new QLabel(QStringLiteral("Inserted &text width:"), this);
    placeholderLabel->setBuddy(placeholder_);
    placeholderLabel->setToolTip(
        QStringLiteral("The width drawn for the names, items and numbers that codes insert"));

    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("picture"));
    // The label fills the scroll area, so a picture aligned anywhere but top left would shift away
    // from the coordinates MarkPicture scrolls to.
    picture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(picture_);
    scroll_->setWidgetResizable(true);
    scroll_->setBackgroundRole(QPalette::Base);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("message"));
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignCenter);
    message_->hide();
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("note"));
    note_->setWordWrap(true);
    note_->hide();

    problems_ = new QListWidget(this);
    problems_->setObjectName(QStringLiteral("problems"));
    problemsLabel_ = new QLabel(this);
    problemsLabel_->setBuddy(problems_);

    window_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* choices = new QFormLayout;
    choices->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    choices->addRow(windowLabel, window_);
    choices->addRow(placeholderLabel, placeholder_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(scroll_, 3);
    layout->addWidget(message_, 3);
    layout->addWidget(note_);
    layout->addWidget(problemsLabel_);
    layout->addWidget(problems_, 1);
    // Room for a window of 30 tiles at 2x, and for the list.
    resize(std::max(fontMetrics().averageCharWidth() * 70, 30 * 8 * 2 + 60),
           fontMetrics().height() * 36);
    SetProblems({});

    qm::dlg::BindHelpKey(this);
    connect(window_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 means no window is selected; the last real choice must survive that.
        if (index < 0) return;
        choice_ = window_->itemData(index).toInt();
        emit optionsChanged();
    });
    connect(placeholder_, &QSpinBox::valueChanged, this, &CPreviewDlg::optionsChanged);
    connect(problems_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 is the list losing its current row, not a problem being chosen.
        if (row >= 0) emit problemChosen(row);
    });
    // Chosen again after the edit box's selection moved on.
    connect(problems_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { emit problemChosen(problems_->row(item)); });
}

void CPreviewDlg::SetWindows(const std::vector<qm::Window>& windows) {
    QStringList labels;
    for (size_t i = 0; i < windows.size(); ++i)
        labels << WindowLabel(static_cast<int>(i), windows[i]);
    // An unchanged table leaves the combo box's items alone.
    bool same = labels.size() == window_->count();
    for (int i = 0; same && i < labels.size(); ++i) same = window_->itemText(i) == labels[i];
    if (!same) {
        // Clearing and refilling move the index, which would overwrite choice_ and send
        // optionsChanged.
        const QSignalBlocker quiet(window_);
        window_->clear();
        for (int i = 0; i < labels.size(); ++i) window_->addItem(labels[i], i);
    }
    // A choice past this table's end shows the standard window, and stays chosen.
    const int shown = window_->findData(choice_);
    // Silent again, so that showing a substitute window is not taken for the user's choice. The
    // caller gets no signal and must read WindowChoice() itself.
    const QSignalBlocker quiet(window_);
    window_->setCurrentIndex(shown >= 0 ? shown : window_->findData(qm::game::kDialogueWindow));
    window_->setEnabled(!labels.isEmpty());
}

int CPreviewDlg::WindowChoice() const {
    // Gives the window actually shown, which differs from choice_ while a substitute stands in.
    const int shown = window_->currentIndex();
    return shown >= 0 ? window_->itemData(shown).toInt() : choice_;
}

int CPreviewDlg::PlaceholderWidth() const { return placeholder_->value(); }

// The spin box clamps the value, so 300 becomes 255; a value that differs from the current one
// sends optionsChanged.
void CPreviewDlg::SetPlaceholderWidth(int pixels) { placeholder_->setValue(pixels); }

void CPreviewDlg::ShowPicture(const qm::Picture& picture, const QString& note) {
    image_ = ToImage(picture);
    // The old mark's box belonged to the previous picture's layout. The problems are not touched
    // here; the caller sets them separately.
    mark_ = QRect();
    ShowImage();
    message_->hide();
    scroll_->show();
    note_->setText(note);
    note_->setVisible(!note.isEmpty());
}

void CPreviewDlg::ShowMessage(const QString& message) {
    image_ = QImage();
    mark_ = QRect();
    picture_->clear();
    scroll_->hide();
    message_->setText(message);
    message_->show();
    note_->hide();
    SetProblems({});
    // Must follow SetProblems, whose label for an empty list claims that every line fits.
    problemsLabel_->setText(QStringLiteral("&Problems:"));  // nothing was laid out
}

void CPreviewDlg::SetProblems(const QStringList& problems) {
    const QSignalBlocker quiet(problems_);
    problems_->clear();
    problems_->addItems(problems);
    // With no current row, a click on the first problem still counts as a change and is reported.
    problems_->setCurrentRow(-1);
    problemsLabel_->setText(problems.isEmpty()
                                ? QStringLiteral("&Problems: none, every line fits")
                                : QStringLiteral("&Problems: %1").arg(problems.size()));
}

void CPreviewDlg::MarkPicture(const QRect& box, const QRect& around) {
    mark_ = image_.isNull() ? QRect() : box;
    ShowImage();
    if (!mark_.isValid()) return;
    const QRect seen = around.isValid() ? around.united(mark_) : mark_;
    // The frame is shown whole only if the viewport is tall enough; otherwise the marked part
    // alone is brought into view.
    const QRect& shown = seen.height() <= scroll_->viewport()->height() ? seen : mark_;
    // The margins are half the size plus 4 pixels, so the whole box comes into view and not just
    // its centre: 16 x 32 gives margins of 12 and 20.
    scroll_->ensureVisible(shown.center().x(), shown.center().y(), shown.width() / 2 + 4,
                           shown.height() / 2 + 4);
}

QImage CPreviewDlg::Shown() const {
    const QPixmap pixmap = picture_->pixmap();
    return pixmap.isNull() ? QImage() : pixmap.toImage();
}

void CPreviewDlg::ShowImage() {
    if (image_.isNull()) {
        picture_->clear();
        return;
    }
    // A shared copy that detaches once painted on, so the mark never gets into image_.
    QImage shown = image_;
    if (mark_.isValid()) {
        QPainter painter(&shown);
        painter.setPen(QPen(kMarkColour, 2));
        // Widened so that the 2-pixel pen runs outside the marked part: a box over pixels 10 to 17
        // is drawn as a rectangle from 8 to 18.
        painter.drawRect(mark_.adjusted(-2, -2, 1, 1));
    }
    picture_->setPixmap(QPixmap::fromImage(shown));
}

bool CPreviewDlg::RestorePlace(QSettings& settings) {
    const QByteArray place = settings.value(QLatin1String(kPlaceKey)).toByteArray();
    // Also false when Qt rejects the stored bytes, so the caller can fall back on its own placing.
    return !place.isEmpty() && restoreGeometry(place);
}

void CPreviewDlg::SavePlace(QSettings& settings) const {
    settings.setValue(QLatin1String(kPlaceKey), saveGeometry());
}
