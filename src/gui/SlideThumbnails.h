#pragma once
// Small pictures of a deck's slides for the slide picker. LibreOffice (in its
// sandbox) writes the deck as a PDF with every slide, hidden ones too;
// pdftoppm, shut in the same sandbox, draws one page after the other into a
// PNG. The pictures are kept under the cache folder, one folder per file path,
// size and modification time, so a deck is drawn once. The PDF is kept there
// too until every page is drawn, so a drawing that was cancelled goes on
// where it ended without LibreOffice. All of it runs on a pool thread (the
// pictures are decoded there as well); results come back as signals on the
// object's thread. One request runs at a time: a new one starts once the
// one it cancelled has ended its programs.

#include "merge/native/NativeOptions.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

namespace tavisk {

class SlideThumbnails : public QObject {
    Q_OBJECT
public:
    // `cacheFolder` holds the pictures (in a folder "SlideThumbnails" below it);
    // `options` name the process runner and LibreOffice (without a runner only
    // pictures drawn before can be had).
    SlideThumbnails(std::filesystem::path cacheFolder, NativeOptions options, QObject* parent = nullptr);
    ~SlideThumbnails() override;

    // How later requests run.
    void SetOptions(NativeOptions options) { m_options = std::move(options); }

    // Starts drawing the slides of `deck`, `width` pixels wide, after
    // cancelling the request before. `knownCount`, when given, is announced
    // at once; otherwise the count follows from the pages. With a known count
    // the slides come from `firstSlide` on, then those before it.
    void Request(const QString& deck, std::optional<int> knownCount, int width = 160, int firstSlide = 1);
    // Ends the running request: LibreOffice or pdftoppm are ended and no more
    // signals of it arrive.
    void Cancel();

    // The folder the pictures of `deck` are kept in (empty when the file cannot be read).
    std::filesystem::path CacheEntry(const QString& deck, int width = 160) const;

signals:
    void SlideCountKnown(int count);
    void ThumbnailReady(int slide, const QImage& image);
    // Every picture arrived; `fromCache` when none had to be drawn.
    void Finished(bool fromCache);
    void Failed(const QString& reason);

private:
    struct Job;
    static void Run(const std::shared_ptr<Job>& job);

    std::filesystem::path m_folder;
    NativeOptions m_options;
    std::shared_ptr<std::atomic<bool>> m_stop;
    // One thread of its own: the requests in turn, and none of the shared
    // pool's threads held for the minutes a drawing takes.
    QThreadPool m_pool;
};

} // namespace tavisk
