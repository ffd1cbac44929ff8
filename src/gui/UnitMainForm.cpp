/*
 * Builds and drives the merge program's main window: the constructor makes the menus, tool bar,
 * status bar, merge list and option groups, FormCreate loads the log, language and product
 * profile, and FormShow restores the output settings and window size on first show. A merge starts
 * in bsbtnconvertClick, which pauses the slide pictures and calls RunMergeJob. RunMergeJob copies
 * the checked rows into m_job, builds an api::Request, runs it on a TMyThread and spins a nested
 * event loop until the worker clears workerRunning. The worker reaches the window only through
 * FormMergeHost, whose calls wait for the window's thread. m_mergeState and m_closeConfirmed hold
 * back a close asked for during a merge until the job has ended.
 */
#include "gui/UnitMainForm.h"

#include "api/MergeRun.h"

#include "gui/MergeListDelegate.h"
#include "gui/SlidePictures.h"
#include "gui/SlidesColumn.h"
#include "gui/WindowTexts.h"
#include "language/UserSettings.h"
#include "log/FileAccess.h"
#include "log/IoError.h"
#include "log/SystemReport.h"
#include "merge/SourceSearch.h"
#include "merge/detection/PowerPointDetection.h"
#include "merge/package/EncryptedPackage.h"
#include "output/FolderTree.h"
#include "profile/IniFile32.h"
#include "output/OutputRules.h"
#include "output/OutputFile.h"
#include "output/OwnedFiles.h"
#include "output/TempFolder.h"
#include "platform/FileStamps.h"
#include "platform/FolderReader.h"
#include "platform/SystemProcessControl.h"
#include "platform/SystemInfo.h"
#include "platform/UserFolders.h"
#include "platform/WindowParenting.h"
#include "gui/dialogs/MessageBoxes.h"
#include "gui/dialogs/UnitAbout.h"
#include "gui/dialogs/UnitFrmIni.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTranslator>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

// Registers the icons and the style sheet compiled into the program.
void InitTaviskResources()
{
    // The function-local static makes Q_INIT_RESOURCE run once per process, though both the
    // constructor and ApplyAppearance call this; the function stays outside namespace tavisk
    // because Q_INIT_RESOURCE must be used from the global namespace.
    static const bool registered = [] {
        Q_INIT_RESOURCE(tavisk);
        return true;
    }();
    (void)registered;
}

namespace tavisk {

namespace fs = std::filesystem;

namespace {

// Column indexes of the merge list; kStatusColumn and kSlidesColumn are declared elsewhere.
constexpr int kColumnFileName = 0;
constexpr int kColumnPath = 1;
constexpr int kColumnType = 2;

// The slide range text of a row, kept on its first cell; empty for every slide.
constexpr int kSlidesRole = Qt::UserRole + 1;
// The untranslated status word each row shows before a merge; ShowRowStatus keeps it raw and shows
// it through LiteralText.
constexpr const char* kStatusNone = "--";
// Design captions of the merge button, used when the language has no text for it.
constexpr const char* kCaptionMerge = "Merge";
constexpr const char* kCaptionStop = "Stop";
constexpr const char* kStatusSuccess = "Success";
// The smallest width of each tool-bar button; FitToolBarButtons widens a button past it for a long
// caption.
constexpr int kToolButtonWidth = 68;
// The window's start size (within the screen) and its smallest: room for every
// column of the list at the start, and for a few rows and the options at the least.
constexpr int kStartWidth = 900;
constexpr int kStartHeight = 640;
constexpr int kMinimumWidth = 580;
constexpr int kMinimumHeight = 460;

// Both helpers treat std::string as UTF-8, as QString::fromStdString and toStdString do.
QString FromStd(const std::string& text) { return QString::fromStdString(text); }
std::string ToStd(const QString& text) { return text.toStdString(); }

QIcon Icon(const char* name)
{
    // Icons come from the compiled-in resources, so InitTaviskResources must have run first.
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
}

// Runs `work` on the window's thread and returns when it is done.
void RunOnWindowThread(QObject* window, const std::function<void()>& work)
{
    // Called on the window's own thread, the work runs at once: a BlockingQueuedConnection to an
    // object on the calling thread would deadlock.
    if (QThread::currentThread() == window->thread()) {
        work();
        return;
    }
    // The caller waits until the work is done, so lambdas that capture locals by reference stay
    // valid.
    QMetaObject::invokeMethod(window, work, Qt::BlockingQueuedConnection);
}

} // namespace

// The engine's window work, carried out on the window's thread. The engine's
// thread waits for each call, so a status, the overlay or a notice is on
// screen before the engine goes on.
class FormMergeHost final : public MergeObserver {
public:
    // The two timers belong to the form and are only started or stopped through the window's
    // thread.
    explicit FormMergeHost(TMainForm& form, QTimer& progress, QTimer& hide)
        : m_form(form), m_progress(progress), m_hide(hide) {}

    void SetRowStatus(int row, const std::string& status) override
    {
        RunOnWindowThread(&m_form, [&] {
            // A row that no longer exists is skipped, but the status still reaches the status
            // bar's count.
            if (QTreeWidgetItem* item = m_form.MergeList()->topLevelItem(row))
                m_form.ShowRowStatus(item, FromStd(status));
            m_form.JobRowStatusChanged(row, FromStd(status));
        });
        // A row starting to merge drops the cause of an earlier row, so a later notice never names
        // another file's error.
        if (status == kStatusMerging) {
            m_causeRow = -1;
            m_cause.clear();
        }
    }
    // Written on the calling thread without a hop; ShowNotice reads the fields inside a blocking
    // call, while that same thread waits.
    void ReportError(int row, const std::string& message) override
    {
        m_causeRow = row;
        m_cause = message;
    }
    void RefreshList() override
    {
        // A repaint of the viewport lets MergeListDelegate draw the current progressPercent.
        RunOnWindowThread(&m_form, [&] { m_form.MergeList()->viewport()->update(); });
    }
    void SetProgressTimer(bool on) override
    {
        // A QTimer can only be started and stopped from the thread it lives on, hence the hop.
        RunOnWindowThread(&m_form, [&] { on ? m_progress.start() : m_progress.stop(); });
    }
    void SetHideTimer(bool on) override
    {
        RunOnWindowThread(&m_form, [&] { on ? m_hide.start() : m_hide.stop(); });
    }
    void AdoptApplicationWindow(const std::string& caption, int panel) override
    {
        RunOnWindowThread(&m_form, [&] {
            // Any panel number but 1 picks Panel2; winId is asked for inside the callback, only
            // when the adopting code needs the parent's native handle.
            QWidget* parent = m_form.findChild<QWidget*>(panel == 1 ? QStringLiteral("Panel1") : QStringLiteral("Panel2"));
            if (parent != nullptr)
                platform::AdoptTopLevelWindow(caption, [parent] { return static_cast<std::uintptr_t>(parent->winId()); });
        });
    }
    void ShowSavingOverlay() override
    {
        RunOnWindowThread(&m_form, [&] {
            m_form.FrmIni()->ShowCentred();
            // Paints the overlay before the engine goes on; user input is held back, so no click
            // reaches the form meanwhile.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    }
    void CloseSavingOverlay() override
    {
        RunOnWindowThread(&m_form, [&] { m_form.FrmIni()->close(); });
    }
    bool CanAskPassword() const override { return true; }
    PasswordAnswer AskPassword(int row, const std::string& path, bool wrongBefore) override
    {
        PasswordAnswer answer;
        // answer is filled on the window's thread and read here after the blocking call has
        // returned.
        RunOnWindowThread(&m_form, [&] { answer = m_form.AskSourcePassword(row, FromStd(path), wrongBefore); });
        return answer;
    }
    void ShowNotice(const std::string& text) override
    {
        RunOnWindowThread(&m_form, [&] {
            // The notice names the file of the row that last reported an error, or none when no
            // row has.
            const QTreeWidgetItem* item = m_causeRow >= 0 ? m_form.MergeList()->topLevelItem(m_causeRow) : nullptr;
            m_form.ShowSourceFailure(FromStd(text), item != nullptr ? item->text(kColumnPath) : QString(), m_cause);
        });
    }

private:
    TMainForm& m_form;
    QTimer& m_progress;
    QTimer& m_hide;
    // The last cause the engine gave for the row being merged.
    int m_causeRow = -1;
    std::string m_cause;
};

MainFormSetup DefaultMainFormSetup()
{
    // Every path and service of the window is gathered here; tests can hand TMainForm a setup of
    // their own instead.
    const platform::UserFolders folders = platform::CurrentUserFolders();
    MainFormSetup setup;
    setup.programFolder = folders.executableFolder;
    // Falls back to the folder Qt reports for the executable when the platform gave none.
    if (setup.programFolder.empty())
        setup.programFolder = PathFromUtf8(QCoreApplication::applicationDirPath().toStdString());
    setup.writableFolder = platform::WritableStateFolder(folders);
    setup.cacheFolder = folders.cache;
    setup.homeFolder = folders.home;
    // Used to find and end the processes that would disturb a merge, and to hide their windows.
    setup.processes = std::make_shared<platform::SystemProcessControl>();
    // Files the run made are told apart from others by the system's own stamps.
    OwnedFiles::SetStampReader(platform::ReadFileStamp);
    // Folders are searched with the system's own calls, at any path length.
    SetFolderReader(platform::ReadFolder);
    // A run folder that cannot be started is left empty; ResetTempFolder tries to make one again
    // later, and the backend then gets an empty work path.
    try {
        setup.runFolder = platform::RunFolder::Start(TempFolderPath(setup.cacheFolder));
        OwnedFiles::Instance().SetJournal(setup.runFolder->journal());
    } catch (...) {
    }
    setup.backend = DefaultMergeBackend(setup.runFolder ? setup.runFolder->path() : fs::path());
    // A separate runner for drawing slide pictures, so picture work does not go through the
    // merge's process control.
    setup.pictureRunner = std::make_shared<platform::SystemProcessRunner>();
    return setup;
}

void TMyThread::run()
{
    // -1 marks the worker as running for RunMergeJob's polling loop.
    m_job.workerRunning = -1;
    if (m_body)
        m_body();
    // The engine leaves workerRunning at 0 on all of its paths; a body that
    // ended otherwise must not keep the window waiting.
    m_job.workerRunning = 0;
}

// ---------------------------------------------------------------------------
// Construction

TMainForm::TMainForm(MainFormSetup setup, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                              | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                              | Qt::WindowCloseButtonHint
                              | Qt::CustomizeWindowHint)
    , m_setup(std::move(setup))
{
    // Resources first: the window icon and every icon below are loaded from them.
    InitTaviskResources();
    setObjectName(QStringLiteral("Mainform"));
    setWindowIcon(Icon("quarvel-tavisk"));

    // Every 100 ms tmrprogressTimer moves the row progress animation while a merge runs.
    tmrprogress = new QTimer(this);
    tmrprogress->setObjectName(QStringLiteral("tmrprogress"));
    tmrprogress->setInterval(100);
    connect(tmrprogress, &QTimer::timeout, this, &TMainForm::tmrprogressTimer);
    // Every 10 ms while a merge runs, the main windows of the office program the merge drives are
    // hidden.
    TmrHidePowerPoint = new QTimer(this);
    TmrHidePowerPoint->setObjectName(QStringLiteral("TmrHidePowerPoint"));
    TmrHidePowerPoint->setInterval(10);
    connect(TmrHidePowerPoint, &QTimer::timeout, this, &TMainForm::TmrHidePowerPointTimer);

    // The order matters: BuildPage sizes the central widget by the tool bar's and status bar's
    // heights, and EnableMergeControls touches controls of every Build step, so it comes last.
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    BuildPage();
    BuildReportControls();
    BuildOrderControls();
    BuildShowView();
    EnableMergeControls();

    // Made last, holding references to both timers, which live as long as the form.
    m_host = std::make_unique<FormMergeHost>(*this, *tmrprogress, *TmrHidePowerPoint);
}

TMainForm::~TMainForm()
{
    // The output password is wiped before the form's memory is released.
    WipeSecret(m_outputPassword);
    delete m_aboutForm;
    // m_frmIni is made without a parent in FormCreate, so the form deletes it itself; both
    // pointers are still null when FormCreate ended early.
    delete m_frmIni;
}

void TMainForm::BuildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    // Menu entries start with key names such as "M0001" as text; the object name is what
    // SetControlCaption looks controls up by when a language is applied.
    auto action = [this](QMenu* menu, QAction*& member, const char* name, const char* text, const char* icon,
                         void (TMainForm::*handler)()) {
        member = menu->addAction(QString::fromLatin1(text));
        member->setObjectName(QString::fromLatin1(name));
        if (icon != nullptr)
            member->setIcon(Icon(icon));
        connect(member, &QAction::triggered, this, handler);
    };
    auto menu = [bar](const char* name, const char* title) {
        QMenu* m = bar->addMenu(QString::fromLatin1(title));
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };

    m_menuFile = menu("MenuFile", "M0012");
    action(m_menuFile, MenuAddfile, "MenuAddfile", "M0001", "add-file", &TMainForm::bsbtnaddfileClick);
    action(m_menuFile, MenuAddfolder, "MenuAddfolder", "M0002", "add-folder", &TMainForm::btnaddfolderClick);
    m_menuFile->addSeparator();
    action(m_menuFile, MenuRemovefile, "MenuRemovefile", "M0003", "remove", &TMainForm::bsbtnremoveClick);
    action(m_menuFile, MenuClearall, "MenuClearall", "M0004", "clear-all", &TMainForm::bsbtnremoveallClick);
    action(m_menuFile, MenuSelectall, "MenuSelectall", "M0005", nullptr, &TMainForm::MenuSelectAllClick);
    m_menuFile->addSeparator();
    action(m_menuFile, MenuExit, "MenuExit", "M0015", nullptr, &TMainForm::MenuExitClick);

    m_menuActions = menu("MenuActions", "M0013");
    action(m_menuActions, MenuMerge, "MenuMerge", "M0016", "merge", &TMainForm::bsbtnconvertClick);
    action(m_menuActions, MenuStop, "MenuStop", "M0017", "stop", &TMainForm::MenuStopClick);

    // Keys: Ctrl+O adds files, Ctrl+Enter merges, F1 opens the help; each works
    // while its menu entry is enabled. Delete belongs to the list (BuildPage).
    MenuAddfile->setShortcut(QKeySequence::Open);
    MenuAddfolder->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    // Return and the keypad's Enter are separate keys, so both are bound.
    MenuMerge->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});

