/*
 * Shows the merged show card by card, one group per contributing deck, and turns edits made on it
 * into edits of the merge list's rows. ShowViewModel rebuilds its groups from the list's rows, the
 * slide counts and the merge choices through ResultSlides, batching change signals through a
 * zero-delay single-shot timer, and rebuilds at once after each edit it makes through TMainForm.
 * ShowView lays the groups out as rectangles in content coordinates, paints them with pictures
 * from SlidePictures, and turns mouse drags, clicks and keys into model calls. The current card is
 * kept as row, kind and slide, not as indexes, so it survives rebuilds.
 */
#include "gui/ShowView.h"

#include "gui/SlidePictures.h"
#include "gui/SlidesColumn.h"
#include "gui/UnitMainForm.h"
#include "job/MergeChoices.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <stdexcept>

namespace tavisk {

namespace {

// The merge list's columns for the check mark and the full path.
constexpr int kCheckColumn = 0;
constexpr int kPathColumn = 1;

// Layout sizes in pixels; a card is the picture with a number line of kNumberHeight below it.
constexpr int kMargin = 8;
constexpr int kHeadingHeight = 24;
constexpr int kNoteHeight = 20;
constexpr int kPictureWidth = 112;
constexpr int kPictureHeight = 63;
constexpr int kNumberHeight = 18;
constexpr int kCardGap = 8;
constexpr int kGroupGap = 10;
constexpr int kCheckSize = 16;

QString FileName(const QString& path) { return QFileInfo(path).fileName(); }

} // namespace

// Only taken source cards count, in card order; Rebuild puts the taken cards first in result
// order, so this is the order the row's slides go to the merge.
std::vector<int> ShowGroup::TakenSlides() const
{
    std::vector<int> slides;
    for (const ShowCard& card : cards) {
        if (card.taken && card.kind == ResultSlide::Kind::Source)
            slides.push_back(card.slide);
    }
    return slides;
}

// ---------------------------------------------------------------------------
// The model

ShowViewModel::ShowViewModel(TMainForm& form, QObject* parent)
    : QObject(parent)
    , m_form(form)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("ShowViewModel"));
    // With a zero interval, every signal in one pass of the event loop leads to a single Rebuild
    // once control returns to the loop.
    m_timer->setSingleShot(true);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &ShowViewModel::Rebuild);

    // Whatever changes in the list (rows added, removed or moved, check
    // marks, ranges, texts), counts read, options chosen.
    QAbstractItemModel* rows = m_form.MergeList()->model();
    connect(rows, &QAbstractItemModel::rowsInserted, this, &ShowViewModel::Schedule);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, &ShowViewModel::Schedule);
    connect(rows, &QAbstractItemModel::rowsMoved, this, &ShowViewModel::Schedule);
    connect(rows, &QAbstractItemModel::dataChanged, this, &ShowViewModel::Schedule);
    connect(rows, &QAbstractItemModel::layoutChanged, this, &ShowViewModel::Schedule);
    connect(rows, &QAbstractItemModel::modelReset, this, &ShowViewModel::Schedule);
    connect(m_form.Slides(), &SlidesColumn::CountRead, this, &ShowViewModel::Schedule);
    connect(&m_form, &TMainForm::ChoicesChanged, this, &ShowViewModel::Schedule);
    // The base deck's count may come from its pictures (a legacy deck's pages).
    connect(m_form.Pictures(), &SlidePictures::CountKnown, this, [this](const QString& deck) {
        // Compared with the base chosen when the count arrives, so counts of other decks' pictures
        // are ignored here.
        if (deck == QString::fromStdString(m_form.Choices().base))
            Schedule();
    });
    // The first build is queued, not run inside the constructor.
    Schedule();
}

void ShowViewModel::Schedule()
{
    // A pending rebuild is not restarted, so a stream of signals cannot keep postponing it.
    if (!m_timer->isActive())
        m_timer->start();
}

