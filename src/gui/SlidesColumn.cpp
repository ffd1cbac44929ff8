/*
 * Keeps the merge list's Slides column, where each cell is built from the range TMainForm stores
 * on the row (RowSlides) and the deck's slide count. ReadCount fetches the count on the global
 * pool, and CountArrived files it in m_counts and m_sizes on the window's thread, then refreshes
 * every row naming that path. Edits arrive through SlidesCellDelegate, whose queued commit lands
 * in CommitText, or through the SlidePicker that ChooseSlides opens; both end in
 * TMainForm::SetRowSlides, which calls Refresh back. m_pictured records the decks the rows asked
 * the window's SlidePictures for, and removals are swept once the list has settled.
 */
#include "gui/SlidesColumn.h"

#include "gui/SlidePictures.h"
#include "gui/UnitMainForm.h"
#include "gui/dialogs/MessageBoxes.h"
#include "gui/dialogs/SlidePicker.h"
#include "log/FileAccess.h"
#include "merge/SlideRanges.h"
#include "merge/package/SlideCount.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QTreeWidget>

#include <stdexcept>
#include <utility>

namespace tavisk {

namespace {

// Must name the same column as the main form's path column; the text there is the key of m_counts,
// m_sizes and m_pictured.
constexpr int kPathColumn = 1;
// Markers kept in m_counts in place of a count. kCountReading is also the default Count reads for
// a path not in the map, so an unseen path counts as not yet known.
constexpr int kCountReading = -1;
constexpr int kCountUnknown = -2;

// Draws the cell as the list's own delegate does; edits the range text, not
// the text shown.
class SlidesCellDelegate : public QStyledItemDelegate {
public:
    // `look` is the list's general delegate at the time the column is made; painting and size
    // hints go to it, so only editing differs in this column. It is not owned here.
    SlidesCellDelegate(SlidesColumn& column, TMainForm& form, QAbstractItemDelegate* look, QObject* parent)
        : QStyledItemDelegate(parent), m_column(column), m_form(form), m_look(look)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_look->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return m_look->sizeHint(option, index);
    }
    // A frameless QLineEdit that fills the cell; the object name lets it be found with findChild.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setObjectName(QStringLiteral("SlidesEditor"));
        editor->setFrame(false);
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The editor starts from the stored range text, such as "1-3,7", not the shown text such
        // as "1-3, 7 (4 of 12)", which also carries the count and language words.
        static_cast<QLineEdit*>(editor)->setText(QString::fromStdString(m_form.RowSlides(index.row()).Text()));
    }
    // The model is never written here; the row's range lives in the main form's item data.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        // After the editor has closed: a refusal shows a box.
        QMetaObject::invokeMethod(
            &m_column,
            [column = &m_column, row = index.row(), text = static_cast<QLineEdit*>(editor)->text()] {
                // The row is captured as an int and the text by value, so the call still works
                // after the editor widget is gone; CommitText checks the row again.
                column->CommitText(row, text);
            },
            Qt::QueuedConnection);
    }

private:
    SlidesColumn& m_column;
    TMainForm& m_form;
    QAbstractItemDelegate* m_look;
};

} // namespace