    m_menuHelp = menu("MenuHelp", "M0014");
    action(m_menuHelp, MenuWebsite, "MenuWebsite", "M0006", "home", &TMainForm::bsbtnhomeClick);
    action(m_menuHelp, MenuContent, "MenuContent", "M0007", "help", &TMainForm::bsbtnhelpClick);
    action(m_menuHelp, MenuReport, "MenuReport", "M0010", nullptr, &TMainForm::MenuReportClick);
    action(m_menuHelp, MenuAbout, "MenuAbout", "M0011", nullptr, &TMainForm::MenuAboutClick);
    MenuContent->setShortcut(QKeySequence::HelpContents);

    // The list file menu, never shown (its entries are also in the File
    // menu), and the options menu whose language submenu lists the language
    // files.
    m_menuFileList = menu("MenuFileList", "M0018");
    MenuSaveList = m_menuFileList->addAction(QStringLiteral("M0019"));
    MenuSaveList->setObjectName(QStringLiteral("MenuSaveList"));
    action(m_menuFileList, MenuLoadList, "MenuLoadList", "M0020", nullptr, &TMainForm::MenuLoadListClick);
    // The menu stays in the menu bar but is never shown.
    m_menuFileList->menuAction()->setVisible(false);
    // The Options and Language titles are set by SetMainCaption; the language entries are added in
    // FormCreate.
    m_menuOption = menu("MenuOption", "M0002");
    m_menuLang = m_menuOption->addMenu(QStringLiteral("M0014"));
    m_menuLang->setObjectName(QStringLiteral("MenuLang"));
}

void TMainForm::BuildToolBar()
{
    bsSkinToolBar2 = new QToolBar(this);
    bsSkinToolBar2->setObjectName(QStringLiteral("bsSkinToolBar2"));
    bsSkinToolBar2->setMovable(false);
    bsSkinToolBar2->setFloatable(false);
    bsSkinToolBar2->setIconSize(QSize(32, 32));
    // With no context menu, a right click cannot hide the tool bar through QMainWindow's tool bar
    // menu.
    bsSkinToolBar2->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, bsSkinToolBar2);

    auto button = [this](QToolButton*& member, const char* name, const char* caption, const char* icon,
                         void (TMainForm::*handler)()) {
        member = new QToolButton(bsSkinToolBar2);
        member->setObjectName(QString::fromLatin1(name));
        member->setText(QString::fromLatin1(caption));
        member->setIcon(Icon(icon));
        member->setIconSize(QSize(32, 32));
        member->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        member->setAutoRaise(true);
        // FitToolBarButtons changes this width when the caption needs more room.
        member->setFixedWidth(kToolButtonWidth);
        // Reached through the menus and their keys: no Tab stop of their own.
        member->setFocusPolicy(Qt::NoFocus);
        connect(member, &QToolButton::clicked, this, handler);
        bsSkinToolBar2->addWidget(member);
    };
    bsSkinToolBar2->addSeparator();
    button(bsbtnaddfile, "bsbtnaddfile", "Add files", "add-file", &TMainForm::bsbtnaddfileClick);
    button(bsbtnaddfolder, "bsbtnaddfolder", "Add folder", "add-folder", &TMainForm::btnaddfolderClick);
    button(bsbtnremove, "bsbtnremove", "Remove", "remove", &TMainForm::bsbtnremoveClick);
    button(bsbtnremoveall, "bsbtnremoveall", "Clear All", "clear-all", &TMainForm::bsbtnremoveallClick);
    bsSkinToolBar2->addSeparator();
    button(bsbtnconvert, "bsbtnconvert", kCaptionMerge, "merge", &TMainForm::bsbtnconvertClick);
    bsSkinToolBar2->addSeparator();
    button(bsbtnhome, "bsbtnhome", "Home", "home", &TMainForm::bsbtnhomeClick);
    button(bsbtnhelp, "bsbtnhelp", "Help", "help", &TMainForm::bsbtnhelpClick);
}

