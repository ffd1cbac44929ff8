#pragma once

#include "merge/native/IdSource.h"
#include "merge/native/NativeOptions.h"
#include "merge/package/ZipArchive.h"

#include <ctime>
#include <memory>
#include <string>

namespace tavisk {

class PresentationDocument;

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

    const NativeOptions& options() const { return m_options; }
    const std::shared_ptr<ArchiveCache>& cache() const { return m_cache; }
    IdSource& ids() { return m_ids; }
    std::time_t now() const;

    ClipboardSlide& clipboard() { return m_clipboard; }

private:
    NativeOptions m_options;
    std::shared_ptr<ArchiveCache> m_cache;
    IdSource m_ids;
    ClipboardSlide m_clipboard;
};

} // namespace tavisk
