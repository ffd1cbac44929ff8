// The window's background slide pictures: decks drawn when rows are added, in
// turn, preferred decks first; drawings ended when their rows go; pictures
// kept for the picker and in the cache; the package's stored picture shown
// for the first slide until the drawn one arrives. A stand-in runner plays
// LibreOffice and pdftoppm, so no real drawing is waited for.

#include "GuiTestSupport.h"
#include "PackageFixtures.h"

#include "gui/SlidePictures.h"
#include "gui/SlidesColumn.h"
#include "gui/dialogs/SlidePicker.h"
#include "log/FileAccess.h"

#include <QApplication>
#include <QBuffer>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <atomic>
#include <fstream>
#include <thread>

using namespace tavisk;
using namespace tavisk::test;
namespace fs = std::filesystem;

namespace {

// Exercises SlidePictures, on its own and inside the main window, with PaintingRunner answering
// the conversion and drawing commands in-process. PaintingRunner can hold chosen runs open until
// released or stopped. Each test builds decks with WriteDeck, asks for them directly or by adding
// rows, and waits on spies of Started, PictureReady and Finished. A hold lets a test catch the
// service mid-run, when runner->holding is true, and then remove rows, reorder, merge, prefer or
// forget decks. The counters stopped, conversions, drawings and mostAtOnce then tell what was
// ended, redone or overlapped, while PageColour ties each picture's centre colour to its page
// number.
constexpr int kWait = 60000;

// The hue steps 47 degrees a page and wraps at 360, with fixed saturation and value: page 1 gives
// hue 47, page 2 hue 94 and page 3 hue 141, so a picture's centre tells which page was drawn.
QColor PageColour(int page) { return QColor::fromHsv((page * 47) % 360, 220, 200); }

// Plays LibreOffice (writes a PDF of nothing) and pdftoppm (draws page N of a
// deck of `pages` as a plain picture of PageColour(N)). The next `holds` runs
// of the conversion (`holdPage` 0) or of the drawing of page `holdPage` wait
// until their stop check says yes or the test releases them.
class PaintingRunner final : public ProcessRunner {
public:
    // Pages the drawn deck has; a drawing asked for a later page gets a nonzero exit code and
    // writes no picture.
    std::atomic<int> pages{3};
    // Page whose drawing is held; Play gives every conversion page 0, so holdPage 0 selects the
    // conversion.
    std::atomic<int> holdPage{0};
    // Runs still to be held; each held run takes one through TakeHold, so 0 holds nothing.
    std::atomic<int> holds{0};
    // Lets every held run go on; nothing clears it, so once it is set, later holds pass straight
    // through.
    std::atomic<bool> release{false};
    // True while a run sits in its hold; tests wait on it to know the service has reached the held
    // step.
    std::atomic<bool> holding{false};
    // These three counters tally conversion runs, drawing runs and runs that returned as stopped
    // because their stop check said yes.
    std::atomic<int> conversions{0};
    std::atomic<int> drawings{0};
    std::atomic<int> stopped{0};
    // The most runs under way at one time.
    std::atomic<int> mostAtOnce{0};

