/*
 * Carries out the tavisk-merge command line: CLI11 parses the options, then a job file, the
 * inputs, folders and path lists become an ordered list of absolute sources with slide selections.
 * Side files, password files and the output name are checked and reserved before anything is
 * merged. The chosen backend's worker then runs on a JobState, with a ConsoleHost turning its
 * callbacks into lines on the error stream. Afterwards the result is put in place over any file it
 * replaces and the report is written, and the exit code says whether all, some or nothing was
 * merged. Only the written paths go to `out`; everything else passes through VisibleLines to the
 * terminal.
 */
#include "cli/MergeCommand.h"

#include "job/JobFile.h"
#include "job/ReportFile.h"
#include "language/LanguageManager.h"
#include "log/EventLog.h"
#include "log/FileAccess.h"
#include "log/TextFile.h"
#include "log/VisibleText.h"
#include "merge/SourceSearch.h"
#include "merge/detection/ProcessControl.h"
#include "merge/package/EncryptedPackage.h"
#include "output/OutputFile.h"
#include "output/OutputRules.h"
#include "output/OutputTarget.h"
#include "output/OwnedFiles.h"
#include "output/SameFile.h"
#include "profile/ProductProfile.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <streambuf>

namespace tavisk::cli {
namespace {

namespace fs = std::filesystem;

// The formats accepted by --format, by a job file's "format" and as the extension of --output,
// always compared in lower case.
const std::vector<std::string> kOutputFormats{"pptx", "pptm", "ppsx", "ppsm", "ppt", "pps"};

// Quiet with -q, Verbose with -v (the two options exclude each other), Normal otherwise.
enum class Verbosity { Quiet, Normal, Verbose };

// Raised for a fault in what the user asked for: the run ends with exit code 2.
struct ArgumentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The error stream as a terminal may show it: its lines name files and quote
// messages that name files, whose names may hold escape sequences and bytes that
// are no UTF-8. Each line is passed on whole once it ends, with such characters
// written out as text (VisibleText); the rest when the buffer goes.
class VisibleLines final : public std::streambuf {
public:
    // The target is held by reference and must outlive this buffer.
    explicit VisibleLines(std::ostream& target) : m_target(target) {}
    // A last line that never got its newline is written out here, so trailing text is not lost
    // when the stream goes.
    ~VisibleLines() override
    {
        if (!m_line.empty())
            m_target << VisibleText(m_line) << std::flush;
    }
    VisibleLines(const VisibleLines&) = delete;
    VisibleLines& operator=(const VisibleLines&) = delete;

protected:
    // Called for one character at a time; eof is no character, so nothing is written and not_eof
    // reports success.
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        put(traits_type::to_char_type(c));
        return c;
    }
    // Bulk writes go through put character by character, so lines are split the same way as in
    // overflow; every character counts as written.
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        for (std::streamsize i = 0; i < count; ++i)
            put(text[i]);
        return count;
    }
    // A flush reaches the target only; a partial line stays in m_line until its newline, so a
    // flush never splits a line in two.
    int sync() override
    {
        m_target.flush();
        return 0;
    }

private:
    // Characters are gathered until '\n'; the whole line then goes through VisibleText, so an
    // escape sequence split across two writes is still caught.
    void put(char c)
    {
        if (c != '\n') {
            m_line += c;
            return;
        }
        m_target << VisibleText(m_line) << '\n' << std::flush;
        m_line.clear();
    }

    std::ostream& m_target;
    // The text since the last newline, not yet passed on.
    std::string m_line;
};

// Progress on the error stream: one line per source when it is done, with the
// reasons when it failed; more with --verbose, failures only with --quiet.
class ConsoleHost final : public MergeHost {
public:
    using Ask = std::function<std::optional<std::string>(const std::string& prompt)>;

    // `ask`: how a password is asked for (--ask-password); empty: nobody is asked.
    ConsoleHost(std::ostream& err, const std::vector<std::string>& paths, Verbosity verbosity, Ask ask = {})
        : m_err(err), m_paths(paths), m_verbosity(verbosity), m_ask(std::move(ask))
    {
    }

    // Asking is possible exactly when an ask function was given.
    bool CanAskPassword() const override { return static_cast<bool>(m_ask); }
    // An empty answer skips the file; no answer at all (the terminal's input
    // ended, the run was stopped) skips every protected file that follows.
    PasswordAnswer AskPassword(int row, const std::string& path, bool wrongBefore) override
    {
        // Pending reasons of the last source and the lines already complete reach the terminal
        // before the prompt appears.
        Flush();
        m_err << std::flush;
        // A negative row names the base deck by its path; any other row uses its list prefix, such
        // as "[2/5] /x/b.pptx".
        const std::string which = row < 0 ? "the base deck " + path : Prefix(row);
        // The prompt is handed to the ask function and does not pass through m_err, so its file
        // name is made visible here.
        std::string prompt = VisibleText((wrongBefore ? "Wrong password. Password for " : "Password for ") + which)
                             + " (empty: skip this file): ";
        // Left as constructed for an empty answer, which skips only this file.
        PasswordAnswer answer;
        std::optional<std::string> given = m_ask ? m_ask(prompt) : std::nullopt;
        if (!given) {
            answer.kind = PasswordAnswer::Kind::SkipAll;
        } else if (!given->empty()) {
            answer.kind = PasswordAnswer::Kind::Given;
            answer.password = *given;
        }
        // The typed text is wiped once copied; the copy in the answer is the caller's.
        if (given)
            WipeSecret(*given);
        return answer;
    }

