#pragma once

#include "merge/native/IdSource.h"
#include "merge/native/NativeOptions.h"
#include "merge/package/ZipArchive.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavisk {

class LegacyBatch;
class PresentationDocument;
struct ConvertedFile;

// What the slide Copy left for Paste: a slide of a document.
struct ClipboardSlide {
    std::shared_ptr<PresentationDocument> document;
    std::string slidePart;
};

// State the application objects of one native backend share: settings, the
// bounded cache of open source archives, the id source and the clipboard.
class NativeSession {
public:
    explicit NativeSession(NativeOptions options);
    ~NativeSession();

    const NativeOptions& options() const { return m_options; }
    const std::shared_ptr<ArchiveCache>& cache() const { return m_cache; }
    IdSource& ids() { return m_ids; }
    std::time_t now() const;

    ClipboardSlide& clipboard() { return m_clipboard; }

    // The job's legacy sources start converting in one LibreOffice run in the
    // background (see LegacyBatch); a batch of an earlier job is ended first.
    // Nothing starts when none of `paths` is a legacy file.
    void prepareSources(const std::vector<std::string>& paths, std::function<bool()> stopped);
    // The batch's copy of `path` once it is converted; nothing when the batch
    // does not hold it or did not convert it.
    std::optional<ConvertedFile> takeConverted(const std::filesystem::path& path);
    // Ends the batch's LibreOffice, if it still runs, and lets go of the batch.
    void endBatch();
    // Closes the source archives kept open and empties the clipboard, so that
    // no source stays open once an application is done: Windows lets nobody
    // remove, rename or replace a file while it is open. Archives still in use
    // stay open until their users let go, and the cache opens them again when
    // asked.
    void releaseSources();

private:
    NativeOptions m_options;
    std::shared_ptr<ArchiveCache> m_cache;
    IdSource m_ids;
    ClipboardSlide m_clipboard;
    std::unique_ptr<LegacyBatch> m_batch;
};

} // namespace tavisk
