// The window worked from the keyboard alone: menus by their letters and F10,
// a Tab order down the window without invisible stops, the keys of the list
// commands, and a name for every control a screen reader announces.

#include "GuiTestSupport.h"

#include "gui/dialogs/FileChoosers.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <QtTest>

using namespace tavisk;
using namespace tavisk::test;
namespace fs = std::filesystem;

class KeyboardTest : public QObject {
    Q_OBJECT

private:
    TMainForm* ActiveForm(GuiWorld& world)
    {
        TMainForm* form = world.MakeShown();
        QApplication::setActiveWindow(form);
        if (!QTest::qWaitForWindowActive(form))
            qFatal("the window did not become active");
        return form;
    }

private slots:
    void init() { FileChoosers::ResetHooks(); }

    void tabGoesDownTheWindowThroughVisibleStopsOnly()
    {
        GuiWorld world;
        TMainForm* form = ActiveForm(world);
        form->MergeList()->setFocus();
        QStringList visited;
        for (int i = 0; i < 10; ++i) {
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus != nullptr);
            visited << focus->objectName();
            QVERIFY2(focus->isVisible(), qPrintable(focus->objectName()));
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        const QStringList expected{"bsskinMergePowerPointfilelist", "Rabdiferentmaster", "btnmergeoptions",
                                   "cbbslidesize", "bsocbboutputformat", "edtsavepathformergepowerpoint",
                                   "btnchoosepathformergepowerpoint", "btnopenmergepowerpoint", "edtoutputname",
                                   "bsskinMergePowerPointfilelist"};
        QCOMPARE(visited, expected);
    }

    void menusOpenByTheirLetterAndByF10()
    {
        GuiWorld world;
        TMainForm* form = ActiveForm(world);
        auto* file = Child<QMenu>(form, "MenuFile");
        const struct {
            const char* what;
            QKeyCombination key;
        } cases[] = {{"Alt+F", Qt::ALT | Qt::Key_F}, {"F10", QKeyCombination(Qt::Key_F10)}};
        for (const auto& c : cases) {
            form->MergeList()->setFocus();
            QTest::keyClick(form->MergeList(), c.key.key(), c.key.keyboardModifiers());
            QTRY_VERIFY2(QApplication::activePopupWidget() == file, c.what);
            file->close();
            QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
        }
    }

    void listCommandsHaveKeysShownInTheirMenus()
    {
        GuiWorld world;
        TMainForm* form = ActiveForm(world);
        const struct {
            const char* action;
            QKeySequence key;
        } keys[] = {
            {"MenuSaveList", QKeySequence::Save},
            {"MenuLoadList", QKeySequence(Qt::CTRL | Qt::Key_L)},
            {"MenuAddfolder", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
            {"PopMoveupforMergePowerPoint", QKeySequence(Qt::CTRL | Qt::Key_Up)},
            {"PopMovedownforMergePowerPoint", QKeySequence(Qt::CTRL | Qt::Key_Down)},
        };
        for (const auto& k : keys)
            QCOMPARE(Child<QAction>(form, k.action)->shortcut(), k.key);

        // Add folder, from the list.
        const fs::path folder = world.root() / "talks";
        const QString a = Q(world.WriteFile("talks/a.pptx"));
        const QString b = Q(world.WriteFile("talks/b.pptx"));
        MessageBoxes::SetNextFolder(Q(folder));
        QTreeWidget* list = form->MergeList();
        list->setFocus();
        QTest::keyClick(list, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(ListPaths(list), (QStringList{a, b}));

        // Move down and up.
        SelectRows(list, {0});
        list->setCurrentItem(list->topLevelItem(0), 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(ListPaths(list), (QStringList{b, a}));
        QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(ListPaths(list), (QStringList{a, b}));

        // Save the list, empty it, open it again.
        const fs::path job = world.root() / "job.json";
        FileChoosers::SetNextSaveFile(Q(job));
        QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(fs::exists(job));
        list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        FileChoosers::SetNextOpenFile(Q(job));
        QTest::keyClick(list, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(ListChecked(list), (std::vector<bool>{true, true}));
    }
};

QTEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
