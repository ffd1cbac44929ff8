// The show view beside the merge list, on real decks, without pictures: what
// it shows and how its edits change the list.

#include "GuiTestSupport.h"

#include "gui/ShowView.h"
#include "gui/SlidePictures.h"
#include "gui/SlidesColumn.h"
#include "job/MergeChoices.h"
#include "language/UserSettings.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeWidget>
#include <QtTest>

using namespace tavisk;
using namespace tavisk::test;

namespace {

// The view's groups as text: "name: cards" with a card as its result number
// and deck slide ("1=2"), a title slide as T, a slide left out as "-3", a
// group still being counted as "?".
QString Shape(const ShowViewModel* model)
{
    // Walks the groups in the model's order and joins them with " | ", so a single string
    // comparison checks the group order, the card order and the numbering together.
    QStringList groups;
    for (const ShowGroup& group : model->Groups()) {
        QStringList cards;
        // A group without a count gets "?" ahead of its cards, so an uncounted deck is not
        // mistaken for an empty one.
        if (!group.count)
            cards << QStringLiteral("?");
        for (const ShowCard& card : group.cards) {
            // A title card prints as T whatever its slide field holds, and a base card prefixes B,
            // so "1=B1" is result slide 1 taken from slide 1 of the base deck.
            const QString slide = card.kind == ResultSlide::Kind::Title ? QStringLiteral("T")
                                  : card.kind == ResultSlide::Kind::Base ? QStringLiteral("B%1").arg(card.slide)
                                                                          : QString::number(card.slide);
            // Taken cards show "number=slide"; a card left out has no result number and shows only
            // "-slide", e.g. "-3".
            cards << (card.taken ? QStringLiteral("%1=%2").arg(card.number).arg(slide) : QLatin1Char('-') + slide);
        }
        // completeBaseName drops only the last extension, so "show-basic.ppsx" becomes
        // "show-basic" and a file added twice gives two groups with the same name.
        groups << QFileInfo(group.path).completeBaseName() + QStringLiteral(": ") + cards.join(QLatin1Char(' '));
    }
    return groups.join(QStringLiteral(" | "));
}

// Each row as "name range" ("show-basic 1,3"; "show-basic" for every slide),
// with "(off)" for an unchecked row.
QString Rows(TMainForm* form)
{
    // Reads the merge list itself rather than the view, so a test can see what an edit in the view
    // did to the rows.
    QStringList rows;
    QTreeWidget* list = form->MergeList();
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        // Column 1 holds the row's file path; only its base name is kept.
        QString text = QFileInfo(list->topLevelItem(row)->text(1)).completeBaseName();
        // An empty range text means the row takes every slide, so nothing is appended.
        const std::string range = form->RowSlides(row).Text();
        if (!range.empty())
            text += QLatin1Char(' ') + QString::fromStdString(range);
        // Any state other than Qt::Checked, a partial check included, is reported as off.
        if (list->topLevelItem(row)->checkState(0) != Qt::Checked)
            text += QStringLiteral(" (off)");
        rows << text;
    }
    return rows.join(QStringLiteral(" | "));
}

// A window with the view open and the decks in the list, every count read.
ShowView* OpenView(TMainForm* form, const QStringList& decks)
{
    // The action toggles the view, so this helper expects the view to be hidden when it is called.
    Child<QAction>(form, "MenuShowView")->trigger();
    AddFiles(form, decks);
    for (const QString& deck : decks) {
        // Waits for each deck's count within qWaitFor's default timeout; qFatal ends the whole
        // test run rather than just the current test.
        if (!QTest::qWaitFor([&] { return form->Slides()->Count(deck).has_value(); }))
            qFatal("no count for %s", qPrintable(deck));
    }
    return form->ShowPanel();
}

