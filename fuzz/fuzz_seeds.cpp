// Writes small packages made by the test fixtures into the folder given, as
// seeds of the fuzz targets: a few kilobytes each, where the test decks are
// tens or hundreds, so the fuzzers start from inputs they run quickly.

#include "FuzzSupport.h"
#include "PackageFixtures.h"

#include "merge/package/CompoundFile.h"
#include "merge/package/EncryptedPackage.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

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
        // A compound file with the streams and storages of an encrypted package,
        // small ones in the mini stream and one in sectors of its own.
        std::ofstream(folder / "fixture-compound.cfb", std::ios::binary)
            << WriteCompoundFile({{"\x06" "DataSpaces/Version", std::string(76, 'v')},
                                  {"\x06" "DataSpaces/TransformInfo/StrongEncryptionTransform/\x06" "Primary",
                                   std::string(200, 'p')},
                                  {"EncryptionInfo", std::string(900, 'i')},
                                  {"EncryptedPackage", std::string(5000, 'e')}});
        // The smallest deck, encrypted as PowerPoint does.
        std::ofstream(folder / "fixture-encrypted.pptx", std::ios::binary)
            << EncryptPackage(fixtures::fileBytes(folder / "fixture-minimal.pptx"), fuzz::seedPassword);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
