#pragma once
// The language manager: finds the language files in the "Language" folder beside
// the program, decides which one is in use, holds the texts that messages and
// secondary windows read (the LanguageTexts), and hands the main window's
// captions to the window by control name.
//
// A language file is a profile file (see ProfileFile.h) with an [Info] section:
//   Language    display name; a file with an empty name is no language file
//   LanguageID  Windows language id, decimal or hexadecimal after 0x, 0X or $
//   Version     the file is usable only when this is exactly "1.0"
// and text sections such as [Application], [Mainform] and [AboutForm].

#include "language/ProfileFile.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavisk {

// A LanguageText is named by the section and key of the file it comes from.
struct LanguageTextKey {
    std::string_view section;
    std::string_view key;
};

// Every LanguageText the program reads, in load order.
inline constexpr LanguageTextKey kLanguageTextKeys[] = {
    {"Application", "S0007"}, // home page address shown in the About window
    {"Application", "S0008"}, // mail address shown in the About window
    {"Application", "S0010"}, // text after the product name in titles
    {"Mainform", "T0017"},    // question before the main window closes
    {"Mainform", "T0063"},    // question at start-up when PowerPoint is running
    {"Mainform", "T0053"},    // merge finished
    {"Mainform", "T0062"},    // no row of the merge list is checked
    {"Mainform", "T0064"},    // merge finished with an error
    {"Mainform", "T0065"},    // no usable PowerPoint
    {"Mainform", "T0066"},    // output format not supported
    {"Mainform", "L0031"},    // merge stopped by the user
    {"Mainform", "T0067"},    // a source presentation could not be opened
    {"Mainform", "T0068"},    // Stop pressed after the merged output was saved
    {"Mainform", "F0001"},    // title of the add-folder dialog
    {"Mainform", "F0002"},    // title of the output folder dialog
    {"Mainform", "L0033"},    // text of the saving overlay
    {"Mainform", "P0001"},    // status bar during a merge: rows done (%1) of rows (%2)
    {"Mainform", "P0002"},    // status bar after a merge: rows merged (%1) of rows (%2)
    {"Mainform", "P0003"},    // the same with rows failed (%3)
    {"Mainform", "H0001"},    // hint of the Add files button
    {"Mainform", "H0002"},    // hint of the Add folder button
    {"Mainform", "H0003"},    // hint of the Remove button
    {"Mainform", "H0004"},    // hint of the Clear All button
    {"Mainform", "H0005"},    // hint of the Merge button
    {"Mainform", "H0006"},    // hint of the Home button
    {"Mainform", "H0007"},    // hint of the Help button
    {"Mainform", "N0001"},    // title of the Options menu
    {"Mainform", "N0002"},    // title of its Language submenu
    {"Mainform", "E0001"},    // the output folder (%1) could not be created
    {"Mainform", "E0002"},    // ... because the folder above it is missing
    {"Mainform", "E0003"},    // ... because writing there is not allowed
    {"Mainform", "E0004"},    // ... because the drive is read-only
    {"Mainform", "E0005"},    // ... because the drive is full
    {"Mainform", "E0006"},    // ... because a file of that name is in the way
    {"AboutForm", "S0001"},   // caption of the About window
    {"AboutForm", "S0007"},   // label before the mail address
    {"AboutForm", "S0008"},   // label before the home page
    // The job report, the per-failure box option and the list's order commands.
    {"Mainform", "R0001"},   // Actions menu entry that opens the job report
    {"Mainform", "R0002"},   // Actions menu option: a box for each source that cannot be opened
    {"Mainform", "R0003"},   // status bar button that opens the job report
    {"Mainform", "R0004"},   // after the failed files listed in the final box: how many more (%1)
    {"Mainform", "R0005"},   // list pop-up: move the selected rows to the top
    {"Mainform", "R0006"},   // list pop-up: move the selected rows to the bottom
    {"Mainform", "R0007"},   // list pop-up: sort the rows by file name
    {"Mainform", "R0008"},   // question before Clear all empties the list
    {"ReportForm", "S0001"}, // caption of the job report
    {"ReportForm", "S0002"}, // column: file name
    {"ReportForm", "S0003"}, // column: outcome
    {"ReportForm", "S0004"}, // column: slides taken
    {"ReportForm", "S0005"}, // column: cause
    {"ReportForm", "S0006"}, // column: changes
    {"ReportForm", "S0007"}, // output file (%1) and its size (%2)
    {"ReportForm", "S0008"}, // no output file written
    {"ReportForm", "S0009"}, // button: remove the failed rows
    {"ReportForm", "S0010"}, // button: open the output
    {"ReportForm", "S0011"}, // button: close
    {"ReportForm", "S0012"}, // outcome merged
    {"ReportForm", "S0013"}, // outcome partly merged
    {"ReportForm", "S0014"}, // outcome failed
    {"ReportForm", "S0015"}, // outcome not reached
    {"ReportForm", "S0016"}, // slides taken (%1) of the count (%2)
    {"ReportForm", "S0017"}, // change: converted
    {"ReportForm", "S0018"}, // change: fitted from size %1 to %2
    {"ReportForm", "S0019"}, // change: slide jumps re-pointed (%1)
    {"ReportForm", "S0020"}, // change: slide jumps dropped (%1)
    {"ReportForm", "S0021"}, // change: comments carried (%1)
    {"ReportForm", "S0022"}, // change: notes pages carried (%1)
    {"ReportForm", "S0023"}, // change: media carried (%1)
    {"ReportForm", "S0024"}, // change: OLE objects carried (%1)
    {"ReportForm", "S0025"}, // change: font not embedded (%1)
    {"ReportForm", "S0026"}, // change: macros dropped
    {"ReportForm", "S0027"}, // change: slides lost (%1)
    {"ReportForm", "S0028"}, // the job's own error (%1)
    {"ReportForm", "S0029"}, // the merged presentation is protected with a password
    // Slides column and slide picker
    {"Mainform", "S0001"},    // caption of the Slides column
    {"Mainform", "S0002"},    // Slides cell: every slide, count unknown
    {"Mainform", "S0003"},    // Slides cell: every slide (%1: count)
    {"Mainform", "S0004"},    // Slides cell: range (%1), slides taken (%2) of count (%3)
    {"Mainform", "S0005"},    // list pop-up menu: open the slide picker
    {"Mainform", "S0006"},    // a typed slide range is refused (%1: why)
    {"SlidePicker", "S0001"}, // caption of the slide picker (%1: file name)
    {"SlidePicker", "S0002"}, // Select all button
    {"SlidePicker", "S0003"}, // Select none button
    {"SlidePicker", "S0004"}, // OK button
    {"SlidePicker", "S0005"}, // Cancel button
    {"SlidePicker", "S0006"}, // while the slides are drawn
    {"SlidePicker", "S0007"}, // the slides could not be drawn (%1: why)
    {"SlidePicker", "S0008"}, // slides taken (%1) of count (%2)
    // The show view beside the merge list.
    {"ShowView", "V0001"}, // title of the View menu
    {"ShowView", "V0002"}, // View menu: show the show view
    {"ShowView", "V0003"}, // accessible name of the show view
    {"ShowView", "V0004"}, // accessible description of the show view
    {"ShowView", "V0005"}, // heading of the base deck's slides (%1: its file name)
    {"ShowView", "V0007"}, // a title slide (%1: its text)
    {"ShowView", "V0008"}, // a slide (%1) of a file (%2)
    {"ShowView", "V0009"}, // a slide the range leaves out
    {"ShowView", "V0010"}, // a slide's number in the result (%1) and what it is (%2)
    {"ShowView", "V0011"}, // the view when no row is checked
    {"ShowView", "V0012"}, // a range that takes none of its deck's slides
    {"ShowView", "V0013"}, // a deck whose slides are being counted
    {"ShowView", "V0014"}, // accessible name of the list and the view side by side
    // The merge options, the output's name and job files.
    {"Mainform", "O0001"},    // caption of the Options button
    {"Mainform", "O0002"},    // start of the options' summary line
    {"Mainform", "O0003"},    // summary: the base deck (%1: its file name)
    {"Mainform", "O0004"},    // summary: the slide size (%1)
    {"Mainform", "O0005"},    // summary: one section per source
    {"Mainform", "O0006"},    // summary: no sections
    {"Mainform", "O0007"},    // summary: title slides before the sources
    {"Mainform", "O0008"},    // summary: a PDF copy
    {"Mainform", "O0009"},    // summary: the output folder is not opened
    {"Mainform", "O0010"},    // label of the output name edit
    {"Mainform", "O0011"},    // question before a named output (%1) is replaced
    {"Mainform", "O0012"},    // a name (%1) that cannot be a file name
    {"Mainform", "O0014"},    // list menu: save the list
    {"Mainform", "O0015"},    // list menu: open a list
    {"Mainform", "O0016"},    // title of the save-list dialog
    {"Mainform", "O0017"},    // title of the open-list dialog
    {"Mainform", "O0018"},    // question before an opened list replaces the rows
    {"Mainform", "O0019"},    // a job file (%1: the fault) could not be opened
    {"Mainform", "O0020"},    // a job file (%1: the fault) could not be saved
    {"Mainform", "O0021"},    // the merge options (%1: the fault) cannot be used
    {"Mainform", "O0022"},    // name of the job file type in the file dialogs
    {"Mainform", "O0023"},    // options summary: the output is protected with a password
    {"Mainform", "O0024"},    // a protected output in a format that cannot be protected
    {"OptionsForm", "S0001"}, // caption of the merge options dialog
    {"OptionsForm", "S0002"}, // label of the base deck
    {"OptionsForm", "S0003"}, // base deck edit when none is chosen
    {"OptionsForm", "S0004"}, // title of the base deck chooser
    {"OptionsForm", "S0005"}, // name of the base deck file types
    {"OptionsForm", "S0006"}, // label of the slide size
    {"OptionsForm", "S0007"}, // slide size of the first source
    {"OptionsForm", "S0008"}, // largest slide size of the sources
    {"OptionsForm", "S0009"}, // label of the sections
    {"OptionsForm", "S0010"}, // sections: the sources' own
    {"OptionsForm", "S0011"}, // sections: one per source
    {"OptionsForm", "S0012"}, // sections: none
    {"OptionsForm", "S0013"}, // check: title slides
    {"OptionsForm", "S0014"}, // check: PDF copy
    {"OptionsForm", "S0015"}, // check: open the output folder
    {"OptionsForm", "S0016"}, // OK button
    {"OptionsForm", "S0017"}, // Cancel button
    {"OptionsForm", "S0018"}, // button that removes the base deck
    {"OptionsForm", "S0019"}, // the Letter slide size
    {"OptionsForm", "S0020"}, // check: protect the output with a password
    {"OptionsForm", "S0021"}, // label of the output's password
    {"OptionsForm", "S0022"}, // label of the output's password typed again
    {"OptionsForm", "S0023"}, // the two passwords differ
    {"OptionsForm", "S0024"}, // protection chosen without a password
    // The box that asks for a protected source's password during a merge.
    {"PasswordForm", "S0001"}, // caption
    {"PasswordForm", "S0002"}, // the question (%1: the file's name)
    {"PasswordForm", "S0003"}, // label of the password
    {"PasswordForm", "S0004"}, // the last password given was wrong
    {"PasswordForm", "S0005"}, // OK button
    {"PasswordForm", "S0006"}, // button: skip this file
    {"PasswordForm", "S0007"}, // button: skip all files that ask
    {"PasswordForm", "S0008"}, // hint of the Skip all button
    // The output's slide size line.
    {"Mainform", "Z0002"},    // the size comes from the first source
    {"Mainform", "Z0003"},    // the size comes from the base deck
    {"Mainform", "Z0004"},    // the size comes from the largest source
    {"Mainform", "Z0005"},    // the size is a fixed one
    {"Mainform", "Z0006"},    // no source is checked
    {"Mainform", "Z0007"},    // the size is not known yet (%1: where it comes from)
    {"Mainform", "Z0008"},    // one source will be fitted
    {"Mainform", "Z0009"},    // sources (%1) will be fitted
    {"Mainform", "Z0010"},    // sources (%1) whose size is known only while merging
    // The list, its status words, box captions, format names and the engine's causes.
    {"Mainform", "Y0001"}, // caption of the list's file name column
    {"Mainform", "Y0002"}, // caption of the list's path column
    {"Mainform", "Y0003"}, // caption of the list's type column
    {"Mainform", "Y0004"}, // caption of the list's status column
    {"Mainform", "Y0005"}, // button that opens the output folder
    {"Mainform", "B0008"}, // caption of the Merge button while a merge runs
    {"Mainform", "Y0006"}, // status of the row being merged
    {"Mainform", "Y0007"}, // status of a row merged
    {"Mainform", "Y0008"}, // status of a row that failed
    {"Mainform", "Y0011"}, // hint of the small add button beside the list
    {"Mainform", "Y0012"}, // hint of the small remove button beside the list
    {"Mainform", "Y0013"}, // hint of the small up button beside the list
    {"Mainform", "Y0014"}, // hint of the small down button beside the list
    {"Mainform", "Y0015"}, // name of the merge list for screen readers
    {"Mainform", "K0001"}, // caption of a notice box
    {"Mainform", "K0002"}, // caption of a question box
    {"Mainform", "K0003"}, // caption of an error box
    {"Mainform", "Y0030"}, // file dialog filter: every format
    {"Mainform", "Y0031"}, // type: .ppt
    {"Mainform", "Y0032"}, // type: .pptx
    {"Mainform", "Y0033"}, // type: .pptm
    {"Mainform", "Y0034"}, // type: .pps
    {"Mainform", "Y0035"}, // type: .ppsx
    {"Mainform", "Y0036"}, // type: .ppsm
    {"Mainform", "Y0041"}, // output format .ppt
    {"Mainform", "Y0042"}, // output format .pptx
    {"Mainform", "Y0043"}, // output format .pptm
    {"Mainform", "Y0044"}, // output format .pps
    {"Mainform", "Y0045"}, // output format .ppsx
    {"Mainform", "Y0046"}, // output format .ppsm
    {"Mainform", "Y0100"}, // cause of no known kind (%1: the cause in English)
    {"Mainform", "Y0101"}, // cause: encrypted
    {"Mainform", "Y0102"}, // cause: the file does not exist
    {"Mainform", "Y0103"}, // cause: the file cannot be read
    {"Mainform", "Y0104"}, // cause: changed during the merge
    {"Mainform", "Y0105"}, // cause: no sandbox for LibreOffice
    {"Mainform", "Y0106"}, // cause: LibreOffice not set up
    {"Mainform", "Y0107"}, // cause: conversion failed
    {"Mainform", "Y0108"}, // cause: conversion timed out
    {"Mainform", "Y0109"}, // cause: stopped before the conversion
    {"Mainform", "Y0110"}, // cause: above the read limits
    {"Mainform", "Y0111"}, // cause: damaged package
    {"Mainform", "Y0112"}, // cause: not an Office Open XML package
    {"Mainform", "Y0113"}, // cause: every password given is wrong
    {"Mainform", "Y0114"}, // cause: skipped, no password given
    {"Mainform", "Y0115"}, // cause: encrypted data fails its integrity check
    {"Mainform", "Y0116"}, // cause: an encryption not read (%2: the detail)
};

