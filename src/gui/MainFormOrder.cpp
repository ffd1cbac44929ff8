// The merge list's order: rows dragged to a new place within the list, and the
// pop-up commands Move to top, Move to bottom and Sort by name.

#include "gui/UnitMainForm.h"

#include "gui/MergeListRules.h"

#include <QAction>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTreeWidget>
#include <QUrl>

namespace tavisk {

namespace {

constexpr int kColumnFileName = 0;
constexpr int kColumnPath = 1;

// Watches the list's viewport: a drag of the list's own rows is dropped by
// the window, so that the rows keep their items (check mark, cells, slide
// range, selection); files dragged in from outside go to the window, as a
// drop anywhere else on it does.
class ListDropFilter : public QObject {
public:
    ListDropFilter(TMainForm& form, QTreeWidget& list) : QObject(&list), m_form(form), m_list(list) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->source() != &m_list && drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
            return false;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->source() == &m_list) {
                m_form.DropSelectedRowsAt(drop->position().toPoint());
                // Copy, so that the view does not delete the rows it dragged.
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                return true;
            }
            if (drop->mimeData()->hasUrls()) {
                QStringList paths;
                for (const QUrl& url : drop->mimeData()->urls()) {
                    if (url.isLocalFile())
                        paths << url.toLocalFile().left(1024);
                }
                drop->acceptProposedAction();
                m_form.AddDroppedPaths(paths);
                return true;
            }
            return false;
        }
        default:
            return false;
        }
    }

private:
    TMainForm& m_form;
    QTreeWidget& m_list;
};

} // namespace

void TMainForm::BuildOrderControls()
{
    auto pop = [this](QAction*& member, const char* name, const char* icon, void (TMainForm::*handler)()) {
        member = new QAction(QString::fromLatin1(name), PopeditMergePowerPoint);
        member->setObjectName(QString::fromLatin1(name));
        if (icon != nullptr)
            member->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))));
        connect(member, &QAction::triggered, this, handler);
    };
    pop(PopMoveTopforMergePowerPoint, "PopMoveTopforMergePowerPoint", nullptr, &TMainForm::MoveToTopClick);
    pop(PopMoveBottomforMergePowerPoint, "PopMoveBottomforMergePowerPoint", nullptr, &TMainForm::MoveToBottomClick);
    pop(PopSortByNameforMergePowerPoint, "PopSortByNameforMergePowerPoint", nullptr, &TMainForm::SortByNameClick);
    // Beside Move Up and Move Down, which end the menu.
    PopeditMergePowerPoint->insertAction(PopMoveupforMergePowerPoint, PopMoveTopforMergePowerPoint);
    // Right after Move Down, whatever else the menu holds.
    const QList<QAction*> entries = PopeditMergePowerPoint->actions();
    const qsizetype down = entries.indexOf(PopMovedownforMergePowerPoint);
    QAction* next = down >= 0 && down + 1 < entries.size() ? entries.at(down + 1) : nullptr;
    PopeditMergePowerPoint->insertAction(next, PopMoveBottomforMergePowerPoint);
    PopeditMergePowerPoint->insertAction(next, PopSortByNameforMergePowerPoint);

    m_list->setDragEnabled(true);
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setDropIndicatorShown(true);
    m_list->viewport()->installEventFilter(new ListDropFilter(*this, *m_list));
}

void TMainForm::ApplyOrderTexts()
{
    // Pop-up entries show one blank before their text, as the others do.
    PopMoveTopforMergePowerPoint->setText(QLatin1Char(' ') + LanguageText("Mainform", "R0005"));
    PopMoveBottomforMergePowerPoint->setText(QLatin1Char(' ') + LanguageText("Mainform", "R0006"));
    PopSortByNameforMergePowerPoint->setText(QLatin1Char(' ') + LanguageText("Mainform", "R0007"));
}

void TMainForm::UpdateOrderCommands()
{
    const bool idle = !MergeRunning();
    const bool some = !m_list->selectedItems().isEmpty();
    PopMoveTopforMergePowerPoint->setEnabled(idle && some);
    PopMoveBottomforMergePowerPoint->setEnabled(idle && some);
    PopSortByNameforMergePowerPoint->setEnabled(idle && m_list->topLevelItemCount() > 1);
}

void TMainForm::DropSelectedRowsAt(const QPoint& at)
{
    if (MergeRunning())
        return;
    int before = m_list->topLevelItemCount();
    if (QTreeWidgetItem* item = m_list->itemAt(at)) {
        const QRect rect = m_list->visualItemRect(item);
        before = m_list->indexOfTopLevelItem(item) + (at.y() >= rect.center().y() ? 1 : 0);
    }
    SaveLog("Mainform Move rows to " + std::to_string(before));
    const ListArrangement rows = MoveSelectionTo(SelectionFlags(), before);
    Rearrange(rows.order, rows.selected);
}

void TMainForm::MoveToTopClick()
{
    if (MergeRunning())
        return;
    SaveLog("Mainform Move to top");
    const ListArrangement rows = MoveSelectionTo(SelectionFlags(), 0);
    Rearrange(rows.order, rows.selected);
}

void TMainForm::MoveToBottomClick()
{
    if (MergeRunning())
        return;
    SaveLog("Mainform Move to bottom");
    const ListArrangement rows = MoveSelectionTo(SelectionFlags(), m_list->topLevelItemCount());
    Rearrange(rows.order, rows.selected);
}

void TMainForm::SortByNameClick()
{
    if (MergeRunning())
        return;
    SaveLog("Mainform Sort by name");
    std::vector<RowName> names;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        const QString path = item->text(kColumnPath);
        const QString name = item->text(kColumnFileName).isEmpty() ? QFileInfo(path).fileName()
                                                                   : item->text(kColumnFileName);
        names.push_back({name.toStdString(), path.toStdString()});
    }
    const ListArrangement rows = SortByName(names, SelectionFlags());
    Rearrange(rows.order, rows.selected);
}

} // namespace tavisk
