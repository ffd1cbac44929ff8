// The main window's show view: a splitter with the merge list on the left and
// the show view on the right, the View menu entry that shows and hides it,
// its state in the settings file, and the row edits the view makes.

#include "gui/UnitMainForm.h"

#include "gui/MergeListRules.h"
#include "gui/ShowView.h"
#include "language/ProfileFile.h"
#include "language/UserSettings.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QTreeWidget>

#include <algorithm>

namespace tavisk {

namespace {

constexpr int kColumnFileName = 0;
constexpr int kColumnPath = 1;
// What a job file held for a row beyond its path, check mark and slides
// (MainFormJob.cpp); a row's copy keeps it.
constexpr int kJobExtrasRole = Qt::UserRole + 20;
// The window is widened to this when the view is opened in a narrower one.
constexpr int kWidthWithView = 1040;

} // namespace

void TMainForm::BuildShowView()
{
    QWidget* page = m_list->parentWidget();
    const QRect area = m_list->geometry();
    m_listSplitter = new QSplitter(Qt::Horizontal, page);
    m_listSplitter->setObjectName(QStringLiteral("ListSplitter"));
    m_listSplitter->setChildrenCollapsible(false);
    m_listSplitter->setGeometry(area);
    m_listSplitter->addWidget(m_list);
    m_showView = new ShowView(*this, m_listSplitter);
    m_listSplitter->addWidget(m_showView);
    m_listSplitter->setStretchFactor(0, 1);
    m_listSplitter->setStretchFactor(1, 1);
    m_showView->hide();
    m_listSplitter->show();

    m_menuView = new QMenu(QStringLiteral("View"), menuBar());
    m_menuView->setObjectName(QStringLiteral("MenuView"));
    menuBar()->insertMenu(m_menuHelp->menuAction(), m_menuView);
    MenuShowView = m_menuView->addAction(QStringLiteral("Show view"));
    MenuShowView->setObjectName(QStringLiteral("MenuShowView"));
    MenuShowView->setCheckable(true);
    connect(MenuShowView, &QAction::toggled, this, [this](bool shown) {
        SaveLog(shown ? "Mainform show view on" : "Mainform show view off");
        SetShowViewShown(shown);
    });
}

QWidget* TMainForm::ListArea() const
{
    return m_listSplitter != nullptr ? static_cast<QWidget*>(m_listSplitter) : static_cast<QWidget*>(m_list);
}

void TMainForm::ApplyShowViewTexts()
{
    const auto text = [this](const char* key, const char* fallback) {
        const QString found = LanguageText("ShowView", key);
        return found.isEmpty() ? QString::fromLatin1(fallback) : found;
    };
    m_menuView->setTitle(text("V0001", "View"));
    MenuShowView->setText(text("V0002", "Show view"));
    m_listSplitter->setAccessibleName(text("V0014", "Merge list and show view"));
    m_showView->ApplyLanguage();
}

void TMainForm::SetShowViewShown(bool shown)
{
    if (MenuShowView->isChecked() != shown) {
        // The action's toggled signal comes back here.
        MenuShowView->setChecked(shown);
        return;
    }
    if (m_showView->isVisibleTo(m_listSplitter) == shown)
        return;
    m_showView->setVisible(shown);
    if (!shown)
        return;
    m_showView->Model()->Rebuild();
    // Room for both: a narrow window is widened, as far as the screen allows.
    if (isVisible() && width() < kWidthWithView && !isMaximized() && !isFullScreen()) {
        int wider = kWidthWithView;
        if (const QScreen* screen = this->screen())
            wider = std::min(wider, screen->availableGeometry().width());
        if (wider > width())
            resize(wider, height());
    }
    const int total = m_listSplitter->width();
    if (total > 0 && m_listSplitter->sizes().value(1) < 1)
        m_listSplitter->setSizes({total / 2, total - total / 2});
}

void TMainForm::RestoreShowView()
{
    const ShowViewLayout remembered = ReadShowViewLayout(m_setup.writableFolder / kUserSettingsFileName);
    SetShowViewShown(remembered.shown);
    if (remembered.shown && remembered.split.size() == 2)
        m_listSplitter->setSizes({remembered.split[0], remembered.split[1]});
}

void TMainForm::SaveShowViewSetting()
{
    if (!m_shown)
        return;
    ShowViewLayout layout;
    layout.shown = MenuShowView->isChecked();
    if (layout.shown) {
        const QList<int> sizes = m_listSplitter->sizes();
        if (sizes.size() == 2 && sizes[0] > 0 && sizes[1] > 0)
            layout.split = {sizes[0], sizes[1]};
    }
    try {
        SaveShowViewLayout(m_setup.writableFolder / kUserSettingsFileName, layout);
    } catch (const ProfileWriteError&) {
        // The view starts closed next time.
    }
}

void TMainForm::MoveRowTo(int row, int before)
{
    const int count = m_list->topLevelItemCount();
    if (MergeRunning() || row < 0 || row >= count)
        return;
    std::vector<bool> moving(static_cast<std::size_t>(count), false);
    moving[static_cast<std::size_t>(row)] = true;
    const ListArrangement rows = MoveSelectionTo(moving, std::clamp(before, 0, count));
    // Every row keeps its own selection.
    const std::vector<bool> selected = SelectionFlags();
    std::vector<bool> kept;
    for (const int from : rows.order)
        kept.push_back(selected[static_cast<std::size_t>(from)]);
    Rearrange(rows.order, kept);
}

int TMainForm::CopyRowTo(int row, const SlideSelection& slides, int before)
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (MergeRunning() || item == nullptr)
        return -1;
    const QString path = item->text(kColumnPath);
    const QVariant extras = item->data(kColumnFileName, kJobExtrasRole);
    const int count = m_list->topLevelItemCount();
    AddFileRow(path);
    if (m_list->topLevelItemCount() != count + 1)
        return -1;
    QTreeWidgetItem* copy = m_list->topLevelItem(count);
    copy->setData(kColumnFileName, kJobExtrasRole, extras);
    SetRowSlides(count, slides);
    MoveRowTo(count, before);
    return m_list->indexOfTopLevelItem(copy);
}

} // namespace tavisk
