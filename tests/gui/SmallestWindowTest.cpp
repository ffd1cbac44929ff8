// The main window at its smallest size, in English and in German, with and
// without the show view, idle, with merge options chosen, while a job runs
// and after it: every visible control lies inside its parent, no two sibling
// controls overlap, and no text is cut off (an elided text has a tooltip
// that reads in full).

#include "GuiTestSupport.h"

#include "gui/ShowView.h"
#include "gui/SlidesColumn.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QtTest>

using namespace tavisk;
using namespace tavisk::test;
namespace fs = std::filesystem;

namespace {

QString Name(const QWidget* widget)
{
    const QString type = QString::fromLatin1(widget->metaObject()->className());
    return widget->objectName().isEmpty() ? type : widget->objectName() + QLatin1Char('(') + type + QLatin1Char(')');
}

QString Box(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The width a control's own text needs, and the width it has for it; {0, 0}
// for a control without text or one that elides or scrolls its text itself.
std::pair<int, int> TextRoom(const QWidget* widget)
{
    const QFontMetrics metrics = widget->fontMetrics();
    const auto plain = [](QString text) { return text.remove(QLatin1Char('&')); };
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText || !label->pixmap().isNull())
            return {0, 0};
        return {label->sizeHint().width(), label->width()};
    }
    if (const auto* box = qobject_cast<const QCheckBox*>(widget))
        return {box->sizeHint().width(), box->width()};
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        if (button->text().isEmpty())
            return {0, 0};
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        return {metrics.horizontalAdvance(plain(button->text())), contents.width()};
    }
    if (const auto* button = qobject_cast<const QToolButton*>(widget)) {
        if (button->text().isEmpty() || button->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return {0, 0};
        return {metrics.horizontalAdvance(plain(button->text())), button->width()};
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        if (group->title().isEmpty())
            return {0, 0};
        return {metrics.horizontalAdvance(plain(group->title())) + 16, group->width()};
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.frame = combo->hasFrame();
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        return {metrics.horizontalAdvance(combo->currentText()), field.width()};
    }
    return {0, 0};
}

bool ElidedWithTip(const QWidget* widget)
{
    const auto* label = qobject_cast<const QLabel*>(widget);
    if (label == nullptr || !label->text().endsWith(QChar(0x2026)))
        return false;
    const QString shown = label->text().chopped(1);
    return !label->toolTip().isEmpty() && label->toolTip().startsWith(shown) && label->toolTip() != label->text();
}

// Whether children of `parent` are the scrolled contents of a scroll area,
// which may reach past what is shown of them.
bool ScrolledContents(const QWidget* parent)
{
    const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
    return area != nullptr && area->viewport() == parent;
}

// What is wrong with the layout of the controls inside `parent`, down to the last control.
void Faults(const QWidget* parent, QStringList& faults)
{
    QList<const QWidget*> shown;
    for (const QObject* object : parent->children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        if (child != nullptr && !child->isWindow() && child->isVisible())
            shown << child;
    }
    for (int i = 0; i < shown.size(); ++i) {
        const QWidget* child = shown[i];
        if (!parent->rect().contains(child->geometry()) && !ScrolledContents(parent))
            faults << QStringLiteral("%1 at %2 reaches out of %3 (%4)")
                          .arg(Name(child), Box(child->geometry()), Name(parent), Box(parent->rect()));
        for (int j = i + 1; j < shown.size(); ++j) {
            const QWidget* other = shown[j];
            // None of the window's controls is meant to lie over another.
            if (child->geometry().intersects(other->geometry()))
                faults << QStringLiteral("%1 at %2 overlaps %3 at %4 in %5")
                              .arg(Name(child), Box(child->geometry()), Name(other), Box(other->geometry()), Name(parent));
        }
        if (const auto [needed, room] = TextRoom(child); needed > room && !ElidedWithTip(child))
            faults << QStringLiteral("%1 cuts its text \"%2\" (%3 of %4 pixels shown)")
                          .arg(Name(child), child->property("text").toString(), QString::number(room),
                               QString::number(needed));
        Faults(child, faults);
    }
}