void TMainForm::BuildPage()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    setCentralWidget(central);

    // Two panels that are never seen: the automated office program's windows
    // are made their children while a merge drives it.
    for (const auto& [name, area] : {std::pair{"Panel1", QRect(667, 95, 88, 103)}, std::pair{"Panel2", QRect(675, 228, 73, 100)}}) {
        auto* hidden = new QWidget(central);
        hidden->setObjectName(QLatin1String(name));
        hidden->setGeometry(area);
        hidden->hide();
    }

    auto* panel = new QFrame(central);
    panel->setObjectName(QStringLiteral("bsSkinPanel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    // Design geometry only; LayOutPage replaces it as soon as the central widget has its size.
    panel->setGeometry(11, 8, 636, 397);
    auto* page = new QWidget(panel);
    page->setObjectName(QStringLiteral("bsSkinPageControl1"));
    page->setGeometry(4, 4, 628, 389);

    // The merge list with its strip of small buttons.
    m_list = new QTreeWidget(page);
    m_list->setObjectName(QStringLiteral("bsskinMergePowerPointfilelist"));
    m_list->setGeometry(3, 5, 583, 236);
    // Four columns here; SlidesColumn adds the fifth.
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Path"), QStringLiteral("Type"),
                             QStringLiteral("Status")});
    m_list->setColumnWidth(kColumnFileName, 150);
    m_list->setColumnWidth(kColumnPath, 180);
    m_list->setColumnWidth(kColumnType, 150);
    m_list->setColumnWidth(kStatusColumn, 90);
    // The file name takes the width the other columns leave.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(kColumnFileName, QHeaderView::Stretch);
    m_list->header()->setMinimumSectionSize(40);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // No edit triggers: the Slides cell is edited only through SlidesColumn's explicit edit calls.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setAlternatingRowColors(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The delegate reads m_job.progressPercent by reference, and the callback tells it whether the
    // progress timer is running.
    m_list->setItemDelegate(
        new MergeListDelegate(m_job.progressPercent, [this] { return tmrprogress->isActive(); }, m_list));
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TMainForm::bsskinMergePowerPointfilelistSelectItem);
    connect(m_list, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The entries are enabled for the current selection before the menu opens.
        PopeditMergePowerPointPopup();
        PopeditMergePowerPoint->popup(m_list->viewport()->mapToGlobal(at));
    });

    // Delete removes the selected rows while the list has the focus, so that
    // the key still deletes text in the path edit.
    auto* deleteRows = new QShortcut(QKeySequence::Delete, m_list, this, &TMainForm::bsbtnremoveClick,
                                     Qt::WidgetShortcut);
    deleteRows->setObjectName(QStringLiteral("DeleteRowsShortcut"));

    PopeditMergePowerPoint = new QMenu(m_list);
    PopeditMergePowerPoint->setObjectName(QStringLiteral("PopeditMergePowerPoint"));
    auto pop = [this](QAction*& member, const char* name, const char* text, const char* icon,
                      void (TMainForm::*handler)()) {
        member = PopeditMergePowerPoint->addAction(QString::fromLatin1(text));
        member->setObjectName(QString::fromLatin1(name));
        if (icon != nullptr)
            member->setIcon(Icon(icon));
        connect(member, &QAction::triggered, this, handler);
    };
    // The leading spaces are part of the design texts until a language replaces them.
    pop(PopOpenforMergePowerPoint, "PopOpenforMergePowerPoint", " Open", nullptr,
        &TMainForm::PopOpenforMergePowerPointClick);
    PopeditMergePowerPoint->addSeparator();
    pop(PopRemoveforMergePowerPoint, "PopRemoveforMergePowerPoint", " Remove File", "remove",
        &TMainForm::bsbtnremoveClick);
    pop(PopClearAllforMergePowerPoint, "PopClearAllforMergePowerPoint", " Clear All", "clear-all",
        &TMainForm::bsbtnremoveallClick);
    pop(PopCheckAllforMergePowerPoint, "PopCheckAllforMergePowerPoint", " Select All", nullptr,
        &TMainForm::MenuSelectAllClick);
    PopeditMergePowerPoint->addSeparator();
    pop(PopMoveupforMergePowerPoint, "PopMoveupforMergePowerPoint", " Move Up", "move-up",
        &TMainForm::bsSkinSpeedButton5Click);
    pop(PopMovedownforMergePowerPoint, "PopMovedownforMergePowerPoint", " Move Down", "move-down",
        &TMainForm::bsSkinSpeedButton6Click);
    // Only the process runner is set; SetThumbnailOptions can replace the options later.
    NativeOptions pictureOptions;
    pictureOptions.processRunner = m_setup.pictureRunner;
    // Made before SlidesColumn, whose constructor connects to m_form.Pictures().
    m_pictures = new SlidePictures(m_setup.cacheFolder, pictureOptions, this);
    // Ctrl+Up and Ctrl+Down move the selected rows while the list has the focus.
    PopMoveupforMergePowerPoint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    PopMovedownforMergePowerPoint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    // With WidgetShortcut the shortcut belongs to the action added to the list, so Ctrl+Up and
    // Ctrl+Down act only while the list has the focus.
    for (QAction* move : {PopMoveupforMergePowerPoint, PopMovedownforMergePowerPoint}) {
        move->setShortcutContext(Qt::WidgetShortcut);
        m_list->addAction(move);
    }
    m_slidesColumn = new SlidesColumn(*this, m_list);
    // Appends a separator and "Choose slides..." to this same pop-up menu.
    m_slidesColumn->AddMenuEntry(PopeditMergePowerPoint);

    auto side = [this, page](QToolButton*& member, const char* name, const char* icon, const char* tip, int top,
                             void (TMainForm::*handler)()) {
        member = new QToolButton(page);
        member->setObjectName(QString::fromLatin1(name));
        member->setIcon(Icon(icon));
        member->setIconSize(QSize(20, 20));
        member->setToolTip(QString::fromLatin1(tip));
        member->setAutoRaise(true);
        member->setFocusPolicy(Qt::NoFocus);
        // Design position; LayOutListArea places the buttons again on each layout.
        member->setGeometry(591, top, 30, 30);
        connect(member, &QToolButton::clicked, this, handler);
    };
    side(bsSkinSpeedButton3, "bsSkinSpeedButton3", "add-file", "Add files", 5, &TMainForm::bsbtnaddfileClick);
    side(bsSkinSpeedButton4, "bsSkinSpeedButton4", "remove", "Remove", 39, &TMainForm::bsbtnremoveClick);
    side(bsSkinSpeedButton5, "bsSkinSpeedButton5", "move-up", "Move up", 73, &TMainForm::bsSkinSpeedButton5Click);
    side(bsSkinSpeedButton6, "bsSkinSpeedButton6", "move-down", "Move down", 107,
         &TMainForm::bsSkinSpeedButton6Click);

    // The formatting option.
    GBpowerpointsetting = new QGroupBox(QStringLiteral("G0008"), page);
    GBpowerpointsetting->setObjectName(QStringLiteral("GBpowerpointsetting"));
    GBpowerpointsetting->setGeometry(3, 247, 618, 47);
    Rabdiferentmaster = new QCheckBox(QStringLiteral("Keep source formatting for each PowerPoint Presentation"),
                                      GBpowerpointsetting);
    Rabdiferentmaster->setObjectName(QStringLiteral("Rabdiferentmaster"));
    Rabdiferentmaster->setGeometry(14, 20, 590, 22);
    // Checked means formattingMode 0, which the merge request turns into Formatting::Keep.
    Rabdiferentmaster->setChecked(true);

    // The output group.
    GBoutputsettingformergepowerpoint = new QGroupBox(QStringLiteral("G0003"), page);
    GBoutputsettingformergepowerpoint->setObjectName(QStringLiteral("GBoutputsettingformergepowerpoint"));
    GBoutputsettingformergepowerpoint->setGeometry(3, 300, 618, 86);
    Laboutputformat = new QLabel(QStringLiteral("Select output format:"), GBoutputsettingformergepowerpoint);
    Laboutputformat->setObjectName(QStringLiteral("Laboutputformat"));
    Laboutputformat->setGeometry(14, 22, 150, 24);
    bsocbboutputformat = new QComboBox(GBoutputsettingformergepowerpoint);
    bsocbboutputformat->setObjectName(QStringLiteral("bsocbboutputformat"));
    bsocbboutputformat->setGeometry(168, 21, 314, 26);
    bsocbboutputformat->setMaxVisibleItems(4);
    // The size hint follows the entries, so that the box can show the longest
    // one in full (".ppt" and ".pps" differ only at the end).
    bsocbboutputformat->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Its list is drawn as a plain item list, whose highlighted entry takes the
    // style sheet's selection colours; drawn as a menu, the box's own white
    // background would become the highlight under white text.
    bsocbboutputformat->setItemDelegate(new QStyledItemDelegate(bsocbboutputformat));
    // The lambda drops the index the signal carries; the handler reads the current entry itself.
    connect(bsocbboutputformat, &QComboBox::currentIndexChanged, this, [this] { bsocbboutputformatChange(); });
    Laboutputformat->setBuddy(bsocbboutputformat);
    Laboutputpath = new QLabel(QStringLiteral("Customize save path:"), GBoutputsettingformergepowerpoint);
    Laboutputpath->setObjectName(QStringLiteral("Laboutputpath"));
    Laboutputpath->setGeometry(14, 53, 150, 24);
    edtsavepathformergepowerpoint = new QLineEdit(GBoutputsettingformergepowerpoint);
    edtsavepathformergepowerpoint->setObjectName(QStringLiteral("edtsavepathformergepowerpoint"));
    edtsavepathformergepowerpoint->setGeometry(168, 52, 314, 26);
    Laboutputpath->setBuddy(edtsavepathformergepowerpoint);
    // The filter refuses some typed characters and repairs the folder text when the focus leaves
    // (eventFilter).
    edtsavepathformergepowerpoint->installEventFilter(this);
    connect(edtsavepathformergepowerpoint, &QLineEdit::textChanged, this,
            [this] { edtsavepathformergepowerpointChange(); });
    btnchoosepathformergepowerpoint = new QPushButton(QStringLiteral("..."), GBoutputsettingformergepowerpoint);
    btnchoosepathformergepowerpoint->setObjectName(QStringLiteral("btnchoosepathformergepowerpoint"));
    btnchoosepathformergepowerpoint->setGeometry(488, 52, 36, 26);
    connect(btnchoosepathformergepowerpoint, &QPushButton::clicked, this,
            &TMainForm::btnchoosepathformergepowerpointClick);
    btnopenmergepowerpoint = new QPushButton(QStringLiteral("Open"), GBoutputsettingformergepowerpoint);
    btnopenmergepowerpoint->setObjectName(QStringLiteral("btnopenmergepowerpoint"));
    btnopenmergepowerpoint->setGeometry(530, 52, 74, 26);
    connect(btnopenmergepowerpoint, &QPushButton::clicked, this, &TMainForm::btnopenmergepowerpointClick);
    // Makes btnmergeoptions, cbbslidesize and edtoutputname, which the tab order below needs.
    BuildJobControls();

    // Tab goes down the window: the list, the formatting, the options and the
    // size, then the output's format, folder and name.
    const QList<QWidget*> tabOrder{m_list,          Rabdiferentmaster,
                                   btnmergeoptions, cbbslidesize,
                                   bsocbboutputformat, edtsavepathformergepowerpoint,
                                   btnchoosepathformergepowerpoint, btnopenmergepowerpoint,
                                   edtoutputname};
    // Each widget is chained to the next: list, then formatting, and so on down to the output
    // name.
    for (int i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);

    // F10 opens the menu bar's first menu, from where the arrows lead on.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this, this, [this] {
        menuBar()->setActiveAction(m_menuFile->menuAction());
    });
    menuKey->setObjectName(QStringLiteral("MenuBarShortcut"));

    // The central widget starts at the start window size less the menu bar, tool bar and status
    // bar, so the first layout matches the start size.
    central->resize(kStartWidth, kStartHeight - menuBar()->sizeHint().height() - bsSkinToolBar2->sizeHint().height()
                                     - statusBar()->sizeHint().height());
    // From now on every resize of the central widget runs LayOutPage through eventFilter.
    central->installEventFilter(this);
    LayOutPage();
}

void TMainForm::LayOutPage()
{
    // The panel fills the page area below the toolbar; the option groups keep
    // their heights at its bottom and the list takes what is left. What the
    // window gains over its start size goes to the list and the path edit.
    QWidget* central = centralWidget();
    auto* panel = central->findChild<QFrame*>(QStringLiteral("bsSkinPanel1"));
    QWidget* page = panel->findChild<QWidget*>(QStringLiteral("bsSkinPageControl1"));
    // An 11-pixel margin on each side and 6 at top and bottom. Worked example: a central widget
    // 660 wide gives a panel 638 wide and a page 630 wide.
    panel->setGeometry(11, 6, central->width() - 22, central->height() - 12);
    page->setGeometry(4, 4, panel->width() - 8, panel->height() - 8);
    // At the design page width of 628 the groups are 618 wide, the width they were built with.
    const int groupWidth = page->width() - 10;
    // At a group width of 618 this is 314, the edit's design width; every pixel the group gains
    // goes to the edit.
    edtsavepathformergepowerpoint->resize(groupWidth - 304, edtsavepathformergepowerpoint->height());
    // Wide enough for its longest entry, within the group. The width is fixed:
    // a box that fits itself to its entries would otherwise widen itself past
    // the group a moment after its entries change (a language change).
    bsocbboutputformat->setFixedWidth(
        std::min(std::max(bsocbboutputformat->sizeHint().width(), 314), groupWidth - 182));
    // At a group width of 618 the buttons land at 488 and 530, their design places; they move
    // right as the group widens.
    btnchoosepathformergepowerpoint->move(groupWidth - 130, btnchoosepathformergepowerpoint->y());
    btnopenmergepowerpoint->move(groupWidth - 88, btnopenmergepowerpoint->y());
    // The option groups at the page's bottom, the list and its buttons above them.
    LayOutJobControls();
}

