// The window's merge options, the output's name, the list kept as a job file,
// and the job's settings remembered between runs.

#include "GuiTestSupport.h"

#include "gui/dialogs/FileChoosers.h"
#include "merge/package/ZipArchive.h"
#include "output/OwnedFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <fstream>
#include <sys/stat.h>

using namespace tavisk;
using namespace tavisk::test;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes, so line endings and binary content compare exactly; a file
// that cannot be opened reads as an empty string.
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything a job file gives the window, as the window shows it.
struct Shown {
    // paths and checked come straight from the list's cells; slides starts empty and is filled row
    // by row in Read(TMainForm*).
    QStringList paths;
    std::vector<bool> checked;
    QStringList slides;
    bool keepFormatting;
    QString folder;
    QString format;
    QString name;
    MergeChoices choices;

    // The defaulted comparison checks every member in declaration order, so one QVERIFY(Read(form)
    // == x) catches a change to any of them, including the options in MergeChoices.
    bool operator==(const Shown&) const = default;
};

// Takes a snapshot of everything a job file sets, so a test can compare the window before and
// after a save, a load or a refused load.
Shown Read(TMainForm* form)
{
    // The braced initializer follows the member order of Shown; the empty {} stands for slides,
    // which the loop below fills.
    Shown shown{ListPaths(form->MergeList()), ListChecked(form->MergeList()), {},
                Child<QCheckBox>(form, "Rabdiferentmaster")->isChecked(),
                Child<QLineEdit>(form, "edtsavepathformergepowerpoint")->text(),
                Child<QComboBox>(form, "bsocbboutputformat")->currentData().toString(),
                Child<QLineEdit>(form, "edtoutputname")->text(), form->Choices()};
    // Each row's slide selection is read back as its text, so a selection like "2-3,5" on any row
    // shows up in the comparison.
    for (int row = 0; row < form->MergeList()->topLevelItemCount(); ++row)
        shown.slides << QString::fromStdString(form->RowSlides(row).Text());
    return shown;
}

// Matches whole log messages after their time stamps are cut off, so the line must be exact, not
// just a prefix.
bool Logged(const GuiWorld& world, const std::string& line)
{
    const std::vector<std::string> messages = world.LogMessages();
    return std::find(messages.begin(), messages.end(), line) != messages.end();
}

} // namespace

class JobOptionsTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs init before every slot, so a chooser answer queued by one test can never be
    // taken by the next.
    void init() { FileChoosers::ResetHooks(); }

    void optionsDialogSetsTheChoicesAndTheSummaryNamesThem()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        auto* summary = Child<QLabel>(form, "Labmergeoptions");
        QVERIFY(form->Choices().IsDefault());
        QVERIFY(!summary->isVisible());
        // The list's height is kept so the test can later show that the summary label, once
        // visible, takes its space from the list.
        const int listHeight = form->MergeList()->height();

        const fs::path base = world.WriteFile("brand.potx");
        // Queues the file the base deck chooser will return when btnchoosebase is pressed inside
        // the dialog.
        FileChoosers::SetNextOpenFile(Q(base));
        bool answered = false;
        // A zero-delay timer fires inside the modal loop the click below starts, so the lambda
        // finds the options dialog as the active modal widget; a failed QVERIFY there only leaves
        // the lambda, which is why `answered` is checked afterwards.
        QTimer::singleShot(0, form, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            auto* size = Child<QComboBox>(dialog, "cbbslidesize");
            size->setCurrentIndex(size->findData(QStringLiteral("16:9")));
            QTest::mouseClick(Child<QPushButton>(dialog, "btnchoosebase"), Qt::LeftButton);
            // The base deck gives the size.
            QVERIFY(!size->isEnabled());
            // Choosing a base deck overrides the 16:9 picked just before: the size switches to
            // "first" and its box is disabled.
            QCOMPARE(size->currentData().toString(), QStringLiteral("first"));
            Child<QCheckBox>(dialog, "chkdividers")->setChecked(true);
            Child<QCheckBox>(dialog, "chkpdf")->setChecked(true);
            QVERIFY(Child<QCheckBox>(dialog, "chkopenfolder")->isChecked());
            answered = true;
            dialog->accept();
        });
        QTest::mouseClick(Child<QPushButton>(form, "btnmergeoptions"), Qt::LeftButton);
        QVERIFY(answered);

        // sections "keep" and openFolder true are values the dialog had without being touched;
        // only the base, dividers and pdf were set.
        const MergeChoices expected{.base = base.string(), .slideSize = "first", .sections = "keep",
                                    .dividers = true, .pdf = true, .openFolder = true};
        QCOMPARE(form->Choices(), expected);
        QVERIFY(summary->isVisible());
        // The summary names only the base deck's file name, not its folder, and calls the dividers
        // "title slides".
        QCOMPARE(summary->toolTip(), QStringLiteral("Options: base deck brand.potx, title slides, PDF copy"));
        QVERIFY(form->MergeList()->height() < listHeight);

        // Cancel keeps what was chosen.
        QTimer::singleShot(0, form, [] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            Child<QCheckBox>(dialog, "chkdividers")->setChecked(false);
            dialog->reject();
        });
        QTest::mouseClick(Child<QPushButton>(form, "btnmergeoptions"), Qt::LeftButton);
        QCOMPARE(form->Choices(), expected);
    }

    // The size line says the output's size and where it comes from before the
    // merge, following the order, the check marks and the size choice, which is
    // one choice with the options dialog's.
    void sizeLineFollowsTheListAndTheChoice()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        auto* line = Child<QLabel>(form, "Labsizeline");
        auto* box = Child<QComboBox>(form, "cbbslidesize");
        // The size line is brought up to date once events have run, so QTRY polls until it matches
        // instead of comparing at once.
        QTRY_COMPARE(form->SizeLineText(), QStringLiteral("No presentation is checked yet"));
        QCOMPARE(box->currentData().toString(), QStringLiteral("first"));

        const QString a4 = Deck("a4-size-notes-hyperlinks.pptx");
        const QString wide = Deck("widescreen-16x9-sections-hidden-smartart.pptx");
        const QString square = Deck("hyperlinks-slide-jump-table.pptx");
        const QString legacy = Deck("legacy-sample-notes.ppt");
        AddFiles(form, {a4, wide, square});
        // Three decks are checked and the first is A4; the other two have different sizes, so 2
        // presentations will be fitted.
        QTRY_COMPARE(form->SizeLineText(),
                     QStringLiteral("A4, 10.83 \u00d7 7.5 in, from the first deck; 2 presentations will be fitted"));
        QCOMPARE(line->toolTip(), form->SizeLineText());

        // Another deck first: its size is the output's.
        SelectRows(form->MergeList(), {1});
        // With row 1 selected, this button brings that row to the top, as the next line checks;
        // the widescreen deck then gives the size.
        QTest::mouseClick(Child<QToolButton>(form, "bsSkinSpeedButton5"), Qt::LeftButton);
        QCOMPARE(ListPaths(form->MergeList()).at(0), wide);
        QTRY_COMPARE(form->SizeLineText(),
                     QStringLiteral("16:9, 10 \u00d7 5.62 in, from the first deck; 2 presentations will be fitted"));

        // Unchecked decks are not merged, so not fitted either.
        form->MergeList()->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
        // The square deck in row 2 is unchecked, leaving only the A4 deck to fit to 16:9, so the
        // count falls from 2 to 1.
        QTRY_COMPARE(form->SizeLineText(),
                     QStringLiteral("16:9, 10 \u00d7 5.62 in, from the first deck; 1 presentation will be fitted"));

        // A fixed size chosen here is the options' size.
        box->setFocus();
        // setCurrentIndex does not emit activated, so the signal is sent by hand to act like a
        // user's pick, which is what carries the size into the choices.
        box->setCurrentIndex(box->findData(QStringLiteral("A4")));
        emit box->activated(box->currentIndex());
        QCOMPARE(form->Choices().slideSize, std::string("A4"));
        QTRY_COMPARE(form->SizeLineText(),
                     QStringLiteral("A4, 10.83 \u00d7 7.5 in, a fixed size; 1 presentation will be fitted"));
        bool seen = false;
        QTimer::singleShot(0, form, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            auto* size = Child<QComboBox>(dialog, "cbbslidesize");
            // The options dialog opens with the size chosen in the main window's box, because both
            // show one choice.
            QCOMPARE(size->currentData().toString(), QStringLiteral("A4"));
            size->setCurrentIndex(size->findData(QStringLiteral("largest")));
            seen = true;
            dialog->accept();
        });
        QTest::mouseClick(Child<QPushButton>(form, "btnmergeoptions"), Qt::LeftButton);
        QVERIFY(seen);
        QCOMPARE(box->currentData().toString(), QStringLiteral("largest"));
        // Of the two checked decks the A4 one is the largest, so the output is A4 again, now from
        // the largest deck.
        QTRY_COMPARE(form->SizeLineText(),
                     QStringLiteral("A4, 10.83 \u00d7 7.5 in, from the largest deck; 1 presentation will be fitted"));

        // A legacy deck's size is known only once it is converted.
        AddFiles(form, {legacy});
        // The legacy .ppt joins neither the fitted count nor the size choice; it is counted on its
        // own, as known only while merging.
        QTRY_COMPARE(form->SizeLineText(), QStringLiteral("A4, 10.83 \u00d7 7.5 in, from the largest deck; "
                                                          "1 presentation will be fitted; 1 of a size known only while merging"));

        // A base deck gives the size; the box waits until it is taken away.
        MergeChoices based = form->Choices();
        based.base = square.toStdString();
        based.slideSize = "first";
        form->SetChoices(based);
        QVERIFY(!box->isEnabled());
        // With the square deck as base, the output is 4:3 and both checked decks, A4 and 16:9,
        // need fitting, so the count goes back to 2.
        QTRY_COMPARE(form->SizeLineText(), QStringLiteral("4:3, 10 \u00d7 7.5 in, from the base deck; "
                                                          "2 presentations will be fitted; 1 of a size known only while merging"));
    }

    void dividersAndAPdfCopyComeFromTheRealEngine()
    {
        GuiWorld world;
        // Replaces the test's default backend with the real merge engine, so real files are
        // written and their slides can be counted.
        world.setup.backend = DefaultMergeBackend();
        TMainForm* form = world.MakeShown();
        const fs::path a4 = fs::path(TAVISK_DECKS_DIR) / "a4-size-notes-hyperlinks.pptx";
        const fs::path jumps = fs::path(TAVISK_DECKS_DIR) / "hyperlinks-slide-jump-table.pptx";
        AddFiles(form, {Q(a4), Q(jumps)});
        form->SetChoices({.base = "", .slideSize = "first", .sections = "keep", .dividers = true, .pdf = true, .openFolder = false});
        // A PDF of the first Combined name is there: the result takes the next name free for both.
        const fs::path output = world.homeFolder() / "Output";
        fs::create_directories(output);
        // This PDF was not made by the program, so the Combined name is taken; both the deck and
        // its PDF copy move to Combined1 and keep one name as a pair.
        std::ofstream(output / "Combined.pdf") << "someone else's";

        Merge(form);
        QCOMPARE(ListStatuses(form->MergeList()), (QStringList{"Success", "Success"}));
        // Two sources plus one divider slide each: for example, decks of 5 and 3 slides give 10.
        QCOMPARE(SlideCount(output / "Combined1.pptx"), SlideCount(a4) + SlideCount(jumps) + 2);
        // A real PDF file starts with the "%PDF" header, so this checks the copy is a PDF and not
        // a placeholder.
        QVERIFY(Read(output / "Combined1.pdf").starts_with("%PDF"));
        QCOMPARE(Read(output / "Combined.pdf"), std::string("someone else's"));
        QVERIFY(!fs::exists(output / "Combined.pptx"));
        // The output folder stays closed when the user said so.
        QVERIFY(world.shellTargets.isEmpty());
    }

    void aNamedOutputIsUsedAndReplacedOnlyWhenAgreedAndMerged()
    {
        GuiWorld world;
        ScriptedWorker worker;
        // 100 releases let every source finish at once, so Merge never waits on the scripted
        // worker.
        worker.released = 100;
        world.setup.backend.runWorker = [&](MergeContext& context) {
            worker.Run(context);
            // As the engine's save does: the file written is the run's own.
            OwnedFiles::Instance().Made(context.job.outputPath);
        };
        TMainForm* form = world.MakeShown();
        AddFiles(form, {Q(world.WriteFile("in/A.pptx"))});
        Child<QLineEdit>(form, "edtoutputname")->setText(QStringLiteral("Week12"));
        const fs::path output = world.homeFolder() / "Output";
        const fs::path named = output / "Week12.pptx";

        Merge(form);
        QCOMPARE(Read(named), std::string("merged"));
        QVERIFY(!fs::exists(output / "Combined.pptx"));

        // No: nothing starts, the file stays.
        std::ofstream(named, std::ios::binary) << "old";
        // The count is taken first so the test can show that answering No starts no source at all.
        const int started = worker.started;
        MessageBoxes::SetNextAnswer(MessageBoxes::Answer::No);
        Merge(form);
        QCOMPARE(worker.started.load(), started);
        QVERIFY(world.boxes.back().text.startsWith(QStringLiteral("Week12.pptx exists already")));
        QCOMPARE(Read(named), std::string("old"));

        // Yes, but the merge fails: the file stays, nothing is left beside it.
        worker.failingRows = {0};
        MessageBoxes::SetNextAnswer(MessageBoxes::Answer::Yes);
        Merge(form);
        QCOMPARE(worker.started.load(), started + 1);
        QCOMPARE(Read(named), std::string("old"));
        // Only the old Week12.pptx remains in the folder: the failed run left no partial or
        // temporary file beside it.
        QCOMPARE(std::distance(fs::directory_iterator(output), fs::directory_iterator()), 1);

        // Yes, and the merge succeeds: replaced.
        worker.failingRows.clear();
        MessageBoxes::SetNextAnswer(MessageBoxes::Answer::Yes);
        Merge(form);
        QCOMPARE(Read(named), std::string("merged"));
        // Still one entry: the replaced file, with nothing left over from the run.
        QCOMPARE(std::distance(fs::directory_iterator(output), fs::directory_iterator()), 1);
    }

    void aSavedListOpensAgainWithEverything()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        AddFiles(form, {Q(world.WriteFile("in/A.pptx")), Q(world.WriteFile("in/B.pptx")),
                        Q(world.WriteFile("in/C.pptm"))});
        QTreeWidget* list = form->MergeList();
        // Every field is moved off its default below, so each member of Shown tells the saved
        // state apart from the changed one.
        list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        form->SetRowSlides(2, SlideSelection::Parse("2-3,5"));
        Child<QCheckBox>(form, "Rabdiferentmaster")->setChecked(false);
        Child<QLineEdit>(form, "edtsavepathformergepowerpoint")->setText(Q(world.root() / "elsewhere"));
        auto* format = Child<QComboBox>(form, "bsocbboutputformat");
        format->setCurrentIndex(format->findData(QStringLiteral(".PPTM")));
        Child<QLineEdit>(form, "edtoutputname")->setText(QStringLiteral("Week12"));
        form->SetChoices({.base = "", .slideSize = "4:3", .sections = "none", .dividers = true, .pdf = true,
                          .openFolder = false});
        const Shown saved = Read(form);

        const fs::path job = world.root() / "week12.json";
        // Queues the save dialog's answer; the menu action then writes the job file there.
        FileChoosers::SetNextSaveFile(Q(job));
        Child<QAction>(form, "MenuSaveList")->trigger();
        QVERIFY(fs::is_regular_file(job));

        // Everything changed, then the list opened again: refused once, then taken.
        Child<QToolButton>(form, "bsbtnremoveall")->click();
        AddFiles(form, {Q(world.WriteFile("in/D.pptx"))});
        Child<QCheckBox>(form, "Rabdiferentmaster")->setChecked(true);
        format->setCurrentIndex(format->findData(QStringLiteral(".PPTX")));
        Child<QLineEdit>(form, "edtoutputname")->clear();
        form->SetChoices({});
        const Shown changed = Read(form);
        // Answering No to the load's question must leave the window exactly as it was.
        MessageBoxes::SetNextAnswer(MessageBoxes::Answer::No);
        FileChoosers::SetNextOpenFile(Q(job));
        Child<QAction>(form, "MenuLoadList")->trigger();
        QVERIFY(Read(form) == changed);

        // No answer is queued this time, so the box gets the world's default Yes and the list is
        // taken.
        FileChoosers::SetNextOpenFile(Q(job));
        Child<QAction>(form, "MenuLoadList")->trigger();
        QVERIFY(Read(form) == saved);
        QVERIFY(Logged(world, "Mainfrom menu load list click"));

        // Keys this version does not know go through the window unchanged.
        std::string text = Read(job);
        // The 15 characters are `"checked": true`; an unknown key is added to the first source
        // written as checked. If the text were missing, find would give npos and replace would
        // throw.
        text.replace(text.find("\"checked\": true"), 15, "\"checked\": true, \"colour\": \"blue\"");
        // Inserts before the last '}', the end of the top-level object, adding an unknown
        // top-level key.
        text.insert(text.rfind('}'), ",\n  \"window\": {\"w\": 1}\n");
        std::ofstream(job, std::ios::binary) << text;
        FileChoosers::SetNextOpenFile(Q(job));
        Child<QAction>(form, "MenuLoadList")->trigger();
        const fs::path again = world.root() / "again.json";
        // SaveJobList writes straight to the path with no chooser, and both unknown keys must come
        // back in what it writes.
        QVERIFY(form->SaveJobList(Q(again)));
        const std::string written = Read(again);
        QVERIFY2(written.find("\"colour\": \"blue\"") != std::string::npos, written.c_str());
        QVERIFY2(written.find("\"window\"") != std::string::npos, written.c_str());
    }

    void aBrokenJobFileChangesNothing()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        AddFiles(form, {Q(world.WriteFile("in/A.pptx"))});
        MergeChoices chosen;
        chosen.dividers = true;
        form->SetChoices(chosen);
        const Shown before = Read(form);
        // 50000 levels of nested arrays, deep enough to be refused with the "nested more than"
        // message rather than read.
        const std::string deep = std::string(50000, '[') + std::string(50000, ']');
        // Something that is not a regular file: a pipe, or on Windows (no
        // named pipes in the file system) a folder.
        const fs::path pipe = world.root() / "pipe.json";