// Parented to the list, so the column is destroyed with it.
SlidesColumn::SlidesColumn(TMainForm& form, QTreeWidget* list)
    : QObject(list)
    , m_form(form)
    , m_list(list)
{
    setObjectName(QStringLiteral("SlidesColumn"));
    // kSlidesColumn is 4, so the list grows to five columns and Slides is the last one.
    m_list->setColumnCount(kSlidesColumn + 1);
    m_list->headerItem()->setText(kSlidesColumn, QStringLiteral("Slides"));
    m_list->setColumnWidth(kSlidesColumn, 120);
    m_list->setItemDelegateForColumn(kSlidesColumn,
                                     new SlidesCellDelegate(*this, form, m_list->itemDelegate(), m_list));

    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        // Edits are refused while a merge runs, the same rule CommitText keeps.
        if (column != kSlidesColumn || m_form.MergeRunning())
            return;
        // Once the mouse's own events are done with the row, which would
        // otherwise close the editor of a row selected by this click.
        const QPersistentModelIndex cell(m_list->model()->index(RowOf(item), kSlidesColumn));
        // The persistent index follows the row if rows move before the queued call runs, and
        // becomes invalid if the row is removed.
        QMetaObject::invokeMethod(
            this,
            [this, cell] {
                if (cell.isValid() && !m_form.MergeRunning())
                    m_list->edit(cell);
            },
            Qt::QueuedConnection);
    });
    // Rows leave one by one (Remove), all at once (Clear All, a job file) or
    // for a moment (a new order).
    connect(m_list->model(), &QAbstractItemModel::rowsRemoved, this, &SlidesColumn::RowsRemoved);
    connect(m_list->model(), &QAbstractItemModel::modelReset, this, &SlidesColumn::RowsRemoved);
    // A legacy deck's count is known once its pages are drawn.
    connect(m_form.Pictures(), &SlidePictures::CountKnown, this, [this](const QString& path, int count) {
        // A path missing from m_counts, or marked -1 or -2, has no Count, so only such paths take
        // the pictures' count, and only for decks the rows asked pictures for.
        if (!Count(path) && m_pictured.contains(path)) {
            m_counts.insert(path, count);
            RefreshPath(path);
        }
    });
    // WidgetShortcut: F2 acts only while the list itself has the focus.
    auto* edit = new QShortcut(QKeySequence(Qt::Key_F2), m_list, this, &SlidesColumn::EditCurrent, Qt::WidgetShortcut);
    edit->setObjectName(QStringLiteral("EditSlidesShortcut"));
}

void SlidesColumn::AddMenuEntry(QMenu* menu)
{
    // Made once, owned by the list; UpdateMenuEntry and ApplyLanguage do nothing with it until
    // this has run.
    m_choose = new QAction(QStringLiteral("Choose slides..."), m_list);
    m_choose->setObjectName(QStringLiteral("PopChooseSlides"));
    m_choose->setShortcut(QKeySequence(Qt::Key_F4));
    m_choose->setShortcutContext(Qt::WidgetShortcut);
    connect(m_choose, &QAction::triggered, this, &SlidesColumn::ChooseSlides);
    // Added to the list as well as to the menu, so the WidgetShortcut F4 fires while the list has
    // the focus even when the menu is closed.
    m_list->addAction(m_choose);
    menu->addSeparator();
    menu->addAction(m_choose);
}

void SlidesColumn::UpdateMenuEntry()
{
    if (m_choose)
        m_choose->setEnabled(m_list->selectedItems().size() == 1 && !m_form.MergeRunning());
}

void SlidesColumn::ApplyLanguage()
{
    // An empty text, when the language file lacks the key or no language is loaded, falls back to
    // the English caption.
    const QString caption = m_form.LanguageText("Mainform", "S0001");
    m_list->headerItem()->setText(kSlidesColumn, caption.isEmpty() ? QStringLiteral("Slides") : caption);
    if (m_choose) {
        const QString choose = m_form.LanguageText("Mainform", "S0005");
        m_choose->setText(choose.isEmpty() ? QStringLiteral("Choose slides...") : choose);
    }
    // Every cell is rebuilt, because CellText draws its words from the language in use.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        Refresh(m_list->topLevelItem(row));
}

// Worked example: "1-3,7" with 12 slides reads "1-3, 7 (4 of 12)"; with no count yet it reads
// "1-3, 7"; every slide with 12 reads "All (12)", and with no count just "All".
QString SlidesColumn::CellText(const SlideSelection& slides, std::optional<int> count) const
{
    const auto text = [this](const char* key, const char* fallback) {
        const QString found = m_form.LanguageText("Mainform", key);
        return found.isEmpty() ? QString::fromLatin1(fallback) : found;
    };
    if (slides.All())
        return count ? text("S0003", "All (%1)").arg(*count) : text("S0002", "All");
    // Spaces are dropped and each comma gets one space after it, so "1-3 ,7" becomes "1-3, 7".
    const QString written =
        QString::fromStdString(slides.Text()).remove(QLatin1Char(' ')).replace(QLatin1Char(','), QStringLiteral(", "));
    if (!count)
        return written;
    const SlideSelection::Resolved resolved = slides.Resolve(*count);
    // A range past the last slide is shown as written.
    const QString shown = resolved.pastEnd ? written : QString::fromStdString(CompactSlideRange(resolved.slides, ", "));
    return text("S0004", "%1 (%2 of %3)").arg(shown).arg(resolved.slides.size()).arg(*count);
}

