/*
 * Test helpers that have LibreOffice turn a deck into a PDF inside a temporary folder, then read
 * that PDF with the pdfinfo and pdftotext command-line tools. libreOfficePages and libreOfficeText
 * each make a folder holding the copied deck, the profile and the PDF, and the folder goes when
 * they return. A failed LibreOffice run or a failing tool gives an empty optional.
 */
#include "LibreOfficeCheck.h"

#include "PackageFixtures.h"
#include "merge/native/LibreOfficeConverter.h"
#include "platform/SystemProcessControl.h"

#include <array>
#include <cstdio>
#include <string>

namespace tavisk::fixtures {

namespace {

// Runs `command` through the shell and returns its standard output, or nothing when it fails.
std::optional<std::string> commandOutput(const std::string& command)
{
    // Reads in 4096-byte blocks until fread returns 0. A non-zero pclose status from a failing
    // command discards the output.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), got);
    if (pclose(pipe) != 0)
        return std::nullopt;
    return output;
}

// Converts `deck` to PDF in `folder` and returns the PDF, or nothing.
std::optional<std::filesystem::path> convertToPdf(const std::filesystem::path& deck, const TempFolder& folder)
{
    // The copy gets the fixed name deck plus the source's extension, so the PDF's name,
    // out/deck.pdf, is known in advance.
    std::filesystem::copy_file(deck, folder / ("deck" + deck.extension().string()));
    platform::SystemProcessRunner runner;
    const ProcessResult result = runner.run({"soffice", "-env:UserInstallation=" + fileUrl(folder / "profile"), "--headless",
                                             "--norestore", "--convert-to", "pdf", "--outdir", (folder / "out").string(),
                                             (folder / ("deck" + deck.extension().string())).string()},
                                            std::chrono::seconds(180));
    const auto pdf = folder / "out" / "deck.pdf";
    // Success is judged by the PDF being present after a run that started and did not time out.
    if (!result.started || result.timedOut || !std::filesystem::exists(pdf))
        return std::nullopt;
    return pdf;
}

} // namespace

std::optional<int> pdfPages(const std::filesystem::path& pdf)
{
    const auto info = commandOutput("pdfinfo '" + pdf.string() + "' 2>/dev/null");
    if (!info)
        return std::nullopt;
    // Pages: may open the output or follow a newline. For "Title: x\nPages:   12\n", at points at
    // the newline and at + 1 + 6 lands just past Pages:. stoi then skips the spaces and gives 12.
    const std::size_t at = info->find("\nPages:");
    if (info->rfind("Pages:", 0) != 0 && at == std::string::npos)
        return std::nullopt;
    return std::stoi(info->substr((at == std::string::npos ? 0 : at + 1) + 6));
}

std::optional<int> libreOfficePages(const std::filesystem::path& deck)
{
    TempFolder folder;
    const auto pdf = convertToPdf(deck, folder);
    // The PDF is read before folder goes out of scope and deletes it.
    return pdf ? pdfPages(*pdf) : std::nullopt;
}

std::optional<std::string> libreOfficeText(const std::filesystem::path& deck)
{
    TempFolder folder;
    const auto pdf = convertToPdf(deck, folder);
    // The - argument makes pdftotext write to standard output, which commandOutput collects.
    return pdf ? commandOutput("pdftotext -enc UTF-8 '" + pdf->string() + "' - 2>/dev/null") : std::nullopt;
}

} // namespace tavisk::fixtures