#ifdef _WIN32
        QVERIFY(fs::create_directory(pipe));
#else
        // A named pipe with owner read and write only; opening it like a file must be refused
        // because it is not a regular file.
        QCOMPARE(mkfifo(pipe.c_str(), 0600), 0);
#endif
        const struct {
            // An empty text picks the pipe or folder instead of a written file.
            std::string text;   // empty: the pipe (or folder)
            const char* shown; // part of the error box's text
        } cases[] = {
            {"{\n  \"version\": 1,\n  oops\n}\n", "line 3, column 3"},
            {"{\"version\": 1,\n \"zoom\": 1e400}", "line 2, column"},
            {"{\"version\": 1, \"later\": {\"a\": " + deep + "}}", "nested more than"},
            {"", "not a regular file"},
            {"{\"version\": 1, \"sources\": [{\"path\": \"/a.pptx\", \"checked\": 1}]}", "\"sources[0].checked\""},
            {"{\"version\": 1, \"sources\": [{\"path\": \"/a.pptx\", \"slides\": \"3-1\"}]}", "\"sources[0].slides\""},
            {"{\"version\": 1, \"sections\": \"all\"}", "\"sections\""},
            {"{\"version\": 1, \"format\": \"docx\"}", "\"format\""},
        };
        // Cases cover a syntax error with its position, a number beyond double range (1e400), too
        // deep nesting, a non-regular file, a wrong type, a reversed slide range, and unknown
        // sections and format values; each gives exactly one error box and leaves the window
        // unchanged.
        for (const auto& c : cases) {
            // Each case rewrites the same broken.json, so one case's text never mixes with
            // another's.
            const fs::path job = c.text.empty() ? pipe : world.WriteFile("broken.json", c.text);
            world.boxes.clear();
            QVERIFY(!form->OpenJobList(Q(job)));
            QCOMPARE(world.boxes.size(), std::size_t{1});
            QVERIFY2(world.boxes.front().style == MessageBoxes::Style::Error, c.shown);
            QVERIFY2(world.boxes.front().text.contains(QString::fromUtf8(c.shown)), qPrintable(world.boxes.front().text));
            QVERIFY2(Read(form) == before, c.shown);
        }
    }

    void aListIsNeverSavedOverOneOfItsOwnFiles()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        const fs::path deck = world.WriteFile("in/A.pptx", "deck A");
        const fs::path base = world.WriteFile("brand.potx", "the base deck");
        AddFiles(form, {Q(deck), Q(world.WriteFile("in/B.pptx", "deck B"))});
        form->SetChoices({.base = base.string()});
        const Shown before = Read(form);
        const struct {
            fs::path file;
            const char* shown;
        } cases[] = {
            {deck, "one of its presentations"},
            // Spelled another way, still the same file.
            {world.root() / "in" / ".." / "in" / "A.pptx", "one of its presentations"},
            {base, "its base deck"},
        };
        for (const auto& c : cases) {
            world.boxes.clear();
            FileChoosers::SetNextSaveFile(Q(c.file));
            Child<QAction>(form, "MenuSaveList")->trigger();
            QCOMPARE(world.boxes.size(), std::size_t{1});
            QVERIFY(world.boxes.front().style == MessageBoxes::Style::Error);
            QVERIFY2(world.boxes.front().text.contains(QString::fromUtf8(c.shown)), qPrintable(world.boxes.front().text));
            QVERIFY(Read(form) == before);
        }
        // After all refusals the deck and base deck still hold their own bytes, so nothing was
        // written over them.
        QCOMPARE(Read(deck), std::string("deck A"));
        QCOMPARE(Read(base), std::string("the base deck"));
        // Saving to an unrelated path still works, so the refusals above came from the chosen file
        // alone.
        QVERIFY(form->SaveJobList(Q(world.root() / "list.json")));
    }

    void aSecondWindowShowsTheFirstOnesChoices()
    {
        GuiWorld world;
        TMainForm* first = world.MakeShown();
        const QString folder = Q(world.root() / "kept");
        Child<QLineEdit>(first, "edtsavepathformergepowerpoint")->setText(folder);
        auto* format = Child<QComboBox>(first, "bsocbboutputformat");
        format->setCurrentIndex(format->findData(QStringLiteral(".PPSX")));
        Child<QCheckBox>(first, "Rabdiferentmaster")->setChecked(false);
        const MergeChoices choices{.base = world.WriteFile("brand.pptx").string(), .sections = "per-source",
                                   .dividers = true, .openFolder = false};
        first->SetChoices(choices);
        first->close();

        // The second window is made after the first is closed and shows the same folder, format,
        // check mark and choices, so closing stores them and start-up reads them back.
        TMainForm* second = world.MakeShown();
        QCOMPARE(Child<QLineEdit>(second, "edtsavepathformergepowerpoint")->text(), folder);
        QCOMPARE(Child<QComboBox>(second, "bsocbboutputformat")->currentData().toString(), QStringLiteral(".PPSX"));
        QVERIFY(!Child<QCheckBox>(second, "Rabdiferentmaster")->isChecked());
        QCOMPARE(second->Choices(), choices);
        QVERIFY(Child<QLabel>(second, "Labmergeoptions")->isVisible());

        // A value that makes no sense is left for its default; the other keys stay.
        const fs::path settings = world.programFolder() / "UserSettings.ini";
        second->close();
        std::string text = Read(settings);
        // The 17 characters are "OutputFormat=ppsx"; the settings file keeps the format in lower
        // case without the dot the box's data has.
        text.replace(text.find("OutputFormat=ppsx"), 17, "OutputFormat=zzz");
        // The 19 characters are "Sections=per-source"; "twice" is not a sections value the program
        // knows.
        text.replace(text.find("Sections=per-source"), 19, "Sections=twice");
        std::ofstream(settings, std::ios::binary) << text;
        TMainForm* third = world.MakeShown();
        // The unknown format falls back to .PPTX, and the unknown sections value to "keep", while
        // dividers, a valid key, stays on.
        QCOMPARE(Child<QComboBox>(third, "bsocbboutputformat")->currentData().toString(), QStringLiteral(".PPTX"));
        QCOMPARE(third->Choices().sections, std::string("keep"));
        QVERIFY(third->Choices().dividers);
        // The language key written earlier is still in the file, so the bad values did not cause
        // the whole file to be thrown away.
        QVERIFY(Read(settings).find("CurrentLanguage=") != std::string::npos);
    }
};

// QTEST_MAIN creates the application and runs each private slot in turn; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(JobOptionsTest)
#include "JobOptionsTest.moc"