// One caption of the main window written straight from the language file.
struct CaptionEntry {
    std::string_view key;         // key in section [Mainform]
    std::string_view controlName; // objectName of the control in TMainForm
    bool leadingBlank;            // popup items show one blank before the text
};

inline constexpr std::string_view kCaptionSection = "Mainform";

// The main window's captions, in the order they are applied.
inline constexpr CaptionEntry kCaptionTable[] = {
    {"M0012", "MenuFile", false},
    {"M0013", "MenuActions", false},
    {"M0014", "MenuHelp", false},
    {"M0001", "MenuAddfile", false},
    {"M0002", "MenuAddfolder", false},
    {"M0003", "MenuRemovefile", false},
    {"M0004", "MenuClearall", false},
    {"M0005", "MenuSelectall", false},
    {"M0015", "MenuExit", false},
    {"M0006", "MenuWebsite", false},
    {"M0011", "MenuAbout", false},
    {"M0007", "MenuContent", false},
    {"M0010", "MenuReport", false},
    {"M0016", "MenuMerge", false},
    {"M0017", "MenuStop", false},
    {"C0012", "Rabdiferentmaster", false},
    {"L0032", "Laboutputformat", false},
    {"L0009", "Laboutputpath", false},
    {"G0003", "GBoutputsettingformergepowerpoint", false},
    {"G0008", "GBpowerpointsetting", false},
    {"B0001", "bsbtnaddfile", false},
    {"B0002", "bsbtnaddfolder", false},
    {"B0003", "bsbtnremove", false},
    {"B0004", "bsbtnremoveall", false},
    {"B0007", "bsbtnconvert", false},
    {"B0009", "bsbtnhome", false},
    {"B0011", "bsbtnhelp", false},
    {"PM0001", "PopOpenforMergePowerPoint", true},
    {"PM0002", "PopRemoveforMergePowerPoint", true},
    {"PM0003", "PopMoveupforMergePowerPoint", true},
    {"PM0004", "PopMovedownforMergePowerPoint", true},
    {"PM0005", "PopClearAllforMergePowerPoint", true},
    {"PM0006", "PopCheckAllforMergePowerPoint", true},
};

