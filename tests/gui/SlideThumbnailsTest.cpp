// Pictures of a deck's slides drawn by the sandboxed LibreOffice and pdftoppm,
// and served from the cache the second time.

#include "gui/SlideThumbnails.h"
#include "gui/dialogs/SlidePicker.h"
#include "merge/package/SlideCount.h"
#include "platform/PosixProcessRunner.h"

#include <QListWidget>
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

    void legacyDeckShowsItsPicturesTheFirstTime()
    {
        // A .ppt's slides are counted only by drawing them: its pictures come
        // before its count, and the picker shows each as it comes.
        QTemporaryDir cache;
        const QString deck = QString::fromStdString((fs::path(TAVISK_DECKS_DIR) / "legacy-sample-notes.ppt").string());
        NativeOptions options;
        options.processRunner = std::make_shared<platform::PosixProcessRunner>();
        SlideThumbnails drawing(cache.path().toStdString(), options);
        QSignalSpy pictures(&drawing, &SlideThumbnails::ThumbnailReady);
        QSignalSpy finished(&drawing, &SlideThumbnails::Finished);
        QSignalSpy failed(&drawing, &SlideThumbnails::Failed);
        const SlidePickerTexts texts{"%1", "All", "None", "OK", "Cancel", "Drawing", "Failed: %1", "%1 of %2"};
        SlidePicker picker(texts, "legacy-sample-notes.ppt", std::nullopt, SlideSelection());
        picker.DrawWith(&drawing, deck);
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !failed.isEmpty(), 240000);
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(picker.SlideCount() && *picker.SlideCount() > 1);

        auto* grid = picker.findChild<QListWidget*>(QStringLiteral("SlideGrid"));
        QCOMPARE(grid->count(), *picker.SlideCount());
        QCOMPARE(pictures.size(), grid->count());
        for (int i = 0; i < grid->count(); ++i) {
            // The picture as drawn, not the numbered placeholder.
            const QImage drawn = pictures[i][1].value<QImage>().convertToFormat(QImage::Format_RGB32);
            const QImage shown = grid->item(i)->icon().pixmap(drawn.size()).toImage().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(shown.size(), drawn.size());
            QCOMPARE(shown.copy(drawn.rect().adjusted(1, 1, -1, -1)), drawn.copy(drawn.rect().adjusted(1, 1, -1, -1)));
        }
    }
};

QTEST_MAIN(SlideThumbnailsTest)
#include "SlideThumbnailsTest.moc"