void SlidesColumn::RowAdded(QTreeWidgetItem* item)
{
    // The editable flag covers the whole row, but the list has no edit triggers, so editing only
    // starts through the explicit edit calls on the Slides column.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    const QString path = item->text(kPathColumn);
    // Each path is read once; a second row for the same path shares the entry, including one still
    // at -1.
    if (!m_counts.contains(path))
        ReadCount(path);
    m_pictured.insert(path);
    m_form.Pictures()->Want(path);
    Refresh(item);
}

void SlidesColumn::SetThumbnailOptions(NativeOptions options)
{
    m_form.Pictures()->SetOptions(std::move(options));
}

void SlidesColumn::RowsRemoved()
{
    // Many rowsRemoved signals, such as one per row of a Clear, queue a single sweep;
    // ForgetUnlisted clears the flag when it runs.
    if (std::exchange(m_sweepQueued, true))
        return;
    QMetaObject::invokeMethod(this, &SlidesColumn::ForgetUnlisted, Qt::QueuedConnection);
}

// Runs from the event queue, after a reorder has put its rows back, so decks that only moved stay
// with the pictures.
void SlidesColumn::ForgetUnlisted()
{
    m_sweepQueued = false;
    QSet<QString> listed;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        listed.insert(m_list->topLevelItem(row)->text(kPathColumn));
    for (auto it = m_pictured.begin(); it != m_pictured.end();) {
        if (listed.contains(*it)) {
            ++it;
            continue;
        }
        m_form.Pictures()->Forget(*it);
        // erase returns the next element, so the loop goes on without skipping one.
        it = m_pictured.erase(it);
    }
}

void SlidesColumn::Refresh(QTreeWidgetItem* item)
{
    const int row = RowOf(item);
    // An item that is not a top-level row of the list is left alone.
    if (row < 0)
        return;
    item->setText(kSlidesColumn, CellText(m_form.RowSlides(row), Count(item->text(kPathColumn))));
    item->setToolTip(kSlidesColumn, item->text(kSlidesColumn));
}

std::optional<int> SlidesColumn::Count(const QString& path) const
{
    // Both markers are negative, so -1 and -2 read as no count.
    const int count = m_counts.value(path, kCountReading);
    return count >= 0 ? std::optional<int>(count) : std::nullopt;
}

void SlidesColumn::ReadCount(const QString& path)
{
    // Marked first, so RowAdded and ReadOutline start no second read for the same path while this
    // one runs.
    m_counts.insert(path, kCountReading);
    // The answer is handed to the window's thread and dropped when the column has gone.
    QPointer<SlidesColumn> column(this);
    // The job keeps only a QPointer and a copy of the path, never the column itself.
    QThreadPool::globalInstance()->start([column, path] {
        // The stored picture is the picture service's business.
        const DeckOutline outline = ReadDeckOutline(PathFromUtf8(path.toStdString()), {}, 0);
        const std::optional<int> count = outline.slideCount;
        // A size is passed on only together with a count.
        const std::optional<SlideExtent> size =
            count ? std::optional<SlideExtent>(SlideExtent{outline.width, outline.height}) : std::nullopt;
        // Posted to the application object, which lives on the window's thread, rather than to the
        // column; the QPointer check drops the result if the column has been destroyed meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [column, path, count, size] {
                if (column)
                    column->CountArrived(path, count, size);
            },
            Qt::QueuedConnection);
    });
}

void SlidesColumn::ReadOutline(const QString& path)
{
    // An empty path and a path already known or being read start nothing.
    if (!path.isEmpty() && !m_counts.contains(path))
        ReadCount(path);
}

std::optional<SlideExtent> SlidesColumn::Size(const QString& path) const
{
    const auto found = m_sizes.constFind(path);
    return found != m_sizes.constEnd() ? std::optional<SlideExtent>(*found) : std::nullopt;
}