void ShowViewModel::Rebuild()
{
    // Stopping the timer drops a queued rebuild when this one is called directly.
    m_timer->stop();
    const QTreeWidget* list = m_form.MergeList();
    SlidesColumn* counts = m_form.Slides();

    // The rows as the merge hands them to the engine.
    std::vector<ResultSource> sources;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        const QString path = item->text(kPathColumn);
        // Each row gives its path, whether it is checked, its slide selection and its count, which
        // may still be unknown.
        sources.push_back({path.toStdString(), item->checkState(kCheckColumn) == Qt::Checked, m_form.RowSlides(row),
                           counts->Count(path)});
    }
    const MergeChoices& choices = m_form.Choices();
    MergeOptions options;
    try {
        // OptionsOf may throw invalid_argument; the fallback keeps only the base deck and the
        // dividers, so the view still draws them.
        options = OptionsOf(choices);
    } catch (const std::invalid_argument&) {
        // The merge refuses these options with their cause; the view still
        // shows what they ask for.
        options.basePath = choices.base;
        options.dividers = choices.dividers;
    }
    // A base deck no longer chosen and named by no row is not drawn any more.
    if (!m_base.isEmpty() && m_base != QString::fromStdString(options.basePath)) {
        bool listed = false;
        for (const ResultSource& source : sources)
            listed = listed || QString::fromStdString(source.path) == m_base;
        if (!listed)
            m_form.Pictures()->Forget(m_base);
    }
    m_base = QString::fromStdString(options.basePath);
    std::optional<int> baseCount;
    if (!options.basePath.empty()) {
        const QString base = QString::fromStdString(options.basePath);
        // The base deck has no row, so its count is asked of the slides column after reading its
        // outline and, when still unknown, of the pictures.
        counts->ReadOutline(base);
        baseCount = counts->Count(base);
        if (!baseCount)
            baseCount = m_form.Pictures()->SlideCount(base);
    }

    std::vector<ShowGroup> groups;
    m_resultCount = 0;
    bool known = true;
    for (const ResultGroup& result : ResultSlides(sources, options, baseCount)) {
        ShowGroup group;
        group.row = result.source;
        group.path = QString::fromStdString(result.path);
        group.count = result.count;
        group.selectsNone = result.selectsNone;
        // Indexed by slide number from 1 to count; a slide number outside that range marks
        // nothing. With a count of 5 and result slides 2 and 4, the cards are 2 and 4 taken, then
        // 1, 3 and 5 left out with number 0.
        std::vector<bool> taken(static_cast<std::size_t>(result.count.value_or(0)) + 1, false);
        for (const ResultSlide& slide : result.slides) {
            group.cards.push_back({slide.kind, slide.slide, slide.number, true});
            if (slide.kind != ResultSlide::Kind::Title && slide.slide < static_cast<int>(taken.size()))
                taken[static_cast<std::size_t>(slide.slide)] = true;
            // The highest result number seen is the show's length.
            m_resultCount = std::max(m_resultCount, slide.number);
        }
        for (int slide = 1; slide <= result.count.value_or(0); ++slide) {
            if (!taken[static_cast<std::size_t>(slide)])
                group.cards.push_back({ResultSlide::Kind::Source, slide, 0, false});
        }
        known = known && result.count.has_value();
        groups.push_back(std::move(group));
    }
    // One group with an unknown count makes the length unknown, shown as 0.
    if (!known)
        m_resultCount = 0;
    m_groups = std::move(groups);
    emit Rebuilt();
}

bool ShowViewModel::Editable(int group) const
{
    // Groups may lag behind the list until the next rebuild, so the row must still exist; base
    // groups and a running merge rule out any edit.
    return !m_form.MergeRunning() && group >= 0 && group < static_cast<int>(m_groups.size())
           && !m_groups[static_cast<std::size_t>(group)].Base()
           && m_groups[static_cast<std::size_t>(group)].row < m_form.MergeList()->topLevelItemCount();
}

void ShowViewModel::ToggleCard(int group, int card)
{
    if (!Editable(group))
        return;
    const ShowGroup& shown = m_groups[static_cast<std::size_t>(group)];
    // ToggleSlide needs the deck's count, so a group still being counted is not edited.
    if (card < 0 || card >= static_cast<int>(shown.cards.size()) || !shown.count)
        return;
    const ShowCard& slide = shown.cards[static_cast<std::size_t>(card)];
    if (slide.kind != ResultSlide::Kind::Source)
        return;
    const int row = shown.row;
    // When ToggleSlide returns no selection, the row is unchecked instead of given a new range.
    const std::optional<SlideSelection> toggled = ToggleSlide(m_form.RowSlides(row), *shown.count, slide.slide);
    m_form.SaveLog("Show view: slide " + std::to_string(slide.slide) + " of row " + std::to_string(row)
                   + (slide.taken ? " left out" : " taken"));
    if (toggled)
        m_form.SetRowSlides(row, *toggled);
    else
        m_form.MergeList()->topLevelItem(row)->setCheckState(kCheckColumn, Qt::Unchecked);
    // Rebuilt at once, so the groups and card indexes are current when control returns to the
    // view.
    Rebuild();
}

bool ShowViewModel::MoveGroup(int group, int before)
{
    // `before` is a group index from 0 to the group count, the count meaning after the last group.
    if (!Editable(group) || before < 0 || before > static_cast<int>(m_groups.size()))
        return false;
    // No group may be placed before the base deck's group.
    if (before < static_cast<int>(m_groups.size()) && m_groups[static_cast<std::size_t>(before)].Base())
        return false;
    const int row = m_groups[static_cast<std::size_t>(group)].row;
    // The group index is turned into a list row: the target group's row, or the end of the list.
    const int to = before < static_cast<int>(m_groups.size()) ? m_groups[static_cast<std::size_t>(before)].row
                                                               : m_form.MergeList()->topLevelItemCount();
    // A group dropped before itself or before its next neighbour keeps its place: group 3 with
    // `before` 3 or 4 returns false, so the keys leave the current card where it is.
    if (before == group || before == group + 1)
        return false;
    m_form.SaveLog("Show view: row " + std::to_string(row) + " moved before row " + std::to_string(to));
    m_form.MoveRowTo(row, to);
    Rebuild();
    return true;
}

