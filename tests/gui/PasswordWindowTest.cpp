// Passwords in the window: the box that asks for a protected source's password
// while the merge waits (answered, wrong, skipped, skipped for all, stopped),
// the option that protects the merged presentation, the report's line for it,
// and the causes of the password failures in both languages. No password ever
// reaches the settings, a job file or the event log, and a job's passwords are
// gone once it has ended.

#include "GuiTestSupport.h"

#include "gui/WindowTexts.h"
#include "gui/dialogs/MergeOptionsDialog.h"
#include "gui/dialogs/PasswordDialog.h"
#include "gui/dialogs/ReportWindow.h"
#include "merge/SourcePasswords.h"
#include "merge/package/EncryptedPackage.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <fstream>

using namespace tavisk;
using namespace tavisk::test;
namespace fs = std::filesystem;

namespace {

using Kind = PasswordAnswer::Kind;

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Plays the engine on sources that are all protected with `right` (none when
// empty): it tries the job's passwords, asks the window for more, and keeps
// what the user gives for the rest of the job. It asks on every protected
// source, even after "Skip all": the window itself asks no more then.
struct ProtectedSources {
    std::string right = "Sesam-2026";
    std::string outputPasswordSeen;
    void Run(MergeContext& context)
    {
        JobState& job = context.job;
        outputPasswordSeen = job.outputPassword;
        job.mergeFailed = 0;
        for (std::size_t i = 0; i < job.sourcePaths.size() && job.abortRequested == 0; ++i) {
            const int row = std::stoi(job.sourceRows[i]);
            context.host.SetRowStatus(row, "Merging...");
            bool opened =
                right.empty() || std::find(job.passwords.begin(), job.passwords.end(), right) != job.passwords.end();
            bool wrong = false;
            while (!opened && job.abortRequested == 0) {
                const PasswordAnswer answer = context.host.AskPassword(row, job.sourcePaths[i], wrong);
                if (answer.kind != Kind::Given)
                    break;
                job.passwords.push_back(answer.password);
                opened = answer.password == right;
                wrong = !opened;
            }
            if (!opened) {
                job.mergeFailed = 1;
                context.host.ReportError(row, job.sourcePaths[i] + ": " + std::string(kProtectedSkipped));
            }
            context.host.SetRowStatus(row, opened ? "Success" : "Error");
            if (!opened)
                context.host.ShowNotice("could not be opened: " + job.sourcePaths[i]);
        }
        if (job.stopRequested == 0) {
            std::ofstream(job.outputPath, std::ios::binary) << "merged";
            job.outputSaved = 1;
        }
        job.workerRunning = 0;
    }
};

// A copy of a corpus deck protected with `password`, named `name`.
QString ProtectedCopy(GuiWorld& world, const char* deck, const std::string& password, const std::string& name)
{
    const std::string plain = Read(P(Deck(deck)));
    const fs::path path = world.root() / "decks" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << EncryptPackage(plain, password);
    return Q(path);
}

// A window whose merges are played by `sources`, with `count` protected files listed.
TMainForm* FormWithProtectedFiles(GuiWorld& world, ProtectedSources& sources, int count)
{
    world.setup.backend.runWorker = [&sources](MergeContext& context) { sources.Run(context); };
    TMainForm* form = world.MakeShown();
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << Q(world.WriteFile("decks/locked-" + std::to_string(i + 1) + ".pptx"));
    AddFiles(form, files);
    return form;
}

} // namespace

class PasswordWindowTest : public QObject {
    Q_OBJECT

private slots:
    void passwordBoxAnswersReachTheJob()
    {
        const struct {
            const char* what;
            std::vector<PasswordReply> replies;
            // One entry per box shown: whether it said the last password was wrong.
            std::vector<bool> wrongShown;
            QStringList statuses;
        } cases[] = {
            {"right at once", {{Kind::Given, "Sesam-2026"}}, {false}, {"Success", "Success"}},
            {"wrong, then right",
             {{Kind::Given, "sesam"}, {Kind::Given, "Sesam-2026"}},
             {false, true},
             {"Success", "Success"}},
            {"wrong, then right, with Enter",
             {{Kind::Given, "sesam", true}, {Kind::Given, "Sesam-2026", true}},
             {false, true},
             {"Success", "Success"}},
            {"skip this file, then right",
             {{Kind::SkipFile, "typed but skipped"}, {Kind::Given, "Sesam-2026"}},
             {false, false},
             {"Error", "Success"}},
            {"Esc skips this file", {{Kind::SkipFile, "typed", true}, {Kind::SkipFile, "", true}}, {false, false},
             {"Error", "Error"}},
            {"skip all", {{Kind::SkipAll, ""}}, {false}, {"Error", "Error"}},
        };
        for (const auto& c : cases) {
            GuiWorld world;
            ProtectedSources sources;
            TMainForm* form = FormWithProtectedFiles(world, sources, 2);
            PasswordBoxes boxes(form);
            boxes.replies.assign(c.replies.begin(), c.replies.end());
            Merge(form);

            QVERIFY2(boxes.replies.empty(), c.what);
            QCOMPARE(boxes.seen.size(), c.wrongShown.size());
            for (std::size_t i = 0; i < boxes.seen.size(); ++i) {
                QVERIFY2(boxes.seen[i].wrongShown == c.wrongShown[i], c.what);
                QVERIFY2(boxes.seen[i].hidden, c.what);
            }
            QCOMPARE(boxes.seen.front().question,
                     QStringLiteral("locked-1.pptx is protected with a password. Type its password to merge it."));
            QCOMPARE(ListStatuses(form->MergeList()), c.statuses);
            // A file the user skipped gets no failure box of its own.
            for (const ShownBox& shown : world.boxes)
                QVERIFY2(!shown.text.startsWith(QStringLiteral("could not be opened")), qPrintable(shown.text));
            // The job's passwords are gone with it, and none was ever logged.
            QVERIFY2(form->Job().passwords.empty(), c.what);
            const std::string log = Read(world.programFolder() / "Eventlog.txt");
            for (const PasswordReply& reply : c.replies) {
                if (!reply.typed.isEmpty())
                    QVERIFY2(log.find(reply.typed.toStdString()) == std::string::npos, c.what);
            }
        }
    }