void SlidesColumn::CountArrived(const QString& path, std::optional<int> count, std::optional<SlideExtent> size)
{
    // The size is kept even when the count below is not taken.
    if (size)
        m_sizes.insert(path, *size);
    // A count told by the picker (a legacy deck's pages) is kept.
    if (!count && m_counts.value(path, kCountReading) >= 0)
        return;
    // -2 ends the reading state without a count, so the cell shows the range alone; CountRead is
    // not emitted when the earlier count is kept.
    m_counts.insert(path, count ? *count : kCountUnknown);
    RefreshPath(path);
    emit CountRead(path);
}

void SlidesColumn::RefreshPath(const QString& path)
{
    // Rows removed meanwhile are simply not found.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (item->text(kPathColumn) == path)
            Refresh(item);
    }
}

int SlidesColumn::RowOf(const QTreeWidgetItem* item) const
{
    // -1 for nullptr and for an item that is not a top-level row.
    return item != nullptr ? m_list->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) : -1;
}

void SlidesColumn::EditCurrent()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (item != nullptr && !m_form.MergeRunning())
        m_list->editItem(item, kSlidesColumn);
}

void SlidesColumn::CommitText(int row, const QString& text)
{
    // The row number was taken when the editor closed, so it is checked against the list as it is
    // now.
    if (m_form.MergeRunning() || row < 0 || row >= m_list->topLevelItemCount())
        return;
    const QString trimmed = text.trimmed();
    // An empty entry keeps the default selection, the same one RowSlides gives for a row with no
    // stored text.
    SlideSelection slides;
    if (!trimmed.isEmpty()) {
        try {
            slides = SlideSelection::Parse(trimmed.toStdString());
        } catch (const std::invalid_argument& e) {
            // The parser's message fills %1; the row keeps its earlier range.
            QString message = m_form.LanguageText("Mainform", "S0006");
            if (message.isEmpty())
                message = QStringLiteral("This slide range cannot be used: %1");
            MessageBoxes::ShowError(&m_form, message.arg(QString::fromUtf8(e.what())));
            return;
        }
    }
    m_form.SetRowSlides(row, slides);
}

SlidePicker* SlidesColumn::MakePicker(int row)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (item == nullptr || m_form.MergeRunning())
        return nullptr;
    // The picker's texts come from the SlidePicker section, S0001 to S0008 in that order.
    const auto text = [this](const char* key) { return m_form.LanguageText("SlidePicker", key); };
    SlidePickerTexts texts{text("S0001"), text("S0002"), text("S0003"), text("S0004"),
                           text("S0005"), text("S0006"), text("S0007"), text("S0008")};
    const QString path = item->text(kPathColumn);
    std::optional<int> count = Count(path);
    // When the column has no count, the pictures' own count for the path is offered instead, which
    // may be empty too.
    if (!count)
        count = m_form.Pictures()->SlideCount(path);
    // Parented to the form; the caller owns the picker and deletes it.
    auto* picker = new SlidePicker(texts, QFileInfo(path).fileName(), count, m_form.RowSlides(row), &m_form);
    return picker;
}

void SlidesColumn::ChooseSlides()
{
    QTreeWidgetItem* item = m_list->currentItem();
    // With several rows selected the picker does not open.
    if (item == nullptr || m_list->selectedItems().size() > 1)
        return;
    const int row = RowOf(item);
    SlidePicker* picker = MakePicker(row);
    if (picker == nullptr)
        return;
    // Pictures drawn in the background show at once; the rest are drawn next.
    // A drawing that failed is tried again, as each opening did before.
    const QString path = item->text(kPathColumn);
    if (!m_form.Pictures()->Problem(path).isEmpty()) {
        m_form.Pictures()->Forget(path);
        m_form.Pictures()->Want(path);
    }
    picker->ShowFrom(m_form.Pictures(), path);
    const bool accepted = picker->exec() == QDialog::Accepted;
    const SlideSelection chosen = picker->Selection();
    // The choice is copied out first, because it is read after the picker is gone.
    delete picker;
    // The row's place is looked up again, as the list may have changed while the dialog was open;
    // the choice is dropped when the row is gone or a merge has started.
    const int now = RowOf(item);
    if (accepted && now >= 0 && !m_form.MergeRunning())
        m_form.SetRowSlides(now, chosen);
}

} // namespace tavisk
