// Bytes -> the compound file reader, the way the engine reads a protected
// source: the directory, then the streams an encrypted package or a legacy
// presentation keeps, each with a limit. Whatever was read is written into a
// new compound file, which must give back the same bytes. An input with an
// EncryptionInfo stream is opened as an encrypted package and decrypted with
// the password of the encrypted seeds. Refusing an input with an
// AutomationError is the expected outcome for most of them; any other
// exception, a stream read back differently, a sanitizer report, a crash or a
// hang is a finding.

#include "FuzzSupport.h"

#include "merge/automation/AutomationError.h"
#include "merge/package/CompoundFile.h"
#include "merge/package/EncryptedPackage.h"

#include <charconv>
#include <exception>
#include <fstream>
#include <string>
#include <typeinfo>
#include <vector>

using namespace tavisk;

namespace {

constexpr std::uint64_t streamLimit = 1 << 20;

const char* const knownStreams[] = {
    "EncryptionInfo",
    "EncryptedPackage",
    "\x06" "DataSpaces/Version",
    "\x06" "DataSpaces/DataSpaceMap",
    "\x06" "DataSpaces/DataSpaceInfo/StrongEncryptionDataSpace",
    "\x06" "DataSpaces/TransformInfo/StrongEncryptionTransform/\x06" "Primary",
    "PowerPoint Document",
    "Current User",
};

std::vector<CompoundStream> readStreams(const std::filesystem::path& path)
{
    std::vector<std::string> names(std::begin(knownStreams), std::end(knownStreams));
    if (const auto entries = CompoundFile::entryNames(path))
        names.insert(names.end(), entries->begin(), entries->end());
    std::vector<CompoundStream> streams;
    for (const std::string& name : names) {
        try {
            if (auto bytes = CompoundFile::readStream(path, name, streamLimit))
                streams.push_back({name, std::move(*bytes)});
        } catch (const AutomationError&) {
            // One stream that cannot be read does not stop the others.
        }
    }
    return streams;
}

// Whether every spin count the agile EncryptionInfo names is one a fuzzer
// can afford to spin through for each input (PowerPoint writes 100,000; up to
// 10,000,000 are allowed and take seconds).
bool affordableSpins(const std::vector<CompoundStream>& streams)
{
    for (const CompoundStream& stream : streams) {
        if (stream.path != "EncryptionInfo")
            continue;
        const std::string_view info = stream.bytes;
        for (std::size_t at = info.find("spinCount"); at != std::string_view::npos;
             at = info.find("spinCount", at + 1)) {
            const std::size_t digits = info.find_first_of("0123456789", at);
            std::uint64_t spins = 0;
            if (digits == std::string_view::npos || digits > at + 12
                || std::from_chars(info.data() + digits, info.data() + info.size(), spins).ec != std::errc{}
                || spins > 100'000)
                return false;
        }
    }
    return true;
}

void openEncrypted(const std::filesystem::path& path, const std::vector<CompoundStream>& streams)
{
    ReadLimits limits;
    limits.maxEntrySize = streamLimit;
    const EncryptedPackage package = EncryptedPackage::open(path, limits);
    (void)package.scheme();
    if (affordableSpins(streams))
        (void)package.decrypt(fuzz::seedPassword);
}

void writeAndReadAgain(const std::vector<CompoundStream>& streams)
{
    const auto copy = fuzz::scratch() / "written.cfb";
    {
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out << WriteCompoundFile(streams);
    }
    for (const CompoundStream& stream : streams) {
        const auto again = CompoundFile::readStream(copy, stream.path, streamLimit);
        if (!again || *again != stream.bytes)
            fuzz::finding("the stream \"" + stream.path + "\" reads back differently from a written compound file");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const auto path = fuzz::writeInput(data, size, "input.cfb");
        const std::vector<CompoundStream> streams = readStreams(path);
        if (!streams.empty())
            writeAndReadAgain(streams);
        for (const CompoundStream& stream : streams) {
            if (stream.path == "EncryptionInfo") {
                openEncrypted(path, streams);
                break;
            }
        }
    } catch (const AutomationError&) {
        // Refused with a message: what the engine should do with a bad file.
    } catch (const std::exception& e) {
        fuzz::finding(std::string("the compound file reader threw ") + typeid(e).name()
                      + " instead of an AutomationError: " + e.what());
    }
    return 0;
}