    // The next job asks again: answers and "Skip all" hold for one job only.
    void answersHoldForOneJobOnly()
    {
        GuiWorld world;
        ProtectedSources sources;
        TMainForm* form = FormWithProtectedFiles(world, sources, 1);
        PasswordBoxes boxes(form);
        boxes.replies = {{Kind::Given, "Sesam-2026"}, {Kind::SkipAll, ""}, {Kind::Given, "Sesam-2026"}};
        for (int job = 0; job < 3; ++job)
            Merge(form);
        QCOMPARE(boxes.seen.size(), std::size_t(3));
        QVERIFY(boxes.replies.empty());
        QCOMPARE(ListStatuses(form->MergeList()), QStringList{"Success"});
    }

    void stopWhileTheBoxIsOpenEndsTheJob()
    {
        GuiWorld world;
        ProtectedSources sources;
        TMainForm* form = FormWithProtectedFiles(world, sources, 2);
        PasswordBoxes boxes(form);
        bool closedByStop = false;
        boxes.whileOpen = [&](PasswordDialog* box) {
            Type(Child<QLineEdit>(box, "edtpassword"), QStringLiteral("Sesam-2026"));
            Child<QAction>(form, "MenuStop")->trigger();
            closedByStop = !box->isVisible();
            // A box the stop left open is answered here, so the test ends and says so.
            if (!closedByStop)
                QTest::mouseClick(Child<QPushButton>(box, "btnskipall"), Qt::LeftButton);
        };
        Merge(form);

        QVERIFY(closedByStop);
        QCOMPARE(boxes.seen.size(), std::size_t(1));
        QVERIFY(!form->MergeRunning());
        // What was typed before the stop is not taken.
        QCOMPARE(ListStatuses(form->MergeList()), (QStringList{"Error", "--"}));
        QVERIFY(form->Job().passwords.empty());
        QCOMPARE(world.boxes.back().text, QStringLiteral("Merging was stopped. The merged slides have not been saved."));
    }

