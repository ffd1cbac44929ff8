/*
 * Tests reading and writing password-encrypted presentations held in compound files.
 * EncryptedPackage::open and fromStreams parse the EncryptionInfo and EncryptedPackage streams and
 * report the scheme. decrypt then returns the plain package bytes, or no value when the password
 * is wrong. EncryptPackage builds a whole compound file, which the round-trip tests write to disk
 * and read back. Most refusals are tested by editing one stream in memory and matching a fragment
 * of the AutomationError text, which errorOf captures.
 */
#include "PackageFixtures.h"

#include "merge/automation/AutomationError.h"
#include "merge/package/CompoundFile.h"
#include "merge/package/EncryptedPackage.h"
#include "merge/package/ZipArchive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tavisk {
namespace {

using fixtures::TempFolder;
using ::testing::HasSubstr;

// These are fragments of the refusal messages. Each full message is prefixed with the file name
// and a colon, as the last check of the parameter test shows.
constexpr const char* cannotRead = "the presentation is encrypted in a way this program cannot read: ";
constexpr const char* damaged = "the presentation's encrypted data is damaged";
constexpr const char* integrityFailed = "the presentation's encrypted data is damaged (its integrity check failed)";

std::filesystem::path encryptedFile(const std::string& name)
{
    return std::filesystem::path(TAVISK_TEST_DATA_DIR) / "encrypted" / name;
}

std::string stream(const std::filesystem::path& path, std::string_view name)
{
    // Reads one named stream with the largest possible size limit. value() throws if the stream is
    // missing.
    return CompoundFile::readStream(path, name, ~std::uint64_t(0)).value();
}

// Bytes that look like nothing in particular, the same on every run.
std::string pattern(std::size_t size)
{
    std::string out(size, '\0');
    // A 32-bit xorshift generator with a fixed seed. Each byte takes the low 8 bits of the next
    // state, so a given size always yields the same bytes.
    std::uint32_t x = 2463534242u;
    for (char& c : out) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x & 0xff);
    }
    return out;
}

std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
        return "no error";
    } catch (const AutomationError& e) {
        return e.what();
    }
}

// Describes one encrypted fixture: its expected scheme, the password that opens it, and near
// misses that must not, such as a change of case, a trailing space or the empty string.
struct FixtureCase {
    const char* file;
    EncryptedPackage::Scheme scheme;
    const char* password;
    std::vector<const char*> wrong;
};

TEST(EncryptedPackageTest, DecksOfAnotherWriterOpenWithTheirPasswordOnly)
{
    using Scheme = EncryptedPackage::Scheme;
    // Held in a std::string that lives for the whole test, because the cases keep only its c_str()
    // pointer.
    const std::string nonAscii = "P\xc3\xa4ssw\xc3\xb6rd-\xc3\x86\xc3\x98\xc3\x85-\xe5\xaf\x86\xe7\xa0\x81";
    const std::vector<FixtureCase> cases = {
        {"agile-sha512-aes256.pptx", Scheme::Agile, "Tavisk-2026", {"tavisk-2026", "Tavisk-2026 ", ""}},
        {"agile-sha384-aes256.pptx", Scheme::Agile, "Tavisk-2026", {"Tavisk-2025"}},
        {"agile-sha1-aes128-non-ascii.pptx", Scheme::Agile, nonAscii.c_str(),
         {"Passwort-\xc3\x86\xc3\x98\xc3\x85-\xe5\xaf\x86\xe7\xa0\x81", "P\xe4ssw\xf6rd"}},
        {"agile-sha256-aes128-space.pptx", Scheme::Agile, " ", {"", "  ", "\t"}},
        {"standard-aes128.pptx", Scheme::Standard, "Tavisk-2026", {"tavisk-2026", ""}},
        {"standard-aes192-space.pptx", Scheme::Standard, " ", {"", "  "}},
        {"standard-aes256-non-ascii.pptx", Scheme::Standard, nonAscii.c_str(), {"Tavisk-2026"}},
    };
    const std::string deck = fixtures::fileBytes(fixtures::deckFile("pandoc-toc-slide-links.pptx"));
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        const EncryptedPackage package = EncryptedPackage::open(encryptedFile(c.file), ReadLimits{});
        EXPECT_EQ(package.scheme(), c.scheme);
        // Each wrong password must give an empty optional, not an exception.
        for (const char* wrong : c.wrong)
            EXPECT_FALSE(package.decrypt(wrong).has_value()) << wrong;
        std::optional<std::string> bytes = package.decrypt(c.password);
        ASSERT_TRUE(bytes.has_value());
        // The decrypted bytes must equal the unencrypted deck byte for byte. They are then opened
        // as a ZIP archive to show they form a usable package.
        EXPECT_EQ(*bytes, deck);
        const auto archive = ZipArchive::open(SourceFile::inMemory(std::move(*bytes), c.file), ReadLimits{});
        EXPECT_NE(archive->find("ppt/presentation.xml"), nullptr);
    }
}

