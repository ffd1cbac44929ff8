#pragma once
// SlidePictures: the pictures of the slides of every deck the window lists,
// drawn in the background before anyone asks for them. One object per main
// window. Decks are drawn one after the other (one sandboxed LibreOffice at a
// time, through SlideThumbnails and its cache), in the order they were wanted,
// except that a deck that is preferred (on the screen, or its slide picker
// opened) is drawn next. A deck's slide count and the picture the package
// keeps of its first slide (docProps/thumbnail.jpeg) are read at once, off the
// window's thread; that stored picture stands for slide 1 until the real one
// is drawn. Nothing is drawn while a merge runs. Pictures are decoded off the window's thread too: asking for one
// never reads a file.

#include "merge/native/NativeOptions.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>

namespace tavisk {

class SlideThumbnails;

class SlidePictures : public QObject {
    Q_OBJECT
public:
    // The width of every picture, in pixels.
    static constexpr int kPictureWidth = 160;

    // `cacheFolder` keeps the pictures between runs (see SlideThumbnails);
    // `options` name the process runner and LibreOffice. Without a process
    // runner only pictures drawn before (and the stored first pictures) are had.
    SlidePictures(std::filesystem::path cacheFolder, NativeOptions options, QObject* parent = nullptr);
    ~SlidePictures() override;

    // How later drawings run (a drawing under way keeps its own).
    void SetOptions(NativeOptions options);

    // A row names `deck`: its count and stored picture are read at once, and
    // its slides are drawn in the background, in turn. Nothing when it is
    // wanted already.
    void Want(const QString& deck);
    // No row names `deck` any more: it leaves the queue, its drawing (if it
    // runs) is ended, and its pictures are dropped from memory (the cache keeps them).
    void Forget(const QString& deck);
    // `deck` is on the screen (or its picker opened): it is drawn next, from
    // `firstSlide` on, ahead of decks that are only wanted; a background
    // drawing of another deck gives way to it. Wants the deck when it was not.
    void Prefer(const QString& deck, int firstSlide = 1);

    // While paused (a merge runs) nothing is drawn: the drawing under way
    // ends and goes on, where it ended, once the pause is over.
    void SetPaused(bool paused);
    bool Paused() const { return m_paused; }

    // The deck's slide count once known (read from the package, or from the
    // pages of a legacy deck once drawn).
    std::optional<int> SlideCount(const QString& deck) const;
    // The picture of a slide (1-based): null while not drawn yet; for slide 1
    // the package's stored picture until the drawn one arrives.
    QImage Picture(const QString& deck, int slide) const;
    // True when Picture(deck, slide) is the drawn picture, not a stand-in.
    bool Drawn(const QString& deck, int slide) const;
    // Every slide of `deck` is drawn (or was had from the cache).
    bool Complete(const QString& deck) const;
    // Why the deck's slides cannot be drawn (empty while nothing failed).
    QString Problem(const QString& deck) const;
    bool Wanted(const QString& deck) const { return m_decks.contains(deck); }
    // The deck whose slides are being drawn or read from the cache (empty when none).
    QString Current() const { return m_current; }

signals:
    void CountKnown(const QString& deck, int count);
    // Picture(deck, slide) changed: a stand-in or the drawn picture arrived.
    void PictureReady(const QString& deck, int slide);
    void Failed(const QString& deck, const QString& reason);
    // The work on one deck began: its pictures are read from the cache or drawn.
    void Started(const QString& deck);
    // Every picture of `deck` is there; `fromCache` when none had to be drawn.
    void Finished(const QString& deck, bool fromCache);

private:
    struct Deck {
        std::uint64_t generation = 0;
        bool outlineRead = false;
        bool preferred = false;
        bool complete = false;
        int firstSlide = 1;
        std::optional<int> count;
        QImage stored;
        std::map<int, QImage> pictures;
        QString problem;
    };

    void ReadOutline(const QString& deck, std::uint64_t generation);
    void OutlineArrived(const QString& deck, std::uint64_t generation, std::optional<int> count, const QImage& stored);
    // Starts the next deck in the queue when none is under way.
    void Next();
    void StopCurrent();

    std::filesystem::path m_cacheFolder;
    NativeOptions m_options;
    SlideThumbnails* m_drawer = nullptr;
    QHash<QString, Deck> m_decks;
    QStringList m_queue;
    QString m_current;
    bool m_currentPreferred = false;
    bool m_paused = false;
    // Reads counts and stored pictures: one deck at a time, beside the drawing,
    // so a long list added at once leaves the other core to the window.
    QThreadPool m_readers;
    std::uint64_t m_generations = 0;
};

} // namespace tavisk