    void SetRowStatus(int row, const std::string& status) override
    {
        // "Merging..." opens a source: reasons still held for the previous one are flushed as its
        // error, and m_row is set so that messages that follow belong to this row.
        if (status == "Merging...") {
            Flush();
            m_row = row;
            if (m_verbosity == Verbosity::Verbose)
                m_err << Prefix(row) << ": Merging...\n";
            return;
        }
        // Any other status closes the source: "Error" counts a failure and is printed even with
        // --quiet, other statuses only when not quiet, each followed by the reasons gathered for
        // the row.
        const bool failed = status == "Error";
        if (failed)
            ++m_failed;
        if (failed || m_verbosity != Verbosity::Quiet) {
            m_err << Prefix(row) << ": " << status;
            if (!m_reasons.empty())
                m_err << ": " << Joined();
            m_err << "\n";
        }
        // Reasons are dropped even when quiet hid the line, so they never leak into the next
        // source's status.
        m_reasons.clear();
        m_row = -1;
    }
    void SourceDone(int, int merged, int lost) override
    {
        // A source counts as merged when at least one slide was merged or none was lost: merged 0
        // and lost 0 counts, merged 0 and lost 3 does not. A total of zero makes the run write
        // nothing.
        if (merged > 0 || lost == 0)
            ++m_merged;
    }
    void ReportError(int row, const std::string& message) override
    {
        // With --verbose each message is shown at once, and it is still kept as a reason for the
        // row's status line.
        if (m_verbosity == Verbosity::Verbose)
            m_err << Prefix(row) << " " << message << "\n";
        // A message for another row first flushes the reasons of the current row as that row's
        // error.
        if (row != m_row) {
            Flush();
            m_row = row;
        }
        m_reasons.push_back(message);
    }
    void ReportJobError(const std::string& message) override
    {
        // Reasons of the current source are written first so the job's fault comes after them;
        // jobFailed together with a report.jobError makes the run write nothing.
        Flush();
        m_err << "tavisk-merge: " << message << "\n";
        m_jobFailed = true;
    }
    void ShowNotice(const std::string& text) override
    {
        if (m_verbosity == Verbosity::Verbose)
            m_err << text << "\n";
    }
    void RefreshList() override {}
    void SetProgressTimer(bool) override {}
    void SetHideTimer(bool) override {}
    void ShowSavingOverlay() override
    {
        // Reasons still held are written before the saving step, so they are not shown after it.
        Flush();
        if (m_verbosity == Verbosity::Verbose)
            m_err << "Saving...\n";
    }
    void CloseSavingOverlay() override {}

    // Reasons of a source whose status never came (it failed before it had one).
    void Flush()
    {
        // Counted as a failure; called before a password prompt, before the saving notice, when
        // another row speaks, and once the worker has ended.
        if (m_row < 0 || m_reasons.empty())
            return;
        ++m_failed;
        m_err << Prefix(m_row) << ": Error: " << Joined() << "\n";
        m_reasons.clear();
        m_row = -1;
    }

    int failed() const { return m_failed; }
    int merged() const { return m_merged; }
    bool jobFailed() const { return m_jobFailed; }

private:
    // Rows are zero-based and shown one-based over the number of paths; at() throws for a row
    // outside the list.
    std::string Prefix(int row) const
    {
        return "[" + std::to_string(row + 1) + "/" + std::to_string(m_paths.size()) + "] " + m_paths.at(row);
    }
    // Reasons "a" and "b" give "a; b".
    std::string Joined() const
    {
        std::string text;
        for (const std::string& reason : m_reasons)
            text += (text.empty() ? "" : "; ") + reason;
        return text;
    }

    std::ostream& m_err;
    // Held by reference to the caller's list, which must outlive the host.
    const std::vector<std::string>& m_paths;
    Verbosity m_verbosity;
    Ask m_ask;
    // The row whose reasons are being gathered; -1 while none is.
    int m_row = -1;
    std::vector<std::string> m_reasons;
    int m_failed = 0;
    int m_merged = 0;
    bool m_jobFailed = false;
};

// A file name made absolute (AbsolutePath), as text.
std::string Absolute(const std::string& path)
{
    // Goes through a filesystem path and back, so the text is UTF-8 on every platform.
    return Utf8Path(AbsolutePath(PathFromUtf8(path)));
}

std::string Lower(std::string text)
{
    // Each byte is lowered by std::tolower in the current C locale; the cast keeps bytes above 127
    // from reaching it as negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// "--slides RANGE" belongs to the input that follows it. CLI11 does not keep
// the order of options and positional arguments, so the pairing is read from
// the arguments themselves: the range of each positional argument, in order.
std::vector<std::string> SlideRangesOfInputs(const std::vector<std::string>& args, const CLI::App& app)
{
    // One entry per positional argument, in order, empty when no --slides came before it.
    std::vector<std::string> ranges;
    std::string pending;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Positional: anything not starting with '-', a lone "-" (standard input), an empty
        // argument, or anything after "--". Example: {"--slides", "1-3", "a.pptx", "b.pptx"} gives
        // {"1-3", ""}.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            ranges.push_back(pending);
            pending.clear();
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Both "--slides=2" and "--slides 2" are read; a second --slides before any input replaces
        // the first.
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if (name == "--slides") {
            if (equals != std::string::npos)
                pending = arg.substr(equals + 1);
            else if (i + 1 < args.size())
                pending = args[++i];
            continue;
        }
        // An option that takes a value takes the next argument unless it was given with "=".
        const bool isLong = name.rfind("--", 0) == 0;
        // A short option is looked up by its first two characters, so "-ofolder" is found as "-o".
        const CLI::Option* option = app.get_option_no_throw(isLong ? name : name.substr(0, 2));
        // The value is attached when it is in the same argument: "--output=x" or "-ox".
        const bool attached = equals != std::string::npos || (!isLong && arg.size() > 2);
        // Skipping an option's separate value keeps "-o folder" from counting "folder" as an
        // input; flags take no value and skip nothing.
        if (option && option->get_items_expected_min() > 0 && !attached)
            ++i;
    }
    // A range still pending after the last argument has no input to apply to.
    if (!pending.empty())
        throw ArgumentError("--slides " + pending + " is not followed by a presentation it applies to");
    return ranges;
}

// One path a line; blank lines are passed over, and with `comments` so are
// lines whose first non-blank character is '#' (a file whose name starts with
// '#' is then named "./#name" or by its full path). The text may begin with a
// byte-order mark (TextAsUtf8); std::invalid_argument when it is UTF-16 that
// is not well-formed.
enum class ListComments { Kept, Skipped };
// A line is kept as it stands, leading blanks included; only blank lines and, when skipped,
// comment lines are left out.
std::vector<std::string> ReadPathList(std::istream& in, ListComments comments)
{
    // The stream is read whole, so that TextAsUtf8 sees a byte-order mark and UTF-16 text as a
    // whole.
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::istringstream text(TextAsUtf8(bytes.str()));
    std::vector<std::string> paths;
    std::string line;
    while (std::getline(text, line)) {
        // CR LF line ends lose their CR, so lists written on Windows give the same paths.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || (comments == ListComments::Skipped && line[first] == '#'))
            continue;
        paths.push_back(line);
    }
    return paths;
}

