// The main window's side of passwords: the box that asks for a protected
// source's password while a merge waits, and the password the merged
// presentation is protected with. Passwords live in memory only, and those of
// a job are wiped when it ends.

#include "gui/UnitMainForm.h"

#include "gui/dialogs/PasswordDialog.h"
#include "merge/package/EncryptedPackage.h"

#include <QTreeWidget>

namespace tavisk {

void TMainForm::SetOutputPassword(const std::string& password)
{
    if (password == m_outputPassword)
        return;
    SaveLog(password.empty() ? "MainForm output protection off" : "MainForm output protection on");
    WipeSecret(m_outputPassword);
    m_outputPassword = password;
    ShowChoicesSummary();
}

PasswordAnswer TMainForm::AskSourcePassword(int row, const QString& path, bool wrongBefore)
{
    // After "Skip all", and once the job is ending, nothing more is asked.
    PasswordAnswer skip;
    skip.kind = PasswordAnswer::Kind::SkipAll;
    if (m_skipAllPasswords || m_closeConfirmed || m_job.abortRequested == 1)
        return skip;
    SaveLog("MainForm password asked: " + path.toStdString() + (wrongBefore ? " (the last was wrong)" : ""));
    if (QTreeWidgetItem* item = m_list->topLevelItem(row))
        m_list->scrollToItem(item);

    PasswordDialog dialog(this, path, wrongBefore, [this](const char* key) { return LanguageText("PasswordForm", key); });
    // A stop ends the question: the job must not wait for an answer it no longer needs.
    connect(this, &TMainForm::JobStopRequested, &dialog, &QDialog::reject);
    dialog.exec();
    PasswordAnswer answer = dialog.Answer();
    if (m_job.abortRequested == 1) {
        WipeSecret(answer.password);
        return skip;
    }
    switch (answer.kind) {
    case PasswordAnswer::Kind::Given: SaveLog("MainForm password given"); break;
    case PasswordAnswer::Kind::SkipFile: SaveLog("MainForm password skipped for this file"); break;
    case PasswordAnswer::Kind::SkipAll:
        SaveLog("MainForm password skipped for all files");
        m_skipAllPasswords = true;
        break;
    }
    return answer;
}

void TMainForm::ForgetJobPasswords()
{
    for (std::string& password : m_job.passwords)
        WipeSecret(password);
    m_job.passwords.clear();
    WipeSecret(m_job.outputPassword);
    m_job.outputPassword.clear();
    m_skipAllPasswords = false;
}

} // namespace tavisk