void ShowViewModel::MoveCard(int group, int card, int target, int before)
{
    if (!Editable(group) || !Editable(target))
        return;
    const ShowGroup from = m_groups[static_cast<std::size_t>(group)];
    const ShowGroup to = m_groups[static_cast<std::size_t>(target)];
    if (card < 0 || card >= static_cast<int>(from.cards.size()) || !from.count)
        return;
    const ShowCard moved = from.cards[static_cast<std::size_t>(card)];
    if (moved.kind != ResultSlide::Kind::Source || !moved.taken)
        return;
    std::vector<int> slides = from.TakenSlides();
    const std::vector<int> targetSlides = to.TakenSlides();
    // `before` is a place among the target's taken slides, clamped to their count, and `at` below
    // is the moved slide's place among its own.
    before = std::clamp(before, 0, static_cast<int>(targetSlides.size()));
    const auto at = static_cast<int>(std::find(slides.begin(), slides.end(), moved.slide) - slides.begin());
    QTreeWidget* list = m_form.MergeList();

    if (group == target) {
        // Within its own group: the range takes the slides in the new order.
        if (before == at || before == at + 1)
            return;
        slides.erase(slides.begin() + at);
        // After the erase, places past `at` have shifted down by one, hence the minus one.
        slides.insert(slides.begin() + (before > at ? before - 1 : before), moved.slide);
        m_form.SaveLog("Show view: slides of row " + std::to_string(from.row) + " reordered");
        m_form.SetRowSlides(from.row, SelectionOfSlides(slides, *from.count));
        Rebuild();
        return;
    }

    m_form.SaveLog("Show view: slide " + std::to_string(moved.slide) + " of row " + std::to_string(from.row)
                   + " moved to row " + std::to_string(to.row));
    QTreeWidgetItem* targetItem = list->topLevelItem(to.row);
    QTreeWidgetItem* piece = list->topLevelItem(from.row);
    // When the slide is its row's only taken one, the whole row moves; otherwise it is cut out and
    // a copy of the row holding just that slide is added at the end.
    if (slides.size() > 1) {
        // The slide leaves its row and gets one of its own (the same file again).
        slides.erase(slides.begin() + at);
        m_form.SetRowSlides(from.row, SelectionOfSlides(slides, *from.count));
        const int copy = m_form.CopyRowTo(from.row, SlideSelection::Parse(std::to_string(moved.slide)),
                                          list->topLevelItemCount());
        piece = list->topLevelItem(copy);
    }
    // Without a copy to move, nothing is moved.
    if (piece == nullptr)
        return;
    // A drop strictly inside the target's taken slides splits the target: with [1,2,3,4] and
    // before 2, the row keeps [1,2] and a copy right after it gets [3,4], so the slide lands
    // between them.
    if (before > 0 && before < static_cast<int>(targetSlides.size()) && to.count) {
        // The target is cut in two: its file twice, before and after the slide.
        const int row = list->indexOfTopLevelItem(targetItem);
        const std::vector<int> head(targetSlides.begin(), targetSlides.begin() + before);
        const std::vector<int> tail(targetSlides.begin() + before, targetSlides.end());
        m_form.SetRowSlides(row, SelectionOfSlides(head, *to.count));
        m_form.CopyRowTo(row, SelectionOfSlides(tail, *to.count), row + 1);
    }
    // With `before` 0 the slide goes before the target row, otherwise right after it, which after
    // a split is between the two halves.
    const int place = list->indexOfTopLevelItem(targetItem) + (before > 0 ? 1 : 0);
    m_form.MoveRowTo(list->indexOfTopLevelItem(piece), place);
    Rebuild();
}

// ---------------------------------------------------------------------------
// The view

ShowView::ShowView(TMainForm& form, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_form(form)
    , m_model(new ShowViewModel(form, this))
    , m_preferTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("ShowView"));
    setMouseTracking(false);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    verticalScrollBar()->setSingleStep(24);
    // Cards wrap to the width, so there is never a horizontal scroll bar.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // After each rebuild the layout is redone, everything repainted and the picture preference
    // refreshed shortly after.
    connect(m_model, &ShowViewModel::Rebuilt, this, [this] {
        Relayout();
        viewport()->update();
        m_preferTimer->start();
    });
    m_preferTimer->setSingleShot(true);
    // A burst of rebuilds or scrolls within 150 ms leads to a single PreferVisibleDecks.
    m_preferTimer->setInterval(150);
    connect(m_preferTimer, &QTimer::timeout, this, &ShowView::PreferVisibleDecks);
    // Arriving pictures repaint only their own cards.
    connect(m_form.Pictures(), &SlidePictures::PictureReady, this, &ShowView::PictureArrived);
    ApplyLanguage();
}

QString ShowView::Text(const char* key, const char* fallback) const
{
    const QString found = m_form.LanguageText("ShowView", key);
    return found.isEmpty() ? QString::fromUtf8(fallback) : found;
}

void ShowView::ApplyLanguage()
{
    setAccessibleName(Text("V0003", "Show view"));
    setAccessibleDescription(Text("V0004", "The merged show slide by slide, as it will be written"));
    viewport()->update();
}

// Room for three cards with their gaps and margins: 2·8 + 3·(112 + 8) = 376 pixels wide.
QSize ShowView::sizeHint() const { return {2 * kMargin + 3 * (kPictureWidth + kCardGap), 300}; }

