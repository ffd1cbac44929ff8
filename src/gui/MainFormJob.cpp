// The main window's merge options, the output's name, the list kept as a job
// file, and the job's settings remembered between runs.

#include "gui/UnitMainForm.h"

#include "gui/SlidesColumn.h"
#include "gui/dialogs/FileChoosers.h"
#include "gui/dialogs/MergeOptionsDialog.h"
#include "gui/dialogs/MessageBoxes.h"
#include "language/ProfileFile.h"
#include "language/UserSettings.h"
#include "log/FileAccess.h"
#include "output/OutputRules.h"
#include "output/OwnedFiles.h"
#include "merge/ResultSlideSize.h"
#include "merge/package/EncryptedPackage.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <stdexcept>

namespace tavisk {

namespace fs = std::filesystem;

namespace {

// Column 0 holds each row's file name and its check mark; column 1 holds the full path, which is
// the key the slides column uses to look up a row's size.
constexpr int kColumnFileName = 0;
constexpr int kColumnPath = 1;
// What a job file held for a row beyond its path, check mark and slides (JSON).
constexpr int kJobExtrasRole = Qt::UserRole + 20;
// The output group has this fixed height and sits at the page's bottom; LayOutJobControls stacks
// the formatting group directly above it.
constexpr int kOutputGroupHeight = 117;

QString FromStd(const std::string& text) { return QString::fromStdString(text); }
std::string ToStd(const QString& text) { return text.toStdString(); }

// ".PPTX" -> "pptx".
std::string FormatOfTitle(const QString& title)
{
    // The title is lower-cased first and then loses one leading dot, so ".PPTX" and "PPTX" both
    // give "pptx"; an empty title gives "".
    QString format = title.toLower();
    if (format.startsWith(QLatin1Char('.')))
        format.remove(0, 1);
    return ToStd(format);
}

// Finds the combo item whose data is "." plus the format, ignoring case, so "pptx" matches an item
// holding ".PPTX". It returns -1 when no item matches, and callers treat that as a format this
// program does not offer.
int FormatIndex(const QComboBox* box, const std::string& format)
{
    const QString title = QLatin1Char('.') + FromStd(format);
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemData(i).toString().compare(title, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

void TMainForm::BuildJobControls()
{
    // The texts given here are only keys; ApplyJobTexts replaces them with the language's texts.
    btnmergeoptions = new QPushButton(QStringLiteral("O0001"), GBpowerpointsetting);
    btnmergeoptions->setObjectName(QStringLiteral("btnmergeoptions"));
    connect(btnmergeoptions, &QPushButton::clicked, this, &TMainForm::btnmergeoptionsClick);
    Labmergeoptions = new QLabel(GBpowerpointsetting);
    Labmergeoptions->setObjectName(QStringLiteral("Labmergeoptions"));
    Labmergeoptions->setTextFormat(Qt::PlainText);
    Labmergeoptions->hide();

    // The output's slide size: the choice, and the size it gives with the list as it is.
    Labslidesize = new QLabel(QStringLiteral("S0006"), GBpowerpointsetting);
    Labslidesize->setObjectName(QStringLiteral("Labslidesize"));
    cbbslidesize = new QComboBox(GBpowerpointsetting);
    cbbslidesize->setObjectName(QStringLiteral("cbbslidesize"));
    Labslidesize->setBuddy(cbbslidesize);
    // activated is emitted only when the user picks an entry, so when ShowChoicesSummary selects
    // an entry from code it does not call back into cbbslidesizeChange.
    connect(cbbslidesize, &QComboBox::activated, this, [this] { cbbslidesizeChange(); });
    Labsizeline = new QLabel(GBpowerpointsetting);
    Labsizeline->setObjectName(QStringLiteral("Labsizeline"));
    Labsizeline->setTextFormat(Qt::PlainText);
    QAbstractItemModel* rows = m_list->model();
    // Any change to the rows' number, order or layout re-plans the size line; ScheduleSizeLine
    // folds a burst of these signals into a single pass.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(rows, signal, this, [this] { ScheduleSizeLine(); });
    connect(rows, &QAbstractItemModel::rowsMoved, this, [this] { ScheduleSizeLine(); });
    connect(rows, &QAbstractItemModel::layoutChanged, this, [this] { ScheduleSizeLine(); });
    connect(rows, &QAbstractItemModel::modelReset, this, [this] { ScheduleSizeLine(); });
    // Only the file-name column carries the check mark, so only changes there can alter which rows
    // count toward the size.
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        if (column == kColumnFileName)
            ScheduleSizeLine();
    });
    // A finished read can make a row's size known, so the line is planned again.
    connect(m_slidesColumn, &SlidesColumn::CountRead, this, [this] { ScheduleSizeLine(); });

    Laboutputname = new QLabel(QStringLiteral("O0010"), GBoutputsettingformergepowerpoint);
    Laboutputname->setObjectName(QStringLiteral("Laboutputname"));
    edtoutputname = new QLineEdit(GBoutputsettingformergepowerpoint);
    edtoutputname->setObjectName(QStringLiteral("edtoutputname"));
    edtoutputname->setPlaceholderText(QStringLiteral("Combined"));
    edtoutputname->setClearButtonEnabled(true);
    Laboutputname->setBuddy(edtoutputname);

    // The list file menu's entries are offered in the File menu, above Exit.
    connect(MenuSaveList, &QAction::triggered, this, &TMainForm::MenuSaveListClick);
    // Each entry is inserted before Exit, so the File menu ends Load list, Save list, separator,
    // Exit.
    MenuSaveList->setShortcut(QKeySequence::Save);
    MenuLoadList->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    m_menuFile->insertAction(MenuExit, MenuLoadList);
    m_menuFile->insertAction(MenuExit, MenuSaveList);
    m_menuFile->insertSeparator(MenuExit);
}

void TMainForm::LayOutJobControls()
{
    // The output group takes a third row (the name), the formatting group a
    // second one (the options' summary) while options are chosen; the list
    // gives up the room.
    QWidget* page = GBpowerpointsetting->parentWidget();
    // Worked example: on a page 600 high, the output group's top is 600 - 117 - 3 = 480; with the
    // summary row, the formatting group is 97 high and its top is 480 - 97 - 6 = 377.
    const int groupWidth = page->width() - 10;
    const int outputTop = page->height() - kOutputGroupHeight - 3;
    GBoutputsettingformergepowerpoint->setGeometry(3, outputTop, groupWidth, kOutputGroupHeight);
    const bool summary = !m_choices.IsDefault() || OutputProtected();
    const int formattingHeight = summary ? 97 : 77;
    GBpowerpointsetting->setGeometry(3, outputTop - formattingHeight - 6, groupWidth, formattingHeight);
    // The button is at least 100 wide and right-aligned 14 px inside the group; the radio button
    // is then shortened so that it ends 8 px before the button.
    const int buttonWidth = std::max(100, btnmergeoptions->sizeHint().width());
    btnmergeoptions->setGeometry(groupWidth - 14 - buttonWidth, 17, buttonWidth, 26);
    Rabdiferentmaster->resize(btnmergeoptions->x() - 8 - 14, Rabdiferentmaster->height());
    // Second row: the size box under the format box's column, the line beside it.
    Labslidesize->setGeometry(14, 47, 150, 24);
    // The box's width follows its size hint, clamped to 150..240, so a hint of 300 gives 240.
    const int boxWidth = std::clamp(cbbslidesize->sizeHint().width(), 150, 240);
    cbbslidesize->setGeometry(168, 46, boxWidth, 26);
    const int lineLeft = cbbslidesize->geometry().right() + 10;
    // max keeps the width at 0 instead of a negative value when the group is narrower than the
    // box's right edge.
    Labsizeline->setGeometry(lineLeft, 47, std::max(0, groupWidth - 14 - lineLeft), 24);
    // The widths have just changed, so the stored full texts are elided again to fit.
    ShowElided(Labsizeline, m_sizeLine);
    Labmergeoptions->setGeometry(14, 74, groupWidth - 28, 18);
    ShowElided(Labmergeoptions, m_choicesSummary);
    Labmergeoptions->setVisible(summary);
    Laboutputname->setGeometry(14, 84, 150, 24);
    edtoutputname->setGeometry(168, 83, edtsavepathformergepowerpoint->width(), 26);
    LayOutListArea();
}

void TMainForm::ApplyJobTexts()
{
    btnmergeoptions->setText(LanguageText("Mainform", "O0001"));
    Laboutputname->setText(LanguageText("Mainform", "O0010"));
    Labslidesize->setText(LanguageText("OptionsForm", "S0006"));
    // ShowChoicesSummary runs after the refill, so the refilled box shows m_choices.slideSize
    // again and the summary is rebuilt in the new language.
    FillSlideSizeBox(cbbslidesize, [this](const char* key) { return LanguageText("OptionsForm", key); });
    MenuSaveList->setText(LanguageText("Mainform", "O0014"));
    MenuLoadList->setText(LanguageText("Mainform", "O0015"));
    ShowChoicesSummary();
}

void TMainForm::SetChoices(const MergeChoices& choices)
{
    // Within this window's job code, this is the only place m_choices is assigned; the summary,
    // layout, size line and ChoicesChanged all follow from it.
    m_choices = choices;
    ShowChoicesSummary();
    emit ChoicesChanged();
}

void TMainForm::cbbslidesizeChange()
{
    // Each item's data holds a size name. Empty data, or the size already chosen, does nothing, so
    // picking the current entry again neither logs nor emits a signal.
    const std::string size = ToStd(cbbslidesize->currentData().toString());
    if (size.empty() || size == m_choices.slideSize)
        return;
    SaveLog("MainForm slide size " + size);
    // The current choices are copied, so only the slide size changes.
    MergeChoices choices = m_choices;
    choices.slideSize = size;
    SetChoices(choices);
}

void TMainForm::ScheduleSizeLine()
{
    // The zero-delay timer runs once control is back in the event loop, so adding 20 rows at once
    // gives one ShowSizeLine call, not 20. The flag is cleared before ShowSizeLine runs, so a
    // change made during it schedules another pass.
    if (m_sizeLinePending)
        return;
    m_sizeLinePending = true;
    QTimer::singleShot(0, this, [this] {
        m_sizeLinePending = false;
        ShowSizeLine();
    });
}

void TMainForm::ShowSizeLine()
{
    std::vector<std::optional<SlideExtent>> sources;
    // Only checked rows feed the plan, in list order. A row whose size is not known yet is kept as
    // an empty entry, not skipped.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (item->checkState(kColumnFileName) == Qt::Checked)
            sources.push_back(m_slidesColumn->Size(item->text(kColumnPath)));
    }
    const QString base = FromStd(m_choices.base);
    m_slidesColumn->ReadOutline(base);
    SlideSizeChoice choice;
    // If the stored size name does not parse, the choice stays default-constructed, so the line
    // still shows a plan.
    try {
        choice = SlideSizeChoice::Parse(m_choices.slideSize);
    } catch (const std::invalid_argument&) {
        // Refused with its cause when the merge starts.
    }
    // The base deck's size is passed only when a base is named; otherwise the plan gets nullopt.
    const ResultSlideSize plan =
        PlanResultSlideSize(choice, !base.isEmpty(), base.isEmpty() ? std::nullopt : m_slidesColumn->Size(base), sources);

