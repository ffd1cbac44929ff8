/*
 * Reads and writes job files as JSON through nlohmann's ordered_json. ParseJob first runs a SAX
 * Checker over the whole text to find the first fault with its line and column and to refuse
 * nesting beyond kMaxDepth, then parses, checks the version and reads each known key through
 * Reader, which throws JobFileError naming the file and key. Relative paths are resolved against
 * the job file's folder, and keys this code does not read are kept as JSON text in extras so
 * JobText can write them back after the known ones. WriteJobFile refuses to save onto any file the
 * job itself names, then replaces the file with JobText's output.
 */
#include "job/JobFile.h"

#include "log/FileAccess.h"
#include "output/OutputFile.h"
#include "output/SameFile.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tavisk {
namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

// The line and column of a byte offset, both from 1.
std::string Position(const std::string& text, std::size_t byte)
{
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Deeper than this, a job file is refused: the deepest value this version
// writes is three levels down, and keys of a later version are kept and written
// again by functions that recurse.
constexpr std::size_t kMaxDepth = 100;

// The byte offset of the `n`th '{' or '[' (from 1) of text that is valid JSON up to it.
std::size_t OpeningBracket(const std::string& text, std::size_t n)
{
    // Brackets inside strings are skipped, and a backslash skips the character after it, so an
    // escaped quote does not end the string. Example: {"a[":[ with n = 2 returns 6, the bracket
    // after the colon; with fewer than n brackets the result is the text's size.
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if ((c == '{' || c == '[') && --n == 0) {
            return i;
        }
    }
    return text.size();
}

// "[json.exception.parse_error.101] parse error at line 3, column 7: syntax error ..." -> "syntax error ...";
// "[json.exception.out_of_range.406] number overflow parsing '1e400'" -> "number overflow parsing '1e400'".
std::string ReasonOf(const std::string& what)
{
    std::string reason = what;
    if (reason.rfind("[json.exception.", 0) == 0) {
        if (const std::size_t end = reason.find("] "); end != std::string::npos)
            reason = reason.substr(end + 2);
    }
    // ParseJob puts its own line and column in front of the reason, so the parser's location text
    // is dropped.
    if (reason.rfind("parse error", 0) == 0) {
        if (const std::size_t colon = reason.find(": "); colon != std::string::npos)
            reason = reason.substr(colon + 2);
    }
    return reason;
}

// Reads the text through without building anything: the first fault and its
// byte offset, where the text is no JSON, holds a number that fits no number
// (1e400), or nests deeper than kMaxDepth.
class Checker final : public nlohmann::json_sax<ordered_json> {
public:
    explicit Checker(const std::string& text) : m_text(text) {}

    // Every value callback returns true; only nesting depth and parse errors stop the reading.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return Enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return Leave(); }
    bool start_array(std::size_t) override { return Enter(); }
    bool end_array() override { return Leave(); }
    bool parse_error(std::size_t position, const std::string&, const ordered_json::exception& e) override
    {
        // The parser counts the byte it stopped at.
        m_offset = position == 0 ? 0 : position - 1;
        m_reason = ReasonOf(e.what());
        return false;
    }

    // Empty when the text is sound.
    const std::string& reason() const { return m_reason; }
    std::size_t offset() const { return m_offset; }

private:
    bool Enter()
    {
        // m_opened counts every bracket opened so far, not only those still open, so it names the
        // exact bracket where the depth limit was crossed for OpeningBracket.
        ++m_opened;
        if (++m_depth <= kMaxDepth)
            return true;
        m_offset = OpeningBracket(m_text, m_opened);
        m_reason = "nested more than " + std::to_string(kMaxDepth) + " levels deep";
        return false;
    }
    bool Leave()
    {
        --m_depth;
        return true;
    }

    // Only a reference is held, so the text must outlive the checker, as it does inside ParseJob.
    const std::string& m_text;
    std::size_t m_depth = 0;
    std::size_t m_opened = 0;
    std::size_t m_offset = 0;
    std::string m_reason;
};

class Reader {
public:
    explicit Reader(std::string name) : m_name(std::move(name)) {}

    [[noreturn]] void Fail(const std::string& key, const std::string& what) const
    {
        // Messages read as the file name, the key in quotes, then what is wrong with it.
        throw JobFileError(m_name + ": \"" + key + "\" " + what);
    }

    std::string Text(const ordered_json& object, const char* key, const std::string& where) const
    {
        auto it = object.find(key);
        // A missing key and a null value both read as empty text; Flag below returns its fallback
        // in the same two cases.
        if (it == object.end() || it->is_null())
            return {};
        if (!it->is_string())
            Fail(where + key, "must be a text");
        return it->get<std::string>();
    }

