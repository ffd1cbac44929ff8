/*
 * Paints the merge list's cells: the default painting or, in the Status cell of a row being
 * merged, the activity bar, then a light line along each cell's bottom and right edges and, in a
 * focused list, a frame around the current row. The bar's position is read at paint time from an
 * atomic percent that the delegate only refers to, and a callback says whether the progress timer
 * runs; both come from the owner and the atomic must outlive the delegate.
 */
#include "gui/MergeListDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPalette>

#include <cmath>

namespace tavisk {

// Only a reference to the percent is kept, so paint always reads the owner's current value.
MergeListDelegate::MergeListDelegate(const std::atomic<std::int32_t>& progressPercent,
                                     std::function<bool()> timerActive, QObject* parent)
    : QStyledItemDelegate(parent), m_progress(progressPercent), m_timerActive(std::move(timerActive))
{
}

bool MergeListDelegate::DrawsActivityBar(const QModelIndex& index) const
{
    // The check mark is read from column 0 whatever cell asks, and the status from the
    // untranslated word in kStatusWordRole, so the shown language does not matter. An empty timer
    // callback counts as a stopped timer.
    const QModelIndex first = index.siblingAtColumn(0);
    const QModelIndex status = index.siblingAtColumn(kStatusColumn);
    return first.data(Qt::CheckStateRole).toInt() == Qt::Checked
           && status.data(kStatusWordRole).toString() == QLatin1String(kStatusMerging) && m_timerActive
           && m_timerActive();
}

void MergeListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() == kStatusColumn && DrawsActivityBar(index)) {
        // The percent is loaded atomically when the cell is painted; the cell's own text becomes
        // the caption.
        PaintActivityBar(painter, option.rect, m_progress.load(), option.palette.color(QPalette::Base),
                         index.data(Qt::DisplayRole).toString());
    } else {
        QStyledItemDelegate::paint(painter, option, index);
    }
    // The grid lines are drawn after the content, on top of it.
    painter->save();
    painter->setPen(option.palette.color(QPalette::Midlight));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    // The current row of a list with the focus is framed, so that the keys'
    // row can be told apart from the selected ones.
    // (The view takes the focus state off the cells when it frames the whole row itself.)
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // The current row is matched by row and parent, so every cell of that row draws its part of
    // one frame: top and bottom lines in each cell, the left line only in column 0 and the right
    // line only in the model's last column.
    if (view != nullptr && view->hasFocus() && view->currentIndex().row() == index.row()
        && view->currentIndex().parent() == index.parent()) {
        QPen frame(option.palette.color(QPalette::Active, QPalette::Highlight).darker(140), 2);
        painter->setPen(frame);
        const QRect cell = option.rect.adjusted(0, 1, 0, -1);
        painter->drawLine(cell.topLeft(), cell.topRight());
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        if (index.column() == 0)
            painter->drawLine(cell.topLeft(), cell.bottomLeft());
        if (const QAbstractItemModel* model = index.model(); model && index.column() == model->columnCount(index.parent()) - 1)
            painter->drawLine(cell.topRight(), cell.bottomRight());
    }
    painter->restore();
}

QSize MergeListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // A row is at least the font's height plus 8 pixels, leaving room for the bar's frame.
    size.setHeight(std::max(size.height(), option.fontMetrics.height() + 8));
    return size;
}

void MergeListDelegate::PaintActivityBar(QPainter* painter, const QRect& cell, int position, const QColor& background,
                                         const QString& caption)
{
    // The position is clamped to 0..100: -5 draws as 0 and 130 as 100.
    const int share = position >= 100 ? 100 : std::max(position, 0);
    painter->save();
    painter->fillRect(cell, background);
    QRect frame = cell.adjusted(2, 2, -2, -2);
    const QColor frameColour = share == 100 ? QApplication::palette().color(QPalette::Inactive, QPalette::Mid)
                                            : QColor(0, 0, 255);
    painter->setPen(frameColour);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(frame.adjusted(0, 0, -1, -1));
    const QRect inner = frame.adjusted(2, 2, -2, -2);
    // The unfilled part is rounded from the missing share: with an inner width of 100 and a
    // position of 37, 63 pixels stay empty and the green runs from the left edge for 37.
    const int unfilled = static_cast<int>(std::lround(inner.width() * (100 - share) / 100.0));
    QRect filled = inner;
    filled.setRight(inner.right() - unfilled);
    if (filled.width() > 0)
        painter->fillRect(filled, QColor(0, 128, 0));
    // The text reads white over the bar and dark beside it.
    const QString text = caption.isEmpty() ? QString::fromLatin1(kStatusMerging) : caption;
    // The caption is drawn twice: white clipped to the green part, then in the text colour clipped
    // to the rest of the cell. With no green at all, the clip is an empty rect and no white is
    // drawn.
    painter->setClipRect(filled.width() > 0 ? filled : QRect());
    painter->setPen(Qt::white);
    painter->drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, text);
    QRegion rest(cell);
    if (filled.width() > 0)
        rest -= QRegion(filled);
    painter->setClipRegion(rest);
    painter->setPen(QApplication::palette().color(QPalette::Text));
    painter->drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter->restore();
}

} // namespace tavisk