// A caption ready to be set on the control with that objectName.
struct ControlCaption {
    std::string controlName;
    std::string caption;
};

// The window side of applying a language; the main window implements it.
class LanguageHost {
public:
    virtual ~LanguageHost() = default;
    virtual void SetControlCaption(const std::string& controlName, const std::string& caption) = 0;
    // Window caption and application title: productName, a blank and
    // [Application] S0010 as the manager holds it now.
    virtual void SetMainCaption() = 0;
    // Label Labsaving of the saving overlay TFrmIni.
    virtual void SetSavingCaption(const std::string& text) = 0;
};

// The ISO 639 code of a Windows language id ("de" for 1031 and every other
// German id); "" for an id this table lacks.
std::string IsoLanguageCode(int languageId);

// [Info] LanguageID text as a number: decimal, or hexadecimal after "0x", "0X"
// or "$"; 0 for anything else.
int ParseLanguageId(std::string_view text);

class TMLanguage {
public:
    // The id DefaultLanguageFile looks for (US English).
    static constexpr int kDefaultLanguageId = 1033;

    // Create: the files are looked for in programFolder/Language. savedPath is
    // the remembered file (empty when none); without it the default file is
    // used. Texts are loaded when that file exists and is usable; captions are
    // applied only by ChangeLanguage.
    TMLanguage(std::filesystem::path programFolder, std::string savedPath);

