// The Slides column of the merge list and the slide picker, without LibreOffice.

#include "GuiTestSupport.h"

#include "gui/SlidesColumn.h"
#include "gui/dialogs/SlidePicker.h"
#include "language/UserSettings.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace tavisk;
using namespace tavisk::test;
namespace fs = std::filesystem;

namespace {

// Checks the merge list's Slides column and SlidePicker without drawing anything. Counts read in
// the background appear as "All (n)", and ranges show how many slides they take. Edits go only
// through the Slides cell and are refused when invalid or while a merge runs. The picker turns
// clicks, keys, late counts and late pictures into the range written back. The helpers here find
// the cell text, the open editor, a slide's picture and check box, and the ticks as a string, and
// play a double-click as the window system sends it.
QString SlidesCell(const QTreeWidget* list, int row) { return list->topLevelItem(row)->text(kSlidesColumn); }

// Null when no edit is open.
QLineEdit* OpenEditor(QTreeWidget* list) { return list->viewport()->findChild<QLineEdit*>(QStringLiteral("SlidesEditor")); }

// The placeholders' check boxes as a user works them: the slide made current, Space pressed.
void ToggleSlides(SlidePicker* picker, const std::vector<int>& slides)
{
    auto* grid = picker->findChild<QListWidget*>(QStringLiteral("SlideGrid"));
    for (const int slide : slides) {
        // Slides count from 1 and rows from 0; Space toggles the current item's check box.
        grid->setCurrentRow(slide - 1);
        QTest::keyClick(grid, Qt::Key_Space);
    }
}

// Where a slide's picture and its check box are on the grid.
struct SlidePlaces {
    QPoint picture;
    QPoint box;
};

SlidePlaces PlacesOf(QListWidget* grid, int slide)
{
    // The view and its delegate lay a cell out as they draw it.
    struct View : QListWidget {
        // Taking the protected member's address through a subclass reaches it for any QListWidget;
        // nothing ever makes a View object.
        static void Init(const QListWidget* view, QStyleOptionViewItem* option)
        {
            (view->*(&View::initViewItemOption))(option);
        }
    };
    // The same route to the delegate's protected initStyleOption.
    struct Delegate : QStyledItemDelegate {
        static void Init(const QStyledItemDelegate* delegate, QStyleOptionViewItem* option, const QModelIndex& index)
        {
            (delegate->*(&Delegate::initStyleOption))(option, index);
        }
    };
    QListWidgetItem* item = grid->item(slide - 1);
    QStyleOptionViewItem option;
    View::Init(grid, &option);
    // The option's rect is the item's cell, so the style places the box and picture inside it.
    option.rect = grid->visualItemRect(item);
    // Filling the option from the item's index gives it the check state and icon, which the style
    // needs to place the box and the picture.
    Delegate::Init(qobject_cast<QStyledItemDelegate*>(grid->itemDelegate()), &option, grid->indexFromItem(item));
    const QRect box = grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, grid);
    const QRect picture = grid->style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, grid);
    return {picture.center(), box.center()};
}

// A double-click as Qt delivers it from the window system: press, release,
// press with the double-click event after it, release.
void DoubleClick(QWidget* widget, QPoint at)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// The colour in the middle of a slide's picture as the grid shows it.
QRgb MiddleOf(QListWidget* grid, int slide)
{
    const QImage shown = grid->item(slide - 1)->icon().pixmap(grid->iconSize()).toImage();
    return shown.pixel(shown.rect().center());
}

// One character per slide, x for ticked and - for not: slides 1, 3 and 4 of 4 give x-xx.
QString Ticks(QListWidget* grid)
{
    QString ticks;
    for (int row = 0; row < grid->count(); ++row)
        ticks += grid->item(row)->checkState() == Qt::Checked ? QLatin1Char('x') : QLatin1Char('-');
    return ticks;
}

} // namespace

class SlidesColumnTest : public QObject {
    Q_OBJECT

private slots:
    // Five columns with Slides last. Counts fill in as they are read, while a legacy deck and a
    // broken zip stay plain All. Set ranges show their slides and how many they take.
    void columnShowsCountsReadOffTheWindowThreadAndTheRange()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        QTreeWidget* list = form->MergeList();
        QCOMPARE(list->columnCount(), 5);
        const QStringList captions{"File Name", "Path", "Type", "Status"};
        for (int column = 0; column < 4; ++column)
            QCOMPARE(list->headerItem()->text(column), captions[column]);
        QCOMPARE(list->headerItem()->text(kSlidesColumn), QStringLiteral("Slides"));

