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

namespace tavisk {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCountFile = "slides.txt";

fs::path PicturePath(const fs::path& entry, int slide)
{
    return entry / ("slide-" + std::to_string(slide) + ".png");
}

std::optional<int> CachedCount(const fs::path& entry)
{
    std::ifstream in(entry / kCountFile);
    int count = -1;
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
    std::shared_ptr<std::atomic<bool>> stop;
    NativeOptions options;
    fs::path deck;
    fs::path entry;
    std::optional<int> knownCount;
    int width = 160;

    // Hands `emitter` to the owner's thread; dropped once the job was cancelled
    // or the owner is gone.
    template <typename F>
    void Post(F emitter) const
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [owner = owner, stop = stop, emitter = std::move(emitter)] {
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
}

SlideThumbnails::~SlideThumbnails() { Cancel(); }

fs::path SlideThumbnails::CacheEntry(const QString& deck, int width) const
{
    const QFileInfo info(deck);
    if (!info.isFile())
        return {};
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
    m_stop.reset();
}

void SlideThumbnails::Request(const QString& deck, std::optional<int> knownCount, int width)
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
    if (job->entry.empty()) {
        emit Failed(QStringLiteral("the file cannot be read"));
        return;
    }
    QThreadPool::globalInstance()->start([job] { Run(job); });
}

void SlideThumbnails::Run(const std::shared_ptr<Job>& job)
{
    const auto fail = [&](const std::string& reason) {
        job->Post([reason](SlideThumbnails& owner) { emit owner.Failed(QString::fromStdString(reason)); });
    };
    const auto deliver = [&](int slide) {
        QImage image(QString::fromStdString(PicturePath(job->entry, slide).string()));
        job->Post([slide, image](SlideThumbnails& owner) { emit owner.ThumbnailReady(slide, image); });
    };

    if (const std::optional<int> count = CachedCount(job->entry)) {
        job->Post([n = *count](SlideThumbnails& owner) { emit owner.SlideCountKnown(n); });
        for (int slide = 1; slide <= *count && !job->Stopped(); ++slide)
            deliver(slide);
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
        fs::remove(job->entry / kCountFile, ec);
        const auto stopped = [job] { return job->Stopped(); };
        const ConvertedFile pdf = LibreOfficeConverter(job->options)
                                      .convert(job->deck, "pdf", job->deck.filename().string(),
                                               pdfOfEverySlideFilter(), stopped);
        Confinement confinement;
        confinement.writableFolders = {pdf.folder->path(), job->entry};
        int slide = 1;
        for (; !job->Stopped(); ++slide) {
            if (job->knownCount && slide > *job->knownCount)
                break;
            const fs::path picture = PicturePath(job->entry, slide);
            const std::string page = std::to_string(slide);
            const ProcessResult result = job->options.processRunner->runConfined(
                {"pdftoppm", "-png", "-singlefile", "-f", page, "-l", page, "-scale-to-x", std::to_string(job->width),
                 "-scale-to-y", "-1", pdf.path.string(), (job->entry / ("slide-" + page)).string()},
                confinement, std::chrono::seconds(60), stopped);
            if (result.stopped)
                return;
            if (!result.started || result.sandboxFailed) {
                fail("pdftoppm could not be started: " + result.error);
                return;
            }
            if (!fs::is_regular_file(picture, ec)) {
                // Past the last page when the count was not known.
                if (!job->knownCount && slide > 1)
                    break;
                fail("pdftoppm could not draw slide " + page);
                return;
            }
            deliver(slide);
        }
        if (job->Stopped())
            return;
        const int count = slide - 1;
        if (!job->knownCount)
            job->Post([count](SlideThumbnails& owner) { emit owner.SlideCountKnown(count); });
        std::ofstream(job->entry / kCountFile) << count << '\n';
        job->Post([](SlideThumbnails& owner) { emit owner.Finished(false); });
    } catch (const AutomationError& e) {
        if (!job->Stopped())
            fail(e.what());
    } catch (const std::exception& e) {
        fail(e.what());
    }
}

} // namespace tavisk