    // Each source of the size has its own text key; the first key is also the starting value.
    const char* fromKey = "Z0002";
    switch (plan.from) {
    case ResultSlideSize::From::FirstDeck: fromKey = "Z0002"; break;
    case ResultSlideSize::From::BaseDeck: fromKey = "Z0003"; break;
    case ResultSlideSize::From::Largest: fromKey = "Z0004"; break;
    case ResultSlideSize::From::Fixed: fromKey = "Z0005"; break;
    }
    QString line;
    // With a size, the line reads "shape, inches, source", and the shape and its comma are left
    // out when SlideShapeName gives an empty name. With nothing checked, no base and no fixed
    // size, a separate text is shown; otherwise the line names only the source.
    if (plan.size) {
        const QString shape = FromStd(SlideShapeName(*plan.size));
        line = (shape.isEmpty() ? QString() : shape + QStringLiteral(", ")) + FromStd(SlideInchesText(*plan.size))
               + QStringLiteral(", ") + LanguageText("Mainform", fromKey);
    } else if (sources.empty() && base.isEmpty() && plan.from != ResultSlideSize::From::Fixed) {
        line = LanguageText("Mainform", "Z0006");
    } else {
        line = LanguageText("Mainform", "Z0007").arg(LanguageText("Mainform", fromKey));
    }
    // A fitted count of 1 uses one text, while a count of 3 uses the other text with 3 filled in.
    if (plan.fitted > 0)
        line += QStringLiteral("; ")
                + (plan.fitted == 1 ? LanguageText("Mainform", "Z0008")
                                    : LanguageText("Mainform", "Z0009").arg(plan.fitted));
    if (plan.unknown > 0)
        line += QStringLiteral("; ") + LanguageText("Mainform", "Z0010").arg(plan.unknown);
    // The full line is kept so layout can elide it again, and it is set as the tooltip so that a
    // cut-off text can still be read.
    m_sizeLine = line;
    Labsizeline->setToolTip(line);
    ShowElided(Labsizeline, line);
}

void TMainForm::ShowChoicesSummary()
{
    // Each choice that differs from a default-constructed MergeChoices adds one part, in a fixed
    // order: base, size, sections, dividers, PDF, open folder, protection.
    const MergeChoices plain;
    QStringList parts;
    if (!m_choices.base.empty())
        parts << LanguageText("Mainform", "O0003").arg(QFileInfo(FromStd(m_choices.base)).fileName());
    if (m_choices.slideSize != plain.slideSize) {
        QString size = FromStd(m_choices.slideSize);
        // "largest" and "letter" are shown by their translated names, matched without regard to
        // case; any other size name is shown as it is stored.
        if (size.compare(QLatin1String("largest"), Qt::CaseInsensitive) == 0)
            size = LanguageText("OptionsForm", "S0008");
        else if (size.compare(QLatin1String("letter"), Qt::CaseInsensitive) == 0)
            size = LanguageText("OptionsForm", "S0019");
        parts << LanguageText("Mainform", "O0004").arg(size);
    }
    if (m_choices.sections == "per-source")
        parts << LanguageText("Mainform", "O0005");
    else if (m_choices.sections == "none")
        parts << LanguageText("Mainform", "O0006");
    if (m_choices.dividers)
        parts << LanguageText("Mainform", "O0007");
    if (m_choices.pdf)
        parts << LanguageText("Mainform", "O0008");
    // The open-folder choice is listed when it is off, the reverse of the other flags.
    if (!m_choices.openFolder)
        parts << LanguageText("Mainform", "O0009");
    if (OutputProtected())
        parts << LanguageText("Mainform", "O0023");
    // With no parts the summary is empty; otherwise it is the prefix text, one space, and the
    // parts joined with ", ".
    m_choicesSummary = parts.isEmpty() ? QString()
                                       : LanguageText("Mainform", "O0002") + QLatin1Char(' ')
                                             + parts.join(QStringLiteral(", "));
    Labmergeoptions->setToolTip(m_choicesSummary);
    // One choice, shown here and in the dialog; a base deck gives the size.
    SelectComboData(cbbslidesize, FromStd(m_choices.slideSize));
    // The box is also disabled while a merge runs. SetJobControlsEnabled applies the same base
    // rule, so enabling the controls after a merge leaves the box off while a base is named.
    cbbslidesize->setEnabled(m_choices.base.empty() && !MergeRunning());
    LayOutJobControls();
    ScheduleSizeLine();
}

void TMainForm::btnmergeoptionsClick()
{
    SaveLog("MainForm Options click");
    MergeOptionsDialog dialog(this, [this](const char* key) { return LanguageText("OptionsForm", key); });
    dialog.SetChoices(m_choices);
    dialog.SetOutputPassword(QString::fromStdString(m_outputPassword));
    // A cancelled dialog leaves both the password and the choices unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The password is handed to SetOutputPassword before SetChoices, so the summary that
    // SetChoices rebuilds is made after the password has changed; the local copy is then wiped.
    std::string password = ToStd(dialog.OutputPassword());
    SetOutputPassword(password);
    WipeSecret(password);
    SetChoices(dialog.Choices());
}

void TMainForm::SetJobControlsEnabled(bool enabled)
{
    for (QWidget* widget : {static_cast<QWidget*>(btnmergeoptions), static_cast<QWidget*>(edtoutputname)})
        widget->setEnabled(enabled);
    cbbslidesize->setEnabled(enabled && m_choices.base.empty());
    MenuSaveList->setEnabled(enabled);
    MenuLoadList->setEnabled(enabled);
}

// ---------------------------------------------------------------------------
// The merge's options and output

bool TMainForm::PrepareJobChoices()
{
    try {
        // When OptionsOf refuses the choices, its reason is logged and shown, m_job.options keeps
        // its earlier value, and false is returned.
        m_job.options = OptionsOf(m_choices);
    } catch (const std::invalid_argument& e) {
        SaveLog(std::string("Merge options refused: ") + e.what());
        MessageBoxes::ShowError(this, LanguageText("Mainform", "O0021").arg(FromStd(e.what())));
        return false;
    }
    return true;
}

bool TMainForm::ReserveJobOutput(const std::string& extension)
{
    std::string name;
    try {
        // OutputFileName throws for a name it refuses, and an empty result is possible. An empty
        // name skips the existence check and never replaces a file.
        name = OutputFileName(ToStd(edtoutputname->text()), extension);
    } catch (const std::invalid_argument&) {
        MessageBoxes::ShowError(this, LanguageText("Mainform", "O0012").arg(edtoutputname->text().trimmed()));
        return false;
    }
    bool replace = false;
    // The user is asked only when the named output, or its PDF when one is chosen, already exists.
    // If the user agrees, replace is set and the file is put in place later by FinishJobOutput.
    if (!name.empty() && NamedOutputExists(NativePathFlavour, m_job.outputFolder, name, m_choices.pdf)) {
        if (!MessageBoxes::Confirm(this, LanguageText("Mainform", "O0011").arg(FromStd(name)))) {
            SaveLog("Output file kept: " + name);
            return false;
        }
        replace = true;
    }
    try {
        m_outputTarget = ReserveOutputTarget(NativePathFlavour, m_job.outputFolder, name, extension, m_choices.pdf,
                                             replace);
    } catch (const OutputFolderError& e) {
        // When a named output cannot be reserved, the error is shown and false is returned.
        if (!name.empty()) {
            SaveLog(std::string("Exceptional:") + e.what());
            MessageBoxes::ShowError(this, FromStd(e.what()));
            return false;
        }
        // A folder that takes no file leaves the name unreserved; the merge
        // then fails at its first save and says why in the event log.
        m_outputTarget = OutputTarget();
        // The fallback writes directly to its final name, "Combined" plus the extension, made
        // unique within the folder. The written and final paths are the same, and so are the
        // PDF's.
        m_outputTarget.written = m_outputTarget.final = UniqueFileName(
            NativePathFlavour, JoinOutputPath(NativePathFlavour, m_job.outputFolder, "Combined" + extension));
        if (m_choices.pdf)
            m_outputTarget.pdfWritten = m_outputTarget.pdfFinal = PdfBeside(m_outputTarget.final);
    }
    // The merge writes to the written paths; the final paths are used only by FinishJobOutput.
    m_job.outputPath = m_outputTarget.written;
    m_job.options.pdfPath = m_outputTarget.pdfWritten;
    return true;
}

void TMainForm::FinishJobOutput()
{
    // Nothing needs moving when the target does not replace a file and the PDF is already written
    // to its final path.
    if (!m_outputTarget.Replaces() && m_outputTarget.pdfWritten == m_outputTarget.pdfFinal)
        return;
    // The replacement is dropped when the merge failed, or when it was stopped before its output
    // was saved. A run stopped after saving still has its output put in place.
    if ((m_job.stopRequested == 1 && m_job.outputSaved != 1) || m_job.mergeFailed == 1) {
        // The file the user named stays as it was.
        DiscardReplacement(m_outputTarget);
        return;
    }
    try {
        PutOutputInPlace(m_outputTarget);
        m_job.outputPath = m_outputTarget.final;
    } catch (const OutputFolderError& e) {
        // If the output cannot be put in place, the merge is marked as failed; the error box is
        // skipped once closing the window has been confirmed, so the failure is only logged.
        m_job.mergeFailed = 1;
        SaveLog(std::string("Exceptional:") + e.what());
        if (!m_closeConfirmed)
            MessageBoxes::ShowError(this, FromStd(e.what()));
    }
}

// ---------------------------------------------------------------------------
// The list as a job file

void TMainForm::MenuSaveListClick()
{
    SaveLog("Mainform menu save list click");
    const QString file = FileChoosers::SaveFile(this, LanguageText("Mainform", "O0016"),
                                                LanguageText("Mainform", "O0022") + QStringLiteral(" (*.json)"),
                                                QStringLiteral("json"));
    // An empty name means the dialog was cancelled.
    if (!file.isEmpty())
        SaveJobList(file);
}

void TMainForm::ChooseAndOpenJobList()
{
    const QString file = FileChoosers::OpenFile(this, LanguageText("Mainform", "O0017"),
                                                LanguageText("Mainform", "O0022") + QStringLiteral(" (*.json)"));
    if (!file.isEmpty())
        OpenJobList(file);
}

bool TMainForm::SaveJobList(const QString& file)
{
    // The job starts from the last job file opened, so fields this window does not edit are
    // written back unchanged; only the sources are rebuilt, one per row, in list order.
    JobFile job = m_keptJob;
    job.sources.clear();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        JobSource source;
        source.path = ToStd(item->text(kColumnPath));
        source.checked = item->checkState(kColumnFileName) == Qt::Checked;
        source.slides = RowSlides(i).Text();
        // The row's extras are written back exactly as they were read from the job file.
        source.extras = ToStd(item->data(kColumnFileName, kJobExtrasRole).toString());
        job.sources.push_back(std::move(source));
    }
    job.formatting = Rabdiferentmaster->isChecked() ? "keep" : "destination";
    job.outputFolder = ToStd(edtsavepathformergepowerpoint->text());
    // The format comes from the combo item's data, so ".pptx" is stored as "pptx".
    job.format = FormatOfTitle(bsocbboutputformat->currentData().toString());
    job.outputFile.clear();
    // The output path is stored only for a non-empty name. A name that is refused stops the save
    // before anything is written.
    try {
        const std::string name = OutputFileName(ToStd(edtoutputname->text()), "." + job.format);
        if (!name.empty())
            job.outputFile = JoinOutputPath(NativePathFlavour, job.outputFolder, name);
    } catch (const std::invalid_argument&) {
        MessageBoxes::ShowError(this, LanguageText("Mainform", "O0012").arg(edtoutputname->text().trimmed()));
        return false;
    }
    PutChoicesInJob(m_choices, job);
    try {
        // A write error is logged, shown with its cause, and makes the save return false.
        WriteJobFile(PathFromUtf8(ToStd(file)), job);
    } catch (const JobFileError& e) {
        SaveLog(std::string("Exceptional:") + e.what());
        MessageBoxes::ShowError(this, LanguageText("Mainform", "O0020").arg(FromStd(e.what())));
        return false;
    }
    SaveLog("Save list: " + ToStd(file));
    return true;
}

