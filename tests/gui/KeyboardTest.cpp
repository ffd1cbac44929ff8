// The window worked from the keyboard alone: menus by their letters and F10,
// a Tab order down the window without invisible stops, the keys of the list
// commands, and a name for every control a screen reader announces.

#include "GuiTestSupport.h"

#include "gui/SlidesColumn.h"
#include "gui/dialogs/FileChoosers.h"
#include "gui/dialogs/PasswordDialog.h"
#include "gui/dialogs/ReportWindow.h"
#include "gui/dialogs/SlidePicker.h"
#include "gui/dialogs/UnitAbout.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QImage>
#include <QTreeWidget>
#include <QtTest>

#include <cstdlib>

using namespace tavisk;
using namespace tavisk::test;
namespace fs = std::filesystem;

namespace {

// The focusable controls of a window with neither a name of their own for
// screen readers nor a label naming them.
QStringList Unnamed(QWidget* window)
{
    // A QLabel with a buddy set gives that buddy its spoken name. Each buddy found here therefore
    // counts as named and is skipped below. A label without a buddy names nothing.
    QSet<const QWidget*> labelled;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy() != nullptr)
            labelled.insert(label->buddy());
    }
    QStringList unnamed;
    // findChildren searches the whole tree, so controls inside group boxes and other containers
    // are checked too. The window itself is not among the results.
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        // Three kinds of control are passed over: those that never take focus, those hidden
        // relative to this window, and those a label names. Because isVisibleTo asks about the
        // window, the children of a window that is not shown still count.
        if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(window) || labelled.contains(widget))
            continue;
        // A combo box's own list and a line edit's clear button belong to them.
        if (widget->parentWidget() != nullptr && widget->parentWidget()->inherits("QComboBox"))
            continue;
        // A name made only of spaces counts as none. Each entry reads window name, slash, control
        // name, space, class name, so a failure points at the exact control.
        if (widget->accessibleName().trimmed().isEmpty())
            unnamed << window->objectName() + QLatin1Char('/') + widget->objectName() + QLatin1Char(' ')
                           + QString::fromLatin1(widget->metaObject()->className());
    }
    return unnamed;
}

} // namespace

// Each test function builds its own GuiWorld, so no window or setting carries over from one test
// to the next.
class KeyboardTest : public QObject {
    Q_OBJECT

private:
    // Key clicks reach shortcuts and menu mnemonics only in the active window, so the tests that
    // type start from here. qFatal is used because QVERIFY cannot return a pointer, and it ends
    // the whole run.
    TMainForm* ActiveForm(GuiWorld& world)
    {
        TMainForm* form = world.MakeShown();
        QApplication::setActiveWindow(form);
        if (!QTest::qWaitForWindowActive(form))
            qFatal("the window did not become active");
        return form;
    }

private slots:
    // QtTest calls init before every test function, so a file set through FileChoosers by one test
    // cannot answer a chooser in the next.
    void init() { FileChoosers::ResetHooks(); }

    // Starting on the list, ten Tab presses must visit nine stops and wrap round to the list. The
    // name of any focused control that is not visible becomes the failure message.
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
            // The key goes to whichever widget holds focus now, as a real key press would.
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
            // Focus returns to the list each round, since closing a menu does not promise where
            // focus lands.
            form->MergeList()->setFocus();
            // QTest::keyClick takes the key and its modifiers apart, so the combination is split.
            QTest::keyClick(form->MergeList(), c.key.key(), c.key.keyboardModifiers());
            // QTRY waits because a menu opened from the keyboard may pop up only after pending
            // events run.
            QTRY_VERIFY2(QApplication::activePopupWidget() == file, c.what);
            file->close();
            // The next case must start with no pop-up open, or its key would go to the menu
            // instead.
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
        // The shortcut an action carries is what its menu entry shows beside its text.
        for (const auto& k : keys)
            QCOMPARE(Child<QAction>(form, k.action)->shortcut(), k.key);