TEST(EncryptedPackageTest, AnotherWritersAgileDeckTakesNoWrongPassword)
{
    // A deck from another writer, kept with the bad fixtures. Only refusals are checked: the
    // empty, single-space and plain wrong passwords must each give no value.
    const EncryptedPackage package = EncryptedPackage::open(fixtures::deckFile("bad/encrypted-agile.pptx"), ReadLimits{});
    EXPECT_EQ(package.scheme(), EncryptedPackage::Scheme::Agile);
    for (const char* wrong : {"", " ", "wrong"})
        EXPECT_FALSE(package.decrypt(wrong).has_value());
}

TEST(EncryptedPackageTest, WhatItEncryptsDecryptsWithThePasswordOnly)
{
    struct Case {
        std::string password;
        std::size_t size; // around the 16-byte blocks and 4096-byte segments
    };
    // The sizes cover empty input, input shorter than one block, exactly one segment, one byte
    // into a second segment, and a last segment one byte short of a whole block. The passwords
    // include a four-byte UTF-8 character and a single space.
    const std::vector<Case> cases = {
        {"Tavisk-2026", 0},
        {"P\xc3\xa4ssw\xc3\xb6rd \xf0\x9f\x94\x91", 1},
        {" ", 4096},
        {"x", 4097},
        {"Tavisk-2026", 3 * 4096 + 15},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password + " " + std::to_string(c.size));
        const std::string plain = pattern(c.size);
        const auto path = folder / "out.pptx";
        // EncryptPackage returns the whole compound file. It is written to disk so that the stream
        // reader and open follow the same path as for a real file.
        fixtures::rewriteFile(path, EncryptPackage(plain, c.password));

        const std::string info = stream(path, "EncryptionInfo");
        // The first four bytes hold the version. As the unknown-version case below shows, byte 0
        // is the major number and byte 2 the minor, so this is version 4.4, which open then
        // reports as the agile scheme.
        EXPECT_EQ(info.substr(0, 4), std::string("\x04\x00\x04\x00", 4));
        // These are the writer's fixed choices: 100000 spins, a 256-bit key, SHA-512 and an
        // integrity element.
        for (const char* expected : {"spinCount=\"100000\"", "keyBits=\"256\"", "hashAlgorithm=\"SHA512\"",
                                     "<dataIntegrity encryptedHmacKey="})
            EXPECT_THAT(info, HasSubstr(expected));
        // The data-space streams, whose names as written begin with the 0x06 character. Each must
        // exist and be readable within 4096 bytes.
        for (const char* expected : {"\x06" "DataSpaces/Version", "\x06" "DataSpaces/DataSpaceMap",
                                     "\x06" "DataSpaces/DataSpaceInfo/StrongEncryptionDataSpace",
                                     "\x06" "DataSpaces/TransformInfo/StrongEncryptionTransform/\x06Primary"})
            EXPECT_TRUE(CompoundFile::readStream(path, expected, 4096).has_value()) << expected;

        const EncryptedPackage package = EncryptedPackage::open(path, ReadLimits{});
        EXPECT_EQ(package.scheme(), EncryptedPackage::Scheme::Agile);
        // The password with one character appended must be refused, and the exact password must
        // give back the plain bytes.
        EXPECT_FALSE(package.decrypt(c.password + "x").has_value());
        EXPECT_EQ(package.decrypt(c.password), plain);
    }
}