QString ShowView::HeadingText(int group) const
{
    const auto& groups = m_model->Groups();
    if (group < 0 || group >= static_cast<int>(groups.size()))
        return {};
    const ShowGroup& shown = groups[static_cast<std::size_t>(group)];
    // The base deck's heading has no row, so its count is written with a default selection.
    if (shown.Base()) {
        return Text("V0005", "Base deck %1").arg(FileName(shown.path)) + QStringLiteral(" — ")
               + m_form.Slides()->CellText(SlideSelection(), shown.count);
    }
    return FileName(shown.path) + QStringLiteral(" — ")
           + m_form.Slides()->CellText(m_form.RowSlides(shown.row), shown.count);
}

QString ShowView::CardText(int group, int card) const
{
    const auto& groups = m_model->Groups();
    if (group < 0 || group >= static_cast<int>(groups.size()))
        return {};
    const ShowGroup& shown = groups[static_cast<std::size_t>(group)];
    if (card < 0 || card >= static_cast<int>(shown.cards.size()))
        return {};
    const ShowCard& slide = shown.cards[static_cast<std::size_t>(card)];
    // The tooltip of a card: the title text or the slide and file, marked when left out, and led
    // by its place in the show when that number is known.
    QString what = slide.kind == ResultSlide::Kind::Title
                       ? Text("V0007", "Title slide \"%1\"").arg(QString::fromStdString(TitleSlideText(shown.path.toStdString())))
                       : Text("V0008", "Slide %1 of %2").arg(slide.slide).arg(FileName(shown.path));
    if (!slide.taken)
        return what + QStringLiteral(" — ") + Text("V0009", "left out");
    if (slide.number > 0)
        return Text("V0010", "%1: %2").arg(slide.number).arg(what);
    return what;
}

void ShowView::Relayout()
{
    // At least one card's width is laid out; a gap follows every card but the last, hence adding
    // kCardGap once: a width of 376 gives (376 − 16 + 8) / 120 = 3 cards per line.
    const int width = std::max(viewport()->width(), kPictureWidth + 2 * kMargin);
    const int perLine = std::max(1, (width - 2 * kMargin + kCardGap) / (kPictureWidth + kCardGap));
    m_perLine = perLine;
    const int cardHeight = kPictureHeight + kNumberHeight;
    m_places.clear();
    int y = kMargin;
    for (const ShowGroup& group : m_model->Groups()) {
        GroupPlace place;
        const int top = y;
        place.heading = QRect(kMargin, y, width - 2 * kMargin, kHeadingHeight);
        y += kHeadingHeight + 4;
        // A note line is added while the count is unknown or when the range takes none of the
        // slides.
        if (!group.count || group.selectsNone) {
            place.note = QRect(kMargin, y, width - 2 * kMargin, kNoteHeight);
            y += kNoteHeight + 4;
        }
        for (std::size_t i = 0; i < group.cards.size(); ++i) {
            const int column = static_cast<int>(i) % perLine;
            const int line = static_cast<int>(i) / perLine;
            // Cards step 120 pixels across and 89 down (a card of 81 plus the gap).
            place.cards.emplace_back(kMargin + column * (kPictureWidth + kCardGap), y + line * (cardHeight + kCardGap),
                                     kPictureWidth, cardHeight);
        }
        if (!group.cards.empty())
            y += ((static_cast<int>(group.cards.size()) + perLine - 1) / perLine) * (cardHeight + kCardGap);
        // The group's area excludes the gap below it, so a point in a gap hits no group.
        place.area = QRect(0, top, width, y - top);
        y += kGroupGap;
        m_places.push_back(std::move(place));
    }
    m_contentHeight = y;
    verticalScrollBar()->setPageStep(viewport()->height());
    // The scroll range covers the part of the content below the viewport, and none when it all
    // fits.
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
}

// Content and viewport coordinates differ only by the vertical scroll value.
QPoint ShowView::Content(QPoint viewportPoint) const
{
    return viewportPoint + QPoint(0, verticalScrollBar()->value());
}

QRect ShowView::OnViewport(QRect contentRect) const
{
    return contentRect.translated(0, -verticalScrollBar()->value());
}

QRect ShowView::HeadingRect(int group) const
{
    if (group < 0 || group >= static_cast<int>(m_places.size()))
        return {};
    return OnViewport(m_places[static_cast<std::size_t>(group)].heading);
}

QRect ShowView::CardRect(int group, int card) const
{
    if (group < 0 || group >= static_cast<int>(m_places.size()))
        return {};
    const auto& cards = m_places[static_cast<std::size_t>(group)].cards;
    if (card < 0 || card >= static_cast<int>(cards.size()))
        return {};
    return OnViewport(cards[static_cast<std::size_t>(card)]);
}

QRect ShowView::CheckRect(int group, int card) const
{
    const QRect rect = CardRect(group, card);
    // An empty rect means no such card.
    if (rect.isEmpty())
        return {};
    const ShowGroup& shown = m_model->Groups()[static_cast<std::size_t>(group)];
    // Only source cards outside the base group have a check box, at the same place DrawCard draws
    // it.
    if (shown.Base() || shown.cards[static_cast<std::size_t>(card)].kind != ResultSlide::Kind::Source)
        return {};
    return {rect.left() + 4, rect.top() + 4, kCheckSize, kCheckSize};
}

void ShowView::ScrollToGroup(int group)
{
    if (group >= 0 && group < static_cast<int>(m_places.size()))
        verticalScrollBar()->setValue(m_places[static_cast<std::size_t>(group)].area.top());
}

