#pragma once

// What the fuzz targets share: a scratch folder per process, inputs written
// to files there (the merge opens its sources by path), and the report of a
// finding.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavisk::fuzz {

// A folder of this process under the system's temporary folder, removed when
// the process ends normally.
const std::filesystem::path& scratch();

// Writes the bytes to `name` in the scratch folder and returns its path.
std::filesystem::path writeInput(const std::uint8_t* data, std::size_t size, const std::string& name);

// The password the encrypted seeds are made with, which the targets try.
inline constexpr std::string_view seedPassword = "Tavisk-2026";

// Prints what was found and aborts, so that libFuzzer keeps the input.
[[noreturn]] void finding(std::string_view what);

} // namespace tavisk::fuzz
