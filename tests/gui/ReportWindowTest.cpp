// The job report: failure boxes that name their cause, the report window, the
// choice of a box for each failed source, and the list's order commands.

#include "GuiTestSupport.h"

#include "gui/dialogs/ReportWindow.h"
#include "job/JobOutcome.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>

using namespace tavisk;
using namespace tavisk::test;
namespace fs = std::filesystem;

namespace {

// Corpus folder fixed at build time; the tests here only copy decks out of it, so each test's
// broken decks live under its own world's root.
const fs::path kDecks(TAVISK_DECKS_DIR);
// First line of a per-file failure box: the test expects this text, one space, then the full path,
// with the cause alone on a second line.
const QString kOpenFailed = QStringLiteral("This presentation could not be opened and is skipped:");
// Opening text of the final box; the tests expect a blank line after it and then the failed files'
// names.
const QString kFinishedWithErrors =
    QStringLiteral("Merging has finished with errors. Presentations marked Error in the list were not merged.");

// Broken decks made here from a good one: cut in half, and deleted after it
// was added to the list.
struct BrokenDecks {
    // A copy of a corpus deck that merges; the other three decks are made from it or beside it.
    fs::path good;
    // A copy of a corpus deck that asks for a password when opened.
    fs::path encrypted;
    // Half of the good deck's bytes, e.g. 40000 bytes cut to 20000; the tests expect its cause to
    // mention "truncated".
    fs::path truncated;
    // A real copy at construction, so adding it to the list works; a test deletes it with
    // RemoveSource before merging.
    fs::path missing;

    // Needs a fresh world: copy_file with default options throws if a target exists, so a second
    // BrokenDecks on the same world fails at the first copy.
    explicit BrokenDecks(GuiWorld& world)
    {
        const fs::path folder = world.root() / "decks";
        // create_directories does nothing if the folder exists, so only the copies can clash.
        fs::create_directories(folder);
        good = folder / "good.pptx";
        fs::copy_file(kDecks / "hyperlinks-slide-jump-table.pptx", good);
        encrypted = folder / "locked.pptx";
        fs::copy_file(kDecks / "bad" / "encrypted-agile.pptx", encrypted);
        truncated = folder / "cut.pptx";
        fs::copy_file(good, truncated);
        // Integer division, so an odd size such as 40001 is cut to 20000.
        fs::resize_file(truncated, fs::file_size(truncated) / 2);
        missing = folder / "gone.pptx";
        fs::copy_file(good, missing);
    }
};

// Removes a source the list has taken once the window's background reads of
// it (its slide count) are done: Windows lets no open file be removed.
void RemoveSource(const fs::path& path)
{
    // Waits for every task in the global pool, not only those reading this path, so any background
    // work started by adding files has ended before removal.
    QThreadPool::globalInstance()->waitForDone();
    // This overload of fs::remove returns false for an absent path rather than throwing.
    fs::remove(path);
}

// Keeps the boxes' shown order, so index i of the result is the i-th matching box of the run.
std::vector<ShownBox> BoxesStartingWith(const std::vector<ShownBox>& boxes, const QString& text)
{
    std::vector<ShownBox> found;
    std::copy_if(boxes.begin(), boxes.end(), std::back_inserter(found),
                 [&](const ShownBox& box) { return box.text.startsWith(text); });
    return found;
}

} // namespace