QStringList Faults(const QWidget* window, const QString& when)
{
    QApplication::processEvents();
    QStringList faults;
    Faults(window, faults);
    for (QString& fault : faults)
        fault.prepend(when + QStringLiteral(": "));
    return faults;
}

// Chooses the language from the Options menu; false when the menu has no such entry.
bool ChooseLanguage(TMainForm* form, const QString& name)
{
    QAction* chosen = nullptr;
    for (QAction* entry : Child<QMenu>(form, "MenuLang")->actions()) {
        if (entry->text() == name)
            chosen = entry;
    }
    if (chosen == nullptr)
        return false;
    chosen->trigger();
    // A combo box that fits itself to its entries does so from a short timer
    // of its own once they change; by the end of the wait it has run, however
    // late the wait is woken.
    QTest::qWait(100);
    return chosen->isChecked();
}

} // namespace

class SmallestWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The program's own look: its style and style sheet decide the controls' sizes.
    void initTestCase() { ApplyAppearance(); }
    void cleanupTestCase() { qApp->setStyleSheet(QString()); }

    void everyControlFits_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("showView");
        QTest::newRow("English") << "English" << false;
        QTest::newRow("German") << "Deutsch" << false;
        QTest::newRow("English with the show view") << "English" << true;
        QTest::newRow("German with the show view") << "Deutsch" << true;
    }

    void everyControlFits()
    {
        QFETCH(QString, language);
        QFETCH(bool, showView);
        GuiWorld world;
        ScriptedWorker worker;
        world.setup.backend.runWorker = [&](MergeContext& context) { worker.Run(context); };
        TMainForm* form = world.MakeShown();
        QVERIFY(ChooseLanguage(form, language));
        // The first deck's long name is shown in the status bar while it is merged.
        const fs::path first = world.homeFolder() / "Quarterly review of the northern region sales figures.pptx";
        fs::copy_file(P(Deck("a4-size-notes-hyperlinks.pptx")), first);
        AddFiles(form, {Q(first), Deck("show-basic.ppsx"), Deck("legacy-sample-notes.ppt")});
        QTRY_VERIFY(form->Slides()->Count(Deck("show-basic.ppsx")).has_value());
        if (showView)
            Child<QAction>(form, "MenuShowView")->trigger();
        form->resize(form->minimumSize());
        QCOMPARE(form->size(), QSize(580, 460));
        QCOMPARE(form->ShowPanel()->isVisible(), showView);

        QStringList faults = Faults(form, QStringLiteral("idle"));
        // The protection alone gives the formatting group its summary row.
        form->SetOutputPassword("smallest");
        QVERIFY(Child<QLabel>(form, "Labmergeoptions")->isVisible());
        faults << Faults(form, QStringLiteral("protected"));
        // A second row in the formatting group: the chosen options' summary.
        form->SetChoices({.base = "", .slideSize = "16:9", .sections = "none", .dividers = true, .pdf = true,
                          .openFolder = false});
        faults << Faults(form, QStringLiteral("options chosen"));

        const bool sawRunning = WhileFirstSourceRuns(form, worker, [&] { Merge(form); }, [&] {
            faults << Faults(form, QStringLiteral("merging"));
            worker.released = 100;
        });
        QVERIFY(sawRunning);
        QVERIFY(Child<QWidget>(form, "JobProgressBar")->isVisible());
        faults << Faults(form, QStringLiteral("after the job"));
        // The job's summary in the status bar, said again in the other language.
        QVERIFY(ChooseLanguage(form, language == QLatin1String("English") ? QStringLiteral("Deutsch")
                                                                           : QStringLiteral("English")));
        faults << Faults(form, QStringLiteral("after the job, language changed"));
        for (const QString& fault : faults)
            qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), "controls reach out of their parents, overlap or cut their texts (listed above)");
    }
};

QTEST_MAIN(SmallestWindowTest)
#include "SmallestWindowTest.moc"