// The index of the card showing slide `slide` of group `group` (taken or not).
int CardOf(ShowView* view, int group, int slide)
{
    // at() throws on a group index past the end, and the card index it finds may differ from the
    // slide number once a range reorders or leaves slides out.
    const auto& cards = view->Model()->Groups().at(static_cast<std::size_t>(group)).cards;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        // Title cards are skipped so that a title card never matches a slide number.
        if (cards[i].kind != ResultSlide::Kind::Title && cards[i].slide == slide)
            return static_cast<int>(i);
    }
    qFatal("no card of slide %d", slide);
    return -1;
}

// A drag with the left button as a user makes it, from `from` to `to` on the view.
void Drag(ShowView* view, QPoint from, QPoint to)
{
    QWidget* viewport = view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // The first move goes a little past startDragDistance, so the view starts a drag instead of
    // treating the press and release as a click.
    QTest::mouseMove(viewport, from + QPoint(QApplication::startDragDistance() + 2, 2));
    // Only the move to the target follows; the release at the same point is where the drop lands.
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
}

void Trigger(QObject* form, const char* name) { Child<QAction>(form, name)->trigger(); }

void Click(ShowView* view, QPoint at)
{
    // Clicks go to the viewport because the rectangles the view reports are in viewport
    // coordinates.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

// Each test builds its own GuiWorld and window, opens the show view over real sample decks and
// checks its model through Shape, the merge list through Rows, or both, after clicks, drags, keys
// or list commands.
class ShowViewTest : public QObject {
    Q_OBJECT

private slots:
    void viewIsToggledFromTheViewMenuAndRemembered()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        auto* action = Child<QAction>(form, "MenuShowView");
        auto* splitter = Child<QSplitter>(form, "ListSplitter");
        // Before anything is triggered the view starts hidden while the list shows, and both the
        // panel and the splitter carry accessible names.
        QVERIFY(action->isCheckable());
        QVERIFY(!action->isChecked());
        QVERIFY(!form->ShowPanel()->isVisible());
        QVERIFY(form->MergeList()->isVisible());
        QVERIFY(!form->ShowPanel()->accessibleName().isEmpty());
        QVERIFY(!splitter->accessibleName().isEmpty());
        QCOMPARE(action->text(), QStringLiteral("Show view"));

        action->trigger();
        QVERIFY(form->ShowPanel()->isVisible());
        QVERIFY(form->ShowPanel()->width() > 100);
        // Gives the list side 300 pixels; the check that follows allows a handle's width of slack
        // because the splitter may move the split by up to that much.
        splitter->setSizes({300, splitter->width() - 300});
        QApplication::processEvents();
        const QList<int> sizes = splitter->sizes();
        QVERIFY(std::abs(sizes.value(0) - 300) <= splitter->handleWidth());
        // Exiting writes the settings that the next window in the same world reads back.
        Trigger(form, "MenuExit");

        form = world.MakeShown();
        QVERIFY(Child<QAction>(form, "MenuShowView")->isChecked());
        QVERIFY(form->ShowPanel()->isVisible());
        QApplication::processEvents();
        // The restored window must bring back the exact sizes read before exiting, not merely
        // something close to 300.
        QCOMPARE(Child<QSplitter>(form, "ListSplitter")->sizes(), sizes);
        Child<QAction>(form, "MenuShowView")->trigger();
        QVERIFY(!form->ShowPanel()->isVisible());
        Trigger(form, "MenuExit");
        // Hiding the view and exiting stores shown as false in UserSettings.ini in the program
        // folder.
        QCOMPARE(ReadShowViewLayout(world.programFolder() / "UserSettings.ini").shown, false);

        form = world.MakeShown();
        QVERIFY(!form->ShowPanel()->isVisible());
    }

    void slidesInMergeOrderNumberedAsInTheResult()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        ShowView* view = OpenView(form, {Deck("show-basic.ppsx"), Deck("svg-images.pptx"),
                                         Deck("pandoc-toc-slide-links.pptx")});
        ShowViewModel* model = view->Model();
        // Numbers run on across groups: 3 slides, then 1, then 5, so the last card is result slide
        // 9, which matches ResultCount.
        QTRY_COMPARE(Shape(model), QStringLiteral("show-basic: 1=1 2=2 3=3 | svg-images: 4=1 | "
                                                  "pandoc-toc-slide-links: 5=1 6=2 7=3 8=4 9=5"));
        QCOMPARE(model->ResultCount(), 9);
        QCOMPARE(view->HeadingText(0), QStringLiteral("show-basic.ppsx — All (3)"));

        // Unchecked rows are left out; ranges take their slides in their order.
        QTreeWidget* list = form->MergeList();
        // Unchecking row 1 drops svg-images from the view entirely instead of listing its slides
        // as left out.
        list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        // "4-,2" takes slides 4 and 5, then 2; slides 1 and 3 follow as left out, in deck order.
        form->SetRowSlides(2, SlideSelection::Parse("4-,2"));
        form->SetRowSlides(0, SlideSelection::Parse("2"));
        QTRY_COMPARE(Shape(model), QStringLiteral("show-basic: 1=2 -1 -3 | pandoc-toc-slide-links: 2=4 3=5 4=2 -1 -3"));
        // The heading names the range and how many of the deck's slides it takes: 1 of 3.
        QCOMPARE(view->HeadingText(0), QStringLiteral("show-basic.ppsx — 2 (1 of 3)"));

        // Title slides and the base deck where the merge puts them.
        MergeChoices choices;
        // With title slides on and a base deck set, the base deck becomes its own first group, and
        // each row gets a title card ahead of its slides, so show-basic's slide 2 moves from
        // result 1 to result 3.
        choices.dividers = true;
        choices.base = Deck("template-picture-bg.potx").toStdString();
        form->SetChoices(choices);
        QTRY_COMPARE(Shape(model), QStringLiteral("template-picture-bg: 1=B1 | show-basic: 2=T 3=2 -1 -3 | "
                                                  "pandoc-toc-slide-links: 4=T 5=4 6=5 7=2 -1 -3"));
        QCOMPARE(view->HeadingText(0), QStringLiteral("Base deck template-picture-bg.potx — All (1)"));
        QCOMPARE(view->CardText(1, 0), QStringLiteral("2: Title slide \"show-basic\""));
        QCOMPARE(view->CardText(1, 1), QStringLiteral("3: Slide 2 of show-basic.ppsx"));
        QCOMPARE(view->CardText(1, 2), QStringLiteral("Slide 1 of show-basic.ppsx — left out"));

        // A range that takes none of the slides is shown as failing, without its title slide.
        form->SetRowSlides(0, SlideSelection::Parse("7-"));
        QTRY_COMPARE(Shape(model), QStringLiteral("template-picture-bg: 1=B1 | show-basic: -1 -2 -3 | "
                                                  "pandoc-toc-slide-links: 2=T 3=4 4=5 5=2 -1 -3"));
        QVERIFY(model->Groups().at(1).selectsNone);
    }

    void checkingAPictureEditsTheRowsRange()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        ShowView* view = OpenView(form, {Deck("show-basic.ppsx"), Deck("pandoc-toc-slide-links.pptx")});
        QTRY_COMPARE(Shape(view->Model()), QStringLiteral("show-basic: 1=1 2=2 3=3 | "
                                                          "pandoc-toc-slide-links: 4=1 5=2 6=3 7=4 8=5"));
        QTreeWidget* list = form->MergeList();

        // Unchecking slide 2's box turns the row's range from every slide into "1,3"; the card
        // moves to the end of its group and every later number drops by one.
        Click(view, view->CheckRect(0, CardOf(view, 0, 2)).center());
        QCOMPARE(Rows(form), QStringLiteral("show-basic 1,3 | pandoc-toc-slide-links"));
        QCOMPARE(list->topLevelItem(0)->text(kSlidesColumn), QStringLiteral("1, 3 (2 of 3)"));
        QCOMPARE(Shape(view->Model()), QStringLiteral("show-basic: 1=1 2=3 -2 | pandoc-toc-slide-links: 3=1 4=2 5=3 6=4 7=5"));

        // Checked in again, in its place: every slide again.
        Click(view, view->CheckRect(0, CardOf(view, 0, 2)).center());
        QCOMPARE(Rows(form), QStringLiteral("show-basic | pandoc-toc-slide-links"));
        // Taking every slide back gives an empty range, shown as All rather than "1-3".
        QCOMPARE(list->topLevelItem(0)->text(kSlidesColumn), QStringLiteral("All (3)"));

        // A click on the picture beside the box changes nothing.
        Click(view, view->CardRect(1, CardOf(view, 1, 3)).center());
        QCOMPARE(Rows(form), QStringLiteral("show-basic | pandoc-toc-slide-links"));

        // Leaving out a row's last slide unchecks the row.
        form->SetRowSlides(0, SlideSelection::Parse("3"));
        QTRY_COMPARE(Shape(view->Model()), QStringLiteral("show-basic: 1=3 -1 -2 | pandoc-toc-slide-links: 2=1 3=2 4=3 5=4 6=5"));
        Click(view, view->CheckRect(0, CardOf(view, 0, 3)).center());
        // The row keeps its range "3" but is unchecked, so its group leaves the view and the other
        // deck is numbered from 1.
        QCOMPARE(Rows(form), QStringLiteral("show-basic 3 (off) | pandoc-toc-slide-links"));
        QCOMPARE(Shape(view->Model()), QStringLiteral("pandoc-toc-slide-links: 1=1 2=2 3=3 4=4 5=5"));
    }

    void draggingAGroupReordersTheList()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        ShowView* view = OpenView(form, {Deck("show-basic.ppsx"), Deck("svg-images.pptx"),
                                         Deck("pandoc-toc-slide-links.pptx")});
        // Waits for all three groups before unchecking a row, so the later shape is not compared
        // against a model still being filled.
        QTRY_COMPARE(view->Model()->Groups().size(), std::size_t(3));
        form->MergeList()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        QTRY_COMPARE(Shape(view->Model()), QStringLiteral("show-basic: 1=1 2=2 3=3 | "
                                                          "pandoc-toc-slide-links: 4=1 5=2 6=3 7=4 8=5"));

        // The last group dragged onto the upper half of the first.
        view->ScrollToGroup(0);
        Drag(view, view->HeadingRect(1).center(), view->HeadingRect(0).center());
        // The unchecked row is not in the view, yet it stays in the list; after the move it ends
        // up after both checked rows.
        QCOMPARE(Rows(form), QStringLiteral("pandoc-toc-slide-links | show-basic | svg-images (off)"));
        QCOMPARE(Shape(view->Model()), QStringLiteral("pandoc-toc-slide-links: 1=1 2=2 3=3 4=4 5=5 | "
                                                      "show-basic: 6=1 7=2 8=3"));

        // And the first below the last.
        view->ScrollToGroup(0);
        // Card 2 of group 1 is the last card of show-basic, which is now the lower group; dropping
        // on its bottom edge places the heading's group after it.
        const QRect last = view->CardRect(1, 2);
        Drag(view, view->HeadingRect(0).center(), QPoint(last.center().x(), last.bottom()));
        // The unchecked svg-images row stays ahead of pandoc-toc-slide-links, because the moved
        // group goes after the last visible one.
        QCOMPARE(Rows(form), QStringLiteral("show-basic | svg-images (off) | pandoc-toc-slide-links"));
    }

    void draggingASlideElsewhereSplitsRows()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        ShowView* view = OpenView(form, {Deck("show-basic.ppsx"), Deck("pandoc-toc-slide-links.pptx")});
        QTRY_COMPARE(Shape(view->Model()), QStringLiteral("show-basic: 1=1 2=2 3=3 | "
                                                          "pandoc-toc-slide-links: 4=1 5=2 6=3 7=4 8=5"));
        view->ScrollToGroup(0);

        // Slide 2 of the first deck between the second deck's slides 2 and 3:
        // both files come twice, each row with its range.
        const QRect third = view->CardRect(1, CardOf(view, 1, 3));
        Drag(view, view->CardRect(0, CardOf(view, 0, 2)).center(), QPoint(third.left() + 4, third.center().y()));
        // The move splits both decks into two rows each; the total stays at 8 result slides, only
        // in a new order.
        QCOMPARE(Rows(form), QStringLiteral("show-basic 1,3 | pandoc-toc-slide-links 1-2 | show-basic 2 | "
                                            "pandoc-toc-slide-links 3-5"));
        QCOMPARE(Shape(view->Model()), QStringLiteral("show-basic: 1=1 2=3 -2 | pandoc-toc-slide-links: 3=1 4=2 -3 -4 -5 | "
                                                      "show-basic: 5=2 -1 -3 | pandoc-toc-slide-links: 6=3 7=4 8=5 -1 -2"));
        QCOMPARE(form->MergeList()->topLevelItem(2)->text(kSlidesColumn), QStringLiteral("2 (1 of 3)"));

        // A row's only slide dragged elsewhere moves its row: slide 2 before everything.
        view->ScrollToGroup(0);
        // The third group holds only slide 2, so dropping it on the first heading moves that row
        // to the top instead of splitting it again, and the count of four rows stays the same.
        Drag(view, view->CardRect(2, CardOf(view, 2, 2)).center(), view->HeadingRect(0).center());
        QCOMPARE(Rows(form), QStringLiteral("show-basic 2 | show-basic 1,3 | pandoc-toc-slide-links 1-2 | "
                                            "pandoc-toc-slide-links 3-5"));

        // Within its own group a slide reorders the range.
        view->ScrollToGroup(0);
        const QRect first = view->CardRect(1, CardOf(view, 1, 1));
        // Slide 3 dropped before slide 1 inside the same group changes only that row's range, to
        // "3,1".
        Drag(view, view->CardRect(1, CardOf(view, 1, 3)).center(), QPoint(first.left() + 4, first.center().y()));
        QCOMPARE(Rows(form), QStringLiteral("show-basic 2 | show-basic 3,1 | pandoc-toc-slide-links 1-2 | "
                                            "pandoc-toc-slide-links 3-5"));
        // Only the first two groups are compared, since the drag changed only those rows.
        QCOMPARE(Shape(view->Model()).section(QStringLiteral(" | "), 0, 1),
                 QStringLiteral("show-basic: 1=2 -1 -3 | show-basic: 2=3 3=1 -2"));
    }

    void cardsShowTheSlidesPicturesOnceThereAndDecksOnScreenAreWanted()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        // The deck keeps a picture of its first slide; nothing else is drawn
        // without a process runner.
        const QString deck = Deck("hyperlinks-slide-jump-table.pptx");
        ShowView* view = OpenView(form, {deck});
        SlidePictures* pictures = form->Pictures();
        // Waits for the deck's first slide picture before reading any pixels.
        QTRY_VERIFY(!pictures->Picture(deck, 1).isNull());
        QTRY_COMPARE(Shape(view->Model()), QStringLiteral("hyperlinks-slide-jump-table: 1=1 2=2 3=3 4=4 5=5 6=6"));
        view->ScrollToGroup(0);
        // Grabs the viewport afresh on each call and samples one fixed point inside the given
        // card.
        const auto pixel = [view](int card) {
            const QRect rect = view->CardRect(0, card);
            return view->viewport()->grab().toImage().pixel(rect.left() + 30, rect.top() + 52);
        };
        // Slide 2 has no picture, so its card is drawn plain grey, while slide 1's card, which has
        // one, must differ at the same point.
        QCOMPARE(pixel(1), qRgb(0xc8, 0xc8, 0xc8)); // slide 2: a grey card
        QVERIFY(pixel(0) != qRgb(0xc8, 0xc8, 0xc8));

        // A base deck is no row, yet its slides are on the screen.
        const QString base = Deck("template-picture-bg.potx");
        MergeChoices choices;
        choices.base = base.toStdString();
        form->SetChoices(choices);
        // Setting the base deck makes its pictures wanted even though it is not a row; resetting
        // the choices withdraws that, but leaves the row's deck wanted.
        QTRY_VERIFY(pictures->Wanted(base));
        form->SetChoices(MergeChoices());
        QTRY_VERIFY(!pictures->Wanted(base));
        QVERIFY(pictures->Wanted(deck));
    }

    void keysMoveTheCurrentCardCheckSlidesAndMoveGroups()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        ShowView* view = OpenView(form, {Deck("show-basic.ppsx"), Deck("svg-images.pptx")});
        QTRY_COMPARE(Shape(view->Model()), QStringLiteral("show-basic: 1=1 2=2 3=3 | svg-images: 4=1"));
        view->setFocus();
        // The first card of the first group is current once the view has focus.
        QCOMPARE(view->CurrentCard(), std::make_pair(0, 0));
        QTest::keyClick(view, Qt::Key_Right);
        // Right moves to slide 2's card and Space toggles its box, exactly as the click on its box
        // does.
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(Rows(form), QStringLiteral("show-basic 1,3 | svg-images"));
        // The card stays current where its slide went.
        QCOMPARE(view->CurrentCard(), std::make_pair(0, CardOf(view, 0, 2)));
        // Space on the same card checks slide 2 again, giving back every slide.
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(Rows(form), QStringLiteral("show-basic | svg-images"));

        QTest::keyClick(view, Qt::Key_End);
        // With svg-images holding one card, End lands on (1, 0).
        QCOMPARE(view->CurrentCard(), std::make_pair(1, 0));
        // Ctrl+Up moves the current card's group up one place, swapping the two rows, and the
        // current card follows its group to (0, 0).
        QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(Rows(form), QStringLiteral("svg-images | show-basic"));
        QCOMPARE(view->CurrentCard(), std::make_pair(0, 0));
        QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(Rows(form), QStringLiteral("show-basic | svg-images"));
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(view->CurrentCard(), std::make_pair(0, 0));
    }

    void noEditWhileAMergeRuns()
    {
        GuiWorld world;
        ScriptedWorker worker;
        // The scripted worker replaces the real merge so the test controls when its first source
        // finishes.
        world.setup.backend.runWorker = [&](MergeContext& context) { worker.Run(context); };
        TMainForm* form = world.MakeShown();
        // A save folder is filled in so that the merge can start.
        form->findChild<QLineEdit*>(QStringLiteral("edtsavepathformergepowerpoint"))->setText(Q(world.homeFolder()));
        ShowView* view = OpenView(form, {Deck("show-basic.ppsx"), Deck("pandoc-toc-slide-links.pptx")});
        QTRY_COMPARE(Shape(view->Model()), QStringLiteral("show-basic: 1=1 2=2 3=3 | "
                                                          "pandoc-toc-slide-links: 4=1 5=2 6=3 7=4 8=5"));
        view->ScrollToGroup(0);
        // The second callback runs while the first source is being merged: a box click, a group
        // drag, a slide drag and a Space key are each tried in turn.
        const bool tried = WhileFirstSourceRuns(form, worker, [&] { form->bsbtnconvertClick(); }, [&] {
            Click(view, view->CheckRect(0, CardOf(view, 0, 2)).center());
            Drag(view, view->HeadingRect(1).center(), view->HeadingRect(0).center());
            const QRect third = view->CardRect(1, CardOf(view, 1, 3));
            Drag(view, view->CardRect(0, CardOf(view, 0, 2)).center(), QPoint(third.left() + 4, third.center().y()));
            view->setFocus();
            QTest::keyClick(view, Qt::Key_Space);
            worker.released = 100;
        });
        // Makes sure the edits were really tried during the run, so the unchanged rows below prove
        // something.
        QVERIFY(tried);
        // None of the four edits reached the list: both rows keep every slide and their order.
        QCOMPARE(Rows(form), QStringLiteral("show-basic | pandoc-toc-slide-links"));
    }

    void viewFollowsEveryChangeOfTheList()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        ShowView* view = OpenView(form, {Deck("show-basic.ppsx"), Deck("svg-images.pptx")});
        ShowViewModel* model = view->Model();
        QTRY_COMPARE(Shape(model), QStringLiteral("show-basic: 1=1 2=2 3=3 | svg-images: 4=1"));

        // Order from the list's own commands.
        SelectRows(form->MergeList(), {1});
        // Moving svg-images to the top through the list's own command renumbers it to 1 and
        // show-basic to 2 to 4.
        Trigger(form, "PopMoveTopforMergePowerPoint");
        QTRY_COMPARE(Shape(model), QStringLiteral("svg-images: 1=1 | show-basic: 2=1 3=2 4=3"));

        // A range typed into the Slides column.
        form->Slides()->CommitText(1, QStringLiteral("3,1"));
        QTRY_COMPARE(Shape(model), QStringLiteral("svg-images: 1=1 | show-basic: 2=3 3=1 -2"));

        // Check marks, rows added and removed. Check all checks every row
        // first, then unchecks them.
        Trigger(form, "MenuSelectall");
        Trigger(form, "MenuSelectall");
        // After the second trigger no row is checked, so the view has no groups and Shape returns
        // an empty string.
        QTRY_COMPARE(Shape(model), QString());
        Trigger(form, "MenuSelectall");
        // Checking the rows again brings back show-basic's range "3,1", so unchecking does not
        // clear a range.
        QTRY_COMPARE(Shape(model), QStringLiteral("svg-images: 1=1 | show-basic: 2=3 3=1 -2"));
        // An added deck goes to the end of the list and continues the numbering from 4 over its
        // four slides.
        AddFiles(form, {Deck("pptxgenjs-generated-16x9.pptx")});
        QTRY_COMPARE(Shape(model), QStringLiteral("svg-images: 1=1 | show-basic: 2=3 3=1 -2 | "
                                                  "pptxgenjs-generated-16x9: 4=1 5=2 6=3 7=4"));
        SelectRows(form->MergeList(), {0});
        // Removing row 0 drops svg-images and renumbers the rest from 1.
        Trigger(form, "MenuRemovefile");
        QTRY_COMPARE(Shape(model), QStringLiteral("show-basic: 1=3 2=1 -2 | pptxgenjs-generated-16x9: 3=1 4=2 5=3 6=4"));

        // Options: title slides on and off.
        MergeChoices choices;
        choices.dividers = true;
        // Title slides add one card at the head of each group, shifting every later number by the
        // count of groups before it.
        form->SetChoices(choices);
        QTRY_COMPARE(Shape(model), QStringLiteral("show-basic: 1=T 2=3 3=1 -2 | "
                                                  "pptxgenjs-generated-16x9: 4=T 5=1 6=2 7=3 8=4"));
        // Default choices turn title slides off again and restore the previous numbering.
        form->SetChoices(MergeChoices());
        QTRY_COMPARE(Shape(model), QStringLiteral("show-basic: 1=3 2=1 -2 | pptxgenjs-generated-16x9: 3=1 4=2 5=3 6=4"));
    }
};

// QTEST_MAIN creates the application object that the widgets need and runs every private slot as a
// test.
QTEST_MAIN(ShowViewTest)
#include "ShowViewTest.moc"