void ShowView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The cards per line depend on the width, so each resize redoes the layout.
    Relayout();
}

// Painting reads the scroll value directly, so a scroll repaints the whole viewport instead of
// shifting pixels.
void ShowView::scrollContentsBy(int, int)
{
    viewport()->update();
    m_preferTimer->start();
}

void ShowView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // Forgetting the last preference makes the next call send it again even if the same decks are
    // on screen.
    m_preferred.clear();
    m_preferTimer->start();
}

void ShowView::PreferVisibleDecks()
{
    if (!isVisible())
        return;
    const QRect shown = viewport()->rect();
    std::vector<std::pair<QString, int>> visible;
    const auto& groups = m_model->Groups();
    // For each group on screen, the lowest slide number among its visible non-title cards, at
    // least 1; neighbouring groups of the same file make one entry, keeping the first one's slide.
    for (std::size_t g = 0; g < groups.size() && g < m_places.size(); ++g) {
        const GroupPlace& place = m_places[g];
        if (!OnViewport(place.area).intersects(shown))
            continue;
        int first = 0;
        for (std::size_t c = 0; c < place.cards.size() && c < groups[g].cards.size(); ++c) {
            const ShowCard& card = groups[g].cards[c];
            if (card.kind != ResultSlide::Kind::Title && OnViewport(place.cards[c]).intersects(shown)) {
                first = first == 0 ? card.slide : std::min(first, card.slide);
            }
        }
        if (visible.empty() || visible.back().first != groups[g].path)
            visible.emplace_back(groups[g].path, std::max(1, first));
    }
    // Nothing is sent while the decks on screen stay the same.
    if (visible == m_preferred)
        return;
    m_preferred = visible;
    SlidePictures* pictures = m_form.Pictures();
    // Prefer is called from the last deck on screen to the first, skipping decks whose pictures
    // are complete.
    for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
        if (!pictures->Complete(it->first))
            pictures->Prefer(it->first, it->second);
    }
}

void ShowView::PictureArrived(const QString& deck, int slide)
{
    const auto& groups = m_model->Groups();
    // A deck that shows in several groups has each matching card repainted; title cards have no
    // picture.
    for (std::size_t g = 0; g < groups.size() && g < m_places.size(); ++g) {
        if (groups[g].path != deck)
            continue;
        for (std::size_t c = 0; c < groups[g].cards.size() && c < m_places[g].cards.size(); ++c) {
            if (groups[g].cards[c].slide == slide && groups[g].cards[c].kind != ResultSlide::Kind::Title)
                viewport()->update(OnViewport(m_places[g].cards[c]));
        }
    }
}

void ShowView::DrawCard(QPainter& painter, const ShowGroup& group, const ShowCard& card, QRect rect) const
{
    const QPalette& colours = palette();
    const QRect picture(rect.topLeft(), QSize(kPictureWidth, kPictureHeight));
    // A title card is its text; a slide with a picture is fitted into the card; otherwise a grey
    // card shows the slide number.
    if (card.kind == ResultSlide::Kind::Title) {
        painter.fillRect(picture, QColor(0xfa, 0xfa, 0xfa));
        painter.setPen(QColor(0x80, 0x80, 0x80));
        painter.drawRect(picture.adjusted(0, 0, -1, -1));
        painter.setPen(colours.color(QPalette::Text));
        painter.drawText(picture.adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap,
                         QString::fromStdString(TitleSlideText(group.path.toStdString())));
    } else if (const QImage image = m_form.Pictures()->Picture(group.path, card.slide); !image.isNull()) {
        painter.fillRect(picture, card.taken ? QColor(0x20, 0x20, 0x20) : QColor(0xec, 0xec, 0xec));
        // The picture keeps its proportions and is centred: a 1600×1200 image fits as 84×63, 14
        // pixels in from the left.
        QSize size = image.size().scaled(picture.size(), Qt::KeepAspectRatio);
        const QRect fitted(picture.left() + (picture.width() - size.width()) / 2,
                           picture.top() + (picture.height() - size.height()) / 2, size.width(), size.height());
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Left-out slides are drawn faint over a pale ground.
        if (!card.taken)
            painter.setOpacity(0.35);
        painter.drawImage(fitted, image);
        painter.restore();
        painter.setPen(QColor(0x70, 0x70, 0x70));
        painter.drawRect(picture.adjusted(0, 0, -1, -1));
    } else {
        // A numbered grey card until the slide's picture is drawn.
        painter.fillRect(picture, card.taken ? QColor(0xc8, 0xc8, 0xc8) : QColor(0xec, 0xec, 0xec));
        painter.setPen(card.taken ? QColor(0x70, 0x70, 0x70) : QColor(0xb0, 0xb0, 0xb0));
        painter.drawRect(picture.adjusted(0, 0, -1, -1));
        QFont big = painter.font();
        big.setPointSizeF(big.pointSizeF() * 1.8);
        painter.save();
        painter.setFont(big);
        painter.setPen(card.taken ? QColor(0x50, 0x50, 0x50) : QColor(0xa8, 0xa8, 0xa8));
        painter.drawText(picture, Qt::AlignCenter, QString::number(card.slide));
        painter.restore();
    }
    // The check box stands at the same place CheckRect gives for clicks; its base colour is filled
    // first so it reads over the picture.
    if (!group.Base() && card.kind == ResultSlide::Kind::Source) {
        QStyleOptionViewItem check;
        check.initFrom(this);
        check.rect = QRect(picture.left() + 4, picture.top() + 4, kCheckSize, kCheckSize);
        check.state |= card.taken ? QStyle::State_On : QStyle::State_Off;
        check.state |= QStyle::State_Enabled;
        painter.fillRect(check.rect, colours.color(QPalette::Base));
        style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, &painter, this);
    }
    const QRect number(rect.left(), picture.bottom() + 1, kPictureWidth, kNumberHeight);
    painter.setPen(card.taken ? colours.color(QPalette::Text) : colours.color(QPalette::PlaceholderText));
    QString text;
    // The number line shows "left out", the place in the show, or an ellipsis for a taken card
    // whose place is still unknown.
    if (!card.taken)
        text = Text("V0009", "left out");
    else if (card.number > 0)
        text = QString::number(card.number);
    else
        text = QStringLiteral("…");
    painter.drawText(number, Qt::AlignCenter, text);
}

