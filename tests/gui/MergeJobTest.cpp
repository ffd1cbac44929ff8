// Real merges from the window: the real engine and backend, real decks.

#include "GuiTestSupport.h"

#include "merge/package/ZipArchive.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <fstream>

using namespace tavisk;
using namespace tavisk::test;
namespace fs = std::filesystem;

namespace {

// Each test here calls this before MakeShown, so the window is built around the real merge backend
// rather than the world's default one.
void UseRealEngine(GuiWorld& world)
{
    world.setup.backend = DefaultMergeBackend();
}

// Runs `action` on the window's thread the moment the first row turns
// "Merging...": the engine waits for that change, so the action lands while
// the first source is being merged.
void WhenFirstRowMerges(TMainForm* form, std::function<void()> action)
{
    // Column 3 of the merge list holds the row's status text, which is what the check below reads.
    QAbstractItemModel* model = form->MergeList()->model();
    // The flag is shared, so every copy of the lambda sees the same flag. The connection stays in
    // place after the first hit, and this flag is what makes `action` run once only, even though
    // dataChanged keeps firing for later rows and statuses.
    auto done = std::make_shared<bool>(false);
    // Because `form` is the context object, the connection ends when the window is destroyed, and
    // the slot runs on the window's thread.
    QObject::connect(model, &QAbstractItemModel::dataChanged, form, [=](const QModelIndex& from, const QModelIndex&) {
        // Only a change whose first row is 0 counts, and only while row 0 reads "Merging...". For
        // example, the later change of row 0 to "Success" fails the text test, and a change
        // starting at row 1 fails the row test.
        if (*done || from.row() != 0 || model->index(0, 3).data().toString() != QLatin1String("Merging..."))
            return;
        *done = true;
        action();
    });
}

} // namespace

class MergeJobTest : public QObject {
    Q_OBJECT

private slots:
    // Both merges use the same default output folder and name. The second must leave the first
    // file alone and pick the next free name instead.
    void mergesCorpusDecksTwiceWithoutOverwriting()
    {
        GuiWorld world;
        UseRealEngine(world);
        TMainForm* form = world.MakeShown();
        AddFiles(form, {Deck("a4-size-notes-hyperlinks.pptx"), Deck("hyperlinks-slide-jump-table.pptx")});

        Merge(form);
        // The first merge's output is expected at Output/Combined.pptx in the home folder.
        const fs::path first = world.homeFolder() / "Output" / "Combined.pptx";
        QVERIFY(fs::is_regular_file(first));
        // The merged deck must hold every slide of both sources, so its count is the sum of the
        // two decks' counts.
        QCOMPARE(SlideCount(first), SlideCount(Deck("a4-size-notes-hyperlinks.pptx").toStdString())
                                        + SlideCount(Deck("hyperlinks-slide-jump-table.pptx").toStdString()));
        QCOMPARE(ListStatuses(form->MergeList()), (QStringList{"Success", "Success"}));
        QCOMPARE(world.boxes.back().text,
                 QStringLiteral("The presentations have been merged. The merged presentation is in the output folder."));

        Merge(form);
        // Combined.pptx already exists, so the second merge is expected to write Combined1.pptx.
        QVERIFY(fs::is_regular_file(world.homeFolder() / "Output" / "Combined1.pptx"));
        // After a merge the window asks the shell to open the output folder, and `shellTargets`
        // records that request.
        QCOMPARE(world.shellTargets.back(), Q(world.homeFolder() / "Output"));
        // Once the job has ended, the Merge button's caption is expected to read "Merge" again.
        QCOMPARE(form->findChild<QToolButton*>(QStringLiteral("bsbtnconvert"))->text(), QStringLiteral("Merge"));
    }

