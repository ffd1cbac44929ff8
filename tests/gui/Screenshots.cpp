// Takes the pictures of the window shown in the README: the idle window with
// a filled list, the merge options dialog over it, the window during a
// merge, the slide picker, the German window, an enlarged window during a
// forty-deck merge, the job report after a merge with broken decks, and the
// box asking for a protected deck's password.
// Run under xvfb-run by scripts/screenshots.sh; the pictures go to the folder
// given as argument.

#include "GuiTestSupport.h"

#include "gui/ShowView.h"
#include "gui/SlidePictures.h"
#include "gui/SlidesColumn.h"
#include "gui/dialogs/PasswordDialog.h"
#include "gui/dialogs/ReportWindow.h"
#include "gui/dialogs/SlidePicker.h"
#include "job/MergeChoices.h"
#include "platform/SystemProcessControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <vector>

using namespace tavisk;
using namespace tavisk::test;
namespace fs = std::filesystem;

namespace {

bool Save(QWidget* window, const QString& file)
{
    QApplication::processEvents();
    // Drawn by the widgets themselves, so the picture never depends on how far
    // the X server got with a resize.
    return window->grab().save(file);
}

// The job report after a real merge of three corpus decks, an encrypted one
// and one cut short.
bool ReportWindowShot(const QString& target)
{
    GuiWorld world;
    world.setup.backend = DefaultMergeBackend();
    TMainForm* form = world.MakeShown();
    if (form == nullptr)
        return false;
    const fs::path folder = world.homeFolder() / "Presentations";
    fs::create_directories(folder);
    QStringList files;
    for (const char* name : {"a4-size-notes-hyperlinks.pptx", "bad/encrypted-agile.pptx",
                             "hyperlinks-slide-jump-table.pptx", "mac-2-masters-picture-bg.pptx"}) {
        const fs::path copy = folder / fs::path(name).filename();
        fs::copy_file(fs::path(TAVISK_DECKS_DIR) / name, copy);
        files << QString::fromStdString(copy.string());
    }
    const fs::path cut = folder / "quarterly-review.pptx";
    fs::copy_file(fs::path(TAVISK_DECKS_DIR) / "charts-31-types-xlsx.pptx", cut);
    fs::resize_file(cut, fs::file_size(cut) / 3);
    files.insert(3, QString::fromStdString(cut.string()));
    MessageBoxes::SetNextFileNames(files);
    QTest::mouseClick(form->findChild<QToolButton*>(QStringLiteral("bsbtnaddfile")), Qt::LeftButton);
    // The encrypted deck's password box is answered with "Skip this file".
    PasswordBoxes passwords(form);
    passwords.replies = {{PasswordAnswer::Kind::SkipFile, QString()}};
    QTest::mouseClick(form->findChild<QToolButton*>(QStringLiteral("bsbtnconvert")), Qt::LeftButton);
    TReportWindow* report = form->ReportWindow();
    if (!report->isVisible())
        return false;
    report->move(form->frameGeometry().topLeft() + QPoint(40, 60));
    QTest::qWait(800);
    return Save(report, target + QStringLiteral("/report-window.png"));
}

// The main window with a dialog over it, `top` pixels below the window's top.
bool SaveDialogOver(QWidget* form, QWidget* dialog, int top, const QString& file)
{
    const QRect window = form->frameGeometry();
    dialog->move(window.x() + (window.width() - dialog->frameGeometry().width()) / 2, window.y() + top);
    QTest::qWait(300);
    const QRect both = window.united(dialog->frameGeometry());
    QApplication::processEvents();
    QPixmap picture = form->screen()->grabWindow(0, both.x(), both.y(), both.width(), both.height());
    // The virtual screen has no window manager to draw the dialog's frame.
    QPainter painter(&picture);
    painter.setPen(QColor(90, 90, 90));
    painter.drawRect(dialog->frameGeometry().translated(-both.topLeft()).adjusted(0, 0, -1, -1));
    painter.end();
    return picture.save(file);
}

// The merge options dialog with a base deck, title slides and a PDF copy
// chosen, raised above the main window so that its summary line shows.
bool SaveOptionsDialog(TMainForm* form, const fs::path& base, const QString& file)
{
    MergeChoices choices;
    choices.base = base.string();
    choices.dividers = true;
    choices.pdf = true;
    form->SetChoices(choices);
    bool ok = false;
    QTimer::singleShot(400, form, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        ok = SaveDialogOver(form, dialog, 40, file);
        dialog->reject();
    });
    form->btnmergeoptionsClick();
    form->SetChoices({});
    return ok;
}

