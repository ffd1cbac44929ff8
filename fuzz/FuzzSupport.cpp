/*
 * Gives the fuzz targets one scratch folder per process, writes each input there as a file, and
 * reports findings by aborting.
 */
#include "FuzzSupport.h"

#include "PackageFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace tavisk::fuzz {

const std::filesystem::path& scratch()
{
    // Made on the first call; a static, so it is destroyed at normal exit but never on abort.
    static const auto folder = std::make_unique<fixtures::TempFolder>();
    return folder->path();
}

std::filesystem::path writeInput(const std::uint8_t* data, std::size_t size, const std::string& name)
{
    const std::filesystem::path path = scratch() / name;
    // Truncated so that a shorter input leaves no bytes of the previous one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    // Checked after close, so a failed write or flush is caught too.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
    return path;
}

void finding(std::string_view what)
{
    std::fprintf(stderr, "\n==== FINDING ====\n%.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace tavisk::fuzz
