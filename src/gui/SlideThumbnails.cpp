/*
 * Draws the slides of one deck at a time into a cache folder for that deck and reports them by
 * signal. Request cancels any job under way, gives the new job its own stop flag and runs it on a
 * one-thread pool. Run first tries the cache (a count file plus one PNG per slide); otherwise it
 * converts the deck to PDF with LibreOffice and draws each page with a confined pdftoppm. Every
 * result reaches the owner's thread through Job::Post, which drops it once the job's flag is set,
 * so after Cancel the owner hears nothing more from that job. Files are written under other names
 * and renamed, so a run that is interrupted leaves only whole files, which a later run reuses.
 */
#include "gui/SlideThumbnails.h"

#include "log/FileAccess.h"
#include "merge/automation/AutomationError.h"
#include "merge/native/LibreOfficeConverter.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <fstream>
#include <vector>

namespace tavisk {

namespace fs = std::filesystem;

namespace {

// Written only after every page is drawn, so its presence marks a complete entry.
constexpr const char* kCountFile = "slides.txt";
// The deck as LibreOffice wrote it, kept while pages are left to draw.
constexpr const char* kPagesFile = "pages.pdf";

fs::path PicturePath(const fs::path& entry, int slide)
{
    return entry / ("slide-" + std::to_string(slide) + ".png");
}

std::optional<int> CachedCount(const fs::path& entry)
{
    std::ifstream in(entry / kCountFile);
    int count = -1;
    // A missing, unreadable or negative count gives no count; so does any missing picture from 1
    // to count. For example, a count of 3 with slide-2.png gone gives nullopt and the deck is
    // drawn again, reusing slides 1 and 3.
    if (!(in >> count) || count < 0)
        return std::nullopt;
    for (int slide = 1; slide <= count; ++slide) {
        std::error_code ec;
        if (!fs::is_regular_file(PicturePath(entry, slide), ec))
            return std::nullopt;
    }
    return count;
}

} // namespace

struct SlideThumbnails::Job {
    QPointer<SlideThumbnails> owner;
    // Shared with the owner's m_stop: Cancel sets it on the owner's thread while the job reads it
    // on the pool thread, hence atomic.
    std::shared_ptr<std::atomic<bool>> stop;
    NativeOptions options;
    fs::path deck;
    fs::path entry;
    std::optional<int> knownCount;
    int width = 160;
    int firstSlide = 1;

    // Hands `emitter` to the owner's thread; dropped once the job was cancelled
    // or the owner is gone.
    template <typename F>
    void Post(F emitter) const
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [owner = owner, stop = stop, emitter = std::move(emitter)] {
                // Checked when the call is delivered, so a result posted just before Cancel is
                // still dropped.
                if (owner && !*stop)
                    emitter(*owner);
            },
            Qt::QueuedConnection);
    }
    bool Stopped() const { return *stop; }
};

SlideThumbnails::SlideThumbnails(fs::path cacheFolder, NativeOptions options, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(cacheFolder) / "SlideThumbnails")
    , m_options(std::move(options))
{
    // With one worker, a new job waits until the cancelled one has returned, so two jobs never
    // write at the same time.
    m_pool.setMaxThreadCount(1);
}

SlideThumbnails::~SlideThumbnails()
{
    Cancel();
    // Its programs end at once once told.
    m_pool.waitForDone();
}

fs::path SlideThumbnails::CacheEntry(const QString& deck, int width) const
{
    const QFileInfo info(deck);
    // A path that is not a file gives an empty entry, which Request reports as a failure.
    if (!info.isFile())
        return {};
    // Absolute path, size, modification time in milliseconds and width: a change to any of them
    // gives another entry, so an edited deck is drawn again. The SHA-1 hex keeps the folder name a
    // fixed length.
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(info.absoluteFilePath())
                            .arg(info.size())
                            .arg(info.lastModified().toMSecsSinceEpoch())
                            .arg(width);
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return m_folder / hash.toStdString();
}

