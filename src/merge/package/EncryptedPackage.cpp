/*
 * Opens and creates password-encrypted presentations held in a compound file. open or fromStreams
 * reads the EncryptionInfo stream into a Parameters record and checks the EncryptedPackage
 * stream's size; agile XML and standard binary descriptions are read, and anything else is refused
 * with an AutomationError. decrypt then derives a key from the password and returns nullopt when
 * the verifier does not match. Otherwise it checks the HMAC when one is present and decrypts the
 * package bytes. EncryptPackage writes the agile form with SHA-512 and AES-256. Key material is
 * held under Wiped guards or passed to WipeSecret so it is zeroed when no longer needed.
 */
#include "merge/package/EncryptedPackage.h"

#include "log/Utf8.h"
#include "merge/automation/AutomationError.h"
#include "merge/package/CompoundFile.h"
#include "merge/package/Xml.h"

#include <nettle/aes.h>
#include <nettle/base64.h>
#include <nettle/cbc.h>
#include <nettle/hmac.h>
#include <nettle/memops.h>
#include <nettle/nettle-meta.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <random>
#include <utility>

namespace tavisk {

namespace {

constexpr std::string_view cannotRead = "the presentation is encrypted in a way this program cannot read";
constexpr std::string_view damagedPrefix = "the presentation's encrypted data is damaged";
constexpr std::string_view integrityFailed = "the presentation's encrypted data is damaged (its integrity check failed)";

// Caps the spinCount an agile file may ask for, which bounds the hashing one password attempt can
// require. Standard files always use standardSpinCount, and files written here use
// writtenSpinCount.
constexpr std::uint32_t maxSpinCount = 10'000'000;
constexpr std::uint32_t standardSpinCount = 50'000;
constexpr std::uint32_t writtenSpinCount = 100'000;
// Agile package bytes are encrypted in CBC segments of this size, each with its own IV derived
// from its index.
constexpr std::size_t segmentSize = 4096;
constexpr std::size_t aesBlock = 16;
constexpr std::size_t maxSaltSize = 64;
constexpr std::size_t maxEncryptedValue = 1024; // a wrapped key, verifier or HMAC, decoded
// The most EncryptionInfo bytes open will read.
constexpr std::uint64_t maxInfoSize = std::uint64_t{1} << 20;
constexpr std::size_t sizeFieldBytes = 8; // the package's size before its encrypted bytes

constexpr std::string_view encryptionNs = "http://schemas.microsoft.com/office/2006/encryption";
constexpr std::string_view passwordNs = "http://schemas.microsoft.com/office/2006/keyEncryptor/password";

// The suffixes hashed with the password or the package's salt to make each key and IV.
constexpr std::array<unsigned char, 8> verifierInputBlock{0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79};
constexpr std::array<unsigned char, 8> verifierHashBlock{0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e};
constexpr std::array<unsigned char, 8> keyValueBlock{0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6};
constexpr std::array<unsigned char, 8> hmacKeyBlock{0x5f, 0xb2, 0xad, 0x01, 0x0c, 0xb9, 0xe1, 0xf6};
constexpr std::array<unsigned char, 8> hmacValueBlock{0xa0, 0x67, 0x7f, 0x02, 0xb2, 0x2c, 0x84, 0x33};

// Writes through a volatile pointer so the zeroing stores are not dropped as dead stores to memory
// about to be released.
void wipeBytes(void* data, std::size_t size)
{
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    while (size--)
        *p++ = 0;
}

// Wipes a buffer of key material when it goes out of scope.
class Wiped {
public:
    // Holds a reference, so the string must outlive the guard. Declared after its string, the
    // guard is destroyed first, wiping it before the string goes away.
    explicit Wiped(std::string& secret)
        : m_secret(secret)
    {
    }
    ~Wiped() { WipeSecret(m_secret); }
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;

private:
    std::string& m_secret;
};

const std::uint8_t* bytes(std::string_view s)
{
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

std::uint8_t* bytes(std::string& s)
{
    return reinterpret_cast<std::uint8_t*>(s.data());
}

// Example: le32(0x01020304) yields the bytes 04 03 02 01.
std::string le32(std::uint32_t v)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
}

std::string le64(std::uint64_t v)
{
    return le32(static_cast<std::uint32_t>(v & 0xFFFFFFFFu)) + le32(static_cast<std::uint32_t>(v >> 32));
}

// Reads four bytes from offset `at` with no bounds check, so the caller must ensure they exist.
std::uint32_t readLe32(std::string_view s, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

std::uint64_t readLe64(std::string_view s, std::size_t at)
{
    return std::uint64_t(readLe32(s, at)) | std::uint64_t(readLe32(s, at + 4)) << 32;
}

// UTF-8 in, UTF-16LE out; a byte that is no part of well-formed UTF-8 counts as U+FFFD.
std::string utf16le(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size() * 2); // enough for every character: no copy left behind by a reallocation
    auto unit = [&out](std::uint32_t u) {
        out.push_back(static_cast<char>(u & 0xff));
        out.push_back(static_cast<char>(u >> 8));
    };
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        // A length of 0 marks a byte that is not well-formed UTF-8. It becomes U+FFFD and the loop
        // advances by one byte.
        const std::size_t length = utf8::sequenceLength(p, end);
        std::uint32_t cp = length ? utf8::decode(p, length) : 0xFFFD;
        p += length ? length : 1;
        // Code points above U+FFFF become a surrogate pair. Example: U+1F600 minus 0x10000 is
        // 0xF600, which gives 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

// One hash function of nettle with a context of its own.
class Hash {
public:
    // Keeps a reference to the nettle_hash descriptor, which must outlive it. The context is wiped
    // on destruction.
    explicit Hash(const nettle_hash& kind)
        : m_kind(kind)
    {
        m_kind.init(&m_context);
    }
    ~Hash() { wipeBytes(&m_context, sizeof m_context); }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    std::size_t size() const { return m_kind.digest_size; }
    Hash& add(std::string_view data)
    {
        m_kind.update(&m_context, data.size(), bytes(data));
        return *this;
    }
    template <std::size_t N>
    Hash& add(const std::array<unsigned char, N>& data)
    {
        m_kind.update(&m_context, N, data.data());
        return *this;
    }
    // The digest into `out`, which has its size; the context starts over.
    void digestInto(std::string& out) { m_kind.digest(&m_context, out.size(), bytes(out)); }
    // The digest; the context starts over.
    std::string digest()
    {
        std::string out(m_kind.digest_size, '\0');
        m_kind.digest(&m_context, out.size(), bytes(out));
        return out;
    }

private:
    const nettle_hash& m_kind;
    // Large enough for any context the hashes named in this file need; nettle uses sha512_ctx for
    // SHA-384 as well.
    union {
        sha1_ctx sha1;
        sha256_ctx sha256;
        sha512_ctx sha512;
    } m_context;
};

// AES with a key of 16, 24 or 32 bytes, for one direction.
class Aes {
public:
    // Any key size other than 16 or 24 selects AES-256, so callers pass 16, 24 or 32 bytes. The
    // key schedule is set for one direction only.
    Aes(std::string_view key, bool encrypt)
    {
        switch (key.size()) {
        case 16: m_kind = &nettle_aes128; break;
        case 24: m_kind = &nettle_aes192; break;
        default: m_kind = &nettle_aes256; break;
        }
        (encrypt ? m_kind->set_encrypt_key : m_kind->set_decrypt_key)(&m_context, bytes(key));
    }
    ~Aes() { wipeBytes(&m_context, sizeof m_context); }
    Aes(const Aes&) = delete;
    Aes& operator=(const Aes&) = delete;

    // In place; `size` a multiple of the block size.
    void cbcDecrypt(std::string_view iv, std::uint8_t* data, std::size_t size) const
    {
        std::array<std::uint8_t, aesBlock> chain{};
        std::memcpy(chain.data(), iv.data(), aesBlock);
        // The IV is copied into a local chain block because nettle's CBC functions update it. Only
        // the first 16 bytes of iv are read.
        cbc_decrypt(&m_context, m_kind->decrypt, aesBlock, chain.data(), size, data, data);
    }
    void cbcEncrypt(std::string_view iv, std::uint8_t* data, std::size_t size) const
    {
        std::array<std::uint8_t, aesBlock> chain{};
        std::memcpy(chain.data(), iv.data(), aesBlock);
        cbc_encrypt(&m_context, m_kind->encrypt, aesBlock, chain.data(), size, data, data);
    }
    // ECB decryption in place, which the standard scheme uses for the verifier, its hash and the
    // whole package.
    void ecbDecrypt(std::uint8_t* data, std::size_t size) const { m_kind->decrypt(&m_context, size, data, data); }

private:
    const nettle_cipher* m_kind = nullptr;
    union {
        aes128_ctx aes128;
        aes192_ctx aes192;
        aes256_ctx aes256;
    } m_context;
};

// Computes an HMAC with the given nettle hash. The three contexts are sized for the largest
// supported hash and zeroed before returning.
std::string hmac(const nettle_hash& kind, std::string_view key, std::string_view data)
{
    union Context {
        sha1_ctx sha1;
        sha256_ctx sha256;
        sha512_ctx sha512;
    };
    Context outer;
    Context inner;
    Context state;
    hmac_set_key(&outer, &inner, &state, &kind, key.size(), bytes(key));
    hmac_update(&state, &kind, data.size(), bytes(data));
    std::string out(kind.digest_size, '\0');
    hmac_digest(&outer, &inner, &state, &kind, out.size(), bytes(out));
    wipeBytes(&outer, sizeof outer);
    wipeBytes(&inner, sizeof inner);
    wipeBytes(&state, sizeof state);
    return out;
}

// A value cut to `size` bytes or filled up to it with `fill`.
std::string fitted(std::string value, std::size_t size, char fill)
{
    // Example: a 64-byte SHA-512 digest fitted to 16 keeps its first 16 bytes, and the dropped 48
    // are zeroed first. A 10-byte value fitted to 16 gets six fill bytes appended.
    if (value.size() > size)
        wipeBytes(value.data() + size, value.size() - size);
    value.resize(size, fill);
    return value;
}

// The password's hash, hashed again `spinCount` times with the counter before it.
std::string spunHash(const nettle_hash& kind, std::string_view salt, std::string_view password, std::uint32_t spinCount)
{
    std::string utf16 = utf16le(password);
    Wiped wipeUtf16(utf16);
    Hash hash(kind);
    std::string h = hash.add(salt).add(utf16).digest();
    std::array<unsigned char, 4> counter{};
    // Round i hashes i as four little-endian bytes, then the previous hash: round 0 uses 00 00 00
    // 00 and round 1 uses 01 00 00 00. With spinCount 0 the result is just the hash of salt plus
    // password.
    for (std::uint32_t i = 0; i < spinCount; ++i) {
        for (int b = 0; b < 4; ++b)
            counter[b] = static_cast<unsigned char>((i >> (8 * b)) & 0xff);
        // digestInto writes the new digest over h, which add has already consumed, so each round
        // reuses the same buffer.
        hash.add(counter).add(h).digestInto(h);
    }
    return h;
}

std::string base64Decode(std::string_view text, bool& ok)
{
    // Sized by the worst-case macro, then shrunk to what was decoded. On failure ok is false and
    // the result is empty.
    std::string out(BASE64_DECODE_LENGTH(text.size()), '\0');
    base64_decode_ctx context;
    base64_decode_init(&context);
    std::size_t length = out.size();
    ok = base64_decode_update(&context, &length, bytes(out), text.size(), text.data()) == 1
        && base64_decode_final(&context) == 1;
    out.resize(ok ? length : 0);
    return out;
}

std::string base64Encode(std::string_view data)
{
    std::string out(BASE64_ENCODE_RAW_LENGTH(data.size()), '\0');
    base64_encode_raw(out.data(), data.size(), bytes(data));
    return out;
}

// Any other name, including an empty one, gives nullptr, and readCipher then refuses the file.
const nettle_hash* hashNamed(std::string_view name)
{
    if (name == "SHA1" || name == "SHA-1")
        return &nettle_sha1;
    if (name == "SHA256")
        return &nettle_sha256;
    if (name == "SHA384")
        return &nettle_sha384;
    if (name == "SHA512")
        return &nettle_sha512;
    return nullptr;
}

} // namespace

// What EncryptionInfo declares, read and checked.
struct EncryptedPackage::Parameters {
    // Set by readInfo; decrypt chooses the key derivation and the package cipher mode from it.
    Scheme scheme = Scheme::Agile;
    std::uint64_t declaredSize = 0; // of the zip package

