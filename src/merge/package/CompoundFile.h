#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavisk {

// Reads the directory of an OLE compound file (the container of legacy .ppt
// files and of password-encrypted Office Open XML files): the names of its
// storages and streams, nothing else. Bounded against broken files.
struct CompoundFile {
    static bool hasSignature(const std::filesystem::path& path);
    // The entry names, or nothing when the directory cannot be read.
    static std::optional<std::vector<std::string>> entryNames(const std::filesystem::path& path);
    // The bytes of the stream at `name` ("EncryptionInfo", or "Storage/Stream"
    // below a storage), or nothing when there is no such stream. Throws
    // AutomationError naming the file when the stream is larger than `maxSize`
    // or its sectors cannot be read.
    static std::optional<std::string> readStream(const std::filesystem::path& path, std::string_view name,
                                                 std::uint64_t maxSize);
};

// One stream of a compound file to be written: its path below the root, with
// '/' between storages ("\x06DataSpaces/Version"), and its bytes.
struct CompoundStream {
    std::string path;
    std::string bytes;
};

// The bytes of a compound file holding `streams`, in version 3 (512-byte
// sectors) unless `version` is 4 (4096-byte sectors); storages on their paths
// are made as needed, and of two streams on one path the later one is kept.
// Throws std::invalid_argument for a name that is empty or longer than 31
// characters, or a path that is both a stream and a storage.
std::string WriteCompoundFile(const std::vector<CompoundStream>& streams, unsigned version = 3);

// What a file given to Presentations.Open is, judged by its content.
enum class InputKind {
    Missing,            // cannot be read at all
    NotAFile,           // a folder, a pipe, a device: only regular files are read
    Empty,
    ZipPackage,         // possibly a presentation: read as a package
    EncryptedPackage,   // compound file with EncryptionInfo/EncryptedPackage
    LegacyPresentation, // compound file with a "PowerPoint Document" stream
    EncryptedLegacy,    // legacy presentation whose content is encrypted
    OtherCompoundFile,  // a compound file of another program
    Unknown,
};

InputKind probeInput(const std::filesystem::path& path);

} // namespace tavisk
