#pragma once
// The merge list's Slides column: which slides each row takes ("All (12)",
// "1-3, 7 (4 of 12)"). Slide counts (and with them the slide sizes) are read on
// a pool thread and filled in when they arrive. The cell is edited in place (double-click or F2) or with
// the slide picker (the list's pop-up menu or F4); both write through
// TMainForm::SetRowSlides and are refused while a merge runs.

#include "merge/ResultSlideSize.h"
#include "merge/SlideSelection.h"
#include "merge/native/NativeOptions.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace tavisk {

class TMainForm;
class SlidePicker;

inline constexpr int kSlidesColumn = 4;

class SlidesColumn : public QObject {
    Q_OBJECT
public:
    // Adds the column to the form's list, after the four columns it has.
    SlidesColumn(TMainForm& form, QTreeWidget* list);

    // Adds "Choose slides…" to the list's pop-up menu.
    void AddMenuEntry(QMenu* menu);
    // The menu is about to show: the entry works on one row, not during a merge.
    void UpdateMenuEntry();
    // Texts in the language in use: the caption and every cell.
    void ApplyLanguage();

    // A row was added: its cell says every slide, and its count is read.
    void RowAdded(QTreeWidgetItem* item);
    // The row's range changed.
    void Refresh(QTreeWidgetItem* item);

    // The slide count of a file, once read (nothing while unknown).
    std::optional<int> Count(const QString& path) const;
    // The slide size of a file, read with its count (nothing while unknown).
    std::optional<SlideExtent> Size(const QString& path) const;
    // Reads the count and size of a file that is not in the list (a base
    // deck), unless it is known or being read; CountRead tells when it is.
    void ReadOutline(const QString& path);

    // Starts editing the Slides cell of the current row.
    void EditCurrent();
    // Applies an edited text to `row`: parsed, or refused with its message.
    void CommitText(int row, const QString& text);
    // Opens the slide picker for the current row.
    void ChooseSlides();
    // The picker of the current row, made but not shown (for ChooseSlides and tests);
    // nullptr when there is no row or a merge runs.
    SlidePicker* MakePicker(int row);

    // What the window's slide pictures are drawn with from now on (the
    // setup's picture runner at first; without a process runner only pictures
    // kept from before are shown).
    void SetThumbnailOptions(NativeOptions options);

    // The text of a cell.
    QString CellText(const SlideSelection& slides, std::optional<int> count) const;

signals:
    // A file's count was read (or found unknown).
    void CountRead(const QString& path);

private:
    void ReadCount(const QString& path);
    void CountArrived(const QString& path, std::optional<int> count, std::optional<SlideExtent> size);
    void RefreshPath(const QString& path);
    int RowOf(const QTreeWidgetItem* item) const;
    // Rows went: the decks no row names any more are forgotten by the
    // window's pictures, once the list has settled (a reordering takes rows
    // out and puts them back).
    void RowsRemoved();
    void ForgetUnlisted();

    TMainForm& m_form;
    QTreeWidget* m_list;
    QAction* m_choose = nullptr;
    // Path -> slide count; -1 while it is read, -2 when it cannot be known.
    QHash<QString, int> m_counts;
    // The decks whose pictures the rows asked for.
    QSet<QString> m_pictured;
    bool m_sweepQueued = false;
    // Path -> slide size, for the files whose size was read.
    QHash<QString, SlideExtent> m_sizes;
};

} // namespace tavisk