void ShowView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    // Only groups and cards that meet the part to repaint are drawn.
    const QRect dirty = event->rect();
    const auto& groups = m_model->Groups();
    const QPalette& colours = palette();
    // Without any group, only a hint is drawn.
    if (groups.empty()) {
        painter.setPen(colours.color(QPalette::PlaceholderText));
        painter.drawText(viewport()->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                         Text("V0011", "Check presentations in the list to see the merged show here."));
        return;
    }
    for (std::size_t g = 0; g < groups.size() && g < m_places.size(); ++g) {
        const ShowGroup& group = groups[g];
        const GroupPlace& place = m_places[g];
        if (!OnViewport(place.area).intersects(dirty))
            continue;
        const QRect heading = OnViewport(place.heading);
        painter.fillRect(heading, colours.color(QPalette::AlternateBase));
        painter.setPen(colours.color(QPalette::Text));
        QFont bold = painter.font();
        bold.setBold(true);
        painter.save();
        painter.setFont(bold);
        // A long heading is shortened in the middle to fit within the heading's padding.
        painter.drawText(heading.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(HeadingText(static_cast<int>(g)), Qt::ElideMiddle,
                                                          heading.width() - 12));
        painter.restore();
        if (!place.note.isEmpty()) {
            // A range that takes no slides is named in red; a deck still being counted is noted in
            // grey.
            painter.setPen(group.selectsNone ? QColor(0xb0, 0x20, 0x20) : colours.color(QPalette::PlaceholderText));
            painter.drawText(OnViewport(place.note).adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             group.selectsNone ? Text("V0012", "Its range takes none of its slides: the merge would fail it.")
                                               : Text("V0013", "Counting its slides..."));
        }
        for (std::size_t c = 0; c < group.cards.size() && c < place.cards.size(); ++c) {
            const QRect rect = OnViewport(place.cards[c]);
            if (rect.intersects(dirty))
                DrawCard(painter, group, group.cards[c], rect);
        }
    }
    // The current card is framed only while the view has the focus.
    if (hasFocus()) {
        const auto [group, card] = CurrentCard();
        if (const QRect rect = CardRect(group, card); !rect.isEmpty()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect.adjusted(-3, -3, 3, 3);
            focus.backgroundColor = colours.color(QPalette::Base);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
    }
    // The drop mark shows only during a drag.
    if (m_dragging && m_drop) {
        painter.fillRect(OnViewport(m_drop->mark), colours.color(QPalette::Highlight));
    }
}

ShowView::Hit ShowView::HitAt(QPoint viewportPoint) const
{
    // Groups are searched in content coordinates; the check box test uses CheckRect, which is in
    // viewport coordinates, hence `viewportPoint` there.
    const QPoint at = Content(viewportPoint);
    Hit hit;
    for (std::size_t g = 0; g < m_places.size(); ++g) {
        const GroupPlace& place = m_places[g];
        if (!place.area.contains(at))
            continue;
        hit.group = static_cast<int>(g);
        hit.heading = place.heading.contains(at);
        for (std::size_t c = 0; c < place.cards.size(); ++c) {
            if (place.cards[c].contains(at)) {
                hit.card = static_cast<int>(c);
                hit.check = CheckRect(hit.group, hit.card).contains(viewportPoint);
            }
        }
        // Group areas do not overlap, so the first group found ends the search.
        break;
    }
    return hit;
}

