/*
 * Lets the user pick one file, to open or to save, in a Qt file dialog, unless a test has queued
 * answers. Each call first takes the oldest queued answer of its own kind, and opens the dialog
 * only when that queue is empty. The queues live in one function-local static shared by every
 * caller.
 */
#include "gui/dialogs/FileChoosers.h"

#include <QFileDialog>

#include <deque>

namespace tavisk {
namespace {

struct Hooks {
    std::deque<QString> open;
    std::deque<QString> save;
};

Hooks& hooks()
{
    // Made on first use. Open and save answers are queued apart, so a queued save answer never
    // answers an OpenFile.
    static Hooks instance;
    return instance;
}

} // namespace

QString FileChoosers::OpenFile(QWidget* parent, const QString& title, const QString& filter, const QString& folder)
{
    // A queued empty string is returned as it is and so acts as a cancel.
    if (!hooks().open.empty()) {
        QString file = hooks().open.front();
        hooks().open.pop_front();
        return file;
    }
    QFileDialog dialog(parent, title, folder);
    dialog.setObjectName(QStringLiteral("OpenFileChooser"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The filter comes as one string joined with ";;"; each part becomes one entry in the dialog's
    // list of types.
    dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString FileChoosers::SaveFile(QWidget* parent, const QString& title, const QString& filter, const QString& suffix)
{
    if (!hooks().save.empty()) {
        QString file = hooks().save.front();
        hooks().save.pop_front();
        return file;
    }
    QFileDialog dialog(parent, title);
    dialog.setObjectName(QStringLiteral("SaveFileChooser"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(suffix);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void FileChoosers::SetNextOpenFile(const QString& file) { hooks().open.push_back(file); }
void FileChoosers::SetNextSaveFile(const QString& file) { hooks().save.push_back(file); }
// Drops every queued answer of both kinds.
void FileChoosers::ResetHooks() { hooks() = Hooks(); }

} // namespace tavisk
