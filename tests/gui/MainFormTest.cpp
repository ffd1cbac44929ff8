// The main window driven through its real controls: start-up and shutdown,
// the merge list commands, the output folder edit, the language and the
// merge command's refusals and job control.

#include "GuiTestSupport.h"

#include "gui/dialogs/UnitAbout.h"
#include "language/UserSettings.h"
#include "gui/dialogs/UnitFrmIni.h"
#include "output/OutputRules.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <fstream>

using namespace tavisk;
using namespace tavisk::test;
namespace fs = std::filesystem;

namespace {

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    // Only whole lines match: a log line that merely contains the text does not count.
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Index of `line` in `lines`, -1 when absent.
int IndexOf(const std::vector<std::string>& lines, const std::string& line)
{
    const auto it = std::find(lines.begin(), lines.end(), line);
    // Only the first occurrence counts, and the ordering checks below rely on that.
    return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

void Click(QObject* form, const char* name)
{
    // This is a real mouse click, so a disabled button ignores it, as it would a user.
    QTest::mouseClick(Child<QAbstractButton>(form, name), Qt::LeftButton);
}

// The action runs at once, without its menu opening. Any enabling done as a menu opens is skipped,
// which is why some tests call PopeditMergePowerPointPopup first.
void Trigger(QObject* form, const char* name) { Child<QAction>(form, name)->trigger(); }

// The literal is read as UTF-8, so expected captions may hold characters such as ä or ö.
QString Text(const char* english) { return QString::fromUtf8(english); }

// The program's style sheet for the lifetime of the object.
struct Appearance {
    // The program's look applies for the object's scope. The destructor empties the application
    // style sheet so later tests run unstyled.
    Appearance() { ApplyAppearance(); }
    ~Appearance() { qApp->setStyleSheet(QString()); }
};

// Takes the first letter of each row's file name: rows A.pptx, B.pptx, C.pptx give A, B, C, which
// tests join into ABC.
QStringList Letters(const QTreeWidget* list)
{
    QStringList letters;
    for (const QString& name : ListNames(list))
        letters << name.left(1);
    return letters;
}

} // namespace

// A path of a case written for POSIX, in the system's own form: on Windows
// the root is drive C: and the two separators swap ("/a\\b" is "C:\\a/b").
static QString Native(const QString& posix)
{
    // if constexpr skips the rewrite where paths are already POSIX. Elsewhere "/data/Work" comes
    // out as "C:\data\Work", and "/" alone as "C:\".
    if constexpr (NativePathFlavour == PathFlavour::Posix)
        return posix;
    QString text;
    for (qsizetype i = 0; i < posix.size(); ++i) {
        // Only the first character can be the root. Every later slash becomes one backslash, and
        // each backslash becomes a slash.
        if (posix[i] == QLatin1Char('/'))
            text += i == 0 ? QStringLiteral("C:\\") : QStringLiteral("\\");
        else if (posix[i] == QLatin1Char('\\'))
            text += QLatin1Char('/');
        else
            text += posix[i];
    }
    return text;
}

// Each test builds its own GuiWorld. Tests read back the message boxes shown from world.boxes and
// the shell's targets from world.shellTargets.
class MainFormTest : public QObject {
    Q_OBJECT

private slots:
    // --- Start-up and shutdown ---------------------------------------------

    void startupWritesItsStepsInOrder()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        QVERIFY(form != nullptr);
        const std::vector<std::string> log = world.LogMessages();
        QVERIFY(!log.empty());
        // The very first log line must be this one, whatever follows it.
        QCOMPARE(log.front(), std::string("Create eventlogfile Finish"));
        const std::vector<std::string> order{"Create eventlogfile Finish",
                                             "----------Application Run--------------------------",
                                             "LoadMessage Finish",
                                             "Create Language Finish",
                                             "SetAppInfo Finish",
                                             "  --------------------------System information Report--------------------",
                                             "MainForm  <create> Finish",
                                             "Load Language Finish",
                                             "Get Office PowerPoint Information:",
                                             "MS PowerPoint Version 2016"};
        // Each listed line must come after the one before it. A missing line has index -1, which
        // can never exceed previous, so it fails as well, even when it is the first.
        int previous = -1;
        for (const std::string& line : order) {
            const int at = IndexOf(log, line);
            QVERIFY2(at > previous, line.c_str());
            previous = at;
        }
        // The engine line only has to start with this text. It must still come before the window's
        // creation line.
        const auto engine = std::find_if(log.begin(), log.end(),
                                         [](const std::string& line) { return line.starts_with("  Merge engine: test, "); });
        QVERIFY(engine != log.end());
        QVERIFY(engine < log.begin() + IndexOf(log, "MainForm  <create> Finish"));
        QVERIFY(fs::is_directory(form->TempFolder()));
        QCOMPARE(form->windowTitle(), Text("Quarvel Tavisk - Presentation Merger"));
        // A start size that shows every column, within the screen; a smaller
        // smallest size; the window can be maximised.
        const QSize screen = form->screen()->availableGeometry().size();
        // The start size is 900 by 640 cut down to the screen, then raised to at least 580 by 460.
        // On an 800 by 600 screen this gives 800 by 600; on a 500 by 400 screen it gives 580 by
        // 460.
        QCOMPARE(form->size(), QSize(900, 640).boundedTo(screen).expandedTo(QSize(580, 460)));
        QCOMPARE(form->minimumSize(), QSize(580, 460));
        QVERIFY(form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        const QHeaderView* header = form->MergeList()->header();
        const int last = form->MergeList()->columnCount() - 1;
        // The last column must end inside the viewport, so no column hides behind a horizontal
        // scroll.
        QVERIFY(header->sectionViewportPosition(last) + header->sectionSize(last)
                <= form->MergeList()->viewport()->width());
        // The output folder starts as Output under the world's home folder.
        QCOMPARE(Child<QLineEdit>(form, "edtsavepathformergepowerpoint")->text(), Q(world.homeFolder() / "Output"));
        // The format box's data and the job's output extension must agree from the start.
        QCOMPARE(Child<QComboBox>(form, "bsocbboutputformat")->currentData().toString(), Text(".PPTX"));
        QCOMPARE(form->Job().outputExtension, std::string(".PPTX"));
        // Stop is disabled while no job runs, and the merge option box starts ticked.
        QVERIFY(!Child<QAction>(form, "MenuStop")->isEnabled());
        QVERIFY(Child<QCheckBox>(form, "Rabdiferentmaster")->isChecked());
        // A normal start-up shows no message box.
        QVERIFY(world.boxes.empty());
    }

    void windowGrowsAndRemembersItsLayout()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        QTreeWidget* list = form->MergeList();
        auto* output = Child<QGroupBox>(form, "GBoutputsettingformergepowerpoint");
        auto* edit = Child<QLineEdit>(form, "edtsavepathformergepowerpoint");
        auto* open = Child<QPushButton>(form, "btnopenmergepowerpoint");
        auto* up = Child<QToolButton>(form, "bsSkinSpeedButton5");
        const QRect listBefore = list->geometry();
        // The gaps are measured from the bottom and from the right, since those are the edges that
        // must keep their distance as the window grows.
        const int outputGap = output->parentWidget()->height() - output->geometry().bottom();
        const int openGap = output->width() - open->geometry().right();
        const int editWidth = edit->width();
        const int upX = up->x();
        const QSize start = form->size();

        // The page below the menu and above the status bar, whose heights
        // the system's style may change with the width by a pixel.
        const int pageBefore = form->centralWidget()->height();
        form->resize(900, 700);
        QApplication::processEvents();
        // dx and dy are the growth in each direction from the start size.
        const int dx = 900 - start.width();
        const int dy = 700 - start.height();
        QCOMPARE(form->size(), QSize(900, 700));
        // The list stays anchored at its top-left corner and takes the window's whole growth in
        // width.
        QCOMPARE(list->geometry().topLeft(), listBefore.topLeft());
        QCOMPARE(list->width(), listBefore.width() + dx);
        QVERIFY(std::abs(form->centralWidget()->height() - pageBefore - dy) <= 1);
        // The list takes all of the page's growth in height, whatever that turned out to be.
        QCOMPARE(list->height(), listBefore.height() + form->centralWidget()->height() - pageBefore);
        // The output group keeps its distance from the bottom, and the Open button keeps its right
        // margin. The path edit widens by dx, and the up button moves right by dx.
        QCOMPARE(output->parentWidget()->height() - output->geometry().bottom(), outputGap);
        QCOMPARE(output->width() - open->geometry().right(), openGap);
        QCOMPARE(edit->width(), editWidth + dx);
        QCOMPARE(up->x(), upX + dx);
        // The spare width goes to the file name's column.
        const QHeaderView* header = list->header();
        // Sections 1 and 4 keep 120 plus 180 between them, and all five sections fill the viewport
        // exactly. No width is left over, and none of the growth goes to sections 1 or 4.
        QCOMPARE(header->sectionSize(4) + header->sectionSize(1), 120 + 180);
        QCOMPARE(header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2) + header->sectionSize(3)
                     + header->sectionSize(4),
                 list->viewport()->width());