    void protectionChosenInTheOptionsReachesEachJobAndNoFile()
    {
        GuiWorld world;
        ProtectedSources sources;
        sources.right.clear(); // the sources open without a password
        world.setup.backend.runWorker = [&sources](MergeContext& context) { sources.Run(context); };
        TMainForm* form = world.MakeShown();
        AddFiles(form, {Q(world.WriteFile("decks/open.pptx"))});
        const QString secret = QStringLiteral("Geheim-Output-7");

        // Two different passwords, then none, are refused with a line saying
        // why; the same one twice is taken.
        const struct {
            QString password;
            QString repeat;
            QString fault; // empty: the dialog closes
        } attempts[] = {
            {secret, secret + QStringLiteral("x"),
             QStringLiteral("The two passwords differ. Please type the same password in both fields.")},
            {QString(), QString(), QStringLiteral("Please type a password, or turn the protection off.")},
            {secret, secret, QString()},
        };
        std::vector<QString> faults;
        bool closed = false;
        QTimer::singleShot(0, form, [&] {
            auto* dialog = qobject_cast<MergeOptionsDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            auto* password = Child<QLineEdit>(dialog, "edtoutputpassword");
            auto* repeat = Child<QLineEdit>(dialog, "edtoutputpassword2");
            QVERIFY(!password->isEnabled());
            Child<QCheckBox>(dialog, "chkprotect")->setChecked(true);
            QVERIFY(password->isEnabled());
            QCOMPARE(password->echoMode(), QLineEdit::Password);
            QCOMPARE(repeat->echoMode(), QLineEdit::Password);
            for (const auto& attempt : attempts) {
                password->setText(attempt.password);
                repeat->setText(attempt.repeat);
                QTest::mouseClick(Child<QPushButton>(dialog, "btnoptionsok"), Qt::LeftButton);
                auto* fault = Child<QLabel>(dialog, "Labpasswordfault");
                faults.push_back(fault->isVisibleTo(dialog) ? fault->text() : QString());
                if (!dialog->isVisible())
                    closed = true;
            }
        });
        QTest::mouseClick(Child<QPushButton>(form, "btnmergeoptions"), Qt::LeftButton);
        QVERIFY(closed);
        for (std::size_t i = 0; i < std::size(attempts); ++i)
            QCOMPARE(faults[i], attempts[i].fault);
        QVERIFY(form->OutputProtected());
        QCOMPARE(Child<QLabel>(form, "Labmergeoptions")->toolTip(), QStringLiteral("Options: protected with a password"));
        QVERIFY(Child<QLabel>(form, "Labmergeoptions")->isVisible());

        // A format that holds no password is refused before the job starts.
        auto* format = Child<QComboBox>(form, "bsocbboutputformat");
        const int pptx = format->currentIndex();
        for (const char* legacy : {".PPT", ".PPS"}) {
            const int index = format->findData(QString::fromLatin1(legacy));
            QVERIFY(index >= 0);
            format->setCurrentIndex(index);
            sources.outputPasswordSeen = "not run";
            Merge(form);
            QCOMPARE(sources.outputPasswordSeen, std::string("not run"));
            QVERIFY(world.boxes.back().style == MessageBoxes::Style::Error);
            QVERIFY(world.boxes.back().text.startsWith(QStringLiteral("Only a .pptx, .pptm, .ppsx or .ppsm presentation")));
        }
        format->setCurrentIndex(pptx);

        // Each job takes it, and holds it no longer than the job.
        for (int job = 0; job < 2; ++job) {
            sources.outputPasswordSeen.clear();
            Merge(form);
            QCOMPARE(QString::fromStdString(sources.outputPasswordSeen), secret);
            QVERIFY(form->Job().outputPassword.empty());
        }

        // The dialog opens again with the protection on; turned off there, it is off.
        QTimer::singleShot(0, form, [&] {
            auto* dialog = qobject_cast<MergeOptionsDialog*>(QApplication::activeModalWidget());
            QVERIFY(Child<QCheckBox>(dialog, "chkprotect")->isChecked());
            QCOMPARE(Child<QLineEdit>(dialog, "edtoutputpassword")->text(), secret);
            Child<QCheckBox>(dialog, "chkprotect")->setChecked(false);
            dialog->accept();
        });
        QTest::mouseClick(Child<QPushButton>(form, "btnmergeoptions"), Qt::LeftButton);
        QVERIFY(!form->OutputProtected());
        QVERIFY(!Child<QLabel>(form, "Labmergeoptions")->isVisible());
        Merge(form);
        QVERIFY(sources.outputPasswordSeen.empty());

        // On again, then a job file, the settings and the log: the password is in none.
        form->SetOutputPassword(secret.toStdString());
        const fs::path job = world.root() / "job.json";
        QVERIFY(form->SaveJobList(Q(job)));
        form->close();
        const fs::path settings = world.programFolder() / "UserSettings.ini";
        QVERIFY(fs::exists(settings));
        for (const fs::path& file : {job, settings, world.programFolder() / "Eventlog.txt"})
            QVERIFY2(Read(file).find(secret.toStdString()) == std::string::npos, file.string().c_str());
    }