    // The package's key and data (agile), or the whole key (standard).
    const nettle_hash* hash = &nettle_sha1;
    // 16, 24 or 32 once read.
    std::size_t keyBytes = 0;
    std::string salt;
    // Agile: the data integrity values, when the file has them.
    bool integrity = false;
    std::string encryptedHmacKey;
    std::string encryptedHmacValue;
    // Agile: the password's key encryptor.
    const nettle_hash* passwordHash = &nettle_sha1;
    std::size_t passwordKeyBytes = 0;
    // Agile only, and never more than maxSpinCount once read.
    std::uint32_t spinCount = 0;
    std::string passwordSalt;
    std::string encryptedKeyValue;
    // Both: the verifier and its hash, encrypted.
    std::string encryptedVerifier;
    std::string encryptedVerifierHash;
};

namespace {

// Every refusal names what the file uses, after the cannotRead text, and is thrown with the file's
// name.
[[noreturn]] void refuse(const std::string& name, const std::string& detail)
{
    throw AutomationError(std::string(cannotRead) + ": " + detail, name);
}

std::uint32_t numberAttribute(pugi::xml_node element, const char* attribute, const std::string& name)
{
    const std::string_view text = element.attribute(attribute).value();
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Accepts only a plain decimal that fills the whole attribute and fits 32 bits. "", "12x",
    // "-1" and "4294967296" are all refused.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 0xFFFFFFFFu)
        refuse(name, std::string("its ") + element.name() + " has no valid " + attribute);
    return static_cast<std::uint32_t>(value);
}

std::string binaryAttribute(pugi::xml_node element, const char* attribute, const std::string& name)
{
    const std::string_view text = element.attribute(attribute).value();
    bool ok = false;
    // Text longer than twice maxEncryptedValue is refused without decoding; 2048 characters decode
    // to at most 1536 bytes. Empty or undecodable text is refused too.
    std::string value = text.size() <= maxEncryptedValue * 2 ? base64Decode(text, ok) : std::string();
    if (!ok || value.empty())
        refuse(name, std::string("its ") + element.name() + " has no valid " + attribute);
    return value;
}

// The cipher and hash attributes shared by keyData and the password's encryptedKey.
void readCipher(pugi::xml_node element, const std::string& name, const nettle_hash*& hash, std::size_t& keyBytes,
                std::string& salt)
{
    const std::string_view cipher = element.attribute("cipherAlgorithm").value();
    if (cipher != "AES")
        refuse(name, "the cipher " + std::string(cipher.empty() ? "(none)" : cipher));
    const std::string_view chaining = element.attribute("cipherChaining").value();
    if (chaining != "ChainingModeCBC")
        refuse(name, "the chaining mode " + std::string(chaining.empty() ? "(none)" : chaining));
    const std::string_view hashName = element.attribute("hashAlgorithm").value();
    hash = hashNamed(hashName);
    if (!hash)
        refuse(name, "the hash algorithm " + std::string(hashName.empty() ? "(none)" : hashName));
    const std::uint32_t hashSize = numberAttribute(element, "hashSize", name);
    // The declared hash size must equal the named hash's digest size, e.g. hashSize 64 with
    // SHA512.
    if (hashSize != hash->digest_size)
        refuse(name, "a hash size of " + std::to_string(hashSize) + " bytes for " + std::string(hashName));
    const std::uint32_t keyBits = numberAttribute(element, "keyBits", name);
    if (keyBits != 128 && keyBits != 192 && keyBits != 256)
        refuse(name, "an AES key of " + std::to_string(keyBits) + " bits");
    keyBytes = keyBits / 8;
    const std::uint32_t blockSize = numberAttribute(element, "blockSize", name);
    if (blockSize != aesBlock)
        refuse(name, "an AES block of " + std::to_string(blockSize) + " bytes");
    const std::uint32_t saltSize = numberAttribute(element, "saltSize", name);
    // The salt must be 1 to 64 bytes, and the decoded saltValue must have exactly the declared
    // size.
    if (saltSize < 1 || saltSize > maxSaltSize)
        refuse(name, "a salt of " + std::to_string(saltSize) + " bytes");
    salt = binaryAttribute(element, "saltValue", name);
    if (salt.size() != saltSize)
        refuse(name, "a salt whose size is not the one declared");
}

// An encrypted value must fill whole blocks and hold at least `needed` bytes.
void checkEncryptedValue(const std::string& value, std::size_t needed, const char* what, const std::string& name)
{
    // Example: with needed 32, a 48-byte value passes, a 40-byte value fails for not being whole
    // blocks, and a 16-byte value fails for being too short.
    if (value.size() % aesBlock != 0 || value.size() < needed)
        refuse(name, std::string("an encrypted ") + what + " of " + std::to_string(value.size()) + " bytes");
}

void readAgile(std::string_view xml, EncryptedPackage::Parameters& p, const ReadLimits& limits, const std::string& name)
{
    pugi::xml_document document;
    try {
        document = Xml::parse(xml, limits, name, "EncryptionInfo");
    } catch (const AutomationError&) {
        refuse(name, "its encryption description is not well-formed XML");
    }
    const pugi::xml_node root = document.document_element();
    if (!Xml::is(root, encryptionNs, "encryption"))
        refuse(name, "its encryption description is not one this program knows");
    const pugi::xml_node keyData = Xml::child(root, encryptionNs, "keyData");
    if (!keyData)
        refuse(name, "its encryption description has no keyData");
    readCipher(keyData, name, p.hash, p.keyBytes, p.salt);

    // dataIntegrity is optional. When it is absent, p.integrity stays false and decrypt skips the
    // HMAC check.
    if (const pugi::xml_node integrity = Xml::child(root, encryptionNs, "dataIntegrity")) {
        p.integrity = true;
        p.encryptedHmacKey = binaryAttribute(integrity, "encryptedHmacKey", name);
        p.encryptedHmacValue = binaryAttribute(integrity, "encryptedHmacValue", name);
        checkEncryptedValue(p.encryptedHmacKey, p.hash->digest_size, "HMAC key", name);
        checkEncryptedValue(p.encryptedHmacValue, p.hash->digest_size, "HMAC value", name);
    }

    pugi::xml_node encryptedKey;
    for (const pugi::xml_node encryptor :
         Xml::children(Xml::child(root, encryptionNs, "keyEncryptors"), encryptionNs, "keyEncryptor")) {
        // The first keyEncryptor with the password URI is used, and keyEncryptors of any other URI
        // are skipped.
        if (std::string_view(encryptor.attribute("uri").value()) == passwordNs) {
            encryptedKey = Xml::child(encryptor, passwordNs, "encryptedKey");
            break;
        }
    }
    if (!encryptedKey)
        refuse(name, "it is not encrypted with a password (no password key encryptor)");
    readCipher(encryptedKey, name, p.passwordHash, p.passwordKeyBytes, p.passwordSalt);
    p.spinCount = numberAttribute(encryptedKey, "spinCount", name);
    if (p.spinCount > maxSpinCount)
        refuse(name, "a spin count of " + std::to_string(p.spinCount) + ", more than "
                         + std::to_string(maxSpinCount));
    p.encryptedVerifier = binaryAttribute(encryptedKey, "encryptedVerifierHashInput", name);
    p.encryptedVerifierHash = binaryAttribute(encryptedKey, "encryptedVerifierHashValue", name);
    p.encryptedKeyValue = binaryAttribute(encryptedKey, "encryptedKeyValue", name);
    // Each encrypted value must hold at least what is kept after decryption: the password salt's
    // size for the verifier, the password hash's digest for its hash, and the package key's size
    // for the key.
    checkEncryptedValue(p.encryptedVerifier, p.passwordSalt.size(), "verifier", name);
    checkEncryptedValue(p.encryptedVerifierHash, p.passwordHash->digest_size, "verifier hash", name);
    checkEncryptedValue(p.encryptedKeyValue, p.keyBytes, "key", name);
}

// Reads the binary layout. At offset 8 is the header size, and the header starts at 12: flags at
// 0, algorithm at 8, hash at 12 and key bits at 16 within it. After the header come the salt size,
// a 16-byte salt, a 16-byte encrypted verifier, the verifier hash size and a 32-byte encrypted
// verifier hash.
void readStandard(std::string_view info, EncryptedPackage::Parameters& p, const std::string& name)
{
    constexpr std::uint32_t fCryptoApi = 0x04;
    constexpr std::uint32_t fExternal = 0x10;
    constexpr std::uint32_t fAes = 0x20;
    constexpr std::size_t headerStart = 12;
    constexpr std::size_t fixedHeader = 32;

    if (info.size() < headerStart)
        refuse(name, "its EncryptionInfo stream is truncated");
    const std::uint32_t headerSize = readLe32(info, 8);
    // The subtraction cannot wrap because the size is at least 12 here. A header under 32 bytes
    // could not hold the fields read next.
    if (headerSize < fixedHeader || headerSize > 4096 || headerSize > info.size() - headerStart)
        refuse(name, "its EncryptionInfo stream is truncated or declares a header of " + std::to_string(headerSize)
                         + " bytes");
    const std::string_view header = info.substr(headerStart, headerSize);
    const std::uint32_t flags = readLe32(header, 0);
    const std::uint32_t algorithm = readLe32(header, 8);
    const std::uint32_t hashAlgorithm = readLe32(header, 12);
    const std::uint32_t keyBits = readLe32(header, 16);
    if (flags & fExternal)
        refuse(name, "extensible encryption");
    // The refusal messages name the schemes these flag and identifier combinations select. Every
    // path that passes needs both the CryptoApi and AES flags.
    if (algorithm == 0x6801 || ((flags & fCryptoApi) && !(flags & fAes) && algorithm == 0))
        refuse(name, "RC4 encryption");
    if (!(flags & fCryptoApi) || !(flags & fAes))
        refuse(name, "standard encryption without AES");
    std::uint32_t expectedBits = 0;
    switch (algorithm) {
    case 0: // AES, its key size given by keyBits
    // Algorithm 0 takes its key size from keyBits. Otherwise the identifier fixes the key size and
    // keyBits must agree, so 0x660F with keyBits 256 is refused.
    case 0x660E: expectedBits = algorithm == 0 ? keyBits : 128; break;
    case 0x660F: expectedBits = 192; break;
    case 0x6610: expectedBits = 256; break;
    default: refuse(name, "the cipher with identifier 0x" + [&] {
                              char text[9] = {};
                              std::to_chars(text, text + 8, algorithm, 16);
                              return std::string(text);
                          }());
    }
    if (keyBits != expectedBits || (keyBits != 128 && keyBits != 192 && keyBits != 256))
        refuse(name, "an AES key of " + std::to_string(keyBits) + " bits");
    // Only 0 and 0x8004 pass, and the key is then always derived with SHA-1.
    if (hashAlgorithm != 0 && hashAlgorithm != 0x8004)
        refuse(name, "a hash algorithm other than SHA-1");
    p.keyBytes = keyBits / 8;
    p.hash = &nettle_sha1;

    // at is the first byte after the header. The subtraction cannot wrap because headerSize was
    // checked against the stream's size.
    std::size_t at = headerStart + headerSize;
    constexpr std::size_t verifierSize = 4 + 16 + 16 + 4 + 32;
    if (info.size() - at < 4)
        refuse(name, "its EncryptionInfo stream is truncated");
    const std::uint32_t saltSize = readLe32(info, at);
    if (saltSize != 16)
        refuse(name, "a salt of " + std::to_string(saltSize) + " bytes");
    if (info.size() - at < verifierSize)
        refuse(name, "its EncryptionInfo stream is truncated");
    p.salt = std::string(info.substr(at + 4, 16));
    p.encryptedVerifier = std::string(info.substr(at + 20, 16));
    const std::uint32_t verifierHashSize = readLe32(info, at + 36);
    if (verifierHashSize != 20)
        refuse(name, "a verifier hash of " + std::to_string(verifierHashSize) + " bytes");
    p.encryptedVerifierHash = std::string(info.substr(at + 40, 32));
}

EncryptedPackage::Parameters readInfo(std::string_view info, const ReadLimits& limits, const std::string& name)
{
    EncryptedPackage::Parameters p;
    if (info.size() < 8)
        refuse(name, "its EncryptionInfo stream is truncated");
    // The version's major and minor numbers are the first two little-endian 16-bit fields. Version
    // 4.4 is agile, with its XML from offset 8. Minor 2 with major 2 to 4 is standard, read from
    // the start of the stream.
    const unsigned major = static_cast<unsigned char>(info[0]) | static_cast<unsigned char>(info[1]) << 8;
    const unsigned minor = static_cast<unsigned char>(info[2]) | static_cast<unsigned char>(info[3]) << 8;
    if (major == 4 && minor == 4) {
        p.scheme = EncryptedPackage::Scheme::Agile;
        readAgile(info.substr(8), p, limits, name);
    } else if ((major == 3 || major == 4) && minor == 3) {
        refuse(name, "extensible encryption");
    } else if (major >= 2 && major <= 4 && minor == 2) {
        p.scheme = EncryptedPackage::Scheme::Standard;
        readStandard(info, p, name);
    } else if (major == 1 && minor == 1) {
        refuse(name, "RC4 encryption");
    } else {
        refuse(name, "encryption version " + std::to_string(major) + "." + std::to_string(minor));
    }
    return p;
}

std::uint64_t roundedUp(std::uint64_t size)
{
    // Example: roundedUp(0) is 0, roundedUp(1) is 16 and roundedUp(4096) is 4096.
    return (size + aesBlock - 1) / aesBlock * aesBlock;
}

// Checks the encrypted stream against what EncryptionInfo and the limits allow.
std::uint64_t checkStream(std::string_view stream, const ReadLimits& limits, const std::string& name)
{
    if (stream.size() < sizeFieldBytes)
        throw AutomationError(std::string(damagedPrefix) + ": its EncryptedPackage stream is truncated", name);
    // The stream starts with the package's size in 8 little-endian bytes, and the bytes after it
    // must cover that size rounded up to whole blocks. Example: a declared 1000 needs at least
    // 1008 bytes after the size field.
    const std::uint64_t declared = readLe64(stream, 0);
    if (declared > limits.maxEntrySize)
        refuse(name, "its package of " + std::to_string(declared) + " bytes is larger than the "
                         + std::to_string(limits.maxEntrySize) + " bytes this program reads");
    if (stream.size() - sizeFieldBytes < roundedUp(declared))
        throw AutomationError(std::string(damagedPrefix) + ": its EncryptedPackage stream holds "
                                  + std::to_string(stream.size() - sizeFieldBytes) + " bytes of a package of "
                                  + std::to_string(declared),
                              name);
    return declared;
}

// The largest stream a package within the limits can have: its size, the
// rounding of its last block and the slack some writers leave after it.
std::uint64_t maxStreamSize(const ReadLimits& limits)
{
    // Compared with whole streams by fromStreams and passed as the read cap when the stream is
    // read from a file.
    return sizeFieldBytes + limits.maxEntrySize + segmentSize;
}

std::string decryptValue(const Aes& aes, std::string_view iv, std::string value, std::size_t keep)
{
    // Decrypts the copy in place with CBC and keeps the first `keep` bytes, zeroing the rest.
    // checkEncryptedValue has already ensured whole blocks.
    aes.cbcDecrypt(iv, bytes(value), value.size());
    return fitted(std::move(value), keep, '\0');
}

std::string blockIv(const nettle_hash& kind, std::string_view salt, std::string_view block)
{
    Hash hash(kind);
    // The digest is hashed from the salt, then the block, and cut to 16 bytes. Every supported
    // digest is at least 20 bytes, so the fill is never used.
    return fitted(hash.add(salt).add(block).digest(), aesBlock, 0x36);
}

template <std::size_t N>
std::string_view view(const std::array<unsigned char, N>& block)
{
    return std::string_view(reinterpret_cast<const char*>(block.data()), N);
}

// The key that decrypts the package, or nothing when the password is wrong.
std::optional<std::string> agileKey(const EncryptedPackage::Parameters& p, std::string_view password)
{
    // All three keys derive from this spun hash, one per block constant, each cut or padded with
    // 0x36 to the password key size. All three decryptions use the password salt, fitted to 16
    // bytes, as the IV.
    std::string spun = spunHash(*p.passwordHash, p.passwordSalt, password, p.spinCount);
    Wiped wipeSpun(spun);
    const std::string iv = fitted(p.passwordSalt, aesBlock, 0x36);
    auto keyFor = [&](const std::array<unsigned char, 8>& block) {
        Hash hash(*p.passwordHash);
        return fitted(hash.add(spun).add(block).digest(), p.passwordKeyBytes, 0x36);
    };

    std::string key = keyFor(verifierInputBlock);
    std::string verifier = decryptValue(Aes(key, false), iv, p.encryptedVerifier, p.passwordSalt.size());
    Wiped wipeVerifier(verifier);
    // Wiped before the string is reused for the next key.
    WipeSecret(key);
    key = keyFor(verifierHashBlock);
    std::string verifierHash =
        decryptValue(Aes(key, false), iv, p.encryptedVerifierHash, p.passwordHash->digest_size);
    Wiped wipeVerifierHash(verifierHash);
    WipeSecret(key);
    std::string expected = Hash(*p.passwordHash).add(verifier).digest();
    Wiped wipeExpected(expected);
    // The password is right only when the decrypted verifier hashes to the decrypted verifier
    // hash. memeql_sec compares every byte instead of stopping at the first difference.
    if (!memeql_sec(expected.data(), verifierHash.data(), expected.size()))
        return std::nullopt;

    key = keyFor(keyValueBlock);
    Wiped wipeKey(key);
    return decryptValue(Aes(key, false), iv, p.encryptedKeyValue, p.keyBytes);
}

std::string standardKeyFromSpun(std::string_view spun, std::size_t keyBytes)
{
    // Hashes the spun hash with block number 0, then XORs that 20-byte value into two 64-byte
    // buffers of 0x36 and 0x5c and hashes each, giving 40 bytes. The first keyBytes of these form
    // the key, so a 32-byte key takes all of the first hash and 12 bytes of the second.
    std::string final = Hash(nettle_sha1).add(spun).add(le32(0)).digest();
    Wiped wipeFinal(final);
    std::string derived;
    derived.reserve(2 * final.size()); // no copy of a first half left behind by a reallocation
    for (const char pad : {'\x36', '\x5c'}) {
        std::string buffer(64, pad);
        Wiped wipeBuffer(buffer);
        for (std::size_t i = 0; i < final.size(); ++i)
            buffer[i] = static_cast<char>(buffer[i] ^ final[i]);
        derived += Hash(nettle_sha1).add(buffer).digest();
    }
    return fitted(std::move(derived), keyBytes, '\0');
}

std::optional<std::string> standardKey(const EncryptedPackage::Parameters& p, std::string_view password)
{
    // Standard files carry no spin count, so SHA-1 with the fixed count is used.
    std::string spun = spunHash(nettle_sha1, p.salt, password, standardSpinCount);
    Wiped wipeSpun(spun);
    std::string key = standardKeyFromSpun(spun, p.keyBytes);
    Wiped wipeKey(key);
    const Aes aes(key, false);
    std::string verifier = p.encryptedVerifier;
    std::string verifierHash = p.encryptedVerifierHash;
    Wiped wipeVerifier(verifier);
    Wiped wipeVerifierHash(verifierHash);
    // The 16-byte verifier and the 32-byte hash are decrypted with ECB. Only the first 20 bytes of
    // the hash, the SHA-1 size, are compared.
    aes.ecbDecrypt(bytes(verifier), verifier.size());
    aes.ecbDecrypt(bytes(verifierHash), verifierHash.size());
    std::string expected = Hash(nettle_sha1).add(verifier).digest();
    Wiped wipeExpected(expected);
    if (!memeql_sec(expected.data(), verifierHash.data(), expected.size()))
        return std::nullopt;
    // Returns a copy, because the guarded key is wiped when this scope ends.
    return std::string(key);
}

} // namespace

// Defined here, where Parameters is complete, so the unique_ptr can destroy it.
EncryptedPackage::EncryptedPackage() = default;
EncryptedPackage::EncryptedPackage(EncryptedPackage&&) noexcept = default;
EncryptedPackage& EncryptedPackage::operator=(EncryptedPackage&&) noexcept = default;
EncryptedPackage::~EncryptedPackage() = default;

EncryptedPackage EncryptedPackage::open(const std::filesystem::path& path, const ReadLimits& limits)
{
    const std::string name = path.string();
    // EncryptionInfo is read with a 1 MiB cap. The path is kept so that decrypt can read
    // EncryptedPackage again.
    std::optional<std::string> info = CompoundFile::readStream(path, "EncryptionInfo", maxInfoSize);
    if (!info)
        throw AutomationError(std::string(damagedPrefix) + ": it has no EncryptionInfo stream", name);
    EncryptedPackage package;
    package.m_path = path;
    package.m_name = name;
    package.m_maxStreamSize = maxStreamSize(limits);
    package.m_parameters = std::make_unique<Parameters>(readInfo(*info, limits, name));
    // Read once to check its size; decrypt() reads it again, so that one copy
    // of a large package is held at a time.
    std::optional<std::string> stream = CompoundFile::readStream(path, "EncryptedPackage", package.m_maxStreamSize);
    if (!stream)
        throw AutomationError(std::string(damagedPrefix) + ": it has no EncryptedPackage stream", name);
    package.m_parameters->declaredSize = checkStream(*stream, limits, name);
    return package;
}

EncryptedPackage EncryptedPackage::fromStreams(std::string encryptionInfo, std::string encryptedPackage,
                                               const ReadLimits& limits, std::string name)
{
    // The path stays empty, which makes decrypt use the held m_stream instead of reading a file.
    // The stream's size is checked before it is taken.
    EncryptedPackage package;
    package.m_name = std::move(name);
    package.m_maxStreamSize = maxStreamSize(limits);
    package.m_parameters = std::make_unique<Parameters>(readInfo(encryptionInfo, limits, package.m_name));
    if (encryptedPackage.size() > package.m_maxStreamSize)
        refuse(package.m_name, "its EncryptedPackage stream is larger than this program reads");
    package.m_parameters->declaredSize = checkStream(encryptedPackage, limits, package.m_name);
    package.m_stream = std::move(encryptedPackage);
    return package;
}

EncryptedPackage::Scheme EncryptedPackage::scheme() const
{
    // Needs a package made by open or fromStreams, since only they set m_parameters.
    return m_parameters->scheme;
}

std::optional<std::string> EncryptedPackage::decrypt(std::string_view password) const
{
    const Parameters& p = *m_parameters;
    // A wrong password gives nullopt here, before any package bytes are read. Damaged or changed
    // data throws instead.
    std::optional<std::string> key = p.scheme == Scheme::Agile ? agileKey(p, password) : standardKey(p, password);
    if (!key)
        return std::nullopt;
    Wiped wipeKey(*key);

    std::string data;
    if (m_path.empty()) {
        // Copied because decryption works in place and this method is const, so the held stream
        // stays encrypted for later calls.
        data = m_stream;
    } else {
        std::optional<std::string> stream = CompoundFile::readStream(m_path, "EncryptedPackage", m_maxStreamSize);
        if (!stream)
            throw AutomationError(std::string(damagedPrefix) + ": it has no EncryptedPackage stream", m_name);
        data = std::move(*stream);
    }
    // The file may have been changed since it was opened.
    if (data.size() < sizeFieldBytes || readLe64(data, 0) != p.declaredSize
        || data.size() - sizeFieldBytes < roundedUp(p.declaredSize))
        throw AutomationError(std::string(damagedPrefix) + ": its EncryptedPackage stream changed while it was read",
                              m_name);

    const Aes aes(*key, false);
    const std::uint64_t encrypted = roundedUp(p.declaredSize);
    if (p.scheme == Scheme::Standard) {
        // Standard packages are decrypted as one ECB run over every whole block after the size
        // field.
        aes.ecbDecrypt(bytes(data) + sizeFieldBytes, encrypted);
    } else {
        if (p.integrity) {
            std::string hmacKey = decryptValue(aes, blockIv(*p.hash, p.salt, view(hmacKeyBlock)), p.encryptedHmacKey,
                                               p.hash->digest_size);
            Wiped wipeHmacKey(hmacKey);
            const std::string expected = decryptValue(aes, blockIv(*p.hash, p.salt, view(hmacValueBlock)),
                                                      p.encryptedHmacValue, p.hash->digest_size);
            // The HMAC covers the whole encrypted stream, including its 8-byte size field and
            // anything after the last block, and is checked before anything is decrypted.
            const std::string actual = hmac(*p.hash, hmacKey, data);
            if (!memeql_sec(expected.data(), actual.data(), actual.size()))
                throw AutomationError(std::string(integrityFailed), m_name);
        }
        std::uint8_t* segment = bytes(data) + sizeFieldBytes;
        // Segment n is up to 4096 bytes, decrypted with CBC under the IV from the salt and n as
        // four little-endian bytes. Example: a declared size of 10000 gives segments of 4096, 4096
        // and 1808 bytes.
        for (std::uint64_t done = 0, index = 0; done < encrypted; done += segmentSize, ++index) {
            const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(segmentSize, encrypted - done));
            aes.cbcDecrypt(blockIv(*p.hash, p.salt, le32(static_cast<std::uint32_t>(index))), segment + done, size);
        }
    }
    // Drops the size field, then the padding and any bytes beyond the declared size, leaving
    // exactly the package.
    data.erase(0, sizeFieldBytes);
    data.resize(static_cast<std::size_t>(p.declaredSize));
    return data;
}

namespace {

// Random bytes from the system's secure source.
std::string randomBytes(std::size_t size)
{
    std::random_device source;
    std::string out(size, '\0');
    // Each draw supplies four bytes. The last draw contributes only as many bytes as remain.
    for (std::size_t i = 0; i < size; i += 4) {
        const std::uint32_t value = source();
        for (std::size_t b = 0; b < 4 && i + b < size; ++b)
            out[i + b] = static_cast<char>((value >> (8 * b)) & 0xff);
    }
    return out;
}

// A length-prefixed UTF-16LE string padded to four bytes; `ascii` only.
std::string prefixedUtf16(std::string_view ascii)
{
    // Example: "ab" gives the length 4, then 61 00 62 00. "abc" gives the length 6, six bytes of
    // text and two zero bytes of padding.
    std::string out = le32(static_cast<std::uint32_t>(ascii.size() * 2));
    for (const char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    out.resize((out.size() + 3) / 4 * 4, '\0');
    return out;
}

// Version 1.0 for reading, updating and writing.
std::string versions()
{
    std::string out;
    for (int i = 0; i < 3; ++i)
        out += le32(1);
    return out;
}

// The storage that tells a reader the package is held encrypted by the strong
// encryption transform, as PowerPoint writes it beside the two streams.
std::vector<CompoundStream> dataSpaces()
{
    const std::string prefix = "\x06" "DataSpaces/";
    std::vector<CompoundStream> streams;
    streams.push_back({prefix + "Version", prefixedUtf16("Microsoft.Container.DataSpaces") + versions()});

    std::string entry = le32(1) + le32(0) + prefixedUtf16("EncryptedPackage") + prefixedUtf16("StrongEncryptionDataSpace");
    // The entry's size field counts its own four bytes, hence the extra 4.
    entry = le32(static_cast<std::uint32_t>(entry.size() + 4)) + entry;
    streams.push_back({prefix + "DataSpaceMap", le32(8) + le32(1) + entry});

    streams.push_back({prefix + "DataSpaceInfo/StrongEncryptionDataSpace",
                       le32(8) + le32(1) + prefixedUtf16("StrongEncryptionTransform")});

    const std::string id = prefixedUtf16("{FF9A3F03-56EF-4613-BDD5-5A41C1D07246}");
    // The length field counts itself, the following 32-bit field and the id.
    std::string primary = le32(static_cast<std::uint32_t>(4 + 4 + id.size())) + le32(1) + id
        + prefixedUtf16("Microsoft.Container.EncryptionTransform") + versions();
    primary += le32(0) + le32(0) + le32(0) + le32(4); // no name, block size and mode of the cipher; reserved
    streams.push_back({prefix + "TransformInfo/StrongEncryptionTransform/\x06Primary", primary});
    return streams;
}

std::string encryptValue(const Aes& aes, std::string_view iv, std::string value)
{
    // Zero-pads to whole blocks before CBC encryption, so a 20-byte value becomes 32 bytes.
    value.resize((value.size() + aesBlock - 1) / aesBlock * aesBlock, '\0');
    aes.cbcEncrypt(iv, bytes(value), value.size());
    return value;
}

} // namespace

std::string EncryptPackage(std::string_view package, std::string_view password)
{
    const nettle_hash& kind = nettle_sha512;
    constexpr std::size_t keyBytes = 32;
    constexpr std::size_t saltSize = 16;

    // A fresh random package key and fresh salts are drawn on every call, so the output differs
    // each time even for the same package and password.
    std::string packageKey = randomBytes(keyBytes);
    Wiped wipePackageKey(packageKey);
    const std::string packageSalt = randomBytes(saltSize);
    const Aes packageAes(packageKey, true);

    // The package: its size, then its bytes encrypted segment by segment, the
    // last one filled up to whole blocks.
    std::string stream = le64(package.size());
    stream.reserve(sizeFieldBytes + roundedUp(package.size()));
    stream.append(package);
    // The package follows its size field and is zero-filled to whole blocks, then encrypted in
    // place segment by segment, the way decrypt undoes it.
    stream.resize(sizeFieldBytes + roundedUp(package.size()), '\0');
    const std::uint64_t encrypted = stream.size() - sizeFieldBytes;
    for (std::uint64_t done = 0, index = 0; done < encrypted; done += segmentSize, ++index) {
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(segmentSize, encrypted - done));
        packageAes.cbcEncrypt(blockIv(kind, packageSalt, le32(static_cast<std::uint32_t>(index))),
                              bytes(stream) + sizeFieldBytes + done, size);
    }