    // Sources named in other scripts, in a folder named so too, merge from the
    // list, which shows their names as they are.
    void sourcesNamedInAnyScriptMerge()
    {
        GuiWorld world;
        UseRealEngine(world);
        TMainForm* form = world.MakeShown();
        // The folder name itself holds non-ASCII letters and a dash outside ASCII. It is built
        // from a u8 string so the path keeps them.
        const fs::path folder = world.homeFolder() / fs::path(u8"Vorträge 2026 – ünïcode");
        fs::create_directories(folder);
        // Each pair gives the new file name and the corpus deck it is copied from.
        const std::vector<std::pair<std::u8string, const char*>> copies{
            {u8"Präsentation é.pptx", "a4-size-notes-hyperlinks.pptx"},
            {u8"演示文稿 🎉.pptx", "hyperlinks-slide-jump-table.pptx"},
            {u8"Доклад ελληνικά.pptx", "pandoc-toc-slide-links.pptx"},
        };
        QStringList files;
        QStringList names;
        int slides = 0;
        for (const auto& [name, deck] : copies) {
            const fs::path copy = folder / fs::path(name);
            fs::copy_file(P(Deck(deck)), copy);
            files << Q(copy);
            names << Q(copy.filename());
            // The slides are counted on the copies, so the merged count can be checked against
            // their sum.
            slides += SlideCount(copy);
        }
        AddFiles(form, files);
        QCOMPARE(ListNames(form->MergeList()), names);

        Merge(form);
        QCOMPARE(ListStatuses(form->MergeList()), (QStringList{"Success", "Success", "Success"}));
        const fs::path merged = world.homeFolder() / "Output" / "Combined.pptx";
        QVERIFY(fs::is_regular_file(merged));
        QCOMPARE(SlideCount(merged), slides);
    }

    void eachRowMergesItsOwnSlidesAfterTheRowsMove()
    {
        GuiWorld world;
        UseRealEngine(world);
        TMainForm* form = world.MakeShown();
        const QString a4 = Deck("a4-size-notes-hyperlinks.pptx");
        const QString jumps = Deck("hyperlinks-slide-jump-table.pptx");
        AddFiles(form, {a4, jumps});
        // Row 0 (a4) takes slide 2 only, and row 1 (jumps) takes slides 1 to 2.
        form->SetRowSlides(0, SlideSelection::Parse("2"));
        form->SetRowSlides(1, SlideSelection::Parse("1-2"));
        // Move the second row up: its range goes with it.
        form->MergeList()->setCurrentItem(form->MergeList()->topLevelItem(1));
        // The move-up action works on the current item, which is why row 1 was made current just
        // above.
        form->findChild<QAction*>(QStringLiteral("PopMoveupforMergePowerPoint"))->trigger();
        QCOMPARE(form->MergeList()->topLevelItem(0)->text(1), jumps);
        QCOMPARE(form->RowSlides(0).Text(), std::string("1-2"));
        QVERIFY(form->RowSlides(1).Text() == "2");

        Merge(form);
        const fs::path output = world.homeFolder() / "Output" / "Combined.pptx";
        // Three slides are expected: two from jumps' "1-2" plus one from a4's "2". This holds only
        // if each range stayed with its row through the move.
        QCOMPARE(SlideCount(output), 3);
        QCOMPARE(ListStatuses(form->MergeList()), (QStringList{"Success", "Success"}));
    }

