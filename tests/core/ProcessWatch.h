#pragma once
// Watching the programs a test starts: which are alive, and waiting for a change.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavisk::fixtures {

// The bytes of a file; empty when it cannot be read whole (a /proc entry of a
// process that ended meanwhile, a folder, a missing name). Never throws.
std::string slurp(const std::filesystem::path& path);

// The command lines of the live processes (zombies aside) that contain `marker`.
std::vector<std::string> processesMentioning(const std::string& marker);

// Asks `condition` every 50 ms until it holds or `limit` has passed; its last answer.
bool waitUntil(std::chrono::seconds limit, const std::function<bool()>& condition);

} // namespace tavisk::fixtures