std::optional<ShowView::Drop> ShowView::DropAt(QPoint viewportPoint) const
{
    if (!m_pressed)
        return std::nullopt;
    const QPoint at = Content(viewportPoint);
    const auto& groups = m_model->Groups();
    if (m_pressed->heading) {
        // A group goes between groups, never before the base deck.
        int before = static_cast<int>(groups.size());
        for (std::size_t g = 0; g < m_places.size(); ++g) {
            if (groups[g].Base())
                continue;
            if (at.y() < m_places[g].area.center().y()) {
                before = static_cast<int>(g);
                break;
            }
        }
        const int y = before < static_cast<int>(m_places.size()) ? m_places[static_cast<std::size_t>(before)].area.top() - 4
                                                                  : m_contentHeight - kGroupGap / 2 - 2;
        return Drop{-1, before, QRect(0, y, viewport()->width(), 3)};
    }
    // A slide goes between the taken slides of a group other than the base deck's.
    int target = -1;
    // A slide's target is the first group whose bottom plus the gap below it lies below the point,
    // so the gap belongs to the group above; below the last group there is no target.
    for (std::size_t g = 0; g < m_places.size(); ++g) {
        if (at.y() < m_places[g].area.bottom() + kGroupGap) {
            target = static_cast<int>(g);
            break;
        }
    }
    if (target < 0 || groups[static_cast<std::size_t>(target)].Base())
        return std::nullopt;
    const ShowGroup& group = groups[static_cast<std::size_t>(target)];
    const GroupPlace& place = m_places[static_cast<std::size_t>(target)];
    // On or above the heading, the slide goes first, marked under the heading.
    if (place.heading.contains(at) || at.y() < place.heading.top())
        return Drop{target, 0, QRect(place.heading.left(), place.heading.bottom() + 1, place.heading.width(), 3)};
    int before = 0;
    QRect last;
    // `before` counts the taken source cards passed; since they come first in a group, this
    // matches their places in TakenSlides. The slide goes before the first card on a later line,
    // or on the same line with the point left of its middle.
    for (std::size_t c = 0; c < group.cards.size(); ++c) {
        const ShowCard& card = group.cards[c];
        if (!card.taken || card.kind != ResultSlide::Kind::Source)
            continue;
        const QRect rect = place.cards[c];
        const bool onLine = at.y() >= rect.top() && at.y() <= rect.bottom();
        if (at.y() < rect.top() || (onLine && at.x() < rect.center().x()))
            return Drop{target, before, QRect(rect.left() - kCardGap / 2 - 1, rect.top(), 3, rect.height())};
        ++before;
        last = rect;
    }
    // A group with no taken slide takes the slide first.
    if (last.isNull())
        return Drop{target, 0, QRect(place.heading.left(), place.heading.bottom() + 1, place.heading.width(), 3)};
    // Past every taken card, the slide goes last, marked right of the last one.
    return Drop{target, before, QRect(last.right() + kCardGap / 2 - 1, last.top(), 3, last.height())};
}

void ShowView::mousePressEvent(QMouseEvent* event)
{
    // Each press starts from no press and no drag; other buttons and presses during a merge go to
    // the base handling.
    m_pressed.reset();
    m_dragging = false;
    if (event->button() != Qt::LeftButton || m_form.MergeRunning())
        return QAbstractScrollArea::mousePressEvent(event);
    const Hit hit = HitAt(event->position().toPoint());
    // Presses in a gap or on the base group start nothing.
    if (hit.group < 0 || m_model->Groups()[static_cast<std::size_t>(hit.group)].Base())
        return;
    m_pressed = hit;
    m_pressAt = event->position().toPoint();
    // A press on a card makes it current without scrolling.
    if (hit.card >= 0)
        MakeCurrent(hit.group, hit.card, false);
    event->accept();
}

void ShowView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return QAbstractScrollArea::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    if (!m_dragging) {
        // A drag begins only once the pointer has moved the platform's drag distance from the
        // press.
        if ((at - m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        const auto& groups = m_model->Groups();
        // The view may have been rebuilt since the press (a count arrived).
        if (m_pressed->group >= static_cast<int>(groups.size())
            || m_pressed->card >= static_cast<int>(groups[static_cast<std::size_t>(m_pressed->group)].cards.size())) {
            m_pressed.reset();
            return;
        }
        const ShowGroup& group = groups[static_cast<std::size_t>(m_pressed->group)];
        // Only headings and taken source cards can be dragged; moving far enough from any other
        // press drops it, so its release does nothing.
        const bool slide = m_pressed->card >= 0
                           && group.cards[static_cast<std::size_t>(m_pressed->card)].kind == ResultSlide::Kind::Source
                           && group.cards[static_cast<std::size_t>(m_pressed->card)].taken;
        if (!m_pressed->heading && !slide) {
            m_pressed.reset();
            return;
        }
        m_dragging = true;
        viewport()->setCursor(Qt::ClosedHandCursor);
    }
    // Near the top or bottom edge the view scrolls along.
    if (at.y() < 12)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 12);
    else if (at.y() > viewport()->height() - 12)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 12);
    // The drop is worked out on each move, after the edge scroll, which itself happens only while
    // the pointer moves.
    m_drop = DropAt(at);
    viewport()->update();
}

void ShowView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    const Hit pressed = *m_pressed;
    const bool dragged = m_dragging;
    // The drop is taken at the release point, and the drag state is cleared before the model is
    // called, since its calls rebuild and repaint.
    const std::optional<Drop> drop = dragged ? DropAt(event->position().toPoint()) : std::nullopt;
    m_pressed.reset();
    m_dragging = false;
    m_drop.reset();
    viewport()->unsetCursor();
    viewport()->update();
    // A merge started during the press makes the release do nothing.
    if (m_form.MergeRunning())
        return;
    if (dragged) {
        if (!drop)
            return;
        if (pressed.heading)
            m_model->MoveGroup(pressed.group, drop->before);
        else
            m_model->MoveCard(pressed.group, pressed.card, drop->group, drop->before);
        return;
    }
    const Hit released = HitAt(event->position().toPoint());
    // A check box toggles only when the press and the release hit the same card's box.
    if (pressed.check && released.check && released.group == pressed.group && released.card == pressed.card)
        m_model->ToggleCard(pressed.group, pressed.card);
}

