// Quarvel Tavisk: the desktop program. It takes no command-line arguments.

#include "gui/UnitMainForm.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Set before the QApplication is built, as Qt requires; PassThrough keeps fractional screen
    // scale factors instead of rounding them.
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quarvel-tavisk"));
    QApplication::setDesktopFileName(QStringLiteral("quarvel-tavisk"));
    tavisk::ApplyAppearance();

    tavisk::TMainForm form(tavisk::DefaultMainFormSetup());
    // A false result ends the program with exit code 1 before any window is shown.
    if (!form.FormCreate())
        return 1;
    form.show();
    return QApplication::exec();
}