TEST(EncryptedPackageTest, SaltsAndKeysDifferFromOneEncryptionToTheNext)
{
    const std::string plain = pattern(100);
    TempFolder folder;
    fixtures::rewriteFile(folder / "a.pptx", EncryptPackage(plain, "same"));
    fixtures::rewriteFile(folder / "b.pptx", EncryptPackage(plain, "same"));
    // Two encryptions of the same bytes with the same password must differ in both streams. That
    // only holds if salts and keys are drawn anew each time.
    EXPECT_NE(stream(folder / "a.pptx", "EncryptedPackage"), stream(folder / "b.pptx", "EncryptedPackage"));
    EXPECT_NE(stream(folder / "a.pptx", "EncryptionInfo"), stream(folder / "b.pptx", "EncryptionInfo"));
}

TEST(EncryptedPackageTest, ChangedEncryptedBytesFailTheIntegrityCheck)
{
    // Three full 4096-byte segments plus 100 bytes, so the package spans four segments and the
    // last one needs padding.
    const std::string plain = pattern(3 * 4096 + 100);
    TempFolder folder;
    fixtures::rewriteFile(folder / "out.pptx", EncryptPackage(plain, "pw"));
    const std::string info = stream(folder / "out.pptx", "EncryptionInfo");
    const std::string original = stream(folder / "out.pptx", "EncryptedPackage");
    // a byte of the first segment, of the third, the last byte of the padding
    for (const std::size_t at : {std::size_t(8), std::size_t(8 + 2 * 4096 + 7), original.size() - 1}) {
        SCOPED_TRACE(at);
        // The EncryptedPackage stream starts with 8 bytes of plain size, so offset 8 is the first
        // encrypted byte. 8 + 2*4096 + 7 falls in the third segment. The final 100-byte segment is
        // rounded up to 112 bytes, so the last byte of the stream is padding.
        std::string changed = original;
        // Flips the lowest bit of the chosen byte.
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        const EncryptedPackage package = EncryptedPackage::fromStreams(info, changed, ReadLimits{}, "out.pptx");
        // A wrong password still gives no value rather than the integrity error, so the password
        // is checked before the HMAC.
        EXPECT_FALSE(package.decrypt("wrong").has_value());
        // With the right password, the changed bytes raise the integrity error, prefixed with the
        // name passed to fromStreams.
        EXPECT_EQ(errorOf([&] { (void)package.decrypt("pw"); }), std::string("out.pptx: ") + integrityFailed);
    }
    // The unchanged streams still decrypt, which shows the failures above come from the single
    // flipped bit.
    EXPECT_EQ(EncryptedPackage::fromStreams(info, original, ReadLimits{}, "out.pptx").decrypt("pw"), plain);
}

TEST(EncryptedPackageTest, WithoutIntegrityValuesTheRightPasswordStillOpensTheDeck)
{
    std::string info = stream(encryptedFile("agile-sha512-aes256.pptx"), "EncryptionInfo");
    const std::string package = stream(encryptedFile("agile-sha512-aes256.pptx"), "EncryptedPackage");
    const std::size_t start = info.find("<dataIntegrity");
    // Erases the whole dataIntegrity element, from its opening "<" through the "/>" that closes
    // it. The + 2 brings that terminator into the erased span.
    info.erase(start, info.find("/>", start) + 2 - start);
    const EncryptedPackage encrypted = EncryptedPackage::fromStreams(info, package, ReadLimits{}, "deck.pptx");
    // Without HMAC values, the password check alone decides: a wrong password is still refused and
    // the right one opens the deck.
    EXPECT_FALSE(encrypted.decrypt("wrong").has_value());
    EXPECT_EQ(encrypted.decrypt("Tavisk-2026"), fixtures::fileBytes(fixtures::deckFile("pandoc-toc-slide-links.pptx")));
}

// One change to a stream and the words the refusal must hold.
struct Crafted {
    const char* what;
    // Receives both streams by reference and edits one of them in place. Cases that change only
    // one stream ignore the other.
    std::function<void(std::string& info, std::string& package)> change;
    std::string expected;
};