// The current card is found by its row, kind and slide; when that slide is gone, the first card of
// the row's group stands in, and (-1, -1) means none.
std::pair<int, int> ShowView::CurrentCard() const
{
    const auto& groups = m_model->Groups();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].row != m_currentRow)
            continue;
        for (std::size_t c = 0; c < groups[g].cards.size(); ++c) {
            const ShowCard& card = groups[g].cards[c];
            if (card.kind == m_currentKind && card.slide == m_currentSlide)
                return {static_cast<int>(g), static_cast<int>(c)};
        }
        // The slide went: the group's first card.
        if (!groups[g].cards.empty())
            return {static_cast<int>(g), 0};
    }
    return {-1, -1};
}

void ShowView::MakeCurrent(int group, int card, bool reveal)
{
    const auto& groups = m_model->Groups();
    if (group < 0 || group >= static_cast<int>(groups.size()) || card < 0
        || card >= static_cast<int>(groups[static_cast<std::size_t>(group)].cards.size()))
        return;
    const ShowGroup& shown = groups[static_cast<std::size_t>(group)];
    m_currentRow = shown.row;
    m_currentKind = shown.cards[static_cast<std::size_t>(card)].kind;
    m_currentSlide = shown.cards[static_cast<std::size_t>(card)].slide;
    viewport()->update();
    if (!reveal)
        return;
    const QRect rect = CardRect(group, card);
    // The card is scrolled into view with kMargin to spare: a card whose top is at −20 lowers the
    // scroll value by 28.
    if (rect.top() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + rect.top() - kMargin);
    else if (rect.bottom() > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + rect.bottom() - viewport()->height() + kMargin);
    viewport()->update();
}

void ShowView::keyPressEvent(QKeyEvent* event)
{
    const auto& groups = m_model->Groups();
    // Every card in the view's order.
    std::vector<std::pair<int, int>> cards;
    // Up and Down step by m_perLine in this flat list, so across the end of a group they do not
    // keep the column.
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t c = 0; c < groups[g].cards.size(); ++c)
            cards.emplace_back(static_cast<int>(g), static_cast<int>(c));
    }
    const std::pair<int, int> current = CurrentCard();
    const auto found = std::find(cards.begin(), cards.end(), current);
    // Without a current card `at` is −1, and every arrow key goes to the first card.
    const int at = found != cards.end() ? static_cast<int>(found - cards.begin()) : -1;
    const auto go = [&](int to) {
        if (!cards.empty()) {
            // Steps past either end stop at the first or the last card.
            const auto& [group, card] = cards[static_cast<std::size_t>(std::clamp(to, 0, static_cast<int>(cards.size()) - 1))];
            SetCurrentCard(group, card);
        }
    };
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    switch (event->key()) {
    case Qt::Key_Right:
        go(at + 1);
        break;
    case Qt::Key_Left:
        go(at < 0 ? 0 : at - 1);
        break;
    case Qt::Key_Down:
        // Ctrl+Down asks for the group to go before the one after its neighbour, since before =
        // group + 1 would not move it; Ctrl+Up asks for the place before its upper neighbour. The
        // current card follows only when the move happened.
        if (ctrl && current.first >= 0) {
            if (m_model->MoveGroup(current.first, current.first + 2))
                SetCurrentCard(current.first + 1, current.second);
        } else
            go(at < 0 ? 0 : at + m_perLine);
        break;
    case Qt::Key_Up:
        if (ctrl && current.first >= 0) {
            if (m_model->MoveGroup(current.first, current.first - 1))
                SetCurrentCard(current.first - 1, current.second);
        } else
            go(at < 0 ? 0 : at - m_perLine);
        break;
    case Qt::Key_Home:
        go(0);
        break;
    case Qt::Key_End:
        go(static_cast<int>(cards.size()) - 1);
        break;
    case Qt::Key_Space:
        // ToggleCard itself refuses title cards, the base group and edits during a merge.
        if (current.first >= 0)
            m_model->ToggleCard(current.first, current.second);
        break;
    default:
        // Other keys, such as Page Up, go to the scroll area.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ShowView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Getting the focus with no current card makes the first card of the first group that has any
    // current, so the frame has somewhere to show.
    if (CurrentCard().first < 0 && !m_model->Groups().empty()) {
        for (std::size_t g = 0; g < m_model->Groups().size(); ++g) {
            if (!m_model->Groups()[g].cards.empty()) {
                SetCurrentCard(static_cast<int>(g), 0);
                break;
            }
        }
    }
    viewport()->update();
}

void ShowView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

bool ShowView::viewportEvent(QEvent* event)
{
    // Tooltips name the card under the pointer or the heading; elsewhere any tooltip is hidden,
    // and the event counts as handled either way.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Hit hit = HitAt(help->pos());
        const QString text = hit.card >= 0 ? CardText(hit.group, hit.card)
                                           : hit.heading ? HeadingText(hit.group) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace tavisk
