// The main window's side of the job report: the report window, the boxes that
// name the cause of a failure, and the choice of a box for each failed source.

#include "gui/UnitMainForm.h"

#include "gui/dialogs/MessageBoxes.h"
#include "gui/dialogs/ReportWindow.h"
#include "job/JobOutcome.h"
#include "language/ProfileFile.h"
#include "language/UserSettings.h"
#include "merge/SourcePasswords.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>

#include <set>

namespace tavisk {

namespace {

// The merge list column that holds a row's full path; RemoveFailedRows matches the report's failed
// paths against this text exactly.
constexpr int kColumnPath = 1;
// The failed files the final box names before it counts the rest.
constexpr std::size_t kFailedFilesShown = 10;

} // namespace

// Must run before ApplyReportTexts and SetReportControlsEnabled, which use the two actions, the
// button and the window it creates. The entries get their keys as placeholder texts until
// ApplyReportTexts puts the language's texts in.
void TMainForm::BuildReportControls()
{
    m_menuActions->addSeparator();
    MenuJobReport = m_menuActions->addAction(QStringLiteral("R0001"));
    MenuJobReport->setObjectName(QStringLiteral("MenuJobReport"));
    connect(MenuJobReport, &QAction::triggered, this, &TMainForm::OpenReportWindow);

    MenuShowEachFailure = m_menuActions->addAction(QStringLiteral("R0002"));
    MenuShowEachFailure->setObjectName(QStringLiteral("MenuShowEachFailure"));
    MenuShowEachFailure->setCheckable(true);
    // The check mark starts from the user settings file in the writable folder, so the choice
    // carries over between runs.
    m_showEachFailure = ReadShowEachFailure(m_setup.writableFolder / kUserSettingsFileName);
    MenuShowEachFailure->setChecked(m_showEachFailure);
    connect(MenuShowEachFailure, &QAction::toggled, this, [this](bool show) {
        m_showEachFailure = show;
        SaveLog(show ? "MainForm show each failure on" : "MainForm show each failure off");
        try {
            SaveShowEachFailure(m_setup.writableFolder / kUserSettingsFileName, show);
        } catch (const ProfileWriteError&) {
            // The choice holds for this run.
        }
    });

    // The status bar button stays hidden until ReportJobEnded shows it after the first finished
    // job, and it opens the same window as the menu entry.
    btnJobReport = new QToolButton(statusBar());
    btnJobReport->setObjectName(QStringLiteral("btnJobReport"));
    btnJobReport->setAutoRaise(true);
    btnJobReport->setCursor(Qt::PointingHandCursor);
    btnJobReport->hide();
    connect(btnJobReport, &QToolButton::clicked, this, &TMainForm::OpenReportWindow);
    statusBar()->addPermanentWidget(btnJobReport);

    // The window takes its texts and the wording of causes from the main form through callbacks,
    // and its request to remove the failed rows comes back to RemoveFailedRows.
    m_reportWindow = new TReportWindow(
        [this](const char* key) { return LanguageText("ReportForm", key); }, this);
    m_reportWindow->SetCauseText([this](const std::string& cause) { return CauseText(cause); });
    connect(m_reportWindow, &TReportWindow::removeFailedRows, this, &TMainForm::RemoveFailedRows);
}

void TMainForm::ApplyReportTexts()
{
    MenuJobReport->setText(LanguageText("Mainform", "R0001"));
    MenuShowEachFailure->setText(LanguageText("Mainform", "R0002"));
    btnJobReport->setText(LanguageText("Mainform", "R0003"));
    // Only an open window is refilled, so a change of language shows at once in a report being
    // read.
    if (m_reportWindow->isVisible())
        m_reportWindow->Fill(m_job.report);
}

void TMainForm::SetReportControlsEnabled(bool enabled)
{
    // While a merge runs the engine writes the report the window reads.
    MenuJobReport->setEnabled(enabled && !btnJobReport->isHidden());
    btnJobReport->setEnabled(enabled);
    m_reportWindow->SetRemoveAllowed(enabled);
    if (!enabled)
        m_reportWindow->hide();
}

void TMainForm::OpenReportWindow()
{
    // The report is read while no merge writes it; the menu and button are also disabled then, but
    // this guard covers other callers.
    if (MergeRunning())
        return;
    SaveLog("MainForm Job report");
    m_reportWindow->Fill(m_job.report);
    m_reportWindow->Open();
}

void TMainForm::RemoveFailedRows()
{
    if (MergeRunning())
        return;
    SaveLog("MainForm Remove failed rows");
    // The failed paths as a set, so each row is checked with one lookup.
    std::set<QString> failed;
    for (const SourceReport* source : FailedSources(m_job.report))
        failed.insert(QString::fromStdString(source->path));
    bool any = false;
    // The selection is rebuilt to hold only the failed rows before bsbtnremoveClick runs; when no
    // row matches, the call is skipped and the list is left with nothing selected.
    m_list->clearSelection();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (failed.contains(item->text(kColumnPath))) {
            item->setSelected(true);
            any = true;
        }
    }
    if (any)
        bsbtnremoveClick();
}

void TMainForm::ShowSourceFailure(const QString& text, const QString& path, const std::string& cause)
{
    // The row's status, the log line and the report tell of the failure as well.
    // A file the user chose to skip in the password box needs no box of its own.
    if (!m_showEachFailure || cause.find(kProtectedSkipped) != std::string::npos)
        return;
    QString shown = text;
    if (!cause.empty())
        shown += QLatin1Char('\n') + CauseText(CauseBesideName(cause, path.toStdString()));
    MessageBoxes::ShowInfoMessage(this, shown);
}

void TMainForm::ShowFailedJobBox()
{
    // The text is logged even when the box is not shown because closing the window was confirmed.
    const QString text = LanguageText("Mainform", "T0064");
    if (!m_closeConfirmed) {
        QString shown = text;
        const std::vector<const SourceReport*> failed = FailedSources(m_job.report);
        // A blank line separates the heading from the names.
        if (!failed.empty())
            shown += QLatin1Char('\n');
        // At most kFailedFilesShown names, file names only; with 13 failed files the first 10 are
        // named and R0004 is filled with "3".
        for (std::size_t i = 0; i < failed.size() && i < kFailedFilesShown; ++i)
            shown += QLatin1Char('\n') + QFileInfo(QString::fromStdString(failed[i]->path)).fileName();
        if (failed.size() > kFailedFilesShown)
            shown += QLatin1Char('\n')
                     + LanguageText("Mainform", "R0004").arg(QString::number(failed.size() - kFailedFilesShown));
        // A cause of the whole job comes last, after a blank line.
        if (!m_job.report.jobError.empty())
            shown += QStringLiteral("\n\n") + CauseText(m_job.report.jobError);
        MessageBoxes::ShowInfoMessage(this, shown);
    }
    SaveLog(text.toStdString());
}

void TMainForm::ReportJobEnded()
{
    // Once closing is confirmed, neither the button nor the window is shown.
    if (m_closeConfirmed)
        return;
    btnJobReport->show();
    MenuJobReport->setEnabled(true);
    // The window opens by itself when ReportWorthReading says so, and an already open window is
    // refilled with the new report.
    if (ReportWorthReading(m_job.report) || m_reportWindow->isVisible())
        OpenReportWindow();
}

} // namespace tavisk
