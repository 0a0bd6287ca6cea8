/*
 * Shows facts about a ROM image on tabbed pages that share one set of child controls. The
 * constructor builds every control once, at positions worked out from the font, and anchors them
 * so the texts grow with the window. SetDetails only stores the input; text is made when ShowPage
 * runs, at the first show or a tab change, so input set later appears at the next page change.
 * ShowPage hides the page controls, then fills and shows those of one page.
 */
#include "dialogs/CDetailsDlg.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTabBar>

#include "dialogs/Anchors.h"
#include "dialogs/DialogBitmaps.h"
#include "dialogs/DialogUnits.h"
#include "dialogs/EightBit.h"
#include "dialogs/HelpLauncher.h"
#include "dialogs/NativePath.h"

namespace {
constexpr int kTabControl = 1043;
// SavePlace and RestorePlace share this key; changing it drops the places already saved.
const char* const kPlaceKey = "details/geometry";

// The page's game text is 8-bit; the file name is the system's, spelled as
// the system spells it.
QString RomInfoText(const qm::DetailsInput& input) {
    // The page is made with an empty name and the real one is spliced in behind its label. With
    // the label at offset 0, its 14 characters put the name between the first 14 bytes and the
    // rest.
    qm::DetailsInput nameless = input;
    nameless.fileName.clear();
    const std::string page = qm::RomInfoPage(nameless);
    const std::string label = "File Name:    ";
    const size_t at = page.find(label);
    if (at == std::string::npos) return qm::gui::EightBitToQString(page);
    const size_t after = at + label.size();
    return qm::gui::EightBitToQString(std::string_view(page).substr(0, after)) +
           qm::gui::QtPath(input.fileName) +
           qm::gui::EightBitToQString(std::string_view(page).substr(after));
}
}  // namespace

CDetailsDlg::CDetailsDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Details"));
    setObjectName(QStringLiteral("141"));
    BuildControls();
    qm::dlg::BindHelpKey(this);
}

void CDetailsDlg::RestorePlace(QSettings& settings) {
    // With nothing saved the value is an empty byte array, which restoreGeometry rejects, so the
    // laid-out size stays.
    restoreGeometry(settings.value(QLatin1String(kPlaceKey)).toByteArray());
}

void CDetailsDlg::SavePlace(QSettings& settings) const {
    settings.setValue(QLatin1String(kPlaceKey), saveGeometry());
}

void CDetailsDlg::SetDetails(const qm::DetailsInput& input) { Input = input; }

void CDetailsDlg::BuildControls() {
    const qm::dlg::DialogUnits du(font());
    resize(du.Size(187, 142));

    // The tab control: its strip on top and a pane below; every page's
    // controls are its children, placed in its own coordinates.
    auto* tabControl = new QWidget(this);
    tabControl->setObjectName(QString::number(kTabControl));
    tabControl->setGeometry(du.Rect(0, 3, 187, 139));
    TabBar = new QTabBar(tabControl);
    TabBar->setObjectName(QStringLiteral("tabs"));
    TabBar->setDrawBase(false);
    for (const char* text : {"Misc. Info", "Interpreter", "Raw Data", "ROM Info"})
        TabBar->addTab(QString::fromLatin1(text));
    // A font wider than the template's could cut the last tab: widen instead.
    const QSize tabs = TabBar->sizeHint();
    // Must come before the pane, the minimum size and the anchors, which all take their measures
    // from the widths set here.
    if (tabs.width() > tabControl->width()) {
        tabControl->resize(tabs.width(), tabControl->height());
        resize(tabs.width(), height());
    }
    TabBar->setGeometry(0, 0, tabs.width(), tabs.height());
    auto* pane = new QFrame(tabControl);
    pane->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    // The pane overlaps the strip by one pixel: a strip 24 high puts its top at 23, and the same
    // 23 comes off its height, so it still ends at the control's bottom.
    const int paneTop = TabBar->height() - 1;
    pane->setGeometry(0, paneTop, tabControl->width(), tabControl->height() - paneTop);

    // In creation order, by their child ids; the rectangles are those of
    // the pixel layout.
    Picture145 = MakePicture(tabControl, 0, 145, 20, 40);
    Picture148 = MakePicture(tabControl, 3, 148, 20, 32);
    PageEdit = new QPlainTextEdit(tabControl);
    PageEdit->setObjectName(QStringLiteral("1"));
    PageEdit->setReadOnly(true);
    PageEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PageEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    PageEdit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A QRect made from two points includes the second, hence the 1 taken off: edges at 10 and 400
    // give corners 10 and 399, a width of 390.
    PageEdit->setGeometry(
        QRect(QPoint(du.PixelX(7), du.PixelY(30)), QPoint(du.PixelX(273) - 1, du.PixelY(215) - 1)));
    ImageFacts = MakeText(tabControl, 2, 80, 40, 273, 106);
    TextAttributes = MakeText(tabControl, 4, 95, 30, 273, 119);
    Rule150 = MakePicture(tabControl, 5, 150, 15, 120);
    Picture149 = MakePicture(tabControl, 6, 149, 36, 143);
    PointerTableAttributes = MakeText(tabControl, 7, 95, 136, 273, 220);

    // Adding the first tab already emits currentChanged; connected this late, the signal cannot
    // reach ShowPage before its controls exist.
    connect(TabBar, &QTabBar::currentChanged, this, &CDetailsDlg::OnSelchangeTab);

    // The laid-out size is the smallest; the pages' texts take what the
    // window grows, the Misc. Info page's two halves half each.
    setMinimumSize(size());
    // The two sets of anchors are chained: the window's growth resizes tabControl, and that resize
    // in turn places the page's controls.
    auto* window = new qm::dlg::Anchors(this);
    window->Add(tabControl, qm::dlg::kGrows);
    auto* page = new qm::dlg::Anchors(tabControl);
    page->Add(pane, qm::dlg::kGrows);
    page->Add(PageEdit, qm::dlg::kGrows);
    page->Add(ImageFacts, qm::dlg::kGrows);
    // If tabControl grows 100 pixels taller, this text's bottom, the rule, the picture and the
    // lower text's top all move down 50, and the lower text's bottom moves 100, so the gaps
    // between them stay.
    page->Add(TextAttributes, {0, 0, 1, 0.5});
    page->Add(Rule150, {0, 0.5, 0, 0.5});
    page->Add(Picture149, {0, 0.5, 0, 0.5});
    page->Add(PointerTableAttributes, {0, 0.5, 1, 1});
}

