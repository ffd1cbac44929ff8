#pragma once
// TMainForm: the program's main window. It owns the merge list, the option
// groups, the menus and the toolbar, runs the start-up and shutdown steps, and
// starts and waits for the merge worker.

#include "gui/MergeBackend.h"
#include "gui/MergeListRules.h"
#include "job/JobFile.h"
#include "job/MergeChoices.h"
#include "language/LanguageManager.h"
#include "log/EventLog.h"
#include "merge/JobState.h"
#include "merge/MergeHost.h"
#include "merge/detection/ProcessControl.h"
#include "output/OutputTarget.h"
#include "platform/RunFolder.h"
#include "profile/ProductProfile.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QThread>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTimer;
class QTranslator;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tavisk {

class FormMergeHost;
class ProcessRunner;
class ShowView;
class SlidePictures;
class SlidesColumn;
class TAboutForm;
class TFrmIni;
class TReportWindow;

// Where the window finds and keeps its files, and what it merges with.
struct MainFormSetup {
    // The program's folder: VerInfo.ini, Language/ and Help.html are read there.
    std::filesystem::path programFolder;
    // Eventlog.txt and UserSettings.ini are written here.
    std::filesystem::path writableFolder;
    // The work folder ConvertTemp is made below this folder.
    std::filesystem::path cacheFolder;
    // This run's own folder inside ConvertTemp; started on first use when empty.
    std::shared_ptr<platform::RunFolder> runFolder;
    // The default and fallback output folders lie below this folder.
    std::filesystem::path homeFolder;
    std::shared_ptr<ProcessControl> processes;
    // Time stamps of the event log; the system clock when empty.
    std::shared_ptr<const Clock> clock;
    MergeBackend backend;
    // Draws slide pictures (LibreOffice and pdftoppm in the sandbox); without
    // one only pictures kept from before are shown.
    std::shared_ptr<ProcessRunner> pictureRunner;
};

// The setup of the running program: its own folder when that is writable,
// else the user's data folder, for the files it writes.
MainFormSetup DefaultMainFormSetup();

// The worker thread of one merge: runs the job and ends.
class TMyThread : public QThread {
    Q_OBJECT
public:
    TMyThread(JobState& job, std::function<void()> body) : m_job(job), m_body(std::move(body)) {}

protected:
    void run() override;

private:
    JobState& m_job;
    std::function<void()> m_body;
};

class TMainForm : public QMainWindow, public LanguageHost {
    Q_OBJECT
public:
    explicit TMainForm(MainFormSetup setup, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The start-up steps. False when the program must end at once (the
    // product profile is missing, or the user keeps a disturbing program).
    bool FormCreate();

    // LanguageHost
    void SetControlCaption(const std::string& controlName, const std::string& caption) override;
    void SetMainCaption() override;
    void SetSavingCaption(const std::string& text) override;

    // Commands, named after the controls they are bound to.
    void bsbtnconvertClick();
    void MenuStopClick();
    void MenuExitClick();
    void bsbtnaddfileClick();
    void btnaddfolderClick();
    void bsbtnremoveClick();
    void bsbtnremoveallClick();
    void MenuSelectAllClick();
    void bsSkinSpeedButton5Click();
    void bsSkinSpeedButton6Click();
    void PopOpenforMergePowerPointClick();
    void PopeditMergePowerPointPopup();
    void bsskinMergePowerPointfilelistSelectItem();
    void btnchoosepathformergepowerpointClick();
    void btnopenmergepowerpointClick();
    void bsocbboutputformatChange();
    void bsbtnhomeClick();
    void bsbtnhelpClick();
    void MenuReportClick();
    void MenuAboutClick();
    void MenuLoadListClick();
    void tmrprogressTimer();
    void TmrHidePowerPointTimer();

    // Adds the dropped local files and folders as a drop on the window does.
    void AddDroppedPaths(const QStringList& paths);
    // Appends one row for a file.
    void AddFileRow(const QString& path);

    // The slides a row takes (every slide for a new row); kept with the row
    // when it moves, passed to the engine with its path.
    SlideSelection RowSlides(int row) const;
    void SetRowSlides(int row, const SlideSelection& slides);

    // The merge options, the output's name and the list as a job file
    // (MainFormJob.cpp).
    const MergeChoices& Choices() const { return m_choices; }
    void SetChoices(const MergeChoices& choices);
    void btnmergeoptionsClick();
    // The password the merged presentation is protected with (empty: not
    // protected). Held for the running program only: never written to the
    // settings, a job file or the event log (MainFormPasswords.cpp).
    void SetOutputPassword(const std::string& password);
    bool OutputProtected() const { return !m_outputPassword.empty(); }
    // The slide size box beside the size line: the same choice as the options dialog's.
    void cbbslidesizeChange();
    // The output's slide size and where it comes from, as the size line shows it.
    QString SizeLineText() const { return m_sizeLine; }
    void MenuSaveListClick();
    // Writes the list and the settings as a job file; false (after the error
    // box) when it could not be written.
    bool SaveJobList(const QString& file);
    // Replaces the list and the settings with a job file's (asking first when
    // the list is not empty); false when nothing was changed.
    bool OpenJobList(const QString& file);

    // What the rest of the program reads.
    JobState& Job() { return m_job; }
    EventLog* Log() { return m_log.get(); }
    TMLanguage* Language() { return m_language.get(); }
    const ProductProfile& Profile() const { return m_profile; }
    const std::filesystem::path& TempFolder() const { return m_tempFolder; }
    const std::vector<std::string>& InputExtensions() const { return m_inputExtensions; }
    QTreeWidget* MergeList() const { return m_list; }
    const MainFormSetup& Setup() const { return m_setup; }
    SlidesColumn* Slides() const { return m_slidesColumn; }
    // The pictures of the listed decks' slides, drawn in the background.
    SlidePictures* Pictures() const { return m_pictures; }
    TFrmIni* FrmIni() const { return m_frmIni; }
    TAboutForm* AboutForm() const { return m_aboutForm; }
    QString ApplicationTitle() const { return m_applicationTitle; }
    int LastRemovedIndex() const { return m_lastRemovedIndex; }
    bool MergeRunning() const { return m_mergeState != MergeState::Idle; }

    // The text of a LanguageText, as the user sees it.
    QString LanguageText(const char* section, const char* key) const;

    // Writes one time-stamped line to the event log; a failed write loses the line.
    void SaveLog(const std::string& message);

    // The lock of the window's controls while a merge runs.
    void DisableMergeControls();
    void EnableMergeControls();

    void SetMergeControlsEnabled(bool enabled);

    // The last job's report (MainFormReport.cpp): opened by the Actions menu,
    // the status bar button, or by itself after a job that failed somewhere.
    void OpenReportWindow();
    TReportWindow* ReportWindow() const { return m_reportWindow; }
    // Removes the rows of the sources the last job could not merge in full.
    void RemoveFailedRows();

    // The list's order (MainFormOrder.cpp): the selected rows as a block before
    // the row at `at` in the list's viewport (after it when `at` lies in its
    // lower half; at the end below the last row), as a drag within the list drops them.
    void DropSelectedRowsAt(const QPoint& at);
    void MoveToTopClick();
    void MoveToBottomClick();
    void SortByNameClick();

    // The show view beside the list (MainFormShowView.cpp): shown or hidden
    // by the View menu, remembered in the settings file.
    ShowView* ShowPanel() const { return m_showView; }
    void SetShowViewShown(bool shown);
    // Moves a row to stand before the row with index `before` (at the end for
    // the row count), keeping every row's selection.
    void MoveRowTo(int row, int before);
    // A second row of a row's file, checked, with `slides`, placed before the
    // row with index `before`; returns its index.
    int CopyRowTo(int row, const SlideSelection& slides, int before);

    // Empties the work folder (deleted and made anew).
    void ResetTempFolder();

    // Deletes the work folder with everything in it.
    void DeleteTempFolder();

signals:
    // The merge options changed (SetChoices).
    void ChoicesChanged();
    // Stop was pressed, or a confirmed close asks the running job to end.
    void JobStopRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class FormMergeHost;
    enum class MergeState { Idle, Preparing, Running };

    void BuildMenus();
    void BuildToolBar();
    void BuildPage();
    void LayOutPage();
    // The list (or the list and the show view) above the formatting group, its buttons beside it.
    void LayOutListArea();
    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    // Remembers the window's size and the list's column widths.
    void SaveWindowLayoutSetting();
    void DetectPowerPoint();
    void ShowAndLog(const QString& text);
    void SetConvertButtonToStop(bool stop);
    // The toolbar buttons' hints in the language in use.
    void ApplyToolBarHints();
    // Qt's own texts (file dialogs, standard buttons) in the language in use.
    void InstallQtTranslation();
    // Widens a toolbar button whose caption does not fit its design width.
    void FitToolBarButtons();
    // The error box text for an output folder that could not be created.
    QString FolderErrorText(const QString& folder, std::error_code ec) const;
    void RunMergeJob();

    // List helpers.
    std::vector<bool> SelectionFlags() const;
    void Rearrange(const std::vector<int>& order, const std::vector<bool>& selected);
    void AddFolderFiles(const QString& folder, bool deleteUndescribed);
    void SetRowStatus(int row, const QString& status);
    // Writes the engine's status word into a row: kept as it is for the
    // window's own checks, shown in the language in use.
    void ShowRowStatus(QTreeWidgetItem* item, const QString& status);
    // The list's headings, type and status words, the format names, the Open
    // button and the boxes' captions in the language in use.
    void ApplyListTexts();
    // The name of a source's type, by its extension, in the language in use.
    QString TypeText(const QString& path) const;
    // The core's cause of a failure in the language in use.
    QString CauseText(const std::string& cause) const;

    // The overall progress of a job in the status bar.
    void BuildStatusBar();
    void StartJobProgress(int total);
    // A row's status was set by the engine: "Merging..." starts the row, any
    // other status ends it.
    void JobRowStatusChanged(int row, const QString& status);
    void ShowJobProgress();
    // The status bar's line, shortened to its room.
    void ShowJobLine(const QString& text);
    void FitJobLine();
    // Shows `text` in `label`, shortened with "..." to the label's width.
    static void ShowElided(QLabel* label, const QString& text);
    void FinishJobProgress();
    // "n of N merged" of the last job.
    void ShowJobSummary();
    void ShowElapsed();

    // The show view and its View menu (MainFormShowView.cpp).
    void BuildShowView();
    void ApplyShowViewTexts();
    void RestoreShowView();
    void SaveShowViewSetting();
    // The list, or the splitter that holds it beside the show view.
    QWidget* ListArea() const;

    // Output folder edit.
    void edtsavepathformergepowerpointChange();
    bool edtsavepathformergepowerpointKeyPress(QKeyEvent* event);
    void edtsavepathformergepowerpointExit();
    std::string FallbackFolder() const;
    // Creates the output folder (one level) when missing; shows the error box
    // and returns false when that fails.
    bool EnsureOutputFolder(const QString& folder);

    // The job report and the box for each failed source (MainFormReport.cpp).
    void BuildReportControls();
    void ApplyReportTexts();
    void SetReportControlsEnabled(bool enabled);
    // The engine's box for a source that cannot be opened, with the cause on a line of its own.
    void ShowSourceFailure(const QString& text, const QString& path, const std::string& cause);
    // The final box of a job that failed somewhere: the failed files below its text.
    void ShowFailedJobBox();
    void ReportJobEnded();
    // The list's order commands and the drop of rows within it (MainFormOrder.cpp).
    void BuildOrderControls();
    void ApplyOrderTexts();
    void UpdateOrderCommands();
    // The merge options, the output's name and job files (MainFormJob.cpp).
    void BuildJobControls();
    void LayOutJobControls();
    void ApplyJobTexts();
    void ShowChoicesSummary();
    // The size line follows the list, the check marks and the options; it is
    // worked out once the events that changed them are done.
    void ScheduleSizeLine();
    void ShowSizeLine();
    void ChooseAndOpenJobList();
    void RestoreRememberedMerge();
    void SaveRememberedMergeSetting();
    void SetJobControlsEnabled(bool enabled);
    // The engine's options for the job; false (after the error box) when the
    // choices cannot be used.
    bool PrepareJobChoices();
    // Takes the output's name (asking before an existing named file is
    // replaced); false when the merge must not start.
    bool ReserveJobOutput(const std::string& extension);
    // Puts a replacement in place once the merge succeeded, or drops it.
    void FinishJobOutput();
    // Asks for the password of a protected source while the engine waits
    // (MainFormPasswords.cpp); skips without asking after "Skip all" and once
    // the job is stopping.
    PasswordAnswer AskSourcePassword(int row, const QString& path, bool wrongBefore);
    // Wipes the passwords of the job that ended (the sources' and the output's).
    void ForgetJobPasswords();

    MainFormSetup m_setup;
    JobState m_job;
    MergeChoices m_choices;
    OutputTarget m_outputTarget;
    std::string m_outputPassword;
    // "Skip all" was chosen in the running job.
    bool m_skipAllPasswords = false;
    // What the last opened job file held beyond what the window shows; written
    // again with the list.
    JobFile m_keptJob;
    QString m_choicesSummary;
    std::unique_ptr<EventLog> m_log;
    std::unique_ptr<TMLanguage> m_language;
    ProductProfile m_profile;
    FormatTable m_formats;
    std::vector<std::string> m_inputExtensions;
    std::filesystem::path m_tempFolder;
    std::shared_ptr<platform::RunFolder> m_runFolder;
    QString m_applicationTitle;
    PathIndex m_paths;
    bool m_checkAllNext = true;
    int m_lastRemovedIndex = 0;
    bool m_shown = false;
    bool m_closeConfirmed = false;
    bool m_formClosed = false;
    MergeState m_mergeState = MergeState::Idle;
    std::unique_ptr<MergeHost> m_host;

    // Menus.
    QMenu* m_menuFile = nullptr;
    QMenu* m_menuActions = nullptr;
    QMenu* m_menuHelp = nullptr;
    QMenu* m_menuFileList = nullptr;
    QMenu* m_menuOption = nullptr;
    QMenu* m_menuLang = nullptr;
    QAction* MenuAddfile = nullptr;
    QAction* MenuAddfolder = nullptr;
    QAction* MenuRemovefile = nullptr;
    QAction* MenuClearall = nullptr;
    QAction* MenuSelectall = nullptr;
    QAction* MenuExit = nullptr;
    QAction* MenuMerge = nullptr;
    QAction* MenuStop = nullptr;
    QAction* MenuWebsite = nullptr;
    QAction* MenuContent = nullptr;
    QAction* MenuReport = nullptr;
    QAction* MenuAbout = nullptr;
    QAction* MenuSaveList = nullptr;
    QAction* MenuLoadList = nullptr;

    // Toolbar.
    QToolBar* bsSkinToolBar2 = nullptr;
    QToolButton* bsbtnaddfile = nullptr;
    QToolButton* bsbtnaddfolder = nullptr;
    QToolButton* bsbtnremove = nullptr;
    QToolButton* bsbtnremoveall = nullptr;
    QToolButton* bsbtnconvert = nullptr;
    QToolButton* bsbtnhome = nullptr;
    QToolButton* bsbtnhelp = nullptr;

    // The merging page.
    QTreeWidget* m_list = nullptr;
    QMenu* PopeditMergePowerPoint = nullptr;
    QAction* PopOpenforMergePowerPoint = nullptr;
    QAction* PopRemoveforMergePowerPoint = nullptr;
    QAction* PopClearAllforMergePowerPoint = nullptr;
    QAction* PopCheckAllforMergePowerPoint = nullptr;
    QAction* PopMoveupforMergePowerPoint = nullptr;
    QAction* PopMovedownforMergePowerPoint = nullptr;
    QToolButton* bsSkinSpeedButton3 = nullptr;
    QToolButton* bsSkinSpeedButton4 = nullptr;
    QToolButton* bsSkinSpeedButton5 = nullptr;
    QToolButton* bsSkinSpeedButton6 = nullptr;
    QGroupBox* GBpowerpointsetting = nullptr;
    QCheckBox* Rabdiferentmaster = nullptr;
    QGroupBox* GBoutputsettingformergepowerpoint = nullptr;
    QLabel* Laboutputformat = nullptr;
    QComboBox* bsocbboutputformat = nullptr;
    QLabel* Laboutputpath = nullptr;
    QLineEdit* edtsavepathformergepowerpoint = nullptr;
    QPushButton* btnchoosepathformergepowerpoint = nullptr;
    QPushButton* btnopenmergepowerpoint = nullptr;
    QPushButton* btnmergeoptions = nullptr;
    QLabel* Labmergeoptions = nullptr;
    QLabel* Labslidesize = nullptr;
    QComboBox* cbbslidesize = nullptr;
    QLabel* Labsizeline = nullptr;
    QString m_sizeLine;
    bool m_sizeLinePending = false;
    QLabel* Laboutputname = nullptr;
    QLineEdit* edtoutputname = nullptr;

    // The status bar.
    QLabel* LabJobProgress = nullptr;
    QProgressBar* JobProgressBar = nullptr;
    QLabel* LabElapsed = nullptr;
    QTimer* tmrelapsed = nullptr;
    QElapsedTimer m_jobClock;
    int m_jobTotal = 0;
    QString m_jobLine;
    int m_jobRow = -1;
    // Rows of the running or last job that have ended: true when merged.
    std::map<int, bool> m_rowOutcome;

    QTimer* tmrprogress = nullptr;
    QTimer* TmrHidePowerPoint = nullptr;

    QActionGroup* m_languageGroup = nullptr;
    std::unique_ptr<QTranslator> m_qtTranslator;
    std::string m_qtLanguage;
    // The Merge button's caption in the language in use; empty: the design caption.
    QString m_mergeCaption;
    // The job report and the list's order commands.
    QAction* MenuJobReport = nullptr;
    QAction* MenuShowEachFailure = nullptr;
    QToolButton* btnJobReport = nullptr;
    TReportWindow* m_reportWindow = nullptr;
    bool m_showEachFailure = true;
    QAction* PopMoveTopforMergePowerPoint = nullptr;
    QAction* PopMoveBottomforMergePowerPoint = nullptr;
    QAction* PopSortByNameforMergePowerPoint = nullptr;

    TAboutForm* m_aboutForm = nullptr;
    TFrmIni* m_frmIni = nullptr;
    SlidesColumn* m_slidesColumn = nullptr;
    SlidePictures* m_pictures = nullptr;
    QSplitter* m_listSplitter = nullptr;
    ShowView* m_showView = nullptr;
    QMenu* m_menuView = nullptr;
    QAction* MenuShowView = nullptr;
};

// Loads the program's look: the style, its palette and the style sheet.
void ApplyAppearance();

} // namespace tavisk