        AddFiles(form, {Deck("slides-48-hidden-pdf-media.pptx"), Deck("legacy-sample-notes.ppt"),
                        Deck("bad/truncated-zip.pptx"), Deck("show-basic.ppsx")});
        QTRY_COMPARE(SlidesCell(list, 0), QStringLiteral("All (48)"));
        QTRY_COMPARE(SlidesCell(list, 3), QStringLiteral("All (3)"));
        // The broken package never gets a count.
        QTRY_VERIFY(form->Slides()->Count(Deck("bad/truncated-zip.pptx")) == std::nullopt);
        QCOMPARE(SlidesCell(list, 1), QStringLiteral("All"));
        QCOMPARE(SlidesCell(list, 2), QStringLiteral("All"));

        // On 48 slides, 3,1-2,7,40- takes 1+2+1+9 = 13 slides, and its open end is shown as 40-48.
        form->SetRowSlides(0, SlideSelection::Parse("3,1-2,7,40-"));
        QCOMPARE(SlidesCell(list, 0), QStringLiteral("3, 1-2, 7, 40-48 (13 of 48)"));
        form->SetRowSlides(1, SlideSelection::Parse("2-4"));
        // Without a count the range is shown as typed, with no tally.
        QCOMPARE(SlidesCell(list, 1), QStringLiteral("2-4"));
        // A range past the last slide is shown as written, counting what it takes.
        form->SetRowSlides(3, SlideSelection::Parse("2,9"));
        // Of 2 and 9, only slide 2 exists among 3 slides, so the tally is 1 of 3.
        QCOMPARE(SlidesCell(list, 3), QStringLiteral("2, 9 (1 of 3)"));