    // The real engine and decks protected with a password: the box's answers
    // open them, a right answer opens the job's other decks protected with
    // the same password, and the output is written protected.
    void realEngineOpensProtectedDecksWithTheAnswers()
    {
        GuiWorld world;
        world.setup.backend = DefaultMergeBackend();
        TMainForm* form = world.MakeShown();
        const QString plain = Deck("a4-size-notes-hyperlinks.pptx");
        const QString first = ProtectedCopy(world, "hyperlinks-slide-jump-table.pptx", "Sesam-2026", "locked-1.pptx");
        const QString second = ProtectedCopy(world, "pandoc-toc-slide-links.pptx", "Sesam-2026", "locked-2.pptx");
        // Decks encrypted by another program: agile and standard encryption,
        // one password typed in other scripts.
        const QString fixtures = QStringLiteral(TAVISK_TEST_DATA_DIR "/encrypted/");
        const QString agile = fixtures + QStringLiteral("agile-sha1-aes128-non-ascii.pptx");
        const QString standard = fixtures + QStringLiteral("standard-aes128.pptx");
        AddFiles(form, {plain, first, second, agile, standard});
        form->SetOutputPassword("Output-Secret");
        PasswordBoxes boxes(form);
        boxes.replies = {{Kind::Given, "sesam"},
                         {Kind::Given, "Sesam-2026"},
                         {Kind::Given, QStringLiteral("P\u00e4ssw\u00f6rd-\u00c6\u00d8\u00c5-\u5bc6\u7801"), true},
                         {Kind::Given, "Tavisk-2026"}};
        Merge(form);

        QVERIFY(boxes.replies.empty());
        // The second deck opened with the answer kept from the first: no box.
        QCOMPARE(boxes.seen.size(), std::size_t(4));
        const std::vector<bool> wrongShown{false, true, false, false};
        for (std::size_t i = 0; i < wrongShown.size(); ++i)
            QCOMPARE(boxes.seen[i].wrongShown, wrongShown[i]);
        QCOMPARE(boxes.seen[0].question,
                 QStringLiteral("locked-1.pptx is protected with a password. Type its password to merge it."));
        QCOMPARE(ListStatuses(form->MergeList()), (QStringList{"Success", "Success", "Success", "Success", "Success"}));
        QVERIFY(form->Job().passwords.empty());

        // Written protected: opened with its password, it holds every slide.
        const fs::path output = world.homeFolder() / "Output" / "Combined.pptx";
        const std::optional<std::string> opened = EncryptedPackage::open(output, ReadLimits{}).decrypt("Output-Secret");
        QVERIFY(opened.has_value());
        const fs::path decrypted = world.root() / "decrypted.pptx";
        std::ofstream(decrypted, std::ios::binary) << *opened;
        // The encrypted fixtures are copies of the same deck as the second.
        QCOMPARE(SlideCount(decrypted), SlideCount(P(plain)) + SlideCount(P(Deck("hyperlinks-slide-jump-table.pptx")))
                                            + 3 * SlideCount(P(Deck("pandoc-toc-slide-links.pptx"))));
        QVERIFY(form->Job().report.outputProtected);
        form->OpenReportWindow();
        QVERIFY(Child<QLabel>(form->ReportWindow(), "LabReportOutput")
                    ->text()
                    .contains(QStringLiteral("The merged presentation is protected with a password.")));
        const std::string log = Read(world.programFolder() / "Eventlog.txt");
        for (const char* secret : {"Sesam-2026", "sesam", "Output-Secret"})
            QVERIFY2(log.find(secret) == std::string::npos, secret);
    }