void TMainForm::LayOutListArea()
{
    // The list takes the page above the formatting group; its buttons stand in
    // a column at its right, in more columns when the list is too short for one.
    QWidget* page = GBpowerpointsetting->parentWidget();
    constexpr int kTop = 5;
    constexpr int kButton = 30;
    constexpr int kGap = 4;
    const std::array buttons{bsSkinSpeedButton3, bsSkinSpeedButton4, bsSkinSpeedButton5, bsSkinSpeedButton6};
    const int count = static_cast<int>(buttons.size());
    // The room above the formatting group, less 6 below and the top margin of 5: a group at 247
    // gives 236, the list's design height.
    const int height = std::max(0, GBpowerpointsetting->y() - 6 - kTop);
    // Buttons that fit in one column: (236 + 4) / 34 is 7, clamped to the 4 buttons.
    const int fitting = std::clamp((height + kGap) / (kButton + kGap), 1, count);
    // Columns needed, then rows per column. Worked example: a height of 100 fits 3, so 2 columns
    // of 2 rows; 236 gives 1 column of 4.
    const int columns = (count + fitting - 1) / fitting;
    const int rows = (count + columns - 1) / columns;
    // With one column on a 628-wide page the strip starts at 628 - 7 - 30 = 591, the design place
    // of the buttons.
    const int stripLeft = page->width() - 7 - columns * kButton - (columns - 1) * kGap;
    for (int i = 0; i < count; ++i)
        buttons[static_cast<std::size_t>(i)]->setGeometry(stripLeft + (i / rows) * (kButton + kGap),
                                                          kTop + (i % rows) * (kButton + kGap), kButton, kButton);
    // The list ends 5 pixels before the strip: 591 - 8 gives 583, its design width.
    ListArea()->setGeometry(3, kTop, std::max(0, stripLeft - 5 - 3), height);
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

void TMainForm::SaveLog(const std::string& message)
{
    // Lines logged before FormCreate made the log are dropped.
    if (!m_log)
        return;
    try {
        m_log->SaveLog(message);
    } catch (const IoError&) {
        // A log that cannot be written costs the line, not the program.
    }
}

QString TMainForm::LanguageText(const char* section, const char* key) const
{
    // Empty before FormCreate loads a language; callers then fall back on their own English text.
    return m_language ? FromStd(m_language->Text(section, key)) : QString();
}

bool TMainForm::FormCreate()
{
    // A clock from the setup wins, so tests can fix the log's time.
    m_log = std::make_unique<EventLog>(m_setup.writableFolder, m_setup.clock ? m_setup.clock
                                                                             : std::make_shared<SystemClock>());
    try {
        // A log file that cannot be made leaves the program running; SaveLog then swallows each
        // failed write.
        m_log->CreateIfMissing();
    } catch (const IoError&) {
    }
    SaveLog("Create eventlogfile Finish");
    SaveLog("----------Application Run--------------------------");

    LoadMakerAddresses(m_profile);
    SaveLog("LoadMessage Finish");

    const fs::path settingsFile = m_setup.writableFolder / kUserSettingsFileName;
    // The language remembered in the settings file is the one the window starts with.
    m_language = std::make_unique<TMLanguage>(m_setup.programFolder, ReadRememberedLanguage(settingsFile));
    m_language->SetHost(this);
    m_languageGroup = new QActionGroup(m_menuLang);
    // Exclusive, so one language entry is ticked at a time; ApplyListTexts ticks the one in use.
    m_languageGroup->setExclusive(true);
    for (const std::string& name : m_language->LanguageMenuEntries()) {
        QAction* entry = m_menuLang->addAction(FromStd(name));
        entry->setCheckable(true);
        m_languageGroup->addAction(entry);
        // The entry's text is the language name handed to ChangeLanguage.
        connect(entry, &QAction::triggered, this, [this, entry] { m_language->ChangeLanguage(ToStd(entry->text())); });
    }
    SaveLog("Create Language Finish");

    try {
        // A missing profile shows its message as a fatal error, and FormCreate returns false.
        ProductSetup product = LoadProductProfile(m_setup.programFolder / kProfileFileName);
        m_profile = std::move(product.profile);
        m_formats = std::move(product.formats);
    } catch (const ProfileFileMissing& missing) {
        MessageBoxes::ShowFatalError(QString::fromLatin1(missing.what()));
        return false;
    } catch (const IniFileError&) {
        // A profile that exists but cannot be read leaves the program as
        // unusable as a missing one.
        MessageBoxes::ShowFatalError(QString::fromLatin1(kProfileMissingMessage.data()));
        return false;
    }
    m_inputExtensions = m_formats.inputExtensions;
    // Signals are blocked so bsocbboutputformatChange does not run for each added entry.
    bsocbboutputformat->blockSignals(true);
    for (const OutputFormatEntry& entry : m_formats.outputFormats)
        bsocbboutputformat->addItem(FromStd(entry.Caption), FromStd(entry.Title));
    bsocbboutputformat->blockSignals(false);
    // The drop-down shows every caption in full even where the box cuts it.
    bsocbboutputformat->view()->setMinimumWidth(bsocbboutputformat->view()->sizeHintForColumn(0) + 24);

    // The application title lives here rather than in the toolkit's display
    // name, which some desktops would append to every box's caption.
    m_applicationTitle = FromStd(m_profile.productName);
    SaveLog("SetAppInfo Finish");
    SetMainCaption();

    setAcceptDrops(true);

    SystemReportFacts facts = ReadSystemFacts();
    facts.productName = m_profile.productName;
    facts.versionText = m_profile.versionText;
    facts.editionName = m_profile.editionName;
    facts.website = m_profile.makerSiteUrl;
    try {
        // The callback adds the work folder reset and the engine line to the system report; when
        // the report cannot be written, the folder is still reset.
        WriteSystemReport(*m_log, facts, [this] {
            ResetTempFolder();
            // Finding soffice on the PATH only changes the log line, nothing else.
            const bool office = !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
            m_log->Savesysteminfo("Merge engine: " + m_setup.backend.name + (office ? ", LibreOffice found"
                                                                                      : ", LibreOffice not found"));
        });
    } catch (const IoError&) {
        ResetTempFolder();
    }

    // The first disturbing process found running brings up one question; on yes every listed
    // process is ended, and the loop stops.
    for (const std::string& process : m_setup.backend.disturbingProcesses) {
        if (!m_setup.processes || !m_setup.processes->IsProcessRunning(process))
            continue;
        SaveLog("winword.exe/excel.exe/powerpnt.exe is running");
        // No ends the start: FormCreate returns false.
        if (!MessageBoxes::AskStartupQuestion(this, LanguageText("Mainform", "T0063"), m_applicationTitle)) {
            SaveLog("Application.Terminate");
            return false;
        }
        for (const std::string& name : m_setup.backend.disturbingProcesses)
            m_setup.processes->EndProcessByName(name);
        SaveLog("kill winword.exe and excel.exe and powerpnt.exe");
        break;
    }
    SaveLog("MainForm  <create> Finish");

    m_aboutForm = new TAboutForm(this);
    // No parent: the saving overlay is a window of its own, which the destructor deletes.
    m_frmIni = new TFrmIni(nullptr);
    return true;
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // FormShow runs on the first show only, not after a minimise or a hide.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TMainForm::FormShow()
{
    m_language->ChangeLanguage("");
    SaveLog("Load Language Finish");
    // The first Select All checks every row.
    m_checkAllNext = true;
    ResetTempFolder();
    try {
        // A detection that throws leaves the version as it was.
        DetectPowerPoint();
    } catch (...) {
    }
    if (m_setup.processes) {
        // The disturbing processes are ended again here, without a question.
        for (const std::string& name : m_setup.backend.disturbingProcesses)
            m_setup.processes->EndProcessByName(name);
    }

    edtsavepathformergepowerpoint->setText(
        FromStd(UserOutputFolder(NativePathFlavour, m_setup.homeFolder.string())));
    if (bsocbboutputformat->count() > 1) {
        // With more than one format, entry 1 when the detected version is 12 or above, else entry
        // 0; the change handler runs too, since setCurrentIndex does not emit when the index is
        // already 0.
        bsocbboutputformat->setCurrentIndex(m_job.powerPointVersion >= 12 ? 1 : 0);
        bsocbboutputformatChange();
    }
    RestoreRememberedMerge();
    // The window starts at its start size or at the normal size it had when it
    // was last closed, within the screen and never below its smallest size;
    // maximised again when it was closed maximised.
    const WindowLayout remembered = ReadWindowLayout(m_setup.writableFolder / kUserSettingsFileName);
    const QSize smallest(kMinimumWidth, kMinimumHeight);
    // Worked example: nothing remembered gives 900×640; on a screen with 1280×600 free that
    // becomes 900×600, which is above 580×460 and stays.
    QSize size = remembered.width > 0 ? QSize(remembered.width, remembered.height) : QSize(kStartWidth, kStartHeight);
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size());
    size = size.expandedTo(smallest);
    // Widths remembered before a column was added still apply to the columns
    // they were for; the file name's column takes what the others leave.
    if (!remembered.columnWidths.empty() && static_cast<int>(remembered.columnWidths.size()) <= m_list->columnCount()) {
        for (int column = kColumnFileName + 1; column < static_cast<int>(remembered.columnWidths.size()); ++column)
            m_list->setColumnWidth(column, remembered.columnWidths[static_cast<std::size_t>(column)]);
    }
    setMinimumSize(smallest);
    resize(size);
    // Activating the layout gives the central widget its new size before LayOutPage reads it.
    layout()->activate();
    LayOutPage();
    RestoreShowView();
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Moves the window by the offset between the screen's centre and its frame's centre.
        move(area.center() - frameGeometry().center() + pos());
    }
    // Maximised after the normal size is set, so leaving the maximised state returns to that size.
    if (remembered.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TMainForm::DetectPowerPoint()
{
    SaveLog("Get Office PowerPoint Information:");
    try {
        // With no detection function the version is 0, and bsbtnconvertClick refuses every merge
        // below 8.
        m_job.powerPointVersion = m_setup.backend.detectVersion ? m_setup.backend.detectVersion() : 0;
        SaveLog(PowerPointVersionLogLine(m_job.powerPointVersion));
    } catch (const std::exception& error) {
        // Failing to log the error is ignored as well.
        try {
            m_log->Savesysteminfo("No Install MS PowerPoint");
            m_log->Savesysteminfo(std::string("Exceptional:") + error.what());
        } catch (const IoError&) {
        }
    }
}

void TMainForm::MenuExitClick()
{
    SaveLog("Mainfrom Close click");
    close();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // A second close after the user confirmed: bsbtnconvertClick calls close() once the job is
    // Idle, and only then is it accepted.
    if (m_closeConfirmed) {
        // The merge that kept the window open has ended.
        if (m_mergeState == MergeState::Idle) {
            event->accept();
            return;
        }
        event->ignore();
        return;
    }
    // The question is asked first; a No keeps the window and the job as they are.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    m_closeConfirmed = true;
    // Settings are saved at once, even when the window has to stay open until the merge ends.
    FormClose();
    if (m_mergeState != MergeState::Idle) {
        // The window stays until the merge command has seen its worker end;
        // the command closes it then.
        event->ignore();
        return;
    }
    event->accept();
}

bool TMainForm::FormCloseQuery()
{
    if (!MessageBoxes::Confirm(this, LanguageText("Mainform", "T0017")))
        return false;
    // The running job sees abortRequested in m_job; the signal tells its listeners.
    m_job.abortRequested = 1;
    emit JobStopRequested();
    return true;
}

void TMainForm::FormClose()
{
    // Runs once, though a deferred close reaches closeEvent twice.
    if (m_formClosed)
        return;
    m_formClosed = true;
    try {
        SaveCurrentLanguage(m_setup.writableFolder / kUserSettingsFileName, *m_language);
        SaveWindowLayoutSetting();
        SaveShowViewSetting();
        SaveRememberedMergeSetting();
        // A running merge may still be writing into the work folder: it goes
        // when the merge has ended.
        if (m_mergeState == MergeState::Idle)
            DeleteTempFolder();
        SaveLog("Save userlanguagesetting Finish");
        m_inputExtensions.clear();
        SaveLog("MainForm <close>");
        SaveLog("----------Application Terminate-----------------------");
    } catch (...) {
    }
    // The overlay has no parent and would otherwise stay open after the form.
    if (m_frmIni)
        m_frmIni->close();
}

void TMainForm::SaveWindowLayoutSetting()
{
    // When maximised or full screen, the normal size is saved, so the next start gets a normal
    // size as well as the maximised flag.
    const QSize size = isMaximized() || isFullScreen() ? normalGeometry().size() : this->size();
    WindowLayout layout{size.width(), size.height(), {}, isMaximized()};
    // Every column's width is saved, the Slides column's too; FormShow skips the file name's.
    for (int column = 0; column < m_list->columnCount(); ++column)
        layout.columnWidths.push_back(m_list->columnWidth(column));
    try {
        SaveWindowLayout(m_setup.writableFolder / kUserSettingsFileName, layout);
    } catch (const ProfileWriteError&) {
        // The window starts at its start size next time.
    }
}

void TMainForm::DeleteTempFolder()
{
    if (m_runFolder)
        m_runFolder->Remove();
}

// The work folder is this run's own folder inside ConvertTemp: emptied here,
// while the folders of other running windows and commands stay as they are.
void TMainForm::ResetTempFolder()
{
    try {
        if (!m_runFolder)
            m_runFolder = m_setup.runFolder ? m_setup.runFolder
                                            : std::shared_ptr<platform::RunFolder>(platform::RunFolder::Start(TempFolderPath(m_setup.cacheFolder)));
        m_runFolder->Reset();
        // On any failure m_tempFolder keeps its earlier value.
        m_tempFolder = m_runFolder->path();
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------
// Language

void TMainForm::SetControlCaption(const std::string& controlName, const std::string& caption)
{
    const QString name = FromStd(controlName);
    const QString text = FromStd(caption);
    if (bsbtnconvert != nullptr && name == bsbtnconvert->objectName()) {
        // The merge button's caption is remembered for SetConvertButtonToStop, even when it is not
        // shown now.
        m_mergeCaption = text;
        // A running job's button reads Stop until the job ends.
        if (MergeRunning())
            return;
    }
    // Controls are found by object name, in the order menus, actions, group boxes, buttons,
    // labels; the first match takes the text, and a name that matches none is ignored.
    if (auto* menu = findChild<QMenu*>(name)) {
        menu->setTitle(text);
    } else if (auto* act = findChild<QAction*>(name)) {
        act->setText(text);
    } else if (auto* box = findChild<QGroupBox*>(name)) {
        box->setTitle(text);
    } else if (auto* button = findChild<QAbstractButton*>(name)) {
        button->setText(text);
    } else if (auto* label = findChild<QLabel*>(name)) {
        label->setText(text);
    }
}

void TMainForm::SetMainCaption()
{
    // Also rebuilt on each language change, as the title carries a text of the language.
    m_applicationTitle = FromStd(m_profile.productName) + QLatin1Char(' ') + LanguageText("Application", "S0010");
    setWindowTitle(m_applicationTitle);
    // The last step of applying a language: the texts outside the caption
    // table follow it.
    ApplyToolBarHints();
    m_menuOption->setTitle(LanguageText("Mainform", "N0001"));
    m_menuLang->setTitle(LanguageText("Mainform", "N0002"));
    InstallQtTranslation();
    FitToolBarButtons();
    // The status bar says what it said, in the new language.
    if (LabJobProgress != nullptr && m_jobTotal > 0)
        MergeRunning() ? ShowJobProgress() : ShowJobSummary();
    ApplyListTexts();
    ApplyReportTexts();
    ApplyOrderTexts();
    m_slidesColumn->ApplyLanguage();
    ApplyShowViewTexts();
    ApplyJobTexts();
    NameControlsForScreenReaders(this);
    // Texts of another length: the controls sized by their texts are laid out again.
    LayOutPage();
}

void TMainForm::InstallQtTranslation()
{
    const std::string code = IsoLanguageCode(TMLanguage::ReadLanguageId(m_language->CurrentFile()));
    // The same language code loads nothing again.
    if (code == m_qtLanguage)
        return;
    m_qtLanguage = code;
    // Destroying the QTranslator removes it from the application, so the previous language's Qt
    // texts go before the new ones load.
    m_qtTranslator.reset();
    // English and an unknown code use Qt's built-in texts.
    if (code.empty() || code == "en")
        return;
    // Qt's own texts: beside the program first (a portable folder), then Qt's.
    auto translator = std::make_unique<QTranslator>();
    // For example "qtbase_de" for German.
    const QString name = QStringLiteral("qtbase_") + FromStd(code);
    const QString programFolder = FromStd((m_setup.programFolder / "translations").string());
    // The program's own translations folder wins; Qt's folder is tried only when the first load
    // fails.
    if (translator->load(name, programFolder)
        || translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.get());
        m_qtTranslator = std::move(translator);
    }
}

void TMainForm::FitToolBarButtons()
{
    // Every button keeps its design width, and grows when its caption needs more.
    for (QToolButton* button : bsSkinToolBar2->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        // Only the tool bar's "bsbtn" buttons are fitted.
        if (button->objectName().startsWith(QLatin1String("bsbtn"))) {
            // Caption width plus 12 pixels: a caption 80 wide gives 92, one 50 wide keeps the
            // design 68.
            const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 12;
            button->setFixedWidth(std::max(kToolButtonWidth, needed));
        }
    }
}

void TMainForm::ApplyToolBarHints()
{
    const std::pair<QToolButton*, const char*> hints[] = {
        {bsbtnaddfile, "H0001"}, {bsbtnaddfolder, "H0002"}, {bsbtnremove, "H0003"}, {bsbtnremoveall, "H0004"},
        {bsbtnconvert, "H0005"}, {bsbtnhome, "H0006"},      {bsbtnhelp, "H0007"},
    };
    for (const auto& [button, key] : hints)
        button->setToolTip(LanguageText("Mainform", key));
}

void TMainForm::SetSavingCaption(const std::string& text)
{
    // The overlay exists only once FormCreate has made it.
    if (m_frmIni)
        m_frmIni->Labsaving()->setText(FromStd(text));
}

// ---------------------------------------------------------------------------
// The merge command

void TMainForm::ShowAndLog(const QString& text)
{
    // Once a close is confirmed no box is shown, but the text is still logged.
    if (!m_closeConfirmed)
        MessageBoxes::ShowInfoMessage(this, text);
    SaveLog(ToStd(text));
}

void TMainForm::SetConvertButtonToStop(bool stop)
{
    // Back from Stop, the button takes the caption of the language in use
    // again; the design caption while no language file is usable.
    const QString merge = m_mergeCaption.isEmpty() ? QString::fromLatin1(kCaptionMerge) : m_mergeCaption;
    const QString stopCaption = LanguageText("Mainform", "B0008");
    bsbtnconvert->setText(stop ? (stopCaption.isEmpty() ? QString::fromLatin1(kCaptionStop) : stopCaption) : merge);
    // The button may have to widen for "Stop" and narrow again afterwards.
    FitToolBarButtons();
    bsbtnconvert->setIcon(Icon(stop ? "stop" : "merge"));
    // The button was pressed to reach here; its look is reset.
    bsbtnconvert->setDown(false);
}

void TMainForm::bsbtnconvertClick()
{
    SaveLog("MainForm Merge");
    // Checked before anything else, so with no detected version even Stop is not reached through
    // this button; MenuStopClick still stops.
    if (m_job.powerPointVersion < 8) {
        ShowAndLog(LanguageText("Mainform", "T0065"));
        return;
    }
    // A click while Running is a Stop; it runs inside the nested event loop of the first call's
    // RunMergeJob.
    if (m_mergeState == MergeState::Running) {
        SaveLog("MainForm Stop");
        m_job.abortRequested = 1;
        m_job.stopRequested = 1;
        emit JobStopRequested();
        return;
    }
    if (m_mergeState == MergeState::Preparing)
        return; // a job is being prepared: a second one must not start
    m_mergeState = MergeState::Preparing;
    // The merge has the machine to itself; slide pictures are drawn after it.
    m_pictures->SetPaused(true);
    RunMergeJob();
    m_pictures->SetPaused(false);
    // Also needed after RunMergeJob returned early, which leaves the state at Preparing.
    m_mergeState = MergeState::Idle;
    // A close asked for during the job goes through now, with the work folder removed first.
    if (m_closeConfirmed) {
        DeleteTempFolder();
        close();
    }
}

void TMainForm::RunMergeJob()
{
    // Flags of the previous job are cleared before anything else.
    m_job.abortRequested = 0;
    m_job.stopRequested = 0;
    m_job.outputSaved = 0;

    int checked = 0;
    // Each row's status goes back to "--" and the checked rows are counted.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        ShowRowStatus(item, QString::fromLatin1(kStatusNone));
        if (item->checkState(kColumnFileName) == Qt::Checked)
            ++checked;
    }
    if (checked == 0) {
        ShowAndLog(LanguageText("Mainform", "T0062"));
        return;
    }

    // The work folder is emptied before each job.
    ResetTempFolder();

    // 1 is turned into Formatting::Destination below, 0 into Formatting::Keep.
    m_job.formattingMode = 1;
    if (Rabdiferentmaster->isChecked()) {
        // The checkbox's text is logged without its '&' shortcut marks.
        SaveLog(ToStd(QString(Rabdiferentmaster->text()).remove(QLatin1Char('&'))));
        m_job.formattingMode = 0;
    }

    m_job.outputFolder = ToStd(edtsavepathformergepowerpoint->text());
    // A folder that cannot be made shows its error and ends the job before anything is reserved.
    if (!EnsureOutputFolder(edtsavepathformergepowerpoint->text()))
        return;

    m_job.outputExtension = ToStd(bsocbboutputformat->currentData().toString());
    const QString extension = FromStd(m_job.outputExtension).toLower();
    static const QStringList k2007Family{QStringLiteral(".pptx"), QStringLiteral(".pptm"), QStringLiteral(".ppsx"),
                                         QStringLiteral(".ppsm")};
    // With a detected version of 11 or below, the four extensions in k2007Family are refused.
    if (m_job.powerPointVersion <= 11 && k2007Family.contains(extension)) {
        ShowAndLog(LanguageText("Mainform", "T0066"));
        return;
    }
    // Only the Office Open XML formats hold a password to open.
    if (OutputProtected() && !k2007Family.contains(extension)) {
        SaveLog("Merge refused: a protected output in the format " + ToStd(extension));
        MessageBoxes::ShowError(this, LanguageText("Mainform", "O0024"));
        return;
    }
    // A false return ends the job before the rows are copied.
    if (!PrepareJobChoices())
        return;

    m_job.sourcePaths.clear();
    m_job.sourceRows.clear();
    m_job.sourceSlides.clear();
    // Three parallel vectors, one entry per checked row: its path, its list index as text, and its
    // slide range.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (item == nullptr || item->checkState(kColumnFileName) != Qt::Checked)
            continue;
        // Painting goes on; clicks and keys wait, so the rows cannot change
        // under the snapshot.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_job.sourcePaths.push_back(ToStd(item->text(kColumnPath)));
        m_job.sourceRows.push_back(std::to_string(i));
        m_job.sourceSlides.push_back(RowSlides(i));
    }

    // The name is taken at once (an empty file made exclusively), so that a
    // command or another window writing into the same folder never gets it too.
    if (!ReserveJobOutput(ToStd(extension)))
        return;
    SaveLog("File Save Path:" + m_outputTarget.final);

    // The passwords of this job: none of the user's yet, and the output's as chosen.
    ForgetJobPasswords();
    // The output password is copied into the job, so a change while the job runs does not reach
    // it.
    m_job.outputPassword = m_outputPassword;

    SetConvertButtonToStop(true);
    StartJobProgress(static_cast<int>(m_job.sourcePaths.size()));
    // Set before start, so the wait below does not see 0 before the thread has begun.
    m_job.workerRunning = -1;
    m_job.progressPercent = 0;
    tmrprogress->start();
    DisableMergeControls();
    // Only from here does a click of the merge button count as Stop.
    m_mergeState = MergeState::Running;

    // The job runs through the library's request, as the command line's does;
    // what the window shows of it comes through its observer.
    api::Request request;
    for (std::size_t i = 0; i < m_job.sourcePaths.size(); ++i)
        request.sources.push_back({m_job.sourcePaths[i], m_job.sourceSlides[i].Text()});
    request.options.formatting = m_job.formattingMode == 0 ? api::Formatting::Keep : api::Formatting::Destination;
    request.options.base = m_job.options.basePath;
    request.options.slideSize = m_job.options.slideSize.Text();
    // Any mode other than PerSource and None becomes Keep.
    request.options.sections = m_job.options.sections == SectionMode::PerSource ? api::Sections::PerSource
                               : m_job.options.sections == SectionMode::None    ? api::Sections::None
                                                                                : api::Sections::Keep;
    request.options.dividers = m_job.options.dividers;
    // A PDF is asked for only when the reservation made a PDF name.
    request.options.pdf = !m_outputTarget.pdfFinal.empty();
    // The window asked at its start before it ends a running PowerPoint.
    request.options.closePowerPoint = true;
    request.passwords = m_job.passwords;
    request.outputPassword = m_job.outputPassword;
    // The environment is shared with the worker's lambda; its raw pointers to form members stay
    // valid because the form waits for the worker before going on.
    auto run = std::make_shared<MergeRunEnvironment>();
    run->log = m_log.get();
    run->processes = m_setup.processes.get();
    run->workFolder = m_tempFolder;
    const MergeBackend backend = m_setup.backend;
    // Each engine the request names gets the same backend copy.
    run->backendFor = [backend](api::Engine) { return backend; };
    run->openFailedText = ToStd(LanguageText("Mainform", "T0067"));
    for (const std::string& row : m_job.sourceRows)
        run->rows.push_back(std::stoi(row));
    run->job = &m_job;
    run->observer = static_cast<FormMergeHost*>(m_host.get());
    run->reservedOutput = &m_outputTarget;
    auto* worker = new TMyThread(m_job, [this, request = std::move(request), run] {
        const api::Report result = RunMergeRequest(request, *run);
        // A request refused before the engine ran marks the whole job failed, with the error kept
        // for the failure box.
        if (result.status == api::Status::Invalid || result.status == api::Status::EngineUnavailable) {
            // Refused before the engine ran: the job failed as a whole.
            m_job.report.jobError = result.error;
            m_job.mergeFailed = 1;
        }
    });
    worker->setObjectName(QStringLiteral("TMyThread"));
    worker->start();

    // Keep the window alive until the worker has finished; Stop is taken
    // meanwhile by a second, nested call of this command.
    if (m_job.workerRunning != 0) {
        QEventLoop wait;
        QTimer poll;
        poll.setInterval(100);
        // Polled every 100 ms; meanwhile the loop serves the window, including Stop clicks and
        // close requests.
        connect(&poll, &QTimer::timeout, &wait, [&] {
            if (m_job.workerRunning == 0)
                wait.quit();
        });
        poll.start();
        wait.exec();
    }
    // The thread may still be leaving run() after workerRunning went to 0; each 20 ms wait is
    // followed by a pass of events until it has ended, and only then is it deleted.
    while (!worker->wait(20))
        QApplication::processEvents();
    delete worker;
    ForgetJobPasswords();
    FinishJobOutput();
    // What the run left under the output's name stays (after a stop the engine
    // has removed its empty presentation already).
    OwnedFiles::Instance().Finished(m_job.outputPath);

    // 100 ends the row animation: tmrprogressTimer stops at 100.
    m_job.progressPercent = 100;
    m_list->viewport()->update();
    m_job.sourcePaths.clear();
    m_job.sourceRows.clear();
    m_job.sourceSlides.clear();
    tmrprogress->stop();
    TmrHidePowerPoint->stop();
    FinishJobProgress();

    // A stop that came after the final save left the output complete and in place.
    if (m_job.stopRequested == 1 && m_job.outputSaved != 1)
        ShowAndLog(LanguageText("Mainform", "L0031"));
    else if (m_job.mergeFailed == 1)
        ShowFailedJobBox();
    else if (m_job.stopRequested == 1)
        ShowAndLog(LanguageText("Mainform", "T0068"));
    else
        ShowAndLog(LanguageText("Mainform", "T0053"));

    m_frmIni->close();
    EnableMergeControls();
    bsbtnconvert->setEnabled(true);
    SetConvertButtonToStop(false);
    // Idle again before the folder is opened and the end is reported; bsbtnconvertClick sets it
    // once more.
    m_mergeState = MergeState::Idle;
    if (m_choices.openFolder)
        btnopenmergepowerpointClick();
    ReportJobEnded();
}

void TMainForm::MenuStopClick()
{
    SaveLog("MainForm Stop");
    // The same flags as the Stop branch of bsbtnconvertClick, without its version check.
    m_job.abortRequested = 1;
    m_job.stopRequested = 1;
    emit JobStopRequested();
}

void TMainForm::tmrprogressTimer()
{
    if (m_job.progressPercent == 100) {
        m_list->viewport()->update();
        tmrprogress->stop();
        return;
    }
    // A random step of 0 to 9. Worked example: 95 + 7 = 102 is past 98, so the animation starts
    // again at 1; it runs between 1 and 98 until the job's end sets 100.
    int next = m_job.progressPercent + static_cast<int>(QRandomGenerator::global()->bounded(10));
    if (next > 98)
        next = 1;
    m_job.progressPercent = next;
    m_list->viewport()->update();
}

// The main window of each running PowerPoint is kept hidden while a merge drives it.
void TMainForm::TmrHidePowerPointTimer()
{
    // Without process control nothing is hidden.
    if (m_setup.processes)
        m_setup.processes->HideMainWindowsOf("POWERPNT.EXE");
}

void TMainForm::DisableMergeControls()
{
    SetMergeControlsEnabled(false);
}

void TMainForm::EnableMergeControls()
{
    SetMergeControlsEnabled(true);
}

// The controls a running merge locks, in their order; MenuStop goes the other way.
void TMainForm::SetMergeControlsEnabled(bool enabled)
{
    // The controls are disabled while a merge runs and enabled when it ends.
    const QList<QWidget*> widgets{m_list,    bsbtnaddfile,       bsbtnaddfolder,
                                  bsbtnremoveall, bsbtnremove,   bsbtnhome,
                                  bsbtnhelp, Rabdiferentmaster, bsocbboutputformat,
                                  edtsavepathformergepowerpoint, btnopenmergepowerpoint,
                                  btnchoosepathformergepowerpoint};
    for (QWidget* widget : widgets)
        widget->setEnabled(enabled);
    for (QAction* act : {MenuAddfile, MenuAddfolder, MenuRemovefile, MenuClearall, MenuSelectall, MenuExit,
                         MenuWebsite, MenuContent, MenuReport, MenuAbout})
        act->setEnabled(enabled);
    for (QWidget* widget : {bsSkinSpeedButton3, bsSkinSpeedButton4, bsSkinSpeedButton5, bsSkinSpeedButton6})
        widget->setEnabled(enabled);
    MenuMerge->setEnabled(enabled);
    // Stop works the other way: enabled only while a merge runs.
    MenuStop->setEnabled(!enabled);
    SetReportControlsEnabled(enabled);
    SetJobControlsEnabled(enabled);
}

// ---------------------------------------------------------------------------
// The merge list

void TMainForm::AddFileRow(const QString& path)
{
    try {
        const QFileInfo info(path);
        // For a file that does not exist the name and type stay empty; adding a folder with
        // deleteUndescribed removes such rows.
        const bool described = info.exists();
        auto* item = new QTreeWidgetItem(m_list);
        // Not editable yet; RowAdded adds that flag.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren
                       | Qt::ItemIsDragEnabled);
        item->setCheckState(kColumnFileName, Qt::Checked);
        // The shown name is cut to 260 characters.
        item->setText(kColumnFileName, described ? info.fileName().left(260) : QString());
        item->setText(kColumnPath, path);
        item->setText(kColumnType, described ? TypeText(path) : QString());
        ShowRowStatus(item, QString::fromLatin1(kStatusNone));
        for (int column = 0; column < 3; ++column)
            item->setToolTip(column, item->text(column));
        // Registers the row's deck with the Slides column before the path enters m_paths.
        m_slidesColumn->RowAdded(item);
        // m_paths is what every add path checks to keep a file from being listed twice.
        m_paths.Add(ToStd(path));
        SaveLog("Add files:" + ToStd(path));
    } catch (...) {
    }
}

