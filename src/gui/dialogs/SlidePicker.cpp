/*
 * Shows one deck's slides as a grid of checkable icons and turns the ticks back into a
 * SlideSelection. Slides enter the grid as numbered placeholders through AddSlidesUpTo, either
 * when SetSlideCount learns the count or when SetThumbnail gets a picture past the grid's end.
 * Pictures come from a SlideThumbnails set by DrawWith, which the picker cancels on done or
 * destruction, or from a shared SlidePictures through ShowFrom, filtered by deck name. An event
 * filter on the grid's viewport records each release, so the itemClicked handler can tell a click
 * on the box from one on the picture. UpdateState recounts the ticks and enables OK only with a
 * known count and at least one tick.
 */
#include "gui/dialogs/SlidePicker.h"

#include "gui/SlidePictures.h"
#include "gui/WindowTexts.h"
#include "gui/SlideThumbnails.h"
#include "merge/SlideRanges.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <utility>

namespace tavisk {

namespace {

constexpr int kPictureWidth = 160;
constexpr int kPictureHeight = 120;

// A grey card with the slide's number, shown until the picture arrives.
QIcon Placeholder(int slide)
{
    // The card is 160 by 90 pixels (three quarters of the icon height), drawn light grey with a
    // darker border and the number centred.
    QPixmap card(kPictureWidth, kPictureHeight * 3 / 4);
    card.fill(QColor(0xee, 0xee, 0xee));
    QPainter painter(&card);
    painter.setPen(QColor(0xb0, 0xb0, 0xb0));
    // Shrinking the rectangle by one pixel on the right and bottom keeps the border's far edges
    // inside the pixmap.
    painter.drawRect(card.rect().adjusted(0, 0, -1, -1));
    QFont font = painter.font();
    font.setPointSize(18);
    painter.setFont(font);
    painter.drawText(card.rect(), Qt::AlignCenter, QString::number(slide));
    return QIcon(card);
}

} // namespace

SlidePicker::SlidePicker(const SlidePickerTexts& texts, const QString& fileName, std::optional<int> count,
                         SlideSelection current, QWidget* parent)
    : QDialog(parent)
    , m_texts(texts)
    , m_initial(std::move(current))
{
    setObjectName(QStringLiteral("SlidePicker"));
    setWindowTitle(texts.caption.arg(fileName));

    m_grid = new QListWidget(this);
    m_grid->setObjectName(QStringLiteral("SlideGrid"));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setIconSize(QSize(kPictureWidth, kPictureHeight));
    // Each grid cell is 24 pixels wider and 40 taller than the icon, leaving room for the wrapped
    // number label and the check box.
    m_grid->setGridSize(QSize(kPictureWidth + 24, kPictureHeight + 40));
    m_grid->setWordWrap(true);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setMovement(QListView::Static);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setUniformItemSizes(false);
    // itemChanged fires when a check state changes, so every tick updates the count and OK; the
    // paths that block the grid's signals call UpdateState themselves.
    connect(m_grid, &QListWidget::itemChanged, this, [this] { UpdateState(); });
    // A click on the picture ticks or unticks the slide as a click on its box
    // does; the two clicks of a double-click count as one. Space ticks the
    // current slide (the box's own key); Enter only presses OK, so OK takes
    // exactly the ticks on the screen.
    m_grid->viewport()->installEventFilter(this);
    // doubleClicked arrives between the second press and its release. The flag survives that
    // release because the filter clears m_click only on a plain MouseButtonPress, and Qt sends a
    // double-click's second press as MouseButtonDblClick instead.
    connect(m_grid, &QListWidget::itemDoubleClicked, this, [this] { m_click.second = true; });
    connect(m_grid, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Taking the record and clearing it means each recorded release is used at most once.
        const Click click = std::exchange(m_click, Click{});
        // A click whose recorded release is on another item, or with no release recorded, toggles
        // nothing.
        if (click.item != item)
            return;
        // A release on the box has ticked it already.
        const bool boxTicked = item->checkState() != click.before;
        // Example: unticked slide, first click on the picture ticks it; the second click lands on
        // the box, which unticks it, so before is Checked and boxTicked is true, and the tick is
        // put back, leaving one change for the whole double-click.
        if (click.second) {
            if (boxTicked)
                item->setCheckState(click.before);
        } else if (!boxTicked) {
            // A click on the picture leaves the box alone, so the tick is flipped here from its
            // state before the release.
            item->setCheckState(click.before == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
    });

    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("SlidePickerState"));

    m_selectAll = new QPushButton(texts.selectAll, this);
    m_selectAll->setObjectName(QStringLiteral("SelectAllSlides"));
    connect(m_selectAll, &QPushButton::clicked, this, &SlidePicker::SelectAll);
    m_selectNone = new QPushButton(texts.selectNone, this);
    m_selectNone->setObjectName(QStringLiteral("SelectNoSlides"));
    connect(m_selectNone, &QPushButton::clicked, this, &SlidePicker::SelectNone);

    // OK only closes the dialog; the caller reads the result through Selection.
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setText(texts.ok);
    m_buttons->button(QDialogButtonBox::Cancel)->setText(texts.cancel);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_selectAll);
    bottom->addWidget(m_selectNone);
    bottom->addSpacing(12);
    bottom->addWidget(m_state, 1);
    bottom->addWidget(m_buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);
    resize(760, 520);
    m_grid->setAccessibleName(windowTitle());
    NameControlsForScreenReaders(this);

