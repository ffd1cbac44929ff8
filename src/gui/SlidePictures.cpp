/*
 * Keeps each listed deck's count, pictures and problem in memory and hands decks one at a time to
 * a single SlideThumbnails drawer. Want queues a deck and reads its outline on a reader thread;
 * OutlineArrived records the count and the package's first-slide picture, marks the outline read
 * and calls Next. Next starts only the front deck, and only once its outline is read and nothing
 * is under way. The drawer's signals are credited to m_current; Finished and Failed clear it and
 * call Next again, so the queue drains in order. Prefer and SetPaused reorder the queue by
 * stopping the current deck and putting it back near the front.
 */
#include "gui/SlidePictures.h"

#include "gui/SlideThumbnails.h"
#include "log/FileAccess.h"
#include "merge/package/SlideCount.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace tavisk {

SlidePictures::SlidePictures(std::filesystem::path cacheFolder, NativeOptions options, QObject* parent)
    : QObject(parent)
    , m_cacheFolder(std::move(cacheFolder))
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("SlidePictures"));
    m_readers.setMaxThreadCount(1);
    m_drawer = new SlideThumbnails(m_cacheFolder, m_options, this);
    // The drawer's signals belong to the deck under way: a cancelled drawing sends none.
    connect(m_drawer, &SlideThumbnails::SlideCountKnown, this, [this](int count) {
        auto found = m_decks.find(m_current);
        // A count equal to the one already held is not emitted again, and a signal for a deck
        // forgotten meanwhile finds no entry and is dropped.
        if (found == m_decks.end() || found->count == count)
            return;
        found->count = count;
        emit CountKnown(m_current, count);
    });
    connect(m_drawer, &SlideThumbnails::ThumbnailReady, this, [this](int slide, const QImage& image) {
        auto found = m_decks.find(m_current);
        // A null image is not stored, so Drawn stays false for a slide whose file did not decode.
        if (found == m_decks.end() || image.isNull())
            return;
        found->pictures[slide] = image;
        emit PictureReady(m_current, slide);
    });
    connect(m_drawer, &SlideThumbnails::Finished, this, [this](bool fromCache) {
        // m_current is cleared before the signal, so receivers see no deck under way and Next can
        // start the following one.
        const QString deck = std::exchange(m_current, QString());
        auto found = m_decks.find(deck);
        if (found != m_decks.end())
            found->complete = true;
        emit Finished(deck, fromCache);
        Next();
    });
    connect(m_drawer, &SlideThumbnails::Failed, this, [this](const QString& reason) {
        const QString deck = std::exchange(m_current, QString());
        auto found = m_decks.find(deck);
        if (found != m_decks.end())
            found->problem = reason;
        emit Failed(deck, reason);
        Next();
    });
}

SlidePictures::~SlidePictures()
{
    // The drawer's job is cancelled first; then outline reads not yet started are dropped and the
    // running one is waited for. Its result is posted through a QPointer, so it is ignored once
    // this object is gone.
    StopCurrent();
    m_readers.clear();
    m_readers.waitForDone();
}

void SlidePictures::SetPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    if (paused && !m_current.isEmpty()) {
        // First in line again; its PDF and the pages drawn are kept.
        const QString interrupted = m_current;
        StopCurrent();
        // The entry keeps its firstSlide, so resuming starts from the same slide order.
        m_queue.prepend(interrupted);
    }
    if (!paused)
        Next();
}

void SlidePictures::SetOptions(NativeOptions options)
{
    m_options = std::move(options);
    m_drawer->SetOptions(m_options);
}

void SlidePictures::Want(const QString& deck)
{
    if (deck.isEmpty() || m_decks.contains(deck))
        return;
    Deck& entry = m_decks[deck];
    // The number tells this wanting apart from an earlier one of the same path that was forgotten:
    // a read begun before Forget carries the older number and OutlineArrived ignores it.
    entry.generation = ++m_generations;
    // Queued before its outline is read; Next waits at the front until it is.
    m_queue.append(deck);
    ReadOutline(deck, entry.generation);
}

void SlidePictures::Forget(const QString& deck)
{
    if (!m_decks.remove(deck))
        return;
    m_queue.removeAll(deck);
    if (m_current == deck) {
        StopCurrent();
        // Once the caller is done: rows often go many at once, and a deck
        // forgotten next should not be started meanwhile.
        QMetaObject::invokeMethod(this, &SlidePictures::Next, Qt::QueuedConnection);
    }
}

void SlidePictures::Prefer(const QString& deck, int firstSlide)
{
    if (deck.isEmpty())
        return;
    // Want returns early when the deck is already wanted, so the entry below exists either way.
    Want(deck);
    Deck& entry = m_decks[deck];
    entry.preferred = true;
    if (m_current == deck)
        m_currentPreferred = true;
    // A complete deck, a failed one or the one being drawn is not queued again, and its firstSlide
    // stays as it was.
    if (entry.complete || !entry.problem.isEmpty() || m_current == deck)
        return;
    // Prefer(deck, 0) draws from slide 1; a value past the count is turned back to 1 by the
    // drawer.
    entry.firstSlide = std::max(1, firstSlide);
    m_queue.removeAll(deck);
    // removeAll before prepend, so the deck appears once, at the front.
    m_queue.prepend(deck);
    // A deck drawn only because a row names it gives way; it goes on later
    // where it ended (the cache keeps its PDF and the pages drawn).
    if (!m_current.isEmpty() && !m_currentPreferred && entry.outlineRead) {
        const QString paused = m_current;
        StopCurrent();
        // Position 1 puts the interrupted deck right behind the preferred one.
        m_queue.insert(1, paused);
    }
    Next();
}