SlideSelection TMainForm::RowSlides(int row) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    // No row, or no stored text, means every slide.
    const QString text = item != nullptr ? item->data(kColumnFileName, kSlidesRole).toString() : QString();
    if (text.isEmpty())
        return {};
    // Only parsed text is ever stored.
    return SlideSelection::Parse(ToStd(text));
}

void TMainForm::SetRowSlides(int row, const SlideSelection& slides)
{
    if (QTreeWidgetItem* item = m_list->topLevelItem(row)) {
        // Text() is stored; RowSlides parses it back when asked.
        item->setData(kColumnFileName, kSlidesRole, FromStd(slides.Text()));
        m_slidesColumn->Refresh(item);
    }
}

void TMainForm::bsbtnaddfileClick()
{
    SaveLog("MainForm AddFile click");
    try {
        QStringList filters;
        for (const FileFilterEntry& entry : SplitFileFilter(m_formats.fileFilter)) {
            QString patterns = FromStd(entry.patterns);
            patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
            // Each filter reads "shown text (patterns)": patterns "*.a;*.b" become "*.a *.b".
            filters << LiteralText(FromStd(entry.shownText).trimmed(),
                                   [this](const char* key) { return LanguageText("Mainform", key); })
                           + QStringLiteral(" (") + patterns.trimmed()
                           + QLatin1Char(')');
        }
        const QStringList files = MessageBoxes::GetOpenFileNames(this, filters.join(QStringLiteral(";;")));
        for (const QString& file : files) {
            // Files already listed are skipped.
            if (!m_paths.Contains(ToStd(file)))
                AddFileRow(file);
        }
    } catch (...) {
    }
}