    // With the count known, every placeholder appears at once; otherwise the grid stays empty
    // until a count or a picture arrives.
    if (count)
        SetSlideCount(*count);
    // With no count yet this leaves OK disabled and shows the drawing text.
    UpdateState();
}

SlidePicker::~SlidePicker()
{
    // m_thumbnails is null once drawing has finished or done has run, so only a drawing still
    // under way is cancelled.
    if (m_thumbnails)
        m_thumbnails->Cancel();
}

void SlidePicker::DrawWith(SlideThumbnails* thumbnails, const QString& deck)
{
    m_thumbnails = thumbnails;
    // The request below receives m_count, which is empty when the constructor got no count.
    connect(thumbnails, &SlideThumbnails::SlideCountKnown, this, &SlidePicker::SetSlideCount);
    connect(thumbnails, &SlideThumbnails::ThumbnailReady, this, &SlidePicker::SetThumbnail);
    connect(thumbnails, &SlideThumbnails::Failed, this, [this](const QString& reason) {
        m_problem = m_texts.failed.arg(reason);
        UpdateState();
    });
    connect(thumbnails, &SlideThumbnails::Finished, this, [this] {
        // Clearing the pointer keeps done and the destructor from cancelling a drawing that has
        // already ended.
        m_thumbnails = nullptr;
        UpdateState();
    });
    // All connections are made before the request, so every signal it emits reaches the picker.
    thumbnails->Request(deck, m_count, kPictureWidth);
    UpdateState();
}

void SlidePicker::ShowFrom(SlidePictures* pictures, const QString& deck)
{
    // SlidePictures reports on every deck it draws; each handler here acts only on signals naming
    // this picker's deck.
    connect(pictures, &SlidePictures::CountKnown, this, [this, deck](const QString& which, int count) {
        if (which == deck)
            SetSlideCount(count);
    });
    connect(pictures, &SlidePictures::PictureReady, this, [this, pictures, deck](const QString& which, int slide) {
        if (which == deck)
            SetThumbnail(slide, pictures->Picture(deck, slide));
    });
    connect(pictures, &SlidePictures::Failed, this, [this, deck](const QString& which, const QString& reason) {
        if (which != deck)
            return;
        m_problem = m_texts.failed.arg(reason);
        UpdateState();
    });
    // A count already known puts every placeholder in the grid before the stored pictures are
    // copied in.
    if (const std::optional<int> count = pictures->SlideCount(deck))
        SetSlideCount(*count);
    // Those there already; a legacy deck's run up to the first missing one.
    const int last = m_count.value_or(std::numeric_limits<int>::max());
    // With a count, every slide is visited and gaps are skipped; without one, the loop stops at
    // the first gap. Example: pictures of slides 1, 2 and 4 with no count show 1 and 2 only; with
    // a count of 5 they show 1, 2 and 4.
    for (int slide = 1; slide <= last; ++slide) {
        const QImage picture = pictures->Picture(deck, slide);
        if (!picture.isNull())
            SetThumbnail(slide, picture);
        else if (!m_count)
            break;
    }
    // A failure SlidePictures already recorded for this deck becomes the picker's state text.
    if (!pictures->Problem(deck).isEmpty())
        m_problem = m_texts.failed.arg(pictures->Problem(deck));
    pictures->Prefer(deck);
    UpdateState();
}

void SlidePicker::SetSlideCount(int count)
{
    // A repeated count with a grid already that size changes nothing; a grid grown larger by early
    // pictures still gets trimmed below.
    if (m_count == count && m_grid->count() == count)
        return;
    m_count = count;
    // The initial range resolved against the real count gives the set Selection compares the ticks
    // with.
    const std::vector<int> taken = m_initial.Resolve(count).slides;
    m_initialSlides = std::set<int>(taken.begin(), taken.end());
    // The slides shown already keep their pictures and ticks.
    const QSignalBlocker blocker(m_grid);
    // Rows past the count are dropped from the end, for example rows 11 and 12 when pictures grew
    // the grid to 12 and the count is 10; a pending click on a dropped row is forgotten so it
    // never refers to a deleted item.
    while (m_grid->count() > count) {
        QListWidgetItem* last = m_grid->takeItem(m_grid->count() - 1);
        if (m_click.item == last)
            m_click = Click{};
        delete last;
    }
    // The signal blocker keeps itemChanged quiet while rows are removed and added, so UpdateState
    // is called once afterwards.
    AddSlidesUpTo(count);
    UpdateState();
}

