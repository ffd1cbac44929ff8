#pragma once
// Whether two paths name one file. A run's side files (its report, its event
// log, a saved job) are checked against every file the run reads or writes
// before anything is written, so that none of them ever lands on a deck.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavisk {

// True when `a` and `b` are one file: both exist and are the same file on disk
// (device and file number: two spellings, a link and its target, two hard
// links), or one of them is missing and both name the same place once made
// absolute with the folders in them that exist resolved ("..", links). Names
// are compared without regard to case on Windows.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// A file a run reads or writes, with what it is to the run ("the input").
struct FileOfRun {
    std::string role;
    std::filesystem::path path;
};

// The first of `files` that `path` is (SameFile); files with an empty path are passed over.
std::optional<FileOfRun> FindSameFile(const std::filesystem::path& path, const std::vector<FileOfRun>& files);

// Whether `path` is missing or a regular file (after links). A pipe or a
// device given as a file to read or append to would block or never end.
bool IsRegularFileOrMissing(const std::filesystem::path& path);

} // namespace tavisk
