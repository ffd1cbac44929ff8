// The window in German: every text a user sees on the main window and its
// dialogs comes from the German language file (or is one of the few texts
// that read the same in both languages), and Qt's own texts are German too.

#include "GuiTestSupport.h"

#include "gui/SlidesColumn.h"
#include "gui/dialogs/PasswordDialog.h"
#include "gui/dialogs/ReportWindow.h"
#include "gui/dialogs/SlidePicker.h"
#include "gui/dialogs/UnitAbout.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace tavisk;
using namespace tavisk::test;
namespace fs = std::filesystem;

namespace {

// The values of a language file, each as a pattern its %1 ... arguments may fill.
std::vector<QRegularExpression> ValuePatterns(const QString& file)
{
    QFile in(file);
    in.open(QIODevice::ReadOnly);
    std::vector<QRegularExpression> patterns;
    for (const QString& line : QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'))) {
        const int equals = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('[')) || equals <= 0)
            continue;
        // Mnemonics are not part of the text read.
        const QString value = line.mid(equals + 1).trimmed().remove(QLatin1Char('&'));
        // A value that is all argument says nothing of its language.
        if (QString(value).remove(QRegularExpression(QStringLiteral("%\\d"))).count(QRegularExpression(QStringLiteral("\\p{L}"))) < 2)
            continue;
        QStringList pieces;
        for (const QString& piece : value.split(QRegularExpression(QStringLiteral("%\\d"))))
            pieces << QRegularExpression::escape(piece);
        const QString pattern = pieces.join(QStringLiteral(".*"));
        patterns.emplace_back(QRegularExpression::anchoredPattern(pattern),
                              QRegularExpression::DotMatchesEverythingOption);
    }
    return patterns;
}

// Texts that read the same in both languages: names, numbers, sizes, addresses.
bool SameInBothLanguages(const QString& text)
{
    static const QStringList same{QStringLiteral("OK"), QStringLiteral("Status"), QStringLiteral("Information"),
                                  QStringLiteral("16:9"), QStringLiteral("4:3"), QStringLiteral("16:10"),
                                  QStringLiteral("A4"), QStringLiteral("English"), QStringLiteral("Deutsch"),
                                  QStringLiteral("Combined"), QStringLiteral("Quarvel Tavisk")};
    if (same.contains(text) || !text.contains(QRegularExpression(QStringLiteral("\\p{L}"))))
        return true;
    // A size in inches.
    if (text.contains(QRegularExpression(QStringLiteral("^[\\d.]+ \u00d7 [\\d.]+ in$"))))
        return true;
    // File names and paths, web and mail addresses, the version.
    return text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('@'))
           || text.contains(QRegularExpression(QStringLiteral("\\.(pptx|ppt|ppsx|pps|pptm|ppsm|potx)$")))
           || text.startsWith(QLatin1String("Version")) || text.startsWith(QLatin1String("Copyright"))
           || text.startsWith(QLatin1String("\u00a9"));
}

struct Shown {
    QString where;
    QString text;
};

void AddMenu(const QString& where, const QMenu* menu, std::vector<Shown>& texts)
{
    texts.push_back({where, menu->title()});
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        if (action->menu() != nullptr)
            AddMenu(where + QLatin1Char('/') + action->text(), action->menu(), texts);
        else
            texts.push_back({where + QLatin1Char('/') + action->objectName(), action->text()});
    }
}

// Every text of a window and of the visible controls in it.
std::vector<Shown> VisibleTexts(QWidget* window)
{
    std::vector<Shown> texts{{window->objectName() + QStringLiteral(" title"), window->windowTitle()}};
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(window) || qobject_cast<QMenu*>(widget) != nullptr)
            continue;
        const QString where = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                             : widget->objectName();
        texts.push_back({where + QStringLiteral(" tip"), widget->toolTip()});
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            texts.push_back({where, button->text()});
        else if (auto* label = qobject_cast<QLabel*>(widget))
            texts.push_back({where, label->text()});
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            texts.push_back({where, group->title()});
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            texts.push_back({where + QStringLiteral(" placeholder"), edit->placeholderText()});
        else if (auto* box = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < box->count(); ++i)
                texts.push_back({where + QStringLiteral(" entry"), box->itemText(i)});
        } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
            for (int column = 0; column < tree->columnCount(); ++column)
                texts.push_back({where + QStringLiteral(" heading"), tree->headerItem()->text(column)});
            for (int row = 0; row < tree->topLevelItemCount(); ++row) {
                for (int column = 0; column < tree->columnCount(); ++column) {
                    // The file's own name and path are the user's.
                    if (tree->objectName() == QLatin1String("bsskinMergePowerPointfilelist") && column < 2)
                        continue;
                    texts.push_back({where + QStringLiteral(" cell"), tree->topLevelItem(row)->text(column)});
                }
            }
        }
    }
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        for (const QMenu* menu : main->menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
            if (menu->menuAction()->isVisible())
                AddMenu(menu->objectName(), menu, texts);
        }
        AddMenu(QStringLiteral("PopeditMergePowerPoint"), Child<QMenu>(window, "PopeditMergePowerPoint"), texts);
    }
    return texts;
}