// The box asking for the password of the second of three decks, after a wrong
// one, over the window whose merge waits for it.
bool PasswordDialogShot(const QString& target)
{
    GuiWorld world;
    world.setup.backend.runWorker = [](MergeContext& context) {
        JobState& job = context.job;
        for (std::size_t i = 0; i < job.sourcePaths.size() && job.abortRequested == 0; ++i) {
            const int row = std::stoi(job.sourceRows[i]);
            context.host.SetRowStatus(row, "Merging...");
            if (i == 1)
                context.host.AskPassword(row, job.sourcePaths[i], true);
            context.host.SetRowStatus(row, i == 1 ? "Error" : "Success");
        }
        job.workerRunning = 0;
    };
    TMainForm* form = world.MakeShown();
    if (form == nullptr)
        return false;
    QStringList files;
    for (const auto& [name, deck] : {std::pair{"Annual review.pptx", "a4-size-notes-hyperlinks.pptx"},
                                     std::pair{"Budget 2027 (confidential).pptx", "bad/encrypted-agile.pptx"},
                                     std::pair{"Roadmap.pptx", "hyperlinks-slide-jump-table.pptx"}}) {
        const fs::path copy = world.homeFolder() / "Presentations" / name;
        fs::create_directories(copy.parent_path());
        fs::copy_file(fs::path(TAVISK_DECKS_DIR) / deck, copy);
        files << Q(copy);
    }
    MessageBoxes::SetNextFileNames(files);
    QTest::mouseClick(form->findChild<QToolButton*>(QStringLiteral("bsbtnaddfile")), Qt::LeftButton);
    QTest::qWait(300);
    bool ok = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, form, [&] {
        auto* dialog = qobject_cast<PasswordDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog->property("pictured").toBool())
            return;
        dialog->setProperty("pictured", true);
        QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("edtpassword")), QStringLiteral("budget27"));
        ok = SaveDialogOver(form, dialog, 120, target + QStringLiteral("/password-dialog.png"));
        dialog->reject();
    });
    poll.start();
    QTest::mouseClick(form->findChild<QToolButton*>(QStringLiteral("bsbtnconvert")), Qt::LeftButton);
    return ok;
}