    bool Flag(const ordered_json& object, const char* key, bool fallback, const std::string& where) const
    {
        auto it = object.find(key);
        if (it == object.end() || it->is_null())
            return fallback;
        if (!it->is_boolean())
            Fail(where + key, "must be true or false");
        return it->get<bool>();
    }

private:
    std::string m_name;
};

// An empty path, an empty folder or a full path comes back unchanged. Otherwise the path is joined
// to the folder and normalised, so a folder /jobs/x and "../a.pptx" give "/jobs/a.pptx"; network
// and verbatim paths are left as joined.
std::string Resolved(const std::string& path, const fs::path& folder)
{
    const fs::path named = PathFromUtf8(path);
    if (path.empty() || folder.empty() || IsFullPath(named))
        return path;
    const fs::path joined = folder / named;
    return Utf8Path(IsNetworkOrVerbatimPath(joined) ? joined : joined.lexically_normal());
}

// What is left of `object` once the keys this version reads are taken out.
std::string ExtrasOf(ordered_json object, std::initializer_list<const char*> known)
{
    // The object is taken by value, so erasing the known keys leaves the caller's document
    // untouched; nothing left over gives empty text.
    for (const char* key : known)
        object.erase(key);
    return object.empty() ? std::string() : object.dump();
}

ordered_json ObjectOf(const std::string& extras)
{
    if (extras.empty())
        return ordered_json::object();
    // Parsing without exceptions makes text that is not a JSON object give an empty object, so
    // such extras are dropped when writing.
    ordered_json object = ordered_json::parse(extras, nullptr, false);
    return object.is_object() ? object : ordered_json::object();
}

} // namespace

JobFile ParseJob(const std::string& text, const fs::path& folder, const std::string& name)
{
    // Checked whole first: a fault found while building the document would come
    // without its place, and a document nested without bound is not built at all.
    Checker checker(text);
    // A stop with no reason recorded gets a message without a position.
    if (!ordered_json::sax_parse(text, &checker) && checker.reason().empty())
        throw JobFileError(name + ": not a job file: it cannot be read as JSON");
    if (!checker.reason().empty())
        throw JobFileError(name + ": " + Position(text, checker.offset()) + ": not a job file: " + checker.reason());
    ordered_json document;
    try {
        // Only after the check passes is the document built; a failure at this stage is reported
        // without a position.
        document = ordered_json::parse(text);
    } catch (const ordered_json::exception& e) {
        throw JobFileError(name + ": not a job file: " + ReasonOf(e.what()));
    }
    const Reader read(name);
    if (!document.is_object())
        throw JobFileError(name + ": not a job file: it must hold one JSON object");
    auto version = document.find("version");
    // The version must be a JSON integer from 1 to kVersion; 2.0 is a float and is refused here.
    if (version == document.end() || !version->is_number_integer())
        read.Fail("version", "is missing or not a whole number");
    // dump prints the value as JSON, for example 7 for a version too new.
    if (version->get<long long>() > JobFile::kVersion || version->get<long long>() < 1)
        read.Fail("version", "is " + version->dump() + "; this program reads job files of version "
                                 + std::to_string(JobFile::kVersion));

    JobFile job;
    auto sources = document.find("sources");
    // A missing "sources" means no sources; a present one must be a list.
    if (sources != document.end() && !sources->is_array())
        read.Fail("sources", "must be a list");
    if (sources != document.end()) {
        for (std::size_t i = 0; i < sources->size(); ++i) {
            const ordered_json& entry = (*sources)[i];
            const std::string where = "sources[" + std::to_string(i) + "].";
            JobSource source;
            // A bare string gives only the path; the other fields keep JobSource's defaults and
            // there are no extras.
            if (entry.is_string()) {
                source.path = entry.get<std::string>();
            } else if (entry.is_object()) {
                source.path = read.Text(entry, "path", where);
                source.checked = read.Flag(entry, "checked", true, where);
                source.slides = read.Text(entry, "slides", where);
                source.extras = ExtrasOf(entry, {"path", "checked", "slides"});
            } else {
                read.Fail("sources[" + std::to_string(i) + "]", "must be a path or an object with a \"path\"");
            }
            // An empty path is refused whether it came as a bare string or from an object.
            if (source.path.empty())
                read.Fail(where + "path", "is missing");
            source.path = Resolved(source.path, folder);
            job.sources.push_back(std::move(source));
        }
    }
    // Only path keys go through Resolved; format, formatting, slideSize and sections are kept as
    // written.
    job.outputFolder = Resolved(read.Text(document, "outputFolder", ""), folder);
    job.outputFile = Resolved(read.Text(document, "output", ""), folder);
    job.format = read.Text(document, "format", "");
    job.formatting = read.Text(document, "formatting", "");
    // Formatting may be empty, "keep" or "destination"; anything else fails.
    if (!job.formatting.empty() && job.formatting != "keep" && job.formatting != "destination")
        read.Fail("formatting", "must be \"keep\" or \"destination\"");
    job.base = Resolved(read.Text(document, "base", ""), folder);
    job.slideSize = read.Text(document, "slideSize", "");
    job.sections = read.Text(document, "sections", "");
    job.divider = read.Flag(document, "divider", false, "");
    job.pdf = read.Flag(document, "pdf", false, "");
    job.overwrite = read.Flag(document, "overwrite", false, "");
    // openFolder defaults to true; divider, pdf and overwrite default to false.
    job.openFolder = read.Flag(document, "openFolder", true, "");
    job.report = Resolved(read.Text(document, "report", ""), folder);
    // Every top-level key not named here is kept for writing back.
    job.extras = ExtrasOf(document, {"version", "sources", "outputFolder", "output", "format", "formatting", "base",
                                     "slideSize", "sections", "divider", "pdf", "overwrite", "openFolder", "report"});
    return job;
}