bool TMainForm::OpenJobList(const QString& file)
{
    JobFile job;
    MergeChoices choices;
    std::vector<SlideSelection> slides;
    int formatIndex = bsocbboutputformat->currentIndex();
    QString name;
    // The whole file is read and checked before the list is touched, so a file with any fault is
    // refused as a whole and the user is not asked to replace the list.
    try {
        const std::string where = ToStd(file);
        job = ReadJobFile(PathFromUtf8(where));
        try {
            // This error is thrown again with the file's path in front of it.
            choices = ChoicesOfJob(job);
        } catch (const JobFileError& e) {
            throw JobFileError(where + ": " + e.what());
        }
        // Every slide range is parsed in advance, so the loop that fills the list cannot fail
        // partway; an error names the entry, as in sources[2].slides.
        for (std::size_t i = 0; i < job.sources.size(); ++i) {
            try {
                slides.push_back(job.sources[i].slides.empty() ? SlideSelection()
                                                               : SlideSelection::Parse(job.sources[i].slides));
            } catch (const std::invalid_argument& e) {
                throw JobFileError(where + ": \"sources[" + std::to_string(i) + "].slides\" " + e.what());
            }
        }
        std::string format = job.format;
        // The output path's extension decides the format. For "D:/out/Deck.PPTX" the format is
        // "pptx", which must be a combo item and must agree with "format" if that is also given;
        // the name becomes "Deck", and the folder is taken from the path only when the file names
        // no folder.
        if (!job.outputFile.empty()) {
            const std::string extension = Utf8Path(PathFromUtf8(job.outputFile).extension());
            const std::string named = extension.empty() ? std::string() : FormatOfTitle(FromStd(extension));
            if (FormatIndex(bsocbboutputformat, named) < 0)
                throw JobFileError(where + ": \"output\" must end in the extension of an output format");
            if (!format.empty() && FormatOfTitle(FromStd(format)) != named)
                throw JobFileError(where + ": \"output\" and \"format\" name different formats");
            format = named;
            name = FromStd(Utf8Path(PathFromUtf8(job.outputFile).stem()));
            if (job.outputFolder.empty())
                job.outputFolder = Utf8Path(PathFromUtf8(job.outputFile).parent_path());
        }
        // A format given without an output path is still checked. With neither, the combo keeps
        // its current format.
        if (!format.empty()) {
            formatIndex = FormatIndex(bsocbboutputformat, FormatOfTitle(FromStd(format)));
            if (formatIndex < 0)
                throw JobFileError(where + ": \"format\" is not an output format of this program");
        }
    } catch (const std::exception& e) {
        // Whatever fault the file has, it is refused and the list stays as it is.
        SaveLog(std::string("Exceptional:") + e.what());
        MessageBoxes::ShowError(this, LanguageText("Mainform", "O0019").arg(FromStd(e.what())));
        return false;
    }
    // The user is asked only when the list already has rows, and only after the file has passed
    // every check.
    if (m_list->topLevelItemCount() > 0 && !MessageBoxes::Confirm(this, LanguageText("Mainform", "O0018")))
        return false;

    m_list->clear();
    m_paths.Clear();
    for (std::size_t i = 0; i < job.sources.size(); ++i) {
        const JobSource& source = job.sources[i];
        AddFileRow(FromStd(source.path));
        // The row just added is taken to be the last row in the list.
        const int row = m_list->topLevelItemCount() - 1;
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        item->setCheckState(kColumnFileName, source.checked ? Qt::Checked : Qt::Unchecked);
        SetRowSlides(row, slides[i]);
        item->setData(kColumnFileName, kJobExtrasRole, FromStd(source.extras));
    }
    // An empty formatting or folder value leaves the control as it was. The name is always set, so
    // a file without an output path clears the name field.
    if (!job.formatting.empty())
        Rabdiferentmaster->setChecked(job.formatting == "keep");
    if (!job.outputFolder.empty())
        edtsavepathformergepowerpoint->setText(FromStd(job.outputFolder));
    bsocbboutputformat->setCurrentIndex(formatIndex);
    edtoutputname->setText(name);
    SetChoices(choices);
    // The job is remembered so that a later save writes back the fields this window does not show.
    m_keptJob = job;
    SaveLog("Open list: " + ToStd(file));
    return true;
}