    std::string hmacKey = randomBytes(kind.digest_size);
    Wiped wipeHmacKey(hmacKey);
    const std::string encryptedHmacKey = encryptValue(packageAes, blockIv(kind, packageSalt, view(hmacKeyBlock)), hmacKey);
    // Taken over the finished encrypted stream, size field included, which is what decrypt checks.
    const std::string encryptedHmacValue =
        encryptValue(packageAes, blockIv(kind, packageSalt, view(hmacValueBlock)), hmac(kind, hmacKey, stream));

    // The password's key encryptor: a random verifier and its hash, and the
    // package's key, each encrypted with a key made from the password.
    const std::string passwordSalt = randomBytes(saltSize);
    std::string spun = spunHash(kind, passwordSalt, password, writtenSpinCount);
    Wiped wipeSpun(spun);
    // The 16-byte password salt is used directly as the IV, which equals what agileKey gets by
    // fitting it to 16 bytes.
    auto encryptWithPassword = [&](const std::array<unsigned char, 8>& block, std::string value) {
        std::string key = fitted(Hash(kind).add(spun).add(block).digest(), keyBytes, 0x36);
        Wiped wipeKey(key);
        return encryptValue(Aes(key, true), passwordSalt, std::move(value));
    };
    std::string verifier = randomBytes(saltSize);
    Wiped wipeVerifier(verifier);
    const std::string encryptedVerifier = encryptWithPassword(verifierInputBlock, verifier);
    // The 16-byte verifier, the 64-byte hash and the 32-byte key are already whole blocks, so
    // encryptValue adds no padding.
    const std::string encryptedVerifierHash = encryptWithPassword(verifierHashBlock, Hash(kind).add(verifier).digest());
    const std::string encryptedKey = encryptWithPassword(keyValueBlock, packageKey);