void replace(std::string& text, const std::string& from, const std::string& to)
{
    // Only the first occurrence is replaced. ASSERT_NE inside a void helper returns from the
    // helper alone, so a missing text is reported but the case still goes on with unchanged
    // streams.
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

void setLe32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    fixtures::put32(bytes, at, value);
}

TEST(EncryptedPackageTest, ParametersOutOfBoundsOrUnknownAreRefused)
{
    // The encryptedKey of the password comes after keyData: its attributes are
    // found by searching from "<p:encryptedKey".
    auto inKey = [](const std::string& from, const std::string& to) {
        return [from, to](std::string& info, std::string&) {
            const std::size_t start = info.find("<p:encryptedKey");
            std::string tail = info.substr(start);
            replace(tail, from, to);
            info = info.substr(0, start) + tail;
        };
    };
    auto inInfo = [](const std::string& from, const std::string& to) {
        // inInfo changes the first match in the whole stream. For attributes that both elements
        // carry, that is the one in keyData, which comes first.
        return [from, to](std::string& info, std::string&) { replace(info, from, to); };
    };
    // The byte edits below act on the version at the start of the stream. Setting byte 0 to 9
    // reads as version 9.4, setting byte 2 to 3 gives the extensible form, and 1.1 is RC4. Cutting
    // the stream to 6 bytes leaves it truncated, while 8 bytes keeps the fixed start but no XML.
    const std::string agileInfo = stream(encryptedFile("agile-sha512-aes256.pptx"), "EncryptionInfo");
    // The EncryptedPackage stream begins with its plain size in 8 bytes. The cases either write a
    // size larger than the stream holds, set the upper four bytes to 1 so the size becomes 2^32 +
    // 31097 = 4294998393 bytes, or cut the stream to 7 bytes so no size fits.
    const std::string agilePackage = stream(encryptedFile("agile-sha512-aes256.pptx"), "EncryptedPackage");
    // A spin count of 10000001 is one over the 10000000 limit shown at the end of this test, while
    // 99999999999 does not fit 32 bits and so fails to parse. Prepending "AAAA" adds 3 decoded
    // bytes, turning a 16-byte verifier into 19 bytes, which is not a whole number of 16-byte
    // blocks. Twenty-two A's and "==" decode to 16 bytes, and the old HMAC value is left in an
    // attribute named x.
    const std::vector<Crafted> agile = {
        {"spin count", inKey("spinCount=\"100000\"", "spinCount=\"10000001\""), "a spin count of 10000001"},
        {"spin count beyond 32 bits", inKey("spinCount=\"100000\"", "spinCount=\"99999999999\""), "no valid spinCount"},
        {"negative spin count", inKey("spinCount=\"100000\"", "spinCount=\"-1\""), "no valid spinCount"},
        {"key bits", inKey("keyBits=\"256\"", "keyBits=\"4096\""), "an AES key of 4096 bits"},
        {"package key bits", inInfo("keyBits=\"256\"", "keyBits=\"64\""), "an AES key of 64 bits"},
        {"salt size", inInfo("saltSize=\"16\"", "saltSize=\"100000\""), "a salt of 100000 bytes"},
        {"salt of another size", inKey("saltSize=\"16\"", "saltSize=\"17\""), "not the one declared"},
        {"block size", inKey("blockSize=\"16\"", "blockSize=\"4096\""), "an AES block of 4096 bytes"},
        {"hash size", inInfo("hashSize=\"64\"", "hashSize=\"4000000\""), "a hash size of 4000000 bytes"},
        {"hash", inKey("hashAlgorithm=\"SHA512\"", "hashAlgorithm=\"WHIRLPOOL\""), "the hash algorithm WHIRLPOOL"},
        {"cipher", inInfo("cipherAlgorithm=\"AES\"", "cipherAlgorithm=\"RC2\""), "the cipher RC2"},
        {"chaining", inKey("ChainingModeCBC", "ChainingModeCFB"), "the chaining mode ChainingModeCFB"},
        {"no password key", inKey("<p:encryptedKey", "<p:otherKey"), "not encrypted with a password"},
        {"verifier not in blocks", inKey("encryptedVerifierHashInput=\"", "encryptedVerifierHashInput=\"AAAA"),
         "an encrypted verifier of 19 bytes"},
        {"bad base64", inKey("encryptedKeyValue=\"", "encryptedKeyValue=\"*"), "no valid encryptedKeyValue"},
        {"short HMAC value", inInfo("encryptedHmacValue=\"", "encryptedHmacValue=\"AAAAAAAAAAAAAAAAAAAAAA==\" x=\""),
         "an encrypted HMAC value of 16 bytes"},
        {"truncated XML", [](std::string& info, std::string&) { info.resize(info.size() / 2); }, "not well-formed XML"},
        {"no XML", [](std::string& info, std::string&) { info.resize(8); }, "not well-formed XML"},
        {"truncated version", [](std::string& info, std::string&) { info.resize(6); }, "EncryptionInfo stream is truncated"},
        {"extensible", [](std::string& info, std::string&) { info[2] = 3; }, "extensible encryption"},
        {"RC4", [](std::string& info, std::string&) { info[0] = 1, info[2] = 1; }, "RC4 encryption"},
        {"unknown version", [](std::string& info, std::string&) { info[0] = 9; }, "encryption version 9.4"},
        {"size beyond the stream", [](std::string&, std::string& package) { setLe32(package, 0, 40000); },
         std::string(damaged) + ": its EncryptedPackage stream holds"},
        {"size beyond 4 GB", [](std::string&, std::string& package) { setLe32(package, 4, 1); },
         "its package of 4294998393 bytes is larger than"},
        {"no size", [](std::string&, std::string& package) { package.resize(7); },
         std::string(damaged) + ": its EncryptedPackage stream is truncated"},
    };
    // Each case starts from fresh copies of the fixture streams, so only one change is tested at a
    // time.
    for (const Crafted& c : agile) {
        SCOPED_TRACE(c.what);
        std::string info = agileInfo;
        std::string package = agilePackage;
        c.change(info, package);
        EXPECT_THAT(errorOf([&] { EncryptedPackage::fromStreams(info, package, ReadLimits{}, "deck.pptx"); }),
                    HasSubstr(c.expected));
    }

    const std::string standardInfo = stream(encryptedFile("standard-aes128.pptx"), "EncryptionInfo");
    const std::string standardPackage = stream(encryptedFile("standard-aes128.pptx"), "EncryptedPackage");
    const std::size_t header = 12; // the header's flags, then its size extra, cipher, hash and key bits
    // Offset 8 holds the size of the header, and the verifier block follows the header.
    const std::size_t verifier = header + fixtures::get32(standardInfo, 8);
    // Inside the header, the flags sit at header, the cipher identifier at header + 8, the hash
    // identifier at + 12 and the key bits at + 16. The verifier starts with the salt size, and its
    // hash size sits 36 bytes in, after a 4-byte salt size, a 16-byte salt and a 16-byte encrypted
    // verifier. A 256-bit key is valid for AES but contradicts the cipher identifier of this
    // 128-bit fixture.
    const std::vector<Crafted> standard = {
        {"RC4", [&](std::string& info, std::string&) { setLe32(info, header + 8, 0x6801); }, "RC4 encryption"},
        {"external", [&](std::string& info, std::string&) { setLe32(info, header, 0x34); }, "extensible encryption"},
        {"no AES flag", [&](std::string& info, std::string&) { setLe32(info, header, 0x04); }, "standard encryption without AES"},
        {"DES", [&](std::string& info, std::string&) { setLe32(info, header + 8, 0x6601); }, "the cipher with identifier 0x6601"},
        {"key bits", [&](std::string& info, std::string&) { setLe32(info, header + 16, 512); }, "an AES key of 512 bits"},
        {"key bits of another cipher", [&](std::string& info, std::string&) { setLe32(info, header + 16, 256); },
         "an AES key of 256 bits"},
        {"MD5", [&](std::string& info, std::string&) { setLe32(info, header + 12, 0x8003); }, "other than SHA-1"},
        {"header size", [&](std::string& info, std::string&) { setLe32(info, 8, 0x7fffffff); }, "declares a header of"},
        {"salt size", [&](std::string& info, std::string&) { setLe32(info, verifier, 1u << 30); }, "a salt of 1073741824 bytes"},
        {"verifier hash size", [&](std::string& info, std::string&) { setLe32(info, verifier + 36, 64); },
         "a verifier hash of 64 bytes"},
        {"truncated header", [](std::string& info, std::string&) { info.resize(20); }, "is truncated"},
        {"truncated verifier", [&](std::string& info, std::string&) { info.resize(verifier + 30); }, "is truncated"},
        {"size beyond the stream", [](std::string&, std::string& package) { setLe32(package, 0, 31097 + 16); },
         std::string(damaged) + ": its EncryptedPackage stream holds"},
    };
    // 31097 + 16 is one block more than the deck, so the declared size goes past what the
    // fixture's stream holds.
    for (const Crafted& c : standard) {
        SCOPED_TRACE(c.what);
        std::string info = standardInfo;
        std::string package = standardPackage;
        c.change(info, package);
        EXPECT_THAT(errorOf([&] { EncryptedPackage::fromStreams(info, package, ReadLimits{}, "deck.pptx"); }),
                    HasSubstr(c.expected));
    }

    // Every refusal of a scheme or parameter names the file and says why.
    std::string info = agileInfo;
    // inKey's edit ignores its second argument, so info is passed for both. 4000000000 still fits
    // 32 bits, so it reaches the limit check instead of the parse error.
    inKey("spinCount=\"100000\"", "spinCount=\"4000000000\"")(info, info);
    EXPECT_EQ(errorOf([&] { EncryptedPackage::fromStreams(info, agilePackage, ReadLimits{}, "deck.pptx"); }),
              std::string("deck.pptx: ") + cannotRead + "a spin count of 4000000000, more than 10000000");
}