QLabel* CDetailsDlg::MakePicture(QWidget* parent, int id, int bitmap, int left, int top) {
    const qm::dlg::DialogUnits du(font());
    auto* picture = new QLabel(parent);
    picture->setObjectName(QString::number(id));
    const QPixmap pixmap = qm::dlg::DialogBitmap(bitmap);
    picture->setPixmap(pixmap);
    // A bitmap picture takes its bitmap's size.
    picture->setGeometry(du.PixelX(left), du.PixelY(top), pixmap.width(), pixmap.height());
    return picture;
}

// The right and bottom arguments are edges, not sizes. Plain text format keeps a "<" in the shown
// text from being read as markup.
QLabel* CDetailsDlg::MakeText(QWidget* parent, int id, int left, int top, int right, int bottom) {
    const qm::dlg::DialogUnits du(font());
    auto* label = new QLabel(parent);
    label->setObjectName(QString::number(id));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setGeometry(QRect(QPoint(du.PixelX(left), du.PixelY(top)),
                             QPoint(du.PixelX(right) - 1, du.PixelY(bottom) - 1)));
    return label;
}

void CDetailsDlg::showEvent(QShowEvent* event) {
    // Only the first show picks the page; a dialog hidden and shown again keeps its tab and the
    // text it had.
    if (!Initialised) OnInitDialog();
    QDialog::showEvent(event);
}

void CDetailsDlg::OnInitDialog() {
    Initialised = true;
    TabBar->setCurrentIndex(MiscInfoPage);
    // Called directly because setCurrentIndex emits nothing when that tab is already current,
    // which would leave the page unfilled.
    ShowPage(MiscInfoPage);
}

void CDetailsDlg::OnSelchangeTab(int index) { ShowPage(index); }

void CDetailsDlg::ShowPage(int page) {
    // Hiding everything first means no page needs to know which came before it; an index with no
    // page, such as -1, leaves just the strip and the pane.
    for (QWidget* control :
         std::initializer_list<QWidget*>{Picture148, TextAttributes, Rule150, Picture149,
                                         PointerTableAttributes, PageEdit, Picture145, ImageFacts})
        control->hide();

    switch (page) {
        case MiscInfoPage:
            TextAttributes->setText(qm::gui::EightBitToQString(qm::MiscTextAttributesPage(Input)));
            PointerTableAttributes->setText(
                qm::gui::EightBitToQString(qm::MiscPointerTablePage(Input)));
            for (QWidget* control : std::initializer_list<QWidget*>{
                     Picture148, TextAttributes, Rule150, Picture149, PointerTableAttributes})
                control->show();
            break;
        case InterpreterPage:
            if (Input.session && Input.session->image)
                PageEdit->setPlainText(
                    qm::gui::EightBitToQString(qm::InterpreterPage(*Input.session)));
            PageEdit->show();
            break;
        case RawDataPage:
            // The interpreter page uses the same edit, so its text is set again at each visit.
            if (Input.session && Input.session->image)
                PageEdit->setPlainText(qm::gui::EightBitToQString(qm::RawDataPage(Input)));
            PageEdit->show();
            break;
        case RomInfoPage:
            ImageFacts->setText(RomInfoText(Input));
            Picture145->show();
            ImageFacts->show();
            break;
        default:
            break;
    }
}
