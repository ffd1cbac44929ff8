// The window as a user's unzipped package runs it: copied into that folder,
// this program makes the program's own main window with the program's own
// setup (its folder, the user's folders, the real engine), so everything the
// window needs at run time comes from the package: Qt's DLLs, the platform
// plugin, Qt's German texts, VerInfo.ini and Language\. It adds the files
// named on its command line through the Add files button, merges them into
// the folder named first, and exits 0 when every row ends in "Success".
//   tavisk_window_package_check.exe OUTPUT-FOLDER FILE...
// It prints each row with its status, and the Merge button's caption.

#include "gui/UnitMainForm.h"
#include "gui/dialogs/MessageBoxes.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quarvel-tavisk"));
    tavisk::ApplyAppearance();
    // Qt's arguments come as UTF-16 from the system, whatever the code page.
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: tavisk_window_package_check OUTPUT-FOLDER FILE...\n");
        return 2;
    }

    // Boxes answer Yes without being shown; the desktop is not asked to open
    // the output folder.
    tavisk::MessageBoxes::SetDefaultAnswer(tavisk::MessageBoxes::Answer::Yes);
    tavisk::MessageBoxes::SetShellHook([](const QString&) {});
    tavisk::TMainForm form(tavisk::DefaultMainFormSetup());
    if (!form.FormCreate())
        return 3;
    form.show();
    QApplication::processEvents();

    auto* output = form.findChild<QLineEdit*>(QStringLiteral("edtsavepathformergepowerpoint"));
    auto* add = form.findChild<QToolButton*>(QStringLiteral("bsbtnaddfile"));
    auto* merge = form.findChild<QToolButton*>(QStringLiteral("bsbtnconvert"));
    if (output == nullptr || add == nullptr || merge == nullptr)
        return 4;
    output->setText(arguments.at(1));
    tavisk::MessageBoxes::SetNextFileNames(arguments.mid(2));
    // Clicked as a user clicks them; the program needs nothing beyond what
    // the package holds (no Qt Test).
    add->click();
    merge->click();

    const QTreeWidget* list = form.MergeList();
    bool allMerged = list->topLevelItemCount() == arguments.size() - 2;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QString status = list->topLevelItem(row)->text(3);
        allMerged = allMerged && status == QLatin1String("Success");
        std::printf("%s: %s\n", list->topLevelItem(row)->text(0).toUtf8().constData(), status.toUtf8().constData());
    }
    std::printf("Merge button: %s\n", merge->text().toUtf8().constData());
    std::fflush(stdout);
    form.hide();
    return allMerged ? 0 : 1;
}
