// Pictures of a deck's slides drawn by the sandboxed LibreOffice and pdftoppm,
// and served from the cache the second time.

#include "gui/SlideThumbnails.h"
#include "merge/package/SlideCount.h"
#include "platform/PosixProcessRunner.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tavisk;
namespace fs = std::filesystem;

class SlideThumbnailsTest : public QObject {
    Q_OBJECT

private slots:
    void drawnOnceThenServedFromTheCache()
    {
        QTemporaryDir cache;
        const QString deck = QString::fromStdString((fs::path(TAVISK_DECKS_DIR) / "show-basic.ppsx").string());
        const std::optional<int> slides = ReadSlideCount(deck.toStdString());
        QVERIFY(slides && *slides > 1);

        NativeOptions options;
        options.processRunner = std::make_shared<platform::PosixProcessRunner>();
        SlideThumbnails drawing(cache.path().toStdString(), options);
        QSignalSpy counts(&drawing, &SlideThumbnails::SlideCountKnown);
        QSignalSpy pictures(&drawing, &SlideThumbnails::ThumbnailReady);
        QSignalSpy finished(&drawing, &SlideThumbnails::Finished);
        QSignalSpy failed(&drawing, &SlideThumbnails::Failed);
        // Without a count it is found from the pages, as for a legacy deck.
        drawing.Request(deck, std::nullopt, 120);
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !failed.isEmpty(), 240000);
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(counts.size(), 1);
        QCOMPARE(counts.first().first().toInt(), *slides);
        QCOMPARE(pictures.size(), *slides);
        for (int i = 0; i < *slides; ++i) {
            QCOMPARE(pictures[i][0].toInt(), i + 1);
            const QImage image = pictures[i][1].value<QImage>();
            QCOMPARE(image.width(), 120);
            QVERIFY(image.height() > 40);
        }
        // Distinct slides give distinct pictures.
        QVERIFY(pictures[0][1].value<QImage>() != pictures[1][1].value<QImage>());

        // A second service without any way to run LibreOffice still has them.
        SlideThumbnails cached(cache.path().toStdString(), NativeOptions{});
        QSignalSpy cachedPictures(&cached, &SlideThumbnails::ThumbnailReady);
        QSignalSpy cachedFinished(&cached, &SlideThumbnails::Finished);
        QSignalSpy cachedFailed(&cached, &SlideThumbnails::Failed);
        cached.Request(deck, slides, 120);
        QTRY_VERIFY(!cachedFinished.isEmpty() || !cachedFailed.isEmpty());
        QVERIFY(cachedFailed.isEmpty());
        QCOMPARE(cachedFinished.first().first().toBool(), true);
        QCOMPARE(cachedPictures.size(), *slides);
        QCOMPARE(cachedPictures[1][1].value<QImage>(), pictures[1][1].value<QImage>());

        // Another width is another set of pictures.
        QVERIFY(cached.CacheEntry(deck, 120) != cached.CacheEntry(deck, 160));
    }
};

QTEST_GUILESS_MAIN(SlideThumbnailsTest)
#include "SlideThumbnailsTest.moc"
