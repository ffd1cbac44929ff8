#pragma once
// SlidePicker: the slides of one source as a grid of small pictures, each with
// a check box (checked: the slide is taken) that a click on the picture ticks
// as well. Enter presses OK and changes no tick. Pictures arrive one by one from
// the window's SlidePictures (or a SlideThumbnails of its own); until then a
// slide shows a numbered placeholder. OK hands
// back the checked slides as a range; every slide checked means every slide.

#include "merge/SlideSelection.h"

#include <QDialog>
#include <QImage>

#include <optional>
#include <set>

class QDialogButtonBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace tavisk {

class SlidePictures;
class SlideThumbnails;

struct SlidePickerTexts {
    QString caption;    // %1: the file name
    QString selectAll;
    QString selectNone;
    QString ok;
    QString cancel;
    QString drawing;    // while pictures are drawn
    QString failed;     // %1: the reason
    QString taken;      // %1 of %2 slides taken
};

class SlidePicker : public QDialog {
    Q_OBJECT
public:
    // `count` is the deck's slide count when known; otherwise the slides
    // appear once `thumbnails` tells it.
    SlidePicker(const SlidePickerTexts& texts, const QString& fileName, std::optional<int> count,
                SlideSelection current, QWidget* parent = nullptr);
    ~SlidePicker() override;

    // Shows the pictures of `deck` as `thumbnails` draws them; closing the
    // picker cancels the drawing. The picker does not own `thumbnails`.
    void DrawWith(SlideThumbnails* thumbnails, const QString& deck);
    // Shows the pictures `pictures` has of `deck` at once and the others as
    // they arrive; `deck` is drawn next. Closing the picker leaves the
    // drawing running, for the next opening.
    void ShowFrom(SlidePictures* pictures, const QString& deck);

    // The deck's slide count: the grid takes that many slides, keeping the
    // pictures and ticks of those it shows already.
    void SetSlideCount(int count);
    // A slide's picture; while the count is not known it may come first.
    void SetThumbnail(int slide, const QImage& image);

    // What the checked slides mean as a range.
    SlideSelection Selection() const;
    std::optional<int> SlideCount() const { return m_count; }

    void SelectAll() { SetAllChecked(true); }
    void SelectNone() { SetAllChecked(false); }

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Placeholders for the slides after the last one shown, up to `last`.
    void AddSlidesUpTo(int last);
    void SetAllChecked(bool checked);
    void UpdateState();

    // The click under way on the grid: the slide released on, its tick before
    // the release, and whether it ends a double-click.
    struct Click {
        QListWidgetItem* item = nullptr;
        Qt::CheckState before = Qt::Unchecked;
        bool second = false;
    };

    SlidePickerTexts m_texts;
    Click m_click;
    SlideSelection m_initial;
    std::set<int> m_initialSlides;
    std::optional<int> m_count;
    SlideThumbnails* m_thumbnails = nullptr;
    QListWidget* m_grid = nullptr;
    QLabel* m_state = nullptr;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_selectNone = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QString m_problem;
};

} // namespace tavisk
