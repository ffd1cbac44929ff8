#pragma once
// Rules of the output folder edit and of the output file name, as pure functions.
//
// Every rule comes in two flavours. The Windows flavour works on drive paths with
// backslashes ("C:\Output"); the POSIX flavour mirrors each rule for "/" paths: an
// absolute path takes the place of a usable drive, and the roles of "/" and "\" are
// swapped (a "\" is refused while typing and turned into "/" on repair). A build uses
// the flavour of its own system (NativePathFlavour), but none of these functions
// depends on the system it runs on, so both flavours are tested everywhere.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavisk {

enum class PathFlavour { Windows, Posix };

#ifdef _WIN32
inline constexpr PathFlavour NativePathFlavour = PathFlavour::Windows;
#else
inline constexpr PathFlavour NativePathFlavour = PathFlavour::Posix;
#endif

// The folder separator of a flavour: '\' or '/'.
char PathSeparator(PathFlavour flavour);

// Windows: the text starts with a usable drive (its first colon is its second
// character and its first character, in upper case, is a letter from C to Z).
// POSIX: the text is an absolute path (starts with "/").
bool HasUsableDrive(PathFlavour flavour, std::string_view text);

// The default output folder. Windows: the drive letter of the work folder
// (its first character), ":\" and "Output". POSIX: the home folder and "/Output".
std::string DefaultOutputFolder(PathFlavour flavour, std::string_view tempFolderOrHome);

// The output folder of a user's own: the home folder (Windows: %USERPROFILE%) with
// "Output" below it, e.g. "C:\Users\ann\Output" or "/home/ann/Output". A trailing
// separator of the home folder is not doubled.
std::string UserOutputFolder(PathFlavour flavour, std::string_view home);

// The folder the edit falls back to when its text cannot be repaired. Windows: the
// first character of the system folder, ":\" and "Output". POSIX: the home folder and
// "/Output".
std::string FallbackOutputFolder(PathFlavour flavour, std::string_view systemFolderOrHome);

// The text-change rule of the output folder edit: the text the edit must hold after
// its text became `text`. Windows turns exactly "\Output" into "C:\Output"; POSIX
// needs no such repair ("/Output" is already a full path) and keeps every text.
std::string OutputTextAfterChange(PathFlavour flavour, std::string text);

// The typing filter of the output folder edit: whether `key`, typed while the edit
// holds `text`, is accepted. Refused always: the double quote, * < > ? | and the
// foreign separator ("/" on Windows, "\" on POSIX). The flavour's own separator is
// refused when the whole text already ends with it.
bool AcceptsTypedCharacter(PathFlavour flavour, std::string_view text, char32_t key);

struct OutputFolderRepair {
    std::string text;        // what the edit holds afterwards
    bool keepFocus = false;  // select the whole text and keep the keyboard focus in the edit
};

// The repair applied when the focus leaves the output folder edit. Characters that
// cannot stand in a folder path are dropped, "/" becomes "\" (Windows) or "\" becomes
// "/" (POSIX), one trailing separator is removed, and a text without a usable drive
// (or absolute path) is replaced by `fallbackFolder`. keepFocus is set when the text
// held a refused character. Every intermediate text passes the text-change rule.
OutputFolderRepair RepairOutputFolderText(PathFlavour flavour, std::string_view text,
                                          std::string_view fallbackFolder);

// The edit's new text after the folder picker returned `picked`: nullopt when the user
// cancelled (empty result). The output always goes into a sub-folder "Output" of the
// picked folder: a drive root ("D:\", or "/" on POSIX) gets "Output" appended directly,
// any other folder a separator and "Output".
std::optional<std::string> OutputFolderFromPicker(PathFlavour flavour, std::string_view picked);

// Every doubled separator ("\\" or "//") replaced by a single one, left to right in one
// pass, as a text replacement does it. Windows: the two separators a path begins
// with stay (a network path "\\server\share", a verbatim path "\\?\D:\Out").
std::string CollapseDoubledSeparators(PathFlavour flavour, std::string_view path);

// The planned output path: folder, separator and file name joined, doubled separators
// collapsed.
std::string JoinOutputPath(PathFlavour flavour, std::string_view folder, std::string_view fileName);

// Whether a file (anything but a folder) is present under a path.
using FileExistsPredicate = std::function<bool(const std::string& path)>;

// The file-system check UniqueFileName uses by default: an entry exists under the
// path (a symbolic link counts as itself, even when dangling) and it is not a folder
// (nor a link to one).
bool IsExistingNonFolder(const std::string& path);

// A path under which no file exists yet. The path is taken with doubled separators
// collapsed; while a file of that name exists, the candidate becomes the path without
// its extension, the counter 1, 2, 3 ... and the extension in lower case
// (Combined.pptx, Combined1.pptx, Combined2.pptx ...). A folder of that name does not
// count as taken.
std::string UniqueFileName(PathFlavour flavour, std::string_view path,
                           const FileExistsPredicate& fileExists = IsExistingNonFolder);

} // namespace tavisk
