/*
 * Routes every message box, file dialog, folder picker and shell hand-off through one place. Each
 * call first looks at a process-wide Hooks record filled by the test setters, and builds the real
 * Qt dialog only when no queued or default result applies. All box kinds share Show, which sets
 * caption, icon and buttons from the Style and maps the clicked button back to an Answer. Captions
 * live in a second static record, English until SetCaptions replaces them. They are read each time
 * a box is built, so SetCaptions only needs to be called before the first box that should use
 * them.
 */
#include "gui/dialogs/MessageBoxes.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace tavisk {

namespace {

// Test answers and results, each queue taken from the front. The observer and the shell hook stay
// set until they are replaced or ResetHooks runs.
struct Hooks {
    std::deque<MessageBoxes::Answer> answers;
    std::optional<MessageBoxes::Answer> defaultAnswer;
    std::deque<QStringList> fileNames;
    std::deque<QString> folders;
    std::function<void(MessageBoxes::Style, const QString&)> observer;
    std::function<void(const QString&)> shell;
};

// Function-local static: built on first use and shared by every caller for the life of the
// process.
Hooks& hooks()
{
    static Hooks instance;
    return instance;
}

struct Captions {
    QString notice = QStringLiteral("Information");
    QString question = QStringLiteral("Confirm");
    QString error = QStringLiteral("Error");
};

Captions& captions()
{
    static Captions instance;
    return instance;
}

} // namespace

// An empty argument keeps the caption already in use, so a missing text leaves the English one (or
// an earlier translation) in place.
void MessageBoxes::SetCaptions(const QString& notice, const QString& question, const QString& error)
{
    Captions& c = captions();
    if (!notice.isEmpty())
        c.notice = notice;
    if (!question.isEmpty())
        c.question = question;
    if (!error.isEmpty())
        c.error = error;
}

// The observer hears every box, both those answered from the queue and those that go on to be
// shown. A queued answer wins over the default one; with neither set, the nullopt tells Show to
// display the box.
std::optional<MessageBoxes::Answer> MessageBoxes::TakeAnswer(Style style, const QString& text)
{
    Hooks& h = hooks();
    if (h.observer)
        h.observer(style, text);
    if (!h.answers.empty()) {
        const Answer answer = h.answers.front();
        h.answers.pop_front();
        return answer;
    }
    return h.defaultAnswer;
}

MessageBoxes::Answer MessageBoxes::Show(QWidget* parent, Style style, const QString& text, const QString& title)
{
    if (const std::optional<Answer> answer = TakeAnswer(style, text))
        return *answer;

    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("bsSkinMessage1"));
    box.setText(text);
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    QPushButton* ok = nullptr;
    // Notice has only Yes, which is also its escape button, so closing it any way reports Yes. The
    // questions map Esc to No, and the error styles close as Ok.
    switch (style) {
    case Style::Notice:
        box.setWindowTitle(captions().notice);
        box.setIcon(QMessageBox::Information);
        yes = box.addButton(QMessageBox::Yes);
        box.setDefaultButton(yes);
        box.setEscapeButton(yes);
        break;
    case Style::Confirmation:
    case Style::StartupQuestion:
        // A startup question takes the caller's title as given; a confirmation always uses the
        // question caption.
        box.setWindowTitle(style == Style::Confirmation ? captions().question : title);
        box.setIcon(QMessageBox::Question);
        yes = box.addButton(QMessageBox::Yes);
        no = box.addButton(QMessageBox::No);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        break;
    case Style::Fatal:
    case Style::Error:
        // ShowError passes the parent window's title and ShowFatalError passes the literal
        // "Error", so the set error caption appears only when that title is empty.
        box.setWindowTitle(title.isEmpty() ? captions().error : title);
        box.setIcon(QMessageBox::Critical);
        ok = box.addButton(QMessageBox::Ok);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
        break;
    }
    box.exec();
    // The null checks stop an unset button pointer from counting as a match; anything that is not
    // Yes or Ok is reported as No.
    if (box.clickedButton() == yes && yes != nullptr)
        return Answer::Yes;
    if (box.clickedButton() == ok && ok != nullptr)
        return Answer::Ok;
    return Answer::No;
}

void MessageBoxes::ShowInfoMessage(QWidget* parent, const QString& text)
{
    Show(parent, Style::Notice, text, {});
}

bool MessageBoxes::Confirm(QWidget* parent, const QString& text)
{
    return Show(parent, Style::Confirmation, text, {}) == Answer::Yes;
}

bool MessageBoxes::AskStartupQuestion(QWidget* parent, const QString& text, const QString& title)
{
    return Show(parent, Style::StartupQuestion, text, title) == Answer::Yes;
}

void MessageBoxes::ShowFatalError(const QString& text)
{
    Show(nullptr, Style::Fatal, text, QStringLiteral("Error"));
}

void MessageBoxes::ShowError(QWidget* parent, const QString& text)
{
    Show(parent, Style::Error, text, parent != nullptr ? parent->window()->windowTitle() : QString());
}

QStringList MessageBoxes::GetOpenFileNames(QWidget* parent, const QString& filter)
{
    Hooks& h = hooks();
    // A queued list, even an empty one, is returned as the user's choice; an empty list reads as
    // cancelled.
    if (!h.fileNames.empty()) {
        QStringList files = h.fileNames.front();
        h.fileNames.pop_front();
        return files;
    }
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("OpenDialog2"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ReadOnly, false);
    // One string holds several filters separated by ";;", e.g. "Decks (*.pptx);;All (*)" gives two
    // entries.
    dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    dialog.selectFile(QString());
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString MessageBoxes::BrowseForFolder(QWidget* parent, const QString& title)
{
    Hooks& h = hooks();
    if (!h.folders.empty()) {
        QString folder = h.folders.front();
        h.folders.pop_front();
        return folder;
    }
    return QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
}

void MessageBoxes::OpenWithShell(const QString& target)
{
    Hooks& h = hooks();
    if (h.shell) {
        h.shell(target);
        return;
    }
    const QUrl url = QUrl(target, QUrl::StrictMode);
    // A one-letter scheme is not taken as a scheme, so "C:/deck.pptx", which QUrl may read as
    // scheme "c", goes to fromLocalFile. Targets such as "https:" or "mailto:" addresses pass
    // through as URLs.
    const bool hasScheme = url.isValid() && url.scheme().size() > 1;
    QDesktopServices::openUrl(hasScheme ? url : QUrl::fromLocalFile(target));
}

void MessageBoxes::SetNextAnswer(Answer answer) { hooks().answers.push_back(answer); }
void MessageBoxes::SetDefaultAnswer(std::optional<Answer> answer) { hooks().defaultAnswer = answer; }
void MessageBoxes::SetNextFileNames(const QStringList& files) { hooks().fileNames.push_back(files); }
void MessageBoxes::SetNextFolder(const QString& folder) { hooks().folders.push_back(folder); }

void MessageBoxes::SetBoxObserver(std::function<void(Style, const QString&)> observer)
{
    hooks().observer = std::move(observer);
}

void MessageBoxes::SetShellHook(std::function<void(const QString&)> hook)
{
    hooks().shell = std::move(hook);
}

// Assigning a fresh Hooks empties every queue and drops the default answer, the observer and the
// shell hook at once; the captions are kept.
void MessageBoxes::ResetHooks() { hooks() = Hooks(); }

} // namespace tavisk