    void realEngineSkipsAndStops()
    {
        const struct {
            const char* what;
            std::vector<PasswordReply> replies; // empty: Stop while the first box is open
            QStringList statuses;
            std::string cause; // of the first protected deck
        } cases[] = {
            {"skip this file", {{Kind::SkipFile, ""}, {Kind::Given, "Sesam-2026"}}, {"Success", "Error", "Success"},
             "skipped: the presentation is protected with a password and none was given"},
            {"skip all", {{Kind::SkipAll, ""}}, {"Success", "Error", "Error"},
             "skipped: the presentation is protected with a password and none was given"},
            {"stop", {}, {"Success", "Error", "--"}, ""},
        };
        for (const auto& c : cases) {
            GuiWorld world;
            world.setup.backend = DefaultMergeBackend();
            TMainForm* form = world.MakeShown();
            AddFiles(form, {Deck("a4-size-notes-hyperlinks.pptx"),
                            ProtectedCopy(world, "hyperlinks-slide-jump-table.pptx", "Sesam-2026", "locked-1.pptx"),
                            ProtectedCopy(world, "pandoc-toc-slide-links.pptx", "Sesam-2026", "locked-2.pptx")});
            PasswordBoxes boxes(form);
            boxes.replies.assign(c.replies.begin(), c.replies.end());
            bool closedByStop = false;
            if (c.replies.empty()) {
                boxes.whileOpen = [&](PasswordDialog* box) {
                    Child<QAction>(form, "MenuStop")->trigger();
                    closedByStop = !box->isVisible();
                    if (!closedByStop)
                        QTest::mouseClick(Child<QPushButton>(box, "btnskipall"), Qt::LeftButton);
                };
            }
            Merge(form);

            QVERIFY2(boxes.replies.empty(), c.what);
            QCOMPARE(boxes.seen.size(), std::max<std::size_t>(c.replies.size(), 1));
            QCOMPARE(ListStatuses(form->MergeList()), c.statuses);
            // A file the user skipped gets no failure box of its own.
            for (const ShownBox& shown : world.boxes)
                QVERIFY2(!shown.text.contains(QStringLiteral("skipped")), qPrintable(shown.text));
            if (c.replies.empty()) {
                QVERIFY(closedByStop);
                QVERIFY(!fs::exists(world.homeFolder() / "Output" / "Combined.pptx"));
            } else {
                QVERIFY2(form->Job().report.sources.at(1).cause.ends_with(c.cause), c.what);
            }
        }
    }

    void reportSaysTheOutputIsProtected()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        const struct {
            bool written;
            bool protectedOutput;
            bool lineShown;
        } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
        for (const auto& c : cases) {
            MergeReport report;
            report.written = c.written;
            report.outputPath = (world.homeFolder() / "Output" / "Combined.pptx").string();
            report.outputProtected = c.protectedOutput;
            form->ReportWindow()->Fill(report);
            const QString text = Child<QLabel>(form->ReportWindow(), "LabReportOutput")->text();
            QCOMPARE(text.contains(QStringLiteral("The merged presentation is protected with a password.")), c.lineShown);
        }
    }

    void passwordCausesReadInEitherLanguage()
    {
        GuiWorld world;
        TMainForm* form = world.MakeShown();
        const struct {
            std::string cause;
            QString german;
        } cases[] = {
            {"the password is wrong: none of the passwords given opens the presentation",
             "Das Kennwort ist falsch: Keines der angegebenen Kennwörter öffnet die Präsentation."},
            {"skipped: the presentation is protected with a password and none was given",
             "Übersprungen: Die Präsentation ist mit einem Kennwort geschützt, und es wurde keines angegeben."},
            {"the presentation's encrypted data is damaged (its integrity check failed)",
             "Die verschlüsselten Daten der Präsentation sind beschädigt (ihre Integritätsprüfung ist fehlgeschlagen)."},
            {"the presentation is encrypted in a way this program cannot read: cipher RC4 (100%1)",
             "Die Präsentation ist auf eine Weise verschlüsselt, die dieses Programm nicht lesen kann (cipher RC4 "
             "(100%1))."},
            {"the presentation is protected with a password (encrypted) and cannot be opened without it",
             "Die Präsentation ist mit einem Kennwort geschützt und kann ohne es nicht geöffnet werden."},
        };
        const auto causeIn = [&](const char* language) {
            for (QAction* entry : Child<QMenu>(form, "MenuLang")->actions()) {
                if (entry->text() == QLatin1String(language))
                    entry->trigger();
            }
            return [form](const std::string& cause) {
                return CauseText(cause, [form](const char* key) { return form->LanguageText("Mainform", key); });
            };
        };
        const auto english = causeIn("English");
        for (const auto& c : cases)
            QCOMPARE(english(c.cause), QString::fromStdString(c.cause));
        const auto german = causeIn("Deutsch");
        for (const auto& c : cases)
            QCOMPARE(german(c.cause), c.german);
    }
};

QTEST_MAIN(PasswordWindowTest)
#include "PasswordWindowTest.moc"