        // The cell follows its row when rows move.
        SelectRows(list, {0});
        // The button moves row 0 down.
        QTest::mouseClick(form->findChild<QToolButton*>(QStringLiteral("bsSkinSpeedButton6")), Qt::LeftButton);
        QCOMPARE(SlidesCell(list, 1), QStringLiteral("3, 1-2, 7, 40-48 (13 of 48)"));
        // The stored text is the range as first parsed, without the spaces the cell adds.
        QCOMPARE(form->RowSlides(1).Text(), std::string("3,1-2,7,40-"));
    }

    // A layout saved with four widths still applies: columns 1 to 3 get 122, 133 and 144, Slides
    // gets 120, and column 0 fills the rest of the viewport.
    void widthsRememberedForFourColumnsStillApply()
    {
        GuiWorld world;
        SaveWindowLayout(world.programFolder() / kUserSettingsFileName, WindowLayout{700, 520, {111, 122, 133, 144}});
        TMainForm* form = world.MakeShown();
        // The file name's column takes the width the others leave.
        for (int column = 1; column < 4; ++column)
            QCOMPARE(form->MergeList()->columnWidth(column), 111 + 11 * column);
        // No width was saved for the Slides column.
        QCOMPARE(form->MergeList()->columnWidth(kSlidesColumn), 120);
        int others = 0;
        for (int column = 1; column < form->MergeList()->columnCount(); ++column)
            others += form->MergeList()->columnWidth(column);
        QCOMPARE(form->MergeList()->columnWidth(0), form->MergeList()->viewport()->width() - others);
    }

    // Forty rows waiting to be counted are cleared at once. Counts still arrive for the removed
    // paths without fault, and a row added again shows its count at once.
    void countOfARowRemovedMeanwhileIsNoFault()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        QStringList decks;
        for (int i = 0; i < 20; ++i)
            decks << Deck("slides-48-hidden-pdf-media.pptx") << Deck("smartart-24-notes-44-slidejump.pptx");
        AddFiles(form, decks);
        form->bsbtnremoveallClick();
        QCOMPARE(form->MergeList()->topLevelItemCount(), 0);
        // Count is asked by path and answers even with no row left.
        QTRY_VERIFY(form->Slides()->Count(Deck("smartart-24-notes-44-slidejump.pptx")) == 45);
        AddFiles(form, {Deck("smartart-24-notes-44-slidejump.pptx")});
        // No waiting: the cell shows the known count as soon as the row is added.
        QCOMPARE(SlidesCell(form->MergeList(), 0), QStringLiteral("All (45)"));
    }

    // The Slides cell is edited by double-click or F2, and other cells open no editor. An invalid
    // range is refused with an error box and leaves the stored range, and blank text means every
    // slide.
    void onlyTheSlidesCellIsEditedAndAnInvalidRangeIsRefused()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        // The window must be active for the clicks and keys to reach the list.
        QApplication::setActiveWindow(form);
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTreeWidget* list = form->MergeList();
        AddFiles(form, {Deck("slides-48-hidden-pdf-media.pptx")});
        QTRY_COMPARE(SlidesCell(list, 0), QStringLiteral("All (48)"));
        QTreeWidgetItem* item = list->topLevelItem(0);

        list->scrollTo(list->model()->index(0, kSlidesColumn));
        // Pauses longer than the double-click interval keep the clicks around them from joining
        // into one double-click.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        const QPoint slidesCell = list->visualRect(list->model()->index(0, kSlidesColumn)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, slidesCell);
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, slidesCell);
        QLineEdit* editor = nullptr;
        QTRY_VERIFY((editor = OpenEditor(list)) != nullptr);
        // The editor opens empty while the range is every slide.
        QCOMPARE(editor->text(), QString());
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral(" 1-3, 7 "));
        QTest::keyClick(editor, Qt::Key_Return);
        // The typed text is stored trimmed: " 1-3, 7 " becomes "1-3, 7", which takes 4 of 48
        // slides.
        QTRY_COMPARE(form->RowSlides(0).Text(), std::string("1-3, 7"));
        QCOMPARE(SlidesCell(list, 0), QStringLiteral("1-3, 7 (4 of 48)"));

        // A double-click on another cell edits nothing.
        QSignalSpy doubleClicks(list, &QTreeWidget::itemDoubleClicked);
        for (int column = 0; column < 4; ++column) {
            // Apart enough not to be taken for a second double-click.
            QTest::qWait(QApplication::doubleClickInterval() + 50);
            list->scrollTo(list->model()->index(0, column));
            const QPoint cell = list->visualRect(list->model()->index(0, column)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell);
            QTest::qWait(QApplication::doubleClickInterval() + 50);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell);
            // itemDoubleClicked fires for each column, so the double-click landed, yet no editor
            // opens.
            QCOMPARE(doubleClicks.size(), column + 1);
            QCoreApplication::processEvents();
            QVERIFY(OpenEditor(list) == nullptr);
        }
        QTest::qWait(QApplication::doubleClickInterval() + 50);

        // F2 edits the same cell; the editor starts with the range as typed.
        list->setCurrentItem(item);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F2);
        editor = OpenEditor(list);
        QVERIFY(editor != nullptr);
        QCOMPARE(editor->text(), QStringLiteral("1-3, 7"));
        // A descending range, which must be refused.
        editor->setText(QStringLiteral("5-2"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The error box is recorded in world.boxes.
        QTRY_COMPARE(world.boxes.size(), std::size_t{1});
        QCOMPARE(world.boxes[0].style, MessageBoxes::Style::Error);
        QVERIFY2(world.boxes[0].text.startsWith(QStringLiteral("This slide range cannot be used: ")), qPrintable(world.boxes[0].text));
        QVERIFY2(world.boxes[0].text.size() > 40, qPrintable(world.boxes[0].text)); // the parser's own words follow
        QCOMPARE(form->RowSlides(0).Text(), std::string("1-3, 7"));
        QCOMPARE(SlidesCell(list, 0), QStringLiteral("1-3, 7 (4 of 48)"));

        // An empty text takes every slide.
        form->Slides()->CommitText(0, QStringLiteral("  "));
        // Text of spaces only counts as empty.
        QVERIFY(form->RowSlides(0).All());
        QCOMPARE(SlidesCell(list, 0), QStringLiteral("All (48)"));
    }

    // While a merge runs, commits, the picker and the editor are all refused, so both rows keep
    // their ranges.
    void rangeStaysWhileAMergeRuns()
    {
        GuiWorld world;
        ScriptedWorker worker;
        world.setup.backend.runWorker = [&](MergeContext& context) { worker.Run(context); };
        TMainForm* form = world.MakeShown();
        AddFiles(form, {Q(world.WriteFile("m/A.pptx")), Q(world.WriteFile("m/B.pptx"))});
        form->SetRowSlides(1, SlideSelection::Parse("2"));

        const bool checked = WhileFirstSourceRuns(form, worker, [&] { form->bsbtnconvertClick(); }, [&] {
            form->Slides()->CommitText(1, QStringLiteral("5"));
            form->Slides()->CommitText(0, QStringLiteral("3"));
            // No picker can be made during the merge.
            QVERIFY(form->Slides()->MakePicker(1) == nullptr);
            form->MergeList()->setCurrentItem(form->MergeList()->topLevelItem(0));
            form->Slides()->EditCurrent();
            QVERIFY(OpenEditor(form->MergeList()) == nullptr);
            worker.released = 100;
        });
        QVERIFY(checked);
        QCOMPARE(form->RowSlides(1).Text(), std::string("2"));
        // Row 0 was All before the merge and stays so.
        QVERIFY(form->RowSlides(0).All());
    }

    // Ticks are written as sorted, merged runs, and All, None and the OK button follow the ticks.
    void pickerWritesTheRangeTheClicksMean()
    {
        const SlidePickerTexts texts{"%1", "All", "None", "OK", "Cancel", "Drawing", "Failed: %1", "%1 of %2"};
        {
            SlidePicker picker(texts, "deck.pptx", 12, SlideSelection());
            // Unticking 4-6 and 8-12 of 12 leaves 1, 2, 3 and 7, written 1-3,7.
            ToggleSlides(&picker, {4, 5, 6, 8, 9, 10, 11, 12});
            QCOMPARE(picker.Selection().Text(), std::string("1-3,7"));
            ToggleSlides(&picker, {12});
            QCOMPARE(picker.Selection().Text(), std::string("1-3,7,12"));
            picker.findChild<QPushButton*>(QStringLiteral("SelectAllSlides"))->click();
            QVERIFY(picker.Selection().All());
            picker.findChild<QPushButton*>(QStringLiteral("SelectNoSlides"))->click();
            auto* ok = picker.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            // With nothing ticked, OK is disabled.
            QVERIFY(!ok->isEnabled());
            ToggleSlides(&picker, {2});
            QVERIFY(ok->isEnabled());
            QCOMPARE(picker.Selection().Text(), std::string("2"));
        }
        {
            // Untouched, a range keeps its order; the slides past the end are dropped once changed.
            SlidePicker picker(texts, "deck.pptx", 6, SlideSelection::Parse("5,1-2,9"));
            QCOMPARE(picker.Selection().Text(), std::string("5,1-2,9"));
            ToggleSlides(&picker, {3});
            // Ticking 3 rebuilds the range from the ticks: 1, 2, 3 and 5, with 9, past the 6
            // slides, gone.
            QCOMPARE(picker.Selection().Text(), std::string("1-3,5"));
        }
        {
            // The count arrives later (a legacy deck): the range is checked then.
            SlidePicker picker(texts, "deck.ppt", std::nullopt, SlideSelection::Parse("2-3"));
            auto* ok = picker.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            // OK stays disabled until the count arrives; with 4 slides, 2-3 fits.
            QVERIFY(!ok->isEnabled());
            picker.SetSlideCount(4);
            QVERIFY(ok->isEnabled());
            ToggleSlides(&picker, {1, 4});
            // Ticking 1 and 4 onto 2-3 covers all 4 slides, stored as All.
            QVERIFY(picker.Selection().All());
        }
    }

    // Return in the grid accepts the ticks as they stand and does not toggle the current slide.
    // The stored text is the range as given when nothing was toggled, and otherwise is rebuilt
    // from the ticks: every slide with 4 unticked gives 1-3.
    void enterInThePickerTakesTheTicksShown()
    {
        const SlidePickerTexts texts{"%1", "All", "None", "OK", "Cancel", "Drawing", "Failed: %1", "%1 of %2"};
        struct Case {
            const char* range; // "" for every slide
            int current;       // the slide the grid's cursor is on
            std::vector<int> spaced;
            const char* stored; // "" for every slide
        };
        const Case cases[] = {
            {"1,3-4", 1, {}, "1,3-4"},
            {"2-3", 2, {}, "2-3"},
            {"2-3", 3, {}, "2-3"},
            {"", 3, {}, ""},
            {"", 1, {4}, "1-3"},
            {"2", 2, {1}, "1-2"},
        };
        for (const Case& c : cases) {
            const QByteArray name = QByteArray(c.range) + " at " + QByteArray::number(c.current);
            // An empty range string means SlideSelection(), every slide.
            SlidePicker picker(texts, "deck.pptx", 4, *c.range ? SlideSelection::Parse(c.range) : SlideSelection());
            picker.show();
            QVERIFY2(QTest::qWaitForWindowExposed(&picker), name.constData());
            auto* grid = picker.findChild<QListWidget*>(QStringLiteral("SlideGrid"));
            ToggleSlides(&picker, c.spaced);
            grid->setCurrentRow(c.current - 1);
            grid->setFocus();
            const QString shown = Ticks(grid);
            QTest::keyClick(grid, Qt::Key_Return);
            QVERIFY2(!picker.isVisible(), name.constData());
            QCOMPARE(picker.result(), int(QDialog::Accepted));
            // The ticks after Return equal those before it, so Return did not toggle the current
            // slide.
            QCOMPARE(Ticks(grid), shown);
            QCOMPARE(picker.Selection().Text(), std::string(c.stored));
        }
    }

    // A click on the picture or the box toggles the slide once, and a double-click toggles it only
    // once too, its second press adding nothing.
    void aClickOnAPictureTicksItOnce()
    {
        const SlidePickerTexts texts{"%1", "All", "None", "OK", "Cancel", "Drawing", "Failed: %1", "%1 of %2"};
        SlidePicker picker(texts, "deck.pptx", 4, SlideSelection::Parse("1,3-4"));
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        auto* grid = picker.findChild<QListWidget*>(QStringLiteral("SlideGrid"));
        QCOMPARE(Ticks(grid), QStringLiteral("x-xx"));
        // Pauses between gestures so Qt does not join them into a double-click.
        const auto apart = [] { QTest::qWait(QApplication::doubleClickInterval() + 50); };

        // On the picture and on the box alike: a click is one tick, a double-click too.
        for (const bool onBox : {false, true}) {
            // Slide 2 is the one unticked in 1,3-4.
            const SlidePlaces places = PlacesOf(grid, 2);
            const QPoint at = onBox ? places.box : places.picture;
            // Both points must fall on slide 2's cell, row 1.
            QVERIFY2(grid->indexAt(at) == grid->model()->index(1, 0), onBox ? "box" : "picture");
            apart();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
            QCOMPARE(Ticks(grid), QStringLiteral("xxxx"));
            apart();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
            QCOMPARE(Ticks(grid), QStringLiteral("x-xx"));
            apart();
            DoubleClick(grid->viewport(), at);
            QCOMPARE(Ticks(grid), QStringLiteral("xxxx"));
            apart();
            DoubleClick(grid->viewport(), at);
            QCOMPARE(Ticks(grid), QStringLiteral("x-xx"));
        }
        // Space still ticks the current slide.
        grid->setCurrentRow(3);
        QTest::keyClick(grid, Qt::Key_Space);
        // Space on slide 4 unticks it, leaving 1,3.
        QCOMPARE(Ticks(grid), QStringLiteral("x-x-"));
        QCOMPARE(picker.Selection().Text(), std::string("1,3"));
    }

    // Pictures that come before the count each add a cell and keep their colours, and the open
    // range 2- ticks each slide from 2 as it comes. A late count adds cells for the slides not yet
    // drawn, and a lower count drops cells and refuses later pictures.
    void picturesBeforeTheCountAreShownAndKept()
    {
        // A legacy deck: its pictures come one by one, its count after the last.
        const SlidePickerTexts texts{"%1", "All", "None", "OK", "Cancel", "Drawing", "Failed: %1", "%1 of %2"};
        SlidePicker picker(texts, "deck.ppt", std::nullopt, SlideSelection::Parse("2-"));
        auto* grid = picker.findChild<QListWidget*>(QStringLiteral("SlideGrid"));
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
        for (int slide = 1; slide <= 3; ++slide) {
            QImage picture(160, 90, QImage::Format_RGB32);
            picture.fill(colours[slide - 1]);
            picker.SetThumbnail(slide, picture);
            QCOMPARE(grid->count(), slide);
            for (int shown = 1; shown <= slide; ++shown)
                QCOMPARE(MiddleOf(grid, shown), colours[shown - 1].rgb());
        }
        // With no count yet, 2- ticks slides 2 and 3.
        QCOMPARE(Ticks(grid), QStringLiteral("-xx"));
        // Slide 3 is unticked before the count arrives.
        ToggleSlides(&picker, {3});
        picker.SetSlideCount(4);
        QCOMPARE(grid->count(), 4);
        for (int slide = 1; slide <= 3; ++slide)
            QCOMPARE(MiddleOf(grid, slide), colours[slide - 1].rgb());
        // Slide 4 has no picture, so it does not show slide 3's blue.
        QVERIFY(MiddleOf(grid, 4) != colours[2].rgb());
        // Slide 4 arrives ticked, since 2- runs open to the end.
        QCOMPARE(Ticks(grid), QStringLiteral("-x-x"));
        QCOMPARE(picker.Selection().Text(), std::string("2,4"));
        // A count below the pictures shown drops the slides past it.
        picker.SetSlideCount(2);
        // Only slides 1 and 2 remain, with their pictures.
        QCOMPARE(grid->count(), 2);
        QCOMPARE(MiddleOf(grid, 2), colours[1].rgb());
        // A picture for slide 3 after the count of 2 adds no cell.
        picker.SetThumbnail(3, QImage(160, 90, QImage::Format_RGB32));
        QCOMPARE(grid->count(), 2);
    }

    // F4 on the list opens the picker for the current row; OK writes the row, and Cancel leaves it
    // as it was.
    void pickerFromTheMenuWritesTheRow()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        // No LibreOffice: the picker shows placeholders.
        form->Slides()->SetThumbnailOptions(NativeOptions{});
        QTreeWidget* list = form->MergeList();
        AddFiles(form, {Deck("show-basic.ppsx"), Deck("slides-48-hidden-pdf-media.pptx")});
        QTRY_COMPARE(SlidesCell(list, 1), QStringLiteral("All (48)"));
        SelectRows(list, {1});
        // Row 1 is made current without changing the selection.
        list->setCurrentItem(list->topLevelItem(1), 0, QItemSelectionModel::NoUpdate);

        bool seen = false;
        // Queued before F4, so it runs inside the picker's modal loop.
        QTimer::singleShot(0, form, [&] {
            auto* picker = qobject_cast<SlidePicker*>(QApplication::activeModalWidget());
            QVERIFY(picker != nullptr);
            seen = true;
            picker->findChild<QPushButton*>(QStringLiteral("SelectNoSlides"))->click();
            // After None, ticking 1, 2, 3, 7 and 48 gives 1-3,7,48.
            ToggleSlides(picker, {1, 2, 3, 7, 48});
            picker->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F4);
        QVERIFY(seen);
        QCOMPARE(form->RowSlides(1).Text(), std::string("1-3,7,48"));
        QCOMPARE(SlidesCell(list, 1), QStringLiteral("1-3, 7, 48 (5 of 48)"));
        // The other row keeps All.
        QVERIFY(form->RowSlides(0).All());

        // Cancel keeps the range.
        QTimer::singleShot(0, form, [&] {
            auto* picker = qobject_cast<SlidePicker*>(QApplication::activeModalWidget());
            QVERIFY(picker != nullptr);
            // All is ticked and the picker is then cancelled, so the stored range must stay.
            picker->findChild<QPushButton*>(QStringLiteral("SelectAllSlides"))->click();
            picker->reject();
        });
        form->Slides()->ChooseSlides();
        QCOMPARE(form->RowSlides(1).Text(), std::string("1-3,7,48"));
    }
};

QTEST_MAIN(SlidesColumnTest)
#include "SlidesColumnTest.moc"
