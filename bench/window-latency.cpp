// How late the window's event loop answers while it works: a 10 ms timer
// notes how much later than due each tick arrives, (a) while the real window
// merges 40 decks with the real engine, (b) while the slide picker, opened as
// soon as a large deck is listed, has its pictures drawn with LibreOffice, and
// (d) while the window draws that deck in the background with no picker open.
// Prints the worst and the 99th-percentile lateness of each, and how soon the
// picker shows pictures: (b) the first one, (c) every one at a second opening,
// (d) every one at an opening after the background drawing, (e) every one in
// a new window that has them in its cache. A benchmark, not a test: see
// bench/README.md.
// With --show-view it times instead what the show view does on each change of
// a list of N decks: the model's rebuild, and its drawing of a screenful.
//
//   window-latency [--decks N] [--picker-deck FILE] [--merge-only] [--no-pictures] [--show-view]

#include "GuiTestSupport.h"

#include "gui/ShowView.h"
#include "gui/SlidePictures.h"
#include "gui/SlidesColumn.h"
#include "platform/SystemProcessControl.h"
#include "gui/dialogs/SlidePicker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tavisk;
namespace fs = std::filesystem;

namespace {

// Ticks every 10 ms and keeps how late each tick came.
class LatencyProbe {
public:
    LatencyProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_late.push_back(std::max<qint64>(0, now - m_last - 10'000'000) / 1e6);
            // Each tick over the mark, with when it came, to find what held the loop.
            if (m_late.back() >= 50)
                m_over.push_back({now / 1e9, m_late.back()});
            if (m_late.back() >= m_worst) {
                m_worst = m_late.back();
                m_worstAt = now / 1e9;
            }
            m_last = now;
        });
    }
    void Start()
    {
        m_late.clear();
        m_over.clear();
        m_worst = 0;
        m_worstAt = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void Stop() { m_timer.stop(); }
    void Report(const char* what) const
    {
        std::vector<double> late = m_late;
        std::sort(late.begin(), late.end());
        const double worst = late.empty() ? 0 : late.back();
        const double p99 = late.empty() ? 0 : late[std::min(late.size() - 1, late.size() * 99 / 100)];
        std::printf("%-40s ticks %6zu  worst %7.1f ms (at %.1f s)  p99 %6.1f ms  (%.1f s)  %s\n", what, late.size(),
                    worst, m_worstAt, p99, m_clock.elapsed() / 1000.0, worst < 50 ? "under 50 ms" : "OVER 50 ms");
        for (const auto& [at, by] : m_over)
            std::printf("    late by %.1f ms at %.2f s\n", by, at);
        std::fflush(stdout);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<double> m_late;
    std::vector<std::pair<double, double>> m_over; // (seconds after Start, ms late)
    double m_worst = 0;
    double m_worstAt = 0; // seconds after Start
};

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int decks = 40;
    fs::path pickerDeck = fs::path(TAVISK_DECKS_DIR) / "slides-48-hidden-pdf-media.pptx";
    const QStringList args = app.arguments();
    // --merge-only: (a) alone; --no-pictures: no slide is drawn during (a),
    // to tell what the background drawing costs the merge's window.
    const bool mergeOnly = args.contains(QStringLiteral("--merge-only"));
    const bool noPictures = args.contains(QStringLiteral("--no-pictures"));
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--decks"))
            decks = args[++i].toInt();
        else if (args[i] == QLatin1String("--picker-deck"))
            pickerDeck = args[++i].toStdString();
    }
    const bool showView = args.contains(QLatin1String("--show-view"));

    test::GuiWorld world;
    world.setup.backend = DefaultMergeBackend();
    // The show view's figures are its own: no pictures are drawn meanwhile.
    if (!noPictures && !showView)
        world.setup.pictureRunner = std::make_shared<platform::SystemProcessRunner>();
    TMainForm* form = world.MakeShown();
    if (form == nullptr)
        return 1;
    LatencyProbe probe;

    // (a) The OOXML test decks, in turn, until there are `decks` of them.
    std::vector<fs::path> corpus;
    for (const auto& entry : fs::directory_iterator(TAVISK_DECKS_DIR)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".pptx" || ext == ".pptm" || ext == ".ppsx" || ext == ".ppsm")
            corpus.push_back(entry.path());
    }
    std::sort(corpus.begin(), corpus.end());
    QStringList files;
    for (int i = 0; i < decks && !corpus.empty(); ++i)
        files << Q(corpus[static_cast<std::size_t>(i) % corpus.size()]);
    form->findChild<QLineEdit*>(QStringLiteral("edtsavepathformergepowerpoint"))->setText(Q(world.homeFolder()));
    if (showView) {
        form->SetShowViewShown(true);
        form->resize(1280, 800);
        form->AddDroppedPaths(files);
        ShowView* view = form->ShowPanel();
        const auto counted = [&] {
            for (const QString& file : files) {
                if (!form->Slides()->Count(file))
                    return false;
            }
            return true;
        };
        if (!QTest::qWaitFor(counted, 60000)) {
            std::printf("the slide counts were not read within a minute\n");
            return 1;
        }
        QApplication::processEvents();
        const auto time = [](const char* what, int runs, const std::function<void()>& work) {
            std::vector<double> took;
            QElapsedTimer clock;
            for (int run = 0; run < runs; ++run) {
                clock.start();
                work();
                took.push_back(clock.nsecsElapsed() / 1e6);
            }
            std::sort(took.begin(), took.end());
            std::printf("%-40s runs %4d  median %6.2f ms  worst %6.2f ms\n", what, runs, took[took.size() / 2],
                        took.back());
        };
        std::printf("%d rows, %d slides in the result\n", form->MergeList()->topLevelItemCount(),
                    view->Model()->ResultCount());
        time("show view: model rebuilt", 200, [view] { view->Model()->Rebuild(); });
        time("show view: a screenful drawn", 50, [view] { view->viewport()->grab(); });
        time("show view: a slide checked out and in", 50, [view] {
            view->Model()->ToggleCard(0, 0);
            view->Model()->ToggleCard(0, 0);
        });
        return 0;
    }
    probe.Start();
    form->AddDroppedPaths(files);
    form->bsbtnconvertClick(); // returns when the merge has ended; the event loop runs meanwhile
    probe.Stop();
    probe.Report(qPrintable(QStringLiteral("merge of %1 decks").arg(files.size())));
    if (mergeOnly || noPictures)
        return 0;

    // (b) The picker opened at once on a large deck, from an empty cache.
    SlidePictures* pictures = form->Pictures();
    const QString deck = Q(pickerDeck);
    QTreeWidget* list = form->MergeList();
    form->bsbtnremoveallClick();
    QApplication::processEvents();
    bool drew = true;
    QElapsedTimer opened;
    // Opens the picker on the first row and notes, once it shows, how long it
    // took and how many drawn pictures it shows; `whileOpen` runs then.
    const auto openPicker = [&](const char* what, const std::function<void(SlidePicker*)>& whileOpen) {
        list->setCurrentItem(list->topLevelItem(0));
        QTimer::singleShot(0, form, [&, what, whileOpen] {
            auto* picker = qobject_cast<SlidePicker*>(QApplication::activeModalWidget());
            if (picker == nullptr)
                return;
            const double ms = opened.nsecsElapsed() / 1e6;
            const int count = pictures->SlideCount(deck).value_or(0);
            int drawn = 0;
            for (int slide = 1; slide <= count; ++slide)
                drawn += pictures->Drawn(deck, slide) ? 1 : 0;
            std::printf("%-40s shown after %7.1f ms with %d of %d pictures drawn%s\n", what, ms, drawn, count,
                        pictures->Picture(deck, 1).isNull() ? "" : " (slide 1 pictured)");
            std::fflush(stdout);
            whileOpen(picker);
        });
        opened.start();
        form->Slides()->ChooseSlides();
    };
    const auto untilDrawn = [&](SlidePicker* picker) {
        QObject::connect(pictures, &SlidePictures::Finished, picker, [picker, deck](const QString& which) {
            if (which == deck)
                picker->reject();
        });
        QObject::connect(pictures, &SlidePictures::Failed, picker, [&, picker](const QString&, const QString& reason) {
            std::printf("drawing failed: %s\n", qPrintable(reason));
            drew = false;
            picker->reject();
        });
    };
    double firstPicture = -1;
    double firstDrawn = -1;
    const QMetaObject::Connection noted =
        QObject::connect(pictures, &SlidePictures::PictureReady, [&](const QString& which, int slide) {
            if (which != deck)
                return;
            const double ms = opened.nsecsElapsed() / 1e6;
            if (firstPicture < 0)
                firstPicture = ms;
            if (firstDrawn < 0 && pictures->Drawn(deck, slide))
                firstDrawn = ms;
        });
    const QMetaObject::Connection traced = QObject::connect(pictures, &SlidePictures::Started, [&](const QString& which) {
        std::printf("    drawing of %s started at %.2f s\n", qPrintable(QFileInfo(which).fileName()),
                    opened.nsecsElapsed() / 1e9);
    });
    opened.start();
    form->AddDroppedPaths({deck});
    probe.Start();
    openPicker("(b) picker opened at once", untilDrawn);
    probe.Stop();
    probe.Report(qPrintable(QStringLiteral("(b) picker drawing %1").arg(Q(pickerDeck.filename()))));
    QObject::disconnect(noted);
    QObject::disconnect(traced);
    std::printf("%-40s first picture %.1f ms, first drawn picture %.1f ms after the row was added\n",
                "(b) picker opened at once", firstPicture, firstDrawn);

    // (c) The same picker opened again, and left open for a second.
    const auto forASecond = [](SlidePicker* picker) { QTimer::singleShot(1000, picker, &QDialog::reject); };
    probe.Start();
    openPicker("(c) picker opened again", forASecond);
    probe.Stop();
    probe.Report("(c) picker open with its pictures");

    // (d) The deck listed again after its cached pictures were removed: drawn
    // in the background, no picker open; then the picker is opened.
    form->bsbtnremoveallClick();
    QApplication::processEvents();
    std::error_code ec;
    fs::remove_all(world.cacheFolder() / "SlideThumbnails", ec);
    bool background = false;
    QEventLoop wait;
    const QMetaObject::Connection done = QObject::connect(pictures, &SlidePictures::Finished, [&](const QString& which) {
        if (which == deck) {
            background = true;
            wait.quit();
        }
    });
    const QMetaObject::Connection failed =
        QObject::connect(pictures, &SlidePictures::Failed, [&](const QString&, const QString& reason) {
            std::printf("drawing failed: %s\n", qPrintable(reason));
            wait.quit();
        });
    probe.Start();
    form->AddDroppedPaths({deck});
    wait.exec();
    probe.Stop();
    QObject::disconnect(done);
    QObject::disconnect(failed);
    probe.Report(qPrintable(QStringLiteral("(d) background drawing %1").arg(Q(pickerDeck.filename()))));
    drew = drew && background;
    probe.Start();
    openPicker("(d) picker after background drawing", forASecond);
    probe.Stop();
    probe.Report("(d) picker open with its pictures");

    // (e) A new window's service (another run) with the pictures in its cache:
    // read on the thread pool, no LibreOffice.
    SlidePictures fresh(world.cacheFolder(), NativeOptions{});
    QEventLoop cached;
    QElapsedTimer clock;
    QObject::connect(&fresh, &SlidePictures::Finished, [&](const QString&, bool fromCache) {
        std::printf("%-40s every picture after %7.1f ms (%s)\n", "(e) new window, pictures from the cache",
                    clock.nsecsElapsed() / 1e6, fromCache ? "from the cache" : "DRAWN");
        cached.quit();
    });
    QObject::connect(&fresh, &SlidePictures::Failed, [&] { cached.quit(); });
    probe.Start();
    clock.start();
    fresh.Prefer(deck);
    cached.exec();
    probe.Stop();
    probe.Report("(e) reading the cached pictures");
    return drew ? 0 : 1;
}
