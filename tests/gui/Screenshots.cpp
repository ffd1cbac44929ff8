// Takes the pictures of the window shown in the README: the idle window with
// a filled list, the merge options dialog over it, and the window during a
// merge at its start size and enlarged.
// Run under xvfb-run by scripts/screenshots.sh; the pictures go to the folder
// given as argument.

#include "GuiTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace tavisk;
using namespace tavisk::test;
namespace fs = std::filesystem;

namespace {

bool Save(QWidget* window, const QString& file)
{
    QApplication::processEvents();
    const QPixmap picture = window->screen()->grabWindow(0, window->frameGeometry().x(), window->frameGeometry().y(),
                                                         window->frameGeometry().width(),
                                                         window->frameGeometry().height());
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
        const QRect window = form->frameGeometry();
        dialog->move(window.x() + (window.width() - dialog->frameGeometry().width()) / 2, window.y() + 40);
        QTest::qWait(300);
        const QRect both = window.united(dialog->frameGeometry());
        QApplication::processEvents();
        QPixmap picture = form->screen()->grabWindow(0, both.x(), both.y(), both.width(), both.height());
        // The virtual screen has no window manager to draw the dialog's frame.
        QPainter painter(&picture);
        painter.setPen(QColor(90, 90, 90));
        painter.drawRect(dialog->frameGeometry().translated(-both.topLeft()).adjusted(0, 0, -1, -1));
        painter.end();
        ok = picture.save(file);
        dialog->reject();
    });
    form->btnmergeoptionsClick();
    form->SetChoices({});
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    ApplyAppearance();
    const QString target = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();

    GuiWorld world;
    ScriptedWorker worker;
    world.setup.backend.runWorker = [&](MergeContext& context) { worker.Run(context); };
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
        files << QString::fromStdString(copy.string());
    }
    MessageBoxes::SetNextFileNames(files);
    QTest::mouseClick(form->findChild<QToolButton*>(QStringLiteral("bsbtnaddfile")), Qt::LeftButton);
    form->MergeList()->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
    form->MergeList()->topLevelItem(1)->setSelected(true);
    QTest::qWait(200);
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
        // The same moment in an enlarged window.
        form->resize(960, 640);
        QTest::qWait(800);
        ok = Save(form, target + QStringLiteral("/merging-resized.png")) && ok;
        worker.released = 100;
    });
    poll.start();
    QTest::mouseClick(form->findChild<QToolButton*>(QStringLiteral("bsbtnconvert")), Qt::LeftButton);
    return ok ? 0 : 2;
}