    // The window that ApplyToMainWindow writes to; none until it is set.
    void SetHost(LanguageHost* host) { m_host = host; }

    // Switches to the file whose display name is `name`; an empty name
    // re-applies the file in use. An unusable file changes nothing; a missing
    // file loads and applies nothing.
    void ChangeLanguage(std::string_view name);

    // Fills every LanguageText from `file` (the key name when it lacks the key).
    void LoadTexts(const ProfileFile& file);

    // For a program that may run without its Language folder (the command line
    // copied alone): when the file in use does not exist, fills every
    // LanguageText from the English file built into the program and returns
    // true. A file in use that exists is left as creation found it, usable or
    // not; the file in use and the menu entries stay as they are.
    bool LoadBuiltInTextsWhenFileIsMissing();

    // Writes the caption table, then the main caption, then the saving label
    // through the host.
    void ApplyToMainWindow(const ProfileFile& file);

    // The captions of the caption table as `file` gives them, in table order.
    static std::vector<ControlCaption> ReadCaptions(const ProfileFile& file);

    // Full paths of the files in the language folder whose [Info] Language is
    // not empty, sorted by file name so that the order (the tie-break between
    // files) is the same on every file system.
    std::vector<std::string> ListLanguageFiles() const;

    static std::string ReadLanguageName(const std::string& path);
    static int ReadLanguageId(const std::string& path);

