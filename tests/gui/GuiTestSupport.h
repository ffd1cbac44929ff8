#pragma once
// What every window test needs: a fresh program folder with the real data
// files, a fake process table, a fixed clock, boxes and dialogs answered by
// the test, and helpers to read the event log and the list.

#include "gui/UnitMainForm.h"
#include "log/Clock.h"
#include "gui/dialogs/MessageBoxes.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class QLineEdit;
class QTreeWidget;

namespace tavisk {
class PasswordDialog;
}

namespace tavisk::test {

// A process table in memory.
class FakeProcesses final : public ProcessControl {
public:
    std::set<std::string> running;
    std::vector<std::string> ended;

    void EndProcessByName(const std::string& exeName) override
    {
        ended.push_back(exeName);
        running.erase(exeName);
    }
    bool IsProcessRunning(const std::string& exeName) override { return running.contains(exeName); }
    bool LaunchHidden(const std::vector<std::string>&) override { return false; }
    void HidePowerPointFrames() override {}
};

struct ShownBox {
    MessageBoxes::Style style;
    QString text;
};

// One test's world. Boxes answer Yes unless the test queues other answers;
// the shell receives nothing but the record in `shellTargets`.
class GuiWorld {
public:
    GuiWorld();
    ~GuiWorld();

    std::filesystem::path programFolder() const;
    std::filesystem::path homeFolder() const;
    std::filesystem::path cacheFolder() const;
    std::filesystem::path root() const;

    // The setup the window is made with; change it before Make().
    MainFormSetup setup;
    std::shared_ptr<FakeProcesses> processes;

    // Makes the window and runs its start-up; nullptr when start-up ended
    // the program.
    TMainForm* Make();
    // Makes, starts and shows the window.
    TMainForm* MakeShown();
    TMainForm* form() const { return m_form.get(); }

    std::vector<std::string> LogLines() const;
    // The log lines with their time stamps ("date time->") cut off.
    std::vector<std::string> LogMessages() const;

    std::vector<ShownBox> boxes;
    QStringList shellTargets;

    // Writes a small file (the name decides its type).
    std::filesystem::path WriteFile(const std::filesystem::path& relative, const std::string& content = "x");

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TMainForm> m_form;
};

// A path as the window's text and back, whatever script its names are in.
QString Q(const std::filesystem::path& path);
std::filesystem::path P(const QString& path);
// A deck of the test data by its file name (or bad/ name).
QString Deck(const char* name);

// The window's control of that object name; the test ends when there is none.
template <typename T>
T* Child(QObject* parent, const char* name)
{
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr)
        qFatal("no control named %s", name);
    return child;
}

// Adds the files through the Add files button, its dialog answered with them.
void AddFiles(TMainForm* form, const QStringList& files);
// Presses Merge; returns when the job has ended.
void Merge(TMainForm* form);
// The number of slide parts of a presentation package.
int SlideCount(const std::filesystem::path& file);

// The Path cells of the list, top to bottom.
QStringList ListPaths(const QTreeWidget* list);
// The File Name cells, top to bottom.
QStringList ListNames(const QTreeWidget* list);
QStringList ListStatuses(const QTreeWidget* list);
std::vector<bool> ListSelected(const QTreeWidget* list);
std::vector<bool> ListChecked(const QTreeWidget* list);
void SelectRows(QTreeWidget* list, const std::vector<int>& rows);

// A worker that walks the sources like the engine does but copies nothing:
// it marks each row "Merging..." and, once `release` lets it, "Success" (or
// "Error" for the rows in `failingRows`).
struct ScriptedWorker {
    std::atomic<int> released{0}; // how many sources may finish
    std::atomic<int> started{0};  // how many sources were taken
    std::set<int> failingRows;    // list rows that end in "Error"
    // Called on the worker's thread once the output is saved in full.
    std::function<void()> afterSave;
    void Run(MergeContext& context);
};

// Starts a merge with `start` and, while it runs, calls `whileRunning` once on
// the window thread as soon as `worker` has taken its first source (the worker
// waits there until `whileRunning` releases it). True when `whileRunning` ran.
bool WhileFirstSourceRuns(QObject* window, const ScriptedWorker& worker, const std::function<void()>& start,
                          const std::function<void()>& whileRunning);

// Types `text` into `edit` key by key, in any script (each key press carries
// its character, as a keyboard layout or an input method gives it).
void Type(QLineEdit* edit, const QString& text);

// One answer to a password box: the button pressed (or with `byKey`, Enter for
// OK and Esc for "Skip this file") and what is typed first.
struct PasswordReply {
    PasswordAnswer::Kind kind;
    QString typed;
    bool byKey = false;
};

// What a password box showed.
struct PasswordBoxSeen {
    QString question;
    bool wrongShown = false;
    bool hidden = false; // what is typed is not shown
};

// While it lives, answers every password box the window opens with the next
// reply ("Skip all" when none is left), noting what each showed; `whileOpen`
// is called instead, when set.
class PasswordBoxes {
public:
    explicit PasswordBoxes(QObject* window);

    std::deque<PasswordReply> replies;
    std::function<void(PasswordDialog*)> whileOpen;
    std::vector<PasswordBoxSeen> seen;

private:
    void Answer();

    QTimer m_poll;
};

} // namespace tavisk::test