// ---------------------------------------------------------------------------
// Remembered between runs

void TMainForm::RestoreRememberedMerge()
{
    const RememberedMerge merge = ReadRememberedMerge(m_setup.writableFolder / kUserSettingsFileName);
    if (!merge.outputFolder.empty())
        edtsavepathformergepowerpoint->setText(FromStd(merge.outputFolder));
    // A remembered format is applied only when it is not empty and the combo offers it; the
    // choices are always applied through SetChoices.
    if (const int index = FormatIndex(bsocbboutputformat, merge.format); !merge.format.empty() && index >= 0)
        bsocbboutputformat->setCurrentIndex(index);
    if (!merge.formatting.empty())
        Rabdiferentmaster->setChecked(merge.formatting == "keep");
    SetChoices(merge.choices);
}

void TMainForm::SaveRememberedMergeSetting()
{
    if (!m_shown)
        return; // the controls never held the remembered values
    RememberedMerge merge;
    merge.outputFolder = ToStd(edtsavepathformergepowerpoint->text());
    merge.format = FormatOfTitle(bsocbboutputformat->currentData().toString());
    merge.formatting = Rabdiferentmaster->isChecked() ? "keep" : "destination";
    merge.choices = m_choices;
    try {
        // A failed write is ignored.
        SaveRememberedMerge(m_setup.writableFolder / kUserSettingsFileName, merge);
    } catch (const ProfileWriteError&) {
        // The window starts with its defaults next time.
    }
}

} // namespace tavisk
