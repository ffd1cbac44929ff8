/*
 * Runs LibreOffice conversions: each LibreOfficeRun owns a scratch folder with in, out, tmp and a
 * freshly written profile, builds a headless --convert-to command line and hands it to the process
 * runner confined to that folder. LibreOfficeConverter copies a single input in under a fixed
 * name, runs it, turns each failed outcome of the ProcessResult into an AutomationError naming the
 * user's file, and returns the written file together with the shared scratch folder that keeps it
 * alive.
 */
#include "merge/native/LibreOfficeConverter.h"

#include "merge/automation/AutomationError.h"

#include <fstream>

namespace tavisk {

std::string fileUrl(const std::filesystem::path& path)
{
    const std::string text = std::filesystem::absolute(path).generic_string();
    std::string url = "file://";
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-'
            || c == '_' || c == '.' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // The high nibble, then the low one: a blank (0x20) gives %20.
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

void writeLibreOfficeProfile(const std::filesystem::path& folder)
{
    struct Setting {
        const char* path;
        const char* name;
        const char* value;
    };
    static const Setting settings[] = {
        // Linked pictures, media and other content are loaded only for
        // documents in a trusted location, and there are none.
        {"/org.openoffice.Office.Common/Security/Scripting", "BlockUntrustedRefererLinks", "true"},
        {"/org.openoffice.Office.Common/Security/Scripting", "DisableMacrosExecution", "true"},
        {"/org.openoffice.Office.Common/Security/Scripting", "MacroSecurityLevel", "3"},
        // "Update links when loading": never (Writer counts 0 never, 1 on
        // request, 2 always; Calc 0 always, 1 never, 2 on request).
        {"/org.openoffice.Office.Writer/Content/Update", "Link", "0"},
        {"/org.openoffice.Office.Calc/Content/Update", "Link", "1"},
    };
    // Builds registrymodifications.xcu with one item per setting; op "fuse" merges each value into
    // the configuration.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                       "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
    for (const Setting& setting : settings) {
        text += std::string("<item oor:path=\"") + setting.path + "\"><prop oor:name=\"" + setting.name
            + "\" oor:op=\"fuse\"><value>" + setting.value + "</value></prop></item>\n";
    }
    text += "</oor:items>\n";
    std::error_code ec;
    std::filesystem::create_directories(folder / "user", ec);
    std::ofstream out(folder / "user" / "registrymodifications.xcu", std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // Covers both a failed create_directories and a failed write or close of the file, so
    // LibreOffice is never started with a missing or partial profile.
    if (ec || !out)
        throw AutomationError("cannot write the LibreOffice profile in " + folder.string());
}

namespace {

// What --convert-to is given: a PDF is written by the presentation program's
// own export filter, whatever LibreOffice takes the source for.
std::string filterArgument(const std::string& extension)
{
    // Any other extension is passed through unchanged, and LibreOffice picks its usual filter for
    // it.
    if (extension == "pdf")
        return "pdf:impress_pdf_Export";
    return extension;
}

} // namespace

LibreOfficeRun::LibreOfficeRun(const NativeOptions& options)
    : folder(ScratchFolder::create(options.workFolder))
    , in(folder->path() / "in")
    , out(folder->path() / "out")
{
    // Errors here are not checked; a folder that is missing shows up later as a failed start or a
    // missing output.
    std::error_code ec;
    std::filesystem::create_directory(in, ec);
    std::filesystem::create_directory(out, ec);
    std::filesystem::create_directory(folder->path() / "tmp", ec);
}

ProcessResult LibreOfficeRun::convert(const NativeOptions& options, const std::vector<std::filesystem::path>& sources,
                                      const std::string& extension, std::chrono::seconds timeLimit,
                                      const std::function<bool()>& stop, const std::string& filter) const
{
    // The profile is rewritten at each call, so every run starts from the same settings. Callers
    // must have checked that processRunner is set, since it is used without a check below.
    const std::filesystem::path profile = folder->path() / "profile";
    writeLibreOfficeProfile(profile);
    std::vector<std::string> argv{options.libreOfficeProgram,
                                  "-env:UserInstallation=" + fileUrl(profile),
                                  "--headless",
                                  "--invisible",
                                  "--norestore",
                                  "--nolockcheck",
                                  "--nodefault",
                                  "--convert-to",
                                  filter.empty() ? filterArgument(extension) : filter,
                                  "--outdir",
                                  out.string()};
    // Every source is appended after the options, so a batch converts them in one start, each
    // written into `out` under its own stem.
    for (const std::filesystem::path& source : sources)
        argv.push_back(source.string());
    // LibreOffice sees its scratch folder (the source copies, its profile, its
    // output and its temporary files) and nothing else of the user's.
    Confinement confinement;
    // Only the scratch folder is writable, and the temporary folder is pointed inside it.
    confinement.writableFolders = {folder->path()};
    confinement.temporaryFolder = folder->path() / "tmp";
    return options.processRunner->runConfined(argv, confinement,
                                              std::chrono::duration_cast<std::chrono::milliseconds>(timeLimit), stop);
}

LibreOfficeConverter::LibreOfficeConverter(const NativeOptions& options)
    : m_options(options)
{
}

std::string pdfOfEverySlideFilter()
{
    return "pdf:impress_pdf_Export:{\"ExportHiddenSlides\":{\"type\":\"boolean\",\"value\":\"true\"},"
           "\"ExportNotesPages\":{\"type\":\"boolean\",\"value\":\"false\"}}";
}

ConvertedFile LibreOfficeConverter::convert(const std::filesystem::path& input, const std::string& extension,
                                            const std::string& displayName) const
{
    // Empty filter and stop: the default filter of the extension and no stop check.
    return convert(input, extension, displayName, {}, {});
}

ConvertedFile LibreOfficeConverter::convert(const std::filesystem::path& input, const std::string& extension,
                                            const std::string& displayName, const std::string& filter,
                                            const std::function<bool()>& stop) const
{
    if (!m_options.processRunner)
        throw AutomationError("this format needs LibreOffice, which this program was set up without", displayName);

    // `run` ends with this call; the returned ConvertedFile shares its folder, which stays until
    // the last holder lets go.
    const LibreOfficeRun run(m_options);
    // A fixed, plain name keeps odd characters of the user's file name away
    // from LibreOffice's command line and output naming.
    std::filesystem::path sourceName = "source";
    sourceName += input.extension();
    const std::filesystem::path source = run.in / sourceName;
    std::error_code ec;
    std::filesystem::copy_file(input, source, ec);
    if (ec)
        throw AutomationError("cannot be copied for conversion (" + ec.message() + ")", displayName);
    ProcessResult result;
    try {
        result = run.convert(m_options, {source}, extension, m_options.libreOfficeTimeLimit, stop, filter);
    } catch (const AutomationError& e) {
        throw e.withFile(displayName);
    }
    // The sandbox failure is tested first: a runner that could not confine LibreOffice is reported
    // as such and not as a plain failed start.
    if (result.sandboxFailed)
        throw AutomationError("LibreOffice could not be started in its sandbox: " + result.error
                                  + "; it is not run without one",
                              displayName);
    if (!result.started)
        throw AutomationError("LibreOffice (" + m_options.libreOfficeProgram + ") could not be started: " + result.error,
                              displayName);
    if (result.stopped)
        throw AutomationError("the conversion was stopped", displayName);
    if (result.timedOut)
        throw AutomationError("LibreOffice did not finish the conversion within "
                                  + std::to_string(m_options.libreOfficeTimeLimit.count()) + " seconds",
                              displayName);
    // LibreOffice names its output after the source's stem, which is always "source" here; the
    // exit code is not checked, and a present, non-empty file counts as success.
    const std::filesystem::path converted = run.out / ("source." + extension);
    if (!std::filesystem::is_regular_file(converted, ec) || std::filesystem::file_size(converted, ec) == 0)
        throw AutomationError("LibreOffice could not convert the file (it is damaged, protected or not a presentation)",
                              displayName);
    return ConvertedFile{converted, run.folder};
}

} // namespace tavisk