JobFile ReadJobFile(const fs::path& file)
{
    // A pipe would keep the reader waiting for a writer that may never come.
    if (!IsRegularFileOrMissing(file))
        throw JobFileError(file.string() + ": not a regular file; a job is read from a file only");
    // Binary mode hands the bytes to the parser unchanged, with no newline translation; a missing
    // file passes the check above and fails here.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw JobFileError(file.string() + ": the job file cannot be opened");
    std::ostringstream text;
    text << in.rdbuf();
    // bad() after copying the buffer marks a read error partway through the file.
    if (in.bad())
        throw JobFileError(file.string() + ": the job file cannot be read");
    // The file's own folder is the base for its relative paths, and its path names it in every
    // message.
    return ParseJob(text.str(), file.parent_path(), file.string());
}

std::string JobText(const JobFile& job)
{
    // The version written is always the current kVersion, whatever version the job was read from.
    ordered_json document{{"version", JobFile::kVersion}};
    ordered_json sources = ordered_json::array();
    for (const JobSource& source : job.sources) {
        // path and checked are always written; slides only when not empty.
        ordered_json entry{{"path", source.path}, {"checked", source.checked}};
        if (!source.slides.empty())
            entry["slides"] = source.slides;
        const ordered_json extras = ObjectOf(source.extras);
        // Extras go after the known keys; operator[] assigns, so an extras key with a known name
        // would replace that key's value.
        for (const auto& [key, value] : extras.items())
            entry[key] = value;
        sources.push_back(std::move(entry));
    }
    document["sources"] = std::move(sources);
    auto text = [&](const char* key, const std::string& value) {
        if (!value.empty())
            document[key] = value;
    };
    text("outputFolder", job.outputFolder);
    text("output", job.outputFile);
    text("format", job.format);
    text("formatting", job.formatting);
    text("base", job.base);
    text("slideSize", job.slideSize);
    text("sections", job.sections);
    // Each flag is written only when it differs from the fallback ParseJob uses, so default values
    // stay out of the file.
    if (job.divider)
        document["divider"] = true;
    if (job.pdf)
        document["pdf"] = true;
    if (job.overwrite)
        document["overwrite"] = true;
    if (!job.openFolder)
        document["openFolder"] = false;
    text("report", job.report);
    const ordered_json extras = ObjectOf(job.extras);
    for (const auto& [key, value] : extras.items())
        document[key] = value;
    // Two-space indentation and a trailing newline.
    return document.dump(2) + "\n";
}

std::vector<FileOfRun> FilesOfJob(const JobFile& job)
{
    // Every source, the base deck, the output and the report, each with the role phrase used in
    // the refusal message; empty paths are listed as well.
    std::vector<FileOfRun> files;
    for (const JobSource& source : job.sources)
        files.push_back({"one of its presentations", PathFromUtf8(source.path)});
    files.push_back({"its base deck", PathFromUtf8(job.base)});
    files.push_back({"its output", PathFromUtf8(job.outputFile)});
    files.push_back({"its report", PathFromUtf8(job.report)});
    return files;
}

void WriteJobFile(const fs::path& file, const JobFile& job)
{
    // Saving onto any file the job names is refused, and the message quotes the role, such as "its
    // base deck".
    if (const auto same = FindSameFile(file, FilesOfJob(job)))
        throw JobFileError(file.string() + ": the job is not saved over " + same->role + "; choose another name");
    try {
        // Any failure of ReplaceWithText becomes a JobFileError carrying the file name and the
        // original message.
        ReplaceWithText(file, JobText(job));
    } catch (const std::exception& e) {
        throw JobFileError(file.string() + ": the job file cannot be written: " + e.what());
    }
}

} // namespace tavisk