void SlideThumbnails::Cancel()
{
    if (m_stop)
        *m_stop = true;
    // The job keeps its own copy of the flag; dropping ours makes a second Cancel do nothing.
    m_stop.reset();
}

void SlideThumbnails::Request(const QString& deck, std::optional<int> knownCount, int width, int firstSlide)
{
    Cancel();
    m_stop = std::make_shared<std::atomic<bool>>(false);
    auto job = std::make_shared<Job>();
    job->owner = this;
    job->stop = m_stop;
    job->options = m_options;
    job->deck = PathFromUtf8(deck.toStdString());
    job->entry = CacheEntry(deck, width);
    job->knownCount = knownCount;
    job->width = width;
    // Kept only with a known count and within 1 to count: 7 of 5 slides becomes 1, and without a
    // count it is always 1, because pages are then found by drawing from the first.
    job->firstSlide = knownCount && firstSlide >= 1 && firstSlide <= *knownCount ? firstSlide : 1;
    if (job->entry.empty()) {
        // Emitted directly, since Request runs on the owner's thread; no job is started.
        emit Failed(QStringLiteral("the file cannot be read"));
        return;
    }
    m_pool.start([job] {
        // A job cancelled while it waited for the worker does not run at all.
        if (!job->Stopped())
            Run(job);
    });
}