    // Plain runs start nothing and return a default-constructed result.
    ProcessResult run(const std::vector<std::string>&, std::chrono::milliseconds) override { return {}; }
    ProcessResult runConfined(const std::vector<std::string>& argv, const Confinement&, std::chrono::milliseconds,
                              const std::function<bool()>& stop) override
    {
        // m_running counts runs inside Play at once; the loop raises mostAtOnce to that number,
        // retrying with the fresh value when another thread changed it, and ends once mostAtOnce
        // is already as high.
        const int now = ++m_running;
        for (int most = mostAtOnce; now > most && !mostAtOnce.compare_exchange_weak(most, now);) {
        }
        ProcessResult result = Play(argv, stop);
        --m_running;
        return result;
    }

private:
    ProcessResult Play(const std::vector<std::string>& argv, const std::function<bool()>& stop)
    {
        ProcessResult result;
        result.started = true;
        // The first argument decides the role: pdftoppm is a drawing, any other program the
        // conversion.
        const bool drawing = argv.front() == "pdftoppm";
        // A drawing's page is the value after -f.
        const int page = drawing ? std::stoi(Argument(argv, "-f")) : 0;
        ++(drawing ? drawings : conversions);
        // TakeHold is asked only when the page matches, so runs of other pages never use up a
        // hold.
        if ((drawing ? page : 0) == holdPage && TakeHold()) {
            holding = true;
            // Waits in 2 ms steps until the test releases the run or the service's stop check says
            // yes.
            while (!release && !(stop && stop()))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // A real program takes a moment to end: a run started meanwhile would overlap.
            if (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            holding = false;
        }
        // A run whose stop check says yes returns stopped with no output, held or not, so an ended
        // drawing leaves no picture.
        if (stop && stop()) {
            ++stopped;
            result.stopped = true;
            return result;
        }
        if (!drawing) {
            // The conversion leaves a one-line PDF header as source.pdf in the --outdir folder;
            // the drawing step here never reads it.
            std::ofstream(PathFromUtf8(Argument(argv, "--outdir")) / "source.pdf") << "%PDF-1.4\n";
            result.exitCode = 0;
            return result;
        }
        // With pages at 3, a drawing of page 4 exits with 99 and writes nothing.
        if (page > pages) {
            result.exitCode = 99;
            return result;
        }
        // Each picture is kPictureWidth by 90, filled flat with the page's colour, and saved at
        // the last argument with .png added.
        QImage picture(SlidePictures::kPictureWidth, 90, QImage::Format_RGB32);
        picture.fill(PageColour(page));
        picture.save(QString::fromStdString(argv.back()) + QStringLiteral(".png"));
        result.exitCode = 0;
        return result;
    }

    bool TakeHold()
    {
        // Takes one hold if any are left: on failure the compare-exchange reloads the count, so
        // two runs racing for the last hold cannot both get it.
        int left = holds;
        while (left > 0 && !holds.compare_exchange_weak(left, left - 1)) {
        }
        return left > 0;
    }
    static std::string Argument(const std::vector<std::string>& argv, const std::string& name)
    {
        // Returns the value after the first occurrence of name; a name that is absent or in last
        // place gives an empty result.
        for (std::size_t i = 0; i + 1 < argv.size(); ++i) {
            if (argv[i] == name)
                return argv[i + 1];
        }
        return {};
    }

    std::atomic<int> m_running{0};
};

// Default options with processRunner set to the shared runner, which the test keeps so it can read
// the counters.
NativeOptions Painting(const std::shared_ptr<PaintingRunner>& runner)
{
    NativeOptions options;
    options.processRunner = runner;
    return options;
}

// A deck of `slides` slides; with `thumbnail` the package keeps `picture` as
// its stored picture at that part name (found through its relationship).
QString WriteDeck(const QTemporaryDir& folder, const QString& name, int slides, const std::string& thumbnail = {},
                  const QImage& picture = {})
{
    // Entries map part names to their bytes, starting from the fixture package.
    auto entries = fixtures::presentationWithSlides(slides);
    if (!thumbnail.empty()) {
        // The format follows the part's extension: .png saves PNG, anything else JPG.
        const std::string format = thumbnail.ends_with(".png") ? "PNG" : "JPG";
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, format.c_str());
        entries[thumbnail] = bytes.toStdString();
        // Both image extensions are declared just before the first Default entry, so either kind
        // of part has a content type.
        std::string& types = entries["[Content_Types].xml"];
        types.insert(types.find("<Default "), "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
                                              "<Default Extension=\"png\" ContentType=\"image/png\"/>");
        // The relationship goes just before the closing tag, with Id rId7 and the part name as
        // given for its target.
        std::string& rels = entries["_rels/.rels"];
        rels.insert(rels.find("</Relationships>"),
                    "<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/"
                    "metadata/thumbnail\" Target=\"" + thumbnail + "\"/>");
    }
    const QString path = folder.filePath(name);
    // The zip lands in the temporary folder, which removes it when the folder goes out of scope.
    fixtures::writeZip(P(path), fixtures::items(entries));
    return path;
}

// For a 256 by 192 image the centre is (127,95), since QRect::center rounds toward the top left.
QRgb MiddleOf(const QImage& image) { return image.pixel(image.rect().center()); }

// Each channel may differ by at most 23: (20,140,230) matches (40,120,250), but it does not match
// (44,140,230).
bool Near(QRgb a, QRgb b)
{
    // JPEG moves colours a little.
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 && std::abs(qBlue(a) - qBlue(b)) < 24;
}

// Slides count from 1 and grid rows from 0; the icon is rendered at the grid's icon size, giving
// the colour as shown after any scaling.
QRgb ShownMiddle(QListWidget* grid, int slide)
{
    return MiddleOf(grid->item(slide - 1)->icon().pixmap(grid->iconSize()).toImage());
}

// True when any recorded Finished call names the deck first; order and the other arguments are not
// looked at.
bool FinishedFor(const QSignalSpy& spy, const QString& deck)
{
    for (const QList<QVariant>& call : spy) {
        if (call.at(0).toString() == deck)
            return true;
    }
    return false;
}

// Short texts for the picker's labels; these tests read none of them.
const SlidePickerTexts kTexts{"%1", "All", "None", "OK", "Cancel", "Drawing", "Failed: %1", "%1 of %2"};

} // namespace

