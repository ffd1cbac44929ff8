#pragma once

#include <filesystem>
#include <memory>

namespace tavisk {

class NativeSession;
class PresentationDocument;
class SourcePasswords;

// Reading and writing presentation files in the formats the native backend knows.
struct PresentationFiles {
    // Opens .pptx .pptm .ppsx .ppsm .potx .potm by their content, whatever the
    // extension says (Strict packages included), and legacy .ppt/.pps through
    // LibreOffice. A package protected with a password to open is decrypted
    // into memory with a password `passwords` gives (none: it is refused).
    // Throws AutomationError naming the file: protected and not opened, not a
    // presentation, truncated or corrupt.
    static std::shared_ptr<PresentationDocument> open(NativeSession& session, const std::filesystem::path& path,
                                                      SourcePasswords* passwords = nullptr);

    // Whether open() would convert `path` with LibreOffice: a PowerPoint 97-2003
    // file, or an older one named .ppt/.pps/.pot.
    static bool needsLibreOffice(const std::filesystem::path& path);

    // A new presentation from the blank template.
    static std::shared_ptr<PresentationDocument> create(NativeSession& session);

    // Writes the format the extension names: .pptx .pptm .ppsx .ppsm natively,
    // .ppt .pps through LibreOffice. The file appears under its name only when
    // it was written completely.
    static void saveAs(PresentationDocument& document, const std::filesystem::path& path);
};

} // namespace tavisk
