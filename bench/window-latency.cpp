// How late the window's event loop answers while it works: a 10 ms timer
// notes how much later than due each tick arrives, (a) while the real window
// merges 40 decks with the real engine and (b) while the slide picker draws
// the pictures of a large deck with LibreOffice. Prints the worst and the
// 99th-percentile lateness of each. A benchmark, not a test: see bench/README.md.
// With --show-view it times instead what the show view does on each change of
// a list of N decks: the model's rebuild, and its drawing of a screenful.
//
//   window-latency [--decks N] [--picker-deck FILE] [--show-view]

#include "GuiTestSupport.h"

#include "gui/ShowView.h"
#include "gui/SlideThumbnails.h"
#include "gui/SlidesColumn.h"
#include "gui/dialogs/SlidePicker.h"

#include <QApplication>
#include <QElapsedTimer>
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
            m_last = now;
        });
    }
    void Start()
    {
        m_late.clear();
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
        std::printf("%-40s ticks %6zu  worst %7.1f ms  p99 %6.1f ms  (%.1f s)  %s\n", what, late.size(), worst, p99,
                    m_clock.elapsed() / 1000.0, worst < 50 ? "under 50 ms" : "OVER 50 ms");
        std::fflush(stdout);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<double> m_late;
};

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int decks = 40;
    fs::path pickerDeck = fs::path(TAVISK_DECKS_DIR) / "slides-48-hidden-pdf-media.pptx";
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--decks"))
            decks = args[++i].toInt();
        else if (args[i] == QLatin1String("--picker-deck"))
            pickerDeck = args[++i].toStdString();
    }
    const bool showView = args.contains(QLatin1String("--show-view"));

    test::GuiWorld world;
    world.setup.backend = DefaultMergeBackend();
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
        QTest::qWaitFor(counted, 60000);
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

    // (b) The picker drawing a large deck, from an empty cache.
    form->bsbtnremoveallClick();
    form->AddDroppedPaths({Q(pickerDeck)});
    QApplication::processEvents();
    form->MergeList()->setCurrentItem(form->MergeList()->topLevelItem(0));
    bool drew = false;
    QTimer::singleShot(0, form, [&] {
        auto* picker = qobject_cast<SlidePicker*>(QApplication::activeModalWidget());
        auto* thumbnails = picker != nullptr ? picker->findChild<SlideThumbnails*>() : nullptr;
        if (thumbnails == nullptr) {
            if (picker)
                picker->reject();
            return;
        }
        QObject::connect(thumbnails, &SlideThumbnails::Finished, picker, [&, picker] {
            drew = true;
            picker->reject();
        });
        QObject::connect(thumbnails, &SlideThumbnails::Failed, picker, [picker](const QString& reason) {
            std::printf("drawing failed: %s\n", qPrintable(reason));
            picker->reject();
        });
    });
    probe.Start();
    form->Slides()->ChooseSlides();
    probe.Stop();
    probe.Report(qPrintable(QStringLiteral("picker drawing %1").arg(Q(pickerDeck.filename()))));
    return drew ? 0 : 1;
}