    // Shared by keyData and encryptedKey. It ends inside an open saltValue attribute, which each
    // use closes after appending its base64 salt.
    const std::string cipher = R"( saltSize="16" blockSize="16" keyBits="256" hashSize="64" cipherAlgorithm="AES")"
                               R"( cipherChaining="ChainingModeCBC" hashAlgorithm="SHA512" saltValue=")";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                      "<encryption xmlns=\"" + std::string(encryptionNs) + "\" xmlns:p=\"" + std::string(passwordNs)
        + "\" xmlns:c=\"http://schemas.microsoft.com/office/2006/keyEncryptor/certificate\">"
          "<keyData" + cipher + base64Encode(packageSalt) + "\"/>"
          "<dataIntegrity encryptedHmacKey=\"" + base64Encode(encryptedHmacKey) + "\" encryptedHmacValue=\""
        + base64Encode(encryptedHmacValue) + "\"/>"
          "<keyEncryptors><keyEncryptor uri=\"" + std::string(passwordNs) + "\">"
          "<p:encryptedKey spinCount=\"" + std::to_string(writtenSpinCount) + "\"" + cipher
        + base64Encode(passwordSalt) + "\" encryptedVerifierHashInput=\"" + base64Encode(encryptedVerifier)
        + "\" encryptedVerifierHashValue=\"" + base64Encode(encryptedVerifierHash) + "\" encryptedKeyValue=\""
        + base64Encode(encryptedKey) + "\"/></keyEncryptor></keyEncryptors></encryption>";
    // Version 4.4, flags 0x40, the description.
    std::string info = std::string("\x04\x00\x04\x00\x40\x00\x00\x00", 8) + xml;

    std::vector<CompoundStream> streams = dataSpaces();
    streams.push_back({"EncryptionInfo", std::move(info)});
    streams.push_back({"EncryptedPackage", std::move(stream)});
    // The data-space streams come first, followed by EncryptionInfo and EncryptedPackage.
    return WriteCompoundFile(streams);
}

void WipeSecret(std::string& secret)
{
    // Grows the string to its capacity first, so bytes past the current size left over from longer
    // contents are zeroed too. The string ends empty with its buffer kept.
    secret.resize(secret.capacity());
    wipeBytes(secret.data(), secret.size());
    secret.clear();
}

} // namespace tavisk