TEST(EncryptedPackageTest, APackageBeyondTheEntryLimitIsRefused)
{
    // A limit exactly at the deck size is accepted and one byte less is refused, for both schemes.
    // The limit is reset at the end of each pass so the second file also starts from 31096.
    ReadLimits limits;
    limits.maxEntrySize = 31096; // the deck in the encrypted fixtures has 31097 bytes
    for (const char* file : {"agile-sha512-aes256.pptx", "standard-aes128.pptx"}) {
        SCOPED_TRACE(file);
        EXPECT_THAT(errorOf([&] { EncryptedPackage::open(encryptedFile(file), limits); }),
                    HasSubstr("its package of 31097 bytes is larger than the 31096 bytes this program reads"));
        limits.maxEntrySize = 31097;
        EXPECT_NO_THROW(EncryptedPackage::open(encryptedFile(file), limits));
        limits.maxEntrySize = 31096;
    }
}

TEST(EncryptedPackageTest, AFileWithoutBothStreamsIsRefused)
{
    TempFolder folder;
    const std::string info = stream(encryptedFile("agile-sha512-aes256.pptx"), "EncryptionInfo");
    const std::string package = stream(encryptedFile("agile-sha512-aes256.pptx"), "EncryptedPackage");
    // Each file is a compound file that holds only one of the two streams.
    fixtures::rewriteFile(folder / "no-info.pptx", WriteCompoundFile({{"EncryptedPackage", package}}));
    fixtures::rewriteFile(folder / "no-package.pptx", WriteCompoundFile({{"EncryptionInfo", info}}));
    EXPECT_THAT(errorOf([&] { EncryptedPackage::open(folder / "no-info.pptx", ReadLimits{}); }),
                HasSubstr("it has no EncryptionInfo stream"));
    EXPECT_THAT(errorOf([&] { EncryptedPackage::open(folder / "no-package.pptx", ReadLimits{}); }),
                HasSubstr("it has no EncryptedPackage stream"));
}

TEST(EncryptedPackageTest, WipeSecretOverwritesTheBytesAndEmptiesTheString)
{
    std::string secret(100, 'k');
    // The pointer is taken before wiping so the old bytes can be read afterwards. The ASSERT
    // confirms the string still owns that same buffer.
    const char* buffer = secret.data();
    WipeSecret(secret);
    EXPECT_TRUE(secret.empty());
    ASSERT_EQ(secret.data(), buffer); // the same memory, still the string's
    EXPECT_TRUE(std::all_of(buffer, buffer + 100, [](char c) { return c == '\0'; }));
}

} // namespace
} // namespace tavisk