// Whether a text comes from the German file: a value with its arguments filled,
// or a line, list or label of such texts joined.
bool FromGermanFile(const QString& text, const std::vector<QRegularExpression>& german)
{
    if (text.isEmpty() || SameInBothLanguages(text)
        || std::any_of(german.begin(), german.end(),
                       [&](const QRegularExpression& pattern) { return pattern.match(text).hasMatch(); }))
        return true;
    for (const QString& separator : {QStringLiteral("\n"), QStringLiteral("; "), QStringLiteral(", "), QStringLiteral(": ")}) {
        if (!text.contains(separator))
            continue;
        const QStringList parts = text.split(separator);
        for (int i = 0; i < parts.size(); ++i) {
            const QString part = parts[i].trimmed();
            const bool label = separator == QLatin1String(": ") && i + 1 < parts.size();
            if (!FromGermanFile(part, german) && !(label && FromGermanFile(part + QLatin1Char(':'), german)))
                return false;
        }
        return true;
    }
    return false;
}

// The texts that do not come from the German file.
QStringList English(const std::vector<Shown>& texts, const std::vector<QRegularExpression>& german)
{
    QStringList left;
    for (const Shown& shown : texts) {
        QString text = shown.text;
        text = text.remove(QLatin1Char('&')).trimmed();
        // The title and the About line: the product's name before a German text.
        if (text.startsWith(QLatin1String("Quarvel Tavisk ")))
            text = text.mid(15);
        // An elided label is read in full in its tooltip.
        if (text.endsWith(QChar(0x2026)))
            continue;
        if (!FromGermanFile(text, german))
            left << shown.where + QStringLiteral(": ") + shown.text;
    }
    return left;
}

} // namespace

class GermanWindowTest : public QObject {
    Q_OBJECT

private slots:
    void everyVisibleTextIsGerman()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        const std::vector<QRegularExpression> german =
            ValuePatterns(QString::fromStdString((world.programFolder() / "Language" / "Deutsch.Ini").string()));
        QMenu* languages = Child<QMenu>(form, "MenuLang");
        languages->actions().at(1)->trigger();
        // The language in use is ticked.
        QVERIFY(languages->actions().at(1)->isChecked());
        QVERIFY(!languages->actions().at(0)->isChecked());

        AddFiles(form, {Deck("a4-size-notes-hyperlinks.pptx"), Deck("show-basic.ppsx"), Deck("legacy-sample-notes.ppt")});
        QTRY_VERIFY(form->Slides()->Count(Deck("show-basic.ppsx")).has_value());
        form->SetChoices({.base = "", .slideSize = "16:9", .sections = "none", .dividers = true, .pdf = false,
                          .openFolder = true});
        QApplication::processEvents();

        QStringList left = English(VisibleTexts(form), german);

        // The dialogs, each walked while it is open; the options with the
        // protection chosen but no password typed, so its fields and the
        // line that refuses OK show.
        QTimer::singleShot(0, form, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            Child<QCheckBox>(dialog, "chkprotect")->setChecked(true);
            QTest::mouseClick(Child<QPushButton>(dialog, "btnoptionsok"), Qt::LeftButton);
            QVERIFY(Child<QLabel>(dialog, "Labpasswordfault")->isVisibleTo(dialog));
            left << English(VisibleTexts(dialog), german);
            dialog->reject();
        });
        QTest::mouseClick(Child<QPushButton>(form, "btnmergeoptions"), Qt::LeftButton);

        QTimer::singleShot(0, form, [&] {
            left << English(VisibleTexts(form->AboutForm()), german);
            form->AboutForm()->accept();
        });
        Child<QAction>(form, "MenuAbout")->trigger();

        // The box asking for a password, after a wrong one.
        {
            PasswordDialog box(form, Deck("show-basic.ppsx"), true,
                               [form](const char* key) { return form->LanguageText("PasswordForm", key); });
            box.show();
            left << English(VisibleTexts(&box), german);
        }

        SlidePicker* picker = form->Slides()->MakePicker(1);
        QVERIFY(picker != nullptr);
        picker->show();
        left << English(VisibleTexts(picker), german);
        delete picker;

        MergeReport report;
        SourceReport failed;
        failed.path = Deck("show-basic.ppsx").toStdString();
        failed.outcome = SourceReport::Outcome::Failed;
        failed.cause = failed.path + ": the presentation is protected with a password (encrypted) and cannot be opened without it";
        report.sources.push_back(failed);
        for (const char* cause : {"the password is wrong: none of the passwords given opens the presentation",
                                  "skipped: the presentation is protected with a password and none was given",
                                  "the presentation's encrypted data is damaged (its integrity check failed)",
                                  "the presentation is encrypted in a way this program cannot read: RC4"}) {
            failed.cause = failed.path + ": " + cause;
            report.sources.push_back(failed);
        }
        report.jobError = "the zip directory cannot be read";
        form->ReportWindow()->Fill(report);
        form->ReportWindow()->show();
        left << English(VisibleTexts(form->ReportWindow()), german);
        // A protected output, written.
        report.jobError.clear();
        report.written = true;
        report.outputPath = (world.homeFolder() / "Output" / "Combined.pptx").string();
        report.outputProtected = true;
        form->ReportWindow()->Fill(report);
        QVERIFY(Child<QLabel>(form->ReportWindow(), "LabReportOutput")->text().contains(QStringLiteral("Kennwort")));
        left << English(VisibleTexts(form->ReportWindow()), german);
        form->ReportWindow()->hide();

        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));

        // Qt's own buttons (the boxes' Yes and No, the file dialogs) are German.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Ja"));
    }
};

QTEST_MAIN(GermanWindowTest)
#include "GermanWindowTest.moc"