void TMainForm::AddFolderFiles(const QString& folder, bool deleteUndescribed)
{
    // Pending events are handled between entries, often enough to keep the
    // window painting and the other commands usable, but not after every one
    // of thousands of entries.
    QElapsedTimer sincePump;
    sincePump.start();
    // Events are handled at most every 40 ms; the same check is handed to ScanFolder so long scans
    // also keep the window painting.
    const auto pump = [&sincePump] {
        if (sincePump.elapsed() >= 40) {
            QApplication::processEvents();
            sincePump.restart();
        }
    };
    // One scan of the folder per input extension.
    for (const std::string& extension : m_inputExtensions) {
        pump();
        for (const std::string& path : ScanFolder(ToStd(folder), extension, pump)) {
            pump();
            // Known paths and office lock files are skipped.
            if (!m_paths.Contains(path) && !IsOfficeLockFile(path))
                AddFileRow(FromStd(path));
        }
    }
    if (!deleteUndescribed)
        return;
    // Backwards, so a deletion does not shift the rows still to be visited; it removes every row
    // with an empty name, rows added earlier too.
    for (int i = m_list->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (item->text(kColumnFileName).isEmpty()) {
            m_paths.Remove(ToStd(item->text(kColumnPath)));
            delete item;
        }
    }
}

void TMainForm::btnaddfolderClick()
{
    SaveLog("MainForm AddFolder click");
    const QString folder = MessageBoxes::BrowseForFolder(this, LanguageText("Mainform", "F0001"));
    if (folder.isEmpty())
        return;
    AddFolderFiles(folder, true);
}

