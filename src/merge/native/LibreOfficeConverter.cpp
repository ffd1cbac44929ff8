#include "merge/native/LibreOfficeConverter.h"

#include "merge/automation/AutomationError.h"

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
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

LibreOfficeConverter::LibreOfficeConverter(const NativeOptions& options)
    : m_options(options)
{
}

ConvertedFile LibreOfficeConverter::convert(const std::filesystem::path& input, const std::string& extension,
                                            const std::string& displayName) const
{
    if (!m_options.processRunner)
        throw AutomationError("this format needs LibreOffice, which this program was set up without", displayName);

    auto folder = ScratchFolder::create(m_options.workFolder);
    const std::filesystem::path in = folder->path() / "in";
    const std::filesystem::path out = folder->path() / "out";
    const std::filesystem::path profile = folder->path() / "profile";
    std::error_code ec;
    std::filesystem::create_directory(in, ec);
    std::filesystem::create_directory(out, ec);
    // A fixed, plain name keeps odd characters of the user's file name away
    // from LibreOffice's command line and output naming.
    const std::filesystem::path source = in / ("source" + input.extension().string());
    std::filesystem::copy_file(input, source, ec);
    if (ec)
        throw AutomationError("cannot be copied for conversion (" + ec.message() + ")", displayName);

    const std::vector<std::string> argv{m_options.libreOfficeProgram,
                                        "-env:UserInstallation=" + fileUrl(profile),
                                        "--headless",
                                        "--invisible",
                                        "--norestore",
                                        "--nolockcheck",
                                        "--nodefault",
                                        "--convert-to",
                                        extension,
                                        "--outdir",
                                        out.string(),
                                        source.string()};
    const ProcessResult result = m_options.processRunner->run(
        argv, std::chrono::duration_cast<std::chrono::milliseconds>(m_options.libreOfficeTimeLimit));
    if (!result.started)
        throw AutomationError("LibreOffice (" + m_options.libreOfficeProgram + ") could not be started: " + result.error,
                              displayName);
    if (result.timedOut)
        throw AutomationError("LibreOffice did not finish the conversion within "
                                  + std::to_string(m_options.libreOfficeTimeLimit.count()) + " seconds",
                              displayName);
    const std::filesystem::path converted = out / ("source." + extension);
    if (!std::filesystem::is_regular_file(converted, ec) || std::filesystem::file_size(converted, ec) == 0)
        throw AutomationError("LibreOffice could not convert the file (it is damaged, protected or not a presentation)",
                              displayName);
    return ConvertedFile{converted, folder};
}

} // namespace tavisk
