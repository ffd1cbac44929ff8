#include "LibreOfficeCheck.h"

#include "PackageFixtures.h"
#include "merge/native/LibreOfficeConverter.h"
#include "platform/PosixProcessRunner.h"

#include <array>
#include <cstdio>
#include <string>

namespace tavisk::fixtures {

std::optional<int> libreOfficePages(const std::filesystem::path& deck)
{
    TempFolder folder;
    std::filesystem::copy_file(deck, folder / ("deck" + deck.extension().string()));
    platform::PosixProcessRunner runner;
    const ProcessResult result = runner.run({"soffice", "-env:UserInstallation=" + fileUrl(folder / "profile"), "--headless",
                                             "--norestore", "--convert-to", "pdf", "--outdir", (folder / "out").string(),
                                             (folder / ("deck" + deck.extension().string())).string()},
                                            std::chrono::seconds(180));
    const auto pdf = folder / "out" / "deck.pdf";
    if (!result.started || result.timedOut || !std::filesystem::exists(pdf))
        return std::nullopt;
    const std::string command = "pdfinfo '" + pdf.string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::array<char, 512> line{};
    std::optional<int> pages;
    while (fgets(line.data(), line.size(), pipe)) {
        const std::string text = line.data();
        if (text.rfind("Pages:", 0) == 0)
            pages = std::stoi(text.substr(6));
    }
    pclose(pipe);
    return pages;
}

} // namespace tavisk::fixtures