std::optional<int> SlidePictures::SlideCount(const QString& deck) const
{
    const auto found = m_decks.constFind(deck);
    return found != m_decks.cend() ? found->count : std::nullopt;
}

QImage SlidePictures::Picture(const QString& deck, int slide) const
{
    const auto found = m_decks.constFind(deck);
    if (found == m_decks.cend())
        return {};
    const auto picture = found->pictures.find(slide);
    if (picture != found->pictures.end())
        return picture->second;
    // Only slide 1 has a fallback; once slide 1 is drawn the map entry wins and the stored picture
    // is no longer returned.
    return slide == 1 ? found->stored : QImage();
}

bool SlidePictures::Drawn(const QString& deck, int slide) const
{
    const auto found = m_decks.constFind(deck);
    return found != m_decks.cend() && found->pictures.contains(slide);
}

bool SlidePictures::Complete(const QString& deck) const
{
    const auto found = m_decks.constFind(deck);
    return found != m_decks.cend() && found->complete;
}

QString SlidePictures::Problem(const QString& deck) const
{
    const auto found = m_decks.constFind(deck);
    return found != m_decks.cend() ? found->problem : QString();
}

void SlidePictures::ReadOutline(const QString& deck, std::uint64_t generation)
{
    QPointer<SlidePictures> self(this);
    m_readers.start([self, deck, generation] {
        // Runs on the reader thread; the result reaches this object only through the queued call
        // below.
        const DeckOutline outline = ReadDeckOutline(PathFromUtf8(deck.toStdString()));
        QImage stored;
        if (!outline.thumbnail.empty()) {
            stored = QImage::fromData(QByteArray::fromRawData(outline.thumbnail.data(),
                                                              static_cast<qsizetype>(outline.thumbnail.size())));
            // Scaled to the drawn pictures' width; scaledToWidth keeps the aspect ratio.
            if (!stored.isNull() && stored.width() != kPictureWidth)
                stored = stored.scaledToWidth(kPictureWidth, Qt::SmoothTransformation);
            // Detached from the bytes, which go with this thread.
            stored = stored.copy();
        }
        // Queued to the application object, so OutlineArrived runs on the window's thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, deck, generation, count = outline.slideCount, stored] {
                if (self)
                    self->OutlineArrived(deck, generation, count, stored);
            },
            Qt::QueuedConnection);
    });
}

void SlidePictures::OutlineArrived(const QString& deck, std::uint64_t generation, std::optional<int> count,
                                   const QImage& stored)
{
    auto found = m_decks.find(deck);
    // Forgotten meanwhile (and perhaps wanted again: a newer reading is under way).
    if (found == m_decks.end() || found->generation != generation)
        return;
    found->outlineRead = true;
    // A count already known, for example from a finished drawing, is not replaced by the
    // package's.
    if (count && !found->count) {
        found->count = count;
        emit CountKnown(deck, *count);
    }
    // The stored picture is kept only while slide 1 has not been drawn.
    if (!stored.isNull() && !found->pictures.contains(1)) {
        found->stored = stored;
        emit PictureReady(deck, 1);
    }
    // A preferred deck that waited for its count goes before a background drawing.
    if (found->preferred && !found->complete && m_current != deck && !m_current.isEmpty() && !m_currentPreferred
        && m_queue.value(0) == deck) {
        const QString paused = m_current;
        StopCurrent();
        m_queue.insert(1, paused);
    }
    Next();
}

void SlidePictures::Next()
{
    if (!m_current.isEmpty() || m_paused)
        return;
    // The first deck in line, once its count has been read (a legacy deck's
    // count is found by drawing it); the reading takes a moment.
    if (!m_queue.isEmpty()) {
        const QString deck = m_queue.front();
        const Deck& entry = m_decks[deck];
        // A front deck still waiting for its outline holds back every deck behind it; its
        // OutlineArrived calls Next again.
        if (!entry.outlineRead)
            return;
        m_queue.removeFirst();
        m_current = deck;
        // Remembered so that a later Prefer of another deck knows whether this one may be
        // interrupted.
        m_currentPreferred = entry.preferred;
        // Copied before the signal: a receiver may call Forget, which removes the entry this
        // reference points into.
        const std::optional<int> count = entry.count;
        const int firstSlide = entry.firstSlide;
        emit Started(deck);
        // Unless a receiver forgot it at once.
        if (m_current == deck)
            m_drawer->Request(deck, count, kPictureWidth, firstSlide);
        return;
    }
}

void SlidePictures::StopCurrent()
{
    if (m_current.isEmpty())
        return;
    // After Cancel the drawer sends nothing more for this deck, so no Finished or Failed will call
    // Next; callers do that themselves.
    m_drawer->Cancel();
    m_current.clear();
}

} // namespace tavisk
