#pragma once
// Draws the merge list's cells: a light grid around every cell and, in the
// Status cell of a checked row that is being merged while the progress timer
// runs, the green activity bar with "Merging..." centred over it.

#include <QStyledItemDelegate>

#include <atomic>
#include <cstdint>
#include <functional>

namespace tavisk {

inline constexpr int kStatusColumn = 3;
inline const char* const kStatusMerging = "Merging...";
// The engine's status word of a row as it gave it (the cell shows it in the
// language in use).
inline constexpr int kStatusWordRole = Qt::UserRole + 2;

class MergeListDelegate : public QStyledItemDelegate {
public:
    MergeListDelegate(const std::atomic<std::int32_t>& progressPercent, std::function<bool()> timerActive,
                      QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Whether the row of `index` shows the activity bar now.
    bool DrawsActivityBar(const QModelIndex& index) const;

    // The bar: the cell filled with the list's background, a 1-pixel frame 2
    // pixels in (grey when the position is 100, blue otherwise), and green fill
    // for the position's share of the width inside it.
    // `caption` is drawn over it ("Merging..." when empty).
    static void PaintActivityBar(QPainter* painter, const QRect& cell, int position, const QColor& background,
                                 const QString& caption = {});

private:
    const std::atomic<std::int32_t>& m_progress;
    std::function<bool()> m_timerActive;
};

} // namespace tavisk