    void germanWindowStaysGermanAfterAMerge()
    {
        GuiWorld world;
        UseRealEngine(world);
        // The settings file is written before MakeShown, so the window starts with the German
        // language file. Its lines end in CRLF.
        std::ofstream(world.programFolder() / "UserSettings.ini")
            << "[Language]\r\nCurrentLanguage=" << (world.programFolder() / "Language" / "Deutsch.Ini").string()
            << "\r\n";
        TMainForm* form = world.MakeShown();
        auto* merge = form->findChild<QToolButton*>(QStringLiteral("bsbtnconvert"));
        AddFiles(form, {Deck("hyperlinks-slide-jump-table.pptx")});
        Merge(form);
        QVERIFY(fs::is_regular_file(world.homeFolder() / "Output" / "Combined.pptx"));

        // The window's own texts, the Merge caption whole, and Qt's texts.
        QCOMPARE(merge->text(), QStringLiteral("Zusammenführen"));
        // The button must be at least as wide as its caption, so the German caption is not cut
        // short.
        QVERIFY(merge->width() >= merge->fontMetrics().horizontalAdvance(merge->text()));
        QCOMPARE(form->findChild<QMenu*>(QStringLiteral("MenuFile"))->title(), QStringLiteral("&Datei"));
        QCOMPARE(form->findChild<QLabel*>(QStringLiteral("LabJobProgress"))->text(),
                 QStringLiteral("1 von 1 zusammengeführt"));
        auto* options = form->findChild<QMenu*>(QStringLiteral("MenuOption"));
        QVERIFY(options->menuAction()->isVisible());
        QCOMPARE(options->title(), QStringLiteral("&Optionen"));
        QCOMPARE(form->findChild<QMenu*>(QStringLiteral("MenuLang"))->title(), QStringLiteral("&Sprache"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));

        // An output folder that cannot be made: the number, then the cause in German.
        const QString missing = Q(world.root() / "fehlt" / "Ausgabe");
        form->findChild<QLineEdit*>(QStringLiteral("edtsavepathformergepowerpoint"))->setText(missing);
        Merge(form);
        // The box's text is expected to be the error number line, then the German cause naming the
        // folder.
        QCOMPARE(world.boxes.back().text, QStringLiteral("I/O error 2\nDer Ausgabeordner ") + missing
                                              + QStringLiteral(" konnte nicht angelegt werden. Der Ordner, in dem er "
                                                               "liegen soll, existiert nicht."));

        // Back to English from the Options menu: Qt's texts follow.
        form->findChild<QMenu*>(QStringLiteral("MenuLang"))->actions().at(0)->trigger();
        QCOMPARE(merge->text(), QStringLiteral("Merge"));
        QCOMPARE(form->findChild<QLabel*>(QStringLiteral("LabJobProgress"))->text(), QStringLiteral("1 of 1 merged"));
        // Qt's own texts must switch back too, not only the window's.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    }

    // The stop is triggered while the first of three rows is merging.
    void stopDuringThreeFilesLeavesNoOutputAndFreesTheName()
    {
        GuiWorld world;
        UseRealEngine(world);
        TMainForm* form = world.MakeShown();
        AddFiles(form, {Deck("charts-31-types-xlsx.pptx"), Deck("masters-9-charts-bgpicture.pptx"),
                        Deck("mac-2-masters-picture-bg.pptx")});
        bool stopped = false;
        WhenFirstRowMerges(form, [&] {
            stopped = true;
            form->findChild<QAction*>(QStringLiteral("MenuStop"))->trigger();
        });
        Merge(form);
        QVERIFY(stopped);
        // The first row still finishes, and the two rows never reached keep "--".
        QCOMPARE(ListStatuses(form->MergeList()), (QStringList{"Success", "--", "--"}));
        QCOMPARE(world.boxes.back().text, QStringLiteral("Merging was stopped. The merged slides have not been saved."));
        // The empty presentation saved at the start goes with the stop.
        const fs::path output = world.homeFolder() / "Output" / "Combined.pptx";
        QVERIFY(!fs::exists(output));
        // Not only is Combined.pptx gone, the output folder holds no file at all.
        QVERIFY(fs::is_empty(world.homeFolder() / "Output"));
        // The output folder is still handed to the shell after a stop.
        QCOMPARE(world.shellTargets.back(), Q(world.homeFolder() / "Output"));

        // So the next merge has the name.
        Merge(form);
        QCOMPARE(ListStatuses(form->MergeList()), (QStringList{"Success", "Success", "Success"}));
        QVERIFY(fs::is_regular_file(output));
        // Because the stopped job left nothing behind, this merge takes Combined.pptx again
        // instead of moving on to Combined1.pptx.
        QVERIFY(!fs::exists(world.homeFolder() / "Output" / "Combined1.pptx"));
        QVERIFY(SlideCount(output) > 0);
    }

    void confirmedCloseDuringAMergeSavesWhatWasMerged()
    {
        GuiWorld world;
        UseRealEngine(world);
        TMainForm* form = world.MakeShown();
        AddFiles(form, {Deck("charts-31-types-xlsx.pptx"), Deck("masters-9-charts-bgpicture.pptx")});
        bool closed = false;
        WhenFirstRowMerges(form, [&] {
            closed = true;
            // Closing the window from inside the dataChanged slot lands while the first source is
            // merging.
            form->close();
        });
        Merge(form);
        QVERIFY(closed);
        QVERIFY(!form->isVisible());
        // The second row was never merged, so it keeps "--".
        QCOMPARE(ListStatuses(form->MergeList()), (QStringList{"Success", "--"}));
        const fs::path output = world.homeFolder() / "Output" / "Combined.pptx";
        // The saved output holds exactly the first deck's slides, the part merged before the
        // close.
        QCOMPARE(SlideCount(output), SlideCount(Deck("charts-31-types-xlsx.pptx").toStdString()));
    }
};

// QTEST_MAIN creates a full QApplication, which the windows in these tests need, and runs each
// private slot as a test.
QTEST_MAIN(MergeJobTest)
#include "MergeJobTest.moc"
