/*
 * Converts the front end's merge choices between the engine's MergeOptions, the keys of a job file
 * and the [Merge] section of the user settings file. Each direction checks the slide size and
 * section texts with the engine's own parsers and refuses a base deck together with a slide size
 * rule other than First. The directions differ on bad values: OptionsOf throws
 * std::invalid_argument, ChoicesOfJob throws JobFileError naming the key, and ReadRememberedMerge
 * falls back to the default. PutChoicesInJob leaves default texts empty, which ChoicesOfJob reads
 * back as those defaults.
 */
#include "job/MergeChoices.h"

#include "job/JobFile.h"
#include "language/ProfileFile.h"
#include "log/FileAccess.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <system_error>

namespace tavisk {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSection = "Merge";

// An empty path is no file, and a filesystem error is swallowed through ec and reads as no file.
bool IsFile(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(PathFromUtf8(path), ec);
}

// Probes a text with the engine's parser and turns its std::invalid_argument into false, so a bad
// settings value can be dropped instead of thrown.
bool TakesSize(const std::string& text)
{
    try {
        SlideSizeChoice::Parse(text);
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

bool TakesSections(const std::string& text)
{
    try {
        ParseSectionMode(text);
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

// "1" or "0"; anything else keeps `fallback`.
bool FlagOf(const std::string& text, bool fallback)
{
    return text == "1" ? true : text == "0" ? false : fallback;
}

} // namespace

MergeOptions OptionsOf(const MergeChoices& choices)
{
    MergeOptions options;
    // Both texts are parsed before the base deck is checked, so an unknown size or section text is
    // reported first.
    options.slideSize = SlideSizeChoice::Parse(choices.slideSize);
    options.sections = ParseSectionMode(choices.sections);
    options.dividers = choices.dividers;
    if (!choices.base.empty()) {
        if (!IsFile(choices.base))
            throw std::invalid_argument("the base deck " + choices.base + " is not a file");
        // The base deck decides the slide size, so any other rule is refused instead of being
        // ignored.
        if (options.slideSize.rule != SlideSizeChoice::Rule::First)
            throw std::invalid_argument("a slide size cannot be chosen with a base deck: the base deck gives it");
        options.basePath = choices.base;
    }
    return options;
}

MergeChoices ChoicesOfJob(const JobFile& job)
{
    MergeChoices choices;
    choices.base = job.base;
    if (!job.slideSize.empty())
        choices.slideSize = job.slideSize;
    if (!job.sections.empty())
        choices.sections = job.sections;
    choices.dividers = job.divider;
    choices.pdf = job.pdf;
    choices.openFolder = job.openFolder;
    // Parsed here only to check the texts; the choices keep the texts, and OptionsOf parses them
    // again.
    try {
        SlideSizeChoice::Parse(choices.slideSize);
    } catch (const std::invalid_argument& e) {
        throw JobFileError("\"slideSize\": " + std::string(e.what()));
    }
    try {
        ParseSectionMode(choices.sections);
    } catch (const std::invalid_argument& e) {
        throw JobFileError("\"sections\": " + std::string(e.what()));
    }
    // Both texts have parsed already, so this Parse cannot throw.
    if (!choices.base.empty() && SlideSizeChoice::Parse(choices.slideSize).rule != SlideSizeChoice::Rule::First)
        throw JobFileError("\"slideSize\" cannot be given with \"base\": the base deck gives the slide size");
    return choices;
}

void PutChoicesInJob(const MergeChoices& choices, JobFile& job)
{
    // A default-built MergeChoices gives the values to compare against: slideSize "first" is
    // stored as an empty text, which ChoicesOfJob reads back as "first".
    const MergeChoices plain;
    job.base = choices.base;
    job.slideSize = choices.slideSize == plain.slideSize ? std::string() : choices.slideSize;
    job.sections = choices.sections == plain.sections ? std::string() : choices.sections;
    job.divider = choices.dividers;
    job.pdf = choices.pdf;
    job.openFolder = choices.openFolder;
}

RememberedMerge ReadRememberedMerge(const fs::path& settingsFile)
{
    const ProfileFile file(settingsFile);
    auto read = [&](std::string_view key) { return file.ReadString(kSection, key, ""); };
    RememberedMerge merge;
    const std::string folder = read("OutputFolder");
    // A missing key gives an empty path, which is not absolute, so the window's default folder is
    // kept.
    if (PathFromUtf8(folder).is_absolute())
        merge.outputFolder = folder;
    const std::string format = read("OutputFormat");
    // A bare extension: one to eight letters or digits, so a value holding a dot, slash or space
    // is dropped.
    if (!format.empty() && format.size() <= 8
        && std::all_of(format.begin(), format.end(), [](unsigned char c) { return std::isalnum(c); }))
        merge.format = format;
    const std::string formatting = read("Formatting");
    if (formatting == "keep" || formatting == "destination")
        merge.formatting = formatting;
    MergeChoices& choices = merge.choices;
    // A base deck that no longer exists is forgotten, and the size check below then has nothing to
    // conflict with.
    if (const std::string base = read("Base"); IsFile(base))
        choices.base = base;
    if (const std::string size = read("SlideSize"); TakesSize(size))
        choices.slideSize = size;
    if (const std::string sections = read("Sections"); TakesSections(sections))
        choices.sections = sections;
    // A remembered size that conflicts with a remembered base gives way to the default size; the
    // base deck is kept.
    if (!choices.base.empty() && SlideSizeChoice::Parse(choices.slideSize).rule != SlideSizeChoice::Rule::First)
        choices.slideSize = MergeChoices().slideSize;
    choices.dividers = FlagOf(read("Dividers"), choices.dividers);
    choices.pdf = FlagOf(read("Pdf"), choices.pdf);
    choices.openFolder = FlagOf(read("OpenFolder"), choices.openFolder);
    return merge;
}

void SaveRememberedMerge(const fs::path& settingsFile, const RememberedMerge& merge)
{
    const ProfileFile file(settingsFile);
    auto write = [&](std::string_view key, const std::string& value) { file.WriteString(kSection, key, value); };
    auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    // Values are written as they stand, without the checks ReadRememberedMerge makes; a bad one is
    // dropped on the next read.
    write("OutputFolder", merge.outputFolder);
    write("OutputFormat", merge.format);
    write("Formatting", merge.formatting);
    write("Base", merge.choices.base);
    write("SlideSize", merge.choices.slideSize);
    write("Sections", merge.choices.sections);
    write("Dividers", flag(merge.choices.dividers));
    write("Pdf", flag(merge.choices.pdf));
    write("OpenFolder", flag(merge.choices.openFolder));
}

} // namespace tavisk