// The show view beside the list: a base deck and title slides, one deck
// split in two rows, another with slides left out, the pictures drawn.
bool ShowViewShot(const QString& target)
{
    GuiWorld world;
    world.setup.pictureRunner = std::make_shared<platform::SystemProcessRunner>();
    TMainForm* form = world.MakeShown();
    if (form == nullptr)
        return false;
    const fs::path folder = world.homeFolder() / "Presentations";
    fs::create_directories(folder);
    QStringList files;
    for (const char* name : {"pandoc-toc-slide-links.pptx", "show-basic.ppsx", "pandoc-toc-slide-links.pptx"}) {
        const fs::path copy = folder / name;
        if (!fs::exists(copy))
            fs::copy_file(fs::path(TAVISK_DECKS_DIR) / name, copy);
        files << Q(copy);
    }
    // The second row of the same file comes from the view's own split.
    files.removeLast();
    MessageBoxes::SetNextFileNames(files);
    QTest::mouseClick(form->findChild<QToolButton*>(QStringLiteral("bsbtnaddfile")), Qt::LeftButton);
    const fs::path base = world.homeFolder() / "Templates" / "Company design.potx";
    fs::create_directories(base.parent_path());
    fs::copy_file(fs::path(TAVISK_DECKS_DIR) / "template-picture-bg.potx", base);
    MergeChoices choices;
    choices.base = base.string();
    choices.dividers = true;
    form->SetChoices(choices);
    form->findChild<QAction*>(QStringLiteral("MenuShowView"))->trigger();
    form->resize(1260, 790);
    ShowView* view = form->ShowPanel();
    SlidePictures* pictures = form->Pictures();
    const auto counted = [&] {
        for (const QString& file : files) {
            if (!form->Slides()->Count(file))
                return false;
        }
        return view->Model()->ResultCount() > 0;
    };
    if (!QTest::qWaitFor(counted, 60000))
        return false;
    // Slides 4-5 of the first deck after the second deck, slide 2 left out.
    form->SetRowSlides(0, SlideSelection::Parse("1-3"));
    form->CopyRowTo(0, SlideSelection::Parse("4-5"), 2);
    form->SetRowSlides(1, SlideSelection::Parse("1,3"));
    QTest::qWait(200);
    const QStringList decks = QStringList(files) << Q(base);
    const auto drawn = [&] {
        for (const QString& deck : decks) {
            if (!pictures->Complete(deck) && pictures->Problem(deck).isEmpty())
                return false;
        }
        return true;
    };
    if (!QTest::qWaitFor(drawn, 300000))
        qWarning("show view: not every picture was drawn within five minutes");
    form->MergeList()->clearSelection();
    form->MergeList()->topLevelItem(1)->setSelected(true);
    if (auto* splitter = form->findChild<QSplitter*>(QStringLiteral("ListSplitter")))
        splitter->setSizes({440, splitter->width() - 440});
    QTest::qWait(100);
    view->ScrollToGroup(1);
    QTest::qWait(300);
    return Save(form, target + QStringLiteral("/show-view.png"));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    ApplyAppearance();
    // "--main-window FILE" takes only the first picture, into FILE (the
    // Windows build's picture, where LibreOffice is not there for the rest).
    const QStringList arguments = QApplication::arguments();
    const bool mainWindowOnly = arguments.size() > 2 && arguments.at(1) == QLatin1String("--main-window");
    // "--show-view FOLDER" takes only the show view's picture.
    if (arguments.size() > 2 && arguments.at(1) == QLatin1String("--show-view"))
        return ShowViewShot(arguments.at(2)) ? 0 : 2;
    // "--password-dialog FOLDER" takes only the password box's picture.
    if (arguments.size() > 2 && arguments.at(1) == QLatin1String("--password-dialog"))
        return PasswordDialogShot(arguments.at(2)) ? 0 : 2;
    const QString target = arguments.size() > 1 && !mainWindowOnly ? arguments.at(1) : QDir::currentPath();

    GuiWorld world;
    ScriptedWorker worker;
    world.setup.backend.runWorker = [&](MergeContext& context) { worker.Run(context); };
    // Slide pictures are drawn in the background once rows are there.
    if (!mainWindowOnly)
        world.setup.pictureRunner = std::make_shared<platform::SystemProcessRunner>();
    TMainForm* form = world.MakeShown();
    if (form == nullptr)
        return 1;
    QTest::qWait(300);

    QStringList files;
    for (const char* name : {"a4-size-notes-hyperlinks.pptx", "backgrounds-gradient-texture-picture.pptx",
                             "charts-31-types-xlsx.pptx", "legacy-sample-notes.ppt",
                             "custshow-vba-audio-actions.pptm", "mac-2-masters-picture-bg.pptx"})
    {
        // Copies, so the pictures show an ordinary folder of presentations.
        const fs::path copy = world.homeFolder() / "Presentations" / name;
        fs::create_directories(copy.parent_path());
        fs::copy_file(fs::path(TAVISK_DECKS_DIR) / name, copy);
        files << Q(copy);
    }
    MessageBoxes::SetNextFileNames(files);
    QTest::mouseClick(form->findChild<QToolButton*>(QStringLiteral("bsbtnaddfile")), Qt::LeftButton);
    form->MergeList()->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
    form->MergeList()->topLevelItem(1)->setSelected(true);
    QTest::qWait(200);
    if (mainWindowOnly)
        return Save(form, arguments.at(2)) ? 0 : 2;
    bool ok = Save(form, target + QStringLiteral("/main-window.png"));

    const fs::path base = world.homeFolder() / "Templates" / "Company design.potx";
    fs::create_directories(base.parent_path());
    fs::copy_file(fs::path(TAVISK_DECKS_DIR) / "a4-size-notes-hyperlinks.pptx", base);
    ok = SaveOptionsDialog(form, base, target + QStringLiteral("/merge-options.png")) && ok;

    // The About window, closed by a click on its background.
    QTimer::singleShot(400, form, [&] {
        QWidget* about = QApplication::activeModalWidget();
        if (about == nullptr) {
            ok = false;
            return;
        }
        ok = Save(about, target + QStringLiteral("/about.png")) && ok;
        QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(5, 5));
    });
    form->MenuAboutClick();

    // Two files done, the third one being merged.
    QTimer poll;
    poll.setInterval(20);
    bool taken = false;
    QObject::connect(&poll, &QTimer::timeout, form, [&] {
        if (worker.started.load() < 3) {
            worker.released = worker.started.load() - 1 < 2 ? worker.started.load() : 2;
            return;
        }
        if (taken)
            return;
        taken = true;
        form->MergeList()->clearSelection();
        QTest::qWait(800);
        ok = Save(form, target + QStringLiteral("/merging.png")) && ok;
        worker.released = 100;
    });
    poll.start();
    QTest::mouseClick(form->findChild<QToolButton*>(QStringLiteral("bsbtnconvert")), Qt::LeftButton);
    poll.stop();

    // The slide picker with the pictures of a deck, two slides left out.
    form->MergeList()->clearSelection();
    form->MergeList()->topLevelItem(2)->setSelected(true);
    form->MergeList()->setCurrentItem(form->MergeList()->topLevelItem(2), 0, QItemSelectionModel::NoUpdate);
    bool pictured = false;
    const QString pictureDeck = form->MergeList()->topLevelItem(2)->text(1);
    QTimer::singleShot(0, form, [&] {
        auto* picker = qobject_cast<SlidePicker*>(QApplication::activeModalWidget());
        if (picker == nullptr)
            return;
        SlidePictures* pictures = form->Pictures();
        const auto shoot = [&, picker] {
            auto* grid = picker->findChild<QListWidget*>(QStringLiteral("SlideGrid"));
            for (const int slide : {3, 6})
                grid->item(slide - 1)->setCheckState(Qt::Unchecked);
            QTest::qWait(300);
            pictured = Save(picker, target + QStringLiteral("/slide-picker.png"));
            picker->reject();
        };
        // Drawn in the background while the window was pictured, or drawn now.
        if (pictures->Complete(pictureDeck)) {
            shoot();
            return;
        }
        if (!pictures->Problem(pictureDeck).isEmpty()) {
            picker->reject();
            return;
        }
        QObject::connect(pictures, &SlidePictures::Finished, picker, [&, shoot](const QString& deck) {
            if (deck == pictureDeck)
                shoot();
        });
        QObject::connect(pictures, &SlidePictures::Failed, picker, [&, picker](const QString& deck) {
            if (deck == pictureDeck)
                picker->reject();
        });
    });
    form->Slides()->ChooseSlides();
    ok = pictured && ok;

    // The same window in German, chosen from the Options menu, after the job.
    form->resize(form->minimumSize());
    for (QAction* entry : form->findChild<QMenu*>(QStringLiteral("MenuLang"))->actions()) {
        if (entry->text() == QStringLiteral("Deutsch"))
            entry->trigger();
    }
    QTest::qWait(500);
    ok = Save(form, target + QStringLiteral("/german-window.png")) && ok;

    // A long job in an enlarged window: forty presentations, the twelfth being merged.
    for (QAction* entry : form->findChild<QMenu*>(QStringLiteral("MenuLang"))->actions()) {
        if (entry->text() == QStringLiteral("English"))
            entry->trigger();
    }
    form->bsbtnremoveallClick();
    QStringList pile;
    std::vector<fs::path> decks;
    for (const auto& entry : fs::directory_iterator(fs::path(TAVISK_DECKS_DIR))) {
        if (entry.path().extension() == ".pptx")
            decks.push_back(entry.path());
    }
    std::sort(decks.begin(), decks.end());
    for (int i = 0; i < 40 && !decks.empty(); ++i) {
        const fs::path& deck = decks[static_cast<std::size_t>(i) % decks.size()];
        const fs::path copy = world.homeFolder() / "Pile" / QStringLiteral("%1-%2").arg(i + 1, 2, 10, QLatin1Char('0'))
                                                              .arg(QString::fromStdString(deck.filename().string()))
                                                              .toStdString();
        fs::create_directories(copy.parent_path());
        fs::copy_file(deck, copy, fs::copy_options::overwrite_existing);
        pile << QString::fromStdString(copy.string());
    }
    MessageBoxes::SetNextFileNames(pile);
    QTest::mouseClick(form->findChild<QToolButton*>(QStringLiteral("bsbtnaddfile")), Qt::LeftButton);
    form->resize(1000, 700);
    QTest::qWait(800);
    worker.started = 0;
    worker.released = 0;
    bool longShot = false;
    QTimer longPoll;
    longPoll.setInterval(20);
    QObject::connect(&longPoll, &QTimer::timeout, form, [&] {
        if (worker.started.load() < 12) {
            worker.released = std::min(worker.started.load(), 11);
            return;
        }
        if (longShot)
            return;
        longShot = true;
        QTest::qWait(1500);
        ok = Save(form, target + QStringLiteral("/merging-resized.png")) && ok;
        worker.released = 100;
    });
    longPoll.start();
    QTest::mouseClick(form->findChild<QToolButton*>(QStringLiteral("bsbtnconvert")), Qt::LeftButton);
    ok = longShot && ok;
    ok = ReportWindowShot(target) && ok;
    ok = ShowViewShot(target) && ok;
    ok = PasswordDialogShot(target) && ok;
    return ok ? 0 : 2;
}
