// Pictures of a deck's slides drawn by the sandboxed LibreOffice and pdftoppm,
// and served from the cache the second time.

#include "GuiTestSupport.h"

#include "gui/SlidePictures.h"
#include "gui/SlideThumbnails.h"
#include "gui/SlidesColumn.h"
#include "gui/dialogs/SlidePicker.h"
#include "merge/package/SlideCount.h"
#include "platform/PosixProcessRunner.h"

#include <QApplication>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tavisk;
namespace fs = std::filesystem;

namespace {

// The system's runner, counting the starts of LibreOffice.
class CountingRunner final : public ProcessRunner {
public:
    // Runs SlideThumbnails, SlidePicker and the window's SlidePictures on the real
    // PosixProcessRunner, so LibreOffice and pdftoppm draw sample decks from TAVISK_DECKS_DIR, and
    // each wait allows 240000 ms. A first SlideThumbnails draws every slide at a width, and a
    // second one on the same cache folder serves the pictures with no runner at all. A legacy .ppt
    // learns its count from its pages while the picker shows each picture, and a row added to the
    // window is drawn before its picker opens. CountingRunner counts the starts of every program
    // but pdftoppm, so a test can show that opening the picker converts nothing.
    std::atomic<int> conversions{0};

    // Plain runs go straight to the system runner and are not counted.
    ProcessResult run(const std::vector<std::string>& argv, std::chrono::milliseconds timeLimit) override
    {
        return m_runner.run(argv, timeLimit);
    }
    ProcessResult runConfined(const std::vector<std::string>& argv, const Confinement& confinement,
                              std::chrono::milliseconds timeLimit, const std::function<bool()>& stop) override
    {
        // Each confined run of a program other than pdftoppm counts, whether it succeeds or not.
        if (argv.front() != "pdftoppm")
            ++conversions;
        return m_runner.runConfined(argv, confinement, timeLimit, stop);
    }

private:
    platform::PosixProcessRunner m_runner;
};

} // namespace

class SlideThumbnailsTest : public QObject {
    Q_OBJECT

private slots:
    // The first request draws with the system runner; the second, on the same cache folder with
    // default options, must get every picture back and report true.
    void drawnOnceThenServedFromTheCache()
    {
        QTemporaryDir cache;
        const QString deck = QString::fromStdString((fs::path(TAVISK_DECKS_DIR) / "show-basic.ppsx").string());
        // The count read from the package is what the drawn pages must match.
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
        // Either signal ends the wait.
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !failed.isEmpty(), 240000);
        // On failure the message carries Failed's first argument.
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        // False: the pictures were drawn, not read from the cache.
        QCOMPARE(finished.first().first().toBool(), false);
        // SlideCountKnown comes once, with the package's own count.
        QCOMPARE(counts.size(), 1);
        QCOMPARE(counts.first().first().toInt(), *slides);
        QCOMPARE(pictures.size(), *slides);
        for (int i = 0; i < *slides; ++i) {
            // ThumbnailReady carries the slide number and then the image, in slide order from 1.
            QCOMPARE(pictures[i][0].toInt(), i + 1);
            const QImage image = pictures[i][1].value<QImage>();
            // The width is the 120 asked for; only a lower bound is checked for the height.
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
        // This time the count read earlier is passed in.
        cached.Request(deck, slides, 120);
        QTRY_VERIFY(!cachedFinished.isEmpty() || !cachedFailed.isEmpty());
        QVERIFY(cachedFailed.isEmpty());
        QCOMPARE(cachedFinished.first().first().toBool(), true);
        QCOMPARE(cachedPictures.size(), *slides);
        // The cached picture equals the drawn one exactly.
        QCOMPARE(cachedPictures[1][1].value<QImage>(), pictures[1][1].value<QImage>());

        // Another width is another set of pictures.
        QVERIFY(cached.CacheEntry(deck, 120) != cached.CacheEntry(deck, 160));
    }