        // Add folder, from the list.
        const fs::path folder = world.root() / "talks";
        const QString a = Q(world.WriteFile("talks/a.pptx"));
        const QString b = Q(world.WriteFile("talks/b.pptx"));
        // This is the folder the add-folder dialog returns, set before the key that opens it.
        MessageBoxes::SetNextFolder(Q(folder));
        QTreeWidget* list = form->MergeList();
        list->setFocus();
        // Ctrl+Shift+O pressed on the list must add both decks of the folder, a before b.
        QTest::keyClick(list, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(ListPaths(list), (QStringList{a, b}));

        // Move down and up.
        SelectRows(list, {0});
        // Row 0 is made current as well as selected, so the move keys find it whichever of the two
        // they use.
        list->setCurrentItem(list->topLevelItem(0), 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Ctrl+Down turns a,b into b,a. Ctrl+Up can bring back a,b only if the moved row a is
        // still the one acted on at row 1.
        QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(ListPaths(list), (QStringList{b, a}));
        QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(ListPaths(list), (QStringList{a, b}));

        // Save the list, empty it, open it again.
        const fs::path job = world.root() / "job.json";
        FileChoosers::SetNextSaveFile(Q(job));
        // Ctrl+S saves through the save chooser, which was set to answer job.json.
        QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(fs::exists(job));
        // Unchecking row 0 before reloading means the true, true read back can only come from the
        // saved file.
        list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        FileChoosers::SetNextOpenFile(Q(job));
        QTest::keyClick(list, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(ListChecked(list), (std::vector<bool>{true, true}));
    }

    // The row the keys work on is framed while the list has the focus, in a
    // colour a selected row does not have.
    void currentRowIsFramed()
    {
        GuiWorld world;
        TMainForm* form = ActiveForm(world);
        AddFiles(form, {Q(world.WriteFile("s/a.pptx")), Q(world.WriteFile("s/b.pptx"))});
        QTreeWidget* list = form->MergeList();
        list->setFocus();
        // NoUpdate makes row 1 current without selecting it. Any frame found is then the
        // current-row frame, not a selection highlight.
        list->setCurrentItem(list->topLevelItem(1), 0, QItemSelectionModel::NoUpdate);
        QTRY_VERIFY(list->hasFocus());
        const QImage picture = list->viewport()->grab().toImage();
        // darker(140) divides the colour's value by 1.4: a highlight of value 210 gives a frame of
        // value 150.
        const QColor frame = list->palette().color(QPalette::Active, QPalette::Highlight).darker(140);
        const QRect row = list->visualItemRect(list->topLevelItem(1));
        const QRect other = list->visualItemRect(list->topLevelItem(0));
        // The lambda looks down the middle column of the row's top four pixel rows. It succeeds on
        // a pixel within 2 of the frame colour in every channel.
        const auto framed = [&](const QRect& rect) {
            const int x = rect.center().x();
            for (int y = rect.top(); y <= rect.top() + 3; ++y) {
                // Within the rounding of the picture's 8-bit channels.
                const QColor seen = picture.pixelColor(x, y);
                if (std::abs(seen.red() - frame.red()) <= 2 && std::abs(seen.green() - frame.green()) <= 2
                    && std::abs(seen.blue() - frame.blue()) <= 2)
                    return true;
            }
            return false;
        };
        QVERIFY(framed(row));
        // Row 0 is not current, so no frame pixel may show on it.
        QVERIFY(!framed(other));
    }

    void everyFocusableControlHasAName()
    {
        // Each language gets its own world and window, so the names are checked as each language
        // leaves them.
        for (const char* language : {"English", "Deutsch"}) {
            GuiWorld world;
            TMainForm* form = world.MakeShown();
            // The language is set by triggering the menu entry whose text is the language's name.
            for (QAction* entry : Child<QMenu>(form, "MenuLang")->actions()) {
                if (entry->text() == QLatin1String(language))
                    entry->trigger();
            }
            AddFiles(form, {Deck("show-basic.ppsx")});
            QStringList unnamed = Unnamed(form);

            // The merge options dialog is modal, so the click below blocks. This single shot fires
            // inside the dialog's event loop, checks the dialog, then rejects it so the click can
            // return.
            QTimer::singleShot(0, form, [&] {
                auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                QVERIFY(dialog != nullptr);
                // chkprotect is ticked first so that any controls it shows are counted too.
                Child<QCheckBox>(dialog, "chkprotect")->setChecked(true);
                unnamed << Unnamed(dialog);
                dialog->reject();
            });
            QTest::mouseClick(Child<QPushButton>(form, "btnmergeoptions"), Qt::LeftButton);

            // The report window is filled with an empty MergeReport, checked while shown, then
            // hidden again.
            form->ReportWindow()->Fill(MergeReport{});
            form->ReportWindow()->show();
            unnamed << Unnamed(form->ReportWindow());
            form->ReportWindow()->hide();

            // The picker is made for slide 0 and deleted by this test once checked.
            SlidePicker* picker = form->Slides()->MakePicker(0);
            QVERIFY(picker != nullptr);
            unnamed << Unnamed(picker);
            delete picker;

            unnamed << Unnamed(form->AboutForm());
            // The password dialog is built on the stack and never shown. Its texts come from the
            // PasswordForm section through the form's LanguageText.
            PasswordDialog password(form, Deck("show-basic.ppsx"), true,
                                    [form](const char* key) { return form->LanguageText("PasswordForm", key); });
            unnamed << Unnamed(&password);
            // The failure message names the language, then lists each unnamed control on a line of
            // its own.
            QVERIFY2(unnamed.isEmpty(), qPrintable(QString::fromLatin1(language) + QLatin1Char('\n')
                                                   + unnamed.join(QLatin1Char('\n'))));
        }
    }
};

QTEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
