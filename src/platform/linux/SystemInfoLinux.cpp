/*
 * Gathers the Linux system facts: a display name from os-release, the kernel release and machine
 * from uname, whether the system is 64-bit, the build version text, the executable path, and a
 * Windows language id from the locale environment. Helpers that work on text alone (os-release
 * parsing, formatting, the machine test and the locale lookup) are kept apart from the calls that
 * read files, uname and the environment and feed them. A locale name is split into language,
 * territory and modifier and looked up in a fixed table, with fallbacks going from most to least
 * specific.
 */
#include "platform/linux/SystemInfoLinux.h"

#include "platform/SystemInfo.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef TAVISK_VERSION_TEXT
// This is used when the build passes no version, so BuildVersionText always has a value.
#define TAVISK_VERSION_TEXT "0.0.0.0"
#endif

namespace tavisk::platform {
namespace {

std::string_view Trim(std::string_view text)
{
    // Newlines are not listed because getline has already removed them, and '\r' covers files with
    // CRLF line ends.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// An os-release value follows shell quoting: double or single quotes, and a
// backslash that takes the next character as it is (not inside single quotes).
std::string UnquoteShellValue(std::string_view raw)
{
    std::string value;
    char quote = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        // Quotes open and close without being copied, so "Foo Bar" in double quotes gives Foo Bar,
        // and 'a'"b" gives ab.
        if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else if (quote != 0 && c == quote) {
            quote = 0;
        } else if (c == '\\' && quote != '\'' && i + 1 < raw.size()) {
            value += raw[++i];
        } else {
            value += c;
        }
    }
    return value;
}

std::string ToLower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string ToUpper(std::string_view text)
{
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// One locale mapping, in which an empty modifier marks the entry used when no modifier is asked
// for or matched.
struct LanguageEntry {
    std::string_view language;
    std::string_view territory;
    std::string_view modifier;
    std::uint16_t id;
};

// The first entry of each language is its main id, used when the territory is
// not in the table.
constexpr LanguageEntry kLanguages[] = {
    {"en", "US", "", 0x0409}, {"en", "GB", "", 0x0809}, {"en", "AU", "", 0x0C09},
    {"en", "CA", "", 0x1009}, {"en", "NZ", "", 0x1409}, {"en", "IE", "", 0x1809},
    {"en", "ZA", "", 0x1C09}, {"en", "PH", "", 0x3409}, {"en", "IN", "", 0x4009},
    {"en", "SG", "", 0x4809},
    {"de", "DE", "", 0x0407}, {"de", "CH", "", 0x0807}, {"de", "AT", "", 0x0C07},
    {"de", "LU", "", 0x1007}, {"de", "LI", "", 0x1407},
    {"fr", "FR", "", 0x040C}, {"fr", "BE", "", 0x080C}, {"fr", "CA", "", 0x0C0C},
    {"fr", "CH", "", 0x100C}, {"fr", "LU", "", 0x140C}, {"fr", "MC", "", 0x180C},
    {"es", "ES", "", 0x0C0A}, {"es", "MX", "", 0x080A}, {"es", "VE", "", 0x200A},
    {"es", "CO", "", 0x240A}, {"es", "PE", "", 0x280A}, {"es", "AR", "", 0x2C0A},
    {"es", "CL", "", 0x340A}, {"es", "US", "", 0x540A},
    {"it", "IT", "", 0x0410}, {"it", "CH", "", 0x0810},
    {"pt", "BR", "", 0x0416}, {"pt", "PT", "", 0x0816},
    {"nl", "NL", "", 0x0413}, {"nl", "BE", "", 0x0813},
    {"sv", "SE", "", 0x041D}, {"sv", "FI", "", 0x081D},
    {"da", "DK", "", 0x0406},
    {"nb", "NO", "", 0x0414}, {"no", "NO", "", 0x0414}, {"nn", "NO", "", 0x0814},
    {"fi", "FI", "", 0x040B},
    {"is", "IS", "", 0x040F},
    {"pl", "PL", "", 0x0415},
    {"cs", "CZ", "", 0x0405},
    {"sk", "SK", "", 0x041B},
    {"hu", "HU", "", 0x040E},
    {"ro", "RO", "", 0x0418},
    {"bg", "BG", "", 0x0402},
    {"hr", "HR", "", 0x041A},
    {"sl", "SI", "", 0x0424},
    {"sr", "RS", "", 0x281A}, {"sr", "RS", "latin", 0x241A},
    {"bs", "BA", "", 0x141A},
    {"mk", "MK", "", 0x042F},
    {"sq", "AL", "", 0x041C},
    {"ru", "RU", "", 0x0419},
    {"uk", "UA", "", 0x0422},
    {"be", "BY", "", 0x0423},
    {"et", "EE", "", 0x0425},
    {"lv", "LV", "", 0x0426},
    {"lt", "LT", "", 0x0427},
    {"el", "GR", "", 0x0408},
    {"tr", "TR", "", 0x041F},
    {"he", "IL", "", 0x040D},
    {"ar", "SA", "", 0x0401}, {"ar", "EG", "", 0x0C01}, {"ar", "AE", "", 0x3801},
    {"fa", "IR", "", 0x0429},
    {"ur", "PK", "", 0x0420},
    {"hi", "IN", "", 0x0439},
    {"bn", "IN", "", 0x0445},
    {"ta", "IN", "", 0x0449},
    {"th", "TH", "", 0x041E},
    {"vi", "VN", "", 0x042A},
    {"id", "ID", "", 0x0421},
    {"ms", "MY", "", 0x043E},
    {"zh", "CN", "", 0x0804}, {"zh", "TW", "", 0x0404}, {"zh", "HK", "", 0x0C04},
    {"zh", "SG", "", 0x1004},
    {"ja", "JP", "", 0x0411},
    {"ko", "KR", "", 0x0412},
    {"ca", "ES", "", 0x0403},
    {"eu", "ES", "", 0x042D},
    {"gl", "ES", "", 0x0456},
    {"cy", "GB", "", 0x0452},
    {"ga", "IE", "", 0x083C},
    {"af", "ZA", "", 0x0436},
    {"ka", "GE", "", 0x0437},
    {"hy", "AM", "", 0x042B},
    {"kk", "KZ", "", 0x043F},
};

} // namespace

std::string OsReleasePrettyName(std::string_view osReleaseText)
{
    // Each match assigns again, so a key repeated further down the text overrides the earlier
    // value.
    std::string prettyName;
    std::string name;
    std::istringstream lines{std::string(osReleaseText)};
    for (std::string line; std::getline(lines, line);) {
        const std::string_view entry = Trim(line);
        const std::size_t equals = entry.find('=');
        // Comments, blank lines and lines without '=' are skipped. The key is taken as it stands,
        // so a space before '=' keeps it from matching.
        if (entry.empty() || entry.front() == '#' || equals == std::string_view::npos)
            continue;
        const std::string_view key = entry.substr(0, equals);
        if (key == "PRETTY_NAME")
            prettyName = UnquoteShellValue(entry.substr(equals + 1));
        else if (key == "NAME")
            name = UnquoteShellValue(entry.substr(equals + 1));
    }
    // An empty PRETTY_NAME counts as absent, so the name falls back to NAME and then to "Linux".
    if (!prettyName.empty())
        return prettyName;
    if (!name.empty())
        return name;
    return "Linux";
}

std::string LinuxOsText(std::string_view name, std::string_view release, std::string_view machine)
{
    std::string text(name);
    // Example: ("Name", "6.1.0", "x86_64") gives "Name  6.1.0 [x86_64]", with two spaces after the
    // name.
    text += "  ";
    text += release;
    text += " [";
    text += machine;
    text += "]";
    return text;
}

bool IsMachine64Bit(std::string_view machine)
{
    // Any machine string containing "64" counts (x86_64, aarch64, ppc64le), and s390x and alpha
    // are named because they are 64-bit without it.
    return machine.find("64") != std::string_view::npos || machine == "s390x"
        || machine == "alpha";
}

std::uint16_t LanguageIdFromLocaleName(std::string_view localeName)
{
    // language[_territory][.codeset][@modifier]; a "-" between language and
    // territory is taken as well.
    std::string_view modifier;
    // Example: "sr_RS.UTF-8@latin" gives the modifier "latin"; cutting the codeset then leaves
    // "sr_RS", which is split into "sr" and "RS".
    if (const std::size_t at = localeName.find('@'); at != std::string_view::npos) {
        modifier = localeName.substr(at + 1);
        localeName = localeName.substr(0, at);
    }
    // find returns npos when there is no '.', and substr(0, npos) then keeps the whole name.
    localeName = localeName.substr(0, localeName.find('.'));
    std::string_view territory;
    if (const std::size_t sep = localeName.find_first_of("_-"); sep != std::string_view::npos) {
        territory = localeName.substr(sep + 1);
        localeName = localeName.substr(0, sep);
    }
    // Case is made to match the table, with language and modifier in lower case and territory in
    // upper case, so "EN_us" finds the en/US entry.
    const std::string language = ToLower(localeName);
    const std::string country = ToUpper(territory);
    const std::string variant = ToLower(modifier);
    // An empty language, as from "" or "_US", has no id. "C" goes on as the language "c" and finds
    // no entry.
    if (language.empty())
        return 0;

    const auto find = [](auto matches) -> const LanguageEntry* {
        const auto found = std::find_if(std::begin(kLanguages), std::end(kLanguages), matches);
        return found == std::end(kLanguages) ? nullptr : found;
    };
    const LanguageEntry* entry = nullptr;
    // The lookups go from most to least specific: language, territory and modifier; then language
    // and territory with no modifier; then language and modifier in any territory; then the first
    // entry of the language. For example, "de_XX" falls through to the first de entry, and "C"
    // finds nothing and gives 0.
    if (!variant.empty()) {
        entry = find([&](const LanguageEntry& e) {
            return e.language == language && e.territory == country && e.modifier == variant;
        });
    }
    if (entry == nullptr) {
        entry = find([&](const LanguageEntry& e) {
            return e.language == language && e.territory == country && e.modifier.empty();
        });
    }
    if (entry == nullptr && !variant.empty()) {
        entry = find([&](const LanguageEntry& e) {
            return e.language == language && e.modifier == variant;
        });
    }
    if (entry == nullptr)
        entry = find([&](const LanguageEntry& e) { return e.language == language; });
    return entry == nullptr ? 0 : entry->id;
}

std::uint16_t LanguageIdFromEnvironment(const GetEnvFn& getEnv)
{
    // LC_ALL overrides LC_MESSAGES, which overrides LANG, as in POSIX. A variable that is set but
    // empty is passed over, not taken as the answer.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getEnv(variable);
        if (value != nullptr && *value != '\0')
            return LanguageIdFromLocaleName(value);
    }
    return 0;
}

} // namespace tavisk::platform

