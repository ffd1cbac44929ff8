// Takes the pictures of the window shown in the README: the idle window with
// a filled list, and the window during a merge at its start size and enlarged.
// Run under xvfb-run by scripts/screenshots.sh; the pictures go to the folder
// given as argument.

#include "GuiTestSupport.h"

#include "gui/SlideThumbnails.h"
#include "gui/SlidesColumn.h"
#include "gui/dialogs/SlidePicker.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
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

    // The slide picker with the pictures of a deck, two slides left out.
    form->MergeList()->clearSelection();
    form->MergeList()->topLevelItem(2)->setSelected(true);
    form->MergeList()->setCurrentItem(form->MergeList()->topLevelItem(2), 0, QItemSelectionModel::NoUpdate);
    bool pictured = false;
    QTimer::singleShot(0, form, [&] {
        auto* picker = qobject_cast<SlidePicker*>(QApplication::activeModalWidget());
        auto* thumbnails = picker != nullptr ? picker->findChild<SlideThumbnails*>() : nullptr;
        if (thumbnails == nullptr) {
            if (picker != nullptr)
                picker->reject();
            return;
        }
        QObject::connect(thumbnails, &SlideThumbnails::Finished, picker, [&, picker] {
            auto* grid = picker->findChild<QListWidget*>(QStringLiteral("SlideGrid"));
            for (const int slide : {3, 6})
                grid->item(slide - 1)->setCheckState(Qt::Unchecked);
            QTest::qWait(300);
            pictured = Save(picker, target + QStringLiteral("/slide-picker.png"));
            picker->reject();
        });
        QObject::connect(thumbnails, &SlideThumbnails::Failed, picker, [picker] { picker->reject(); });
    });
    form->Slides()->ChooseSlides();
    ok = pictured && ok;
    return ok ? 0 : 2;
}
