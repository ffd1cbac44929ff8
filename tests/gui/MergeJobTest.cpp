// Real merges from the window: the real engine and backend, real corpus decks.

#include "GuiTestSupport.h"

#include <QAction>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>

using namespace tavisk;
using namespace tavisk::test;
namespace fs = std::filesystem;

namespace {

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

QString Corpus(const char* name) { return Q(fs::path(TAVISK_CORPUS_DIR) / name); }

void UseRealEngine(GuiWorld& world)
{
    world.setup.backend = DefaultMergeBackend();
}

void AddFiles(TMainForm* form, const QStringList& files)
{
    MessageBoxes::SetNextFileNames(files);
    QTest::mouseClick(form->findChild<QToolButton*>(QStringLiteral("bsbtnaddfile")), Qt::LeftButton);
}

void Merge(TMainForm* form)
{
    QTest::mouseClick(form->findChild<QToolButton*>(QStringLiteral("bsbtnconvert")), Qt::LeftButton);
}

} // namespace

class MergeJobTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (!HaveRealEngine())
            QSKIP("this build has no merge engine yet");
    }

    void mergesCorpusDecksTwiceWithoutOverwriting()
    {
        GuiWorld world;
        UseRealEngine(world);
        TMainForm* form = world.MakeShown();
        AddFiles(form, {Corpus("a4-size-notes-hyperlinks.pptx"), Corpus("hyperlinks-slide-jump-table.pptx")});

        Merge(form);
        const fs::path first = world.homeFolder() / "Output" / "Combined.pptx";
        QVERIFY(fs::is_regular_file(first));
        QVERIFY(fs::file_size(first) > 0);
        QCOMPARE(ListStatuses(form->MergeList()), (QStringList{"Success", "Success"}));
        QCOMPARE(world.boxes.back().text,
                 QStringLiteral("The presentations have been merged. The merged presentation is in the output folder."));

        Merge(form);
        QVERIFY(fs::is_regular_file(world.homeFolder() / "Output" / "Combined1.pptx"));
        QCOMPARE(world.shellTargets.back(), Q(world.homeFolder() / "Output"));
        QCOMPARE(form->findChild<QToolButton*>(QStringLiteral("bsbtnconvert"))->text(), QStringLiteral("Merge"));
    }

    void stopDuringThreeFilesLeavesTheEmptyPresentation()
    {
        GuiWorld world;
        UseRealEngine(world);
        TMainForm* form = world.MakeShown();
        AddFiles(form, {Corpus("charts-31-types-xlsx.pptx"), Corpus("masters-9-charts-bgpicture.pptx"),
                        Corpus("mac-2-masters-picture-bg.pptx")});
        bool stopped = false;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, form, [&] {
            if (stopped || ListStatuses(form->MergeList()).at(0) != QLatin1String("Merging..."))
                return;
            stopped = true;
            form->findChild<QAction*>(QStringLiteral("MenuStop"))->trigger();
        });
        poll.start();
        Merge(form);
        poll.stop();
        QVERIFY(stopped);
        QCOMPARE(ListStatuses(form->MergeList()), (QStringList{"Success", "--", "--"}));
        QCOMPARE(world.boxes.back().text, QStringLiteral("Merging was stopped. The merged slides have not been saved."));
        const fs::path output = world.homeFolder() / "Output" / "Combined.pptx";
        QVERIFY(fs::is_regular_file(output));
    }

    void confirmedCloseDuringAMergeSavesWhatWasMerged()
    {
        GuiWorld world;
        UseRealEngine(world);
        TMainForm* form = world.MakeShown();
        AddFiles(form, {Corpus("charts-31-types-xlsx.pptx"), Corpus("masters-9-charts-bgpicture.pptx")});
        bool closed = false;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, form, [&] {
            if (closed || ListStatuses(form->MergeList()).at(0) != QLatin1String("Merging..."))
                return;
            closed = true;
            form->close();
        });
        poll.start();
        Merge(form);
        poll.stop();
        QVERIFY(closed);
        QVERIFY(!form->isVisible());
        QCOMPARE(ListStatuses(form->MergeList()).at(1), QStringLiteral("--"));
        QVERIFY(fs::is_regular_file(world.homeFolder() / "Output" / "Combined.pptx"));
    }
};

QTEST_MAIN(MergeJobTest)
#include "MergeJobTest.moc"