namespace tavisk {

std::string OperatingSystemText()
{
    std::string name = "Linux";
    // The first os-release file that opens is used even if it yields only the fallback name, and
    // /usr/lib is read only when the file under /etc cannot be opened.
    for (const char* candidate : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream file(candidate, std::ios::binary);
        if (!file)
            continue;
        std::ostringstream text;
        text << file.rdbuf();
        name = platform::OsReleasePrettyName(text.str());
        break;
    }
    utsname system{};
    // If uname fails, the name is returned alone, without the kernel release or the machine.
    if (::uname(&system) != 0)
        return name;
    return platform::LinuxOsText(name, system.release, system.machine);
}

bool Is64BitSystem()
{
    // A 64-bit build can only run on a 64-bit system. A 32-bit build asks the kernel, since it may
    // be running on a 64-bit machine.
    if constexpr (sizeof(void*) == 8)
        return true;
    utsname system{};
    return ::uname(&system) == 0 && platform::IsMachine64Bit(system.machine);
}

std::uint16_t SystemLanguageId()
{
    // The environment is passed in as a function, so the lookup itself reads only what it is
    // given.
    return platform::LanguageIdFromEnvironment([](const char* name) { return std::getenv(name); });
}

std::optional<std::string> BuildVersionText()
{
    return std::string(TAVISK_VERSION_TEXT);
}

std::filesystem::path ExecutablePath()
{
    std::error_code error;
    // /proc/self/exe links to this process's executable, and an empty path is returned when the
    // link cannot be read.
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

} // namespace tavisk