        // Never smaller than its smallest size.
        form->resize(400, 300);
        QApplication::processEvents();
        QCOMPARE(form->size(), QSize(580, 460));

        form->resize(760, 540);
        for (const int column : {1, 2, 3})
            list->setColumnWidth(column, 100 + 10 * column);
        // Exit must write the settings file. Only the language key is read here; the layout is
        // checked through the next window.
        Trigger(form, "MenuExit");
        std::ifstream settings(world.programFolder() / "UserSettings.ini");
        const std::string content((std::istreambuf_iterator<char>(settings)), {});
        QVERIFY(content.find("CurrentLanguage=") != std::string::npos);

        // A second window in the same world reads what was saved: size 760 by 540, and columns 1
        // and 3 as set before exit.
        form = world.MakeShown();
        QCOMPARE(form->size(), QSize(760, 540));
        QCOMPARE(form->MergeList()->columnWidth(1), 110);
        QCOMPARE(form->MergeList()->columnWidth(3), 130);
        QVERIFY(!form->isMaximized());

        // Closed maximised, it opens maximised, with the normal size kept for later.
        form->showMaximized();
        QApplication::processEvents();
        Trigger(form, "MenuExit");
        form = world.MakeShown();
        QVERIFY(form->windowState().testFlag(Qt::WindowMaximized));
        // The stored width stays 760, the normal size, rather than the maximised one.
        QCOMPARE(ReadWindowLayout(world.programFolder() / "UserSettings.ini").width, 760);
    }

    // The format box with the program's own look: the closed box shows each
    // entry in full, and the highlighted entry of the open list can be read.
    void formatBoxShowsItsEntriesInFull()
    {
        const Appearance look;
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        auto* combo = Child<QComboBox>(form, "bsocbboutputformat");
        QStyleOptionComboBox option;
        // initFrom copies the combo's rect, palette, state and font metrics. frame is set so the
        // field rect is the one a framed box has.
        option.initFrom(combo);
        option.frame = true;
        // The edit field is the part of the closed box that shows the text, without the arrow.
        const int field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                                         combo).width();
        // Each entry's text width in the box's font must fit that field, so no entry is cut off.
        for (int i = 0; i < combo->count(); ++i)
            QVERIFY2(combo->fontMetrics().horizontalAdvance(combo->itemText(i)) <= field,
                     qPrintable(combo->itemText(i)));
    }

    void formatListHighlightIsReadable()
    {
        const Appearance look;
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        auto* combo = Child<QComboBox>(form, "bsocbboutputformat");
        // The list is opened so its view paints the rows under the style sheet.
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        // Row 2 is made current, which is the row the open list highlights.
        const QModelIndex highlighted = combo->model()->index(2, 0);
        view->setCurrentIndex(highlighted);
        QApplication::processEvents();
        // Only the highlighted row's rectangle is grabbed, before the popup closes again.
        const QImage picture = view->viewport()->grab(view->visualRect(highlighted)).toImage();
        combo->hidePopup();
        // Text pixels stand out from the row's own background.
        const QColor background = picture.pixelColor(1, picture.height() / 2);
        int contrasting = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                // qGray ranges from 0 to 255, and a pixel counts when it differs by more than 100.
                // For example, text of gray 230 on a background of 60 differs by 170.
                if (std::abs(qGray(pixel.rgb()) - qGray(background.rgb())) > 100)
                    ++contrasting;
            }
        }
        // More than 30 such pixels means text was drawn in a readable contrast.
        QVERIFY2(contrasting > 30, qPrintable(QStringLiteral("%1 pixels stand out").arg(contrasting)));
    }

    void defaultFormatFollowsTheVersion_data()
    {
        // Versions 0 (none found) and 11 must give .PPT; versions 12 and 16 give .PPTX. 12 is the
        // first version that gets the newer default.
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("title");
        QTest::newRow("none") << 0 << ".PPT";
        QTest::newRow("2003") << 11 << ".PPT";
        QTest::newRow("2007") << 12 << ".PPTX";
        QTest::newRow("2016") << 16 << ".PPTX";
    }

    void defaultFormatFollowsTheVersion()
    {
        QFETCH(int, version);
        QFETCH(QString, title);
        GuiWorld world;
        // The version hook is set before the window is made, so start-up reads it.
        world.setup.backend.detectVersion = [version] { return version; };
        TMainForm* form = world.MakeShown();
        QCOMPARE(Child<QComboBox>(form, "bsocbboutputformat")->currentData().toString(), title);
        // Six formats are listed whatever the version.
        QCOMPARE(Child<QComboBox>(form, "bsocbboutputformat")->count(), 6);
    }

    void missingProfileEndsStartUp()
    {
        GuiWorld world;
        // Without VerInfo.ini, start-up must stop with one fatal box and no window.
        fs::remove(world.programFolder() / "VerInfo.ini");
        QVERIFY(world.Make() == nullptr);
        QCOMPARE(world.boxes.size(), std::size_t(1));
        QCOMPARE(world.boxes[0].style, MessageBoxes::Style::Fatal);
        QCOMPARE(world.boxes[0].text, Text("Configuration file not found, please re-install the software."));
        const std::vector<std::string> log = world.LogMessages();
        // The last log line is the language step, so nothing after it ran, and no settings file is
        // written.
        QCOMPARE(log.back(), std::string("Create Language Finish"));
        QVERIFY(!fs::exists(world.programFolder() / "UserSettings.ini"));
    }

    void disturbingProcessAnsweredNoEndsTheProgram()
    {
        GuiWorld world;
        // The process is listed as disturbing and reported as running, so start-up must ask about
        // it.
        world.setup.backend.disturbingProcesses = {"powerpnt.exe"};
        world.processes->running.insert("powerpnt.exe");
        // Answering No ends start-up: no window, no process ended, and the termination line
        // written last.
        MessageBoxes::SetNextAnswer(MessageBoxes::Answer::No);
        QVERIFY(world.Make() == nullptr);
        QCOMPARE(world.boxes.at(0).style, MessageBoxes::Style::StartupQuestion);
        QCOMPARE(world.LogMessages().back(), std::string("Application.Terminate"));
        QVERIFY(world.processes->ended.empty());
        QVERIFY(!fs::exists(world.programFolder() / "UserSettings.ini"));
    }

    void disturbingProcessAnsweredYesIsEnded()
    {
        GuiWorld world;
        world.setup.backend.disturbingProcesses = {"powerpnt.exe"};
        // No answer is set here, and the window must open with the process ended.
        world.processes->running.insert("powerpnt.exe");
        QVERIFY(world.MakeShown() != nullptr);
        const std::vector<std::string> log = world.LogMessages();
        // The kill line must come before the window's creation line.
        const int kill = IndexOf(log, "kill winword.exe and excel.exe and powerpnt.exe");
        QVERIFY(IndexOf(log, "winword.exe/excel.exe/powerpnt.exe is running") >= 0);
        QVERIFY(kill >= 0 && kill < IndexOf(log, "MainForm  <create> Finish"));
        // Ended at start-up and once more after detection.
        QCOMPARE(world.processes->ended, (std::vector<std::string>{"powerpnt.exe", "powerpnt.exe"}));
    }

    void nativeBackendAsksNothing()
    {
        GuiWorld world;
        // The process runs but no disturbing list is configured, so nothing is asked and nothing
        // is ended.
        world.processes->running.insert("powerpnt.exe");
        QVERIFY(world.MakeShown() != nullptr);
        QVERIFY(world.boxes.empty());
        QVERIFY(world.processes->ended.empty());
    }

    void closeAnsweredNoKeepsTheWindow()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        MessageBoxes::SetNextAnswer(MessageBoxes::Answer::No);
        // close() returns false because the close is refused, and the window stays.
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        // abortRequested stays 0, so a refused close leaves the job flags alone.
        QCOMPARE(form->Job().abortRequested.load(), 0);
        QCOMPARE(world.boxes.back().style, MessageBoxes::Style::Confirmation);
        // Neither close line is logged when the answer is No.
        QVERIFY(!Contains(world.LogMessages(), "MainForm <close>"));
        QVERIFY(!Contains(world.LogMessages(), "Mainfrom Close click"));
    }

    void confirmedCloseShutsDownInOrder()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        const fs::path temp = form->TempFolder();
        QVERIFY(fs::is_directory(temp));
        // MenuExit runs with no answer set and still closes the window.
        Trigger(form, "MenuExit");
        QVERIFY(!form->isVisible());
        const std::vector<std::string> log = world.LogMessages();
        const int exit = IndexOf(log, "Mainfrom Close click");
        const int saved = IndexOf(log, "Save userlanguagesetting Finish");
        // The exit click is logged before the language setting is saved.
        QVERIFY(exit >= 0 && exit < saved);
        // The close line comes second to last and the termination line last.
        QCOMPARE(log[log.size() - 2], std::string("MainForm <close>"));
        QCOMPARE(log.back(), std::string("----------Application Terminate-----------------------"));
        // The temp folder is gone after the close, and abortRequested is set to 1.
        QVERIFY(!fs::exists(temp));
        QCOMPARE(form->Job().abortRequested.load(), 1);
        std::ifstream settings(world.programFolder() / "UserSettings.ini");
        std::string content((std::istreambuf_iterator<char>(settings)), {});
        // The saved language is the full path of the default language file.
        QVERIFY(content.find("CurrentLanguage=" + (world.programFolder() / "Language" / "Default.Ini").string())
                != std::string::npos);
    }

    // --- Adding rows --------------------------------------------------------

    void addFilesSkipsExactDuplicatesOnly()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        // The two paths differ only in the letter case of the name.
        const QString deck = Q(world.WriteFile("in/Deck.pptx"));
        const QString other = Q(world.WriteFile("in/deck.pptx"));
        // deck is given twice in one call and again in the next, yet it is added once. other,
        // equal to deck when case is ignored, is added too.
        AddFiles(form, {deck, deck});
        AddFiles(form, {deck, other});
        QTreeWidget* list = form->MergeList();
        QCOMPARE(ListPaths(list), (QStringList{deck, other}));
        QCOMPARE(ListNames(list), (QStringList{"Deck.pptx", "deck.pptx"}));
        // New rows show "--" as their status and start checked; column 2 holds some text.
        QCOMPARE(ListStatuses(list), (QStringList{"--", "--"}));
        QCOMPARE(ListChecked(list), (std::vector<bool>{true, true}));
        QVERIFY(!list->topLevelItem(0)->text(2).isEmpty());
        QVERIFY(Contains(world.LogMessages(), "Add files:" + deck.toStdString()));
        QVERIFY(Contains(world.LogMessages(), "MainForm AddFile click"));

        // A path freed by Remove can be added again.
        SelectRows(list, {0});
        Click(form, "bsbtnremove");
        AddFiles(form, {deck});
        QCOMPARE(ListPaths(list), (QStringList{other, deck}));
    }

    void addFolderGroupsByExtension()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        world.WriteFile("deck/b.pptx");
        world.WriteFile("deck/a.ppt");
        world.WriteFile("deck/sub/c.ppt");
        world.WriteFile("deck/notes.txt");
        world.WriteFile("deck/Upper.PPSX");
        world.WriteFile("deck/~$b.pptx"); // Office's lock file beside an open deck
        MessageBoxes::SetNextFolder(Q(world.root() / "deck"));
        // Of six files, four are taken: sub's c.ppt is found, while the .txt and the ~$ file are
        // left out.
        Click(form, "bsbtnaddfolder");
        const QStringList names = ListNames(form->MergeList());
        QCOMPARE(names.size(), 4);
        // The two .ppt files come first in either order, then b.pptx before Upper.PPSX.
        QCOMPARE(QSet<QString>(names.begin(), names.begin() + 2), (QSet<QString>{"a.ppt", "c.ppt"}));
        QCOMPARE(names.mid(2), (QStringList{"b.pptx", "Upper.PPSX"}));

        // Cancelling the folder dialog adds nothing; adding again adds no twin.
        MessageBoxes::SetNextFolder(QString());
        Click(form, "bsbtnaddfolder");
        MessageBoxes::SetNextFolder(Q(world.root() / "deck"));
        // The same folder added through the menu adds nothing new, so the names are unchanged.
        Trigger(form, "MenuAddfolder");
        QCOMPARE(ListNames(form->MergeList()), names);
    }

    void largeFolderKeepsTheWindowServed()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        // 2000 files go into 20 subfolders: i / 100 puts files 0 to 99 in d0, 100 to 199 in d1,
        // and so on up to d19.
        for (int i = 0; i < 2000; ++i)
            world.WriteFile(fs::path("big") / ("d" + std::to_string(i / 100)) / ("f" + std::to_string(i) + ".pptx"));
        // A zero-interval timer ticks on each pass of the event loop. A tick during the add shows
        // the window kept handling events.
        int served = 0;
        QTimer tick;
        tick.setInterval(0);
        connect(&tick, &QTimer::timeout, form, [&served] { ++served; });
        tick.start();
        MessageBoxes::SetNextFolder(Q(world.root() / "big"));
        // Click must return with all 2000 rows listed.
        Click(form, "bsbtnaddfolder");
        tick.stop();
        QCOMPARE(form->MergeList()->topLevelItemCount(), 2000);
        QVERIFY(served > 0);
    }

    void dropTakesExtensionsInAnyCaseAndSearchesFolders()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        const fs::path upper = world.WriteFile("drop/Deck.PPTX");
        const fs::path lower = world.WriteFile("drop/Talk.pptx");
        const fs::path deeper = world.WriteFile("drop/sub/More.pptx");
        world.WriteFile("drop/readme.txt");
        world.WriteFile("drop/~$Talk.pptx"); // Office's lock file beside an open deck

        // The lambda sends a drag-enter and then a drop, at the same point, straight to the form,
        // with a copy action and the given URLs.
        auto drop = [form](const QList<QUrl>& urls) {
            QMimeData data;
            data.setUrls(urls);
            // A drop goes to the widget that took the drag when it entered.
            QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(form, &enter);
            // The drag-enter must be accepted, or the drop finds no receiver.
            QVERIFY(enter.isAccepted());
            QDropEvent event(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(form, &event);
        };
        // A file that does not exist is left out, and the upper-case extension is taken.
        drop({QUrl::fromLocalFile(Q(upper)), QUrl::fromLocalFile(Q(lower)),
              QUrl::fromLocalFile(Q(world.root() / "missing.pptx"))});
        QCOMPARE(ListPaths(form->MergeList()), (QStringList{Q(upper), Q(lower)}));

        // Dropping the folder adds only More.pptx from sub. The two decks already listed are not
        // doubled, and readme.txt and the ~$ file are skipped.
        drop({QUrl::fromLocalFile(Q(world.root() / "drop"))});
        QCOMPARE(ListPaths(form->MergeList()), (QStringList{Q(upper), Q(lower), Q(deeper)}));
        QVERIFY(Contains(world.LogMessages(), "Add folder: " + (world.root() / "drop").string()));
    }

    // --- Arranging rows -----------------------------------------------------

    void moveButtons_data()
    {
        // The columns are: button, rows selected before, letter order after, rows selected after.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QList<int>>("selectedAfter");

        // bsSkinSpeedButton5 moves rows up and bsSkinSpeedButton6 moves them down. Selected B and
        // C move together: up gives BCAD, down gives ADBC.
        QTest::newRow("block up") << "bsSkinSpeedButton5" << QList<int>{1, 2} << "BCAD" << QList<int>{0, 1};
        QTest::newRow("block down") << "bsSkinSpeedButton6" << QList<int>{1, 2} << "ADBC" << QList<int>{2, 3};
        // A block already at the top moved up turns within itself: A,B become B,A and stay at rows
        // 0 and 1.
        QTest::newRow("top block rotates") << "bsSkinSpeedButton5" << QList<int>{0, 1} << "BACD"
                                           << QList<int>{0, 1};
        // The last row moved down and the first row moved up both stay where they are.
        QTest::newRow("last down stays") << "bsSkinSpeedButton6" << QList<int>{3} << "ABCD" << QList<int>{3};
        QTest::newRow("first up stays") << "bsSkinSpeedButton5" << QList<int>{0} << "ABCD" << QList<int>{0};
    }

    void moveButtons()
    {
        QFETCH(QString, button);
        QFETCH(QList<int>, selected);
        QFETCH(QString, order);
        QFETCH(QList<int>, selectedAfter);
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        QStringList files;
        for (const char* name : {"A.pptx", "B.pptx", "C.pptx", "D.pptx"})
            files << Q(world.WriteFile(fs::path("m") / name));
        AddFiles(form, files);
        QTreeWidget* list = form->MergeList();
        // Row 2 (C) is unchecked so its check mark can be followed through the move.
        list->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
        SelectRows(list, std::vector<int>(selected.begin(), selected.end()));
        // Click takes a char pointer, so the button name is converted to Latin-1.
        Click(form, button.toLatin1().constData());
        QCOMPARE(Letters(list).join(QString()), order);
        // The expected selection has four rows, true only at each index in selectedAfter.
        std::vector<bool> expected(4, false);
        for (const int i : selectedAfter)
            expected[static_cast<std::size_t>(i)] = true;
        QCOMPARE(ListSelected(list), expected);
        // The check mark travels with its row.
        QCOMPARE(list->topLevelItem(order.indexOf(QLatin1Char('C')))->checkState(0), Qt::Unchecked);
    }

    void removeLandsOnTheRowAtTheRemovedPlace()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        QStringList files;
        // Ten files, A.pptx to J.pptx, named by adding i to 'A'.
        for (int i = 0; i < 10; ++i)
            files << Q(world.WriteFile(fs::path("r") / (std::string(1, char('A' + i)) + ".pptx")));
        AddFiles(form, files);
        QTreeWidget* list = form->MergeList();
        // Rows 2 and 5 (C and F) are removed, leaving ABDEGHIJ.
        SelectRows(list, {2, 5});
        Click(form, "bsbtnremove");
        QCOMPARE(Letters(list).join(QString()), Text("ABDEGHIJ"));
        // Removing C first moves F from 5 to 4, so the last removed place is 4. The row now there,
        // G, becomes selected.
        QCOMPARE(form->LastRemovedIndex(), 4);
        QCOMPARE(ListSelected(list), (std::vector<bool>{false, false, false, false, true, false, false, false}));
        // Focus is checked only if the window is active, since an inactive window cannot hold it.
        QVERIFY(list->hasFocus() || QApplication::focusWidget() == list || !form->isActiveWindow());

        // Removing the last row leaves no row at its place: nothing is selected.
        SelectRows(list, {7});
        Trigger(form, "MenuRemovefile");
        QCOMPARE(form->LastRemovedIndex(), 7);
        QVERIFY(list->selectedItems().isEmpty());

        // Nothing selected: nothing removed.
        Click(form, "bsSkinSpeedButton4");
        QCOMPARE(list->topLevelItemCount(), 7);

        // Remove all, with no answer set, empties the list and logs the clear.
        Click(form, "bsbtnremoveall");
        QCOMPARE(list->topLevelItemCount(), 0);
        QVERIFY(Contains(world.LogMessages(), "MainForm Clear click"));
    }

    void clearAllAsksBeforeItEmptiesTheList()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        QTreeWidget* list = form->MergeList();
        const QString question = QStringLiteral("The list is not empty. Remove all presentations from it?");
        // Each case gives a command name, whether it is a button or an action, the answer, and the
        // rows left after.
        struct Case {
            const char* command;
            bool button;
            MessageBoxes::Answer answer;
            int rowsLeft;
        };
        // Each of the three commands answered No keeps three rows. Yes through the pop-up entry or
        // the button empties the list.
        const Case cases[] = {
            {"bsbtnremoveall", true, MessageBoxes::Answer::No, 3},
            {"MenuClearall", false, MessageBoxes::Answer::No, 3},
            {"PopClearAllforMergePowerPoint", false, MessageBoxes::Answer::No, 3},
            {"PopClearAllforMergePowerPoint", false, MessageBoxes::Answer::Yes, 0},
            {"bsbtnremoveall", true, MessageBoxes::Answer::Yes, 0},
        };
        for (const Case& c : cases) {
            // A list emptied by a Yes is filled again with three rows before the next case.
            if (list->topLevelItemCount() == 0)
                AddFiles(form, {Q(world.WriteFile("k/A.pptx")), Q(world.WriteFile("k/B.pptx")),
                                Q(world.WriteFile("k/C.pptx"))});
            // The boxes are cleared so each case sees only its own box.
            world.boxes.clear();
            MessageBoxes::SetNextAnswer(c.answer);
            if (c.button) {
                Click(form, c.command);
            } else {
                form->PopeditMergePowerPointPopup(); // the pop-up menu's entries are enabled as it opens
                Trigger(form, c.command);
            }
            QCOMPARE(list->topLevelItemCount(), c.rowsLeft);
            // Each command asks exactly once, with the same confirmation text.
            QCOMPARE(world.boxes.size(), std::size_t{1});
            QCOMPARE(world.boxes[0].style, MessageBoxes::Style::Confirmation);
            QCOMPARE(world.boxes[0].text, question);
        }
        // An empty list has nothing to lose: no question.
        world.boxes.clear();
        Click(form, "bsbtnremoveall");
        QVERIFY(world.boxes.empty());
    }

    void checkAllAlternates()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        AddFiles(form, {Q(world.WriteFile("c/A.pptx")), Q(world.WriteFile("c/B.pptx"))});
        QTreeWidget* list = form->MergeList();
        // All rows start checked; the first use still checks, the second unchecks.
        Trigger(form, "MenuSelectall");
        QCOMPARE(ListChecked(list), (std::vector<bool>{true, true}));
        list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        Trigger(form, "PopCheckAllforMergePowerPoint");
        QCOMPARE(ListChecked(list), (std::vector<bool>{false, false}));
        Trigger(form, "MenuSelectall");
        QCOMPARE(ListChecked(list), (std::vector<bool>{true, true}));
        QVERIFY(Contains(world.LogMessages(), "MainForm  CheckAll click"));
    }

    void popupEnabling()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        // enabled reads an action's state; popup runs the enabling step the pop-up menu runs as it
        // opens.
        auto enabled = [form](const char* name) { return Child<QAction>(form, name)->isEnabled(); };
        auto popup = [form] { form->PopeditMergePowerPointPopup(); };

        // With an empty list, clear all and check all are disabled.
        popup();
        QVERIFY(!enabled("PopClearAllforMergePowerPoint"));
        QVERIFY(!enabled("PopCheckAllforMergePowerPoint"));
        AddFiles(form, {Q(world.WriteFile("p/A.pptx")), Q(world.WriteFile("p/B.pptx"))});
        QTreeWidget* list = form->MergeList();
        // With rows but no selection, the row commands are disabled and the list commands enabled.
        list->clearSelection();
        popup();
        for (const char* name : {"PopRemoveforMergePowerPoint", "PopOpenforMergePowerPoint",
                                 "PopMoveupforMergePowerPoint", "PopMovedownforMergePowerPoint"})
            QVERIFY2(!enabled(name), name);
        QVERIFY(enabled("PopClearAllforMergePowerPoint"));
        QVERIFY(enabled("PopCheckAllforMergePowerPoint"));

        // With two rows selected, Open stays disabled, since it takes a single row; the other row
        // commands are enabled.
        SelectRows(list, {0, 1});
        popup();
        QVERIFY(!enabled("PopOpenforMergePowerPoint"));
        for (const char* name : {"PopRemoveforMergePowerPoint", "PopMoveupforMergePowerPoint",
                                 "PopMovedownforMergePowerPoint"})
            QVERIFY2(enabled(name), name);

        // No popup call here: Open must already be enabled by the change of selection itself.
        SelectRows(list, {1});
        QVERIFY(enabled("PopOpenforMergePowerPoint"));
        Trigger(form, "PopOpenforMergePowerPoint");
        // Open passes row 1's path to the shell, once.
        QCOMPARE(world.shellTargets, (QStringList{ListPaths(list).at(1)}));
    }

    // --- The output folder --------------------------------------------------

    // The rows are written as POSIX paths; Native() gives the Windows ones.
    void typingFilterRefusesCharacters_data()
    {
        // The rows are given through Native, so the same cases run on both path flavours.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        // The refused characters are dropped as they are typed.
        QTest::newRow("refused characters") << Native("/a?b*c<d>e|f\"g") << Native("/abcdefg");
        // On Windows this row types "C:\a/b", so there the slash is the foreign separator that
        // gets dropped.
        QTest::newRow("foreign separator") << Native("/a\\b") << Native("/ab");
        // A separator typed right after another is dropped, so //b gives /b.
        QTest::newRow("doubled separator") << Native("/a//b") << Native("/a/b");
        QTest::newRow("colon is fine") << Native("/a:b") << Native("/a:b");
    }

    void typingFilterRefusesCharacters()
    {
        QFETCH(QString, typed);
        QFETCH(QString, result);
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        auto* edit = Child<QLineEdit>(form, "edtsavepathformergepowerpoint");
        // The edit is cleared so the typed text is all it holds. keyClicks types one key at a
        // time, so the filter sees each key.
        edit->clear();
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), result);
    }

    void leavingTheEditRepairsIt_data()
    {
        QTest::addColumn<QString>("text");
        // focusStays says whether focus comes back to the edit after the repair.
        QTest::addColumn<QString>("result"); // "FALLBACK" stands for the fallback folder
        QTest::addColumn<bool>("focusStays");
        // A trailing separator is dropped and focus moves on. Relative, empty and home-relative
        // paths give the fallback folder.
        QTest::newRow("trailing separator") << Native("/data/Work/") << Native("/data/Work") << false;
        QTest::newRow("relative path") << Native("data/Work") << "FALLBACK" << false;
        QTest::newRow("empty") << "" << "FALLBACK" << false;
        // Refused characters and foreign separators are repaired, and focus returns to the edit
        // with the whole text selected.
        QTest::newRow("refused characters") << Native("/data/Wo?rk*") << Native("/data/Work") << true;
        QTest::newRow("foreign separators") << Native("/data\\Work\\Out") << Native("/data/Work/Out") << true;
        QTest::newRow("home-relative") << Native("~/Work") << "FALLBACK" << false;
    }

    void leavingTheEditRepairsIt()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QFETCH(bool, focusStays);
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        // The window is made active so focus changes and focus-out take effect.
        QApplication::setActiveWindow(form);
        QVERIFY(QTest::qWaitForWindowActive(form));
        auto* edit = Child<QLineEdit>(form, "edtsavepathformergepowerpoint");
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // setText bypasses the typing filter, so refused characters reach the edit and must be
        // repaired on leaving.
        edit->setText(text);
        auto* combo = Child<QComboBox>(form, "bsocbboutputformat");
        // Moving focus away with a Tab reason is what makes the edit repair its text.
        combo->setFocus(Qt::TabFocusReason);
        if (result == QLatin1String("FALLBACK"))
            result = QString::fromStdString(FallbackOutputFolder(NativePathFlavour, Q(world.homeFolder()).toStdString()));
        QCOMPARE(edit->text(), result);
        if (focusStays) {
            QTRY_VERIFY(edit->hasFocus());
            QCOMPARE(edit->selectedText(), result);
        } else {
            // A short wait so that a focus return, if one came, would happen before the combo is
            // checked.
            QTest::qWait(20);
            QVERIFY(combo->hasFocus());
        }
    }

    void folderPickerAddsOutput_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("result");
        // Output is always appended to the picked folder, even to the root or to a folder already
        // named Output.
        QTest::newRow("root") << Native("/") << Native("/Output");
        QTest::newRow("folder") << Native("/data/Work") << Native("/data/Work/Output");
        QTest::newRow("output folder") << Native("/data/Work/Output") << Native("/data/Work/Output/Output");
        // An empty pick is a cancel and leaves the edit as it was.
        QTest::newRow("cancelled") << "" << "UNCHANGED";
    }

    void folderPickerAddsOutput()
    {
        QFETCH(QString, picked);
        QFETCH(QString, result);
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        auto* edit = Child<QLineEdit>(form, "edtsavepathformergepowerpoint");
        const QString before = edit->text();
        MessageBoxes::SetNextFolder(picked);
        Click(form, "btnchoosepathformergepowerpoint");
        QCOMPARE(edit->text(), result == QLatin1String("UNCHANGED") ? before : result);
    }

    void openCreatesTheFolderOrReportsTheError()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        auto* edit = Child<QLineEdit>(form, "edtsavepathformergepowerpoint");
        // Open with the default path creates home/Output and passes it to the shell.
        Click(form, "btnopenmergepowerpoint");
        QVERIFY(fs::is_directory(world.homeFolder() / "Output"));
        QCOMPARE(world.shellTargets, (QStringList{Q(world.homeFolder() / "Output")}));

        // The parent folder "missing" does not exist, so this folder cannot be created.
        edit->setText(Q(world.root() / "missing" / "Output"));
        Click(form, "btnopenmergepowerpoint");
        QCOMPARE(world.boxes.back().style, MessageBoxes::Style::Error);
        // The error number, then the folder and the cause in words.
        QCOMPARE(world.boxes.back().text,
                 Text("I/O error 2\nThe output folder ") + QDir::toNativeSeparators(edit->text())
                     + Text(" could not be created. The folder that should hold it does not exist."));
        // A failed open passes nothing more to the shell.
        QCOMPARE(world.shellTargets.size(), 1);
    }

    // --- Language -----------------------------------------------------------

    void captionsComeFromTheLanguageFile()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        // The captions come from the default language file. "&" marks the mnemonic letter, and the
        // pop-up's Remove keeps a leading space.
        QCOMPARE(Child<QToolButton>(form, "bsbtnaddfile")->text(), Text("Add files"));
        QCOMPARE(Child<QAction>(form, "MenuAddfile")->text(), Text("&Add files"));
        QCOMPARE(Child<QMenu>(form, "MenuFile")->title(), Text("&File"));
        QCOMPARE(Child<QAction>(form, "PopRemoveforMergePowerPoint")->text(), Text(" Remove"));
        QCOMPARE(Child<QGroupBox>(form, "GBoutputsettingformergepowerpoint")->title(), Text("Output settings"));
        // The saving label belongs to the FrmIni dialog, yet takes its caption from the same file.
        QCOMPARE(form->FrmIni()->Labsaving()->text(), Text("Saving output file, Please wait a moment..."));
        QCOMPARE(Child<QPushButton>(form, "btnopenmergepowerpoint")->text(), Text("Op&en"));
        QCOMPARE(form->MergeList()->headerItem()->text(0), Text("File Name"));
    }

    void rememberedLanguageIsUsed()
    {
        GuiWorld world;
        const fs::path german = world.programFolder() / "Language" / "Deutsch.Ini";
        // The settings file is written before the window, with CRLF line ends, naming the German
        // file that start-up must load.
        std::ofstream(world.programFolder() / "UserSettings.ini")
            << "[Language]\r\nCurrentLanguage=" << german.string() << "\r\n";
        TMainForm* form = world.MakeShown();
        QCOMPARE(Child<QAction>(form, "MenuAddfile")->text(), Text("Dateien &hinzufügen"));
        QCOMPARE(form->windowTitle(), Text("Quarvel Tavisk - Präsentationen zusammenführen"));
        QCOMPARE(Child<QAction>(form, "PopOpenforMergePowerPoint")->text(), Text(" Öffnen"));
    }

    void unusableLanguageKeepsDesignCaptions()
    {
        GuiWorld world;
        const fs::path odd = world.programFolder() / "Odd.ini";
        // This language file has only B0001 under Mainform.
        std::ofstream(odd) << "[Info]\r\nLanguage=Odd\r\nLanguageID=1033\r\nVersion=1.00\r\n[Mainform]\r\nB0001=Odd\r\n";
        std::ofstream(world.programFolder() / "UserSettings.ini")
            << "[Language]\r\nCurrentLanguage=" << odd.string() << "\r\n";
        TMainForm* form = world.MakeShown();
        // The button keeps its design caption, the menu entry shows its key M0001, and the title
        // keeps only its fixed start.
        QCOMPARE(Child<QToolButton>(form, "bsbtnaddfile")->text(), Text("Add files"));
        QCOMPARE(Child<QAction>(form, "MenuAddfile")->text(), Text("M0001"));
        QCOMPARE(form->windowTitle(), Text("Quarvel Tavisk "));
        // Messages are empty while no usable file is loaded.
        Click(form, "bsbtnconvert");
        QCOMPARE(world.boxes.back().text, QString());
        // After the close, the unusable file is still the saved language.
        form->close();
        std::ifstream settings(world.programFolder() / "UserSettings.ini");
        std::string content((std::istreambuf_iterator<char>(settings)), {});
        QVERIFY(content.find("CurrentLanguage=" + odd.string()) != std::string::npos);
    }

    void missingKeyShowsTheKeyName()
    {
        GuiWorld world;
        const fs::path file = world.programFolder() / "Language" / "Default.Ini";
        std::ifstream in(file, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), {});
        in.close();
        // The B0001 line is cut out together with its line end. Binary mode keeps the CRLF line
        // ends as written.
        const std::size_t at = content.find("B0001=");
        content.erase(at, content.find('\n', at) + 1 - at);
        std::ofstream(file, std::ios::binary) << content;
        TMainForm* form = world.MakeShown();
        // The missing key's name stands in as the caption.
        QCOMPARE(Child<QToolButton>(form, "bsbtnaddfile")->text(), Text("B0001"));
    }

    void languageMenuSwitchesLanguage()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        auto* option = Child<QMenu>(form, "MenuOption");
        // The Options menu is shown and the file-list menu hidden.
        QVERIFY(option->menuAction()->isVisible());
        QCOMPARE(option->title(), Text("&Options"));
        QVERIFY(!Child<QMenu>(form, "MenuFileList")->menuAction()->isVisible());
        QMenu* languages = Child<QMenu>(form, "MenuLang");
        QStringList names;
        for (QAction* entry : languages->actions())
            names << entry->text();
        QCOMPARE(names, (QStringList{"English", "Deutsch"}));
        // The second entry is Deutsch, and triggering it changes the captions at once.
        languages->actions().at(1)->trigger();
        QCOMPARE(Child<QToolButton>(form, "bsbtnaddfile")->text(), Text("Dateien"));
    }

    // --- Keys and hints -----------------------------------------------------

    void keysRunTheirCommands()
    {
        GuiWorld world;
        ScriptedWorker worker;
        int jobs = 0;
        // jobs counts each worker the merge command starts.
        world.setup.backend.runWorker = [&](MergeContext& context) {
            ++jobs;
            worker.Run(context);
        };
        TMainForm* form = world.MakeShown();
        QApplication::setActiveWindow(form);
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTreeWidget* list = form->MergeList();

        // These names answer the file dialog that Ctrl+O opens.
        MessageBoxes::SetNextFileNames({Q(world.WriteFile("k/A.pptx")), Q(world.WriteFile("k/B.pptx")),
                                        Q(world.WriteFile("k/C.pptx"))});
        // Ctrl+O is sent to the form, not to any control.
        QTest::keyClick(form, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(Letters(list).join(QString()), Text("ABC"));

        // Delete removes rows from the list only; in the path edit it deletes text.
        auto* edit = Child<QLineEdit>(form, "edtsavepathformergepowerpoint");
        edit->setFocus();
        // The cursor is at the start, so Delete removes the first character.
        edit->setCursorPosition(0);
        const QString path = edit->text();
        SelectRows(list, {1});
        // A row is selected but the edit has focus, so Delete must act on the text only.
        QTest::keyClick(edit, Qt::Key_Delete);
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(edit->text(), path.mid(1));
        edit->setText(path);
        list->setFocus();
        // With focus on the list, Delete removes B, leaving AC.
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(Letters(list).join(QString()), Text("AC"));

        // F1 opens Help.html from the program folder.
        QTest::keyClick(form, Qt::Key_F1);
        QCOMPARE(world.shellTargets, (QStringList{Q(world.programFolder() / "Help.html")}));

        // Ctrl+Enter merges; during the merge it neither starts another job nor stops this one.
        const bool pressedWhileRunning = WhileFirstSourceRuns(
            form, worker, [&] { QTest::keyClick(form, Qt::Key_Return, Qt::ControlModifier); }, [&] {
                QTest::keyClick(form, Qt::Key_Return, Qt::ControlModifier);
                worker.released = 100;
            });
        // true means the second key came while the job ran.
        QVERIFY(pressedWhileRunning);
        QCOMPARE(jobs, 1);
        QCOMPARE(form->Job().stopRequested.load(), 0);
        // Both remaining rows, A and C, are merged.
        QCOMPARE(ListStatuses(list), (QStringList{"Success", "Success"}));
    }

    void toolbarButtonsHaveHintsInTheLanguageInUse()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        QSet<QString> hints;
        // The seven toolbar buttons must have tooltips that are all non-empty and, by the set's
        // size of 7, all different.
        for (const char* name : {"bsbtnaddfile", "bsbtnaddfolder", "bsbtnremove", "bsbtnremoveall", "bsbtnconvert",
                                 "bsbtnhome", "bsbtnhelp"}) {
            const QString hint = Child<QToolButton>(form, name)->toolTip();
            QVERIFY2(!hint.isEmpty(), name);
            hints.insert(hint);
        }
        QCOMPARE(hints.size(), 7);
        QCOMPARE(Child<QToolButton>(form, "bsbtnhome")->toolTip(), Text("Open the Quarvel Tavisk web site"));
        // Switching the language changes the tooltip at once.
        Child<QMenu>(form, "MenuLang")->actions().at(1)->trigger();
        QCOMPARE(Child<QToolButton>(form, "bsbtnhome")->toolTip(), Text("Die Website von Quarvel Tavisk öffnen"));
    }

    // --- Help, home page, report, About -------------------------------------

    void shellCommandsAndTheirLogLines()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        // Two routes each lead to the home page and to help; Report opens a mail link.
        Click(form, "bsbtnhome");
        Trigger(form, "MenuWebsite");
        Click(form, "bsbtnhelp");
        Trigger(form, "MenuContent");
        Trigger(form, "MenuReport");
        const QString help = Q(world.programFolder() / "Help.html");
        // The targets must come in click order: home twice, help twice, then the mail link.
        QCOMPARE(world.shellTargets,
                 (QStringList{"https://quarvel-tavisk.example.org/", "https://quarvel-tavisk.example.org/", help, help,
                              "mailto:support@quarvel-tavisk.example.org"}));
        const std::vector<std::string> log = world.LogMessages();
        // Each home or help click writes one log line, whether from a button or the menu.
        QCOMPARE(std::count(log.begin(), log.end(), "MainForm Home click"), 2);
        QCOMPARE(std::count(log.begin(), log.end(), "MainForm Help click"), 2);
        QVERIFY(Contains(log, "Mainfrom Email click"));
    }

    void aboutShowsLanguageTextsAndClosesOnClick()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        bool checked = false;
        // The About form is modal, so this single shot runs inside its event loop.
        QTimer::singleShot(0, form, [&] {
            TAboutForm* about = form->AboutForm();
            QVERIFY(about->isVisible());
            QCOMPARE(about->windowTitle(), Text("About Quarvel Tavisk"));
            QCOMPARE(Child<QLabel>(about, "ProductName1")->text(), Text("Quarvel Tavisk - Presentation Merger"));
            QCOMPARE(Child<QLabel>(about, "email")->text(), Text("support@quarvel-tavisk.example.org"));
            // Clicks on the email and url labels open their targets but leave About open. A click
            // at (5, 5) closes it.
            QTest::mouseClick(Child<QLabel>(about, "email"), Qt::LeftButton);
            QTest::mouseClick(Child<QLabel>(about, "url"), Qt::LeftButton);
            QVERIFY(about->isVisible());
            QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(5, 5));
            checked = true;
        });
        Trigger(form, "MenuAbout");
        // checked is true only if the lambda ran to the end.
        QVERIFY(checked);
        QVERIFY(!form->AboutForm()->isVisible());
        QCOMPARE(world.shellTargets, (QStringList{"mailto:support@quarvel-tavisk.example.org",
                                                  "https://quarvel-tavisk.example.org/"}));
        QVERIFY(Contains(world.LogMessages(), "Mainfrom About click"));
    }

    // --- The merge command: refusals ---------------------------------------

    void mergeWithoutCheckedRowsIsRefused()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        AddFiles(form, {Q(world.WriteFile("n/A.pptx"))});
        // The row is marked Success and unchecked. The refusal must still reset its status to
        // "--".
        form->MergeList()->topLevelItem(0)->setText(3, QStringLiteral("Success"));
        form->MergeList()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        Click(form, "bsbtnconvert");
        QCOMPARE(world.boxes.back().style, MessageBoxes::Style::Notice);
        QCOMPARE(world.boxes.back().text, Text("Please check at least one presentation in the list to merge."));
        QCOMPARE(ListStatuses(form->MergeList()), (QStringList{"--"}));
        // The output folder is not created, and the last log line repeats the box text.
        QVERIFY(!fs::exists(world.homeFolder() / "Output"));
        QCOMPARE(world.LogMessages().back(), world.boxes.back().text.toStdString());
        QVERIFY(!form->MergeRunning());
    }

    void mergeWithoutUsableVersionIsRefused()
    {
        GuiWorld world;
        // Version 0 means none was found.
        world.setup.backend.detectVersion = [] { return 0; };
        TMainForm* form = world.MakeShown();
        AddFiles(form, {Q(world.WriteFile("n/A.pptx"))});
        // Here the status "Error" is kept: this refusal leaves the statuses as they were.
        form->MergeList()->topLevelItem(0)->setText(3, QStringLiteral("Error"));
        Trigger(form, "MenuMerge");
        QCOMPARE(world.boxes.back().text, Text("No usable PowerPoint was found, so the presentations cannot be merged."));
        QCOMPARE(ListStatuses(form->MergeList()), (QStringList{"Error"}));
    }

    void newFormatWithOldVersionIsRefusedAfterTheFolderIsMade()
    {
        GuiWorld world;
        world.setup.backend.detectVersion = [] { return 11; };
        bool workerRan = false;
        // The hook records that it ran and clears workerRunning.
        world.setup.backend.runWorker = [&workerRan](MergeContext& context) {
            workerRan = true;
            context.job.workerRunning = 0;
        };
        TMainForm* form = world.MakeShown();
        AddFiles(form, {Q(world.WriteFile("n/A.pptx"))});
        // Entry 1 is a newer format than version 11 supports.
        Child<QComboBox>(form, "bsocbboutputformat")->setCurrentIndex(1);
        Click(form, "bsbtnconvert");
        QCOMPARE(world.boxes.back().text,
                 Text("The installed PowerPoint version does not support the selected output format. Please choose "
                      "another output format."));
        // The output folder already exists when the refusal comes, and no worker ran.
        QVERIFY(fs::is_directory(world.homeFolder() / "Output"));
        QVERIFY(!workerRan);
    }

    void uncreatableOutputFolderStartsNothing()
    {
        GuiWorld world;
        bool workerRan = false;
        world.setup.backend.runWorker = [&workerRan](MergeContext& context) {
            workerRan = true;
            context.job.workerRunning = 0;
        };
        TMainForm* form = world.MakeShown();
        AddFiles(form, {Q(world.WriteFile("n/A.pptx"))});
        // The parent folder "no" does not exist.
        Child<QLineEdit>(form, "edtsavepathformergepowerpoint")->setText(Q(world.root() / "no" / "Output"));
        Click(form, "bsbtnconvert");
        QCOMPARE(world.boxes.back().style, MessageBoxes::Style::Error);
        // Only the first line of the error text is compared.
        QCOMPARE(world.boxes.back().text.section(QLatin1Char('\n'), 0, 0), Text("I/O error 2"));
        QVERIFY(!workerRan);
        QCOMPARE(ListStatuses(form->MergeList()), (QStringList{"--"}));
        // The convert button reads Merge again after the failure.
        QCOMPARE(Child<QToolButton>(form, "bsbtnconvert")->text(), Text("Merge"));
    }

    // --- The merge command: job control with a scripted worker --------------

    void jobSnapshotsCheckedRowsAndLocksTheWindow()
    {
        GuiWorld world;
        ScriptedWorker worker;
        // released is set to 100 before the job, more than the rows here.
        worker.released = 100;
        std::vector<std::string> paths;
        std::vector<std::string> rows;
        world.setup.backend.runWorker = [&](MergeContext& context) {
            // The hook copies the source list the job holds when the worker starts.
            paths = context.job.sourcePaths;
            rows = context.job.sourceRows;
            worker.Run(context);
        };
        TMainForm* form = world.MakeShown();
        QStringList files;
        for (const char* name : {"A.pptx", "B.pptx", "C.pptx", "D.pptx"})
            files << Q(world.WriteFile(fs::path("j") / name));
        AddFiles(form, files);
        // Rows 1 and 2 are unchecked, so only A and D are merged.
        form->MergeList()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        form->MergeList()->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
        // An existing Combined.pptx makes the output Combined1.pptx.
        world.WriteFile("home/Output/Combined.pptx");

        Click(form, "bsbtnconvert");

        // Only the checked rows are passed, A and D, with their row numbers as text, "0" and "3".
        QCOMPARE(paths, (std::vector<std::string>{files[0].toStdString(), files[3].toStdString()}));
        QCOMPARE(rows, (std::vector<std::string>{"0", "3"}));
        const std::string output = (world.homeFolder() / "Output" / "Combined1.pptx").string();
        QCOMPARE(form->Job().outputPath, output);
        QVERIFY(fs::exists(output));
        QVERIFY(Contains(world.LogMessages(), "File Save Path:" + output));
        QVERIFY(Contains(world.LogMessages(), "Keep source formatting for each PowerPoint Presentation"));
        // Only the merged rows get a new status.
        QCOMPARE(ListStatuses(form->MergeList()), (QStringList{"Success", "--", "--", "Success"}));
        QCOMPARE(world.boxes.back().text,
                 Text("The presentations have been merged. The merged presentation is in the output folder."));
        // On success the output folder is opened, and the window is unlocked.
        QCOMPARE(world.shellTargets.back(), Q(world.homeFolder() / "Output"));
        QCOMPARE(Child<QToolButton>(form, "bsbtnconvert")->text(), Text("Merge"));
        QVERIFY(Child<QAction>(form, "MenuMerge")->isEnabled());
        QVERIFY(!Child<QAction>(form, "MenuStop")->isEnabled());
        QVERIFY(form->MergeList()->isEnabled());
    }

    void stopDuringAThreeFileJob()
    {
        GuiWorld world;
        ScriptedWorker worker;
        world.setup.backend.runWorker = [&](MergeContext& context) { worker.Run(context); };
        TMainForm* form = world.MakeShown();
        QStringList files;
        for (const char* name : {"A.pptx", "B.pptx", "C.pptx"})
            files << Q(world.WriteFile(fs::path("s") / name));
        AddFiles(form, files);

        const bool sawRunning = WhileFirstSourceRuns(form, worker, [&] { Click(form, "bsbtnconvert"); }, [&] {
            // The worker waits for this thread, so nothing changes before the
            // checks below are done; releasing it first keeps a failed check
            // from leaving it blocked.
            Click(form, "bsbtnconvert");
            worker.released = 1;
            QCOMPARE(ListStatuses(form->MergeList()).at(0), Text("Merging..."));
            QCOMPARE(Child<QToolButton>(form, "bsbtnconvert")->text(), Text("Stop"));
            QVERIFY(Child<QAction>(form, "MenuStop")->isEnabled());
            QVERIFY(!Child<QAction>(form, "MenuMerge")->isEnabled());
            QVERIFY(!form->MergeList()->isEnabled());
            QVERIFY(!Child<QAbstractButton>(form, "bsbtnaddfile")->isEnabled());
            QVERIFY(Child<QAbstractButton>(form, "bsbtnconvert")->isEnabled());
            // The list paints its activity bar while the timer runs.
            QVERIFY(form->findChild<QTimer*>(QStringLiteral("tmrprogress"))->isActive());
        });

        QVERIFY(sawRunning);
        // Only the first source started. A shows Success and the rest keep "--".
        QCOMPARE(worker.started.load(), 1);
        QCOMPARE(ListStatuses(form->MergeList()), (QStringList{"Success", "--", "--"}));
        QCOMPARE(world.boxes.back().text, Text("Merging was stopped. The merged slides have not been saved."));
        const std::vector<std::string> log = world.LogMessages();
        // Two clicks of the button give two Merge lines and one Stop line.
        QCOMPARE(std::count(log.begin(), log.end(), "MainForm Merge"), 2);
        QCOMPARE(std::count(log.begin(), log.end(), "MainForm Stop"), 1);
        QCOMPARE(Child<QToolButton>(form, "bsbtnconvert")->text(), Text("Merge"));
        // The output folder is opened even after a stop.
        QCOMPARE(world.shellTargets.back(), Q(world.homeFolder() / "Output"));
    }

    // Stop pressed once the output is saved in full comes too late to stop
    // anything: the output (a named one replacing a file included) stays, and
    // the window says so instead of saying nothing was saved.
    void stopAfterTheFinalSaveKeepsTheOutputAndSaysSo()
    {
        GuiWorld world;
        ScriptedWorker worker;
        worker.released = 1;
        // form is declared before the hook captures it, then set by MakeShown.
        TMainForm* form = nullptr;
        worker.afterSave = [&] {
            // afterSave runs on the worker's thread. BlockingQueuedConnection runs the click on
            // the form's thread and waits for it, so Stop is pressed after the save and before the
            // worker goes on.
            QMetaObject::invokeMethod(form, [&] { Click(form, "bsbtnconvert"); }, Qt::BlockingQueuedConnection);
        };
        world.setup.backend.runWorker = [&](MergeContext& context) { worker.Run(context); };
        form = world.MakeShown();
        AddFiles(form, {Q(world.WriteFile("s/A.pptx"))});
        // Talk.pptx already holds "old", and the named output must replace it.
        const fs::path named = world.homeFolder() / "Output" / "Talk.pptx";
        fs::create_directories(named.parent_path());
        std::ofstream(named) << "old";
        Child<QLineEdit>(form, "edtoutputname")->setText(QStringLiteral("Talk"));

        Merge(form);

        // The stop was requested once and logged once.
        QCOMPARE(form->Job().stopRequested.load(), 1);
        const std::vector<std::string> log = world.LogMessages();
        QCOMPARE(std::count(log.begin(), log.end(), "MainForm Stop"), 1);
        QCOMPARE(world.boxes.back().text,
                 Text("Stop came after the merged presentation was saved. It is complete and in the output folder."));
        std::ifstream kept(named);
        const std::string content((std::istreambuf_iterator<char>(kept)), {});
        // The file holds "merged", so the replacement was kept.
        QCOMPARE(content, std::string("merged"));
        QCOMPARE(ListStatuses(form->MergeList()), (QStringList{"Success"}));
    }

    void statusBarFollowsTheJobAndSumsItUp()
    {
        GuiWorld world;
        ScriptedWorker worker;
        // The worker fails row 2.
        worker.failingRows = {2};
        world.setup.backend.runWorker = [&](MergeContext& context) { worker.Run(context); };
        TMainForm* form = world.MakeShown();
        QStringList files;
        for (int i = 0; i < 30; ++i)
            files << Q(world.WriteFile(fs::path("big") / QStringLiteral("f%1.pptx").arg(i, 2, 10, QLatin1Char('0')).toStdString()));
        AddFiles(form, files);
        QTreeWidget* list = form->MergeList();
        // Row 1 is unchecked, leaving 29 checked rows.
        list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        auto* text = Child<QLabel>(form, "LabJobProgress");
        auto* bar = Child<QProgressBar>(form, "JobProgressBar");
        auto* elapsed = Child<QLabel>(form, "LabElapsed");
        // The elapsed time reads minutes, then two-digit seconds, as in 0:07 or 12:34.
        const QRegularExpression clock(QStringLiteral("^\\d+:\\d\\d$"));

        // Row 20 is the 20th checked row: 19 rows are done, one of them failed.
        bool checked = false;
        QTimer poll;
        poll.setInterval(10);
        // Every 10 ms, until 20 sources have started, released follows started (7 started gives
        // released 7). At 20, everything is released and the checks run once.
        connect(&poll, &QTimer::timeout, form, [&] {
            if (worker.started.load() < 20) {
                worker.released = worker.started.load();
                return;
            }
            if (checked)
                return;
            checked = true;
            worker.released = 100;
            // The text shows the position among the checked rows, an em dash, and the row's file
            // name.
            QCOMPARE(text->text(), QStringLiteral("Merging 20 of 29 \u2014 f20.pptx"));
            QVERIFY(bar->isVisible());
            QCOMPARE(bar->maximum(), 29);
            // The bar counts 19 done out of 29.
            QCOMPARE(bar->value(), 19);
            QVERIFY(clock.match(elapsed->text()).hasMatch());
            // The row being merged is in view.
            const QRect row = list->visualItemRect(list->topLevelItem(20));
            QVERIFY(!row.isEmpty());
            // The row being merged is scrolled into view.
            QVERIFY(row.top() >= 0 && row.bottom() < list->viewport()->height());
        });
        poll.start();
        Click(form, "bsbtnconvert");
        poll.stop();
        QVERIFY(checked);
        // The summary counts 28 merged and 1 failed out of 29, and the bar reaches 29.
        QCOMPARE(text->text(), QStringLiteral("28 of 29 merged, 1 failed"));
        QCOMPARE(bar->value(), 29);
        QVERIFY(clock.match(elapsed->text()).hasMatch());

        // The next job starts from nothing.
        worker.failingRows.clear();
        worker.started = 0;
        worker.released = 100;
        Click(form, "bsbtnconvert");
        QCOMPARE(text->text(), QStringLiteral("29 of 29 merged"));
    }

    void secondMergeWhilePreparingIsRefused()
    {
        GuiWorld world;
        ScriptedWorker worker;
        worker.released = 100;
        int workers = 0;
        world.setup.backend.runWorker = [&](MergeContext& context) {
            ++workers;
            worker.Run(context);
        };
        TMainForm* form = world.MakeShown();
        AddFiles(form, {Q(world.WriteFile("p/A.pptx")), Q(world.WriteFile("p/B.pptx"))});
        // Runs in the first pass of pending events, while the job is prepared.
        QTimer::singleShot(0, form, [form] { form->bsbtnconvertClick(); });
        // The second call, made while the first job is prepared, must neither start a second
        // worker nor request a stop.
        form->bsbtnconvertClick();
        QCOMPARE(workers, 1);
        QCOMPARE(form->Job().stopRequested.load(), 0);
        QCOMPARE(ListStatuses(form->MergeList()), (QStringList{"Success", "Success"}));
    }

    void confirmedCloseDuringAJobKeepsWhatWasMerged()
    {
        GuiWorld world;
        ScriptedWorker worker;
        world.setup.backend.runWorker = [&](MergeContext& context) { worker.Run(context); };
        TMainForm* form = world.MakeShown();
        AddFiles(form, {Q(world.WriteFile("x/A.pptx")), Q(world.WriteFile("x/B.pptx")),
                        Q(world.WriteFile("x/C.pptx"))});
        // The window is closed while the first source is merging.
        const bool closedWhileRunning = WhileFirstSourceRuns(form, worker, [&] { Click(form, "bsbtnconvert"); }, [&] {
            form->close();
            worker.released = 1;
            // The window stays while the worker runs. The close is logged, the temp folder is
            // kept, abortRequested is 1 and stopRequested stays 0.
            QVERIFY(form->isVisible());
            QVERIFY(Contains(world.LogMessages(), "MainForm <close>"));
            // The worker may still use the work folder.
            QVERIFY(fs::is_directory(form->TempFolder()));
            QCOMPARE(form->Job().abortRequested.load(), 1);
            QCOMPARE(form->Job().stopRequested.load(), 0);
        });

        QVERIFY(closedWhileRunning);
        // After the job, the window is hidden and the temp folder removed. Only the first source
        // started, yet Combined.pptx exists.
        QVERIFY(!form->isVisible());
        QVERIFY(!fs::exists(form->TempFolder()));
        QCOMPARE(worker.started.load(), 1);
        QVERIFY(fs::exists(world.homeFolder() / "Output" / "Combined.pptx"));
        // The only box was the close question: the outcome notice closes by itself.
        QCOMPARE(world.boxes.size(), std::size_t(1));
        QCOMPARE(world.boxes[0].style, MessageBoxes::Style::Confirmation);
    }
};

QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