void TMainForm::AddDroppedPaths(const QStringList& paths)
{
    try {
        for (const QString& dropped : paths) {
            // The system's own form, as the dialogs give paths (a URL's path has '/').
            const QString path = QDir::toNativeSeparators(dropped);
            const QFileInfo info(path);
            if (info.isFile()) {
                // A dropped file is added only with an accepted extension and when not listed yet.
                if (IsAcceptedDroppedFile(ToStd(path), m_inputExtensions) && !m_paths.Contains(ToStd(path)))
                    AddFileRow(path);
            } else if (info.isDir()) {
                SaveLog("Add folder: " + ToStd(path));
                QApplication::setOverrideCursor(Qt::WaitCursor);
                // Dropped folders keep rows of missing files (false), unlike the Add folder
                // command.
                AddFolderFiles(path, false);
                QApplication::restoreOverrideCursor();
            }
        }
    } catch (...) {
        QApplication::restoreOverrideCursor();
    }
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Only local files are taken, each path cut to 1024 characters.
        if (url.isLocalFile())
            paths << url.toLocalFile().left(1024);
    }
    event->acceptProposedAction();
    AddDroppedPaths(paths);
}

std::vector<bool> TMainForm::SelectionFlags() const
{
    // One flag per row, in list order.
    std::vector<bool> flags(static_cast<std::size_t>(m_list->topLevelItemCount()));
    for (std::size_t i = 0; i < flags.size(); ++i)
        flags[i] = m_list->topLevelItem(static_cast<int>(i))->isSelected();
    return flags;
}

void TMainForm::Rearrange(const std::vector<int>& order, const std::vector<bool>& selected)
{
    // order[i] is the old index of the row that goes to place i: {1, 0, 2} swaps the first two
    // rows.
    QTreeWidgetItem* current = m_list->currentItem();
    std::vector<QTreeWidgetItem*> items;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        items.push_back(m_list->topLevelItem(i));
    QList<QTreeWidgetItem*> arranged;
    for (const int from : order)
        arranged << items[static_cast<std::size_t>(from)];
    {
        // The list's signals are blocked while every row is taken out and put back.
        const QSignalBlocker blocker(m_list);
        while (m_list->topLevelItemCount() > 0)
            m_list->takeTopLevelItem(0);
        m_list->addTopLevelItems(arranged);
        if (current != nullptr)
            m_list->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
        m_list->clearSelection();
        for (std::size_t i = 0; i < selected.size(); ++i)
            arranged[static_cast<int>(i)]->setSelected(selected[i]);
    }
    // The selection handler runs once, after the signals were blocked.
    bsskinMergePowerPointfilelistSelectItem();
}

void TMainForm::bsbtnremoveClick()
{
    SaveLog("MainForm Remove click");
    try {
        // The plan gives the rows that stay and the index the cursor lands on, which is kept for
        // the next removal.
        const RemovalPlan plan = PlanRemoval(SelectionFlags(), m_lastRemovedIndex);
        m_lastRemovedIndex = plan.lastRemovedIndex;
        std::vector<bool> keep(static_cast<std::size_t>(m_list->topLevelItemCount()), false);
        for (const int i : plan.remaining)
            keep[static_cast<std::size_t>(i)] = true;
        // Backwards, so each deletion leaves the indexes still to be visited unchanged.
        for (int i = m_list->topLevelItemCount() - 1; i >= 0; --i) {
            if (keep[static_cast<std::size_t>(i)])
                continue;
            QTreeWidgetItem* item = m_list->topLevelItem(i);
            m_paths.Remove(ToStd(item->text(kColumnPath)));
            delete item;
        }
        m_list->setFocus();
        // When a row exists at that index it becomes current and the only one selected.
        if (QTreeWidgetItem* landing = m_list->topLevelItem(m_lastRemovedIndex)) {
            m_list->setCurrentItem(landing, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    } catch (...) {
    }
}

void TMainForm::bsbtnremoveallClick()
{
    SaveLog("MainForm Clear click");
    // The list may be long and cannot be had back: asked first.
    if (m_list->topLevelItemCount() > 0 && !MessageBoxes::Confirm(this, LanguageText("Mainform", "R0008")))
        return;
    // clear() resets the model, which queues SlidesColumn's sweep of the pictures.
    m_list->clear();
    m_paths.Clear();
}

void TMainForm::MenuSelectAllClick()
{
    SaveLog("MainForm  CheckAll click");
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(kColumnFileName, m_checkAllNext ? Qt::Checked : Qt::Unchecked);
    m_checkAllNext = !m_checkAllNext;
}

void TMainForm::bsSkinSpeedButton5Click()
{
    SaveLog("Mainform Move UP M");
    const ListArrangement rows = MoveSelectionUp(SelectionFlags());
    Rearrange(rows.order, rows.selected);
}

void TMainForm::bsSkinSpeedButton6Click()
{
    SaveLog("Mainform Move Down M");
    const ListArrangement rows = MoveSelectionDown(SelectionFlags());
    Rearrange(rows.order, rows.selected);
}

void TMainForm::PopOpenforMergePowerPointClick()
{
    SaveLog("MainForm Open file");
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (item->isSelected()) {
            // Only the first selected row is opened.
            MessageBoxes::OpenWithShell(item->text(kColumnPath));
            return;
        }
    }
}

void TMainForm::PopeditMergePowerPointPopup()
{
    const int rows = m_list->topLevelItemCount();
    const int selected = static_cast<int>(m_list->selectedItems().size());
    // Remove, Open and the moves need a selection; Open needs exactly one row.
    const bool some = rows > 0 && selected > 0;
    PopRemoveforMergePowerPoint->setEnabled(some);
    PopOpenforMergePowerPoint->setEnabled(some && selected == 1);
    PopMoveupforMergePowerPoint->setEnabled(some);
    PopMovedownforMergePowerPoint->setEnabled(some);
    PopClearAllforMergePowerPoint->setEnabled(rows > 0);
    PopCheckAllforMergePowerPoint->setEnabled(rows > 0);
    UpdateOrderCommands();
    m_slidesColumn->UpdateMenuEntry();
}

void TMainForm::bsskinMergePowerPointfilelistSelectItem()
{
    PopOpenforMergePowerPoint->setEnabled(m_list->selectedItems().size() == 1);
}

void TMainForm::SetRowStatus(int row, const QString& status)
{
    if (QTreeWidgetItem* item = m_list->topLevelItem(row))
        ShowRowStatus(item, status);
}

void TMainForm::ShowRowStatus(QTreeWidgetItem* item, const QString& status)
{
    // The raw status word is kept in kStatusWordRole, so ApplyListTexts can show it again in
    // another language.
    item->setData(kStatusColumn, kStatusWordRole, status);
    item->setText(kStatusColumn, LiteralText(status, [this](const char* key) { return LanguageText("Mainform", key); }));
}

QString TMainForm::TypeText(const QString& path) const
{
    const QString extension = QFileInfo(path).suffix().toLower();
    for (const InputFilterPair& pair : m_formats.inputPairs) {
        // Compared without case: a path ending ".PPTX" matches the pattern "*.pptx".
        if (FromStd(pair.pattern).toLower() == QStringLiteral("*.") + extension)
            return LiteralText(FromStd(pair.description), [this](const char* key) { return LanguageText("Mainform", key); });
    }
    // An extension the profile does not list shows the system's MIME description, cut to 80
    // characters.
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).comment().left(80);
}

QString TMainForm::CauseText(const std::string& cause) const
{
    return tavisk::CauseText(cause, [this](const char* key) { return LanguageText("Mainform", key); });
}

void TMainForm::ApplyListTexts()
{
    const auto text = [this](const char* key) { return LanguageText("Mainform", key); };
    const std::pair<int, const char*> headings[] = {
        {kColumnFileName, "Y0001"}, {kColumnPath, "Y0002"}, {kColumnType, "Y0003"}, {kStatusColumn, "Y0004"}};
    for (const auto& [column, key] : headings) {
        // An empty heading leaves the column's previous heading.
        if (const QString heading = text(key); !heading.isEmpty())
            m_list->headerItem()->setText(column, heading);
    }
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        // Each row's status is shown again from its raw word.
        ShowRowStatus(item, item->data(kStatusColumn, kStatusWordRole).toString());
        // Only rows that had a type (their file existed when added) get it again.
        if (!item->text(kColumnType).isEmpty()) {
            item->setText(kColumnType, TypeText(item->text(kColumnPath)));
            item->setToolTip(kColumnType, item->text(kColumnType));
        }
    }
    // Bounded by both the box's entries and the profile's formats.
    for (int i = 0; i < bsocbboutputformat->count() && i < static_cast<int>(m_formats.outputFormats.size()); ++i)
        bsocbboutputformat->setItemText(i, LiteralText(FromStd(m_formats.outputFormats[static_cast<std::size_t>(i)].Caption), text));
    bsocbboutputformat->view()->setMinimumWidth(bsocbboutputformat->view()->sizeHintForColumn(0) + 24);
    if (const QString open = text("Y0005"); !open.isEmpty())
        btnopenmergepowerpoint->setText(open);
    const std::pair<QToolButton*, const char*> sideTips[] = {
        {bsSkinSpeedButton3, "Y0011"}, {bsSkinSpeedButton4, "Y0012"}, {bsSkinSpeedButton5, "Y0013"},
        {bsSkinSpeedButton6, "Y0014"}};
    for (const auto& [button, key] : sideTips) {
        if (const QString tip = text(key); !tip.isEmpty())
            button->setToolTip(tip);
    }
    MessageBoxes::SetCaptions(text("K0001"), text("K0002"), text("K0003"));
    // What a screen reader says of the controls that show no text of their own.
    m_list->setAccessibleName(text("Y0015"));
    btnchoosepathformergepowerpoint->setToolTip(text("F0002"));
    // The language in use is ticked in the Language menu.
    const QString current = FromStd(TMLanguage::ReadLanguageName(m_language->CurrentFile()));
    // The entry whose text matches the current language file's name is ticked; the others are
    // unticked.
    for (QAction* entry : m_menuLang->actions())
        entry->setChecked(entry->text() == current);
}

// ---------------------------------------------------------------------------
// The status bar: the progress of the whole job

void TMainForm::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    LabJobProgress = new QLabel(bar);
    LabJobProgress->setObjectName(QStringLiteral("LabJobProgress"));
    LabJobProgress->setTextFormat(Qt::PlainText);
    // The line takes the room the bar's other widgets leave and is shortened to
    // it (in full in its tooltip), so a long file name never pushes it past them.
    LabJobProgress->setMinimumWidth(1);
    LabJobProgress->installEventFilter(this);
    // Stretch 1 gives the line the room the permanent widgets leave.
    bar->addWidget(LabJobProgress, 1);
    JobProgressBar = new QProgressBar(bar);
    JobProgressBar->setObjectName(QStringLiteral("JobProgressBar"));
    JobProgressBar->setFixedWidth(160);
    JobProgressBar->setTextVisible(false);
    // Hidden until the first job starts.
    JobProgressBar->hide();
    bar->addPermanentWidget(JobProgressBar);
    LabElapsed = new QLabel(bar);
    LabElapsed->setObjectName(QStringLiteral("LabElapsed"));
    bar->addPermanentWidget(LabElapsed);
    tmrelapsed = new QTimer(this);
    tmrelapsed->setObjectName(QStringLiteral("tmrelapsed"));
    // Twice a second, so the seconds shown never lag by a whole second.
    tmrelapsed->setInterval(500);
    connect(tmrelapsed, &QTimer::timeout, this, &TMainForm::ShowElapsed);
}

void TMainForm::StartJobProgress(int total)
{
    m_jobTotal = total;
    m_jobRow = -1;
    m_rowOutcome.clear();
    // At least 1 as maximum: a range of 0 to 0 would turn the bar into a busy indicator.
    JobProgressBar->setRange(0, std::max(total, 1));
    JobProgressBar->setValue(0);
    JobProgressBar->show();
    // The elapsed time counts from the start of the job.
    m_jobClock.start();
    tmrelapsed->start();
    ShowElapsed();
    ShowJobProgress();
}