    // [Info] Version is exactly "1.0". When `path` names no existing file the
    // file in use is checked instead, or the default file when none is in use.
    bool IsUsableLanguageFile(const std::string& path) const;

    // First listed file whose display name equals `name` (case-sensitive), or "".
    std::string FindFileByName(std::string_view name) const;
    // First listed file whose id equals `id`, or `fallback`.
    std::string FindFileByLanguageId(int id, const std::string& fallback) const;
    // The first file with id 1033, else Language/Default.Ini.
    std::string DefaultLanguageFile() const;

    // Display names of the usable files, built once at creation: the entries
    // of the language menu, each meant to call ChangeLanguage with its name.
    const std::vector<std::string>& LanguageMenuEntries() const { return m_menuEntries; }

    // Full path of the file in use; it may name a missing or unusable file.
    const std::string& CurrentFile() const { return m_currentFile; }

    const std::filesystem::path& LanguageFolder() const { return m_languageFolder; }

    // The LanguageText [section] key (names match without regard to letter
    // case): the file's value, the key name when the file lacks it, or "" while
    // no usable file has been loaded. Throws std::out_of_range for a pair that
    // is not in kLanguageTextKeys.
    std::string Text(std::string_view section, std::string_view key) const;

private:
    std::size_t IndexOf(std::string_view section, std::string_view key) const;

    std::filesystem::path m_languageFolder;
    std::string m_currentFile;
    std::vector<std::string> m_texts;
    std::vector<std::string> m_menuEntries;
    LanguageHost* m_host = nullptr;
};

} // namespace tavisk
