/*
 * Sets up and drives the main window for the GUI tests. GuiWorld builds a private folder tree
 * (program, home, cache), copies the version file and language files into it, and fills the setup
 * with fake processes, a fixed clock and a backend whose worker ends at once; it also routes
 * message boxes and shell openings into lists the tests read back. The free helpers convert paths,
 * read list columns, add files through the file dialog and press the merge button. ScriptedWorker
 * stands in for a merge, holding each source until the test releases it. PasswordBoxes keeps watch
 * for password dialogs and answers them from a queue of replies.
 */
#include "GuiTestSupport.h"

#include "gui/dialogs/PasswordDialog.h"
#include "merge/package/ZipArchive.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QThread>
#include <QTimer>

#include <fstream>

namespace tavisk::test {

namespace fs = std::filesystem;

GuiWorld::GuiWorld()
{
    // TAVISK_RESOURCES_DIR is a path fixed when the tests are built.
    const fs::path resources(TAVISK_RESOURCES_DIR);
    fs::create_directories(programFolder());
    fs::create_directories(homeFolder());
    fs::create_directories(cacheFolder());
    fs::copy_file(resources / "VerInfo.ini", programFolder() / "VerInfo.ini");
    fs::copy(resources / "Language", programFolder() / "Language", fs::copy_options::recursive);

    processes = std::make_shared<FakeProcesses>();
    setup.programFolder = programFolder();
    setup.writableFolder = programFolder();
    setup.cacheFolder = cacheFolder();
    setup.homeFolder = homeFolder();
    setup.processes = processes;
    // Every log line is stamped with this fixed date and time, which LogMessages strips.
    setup.clock = std::make_shared<FixedClock>("2026-01-02", "03:04:05");
    setup.backend.name = "test";
    setup.backend.detectVersion = [] { return 16; };
    // The default worker only marks itself finished, so no merge work happens unless a test
    // replaces runWorker.
    setup.backend.runWorker = [](MergeContext& context) { context.job.workerRunning = 0; };

    // Hooks left over from an earlier world are reset before this world's are set; every box is
    // answered Yes unless a test changes that.
    MessageBoxes::ResetHooks();
    MessageBoxes::SetDefaultAnswer(MessageBoxes::Answer::Yes);
    MessageBoxes::SetBoxObserver([this](MessageBoxes::Style style, const QString& text) {
        boxes.push_back({style, text});
    });
    MessageBoxes::SetShellHook([this](const QString& target) { shellTargets << target; });
}

GuiWorld::~GuiWorld()
{
    // The form is destroyed before the hooks are reset, so boxes it raises while closing still
    // reach this world's hooks.
    if (m_form) {
        m_form->hide();
        m_form.reset();
    }
    MessageBoxes::ResetHooks();
}

// In the system's own form: Qt writes forward slashes on Windows too, the program backslashes.
fs::path GuiWorld::root() const { return P(QDir::toNativeSeparators(m_dir.path())); }
fs::path GuiWorld::programFolder() const { return root() / "program"; }
fs::path GuiWorld::homeFolder() const { return root() / "home"; }
fs::path GuiWorld::cacheFolder() const { return root() / "cache"; }

TMainForm* GuiWorld::Make()
{
    m_form = std::make_unique<TMainForm>(setup);
    // A failed FormCreate returns nullptr but leaves the form in m_form, to be destroyed with the
    // world.
    if (!m_form->FormCreate())
        return nullptr;
    return m_form.get();
}

TMainForm* GuiWorld::MakeShown()
{
    if (Make() == nullptr)
        return nullptr;
    m_form->show();
    // Processing pending events lets the shown window lay itself out before the test inspects it.
    QApplication::processEvents();
    return m_form.get();
}

std::vector<std::string> GuiWorld::LogLines() const
{
    std::vector<std::string> lines;
    std::ifstream in(programFolder() / "Eventlog.txt", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Strips the carriage return of CRLF line ends, so lines compare the same on every system.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> GuiWorld::LogMessages() const
{
    std::vector<std::string> messages;
    const std::string stamp = "2026-01-0203:04:05->";
    for (const std::string& line : LogLines())
        messages.push_back(line.starts_with(stamp) ? line.substr(stamp.size()) : line);
    return messages;
}

fs::path GuiWorld::WriteFile(const fs::path& relative, const std::string& content)
{
    const fs::path path = root() / relative;
    // Missing parent folders are created, so any relative path under root can be written.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

namespace {
template <typename F>
auto Column(const QTreeWidget* list, F read)
{
    // The element type is whatever the reader returns; topLevelItem(0) sits in an unevaluated
    // decltype, so an empty list is fine.
    std::vector<decltype(read(list->topLevelItem(0)))> values;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        values.push_back(read(list->topLevelItem(i)));
    return values;
}
} // namespace

// Paths are UTF-8 on Linux and UTF-16 on Windows: each side converts from its own.
QString Q(const fs::path& path)
{
#ifdef _WIN32
    // In the system's own form, as the window shows paths ("drop/Deck.pptx"
    // appended to a folder keeps its '/' in a path until made so).
    return QString::fromStdWString(fs::path(path).make_preferred().native());
#else
    return QString::fromStdString(path.native());
#endif
}

fs::path P(const QString& path)
{
#ifdef _WIN32
    return fs::path(path.toStdWString());
#else
    return fs::path(path.toStdString());
#endif
}

QString Deck(const char* name) { return Q(fs::path(TAVISK_DECKS_DIR) / name); }

void AddFiles(TMainForm* form, const QStringList& files)
{
    // The names are queued for the next file dialog, which the add button then opens.
    MessageBoxes::SetNextFileNames(files);
    QTest::mouseClick(Child<QToolButton>(form, "bsbtnaddfile"), Qt::LeftButton);
}

void Merge(TMainForm* form) { QTest::mouseClick(Child<QToolButton>(form, "bsbtnconvert"), Qt::LeftButton); }

int SlideCount(const fs::path& file)
{
    const auto archive = ZipArchive::open(SourceFile::capture(file), ReadLimits{});
    int slides = 0;
    for (const ZipEntryInfo& entry : archive->entries()) {
        const std::string& name = entry.name;
        // Counts only entries directly in ppt/slides/ named slide*.xml. "ppt/slides/slide3.xml"
        // counts; "ppt/slides/_rels/slide3.xml.rels" does not.
        if (name.starts_with("ppt/slides/slide") && name.ends_with(".xml")
            && name.find('/', std::string("ppt/slides/").size()) == std::string::npos)
            ++slides;
    }
    return slides;
}

// Column 1 holds the path, column 0 the name and column 3 the status.
QStringList ListPaths(const QTreeWidget* list)
{
    QStringList paths;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        paths << list->topLevelItem(i)->text(1);
    return paths;
}

QStringList ListNames(const QTreeWidget* list)
{
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names << list->topLevelItem(i)->text(0);
    return names;
}

QStringList ListStatuses(const QTreeWidget* list)
{
    QStringList statuses;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        statuses << list->topLevelItem(i)->text(3);
    return statuses;
}

std::vector<bool> ListSelected(const QTreeWidget* list)
{
    return Column(list, [](const QTreeWidgetItem* item) { return item->isSelected(); });
}

std::vector<bool> ListChecked(const QTreeWidget* list)
{
    return Column(list, [](const QTreeWidgetItem* item) { return item->checkState(0) == Qt::Checked; });
}

void SelectRows(QTreeWidget* list, const std::vector<int>& rows)
{
    // Rows not listed end up unselected.
    list->clearSelection();
    for (const int row : rows)
        list->topLevelItem(row)->setSelected(true);
}

bool WhileFirstSourceRuns(QObject* window, const ScriptedWorker& worker, const std::function<void()>& start,
                          const std::function<void()>& whileRunning)
{
    bool ran = false;
    QTimer poll;
    poll.setInterval(10);
    // The timer fires only while start() runs an event loop, such as a modal wait for the merge.
    // whileRunning runs once, while exactly one source has started and is held by the worker.
    QObject::connect(&poll, &QTimer::timeout, window, [&] {
        if (worker.started.load() != 1 || ran)
            return;
        ran = true;
        whileRunning();
    });
    poll.start();
    start();
    poll.stop();
    // False means whileRunning never got its chance, for instance when start() returned without
    // processing events.
    return ran;
}

void ScriptedWorker::Run(MergeContext& context)
{
    JobState& job = context.job;
    job.mergeFailed = 0;
    // -1 marks the worker as running; it is set back to 0 only at the end.
    job.workerRunning = -1;
    for (std::size_t i = 0; i < job.sourcePaths.size(); ++i) {
        // An abort stops before the next source; the current one has already finished by then.
        if (job.abortRequested == 1)
            break;
        const int row = std::stoi(job.sourceRows[i]);
        job.progressPercent = 0;
        context.host.SetProgressTimer(true);
        context.host.SetRowStatus(row, "Merging...");
        ++started;
        // Each source waits until the test has released as many sources as have started, so the
        // test sets the pace one source at a time.
        while (released.load() < started.load())
            QThread::msleep(5);
        job.progressPercent = 100;
        if (failingRows.contains(row))
            job.mergeFailed = 1;
        context.host.SetRowStatus(row, failingRows.contains(row) ? "Error" : "Success");
    }
    // Unless a stop was asked for, the output is written even when sources failed, or when an
    // abort ended the loop.
    if (job.stopRequested == 0) {
        context.host.ShowSavingOverlay();
        std::ofstream(job.outputPath, std::ios::binary) << "merged";
        job.outputSaved = 1;
        if (afterSave)
            afterSave();
        context.host.CloseSavingOverlay();
    }
    job.workerRunning = 0;
}

void Type(QLineEdit* edit, const QString& text)
{
    for (const QChar character : text) {
        // Key_unknown with the character as text makes the edit insert exactly that character,
        // whatever the keyboard layout.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(edit, &press);
    }
}

PasswordBoxes::PasswordBoxes(QObject* window)
{
    m_poll.setInterval(5);
    // Every 5 ms the poll looks for a password dialog, so a modal box can be answered while its
    // own event loop runs.
    QObject::connect(&m_poll, &QTimer::timeout, window, [this] { Answer(); });
    m_poll.start();
}

void PasswordBoxes::Answer()
{
    auto* box = qobject_cast<PasswordDialog*>(QApplication::activeModalWidget());
    // The property marks a box already handled, since the poll keeps firing while that box stays
    // open.
    if (box == nullptr || box->property("answered").toBool())
        return;
    box->setProperty("answered", true);
    auto* edit = Child<QLineEdit>(box, "edtpassword");
    seen.push_back({Child<QLabel>(box, "Labpasswordfile")->text(),
                    Child<QLabel>(box, "Labwrongpassword")->isVisibleTo(box),
                    edit->echoMode() == QLineEdit::Password});
    // A whileOpen callback takes over the box completely, and the queued replies are left
    // untouched.
    if (whileOpen) {
        whileOpen(box);
        return;
    }
    // Once the replies run out, every remaining file is skipped.
    if (replies.empty()) {
        QTest::mouseClick(Child<QPushButton>(box, "btnskipall"), Qt::LeftButton);
        return;
    }
    const PasswordReply reply = replies.front();
    replies.pop_front();
    Type(edit, reply.typed);
    using Kind = PasswordAnswer::Kind;
    if (reply.byKey) {
        // Return accepts the password; Escape stands for any other kind of reply.
        QTest::keyClick(edit, reply.kind == Kind::Given ? Qt::Key_Return : Qt::Key_Escape);
        return;
    }
    const char* button = reply.kind == Kind::Given      ? "btnpasswordok"
                         : reply.kind == Kind::SkipFile ? "btnskipfile"
                                                        : "btnskipall";
    QTest::mouseClick(Child<QPushButton>(box, button), Qt::LeftButton);
}

} // namespace tavisk::test