    // Drawing a .ppt through the picker: the grid ends with one cell per slide counted, and each
    // cell shows the drawn picture.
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
        // No count is given, so the picker can only learn it from the drawing.
        SlidePicker picker(texts, "legacy-sample-notes.ppt", std::nullopt, SlideSelection());
        // The picker draws through this service, whose spies watch the same run.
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
            // The icon is rendered at the drawn size, so no scaling stands between the two images.
            const QImage shown = grid->item(i)->icon().pixmap(drawn.size()).toImage().convertToFormat(QImage::Format_RGB32);
            QCOMPARE(shown.size(), drawn.size());
            // A one-pixel border is left out; the inside must match exactly.
            QCOMPARE(shown.copy(drawn.rect().adjusted(1, 1, -1, -1)), drawn.copy(drawn.rect().adjusted(1, 1, -1, -1)));
        }
    }

    void listedDeckIsDrawnBeforeThePickerAsksForIt()
    {
        // A row added has its deck drawn in the background; the package's own
        // picture stands for slide 1 first. The picker opened afterwards shows
        // every drawn picture, and LibreOffice is not started again.
        test::GuiWorld world;
        auto runner = std::make_shared<CountingRunner>();
        world.setup.pictureRunner = runner;
        TMainForm* form = world.MakeShown();
        const QString deck = test::Deck("show-basic.ppsx");
        SlidePictures* pictures = form->Pictures();
        std::vector<bool> drawnWhenReady;
        // Records, each time slide 1 of the deck is announced, whether it counted as drawn then;
        // false and then true means the stored picture came first and the drawn page after it.
        connect(pictures, &SlidePictures::PictureReady, this, [&](const QString& which, int slide) {
            if (which == deck && slide == 1)
                drawnWhenReady.push_back(pictures->Drawn(deck, 1));
        });
        QSignalSpy finished(pictures, &SlidePictures::Finished);
        QSignalSpy failed(pictures, &SlidePictures::Failed);
        test::AddFiles(form, {deck});
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !failed.isEmpty(), 240000);
        // Here the message is Failed's second argument.
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().at(1).toString()));
        QCOMPARE(finished.first().at(1).toBool(), false);
        QCOMPARE(drawnWhenReady, (std::vector<bool>{false, true}));
        const std::optional<int> count = pictures->SlideCount(deck);
        QVERIFY(count && *count > 1);
        // The background drawing started at least one conversion; the picker must add none.
        const int conversions = runner->conversions;
        QVERIFY(conversions > 0);

        QTreeWidget* list = form->MergeList();
        // Row 0 is made current, so ChooseSlides opens the picker for this deck.
        list->setCurrentItem(list->topLevelItem(0));
        bool seen = false;
        // Queued so the checks run inside the picker's modal event loop.
        QTimer::singleShot(0, form, [&] {
            auto* picker = qobject_cast<SlidePicker*>(QApplication::activeModalWidget());
            QVERIFY(picker != nullptr);
            seen = true;
            auto* grid = picker->findChild<QListWidget*>(QStringLiteral("SlideGrid"));
            QCOMPARE(grid->count(), *count);
            for (int slide = 1; slide <= *count; ++slide) {
                const QImage drawn = pictures->Picture(deck, slide).convertToFormat(QImage::Format_RGB32);
                const QImage shown =
                    grid->item(slide - 1)->icon().pixmap(drawn.size()).toImage().convertToFormat(QImage::Format_RGB32);
                QCOMPARE(shown.copy(drawn.rect().adjusted(1, 1, -1, -1)), drawn.copy(drawn.rect().adjusted(1, 1, -1, -1)));
            }
            picker->reject();
        });
        form->Slides()->ChooseSlides();
        QVERIFY(seen);
        // Opening the picker started no conversion.
        QCOMPARE(runner->conversions.load(), conversions);
    }
};

QTEST_MAIN(SlideThumbnailsTest)
#include "SlideThumbnailsTest.moc"