void TMainForm::JobRowStatusChanged(int row, const QString& status)
{
    // Status changes outside a running job, such as the resets before it starts, are not counted.
    if (m_mergeState != MergeState::Running)
        return;
    if (status == QLatin1String(kStatusMerging)) {
        m_jobRow = row;
        if (QTreeWidgetItem* item = m_list->topLevelItem(row))
            m_list->scrollToItem(item);
    } else {
        // Any status other than Merging ends the row; only Success counts as merged, and a row
        // that reports again is still counted once.
        m_rowOutcome[row] = status == QLatin1String(kStatusSuccess);
        if (m_jobRow == row)
            m_jobRow = -1;
    }
    ShowJobProgress();
}

void TMainForm::ShowJobProgress()
{
    const int done = static_cast<int>(m_rowOutcome.size());
    JobProgressBar->setValue(std::min(done, JobProgressBar->maximum()));
    // The ordinal of the row being merged ("Merging 20 of 29" while 19 are done); the bar shows those done.
    const int current = std::min(m_jobRow >= 0 ? done + 1 : done, m_jobTotal);
    QString text = LanguageText("Mainform", "P0001")
                       .arg(QString::number(current), QString::number(m_jobTotal));
    if (QTreeWidgetItem* item = m_jobRow >= 0 ? m_list->topLevelItem(m_jobRow) : nullptr) {
        // A row without a shown name (its file was missing when added) uses the file name from its
        // path.
        const QString name = item->text(kColumnFileName).isEmpty() ? QFileInfo(item->text(kColumnPath)).fileName()
                                                                   : item->text(kColumnFileName);
        text += QStringLiteral(" \u2014 ") + name;
    }
    ShowJobLine(text);
}

void TMainForm::ShowJobLine(const QString& text)
{
    m_jobLine = text;
    FitJobLine();
}

void TMainForm::ShowElided(QLabel* label, const QString& text)
{
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, label->width()));
}

void TMainForm::FitJobLine()
{
    ShowElided(LabJobProgress, m_jobLine);
    // A tooltip only when the line had to be shortened.
    LabJobProgress->setToolTip(LabJobProgress->text() == m_jobLine ? QString() : m_jobLine);
}

void TMainForm::FinishJobProgress()
{
    tmrelapsed->stop();
    ShowElapsed();
    m_jobRow = -1;
    // Bounded by the bar's maximum, which is 1 for a job of 0 rows.
    JobProgressBar->setValue(std::min(static_cast<int>(m_rowOutcome.size()), JobProgressBar->maximum()));
    ShowJobSummary();
}

void TMainForm::ShowJobSummary()
{
    const int merged = static_cast<int>(std::count_if(m_rowOutcome.begin(), m_rowOutcome.end(),
                                                      [](const auto& outcome) { return outcome.second; }));
    const int failed = static_cast<int>(m_rowOutcome.size()) - merged;
    // Worked example: 29 rows with 27 merged and 2 failed show P0003 with 27, 29 and 2; with none
    // failed P0002 is used.
    if (failed == 0)
        ShowJobLine(LanguageText("Mainform", "P0002").arg(QString::number(merged), QString::number(m_jobTotal)));
    else
        ShowJobLine(LanguageText("Mainform", "P0003")
                        .arg(QString::number(merged), QString::number(m_jobTotal), QString::number(failed)));
}

void TMainForm::ShowElapsed()
{
    // 0 before the first job started the clock.
    const qint64 seconds = m_jobClock.isValid() ? m_jobClock.elapsed() / 1000 : 0;
    // Minutes get two digits only past an hour. Worked example: 125 s shows "2:05"; 3725 s shows
    // "1:02:05".
    const QString minutesAndSeconds = QStringLiteral("%1:%2")
                                          .arg((seconds / 60) % 60, seconds >= 3600 ? 2 : 1, 10, QLatin1Char('0'))
                                          .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    LabElapsed->setText(seconds >= 3600 ? QStringLiteral("%1:").arg(seconds / 3600) + minutesAndSeconds
                                        : minutesAndSeconds);
}

void TMainForm::MenuLoadListClick()
{
    SaveLog("Mainfrom menu load list click");
    ChooseAndOpenJobList();
}

// ---------------------------------------------------------------------------
// The output folder and format

std::string TMainForm::FallbackFolder() const
{
    return FallbackOutputFolder(NativePathFlavour, m_setup.homeFolder.string());
}

void TMainForm::edtsavepathformergepowerpointChange()
{
    const QString text = edtsavepathformergepowerpoint->text();
    // The edit is written only when the repaired text differs.
    const QString repaired = FromStd(OutputTextAfterChange(NativePathFlavour, ToStd(text)));
    if (repaired != text)
        edtsavepathformergepowerpoint->setText(repaired);
}

bool TMainForm::edtsavepathformergepowerpointKeyPress(QKeyEvent* event)
{
    const QString typed = event->text();
    // Empty and non-printing keys, such as arrows and Backspace, always pass.
    if (typed.isEmpty() || !typed.at(0).isPrint())
        return false;
    const std::string text = ToStd(edtsavepathformergepowerpoint->text());
    for (const char32_t character : typed.toUcs4()) {
        // A single refused character swallows the whole key event (true).
        if (!AcceptsTypedCharacter(NativePathFlavour, text, character))
            return true;
    }
    return false;
}

void TMainForm::edtsavepathformergepowerpointExit()
{
    const OutputFolderRepair repair =
        RepairOutputFolderText(NativePathFlavour, ToStd(edtsavepathformergepowerpoint->text()), FallbackFolder());
    edtsavepathformergepowerpoint->setText(FromStd(repair.text));
    // When the text could not be kept, the focus returns to the edit with its text selected.
    if (repair.keepFocus) {
        // Back into the edit once the focus has settled where it was going.
        QTimer::singleShot(0, edtsavepathformergepowerpoint, [edit = edtsavepathformergepowerpoint] {
            edit->setFocus(Qt::OtherFocusReason);
            edit->selectAll();
        });
    }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // The page is laid out for each new size of the central widget.
    if (watched == centralWidget() && event->type() == QEvent::Resize)
        LayOutPage();
    // A resized status line is shortened again to its new width.
    if (watched == LabJobProgress && event->type() == QEvent::Resize)
        FitJobLine();
    if (watched == edtsavepathformergepowerpoint) {
        if (event->type() == QEvent::KeyPress && edtsavepathformergepowerpointKeyPress(static_cast<QKeyEvent*>(event)))
            return true;
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Leaving the window or opening a menu does not leave the edit.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                edtsavepathformergepowerpointExit();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::btnchoosepathformergepowerpointClick()
{
    const QString picked = MessageBoxes::BrowseForFolder(this, LanguageText("Mainform", "F0002"));
    // A cancelled or refused choice leaves the edit as it is.
    if (const std::optional<std::string> text = OutputFolderFromPicker(NativePathFlavour, ToStd(picked)))
        edtsavepathformergepowerpoint->setText(FromStd(*text));
}

bool TMainForm::EnsureOutputFolder(const QString& folder)
{
    const fs::path path = PathFromUtf8(ToStd(folder));
    std::error_code ec;
    // An existing folder needs nothing.
    if (fs::is_directory(path, ec))
        return true;
    // Only one level is made; a missing parent folder gives an error.
    if (!fs::create_directory(path, ec) && ec) {
        MessageBoxes::ShowError(this, FolderErrorText(folder, ec));
        return false;
    }
    // Creation gave no error; the path is checked again, and anything other than a folder there is
    // reported as file_exists.
    if (ec || !fs::is_directory(path, ec)) {
        MessageBoxes::ShowError(this, FolderErrorText(folder, ec ? ec : std::make_error_code(std::errc::file_exists)));
        return false;
    }
    return true;
}

QString TMainForm::FolderErrorText(const QString& folder, std::error_code ec) const
{
    // The error number as the framework shows it, then what it means in the
    // language in use.
    QString text = QStringLiteral("I/O error %1").arg(ec.value());
    const QString what = LanguageText("Mainform", "E0001");
    // Without E0001 in the language, only the error number line is shown.
    if (what.isEmpty())
        return text;
    text += QLatin1Char('\n') + what.arg(QDir::toNativeSeparators(folder));
    const std::pair<std::errc, const char*> causes[] = {
        {std::errc::no_such_file_or_directory, "E0002"}, {std::errc::permission_denied, "E0003"},
        {std::errc::operation_not_permitted, "E0003"},   {std::errc::read_only_file_system, "E0004"},
        {std::errc::no_space_on_device, "E0005"},        {std::errc::file_exists, "E0006"},
        {std::errc::not_a_directory, "E0006"},
    };
    // The first matching condition adds its cause; an error with none listed keeps the two lines.
    for (const auto& [condition, key] : causes) {
        if (ec == condition)
            return text + QLatin1Char(' ') + LanguageText("Mainform", key);
    }
    return text;
}

void TMainForm::btnopenmergepowerpointClick()
{
    const QString folder = edtsavepathformergepowerpoint->text();
    // The folder is made first when missing, and is not opened when that fails.
    if (!EnsureOutputFolder(folder))
        return;
    MessageBoxes::OpenWithShell(folder);
}

void TMainForm::bsocbboutputformatChange()
{
    // The entry's data, not its caption, is the extension.
    m_job.outputExtension = ToStd(bsocbboutputformat->currentData().toString());
}

// ---------------------------------------------------------------------------
// Home page, help, report and About

void TMainForm::bsbtnhomeClick()
{
    MessageBoxes::OpenWithShell(FromStd(m_profile.makerSiteUrl));
    SaveLog("MainForm Home click");
}

void TMainForm::bsbtnhelpClick()
{
    SaveLog("MainForm Help click");
    // The suffix is appended to the folder as text, not joined as a path element.
    MessageBoxes::OpenWithShell(FromStd(m_setup.programFolder.string() + m_profile.helpFileSuffix));
}

void TMainForm::MenuReportClick()
{
    SaveLog("Mainfrom Email click");
    // The mail address is opened as a mailto: link.
    MessageBoxes::OpenWithShell(QStringLiteral("mailto:") + FromStd(m_profile.supportEmail));
}

void TMainForm::MenuAboutClick()
{
    SaveLog("Mainfrom About click");
    AboutTexts texts;
    texts.caption = LanguageText("AboutForm", "S0001");
    texts.webLabel = LanguageText("AboutForm", "S0008");
    texts.mailLabel = LanguageText("AboutForm", "S0007");
    texts.productLine = FromStd(m_profile.productName) + QLatin1Char(' ') + LanguageText("Application", "S0010");
    texts.versionText = FromStd(m_profile.versionText);
    texts.yearText = FromStd(m_profile.yearText);
    texts.webAddress = LanguageText("Application", "S0007");
    texts.mailAddress = LanguageText("Application", "S0008");
    m_aboutForm->Fill(texts);
    // Modal: returns when the About box is closed.
    m_aboutForm->exec();
}

// ---------------------------------------------------------------------------

void ApplyAppearance()
{
    // Resources must be registered before the style sheet is read from them.
    InitTaviskResources();
    // Fusion looks the same on every platform, so the style sheet applies in one way.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFile sheet(QStringLiteral(":/style/tavisk.qss"));
    // A style sheet that cannot be opened leaves the plain Fusion look.
    if (sheet.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

} // namespace tavisk