void SlidePicker::AddSlidesUpTo(int last)
{
    // Counting on from the last row keeps existing rows, their pictures and ticks; nothing is
    // added when last is not past the grid's end.
    for (int slide = m_grid->count() + 1; slide <= last; ++slide) {
        auto* item = new QListWidgetItem(Placeholder(slide), QString::number(slide), m_grid);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // The range takes this slide whatever the count turns out to be.
        const std::vector<int> taken = m_initial.Resolve(slide).slides;
        const bool initially = std::find(taken.begin(), taken.end(), slide) != taken.end();
        item->setCheckState(initially ? Qt::Checked : Qt::Unchecked);
        item->setTextAlignment(Qt::AlignHCenter);
    }
}

void SlidePicker::SetThumbnail(int slide, const QImage& image)
{
    // Slide numbers below 1, empty images and slides past a known count are ignored.
    if (slide < 1 || image.isNull() || (m_count && slide > *m_count))
        return;
    // setIcon would otherwise emit itemChanged for every picture.
    const QSignalBlocker blocker(m_grid);
    // A legacy deck's count is known only after its pictures: the grid grows
    // with them meanwhile.
    AddSlidesUpTo(slide);
    // A thin frame shows where a white slide ends.
    QPixmap picture = QPixmap::fromImage(image);
    // The frame is painted on a pixmap made from the image, and painting ends before the pixmap is
    // turned into an icon.
    QPainter painter(&picture);
    painter.setPen(QColor(0xb0, 0xb0, 0xb0));
    painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    painter.end();
    // Row slide - 1 exists because AddSlidesUpTo has just grown the grid up to this slide.
    m_grid->item(slide - 1)->setIcon(QIcon(picture));
}

SlideSelection SlidePicker::Selection() const
{
    // Collects the 1-based numbers of the ticked rows.
    std::vector<int> checked;
    for (int row = 0; row < m_grid->count(); ++row) {
        if (m_grid->item(row)->checkState() == Qt::Checked)
            checked.push_back(row + 1);
    }
    // An unknown count, or every slide ticked, gives a default SlideSelection, which stands for
    // every slide.
    if (!m_count || static_cast<int>(checked.size()) == *m_count)
        return {};
    // Unchanged: the range keeps its own order and wording.
    if (std::set<int>(checked.begin(), checked.end()) == m_initialSlides && !m_initial.All())
        return m_initial;
    // OK stays disabled with no tick (see UpdateState), so this path hands back the starting range
    // unchanged.
    if (checked.empty())
        return m_initial;
    // Any other set of ticks is written as range text by CompactSlideRange and parsed back into a
    // selection.
    return SlideSelection::Parse(CompactSlideRange(checked));
}

bool SlidePicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // A fresh press drops whatever an earlier click left behind, including the
            // double-click flag.
            m_click = Click{};
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // The tick before the grid takes the release (a release on the box ticks it).
            QListWidgetItem* item = m_grid->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            // The filter sees the release before the grid handles it, so the state read here is
            // the tick before the box can toggle it.
            m_click.item = item;
            m_click.before = item != nullptr ? item->checkState() : Qt::Unchecked;
        }
    }
    // Every event still goes on to its normal handling; the filter only records.
    return QDialog::eventFilter(watched, event);
}

void SlidePicker::done(int result)
{
    // Cancelling here and clearing the pointer keeps the destructor from cancelling the same
    // drawing a second time.
    if (m_thumbnails)
        m_thumbnails->Cancel();
    m_thumbnails = nullptr;
    QDialog::done(result);
}

void SlidePicker::SetAllChecked(bool checked)
{
    {
        // Blocking the grid's signals stops one itemChanged and UpdateState per row; the block
        // ends with the inner scope, before the repaint and the single UpdateState.
        const QSignalBlocker blocker(m_grid);
        for (int row = 0; row < m_grid->count(); ++row)
            m_grid->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    m_grid->viewport()->update();
    UpdateState();
}

void SlidePicker::UpdateState()
{
    // The count is taken from the grid every time rather than kept in step with each tick.
    int taken = 0;
    for (int row = 0; row < m_grid->count(); ++row)
        taken += m_grid->item(row)->checkState() == Qt::Checked ? 1 : 0;
    // A source with no slide taken is no source: OK wants at least one.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(m_count.has_value() && taken > 0);
    // A recorded problem takes precedence over both other texts; otherwise, for example, 3 of 10
    // ticked shows taken with 3 and 10 filled in.
    if (!m_problem.isEmpty())
        m_state->setText(m_problem);
    else if (!m_count)
        m_state->setText(m_texts.drawing);
    else
        m_state->setText(m_texts.taken.arg(taken).arg(*m_count));
}

} // namespace tavisk
