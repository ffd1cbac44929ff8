#pragma once
// Office Open XML packages encrypted with a password to open: a compound file
// holding an EncryptionInfo stream (agile or standard encryption) and the
// encrypted zip package in its EncryptedPackage stream.

#include "merge/package/ZipArchive.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavisk {

class EncryptedPackage {
public:
    enum class Scheme { Agile, Standard };

    // Reads the two streams of the compound file at `path`. Throws
    // AutomationError naming the file when they are missing or damaged, when
    // their parameters are out of bounds (spin count, key, salt and block sizes,
    // a declared size beyond the stream or beyond limits.maxEntrySize), or when
    // the scheme is one this program cannot read.
    static EncryptedPackage open(const std::filesystem::path& path, const ReadLimits& limits);

    Scheme scheme() const;

    // The zip package's bytes when `password` (UTF-8) opens it; nothing when the
    // password is wrong. Throws AutomationError when the right password meets
    // data that fails its integrity check, or a file changed since it was opened.
    // Each call hashes the password as often as the file says (up to 10,000,000
    // times: seconds); the package is decrypted in place in the one copy
    // returned. Calls from several threads at once are safe.
    std::optional<std::string> decrypt(std::string_view password) const;

    // The same checks on the two streams' bytes held in memory; `name` stands
    // for the file in messages.
    static EncryptedPackage fromStreams(std::string encryptionInfo, std::string encryptedPackage,
                                        const ReadLimits& limits, std::string name);

    EncryptedPackage(EncryptedPackage&&) noexcept;
    EncryptedPackage& operator=(EncryptedPackage&&) noexcept;
    ~EncryptedPackage();

    struct Parameters; // what the EncryptionInfo stream says (the implementation's)

private:
    EncryptedPackage();
    // The encrypted stream: read again from `m_path` for each right password,
    // so that only the decrypted copy is held while it is decrypted; held in
    // `m_stream` when the package came from memory.
    std::filesystem::path m_path;
    std::string m_name;
    std::string m_stream;
    std::uint64_t m_maxStreamSize = 0;
    std::unique_ptr<Parameters> m_parameters;
};

// A compound file holding `package` (the bytes of a zip package) encrypted with
// `password` (UTF-8) the way PowerPoint encrypts: agile encryption, AES-256,
// SHA-512, 100,000 spins, data integrity HMAC.
std::string EncryptPackage(std::string_view package, std::string_view password);

// Overwrites a secret's bytes before its memory is given back.
void WipeSecret(std::string& secret);

} // namespace tavisk
