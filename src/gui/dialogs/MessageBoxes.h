#pragma once
// Every box, file dialog and shell hand-off of the program goes through this
// one class, so the program looks the same everywhere and tests can answer a
// box or a dialog in advance instead of a user.

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

class QWidget;

namespace tavisk {

class MessageBoxes {
public:
    enum class Style {
        Notice,          // information, one "&Yes" button, answer ignored
        Confirmation,    // question, "&Yes" (default) and "&No" (Esc)
        StartupQuestion, // question, Yes and No, captioned with the application title
        Fatal,           // error, OK, captioned "Error"; the program ends afterwards
        Error,           // error, OK: a command failed with an error
    };

    enum class Answer { Yes, No, Ok };

    // A notice: shows `text` and returns when the box is closed.
    static void ShowInfoMessage(QWidget* parent, const QString& text);
    // True only when the user answers Yes.
    static bool Confirm(QWidget* parent, const QString& text);
    static bool AskStartupQuestion(QWidget* parent, const QString& text, const QString& title);
    static void ShowFatalError(const QString& text);
    static void ShowError(QWidget* parent, const QString& text);

    // The add-file dialog: several files, resizable; empty when cancelled.
    static QStringList GetOpenFileNames(QWidget* parent, const QString& filter);
    // The folder picker: an existing folder, or empty when cancelled.
    static QString BrowseForFolder(QWidget* parent, const QString& title);

    // Hands a file, a folder, a web address or a "mailto:" address to the
    // desktop. Never reports a failure.
    static void OpenWithShell(const QString& target);

    // The captions of notices, questions and error boxes in the language in
    // use; English until set. The buttons are Qt's own, in Qt's translation.
    static void SetCaptions(const QString& notice, const QString& question, const QString& error);

    // --- Hooks for tests -------------------------------------------------
    // The answer the next box gives without being shown (first in, first out).
    static void SetNextAnswer(Answer answer);
    // The answer every box gives when none is queued; nullopt shows the box.
    static void SetDefaultAnswer(std::optional<Answer> answer);
    // The next result of the add-file dialog (empty list: cancelled).
    static void SetNextFileNames(const QStringList& files);
    // The next result of the folder picker (empty: cancelled).
    static void SetNextFolder(const QString& folder);
    // Told about every box (style and text) before it is answered or shown.
    static void SetBoxObserver(std::function<void(Style, const QString&)> observer);
    // Receives the shell targets instead of the desktop.
    static void SetShellHook(std::function<void(const QString&)> hook);
    // Forgets every hook and queued answer.
    static void ResetHooks();

private:
    static std::optional<Answer> TakeAnswer(Style style, const QString& text);
    static Answer Show(QWidget* parent, Style style, const QString& text, const QString& title);
};

} // namespace tavisk
