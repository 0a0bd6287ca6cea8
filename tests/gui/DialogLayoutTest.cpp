// Dialog layouts in fonts other than the one the templates were drawn for:
// every text shows whole, and what belongs together stays together.

#include <QFontDatabase>
#include <QGroupBox>
#include <QLineEdit>
#include <QTabBar>

#include "GuiTestSupport.h"
#include "dialogs/CDetailsDlg.h"
#include "dialogs/CTptEntryDlg.h"

using namespace guitest;

namespace {

// Searches children at every depth and needs an exact match, so the runs of spaces in a caption
// count. Returns null when no label matches, which callers must check before use.
QLabel* LabelWithText(const QWidget& dialog, const QString& text) {
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

// A shared edge still counts as inside. Both rectangles must be in the same coordinate system.
bool Inside(const QRect& outer, const QRect& inner) { return outer.contains(inner); }

}  // namespace

class DialogLayoutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { Prompt::SetScripted(true); }
    void cleanup() {
        Prompt::SetScripted(false);
        // Restored here rather than at the end of each test, because a failed QVERIFY or QCOMPARE
        // returns from the test function at once. The next test's rows are also derived from the
        // application font, so a leftover one would distort them.
        QApplication::setFont(Default);
    }
    void initTestCase() { Default = QApplication::font(); }

    void entryEditor_data() { Fonts(); }
    void entryEditor();
    void detailsTabs_data() { Fonts(); }
    void detailsTabs();

private:
    void Fonts();
    QFont Default;
};

// Builds the rows both tests share, each derived from the application font current at the time; at
// 10 points, for example, the "larger" row gets 15.
void DialogLayoutTest::Fonts() {
    QTest::addColumn<QFont>("font");
    QFont bold = QApplication::font();
    bold.setBold(true);
    QFont large = QApplication::font();
    large.setPointSizeF(large.pointSizeF() * 1.5);
    QTest::newRow("application font") << QApplication::font();
    QTest::newRow("bold") << bold;
    QTest::newRow("larger") << large;
    QTest::newRow("fixed pitch") << QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

// Each label shows whole, right of nothing it overlaps, and the "$" stands
// against the pointer field; everything lies inside the group box and the
// dialog.
void DialogLayoutTest::entryEditor() {
    QFETCH(QFont, font);
    // Set before the dialog is constructed, so that anything measured during construction already
    // uses this font.
    QApplication::setFont(font);
    CTptEntryDlg dialog;
    dialog.SetEntry({qm::SnesAddress(0xC98584), 53, 30});
    dialog.show();
    const QRect all = dialog.rect();
    auto* group = dialog.findChild<QGroupBox*>();
    QVERIFY(group);
    QVERIFY(Inside(all, group->geometry()));
    QVERIFY(group->fontMetrics().horizontalAdvance(group->title()) < group->width());

    const struct {
        const char* text;
        int field;
        bool againstField;
    } rows[] = {{"SNES address pointed to:     $", 1052, true},
                {"Sprite number:", 1053, false},
                {"Movement number:", 1054, false}};
    for (const auto& row : rows) {
        QLabel* label = LabelWithText(dialog, QString::fromLatin1(row.text));
        // The field's object name is its number in decimal, such as "1052".
        auto* field = dialog.findChild<QLineEdit*>(QString::number(row.field));
        QVERIFY2(label && field, row.text);
        QVERIFY2(label->sizeHint().width() <= label->width(), row.text);
        QVERIFY2(label->alignment() & Qt::AlignRight, row.text);
        // QRect::right() is x + width - 1, the last column inside: a label at x 10 and 100 wide
        // ends at 109, so a field against it starts at 110.
        if (row.againstField)
            QCOMPARE(label->geometry().right() + 1, field->x());
        else
            QVERIFY2(label->geometry().right() < field->x(), row.text);
        // geometry() is relative to the parent widget, so this comparison relies on label, field
        // and group box sharing one parent.
        QVERIFY2(Inside(group->geometry(), label->geometry()), row.text);
        QVERIFY2(Inside(group->geometry(), field->geometry()), row.text);
    }
    for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
        QVERIFY2(Inside(all, button->geometry()), qPrintable(button->text()));
        QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) < button->width(),
                 qPrintable(button->text()));
    }
    const QLabel* note = dialog.findChild<QLabel*>(QStringLiteral("note"));
    QVERIFY(note);
    QVERIFY(Inside(all, note->geometry()));
    // Asks how tall the text becomes when wrapped to the note's actual width.
    QVERIFY(note->heightForWidth(note->width()) <= note->height());
    QVERIFY(note->geometry().bottom() < group->y());
}

// All four tabs get their full size, inside the dialog.
void DialogLayoutTest::detailsTabs() {
    QFETCH(QFont, font);
    QApplication::setFont(font);
    CDetailsDlg dialog;
    dialog.show();
    QTabBar* tabs = dialog.Tabs();
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 4);
    // Mapped to the dialog's coordinates, because the tab bar may sit inside another widget.
    const QRect bar(tabs->mapTo(&dialog, QPoint(0, 0)), tabs->size());
    QVERIFY(Inside(dialog.rect(), bar));
    QVERIFY(tabs->sizeHint().width() <= tabs->width());  // no tab shrunk or elided
    for (int i = 0; i < tabs->count(); ++i) {
        const QRect tab = tabs->tabRect(i);
        // tabRect() is in the tab bar's own coordinates, hence the comparison with its rect() and
        // not with bar.
        QVERIFY2(Inside(tabs->rect(), tab), qPrintable(tabs->tabText(i)));
        QVERIFY2(tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)) < tab.width(),
                 qPrintable(tabs->tabText(i)));
    }
}

QTEST_MAIN(DialogLayoutTest)
#include "DialogLayoutTest.moc"