// A source after resolution: its absolute path and its parsed slide selection.
struct Source {
    std::string path;
    SlideSelection slides;
};

// The passwords of a password file, one a line, in order: the line end (LF or
// CR LF) is not part of a password, empty lines are skipped, and the text may
// begin with a byte-order mark (TextAsUtf8). With `firstOnly` the first one
// alone. ArgumentError naming the file (never a password) when it cannot be
// read or holds none.
std::vector<std::string> ReadPasswordFile(const std::string& option, const std::string& path, bool firstOnly)
{
    // The option and file name used in every message, so no message ever quotes a password.
    const std::string name = option + " " + path;
    // errno is cleared first, so a failed open that sets none is reported as EIO.
    errno = 0;
    std::FILE* file = OpenFile(PathFromUtf8(path), "rb");
    if (file == nullptr)
        throw ArgumentError(name + " cannot be read: " + std::strerror(errno != 0 ? errno : EIO));
    std::string bytes;
    // Reading stops as soon as a chunk would pass the capacity reserved here, so the string never
    // reallocates and leaves no earlier copy of the bytes behind unwiped.
    bytes.reserve(64 << 10);
    char buffer[4096];
    std::size_t got = 0;
    bool tooLarge = false;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (bytes.size() + got > bytes.capacity()) {
            tooLarge = true;
            break;
        }
        bytes.append(buffer, got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    // The stack buffer still holds the last chunk read and is cleared before anything else can
    // fail.
    std::fill(std::begin(buffer), std::end(buffer), '\0');
    if (failed || tooLarge) {
        WipeSecret(bytes);
        throw ArgumentError(name + (failed ? " cannot be read" : " is larger than a password file can be (64 KiB)"));
    }
    std::string text;
    try {
        // TextAsUtf8 can throw std::invalid_argument; the raw bytes are wiped on both paths.
        text = TextAsUtf8(bytes);
    } catch (const std::invalid_argument&) {
        WipeSecret(bytes);
        throw ArgumentError(name + " cannot be read: it is not well-formed text");
    }
    WipeSecret(bytes);
    std::vector<std::string> passwords;
    std::size_t start = 0;
    // Example: "a\r\n\nb" gives "a" and "b"; a last line without a line end is taken whole.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::size_t length = end - start;
        if (length > 0 && text[start + length - 1] == '\r')
            --length;
        if (length > 0)
            passwords.emplace_back(text, start, length);
        // With firstOnly the loop stops at the first non-empty line and the rest is never copied.
        if (firstOnly && !passwords.empty())
            break;
        start = end + 1;
    }
    // The decoded text is wiped; the returned passwords are for the caller to wipe.
    WipeSecret(text);
    if (passwords.empty())
        throw ArgumentError(name + " holds no password (every line is empty)");
    return passwords;
}

// The side files the user named (the report, the log) that are one of the
// files of the run, or each other: the message that refuses the first of them.
std::string SideFileClash(const std::string& reportPath, const std::string& logPath, std::vector<FileOfRun> files)
{
    struct Side {
        const char* option;
        const char* role;
        // A reference to the caller's string; the Side entries do not outlive this function.
        const std::string& path;
    };
    const Side sides[] = {{"--report", "the report", reportPath}, {"--log", "the log", logPath}};
    for (const Side& side : sides) {
        if (side.path.empty())
            continue;
        // The report is checked against the run's files; the log against those and the report, as
        // the report is added after its own check. Example: --report x.json --log x.json refuses
        // the log as being the report.
        if (const auto same = FindSameFile(PathFromUtf8(side.path), files))
            return std::string(side.option) + " " + side.path + " is " + same->role + " " + same->path.string()
                   + "; name another file for it";
        files.push_back({side.role, PathFromUtf8(side.path)});
    }
    return {};
}

} // namespace