void SlideThumbnails::Run(const std::shared_ptr<Job>& job)
{
    const auto fail = [&](const std::string& reason) {
        job->Post([reason](SlideThumbnails& owner) { emit owner.Failed(QString::fromStdString(reason)); });
    };
    const auto deliver = [&](int slide) {
        // Decoded here, off the owner's thread.
        QImage image(QString::fromStdString(PicturePath(job->entry, slide).string()));
        job->Post([slide, image](SlideThumbnails& owner) { emit owner.ThumbnailReady(slide, image); });
    };
    // With a known count: from the first slide asked for to the end, then the
    // slides before it.
    const auto order = [&](int count) {
        // With count 5 and firstSlide 3 the order is 3, 4, 5, 1, 2.
        std::vector<int> slides;
        for (int slide = job->firstSlide; slide <= count; ++slide)
            slides.push_back(slide);
        for (int slide = 1; slide < job->firstSlide && slide <= count; ++slide)
            slides.push_back(slide);
        return slides;
    };

    // A full cache needs no LibreOffice and works without a process runner; fromCache is true. A
    // stop midway breaks out, and Post drops the Finished.
    if (const std::optional<int> count = CachedCount(job->entry)) {
        job->Post([n = *count](SlideThumbnails& owner) { emit owner.SlideCountKnown(n); });
        for (const int slide : order(*count)) {
            if (job->Stopped())
                break;
            deliver(slide);
        }
        job->Post([](SlideThumbnails& owner) { emit owner.Finished(true); });
        return;
    }
    if (job->knownCount)
        job->Post([n = *job->knownCount](SlideThumbnails& owner) { emit owner.SlideCountKnown(n); });
    if (!job->options.processRunner) {
        fail("drawing slides needs LibreOffice, which this program was set up without");
        return;
    }

    try {
        std::error_code ec;
        fs::create_directories(job->entry, ec);
        // Any count file left in the entry is removed; it comes back only once every page below is
        // drawn.
        fs::remove(job->entry / kCountFile, ec);
        const auto stopped = [job] { return job->Stopped(); };
        // A drawing cancelled before left the PDF: LibreOffice is not asked again.
        const fs::path pages = job->entry / kPagesFile;
        if (!fs::is_regular_file(pages, ec)) {
            const ConvertedFile pdf = LibreOfficeConverter(job->options)
                                          .convert(job->deck, "pdf", job->deck.filename().string(),
                                                   pdfOfEverySlideFilter(), stopped);
            if (job->Stopped())
                return;
            // Whole or not at all: copied beside, then renamed.
            const fs::path part = job->entry / (std::string(kPagesFile) + ".part");
            fs::copy_file(pdf.path, part, fs::copy_options::overwrite_existing);
            fs::rename(part, pages);
        }
        Confinement confinement;
        // pdftoppm may write only into this deck's entry folder.
        confinement.writableFolders = {job->entry};
        // Draws one page unless an earlier drawing did: false past the last
        // page or when the drawing ends.
        std::string problem;
        bool ended = false;
        const auto draw = [&](int slide) {
            const fs::path picture = PicturePath(job->entry, slide);
            // A page drawn by an earlier, interrupted run is reused without running pdftoppm.
            if (fs::is_regular_file(picture, ec))
                return true;
            const std::string page = std::to_string(slide);
            // Written under another name and renamed once whole.
            const fs::path drawing = job->entry / ("drawing-" + page);
            // With -f and -l naming the same page, -singlefile writes exactly drawing-N.png;
            // -scale-to-y -1 keeps the aspect ratio. Each page gets 60 seconds, and `stopped` lets
            // Cancel end it sooner.
            const ProcessResult result = job->options.processRunner->runConfined(
                {"pdftoppm", "-png", "-singlefile", "-f", page, "-l", page, "-scale-to-x", std::to_string(job->width),
                 "-scale-to-y", "-1", pages.string(), drawing.string()},
                confinement, std::chrono::seconds(60), stopped);
            if (result.stopped) {
                ended = true;
                return false;
            }
            if (!result.started || result.sandboxFailed) {
                problem = "pdftoppm could not be started: " + result.error;
                return false;
            }
            fs::path written = drawing;
            written += ".png";
            // pdftoppm ran but wrote nothing: false with an empty problem, which an unknown count
            // takes as past the last page.
            if (!fs::is_regular_file(written, ec))
                return false;
            fs::rename(written, picture, ec);
            return !ec;
        };

        int count = 0;
        if (job->knownCount) {
            for (const int slide : order(*job->knownCount)) {
                // With a known count, any page that cannot be drawn fails the whole deck.
                if (job->Stopped() || !draw(slide)) {
                    if (ended || job->Stopped())
                        return;
                    fail(problem.empty() ? "pdftoppm could not draw slide " + std::to_string(slide) : problem);
                    return;
                }
                deliver(slide);
            }
            count = *job->knownCount;
        } else {
            int slide = 1;
            // A 4-page PDF draws slides 1 to 4; slide 5 writes nothing, so the loop breaks with
            // slide 5 and the count becomes 4. A slide 1 that cannot be drawn is a failure, not an
            // empty deck.
            for (; !job->Stopped(); ++slide) {
                if (!draw(slide)) {
                    if (ended || job->Stopped())
                        return;
                    // Past the last page when the count was not known.
                    if (problem.empty() && slide > 1)
                        break;
                    fail(problem.empty() ? "pdftoppm could not draw slide " + std::to_string(slide) : problem);
                    return;
                }
                deliver(slide);
            }
            if (job->Stopped())
                return;
            count = slide - 1;
            job->Post([count](SlideThumbnails& owner) { emit owner.SlideCountKnown(count); });
        }
        // Written last, so CachedCount accepts the entry only now.
        std::ofstream(job->entry / kCountFile) << count << '\n';
        // The PDF is no longer needed once every page is drawn.
        fs::remove(pages, ec);
        job->Post([](SlideThumbnails& owner) { emit owner.Finished(false); });
    } catch (const AutomationError& e) {
        // An AutomationError from a job that was stopped is not reported.
        if (!job->Stopped())
            fail(e.what());
    } catch (const std::exception& e) {
        // Other errors, such as a failed copy or rename of the PDF, are reported; Post still drops
        // them when the job was stopped.
        fail(e.what());
    }
}

} // namespace tavisk