class SlidePicturesTest : public QObject {
    Q_OBJECT

private slots:
    // For each package kind, page 1's drawing is held while the test checks what stands in its
    // place: the stored picture when there is one, nothing otherwise. After release the drawn page
    // replaces it.
    void storedPictureStandsForTheFirstSlideUntilDrawn()
    {
        struct Case {
            const char* name;
            std::string part; // "" for a package without a stored picture
        };
        const Case cases[] = {
            {"thumbnail.jpeg where Office keeps it", "docProps/thumbnail.jpeg"},
            {"a PNG elsewhere, named by the relationship", "media/preview.png"},
            {"no stored picture", ""},
        };
        const QColor storedColour(20, 140, 230);
        for (const Case& c : cases) {
            QTemporaryDir folder;
            QImage stored(256, 192, QImage::Format_RGB32);
            stored.fill(storedColour);
            const QString deck = WriteDeck(folder, QStringLiteral("deck.pptx"), 3, c.part, stored);
            auto runner = std::make_shared<PaintingRunner>();
            runner->holdPage = 1; // slide 1 is drawn only once the test lets it
            // One hold, so only the first drawing of page 1 waits.
            runner->holds = 1;
            SlidePictures pictures(P(folder.filePath(QStringLiteral("cache"))), Painting(runner));
            QSignalSpy ready(&pictures, &SlidePictures::PictureReady);
            QSignalSpy finished(&pictures, &SlidePictures::Finished);
            pictures.Want(deck);
            // Once page 1's drawing sits in its hold, the slide count and any stored picture are
            // expected to be known.
            QTRY_VERIFY2_WITH_TIMEOUT(runner->holding, c.name, kWait);
            QCOMPARE(pictures.SlideCount(deck), std::optional<int>(3));
            if (c.part.empty()) {
                QVERIFY2(pictures.Picture(deck, 1).isNull(), c.name);
            } else {
                // PictureReady was already sent for the stored picture, though Drawn says slide 1
                // is not drawn.
                QVERIFY2(!ready.isEmpty(), c.name);
                const QImage first = pictures.Picture(deck, 1);
                QVERIFY2(!first.isNull(), c.name);
                // Whatever its own width, the stored picture is handed out kPictureWidth wide.
                QCOMPARE(first.width(), SlidePictures::kPictureWidth);
                QVERIFY2(Near(MiddleOf(first), storedColour.rgb()), c.name);
                QVERIFY(!pictures.Drawn(deck, 1));
                // The picker opened now shows it in the first slide's place.
                SlidePicker picker(kTexts, QStringLiteral("deck.pptx"), std::nullopt, SlideSelection());
                // The grid is filled from what the service already holds, with one cell per known
                // slide.
                picker.ShowFrom(&pictures, deck);
                auto* grid = picker.findChild<QListWidget*>(QStringLiteral("SlideGrid"));
                QCOMPARE(grid->count(), 3);
                QVERIFY2(Near(ShownMiddle(grid, 1), storedColour.rgb()), c.name);
            }
            // The drawn picture takes its place.
            runner->release = true;
            // Finished comes only once the release has let slide 1 and the later slides be drawn.
            QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kWait);
            QVERIFY(pictures.Drawn(deck, 1));
            // An exact match, because the drawn page is a flat fill, unlike the JPEG stored
            // picture that Near allows for.
            QCOMPARE(MiddleOf(pictures.Picture(deck, 1)), PageColour(1).rgb());
        }
    }

    // Through the window: added rows are drawn one deck after the other unasked, and the picker
    // opened afterwards shows the drawn pictures without starting any run.
    void wantedDecksAreDrawnInTurnAndThePickerShowsThemAtOnce()
    {
        GuiWorld world;
        auto runner = std::make_shared<PaintingRunner>();
        // The world hands this runner to the window's SlidePictures.
        world.setup.pictureRunner = runner;
        TMainForm* form = world.MakeShown();
        QTemporaryDir folder;
        const QString first = WriteDeck(folder, QStringLiteral("first.pptx"), 3);
        const QString second = WriteDeck(folder, QStringLiteral("second.pptx"), 3);
        SlidePictures* pictures = form->Pictures();
        QSignalSpy started(pictures, &SlidePictures::Started);
        QSignalSpy finished(pictures, &SlidePictures::Finished);
        AddFiles(form, {first, second});
        // Nobody asked: both are drawn, one after the other.
        QTRY_VERIFY_WITH_TIMEOUT(FinishedFor(finished, first) && FinishedFor(finished, second), kWait);
        // Two starts, one per deck, with the first deck first.
        QCOMPARE(started.size(), 2);
        QCOMPARE(started.at(0).at(0).toString(), first);
        // Conversions so far, so the test can show that the picker adds none.
        const int conversions = runner->conversions;

        // The picker opens with every picture, and draws nothing again.
        QTreeWidget* list = form->MergeList();
        // Row 1 is selected and then made current without altering that selection.
        SelectRows(list, {1});
        list->setCurrentItem(list->topLevelItem(1), 0, QItemSelectionModel::NoUpdate);
        bool seen = false;
        // ChooseSlides runs the picker modally, so these checks are queued to run inside its event
        // loop and end it with reject.
        QTimer::singleShot(0, form, [&] {
            auto* picker = qobject_cast<SlidePicker*>(QApplication::activeModalWidget());
            QVERIFY(picker != nullptr);
            seen = true;
            auto* grid = picker->findChild<QListWidget*>(QStringLiteral("SlideGrid"));
            QCOMPARE(grid->count(), 3);
            for (int slide = 1; slide <= 3; ++slide)
                QCOMPARE(ShownMiddle(grid, slide), PageColour(slide).rgb());
            picker->reject();
        });
        form->Slides()->ChooseSlides();
        // seen proves the queued checks ran; a failing QVERIFY inside the lambda only returns from
        // the lambda.
        QVERIFY(seen);
        QCOMPARE(started.size(), 2);
        QCOMPARE(runner->conversions.load(), conversions);
    }

    // For both ways of removing rows, a deck is removed while its conversion is held. The test
    // then checks that the conversion is stopped, the deck is no longer wanted, nothing is under
    // way and no Finished is sent.
    void rowsGoneEndTheirDrawing()
    {
        struct Case {
            const char* name;
            std::function<void(TMainForm*)> remove;
        };
        const Case cases[] = {
            {"Remove", [](TMainForm* form) {
                 SelectRows(form->MergeList(), {0});
                 form->bsbtnremoveClick();
             }},
            {"Clear All", [](TMainForm* form) { form->bsbtnremoveallClick(); }},
        };
        for (const Case& c : cases) {
            GuiWorld world;
            auto runner = std::make_shared<PaintingRunner>();
            // holdPage stays 0, so the conversion itself is held.
            runner->holds = 1;
            world.setup.pictureRunner = runner;
            TMainForm* form = world.MakeShown();
            QTemporaryDir folder;
            const QString deck = WriteDeck(folder, QStringLiteral("deck.pptx"), 3);
            SlidePictures* pictures = form->Pictures();
            QSignalSpy finished(pictures, &SlidePictures::Finished);
            AddFiles(form, {deck});
            QTRY_VERIFY2_WITH_TIMEOUT(runner->holding, c.name, kWait);
            c.remove(form);
            // The conversion under way is ended.
            QTRY_COMPARE_WITH_TIMEOUT(runner->stopped.load(), 1, kWait);
            QVERIFY2(!pictures->Wanted(deck), c.name);
            QVERIFY(pictures->Current().isEmpty());
            // No Finished: the removed deck's drawing ended without completing.
            QVERIFY(finished.isEmpty());
        }
    }

    // Moving a row while its deck is being drawn must not end or restart the drawing.
    void aNewOrderKeepsTheDrawing()
    {
        GuiWorld world;
        auto runner = std::make_shared<PaintingRunner>();
        runner->holds = 1;
        world.setup.pictureRunner = runner;
        TMainForm* form = world.MakeShown();
        QTemporaryDir folder;
        const QString first = WriteDeck(folder, QStringLiteral("first.pptx"), 3);
        const QString second = WriteDeck(folder, QStringLiteral("second.pptx"), 3);
        AddFiles(form, {first, second});
        QTRY_VERIFY_WITH_TIMEOUT(runner->holding, kWait);
        const QString drawing = form->Pictures()->Current();
        SelectRows(form->MergeList(), {0});
        // The button moves the selected first row down, so the first deck ends in row 1, whose
        // column 1 holds the path.
        form->bsSkinSpeedButton6Click();
        QCOMPARE(form->MergeList()->topLevelItem(1)->text(1), first);
        // Once every event of the move is handled, both are still wanted and
        // the drawing under way goes on.
        QCoreApplication::processEvents();
        // Events posted while the first pass ran are handled by this second one.
        QCoreApplication::processEvents();
        QVERIFY(form->Pictures()->Wanted(first));
        QVERIFY(form->Pictures()->Wanted(second));
        QCOMPARE(form->Pictures()->Current(), drawing);
        QCOMPARE(runner->stopped.load(), 0);
        // Clearing all rows stops the held conversion, which also ends the hold before the test
        // returns.
        form->bsbtnremoveallClick();
        QTRY_COMPARE_WITH_TIMEOUT(runner->stopped.load(), 1, kWait);
    }

    // A merge pauses the drawing: the held conversion is stopped, and while the first source
    // merges the service is Paused with nothing current. After the merge both decks are drawn, the
    // interrupted deck finishing first.
    void nothingIsDrawnWhileAMergeRuns()
    {
        GuiWorld world;
        ScriptedWorker worker;
        // The window's merge runs through the scripted worker, so the test can act while the first
        // source is being merged.
        world.setup.backend.runWorker = [&](MergeContext& context) { worker.Run(context); };
        auto runner = std::make_shared<PaintingRunner>();
        runner->holds = 1;
        world.setup.pictureRunner = runner;
        TMainForm* form = world.MakeShown();
        QTemporaryDir folder;
        const QString first = WriteDeck(folder, QStringLiteral("first.pptx"), 3);
        const QString second = WriteDeck(folder, QStringLiteral("second.pptx"), 3);
        SlidePictures* pictures = form->Pictures();
        QSignalSpy finished(pictures, &SlidePictures::Finished);
        AddFiles(form, {first, second});
        QTRY_VERIFY_WITH_TIMEOUT(runner->holding, kWait);
        bool paused = false;
        bool idle = false;
        // paused and idle are read from inside the merge and checked once WhileFirstSourceRuns has
        // returned.
        const bool ran = WhileFirstSourceRuns(form, worker, [&] { Merge(form); }, [&] {
            worker.released = 100;
            paused = pictures->Paused();
            idle = pictures->Current().isEmpty();
        });
        QVERIFY(ran);
        QVERIFY(paused);
        QVERIFY(idle);
        // The pause is lifted once the merge is over.
        QVERIFY(!pictures->Paused());
        // The conversion under way was ended; after the merge both decks are
        // drawn, the interrupted one first.
        QTRY_VERIFY_WITH_TIMEOUT(FinishedFor(finished, first) && FinishedFor(finished, second), kWait);
        // Only the held conversion was stopped; the single hold was used, so the redone conversion
        // passed straight through.
        QCOMPARE(runner->stopped.load(), 1);
        QCOMPARE(finished.at(0).at(0).toString(), first);
    }

    // Pictures drawn by one SlidePictures are found by another on the same cache folder: it
    // reports Finished with true and runs no program.
    void picturesDrawnOnceComeFromTheCache()
    {
        QTemporaryDir folder;
        const QString deck = WriteDeck(folder, QStringLiteral("deck.pptx"), 3);
        const fs::path cache = P(folder.filePath(QStringLiteral("cache")));
        {
            // The first service and its runner end with this block, before the second service is
            // built.
            auto runner = std::make_shared<PaintingRunner>();
            SlidePictures pictures(cache, Painting(runner));
            QSignalSpy finished(&pictures, &SlidePictures::Finished);
            pictures.Want(deck);
            QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kWait);
            // False here: the first service had to draw.
            QCOMPARE(finished.first().at(1).toBool(), false);
        }
        // Another window (another run): nothing is drawn, every picture is had.
        auto runner = std::make_shared<PaintingRunner>();
        SlidePictures pictures(cache, Painting(runner));
        QSignalSpy finished(&pictures, &SlidePictures::Finished);
        pictures.Want(deck);
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kWait);
        // True here: every picture was read from the cache.
        QCOMPARE(finished.first().at(1).toBool(), true);
        QCOMPARE(runner->conversions.load(), 0);
        QCOMPARE(runner->drawings.load(), 0);
        for (int slide = 1; slide <= 3; ++slide)
            QCOMPARE(MiddleOf(pictures.Picture(deck, slide)), PageColour(slide).rgb());
    }

    // Prefer mid-drawing: the background deck is held at page 2, and Prefer(shown, 3) ends that
    // run. The shown deck is then drawn from slide 3 and afterwards slides 1 and 2. Finally the
    // background deck resumes from its PDF without a second conversion, and no two programs ever
    // run at once.
    void preferredDeckIsDrawnNextFromItsSlideAndTheOtherGoesOnWhereItEnded()
    {
        QTemporaryDir folder;
        const QString background = WriteDeck(folder, QStringLiteral("background.pptx"), 3);
        const QString shown = WriteDeck(folder, QStringLiteral("shown.pptx"), 3);
        auto runner = std::make_shared<PaintingRunner>();
        runner->holdPage = 2; // the background deck stops at its second page
        // One hold, so the background deck's page 2, redone later, passes straight through.
        runner->holds = 1;
        SlidePictures pictures(P(folder.filePath(QStringLiteral("cache"))), Painting(runner));
        QSignalSpy ready(&pictures, &SlidePictures::PictureReady);
        QSignalSpy finished(&pictures, &SlidePictures::Finished);
        pictures.Want(background);
        QTRY_VERIFY_WITH_TIMEOUT(runner->holding, kWait);
        // Wanting a second deck does not interrupt the first: it stays current, and only one
        // conversion has run.
        pictures.Want(shown);
        QCOMPARE(pictures.Current(), background);
        QCOMPARE(runner->conversions.load(), 1);
        // The held page 2 is ended through its stop check; it is the only run stopped.
        pictures.Prefer(shown, 3);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kWait);
        QCOMPARE(runner->stopped.load(), 1);
        QCOMPARE(finished.at(0).at(0).toString(), shown);
        QCOMPARE(finished.at(1).at(0).toString(), background);
        // The shown deck from slide 3 on, then the slides before it.
        QStringList order;
        // PictureReady's second argument is the slide number; only the shown deck's calls are
        // collected, in the order sent.
        for (const QList<QVariant>& call : ready) {
            if (call.at(0).toString() == shown)
                order << call.at(1).toString();
        }
        QCOMPARE(order.join(QLatin1Char(',')), QStringLiteral("3,1,2"));
        // The background deck went on from its PDF: LibreOffice ran once per deck.
        QCOMPARE(runner->conversions.load(), 2);
        // The shown deck waited until the drawing it ended had ended.
        QCOMPARE(runner->mostAtOnce.load(), 1);
        for (const QString& deck : {background, shown}) {
            QVERIFY(pictures.Complete(deck));
            for (int slide = 1; slide <= 3; ++slide)
                QCOMPARE(MiddleOf(pictures.Picture(deck, slide)), PageColour(slide).rgb());
        }
    }

    // Forgetting the deck under way stops its held conversion and moves on to the next wanted
    // deck. The forgotten deck sends no Finished and keeps no pictures, and runs never overlap.
    void forgettingTheDeckUnderWayEndsItsDrawing()
    {
        QTemporaryDir folder;
        const QString first = WriteDeck(folder, QStringLiteral("first.pptx"), 3);
        const QString second = WriteDeck(folder, QStringLiteral("second.pptx"), 3);
        auto runner = std::make_shared<PaintingRunner>();
        runner->holds = 1;
        SlidePictures pictures(P(folder.filePath(QStringLiteral("cache"))), Painting(runner));
        QSignalSpy finished(&pictures, &SlidePictures::Finished);
        pictures.Want(first);
        QTRY_VERIFY_WITH_TIMEOUT(runner->holding, kWait);
        QCOMPARE(pictures.Current(), first);
        // Wanted first, so a deck is waiting when the current one is dropped.
        pictures.Want(second);
        pictures.Forget(first);
        QTRY_COMPARE_WITH_TIMEOUT(runner->stopped.load(), 1, kWait);
        // The next deck in line is drawn; the one forgotten sends nothing more.
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), kWait);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toString(), second);
        QVERIFY(!pictures.Wanted(first));
        // The conversion was held, so page 2 of the forgotten deck was never drawn.
        QVERIFY(pictures.Picture(first, 2).isNull());
        QCOMPARE(runner->mostAtOnce.load(), 1);
    }

    // Preferring the deck under way and then another deck keeps the current one going: nothing is
    // stopped, and both finish in order.
    void aDeckOnTheScreenDoesNotGiveWayToAnother()
    {
        QTemporaryDir folder;
        const QString first = WriteDeck(folder, QStringLiteral("first.pptx"), 3);
        const QString second = WriteDeck(folder, QStringLiteral("second.pptx"), 3);
        auto runner = std::make_shared<PaintingRunner>();
        runner->holds = 1;
        SlidePictures pictures(P(folder.filePath(QStringLiteral("cache"))), Painting(runner));
        QSignalSpy finished(&pictures, &SlidePictures::Finished);
        pictures.Want(first);
        QTRY_VERIFY_WITH_TIMEOUT(runner->holding, kWait);
        // Both on the screen: the one under way goes on, the other is next.
        pictures.Prefer(first);
        pictures.Prefer(second);
        // After both Prefer calls the first deck is still the one under way.
        QCOMPARE(pictures.Current(), first);
        runner->release = true;
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kWait);
        QCOMPARE(finished.at(0).at(0).toString(), first);
        QCOMPARE(finished.at(1).at(0).toString(), second);
        QCOMPARE(runner->stopped.load(), 0);
    }
};

QTEST_MAIN(SlidePicturesTest)
#include "SlidePicturesTest.moc"