// Each slot builds its own GuiWorld, so no settings, files or windows carry over between tests.
class ReportWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Four sources where only the first can merge; the encrypted, cut and missing decks each fail
    // for a different reason.
    void failureBoxesNameTheirCause()
    {
        GuiWorld world;
        world.setup.backend = DefaultMergeBackend();
        TMainForm* form = world.MakeShown();
        const BrokenDecks decks(world);
        // The add order fixes the row order, which the statuses, report indexes and expected boxes
        // below all rely on.
        AddFiles(form, {Q(decks.good), Q(decks.encrypted), Q(decks.truncated), Q(decks.missing)});
        RemoveSource(decks.missing);
        // Whether the report window was up while each box was.
        std::vector<bool> reportUp;
        // Records each box with the report's visibility at that moment; the check below needs both
        // vectors to grow together.
        MessageBoxes::SetBoxObserver([&](MessageBoxes::Style style, const QString& text) {
            world.boxes.push_back({style, text});
            reportUp.push_back(form->ReportWindow()->isVisible());
        });

        // The encrypted deck asks for its password; the user skips it, so it
        // gets no failure box of its own, and the report names the cause.
        PasswordBoxes passwords(form);
        // One reply only: the second check below shows a single password request, for the
        // encrypted deck.
        passwords.replies = {{PasswordAnswer::Kind::SkipFile, QString()}};

        Merge(form);
        QCOMPARE(ListStatuses(form->MergeList()), (QStringList{"Success", "Error", "Error", "Error"}));
        QCOMPARE(passwords.seen.size(), std::size_t(1));
        // Index 1 is the encrypted deck in add order; only the report carries its cause, as it
        // raised no failure box.
        QVERIFY(form->Job().report.sources.at(1).cause.ends_with(
            "skipped: the presentation is protected with a password and none was given"));
        const std::vector<ShownBox> failures = BoxesStartingWith(world.boxes, kOpenFailed);
        QCOMPARE(failures.size(), std::size_t(2));
        // Listed in row order, matching the order the failure boxes were recorded in.
        const std::pair<fs::path, const char*> expected[] = {
            {decks.truncated, "truncated"},
            {decks.missing, "does not exist"},
        };
        for (std::size_t i = 0; i < failures.size(); ++i) {
            // Two lines exactly: path on the first, cause on the second.
            const QStringList lines = failures[i].text.split(QLatin1Char('\n'));
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines[0], kOpenFailed + QLatin1Char(' ') + Q(expected[i].first));
            QVERIFY2(lines[1].contains(QLatin1String(expected[i].second)), qPrintable(lines[1]));
            // The cause line repeats no path, so a long path does not crowd out the reason.
            QVERIFY2(!lines[1].contains(Q(expected[i].first)), "the path is on the line above");
        }

        const ShownBox& last = world.boxes.back();
        // The final box names files without folders, in row order, one per line after a blank
        // line.
        QCOMPARE(last.text, kFinishedWithErrors + QStringLiteral("\n\nlocked.pptx\ncut.pptx\ngone.pptx"));
        // The report opens by itself once the final box is closed.
        QVERIFY(std::none_of(reportUp.begin(), reportUp.end(), [](bool up) { return up; }));
        QVERIFY(form->ReportWindow()->isVisible());
    }

    // Twelve failures: the final box has a header, a blank line, ten names and a count line, 2 +
    // 10 + 1 = 13 lines.
    void finalBoxCountsTheFailuresItDoesNotName()
    {
        GuiWorld world;
        world.setup.backend = DefaultMergeBackend();
        TMainForm* form = world.MakeShown();
        const BrokenDecks decks(world);
        QStringList files{Q(decks.good)};
        for (int i = 1; i <= 12; ++i) {
            // cut1 to cut12, all copies of the half-size deck, so every one of them fails.
            const fs::path copy = world.root() / "decks" / QStringLiteral("cut%1.pptx").arg(i).toStdString();
            fs::copy_file(decks.truncated, copy);
            files << Q(copy);
        }
        // The option starts checked; one trigger turns it off, so the twelve failures raise no
        // boxes of their own.
        Child<QAction>(form, "MenuShowEachFailure")->trigger();
        AddFiles(form, files);
        Merge(form);
        QStringList lines = world.boxes.back().text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 13);
        QCOMPARE(lines.at(2), QStringLiteral("cut1.pptx"));
        QCOMPARE(lines.at(11), QStringLiteral("cut10.pptx"));
        // 12 failed files minus the 10 named leaves "and 2 more".
        QCOMPARE(lines.at(12), QStringLiteral("and 2 more"));
    }

    void reportWindowListsTheJobAndActsOnIt()
    {
        GuiWorld world;
        world.setup.backend = DefaultMergeBackend();
        TMainForm* form = world.MakeShown();
        const BrokenDecks decks(world);
        const fs::path other = world.root() / "decks" / "other.pptx";
        fs::copy_file(kDecks / "a4-size-notes-hyperlinks.pptx", other);
        AddFiles(form, {Q(decks.good), Q(decks.truncated), Q(other)});
        // Before any merge the report has nothing to show, so its menu entry is off and its button
        // hidden.
        QVERIFY(!Child<QAction>(form, "MenuJobReport")->isEnabled());
        QVERIFY(Child<QToolButton>(form, "btnJobReport")->isHidden());

        Merge(form);
        TReportWindow* report = form->ReportWindow();
        QVERIFY(report->isVisible());
        // Not modal, so the main window stays usable while the report is open.
        QVERIFY(!report->isModal());
        QVERIFY(Child<QAction>(form, "MenuJobReport")->isEnabled());
        QVERIFY(!Child<QToolButton>(form, "btnJobReport")->isHidden());
        const MergeReport& done = form->Job().report;
        QTreeWidget* rows = report->Rows();
        QCOMPARE(rows->topLevelItemCount(), 3);
        // Reads one cell by row in add order and by one of the window's column constants.
        auto cell = [rows](int row, int column) { return rows->topLevelItem(row)->text(column); };
        QCOMPARE(cell(0, TReportWindow::ColumnFile), QStringLiteral("good.pptx"));
        QCOMPARE(cell(0, TReportWindow::ColumnOutcome), QStringLiteral("merged"));
        const int count = done.sources.at(0).slideCount;
        QVERIFY(count > 0);
        // A fully merged deck reads "N of N", e.g. 7 slides gives "7 of 7".
        QCOMPARE(cell(0, TReportWindow::ColumnSlides), QStringLiteral("%1 of %1").arg(count));
        QCOMPARE(cell(0, TReportWindow::ColumnCause), QString());
        QCOMPARE(cell(1, TReportWindow::ColumnFile), QStringLiteral("cut.pptx"));
        QCOMPARE(cell(1, TReportWindow::ColumnOutcome), QStringLiteral("failed"));
        QVERIFY(cell(1, TReportWindow::ColumnCause).contains(QLatin1String("truncated")));
        // The cause cell names no path, as the File column already gives the name.
        QVERIFY(!cell(1, TReportWindow::ColumnCause).startsWith(Q(decks.truncated)));
        // The A4 deck is fitted into the first deck's size.
        QVERIFY2(cell(2, TReportWindow::ColumnChanges).contains(QLatin1String("fitted from")),
                 qPrintable(cell(2, TReportWindow::ColumnChanges)));
        // The report names the written file: Combined.pptx in the Output folder of the world's
        // home folder.
        QVERIFY(Child<QLabel>(report, "LabReportOutput")->text().contains(Q(world.homeFolder() / "Output" / "Combined.pptx")));

        auto* open = Child<QPushButton>(report, "btnOpenMergedFile");
        QVERIFY(open->isEnabled());
        QTest::mouseClick(open, Qt::LeftButton);
        // shellTargets records what the window asked the system to open; the last entry is the
        // merged file.
        QCOMPARE(world.shellTargets.back(), Q(world.homeFolder() / "Output" / "Combined.pptx"));

        QTest::mouseClick(Child<QPushButton>(report, "btnRemoveFailedRows"), Qt::LeftButton);
        // Only the failed row, cut.pptx, left the list; good and other keep their order.
        QCOMPARE(ListPaths(form->MergeList()), (QStringList{Q(decks.good), Q(other)}));
        // The row can be added again: it left the list as Remove takes rows out.
        AddFiles(form, {Q(decks.truncated)});
        // Two kept rows plus the re-added one make three.
        QCOMPARE(form->MergeList()->topLevelItemCount(), 3);

        QTest::mouseClick(Child<QPushButton>(report, "btnCloseReport"), Qt::LeftButton);
        QVERIFY(!report->isVisible());
        // The toolbar button shows the same window object again, so the pointer taken before stays
        // valid.
        QTest::mouseClick(Child<QToolButton>(form, "btnJobReport"), Qt::LeftButton);
        QVERIFY(report->isVisible());

        // Nothing written: nothing to open.
        report->Fill(MergeReport{});
        // Fill rebuilds the shown window in place; the button pointer taken earlier is re-checked.
        QVERIFY(!open->isEnabled());
    }

    void reportOpensOnCloseAndEnterRemovesNothing()
    {
        GuiWorld world;
        world.setup.backend = DefaultMergeBackend();
        TMainForm* form = world.MakeShown();
        const BrokenDecks decks(world);
        AddFiles(form, {Q(decks.good), Q(decks.truncated)});
        Merge(form);
        TReportWindow* report = form->ReportWindow();
        QVERIFY(report->isVisible());
        auto* close = Child<QPushButton>(report, "btnCloseReport");
        QVERIFY(Child<QPushButton>(report, "btnRemoveFailedRows")->isEnabled());
        // Close is the default button and Remove is not, so Enter can only close.
        QVERIFY(close->isDefault());
        QVERIFY(!Child<QPushButton>(report, "btnRemoveFailedRows")->isDefault());
        QCOMPARE(report->focusWidget(), close);

        // Enter on the window, as a user presses it, closes it and keeps every row.
        QTest::keyClick(report, Qt::Key_Return);
        QVERIFY(!report->isVisible());
        QCOMPARE(ListPaths(form->MergeList()), (QStringList{Q(decks.good), Q(decks.truncated)}));

        // Opened again, the focus is on Close again. (A system that tells of
        // a window's deactivation later leaves the hidden report's Close as the
        // application's focus widget for a moment, which a user never sees.)
        QTRY_VERIFY(QApplication::focusWidget() == nullptr || QApplication::focusWidget()->window() != report);
        // Moves focus to Remove so that the next check shows the reopening puts it back on Close.
        Child<QPushButton>(report, "btnRemoveFailedRows")->setFocus();
        QTest::mouseClick(Child<QToolButton>(form, "btnJobReport"), Qt::LeftButton);
        QVERIFY(report->isVisible());
        QCOMPARE(report->focusWidget(), close);

        // Opened again while it is still shown, the focus goes back to Close too.
        Child<QPushButton>(report, "btnRemoveFailedRows")->setFocus();
        QCOMPARE(report->focusWidget(), Child<QPushButton>(report, "btnRemoveFailedRows"));
        Child<QAction>(form, "MenuJobReport")->trigger();
        QVERIFY(report->isVisible());
        QCOMPARE(report->focusWidget(), close);
        // Enter on the focused Close hides the window; the row count shows no row was removed.
        QTest::keyClick(report->focusWidget(), Qt::Key_Return);
        QVERIFY(!report->isVisible());
        QCOMPARE(form->MergeList()->topLevelItemCount(), 2);
    }

    void eachFailureBoxIsAChoice_data()
    {
        // One run with the per-failure boxes left on, one with them switched off.
        QTest::addColumn<bool>("switchOff");
        QTest::newRow("a box for each failure") << false;
        QTest::newRow("no box for each failure") << true;
    }

    void eachFailureBoxIsAChoice()
    {
        QFETCH(bool, switchOff);
        GuiWorld world;
        world.setup.backend = DefaultMergeBackend();
        TMainForm* form = world.MakeShown();
        auto* option = Child<QAction>(form, "MenuShowEachFailure");
        QVERIFY(option->isCheckable());
        // Checked at first start, so a single trigger switches it off.
        QVERIFY(option->isChecked());
        if (switchOff)
            option->trigger();
        const BrokenDecks decks(world);
        AddFiles(form, {Q(decks.good), Q(decks.missing)});
        RemoveSource(decks.missing);

        Merge(form);
        // The missing deck is the only failure: one box when the option is on, none when it is
        // off.
        QCOMPARE(BoxesStartingWith(world.boxes, kOpenFailed).size(), std::size_t(switchOff ? 0 : 1));
        QVERIFY(world.boxes.back().text.startsWith(kFinishedWithErrors));
        QCOMPARE(ListStatuses(form->MergeList()), (QStringList{"Success", "Error"}));
        QCOMPARE(form->Job().report.sources.at(1).outcome, SourceReport::Outcome::Failed);

        // The choice is remembered for the next start.
        QCOMPARE(ReadShowEachFailure(world.programFolder() / "UserSettings.ini"), !switchOff);
        // A second window in the same world reads the same settings file.
        TMainForm* next = world.MakeShown();
        QCOMPARE(Child<QAction>(next, "MenuShowEachFailure")->isChecked(), !switchOff);
    }

    // --- The list's order ---------------------------------------------------

    void rowsMoveByDropAndCommands()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        QTreeWidget* list = form->MergeList();
        QStringList files;
        // Names chosen so the name sort below puts "2-x" before "10-x", which plain text order
        // would reverse.
        for (const char* name : {"10-x.pptx", "b.pptx", "2-x.pptx", "a.pptx"})
            files << Q(world.WriteFile(fs::path("order") / name));
        AddFiles(form, files);
        form->SetRowSlides(0, SlideSelection::Parse("2-3"));
        // Row 0 carries a slide range and an unchecked box, so the checks below show both travel
        // with the row.
        list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);

        // Rows 0 and 2 dragged into the lower half of the last row.
        SelectRows(list, {0, 2});
        const QRect last = list->visualItemRect(list->topLevelItem(3));
        // One pixel above the bottom edge keeps the point inside the row's lower half, so the rows
        // land after a.pptx, keeping their order: b, a, 10-x, 2-x.
        form->DropSelectedRowsAt(QPoint(last.center().x(), last.bottom() - 1));
        QCOMPARE(ListNames(list), (QStringList{"b.pptx", "a.pptx", "10-x.pptx", "2-x.pptx"}));
        // The moved rows stay selected at their new places.
        QCOMPARE(ListSelected(list), (std::vector<bool>{false, false, true, true}));
        QCOMPARE(ListChecked(list), (std::vector<bool>{true, true, false, true}));
        QCOMPARE(form->RowSlides(2).Text(), std::string("2-3"));
        // Into the upper half of the first row: before it.
        const QRect first = list->visualItemRect(list->topLevelItem(0));
        // One pixel below the top edge is the upper half of row 0, so the selected rows go before
        // b.pptx.
        form->DropSelectedRowsAt(QPoint(first.center().x(), first.top() + 1));
        QCOMPARE(ListNames(list), (QStringList{"10-x.pptx", "2-x.pptx", "b.pptx", "a.pptx"}));

        QMenu* popup = Child<QMenu>(form, "PopeditMergePowerPoint");
        const QList<QAction*> entries = popup->actions();
        // indexOf gives -1 for an action not in the menu, which fails the adjacency checks below.
        const auto at = [&](const char* name) { return entries.indexOf(Child<QAction>(form, name)); };
        QVERIFY(at("PopMoveTopforMergePowerPoint") + 1 == at("PopMoveupforMergePowerPoint"));
        QVERIFY(at("PopMovedownforMergePowerPoint") + 1 == at("PopMoveBottomforMergePowerPoint"));

        SelectRows(list, {1});
        // Runs the menu's opening step before its command is triggered, as a right click on the
        // list would.
        form->PopeditMergePowerPointPopup();
        Child<QAction>(form, "PopMoveBottomforMergePowerPoint")->trigger();
        // 2-x.pptx, the selected row 1, goes to the end and stays selected.
        QCOMPARE(ListNames(list), (QStringList{"10-x.pptx", "b.pptx", "a.pptx", "2-x.pptx"}));
        QCOMPARE(ListSelected(list), (std::vector<bool>{false, false, false, true}));
        SelectRows(list, {2});
        Child<QAction>(form, "PopMoveTopforMergePowerPoint")->trigger();
        QCOMPARE(ListNames(list), (QStringList{"a.pptx", "10-x.pptx", "b.pptx", "2-x.pptx"}));
        Child<QAction>(form, "PopSortByNameforMergePowerPoint")->trigger();
        // Digits compare as numbers, so 2 comes before 10, and letters follow.
        QCOMPARE(ListNames(list), (QStringList{"2-x.pptx", "10-x.pptx", "a.pptx", "b.pptx"}));
        // The selection follows a.pptx, which sorts to row 2.
        QCOMPARE(ListSelected(list), (std::vector<bool>{false, false, true, false}));
        QCOMPARE(ListChecked(list), (std::vector<bool>{true, false, true, true}));
        // The range set on 10-x.pptx follows it to row 1.
        QCOMPARE(form->RowSlides(1).Text(), std::string("2-3"));
        // Reordering leaves every status at "--"; no merge ran in this test.
        QCOMPARE(ListStatuses(list), (QStringList{"--", "--", "--", "--"}));
    }

    void orderCommandsWaitWhileAMergeRuns()
    {
        GuiWorld world;
        ScriptedWorker worker;
        // The merge runs through the scripted worker, which holds each source until its release
        // count allows it.
        world.setup.backend.runWorker = [&](MergeContext& context) { worker.Run(context); };
        TMainForm* form = world.MakeShown();
        // B before A, so a name sort that took effect would show as A, B.
        AddFiles(form, {Q(world.WriteFile("m/B.pptx")), Q(world.WriteFile("m/A.pptx"))});
        SelectRows(form->MergeList(), {1});
        form->PopeditMergePowerPointPopup();
        QVERIFY(Child<QAction>(form, "PopSortByNameforMergePowerPoint")->isEnabled());
        QVERIFY(Child<QAction>(form, "PopMoveTopforMergePowerPoint")->isEnabled());

        // The second lambda runs while the first source is still being merged; the returned flag
        // says whether it ran.
        const bool checked = WhileFirstSourceRuns(form, worker, [&] { Merge(form); }, [&] {
            // Two is the number of rows, so both sources may run once the checks below are done.
            worker.released = 2;
            form->PopeditMergePowerPointPopup();
            for (const char* name : {"PopMoveTopforMergePowerPoint", "PopMoveBottomforMergePowerPoint",
                                     "PopSortByNameforMergePowerPoint"})
                QVERIFY2(!Child<QAction>(form, name)->isEnabled(), name);
            QVERIFY(!Child<QAction>(form, "MenuJobReport")->isEnabled());
            // Called directly, past the disabled actions; the order check after the merge shows
            // these calls changed nothing.
            form->SortByNameClick();
            form->DropSelectedRowsAt(QPoint(1, 1));
        });
        QVERIFY(checked);
        // Still B, A, as added.
        QCOMPARE(ListNames(form->MergeList()), (QStringList{"B.pptx", "A.pptx"}));
    }

    void filesDroppedOnTheListAreStillAdded()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        const fs::path deck = world.WriteFile("drop/Deck.pptx");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(Q(deck))});
        QWidget* viewport = form->MergeList()->viewport();
        // The viewport must accept the drag enter before a drop is sent.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        // The dropped file is added as a row, even though drops on the list also reorder rows.
        QCOMPARE(ListPaths(form->MergeList()), (QStringList{Q(deck)}));
    }
};

// QTEST_MAIN makes the application object and runs every private slot; the moc include is needed
// because Q_OBJECT is declared in this file.
QTEST_MAIN(ReportWindowTest)
#include "ReportWindowTest.moc"
