#include "job/JobFile.h"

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

class Reader {
public:
    explicit Reader(std::string name) : m_name(std::move(name)) {}

    [[noreturn]] void Fail(const std::string& key, const std::string& what) const
    {
        throw JobFileError(m_name + ": \"" + key + "\" " + what);
    }

    std::string Text(const ordered_json& object, const char* key, const std::string& where) const
    {
        auto it = object.find(key);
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

std::string Resolved(const std::string& path, const fs::path& folder)
{
    if (path.empty() || folder.empty() || fs::path(path).is_absolute())
        return path;
    return (folder / path).lexically_normal().string();
}

// What is left of `object` once the keys this version reads are taken out.
std::string ExtrasOf(ordered_json object, std::initializer_list<const char*> known)
{
    for (const char* key : known)
        object.erase(key);
    return object.empty() ? std::string() : object.dump();
}

ordered_json ObjectOf(const std::string& extras)
{
    if (extras.empty())
        return ordered_json::object();
    ordered_json object = ordered_json::parse(extras, nullptr, false);
    return object.is_object() ? object : ordered_json::object();
}

} // namespace

JobFile ParseJob(const std::string& text, const fs::path& folder, const std::string& name)
{
    ordered_json document;
    try {
        document = ordered_json::parse(text);
    } catch (const ordered_json::parse_error& e) {
        std::string reason = e.what();
        // "[json.exception.parse_error.101] parse error at line 3, column 7: syntax error ..." -> the reason.
        if (const std::size_t colon = reason.find(": "); colon != std::string::npos)
            reason = reason.substr(colon + 2);
        throw JobFileError(name + ": " + Position(text, e.byte == 0 ? 0 : e.byte - 1) + ": not a job file: " + reason);
    }
    const Reader read(name);
    if (!document.is_object())
        throw JobFileError(name + ": not a job file: it must hold one JSON object");
    auto version = document.find("version");
    if (version == document.end() || !version->is_number_integer())
        read.Fail("version", "is missing or not a whole number");
    if (version->get<long long>() > JobFile::kVersion || version->get<long long>() < 1)
        read.Fail("version", "is " + version->dump() + "; this program reads job files of version "
                                 + std::to_string(JobFile::kVersion));

    JobFile job;
    auto sources = document.find("sources");
    if (sources != document.end() && !sources->is_array())
        read.Fail("sources", "must be a list");
    if (sources != document.end()) {
        for (std::size_t i = 0; i < sources->size(); ++i) {
            const ordered_json& entry = (*sources)[i];
            const std::string where = "sources[" + std::to_string(i) + "].";
            JobSource source;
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
            if (source.path.empty())
                read.Fail(where + "path", "is missing");
            source.path = Resolved(source.path, folder);
            job.sources.push_back(std::move(source));
        }
    }
    job.outputFolder = Resolved(read.Text(document, "outputFolder", ""), folder);
    job.outputFile = Resolved(read.Text(document, "output", ""), folder);
    job.format = read.Text(document, "format", "");
    job.formatting = read.Text(document, "formatting", "");
    if (!job.formatting.empty() && job.formatting != "keep" && job.formatting != "destination")
        read.Fail("formatting", "must be \"keep\" or \"destination\"");
    job.base = Resolved(read.Text(document, "base", ""), folder);
    job.slideSize = read.Text(document, "slideSize", "");
    job.sections = read.Text(document, "sections", "");
    job.divider = read.Flag(document, "divider", false, "");
    job.pdf = read.Flag(document, "pdf", false, "");
    job.overwrite = read.Flag(document, "overwrite", false, "");
    job.openFolder = read.Flag(document, "openFolder", true, "");
    job.report = Resolved(read.Text(document, "report", ""), folder);
    job.extras = ExtrasOf(document, {"version", "sources", "outputFolder", "output", "format", "formatting", "base",
                                     "slideSize", "sections", "divider", "pdf", "overwrite", "openFolder", "report"});
    return job;
}

JobFile ReadJobFile(const fs::path& file)
{
    // A pipe would keep the reader waiting for a writer that may never come.
    if (!IsRegularFileOrMissing(file))
        throw JobFileError(file.string() + ": not a regular file; a job is read from a file only");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw JobFileError(file.string() + ": the job file cannot be opened");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw JobFileError(file.string() + ": the job file cannot be read");
    return ParseJob(text.str(), file.parent_path(), file.string());
}

std::string JobText(const JobFile& job)
{
    ordered_json document{{"version", JobFile::kVersion}};
    ordered_json sources = ordered_json::array();
    for (const JobSource& source : job.sources) {
        ordered_json entry{{"path", source.path}, {"checked", source.checked}};
        if (!source.slides.empty())
            entry["slides"] = source.slides;
        const ordered_json extras = ObjectOf(source.extras);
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
    return document.dump(2) + "\n";
}

std::vector<FileOfRun> FilesOfJob(const JobFile& job)
{
    std::vector<FileOfRun> files;
    for (const JobSource& source : job.sources)
        files.push_back({"one of its presentations", source.path});
    files.push_back({"its base deck", job.base});
    files.push_back({"its output", job.outputFile});
    files.push_back({"its report", job.report});
    return files;
}

void WriteJobFile(const fs::path& file, const JobFile& job)
{
    if (const auto same = FindSameFile(file, FilesOfJob(job)))
        throw JobFileError(file.string() + ": the job is not saved over " + same->role + "; choose another name");
    try {
        ReplaceWithText(file, JobText(job));
    } catch (const std::exception& e) {
        throw JobFileError(file.string() + ": the job file cannot be written: " + e.what());
    }
}

} // namespace tavisk
