// Writes small packages made by the test fixtures into the folder given, as
// seeds of the fuzz targets: a few kilobytes each, where the test decks are
// tens or hundreds, so the fuzzers start from inputs they run quickly.

#include "PackageFixtures.h"

#include <cstdio>
#include <exception>
#include <filesystem>

using namespace tavisk;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        fixtures::writeZip(folder / "fixture-minimal.pptx", fixtures::items(fixtures::minimalPresentation()));
        fixtures::writeZip(folder / "fixture-3-slides.pptx", fixtures::items(fixtures::presentationWithSlides(3)));
        fixtures::writeZip(folder / "fixture-slide-listed-twice.pptx", fixtures::items(fixtures::presentationWithSlides(1, 2)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