// `args` are the arguments in order; `out` receives only the paths written, and `terminal` gets
// everything else through VisibleLines.
int RunMergeCommand(const std::vector<std::string>& args, const Environment& given,
                    std::ostream& out, std::ostream& terminal)
{
    // `visible` is declared before `err`, so it outlives the stream and writes a last unfinished
    // line when the function returns.
    VisibleLines visible(terminal);
    std::ostream err(&visible);
    // A copy, since the engine and backend in it are changed below.
    Environment environment = given;
    CLI::App app{"Merges PowerPoint presentations into one file named Combined plus the extension.\n"
                 "Folders are searched for presentations, including their sub-folders.",
                 "tavisk-merge"};
    std::vector<std::string> inputs;
    // The default output folder comes from the user's home folder.
    std::string outputDir = UserOutputFolder(NativePathFlavour, environment.homeFolder.string());
    std::string format = "pptx";
    bool destinationFormatting = false;
    std::vector<std::string> slideRanges;
    std::string outputFile, basePath, slideSizeText = "first", sectionsText = "keep", reportPath, jobPath, logPath;
    bool overwrite = false, divider = false, pdf = false, quiet = false, verbose = false;

    app.add_option("inputs", inputs,
                   "Presentations and folders to merge, in order; - reads paths from standard input, one a line, "
                   "@FILE reads them from FILE, where blank lines and lines whose first non-blank character is # "
                   "are skipped (name a file whose name starts with # as ./#name or by its full path)");
    // CLI11 collects the ranges here, but their pairing with inputs is read from the raw arguments
    // by SlideRangesOfInputs.
    app.add_option("--slides", slideRanges,
                   "Slides of the next input to merge, numbered as PowerPoint does (hidden slides count): "
                   "1-3,7,10- (10- runs to the last slide)")
        ->type_name("RANGE")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    auto* outputDirOption = app.add_option("-o,--output-dir", outputDir, "Folder the merged file is written to")
                                ->capture_default_str();
    auto* formatOption = app.add_option("-f,--format", format, "Output format")
                             ->check(CLI::IsMember(kOutputFormats, CLI::ignore_case))
                             ->capture_default_str();
    auto* outputOption = app.add_option("--output", outputFile,
                                        "Write exactly this file (its extension gives the format) instead of "
                                        "Combined.<format> in the output folder")
                             ->type_name("FILE")
                             ->excludes(outputDirOption);
    auto* overwriteOption = app.add_flag("--overwrite", overwrite,
                                         "With --output: replace an existing file (in one step, once the merge is done)");
    bool keepFormatting = false;
    // Only used to exclude --destination-formatting; keeping the source's design is the default
    // anyway.
    auto* keep = app.add_flag("--keep-formatting", keepFormatting,
                              "Each slide keeps its source's design (default)");
    auto* destinationOption = app.add_flag("--destination-formatting", destinationFormatting,
                                           "Slides take the design of the merged file (of the base deck with --base)")
                                  ->excludes(keep);
    auto* baseOption = app.add_option("--base", basePath,
                                      "Start the result as this deck (.pptx .pptm .ppsx .ppsm .potx .potm .ppt .pps): "
                                      "its slides, designs and size come first, the inputs after them")
                           ->type_name("FILE");
    auto* slideSizeOption = app.add_option("--slide-size", slideSizeText,
                                           "Slide size of the result: first (the first merged slide's), largest, "
                                           "16:9, 4:3, 16:10, A4, letter, or WIDTHxHEIGHT with a unit in, cm, mm "
                                           "or pt (13.333x7.5in); slides of another size are fitted")
                                ->type_name("SIZE")
                                ->capture_default_str();
    auto* sectionsOption = app.add_option("--sections", sectionsText,
                                          "keep: the sources' own sections; per-source: one section a source, "
                                          "named after its file; none: no sections")
                               ->type_name("keep|per-source|none")
                               ->capture_default_str();
    auto* dividerOption = app.add_flag("--divider", divider,
                                       "A title slide with the source's file name before each source's slides");
    auto* reportOption = app.add_option("--report", reportPath,
                                        "Write what the merge did, source by source, as JSON to this file")
                             ->type_name("FILE.json");
    auto* pdfOption = app.add_flag("--pdf", pdf, "Also write the result as PDF beside it (same name, .pdf)");
    app.add_option("--job", jobPath,
                   "Read the sources and options from a job file (JSON); options and inputs given here "
                   "are added to it and take precedence")
        ->type_name("FILE");
    app.add_option("--log", logPath, "Write the event log to this file (default: the user's data folder)")
        ->type_name("FILE");
    std::string engine = "auto";
    app.add_option("--engine", engine,
                   "auto (an installed PowerPoint where it can be driven, on Windows; else our own engine), "
                   "native (our own engine) or powerpoint (an installed PowerPoint, driven through COM on Windows)")
        ->check(CLI::IsMember({"auto", "native", "powerpoint"}, CLI::ignore_case))
        ->type_name("ENGINE")
        ->capture_default_str();
    bool closePowerPoint = false;
    app.add_flag("--close-powerpoint", closePowerPoint,
                 "End a running PowerPoint (what is unsaved in it is lost) so that it can do the merge; without "
                 "this a running PowerPoint is left alone: --engine auto then merges with our own engine, "
                 "--engine powerpoint refuses");
    std::vector<std::string> passwordFiles;
    std::string encryptPasswordFile;
    bool askPassword = false;
    app.add_option("--password-file", passwordFiles,
                   "A file of passwords, one a line (the line end is not part of it; empty lines are skipped): "
                   "each is tried on every source protected with a password to open. May be given more than once")
        ->type_name("FILE")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_flag("--ask-password", askPassword,
                 "Ask on the terminal (without showing what is typed) for the password of a protected source that "
                 "no password of --password-file opens; a wrong one is asked again, an empty answer skips the file");
    app.add_option("--encrypt-with-password-file", encryptPasswordFile,
                   "Protect the merged presentation with the password on the first line of this file "
                   "(.pptx .pptm .ppsx .ppsm; agile encryption, AES-256); a PDF copy is not protected")
        ->type_name("FILE");
    auto* quietOption = app.add_flag("-q,--quiet", quiet, "Print errors only");
    app.add_flag("-v,--verbose", verbose, "Print every step and message")->excludes(quietOption);
    std::string version = TAVISK_VERSION_TEXT;
    // A trailing dot of the version text is dropped, so "-V" never ends in one.
    if (!version.empty() && version.back() == '.')
        version.pop_back();
    app.set_version_flag("-V,--version", "tavisk-merge " + version);

    // CLI11's vector overload of parse takes the arguments in reverse order, so they are reversed
    // here.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::Success& e) {
        app.exit(e, out, err);
        return kExitAllMerged;
    } catch (const CLI::ParseError& e) {
        app.exit(e, out, err);
        return kExitNothingWritten;
    }
    const Verbosity verbosity = quiet ? Verbosity::Quiet : verbose ? Verbosity::Verbose : Verbosity::Normal;

    std::vector<Source> sources;
    std::vector<std::string> listFiles;
    MergeOptions options;
    // Passwords live for this run only and are wiped however it ends.
    struct Secrets {
        std::vector<std::string> passwords;
        std::string output;
        ~Secrets()
        {
            for (std::string& password : passwords)
                WipeSecret(password);
            WipeSecret(output);
        }
    } secrets;
    try {
        const std::vector<std::string> ranges = SlideRangesOfInputs(args, app);
        // A count that differs refuses the run rather than apply a range to the wrong input.
        if (ranges.size() != inputs.size())
            throw ArgumentError("--slides could not be matched with the inputs; give each range just before its input");

        // A job file first; what the command line says is added or takes precedence.
        std::vector<std::pair<std::string, std::string>> wanted; // input, range
        // Only the job's checked sources are taken, and the command line's inputs follow them.
        if (!jobPath.empty()) {
            JobFile job;
            try {
                job = ReadJobFile(PathFromUtf8(jobPath));
            } catch (const JobFileError& e) {
                throw ArgumentError(e.what());
            }
            for (const JobSource& source : job.sources) {
                if (source.checked)
                    wanted.emplace_back(source.path, source.slides);
            }
            // The job's value is taken only when the option was not given on the command line and
            // the job has one.
            auto take = [](const CLI::Option* option, auto& value, const auto& fromJob, bool inJob) {
                if (option->count() == 0 && inJob)
                    value = fromJob;
            };
            // The job's output folder is skipped when --output was given and its output file when
            // -o was given, since the two options exclude each other.
            take(outputDirOption, outputDir, job.outputFolder, !job.outputFolder.empty() && outputFile.empty());
            take(outputOption, outputFile, job.outputFile, !job.outputFile.empty() && outputDirOption->count() == 0);
            take(formatOption, format, job.format, !job.format.empty());
            // A job's "destination" selects the merged file's design; any other non-empty value
            // keeps the sources' design.
            if (keep->count() == 0 && destinationOption->count() == 0 && !job.formatting.empty())
                destinationFormatting = job.formatting == "destination";
            take(baseOption, basePath, job.base, !job.base.empty());
            take(slideSizeOption, slideSizeText, job.slideSize, !job.slideSize.empty());
            take(sectionsOption, sectionsText, job.sections, !job.sections.empty());
            // For flags the job can only turn them on, never off.
            take(dividerOption, divider, job.divider, job.divider);
            take(pdfOption, pdf, job.pdf, job.pdf);
            take(overwriteOption, overwrite, job.overwrite, job.overwrite);
            take(reportOption, reportPath, job.report, !job.report.empty());
            // The job's format is checked here, since CLI11's check covers the command line only;
            // it is checked even when --format overrides it.
            if (!job.format.empty() && std::find(kOutputFormats.begin(), kOutputFormats.end(), Lower(job.format)) == kOutputFormats.end())
                throw ArgumentError(jobPath + ": \"format\" must be one of pptx, pptm, ppsx, ppsm, ppt, pps");
        }
        for (std::size_t i = 0; i < inputs.size(); ++i)
            wanted.emplace_back(inputs[i], ranges[i]);
        if (wanted.empty())
            throw ArgumentError("no presentation to merge was given (see --help)");

        // Both parsers can throw std::invalid_argument, which is caught below as a fault of the
        // arguments.
        options.slideSize = SlideSizeChoice::Parse(slideSizeText);
        options.sections = ParseSectionMode(sectionsText);
        options.dividers = divider;
        if (!basePath.empty()) {
            std::error_code ec;
            if (!fs::is_regular_file(PathFromUtf8(basePath), ec))
                throw ArgumentError("the base deck " + basePath + " is not a file");
            // A base deck gives the slide size, so any size but "first" is refused with it.
            if (options.slideSize.rule != SlideSizeChoice::Rule::First)
                throw ArgumentError("--slide-size cannot be used with --base: the base deck gives the slide size");
            options.basePath = Absolute(basePath);
        }
        if (overwrite && outputFile.empty())
            throw ArgumentError("--overwrite applies to --output FILE only; Combined files never replace anything");
        format = Lower(format);
        if (!outputFile.empty()) {
            // "--output Out.PPTX" gives "pptx"; "--output out" gives an empty name and is refused.
            const std::string extension = Lower(PathFromUtf8(outputFile).extension().string());
            const std::string named = extension.empty() ? std::string() : extension.substr(1);
            if (std::find(kOutputFormats.begin(), kOutputFormats.end(), named) == kOutputFormats.end())
                throw ArgumentError("--output " + outputFile + ": the name must end in .pptx, .pptm, .ppsx, .ppsm, .ppt or .pps");
            // Only an explicit --format must agree; otherwise the extension decides the format.
            if (formatOption->count() > 0 && format != named)
                throw ArgumentError("--output " + outputFile + " and --format " + format + " name different formats");
            format = named;
        }
        // Only the XML formats can be protected with a password, so ppt and pps are refused here.
        if (!encryptPasswordFile.empty() && format != "pptx" && format != "pptm" && format != "ppsx" && format != "ppsm")
            throw ArgumentError("--encrypt-with-password-file: a presentation protected with a password is written as "
                                ".pptx, .pptm, .ppsx or .ppsm only, not as ." + format);
        // Without an askPassword function in the environment there is nothing to ask on.
        if (askPassword && !environment.askPassword)
            throw ArgumentError("--ask-password: there is no terminal to ask on; give the passwords with --password-file");

        ProductSetup setup;
        try {
            // The profile gives the input extensions used when searching folders.
            setup = LoadProductProfileOrBuiltIn(environment.programFolder / kProfileFileName);
        } catch (const std::exception& e) {
            throw ArgumentError(e.what());
        }

        // Files as given, folders searched, lists read; a path with the same range taken once.
        std::set<std::pair<std::string, std::string>> seen;
        // A folder is searched with lock files dropped, and an empty folder only warns; an
        // existing file is taken as given; a missing path refuses the run.
        auto add = [&](const std::string& path, const std::string& range) {
            std::error_code ec;
            std::vector<std::string> found;
            if (fs::is_directory(PathFromUtf8(path), ec)) {
                for (const std::string& file : FindSourcesInFolder(path, setup.formats.inputExtensions)) {
                    if (!IsOfficeLockFile(file))
                        found.push_back(file);
                }
                if (found.empty())
                    err << "tavisk-merge: no presentations in folder " << path << "\n";
            } else if (fs::exists(PathFromUtf8(path), ec)) {
                found.push_back(path);
            } else {
                throw ArgumentError("no such file or folder: " + path);
            }
            SlideSelection selection;
            if (!range.empty()) {
                try {
                    selection = SlideSelection::Parse(range);
                } catch (const std::invalid_argument& e) {
                    throw ArgumentError("--slides " + range + " (for " + path + "): " + e.what());
                }
            }
            for (const auto& file : found) {
                const std::string absolute = Absolute(file);
                // A source is taken once per absolute path and range text: "a.pptx" given twice
                // with no range is merged once, with ranges "1-2" and "3" twice.
                if (seen.emplace(absolute, range).second)
                    sources.push_back({absolute, selection});
            }
        };
        for (const auto& [input, range] : wanted) {
            // Lines from standard input keep '#' lines as paths, unlike list files.
            if (input == "-") {
                if (!environment.input)
                    throw ArgumentError("- reads paths from standard input, which this run has not got");
                std::vector<std::string> paths;
                try {
                    paths = ReadPathList(*environment.input, ListComments::Kept);
                } catch (const std::invalid_argument& e) {
                    throw ArgumentError(std::string("standard input cannot be read: ") + e.what());
                }
                for (const std::string& path : paths)
                    add(path, range);
            } else if (input.size() > 1 && input[0] == '@') {
                const std::string listPath = input.substr(1);
                const fs::path listFile = PathFromUtf8(listPath);
                // A missing list passes this check and is then refused by the failed open below.
                if (!IsRegularFileOrMissing(listFile))
                    throw ArgumentError("the list " + listPath + " is not a regular file");
                listFiles.push_back(listPath);
                std::ifstream list(listFile, std::ios::binary);
                if (!list)
                    throw ArgumentError("the list " + listPath + " cannot be read");
                std::vector<std::string> paths;
                try {
                    paths = ReadPathList(list, ListComments::Skipped);
                } catch (const std::invalid_argument& e) {
                    throw ArgumentError("the list " + listPath + " cannot be read: " + e.what());
                }
                for (const std::string& path : paths) {
                    const fs::path named = PathFromUtf8(path);
                    // Relative entries are resolved against the list's own folder, not the working
                    // folder.
                    add(IsFullPath(named) ? path : Utf8Path(listFile.parent_path() / named), range);
                }
            } else {
                add(input, range);
            }
        }

        // The report and the log never replace or grow a file the run reads or
        // writes; the named output may not exist yet and is compared by its name.
        if (!logPath.empty() && !IsRegularFileOrMissing(PathFromUtf8(logPath)))
            throw ArgumentError("--log " + logPath + " is not a regular file");
        // Every file the run reads or writes, each with the role that names it in a refusal.
        std::vector<FileOfRun> files;
        for (const Source& source : sources)
            files.push_back({"the input", PathFromUtf8(source.path)});
        files.push_back({"the base deck", PathFromUtf8(basePath)});
        files.push_back({"the job file", PathFromUtf8(jobPath)});
        for (const std::string& list : listFiles)
            files.push_back({"the list", PathFromUtf8(list)});
        for (const std::string& file : passwordFiles)
            files.push_back({"the password file", PathFromUtf8(file)});
        if (!encryptPasswordFile.empty())
            files.push_back({"the password file", PathFromUtf8(encryptPasswordFile)});
        if (!outputFile.empty()) {
            // The output may not exist yet, so it is compared by its absolute name.
            files.push_back({"the output", PathFromUtf8(Absolute(outputFile))});
            if (pdf)
                files.push_back({"the PDF copy", PathFromUtf8(PdfBeside(Absolute(outputFile)))});
        }
        if (const std::string clash = SideFileClash(reportPath, logPath, files); !clash.empty())
            throw ArgumentError(clash);

        // Read now, so that a password file that cannot be used stops the run
        // before anything is made.
        for (const std::string& file : passwordFiles) {
            // Each password is copied into secrets and the returned one wiped at once.
            for (std::string& password : ReadPasswordFile("--password-file", file, false)) {
                secrets.passwords.push_back(password);
                WipeSecret(password);
            }
        }
        if (!encryptPasswordFile.empty()) {
            // Only the first password of the file protects the output.
            std::vector<std::string> first = ReadPasswordFile("--encrypt-with-password-file", encryptPasswordFile, true);
            secrets.output = first.front();
            for (std::string& password : first)
                WipeSecret(password);
        }
    } catch (const ArgumentError& e) {
        err << "tavisk-merge: " << e.what() << "\n";
        return kExitNothingWritten;
    } catch (const std::invalid_argument& e) {
        err << "tavisk-merge: " << e.what() << "\n";
        return kExitNothingWritten;
    }
    // Empty, for example, when every folder given held no presentation.
    if (sources.empty()) {
        err << "tavisk-merge: nothing to merge\n";
        return kExitNothingWritten;
    }

    environment.engine = Lower(engine);
    // Begin failing means a stop was asked for before the run started.
    if (environment.stop && !environment.stop->Begin()) {
        err << "tavisk-merge: stopped; nothing was written\n";
        return kExitNothingWritten;
    }
    // prepareRun sets up the backend and work folder; EngineUnavailable is reported with the
    // engine the user asked for.
    if (environment.prepareRun) {
        try {
            environment.prepareRun(environment);
        } catch (const EngineUnavailable& e) {
            err << "tavisk-merge: --engine " << engine << ": " << e.what() << "\n";
            return kExitNothingWritten;
        } catch (const std::exception& e) {
            err << "tavisk-merge: cannot set up the work folder: " << e.what() << "\n";
            return kExitNothingWritten;
        }
    }

    // A running PowerPoint is the user's, with whatever is open in it: it is
    // ended only when --close-powerpoint says so, never on the run's own account.
    std::vector<std::string> toEnd;
    std::string engineNote;
    {
        std::string running;
        // The backend's disturbing processes that are running now, joined with commas for the
        // messages.
        for (const std::string& name : environment.backend.disturbingProcesses) {
            if (environment.processes && environment.processes->IsProcessRunning(name))
                running += (running.empty() ? "" : ", ") + name;
        }
        // With --close-powerpoint every disturbing process is handed to the engine to end, running
        // or not.
        if (closePowerPoint) {
            toEnd = environment.backend.disturbingProcesses;
        } else if (!running.empty() && environment.engine == "auto" && environment.backendFor) {
            try {
                environment.backend = environment.backendFor("native");
            } catch (const std::exception& e) {
                err << "tavisk-merge: PowerPoint is running (" << running << ") and our own engine cannot be set up: "
                    << e.what() << "\n";
                return kExitNothingWritten;
            }
            engineNote = "PowerPoint is running (" + running
                         + "); merging with our own engine, which leaves it alone (--close-powerpoint ends it instead)";
            err << "tavisk-merge: " << engineNote << "\n";
        } else if (!running.empty()) {
            err << "tavisk-merge: --engine " << engine << ": PowerPoint is running (" << running
                << "); close it, or give --close-powerpoint to have it ended (what is unsaved in it is lost)\n";
            return kExitNothingWritten;
        }
    }

    // Where the result goes: a Combined name in the output folder, or the file
    // named with --output (when it is to be replaced, a name beside it that is
    // renamed over it once the merge is done).
    OwnedFiles& owned = OwnedFiles::Instance();
    std::string finalPath;
    std::string outputPath;
    std::string pdfFinal;
    std::vector<std::string> passedOver;
    try {
        if (outputFile.empty()) {
            std::error_code ec;
            // Creation errors go to `ec`; what counts is whether a folder is there afterwards.
            fs::create_directories(PathFromUtf8(outputDir), ec);
            if (!fs::is_directory(PathFromUtf8(outputDir))) {
                err << "tavisk-merge: cannot create the output folder " << outputDir;
                if (ec)
                    err << ": " << ec.message();
                err << "\n";
                return kExitNothingWritten;
            }
        } else {
            const fs::path folder = PathFromUtf8(Absolute(outputFile)).parent_path();
            if (!fs::is_directory(folder)) {
                err << "tavisk-merge: the folder of " << outputFile << " does not exist\n";
                return kExitNothingWritten;
            }
            std::error_code ec;
            // symlink_status makes a symbolic link, even a dangling one, count as existing without
            // following it.
            const bool exists = fs::exists(fs::symlink_status(PathFromUtf8(outputFile), ec));
            if (exists && !overwrite) {
                err << "tavisk-merge: " << outputFile << " exists; give --overwrite to replace it\n";
                return kExitNothingWritten;
            }
            // Even with --overwrite only a regular file is replaced, never a folder or a link.
            if (exists && !fs::is_regular_file(fs::symlink_status(PathFromUtf8(outputFile), ec))) {
                err << "tavisk-merge: " << outputFile << " is not a regular file and is not replaced\n";
                return kExitNothingWritten;
            }
        }
        if (outputFile.empty()) {
            // The name is taken at once, so that runs writing into the same folder
            // at the same time never get the same one; with --pdf its PDF name must be free too.
            while (true) {
                outputPath = ReserveOutputFile(
                    NativePathFlavour, JoinOutputPath(NativePathFlavour, Absolute(outputDir), "Combined." + format));
                std::error_code ec;
                if (!pdf || !fs::exists(fs::symlink_status(PathFromUtf8(PdfBeside(outputPath)), ec)))
                    break;
                passedOver.push_back(outputPath);
            }
            finalPath = outputPath;
        } else {
            finalPath = Absolute(outputFile);
            // True when the name was free and is now the run's; an existing file with --overwrite
            // is instead written under a free name beside it and renamed over it later.
            if (ReserveExactFile(PathFromUtf8(finalPath))) {
                outputPath = finalPath;
            } else if (overwrite) {
                outputPath = Utf8Path(FreeNameBeside(PathFromUtf8(finalPath)));
                if (!ReserveExactFile(PathFromUtf8(outputPath)))
                    throw OutputFolderError("the name " + outputPath + " was taken meanwhile");
            } else {
                err << "tavisk-merge: " << outputFile << " exists; give --overwrite to replace it\n";
                return kExitNothingWritten;
            }
        }
    } catch (const OutputFolderError& e) {
        // The passed-over names are released on a failure too.
        for (const std::string& path : passedOver)
            owned.RemoveIfOurs(PathFromUtf8(path));
        err << "tavisk-merge: " << e.what() << "\n";
        return kExitNothingWritten;
    }
    for (const std::string& path : passedOver)
        owned.RemoveIfOurs(PathFromUtf8(path));
    // A Combined name is known once it is taken.
    if (outputFile.empty()) {
        std::vector<FileOfRun> files{{"the output", PathFromUtf8(outputPath)}};
        if (pdf)
            files.push_back({"the PDF copy", PathFromUtf8(PdfBeside(outputPath))});
        if (const std::string clash = SideFileClash(reportPath, logPath, files); !clash.empty()) {
            owned.RemoveIfOurs(PathFromUtf8(outputPath));
            err << "tavisk-merge: " << clash << "\n";
            return kExitNothingWritten;
        }
    }
    if (pdf) {
        // The PDF goes beside the final path, not beside a name written on the way.
        pdfFinal = PdfBeside(finalPath);
        std::error_code ec;
        const bool pdfExists = fs::exists(fs::symlink_status(PathFromUtf8(pdfFinal), ec));
        if (pdfExists && !overwrite) {
            owned.RemoveIfOurs(PathFromUtf8(outputPath));
            err << "tavisk-merge: " << pdfFinal << " exists; give --overwrite to replace it\n";
            return kExitNothingWritten;
        }
        if (pdfExists && !fs::is_regular_file(fs::symlink_status(PathFromUtf8(pdfFinal), ec))) {
            owned.RemoveIfOurs(PathFromUtf8(outputPath));
            err << "tavisk-merge: " << pdfFinal << " is not a regular file and is not replaced\n";
            return kExitNothingWritten;
        }
        // An existing PDF that may be replaced is written under a free name beside it and put in
        // place after the merge.
        options.pdfPath = pdfExists ? Utf8Path(FreeNameBeside(PathFromUtf8(pdfFinal))) : pdfFinal;
    }

    // --log writes to the named file; otherwise the log goes to the state folder.
    std::unique_ptr<EventLog> log;
    if (!logPath.empty())
        log = EventLog::ToFile(PathFromUtf8(Absolute(logPath)));
    else
        log = std::make_unique<EventLog>(environment.stateFolder);
    TMLanguage language(environment.programFolder, "");
    // The built-in texts are used when the language file is missing, so the open-failed notice
    // always has a text.
    language.LoadBuiltInTextsWhenFileIsMissing();

    JobState job;
    // 0 when the backend cannot detect a version.
    job.powerPointVersion = environment.backend.detectVersion ? environment.backend.detectVersion() : 0;
    job.formattingMode = destinationFormatting ? 1 : 0;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        paths.push_back(sources[i].path);
        job.sourcePaths.push_back(sources[i].path);
        job.sourceSlides.push_back(sources[i].slides);
        // Rows are the indexes 0 to n-1 of `paths`, so ConsoleHost's Prefix names the right file
        // for each row.
        job.sourceRows.push_back(std::to_string(i));
    }
    // Where the engine writes, which may be a name beside the file that is replaced; the report
    // later gets finalPath.
    job.outputPath = outputPath;
    job.options = options;
    // The engine wipes the job's copies when the job is done.
    job.passwords = secrets.passwords;
    job.outputPassword = secrets.output;

    ConsoleHost::Ask ask;
    if (askPassword) {
        // The ask function is told whether a stop has been signalled, so a prompt can end when the
        // run is stopped.
        ask = [&environment](const std::string& prompt) {
            return environment.askPassword(prompt, [&environment] { return environment.stop && environment.stop->Signal() != 0; });
        };
    }
    ConsoleHost host(err, paths, verbosity, std::move(ask));
    // The context holds references to job, host and log, which live until the end of this
    // function; toEnd is empty unless --close-powerpoint was given.
    MergeContext context{.job = job,
                         .host = host,
                         .log = *log,
                         .processes = *environment.processes,
                         .createApplication = environment.backend.createApplication,
                         .disturbingProcesses = toEnd,
                         .openFailedText = language.Text("Mainform", "T0067"),
                         .tempFolder = environment.tempFolder,
                         .startHidden = environment.backend.startHidden,
                         .checkSource = environment.backend.checkSource,
                         .prepareSources = environment.backend.prepareSources};
    // A log that cannot be written only warns; the merge still runs.
    try {
        if (!engineNote.empty())
            log->SaveLog("Engine: " + engineNote);
        log->SaveLog("File Save Path:" + finalPath);
    } catch (const std::exception& e) {
        err << "tavisk-merge: cannot write the event log: " << e.what() << "\n";
    }
    job.workerRunning = -1;
    {
        // A stop asked for from now on ends the merge at its next safe point.
        struct Watching {
            StopRequest* stop;
            ~Watching()
            {
                if (stop)
                    stop->Watch(nullptr);
            }
        } watching{environment.stop};
        if (watching.stop)
            watching.stop->Watch(&job);
        environment.backend.runWorker(context);
    }
    // Reasons of a last source that never got a status are printed and counted as a failure.
    host.Flush();

    // The report says where things ended up, not where they were written on the way.
    MergeReport& report = job.report;
    report.outputPath = finalPath;
    if (!options.pdfPath.empty())
        report.pdfPath = pdfFinal;

    // A code of nothing written marks the report as not written; the summary lines are printed
    // unless quiet, and a report file that cannot be written turns a full merge into
    // kExitSomeFailed, leaving other codes as they are.
    auto finish = [&](int code) {
        if (code == kExitNothingWritten)
            report.written = false;
        // Quiet: the failures' own lines (above) are all there is to say.
        if (verbosity != Verbosity::Quiet) {
            for (const SourceReport& source : report.sources)
                err << "  " << ReportSummaryLine(source) << "\n";
            if (const std::string base = ReportBaseLine(report); !base.empty())
                err << "  " << base << "\n";
            if (const std::string protection = ReportProtectionLine(report); !protection.empty())
                err << "  " << protection << "\n";
            for (const std::string& warning : report.warnings)
                err << "tavisk-merge: warning: " << warning << "\n";
        }
        if (!reportPath.empty()) {
            try {
                ReplaceWithText(PathFromUtf8(Absolute(reportPath)), ReportJson(report));
            } catch (const std::exception& e) {
                err << "tavisk-merge: the report " << reportPath << " could not be written: " << e.what() << "\n";
                if (code == kExitAllMerged)
                    code = kExitSomeFailed;
            }
        }
        return code;
    };
    // The output reservation and any PDF are removed only when they are still the run's own, and
    // the reason is printed.
    auto nothingWritten = [&](const char* why) {
        owned.RemoveIfOurs(PathFromUtf8(outputPath));
        if (!options.pdfPath.empty())
            owned.RemoveIfOurs(PathFromUtf8(options.pdfPath));
        err << "tavisk-merge: " << why << "\n";
        return finish(kExitNothingWritten);
    };
    std::error_code ec;
    // The stop is checked first, so a stop signalled even after the engine saved writes nothing.
    if (environment.stop && environment.stop->Signal() != 0)
        return nothingWritten("stopped; nothing was written");
    if (host.jobFailed() && !report.jobError.empty())
        return nothingWritten("nothing was written");
    if (host.merged() == 0)
        return nothingWritten("no source could be merged; nothing was written");
    // The output must exist as a regular file and still be the run's own.
    if (!fs::is_regular_file(fs::symlink_status(PathFromUtf8(outputPath), ec)) || !owned.IsOurs(PathFromUtf8(outputPath)))
        return nothingWritten("the merged file could not be written");

    // Put in place over the file that was there, in one step.
    if (outputPath != finalPath) {
        owned.PutInPlace(PathFromUtf8(outputPath), PathFromUtf8(finalPath), ec);
        if (ec) {
            owned.RemoveIfOurs(PathFromUtf8(outputPath));
            err << "tavisk-merge: " << finalPath << " could not be replaced: " << ec.message() << "\n";
            return finish(kExitNothingWritten);
        }
    }
    owned.Finished(PathFromUtf8(finalPath));
    // A PDF written under a name beside the old one is put in place only when the engine reported
    // no PDF fault; a failure keeps the presentation, records pdfError and sets mergeFailed so the
    // exit code is kExitSomeFailed.
    if (!options.pdfPath.empty() && options.pdfPath != pdfFinal && report.pdfError.empty()) {
        owned.PutInPlace(PathFromUtf8(options.pdfPath), PathFromUtf8(pdfFinal), ec);
        if (ec) {
            owned.RemoveIfOurs(PathFromUtf8(options.pdfPath));
            report.pdfError = "the PDF copy could not be put in place: " + ec.message();
            err << "tavisk-merge: " << pdfFinal << " could not be replaced: " << ec.message() << "\n";
            job.mergeFailed = 1;
        }
    } else if (!options.pdfPath.empty() && report.pdfError.empty()) {
        owned.Finished(PathFromUtf8(pdfFinal));
    }
    std::error_code sizeError;
    // A size that cannot be read leaves the report's byte count as whatever file_size returns on
    // error.
    report.outputBytes = fs::file_size(PathFromUtf8(finalPath), sizeError);
    report.written = true;
    // Only the paths written go to `out`, one a line, the PDF after the presentation.
    out << finalPath << "\n";
    if (!options.pdfPath.empty() && report.pdfError.empty())
        out << pdfFinal << "\n";
    // A written result with any failed source or failed step exits with kExitSomeFailed.
    if (job.mergeFailed || host.failed() > 0) {
        err << "tavisk-merge: some sources could not be merged or a step failed (see above)\n";
        return finish(kExitSomeFailed);
    }
    return finish(kExitAllMerged);
}

} // namespace tavisk::cli
