#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tavisk {

struct SourceFile;

struct ValidationIssue {
    bool error = true; // false: a warning, the file still opens without repair
    std::string part;
    std::string message;
};

struct ValidationReport {
    std::vector<ValidationIssue> issues;

    bool ok() const;
    std::size_t errorCount() const;
    // One line per issue: "error|warning <part>: <message>".
    std::string text() const;
};

// Checks the structural invariants a presentation package must keep so that
// PowerPoint opens it without repair: zip layout, content types,
// relationships, reachability, presentation.xml lists and ids, masters and
// layouts, notes, sections, custom shows, comments, links, shape ids.
class PackageValidator {
public:
    // The main part's content type is checked against the file's extension.
    static ValidationReport validate(const std::filesystem::path& path);
    // The same for a package held in memory (SourceFile::inMemory) or a file
    // captured before; the extension of its path is the one checked.
    static ValidationReport validate(std::shared_ptr<const SourceFile> file);
};

} // namespace tavisk
