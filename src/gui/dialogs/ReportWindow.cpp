/*
 * Shows the outcome of a merge in a non-modal window. Each source gets one row with its name,
 * outcome, slide count, cause and changes; below them are a text block about the output file and
 * buttons to remove failed rows, open the merged file and close. Fill sets every text, headers and
 * button captions included, each time it runs, then rebuilds the rows and records whether anything
 * failed and whether output was written. UpdateButtons sets the buttons' enabled state from those
 * flags and from SetRemoveAllowed. Open and showEvent both put the focus on Close.
 */
#include "gui/dialogs/ReportWindow.h"

#include "gui/WindowTexts.h"

#include "gui/dialogs/MessageBoxes.h"
#include "job/JobOutcome.h"
#include "job/ReportFile.h"
#include "merge/SlideRanges.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tavisk {

namespace {

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

// C locale with six significant digits: 960 gives "960" and 720.5 gives "720.5", always with a dot
// whatever the user's locale.
QString Points(float value) { return QLocale::c().toString(double(value), 'g', 6); }

// Draws a cell's text wrapped at its column's width and makes the row as tall
// as the longest text needs, so that long causes and changes are read in full.
class WrappingDelegate : public QStyledItemDelegate {
public:
    explicit WrappingDelegate(QTreeWidget* view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QString text = index.data().toString();
        // Eight pixels of the column width are kept as margin, e.g. the 260-pixel cause column
        // wraps at 252.
        const int width = m_view->columnWidth(index.column()) - 8;
        if (width > 0 && !text.isEmpty()) {
            // The 100000-pixel height only leaves room for any number of lines. A cause needing
            // three 15-pixel lines measures 45, so the row becomes at least 51 pixels tall, and it
            // is never shorter than the default hint.
            const QRect needed = option.fontMetrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text);
            size.setHeight(std::max(size.height(), needed.height() + 6));
        }
        return size;
    }

private:
    QTreeWidget* m_view;
};

} // namespace

TReportWindow::TReportWindow(std::function<QString(const char*)> text, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_text(std::move(text))
{
    setObjectName(QStringLiteral("ReportForm"));
    setModal(false);
    resize(900, 380);

    auto* layout = new QVBoxLayout(this);
    m_rows = new QTreeWidget(this);
    m_rows->setObjectName(QStringLiteral("ReportRows"));
    m_rows->setColumnCount(ColumnCount);
    m_rows->setRootIsDecorated(false);
    m_rows->setItemsExpandable(false);
    // Causes and changes can be long: their rows grow instead of cutting them.
    m_rows->setWordWrap(true);
    m_rows->setUniformRowHeights(false);
    // The delegate is parented to the view, which deletes it.
    m_rows->setItemDelegate(new WrappingDelegate(m_rows));
    m_rows->setAlternatingRowColors(true);
    m_rows->setSelectionMode(QAbstractItemView::NoSelection);
    m_rows->setFocusPolicy(Qt::NoFocus);
    m_rows->setTextElideMode(Qt::ElideNone);
    m_rows->setColumnWidth(ColumnFile, 200);
    m_rows->setColumnWidth(ColumnOutcome, 120);
    m_rows->setColumnWidth(ColumnSlides, 70);
    m_rows->setColumnWidth(ColumnCause, 260);
    layout->addWidget(m_rows, 1);

    m_output = new QLabel(this);
    m_output->setObjectName(QStringLiteral("LabReportOutput"));
    m_output->setTextFormat(Qt::PlainText);
    m_output->setWordWrap(true);
    m_output->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_output);

    auto* buttons = new QDialogButtonBox(this);
    // Button captions stay empty here because Fill sets them along with every other text.
    m_removeFailed = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    m_removeFailed->setObjectName(QStringLiteral("btnRemoveFailedRows"));
    m_openMerged = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    m_openMerged->setObjectName(QStringLiteral("btnOpenMergedFile"));
    m_close = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    m_close->setObjectName(QStringLiteral("btnCloseReport"));
    layout->addWidget(buttons);

    // Enter closes the report: removing rows is never the default, it has no undo.
    m_close->setDefault(true);

    connect(m_removeFailed, &QPushButton::clicked, this, &TReportWindow::removeFailedRows);
    connect(m_openMerged, &QPushButton::clicked, this, [this] { MessageBoxes::OpenWithShell(m_outputPath); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
}

void TReportWindow::Fill(const MergeReport& report)
{
    // Texts are set on every fill, so a report filled again after the texts change shows the new
    // ones.
    setWindowTitle(Text("S0001"));
    m_rows->setHeaderLabels({Text("S0002"), Text("S0003"), Text("S0004"), Text("S0005"), Text("S0006")});
    m_removeFailed->setText(Text("S0009"));
    m_openMerged->setText(Text("S0010"));
    m_close->setText(Text("S0011"));

    // The flag is reset together with the rows, so only the current report decides whether
    // removing failed rows is offered.
    m_rows->clear();
    m_anyFailed = false;
    for (const SourceReport& source : report.sources) {
        auto* row = new QTreeWidgetItem(m_rows);
        const QString path = FromStd(source.path);
        row->setText(ColumnFile, QFileInfo(path).fileName());
        row->setToolTip(ColumnFile, path);
        // NotReached keeps this default key; Partly counts as a failure, as Failed does.
        const char* outcome = "S0015";
        switch (source.outcome) {
        case SourceReport::Outcome::Merged:
            outcome = "S0012";
            break;
        case SourceReport::Outcome::Partly:
            outcome = "S0013";
            m_anyFailed = true;
            break;
        case SourceReport::Outcome::Failed:
            outcome = "S0014";
            m_anyFailed = true;
            break;
        case SourceReport::Outcome::NotReached:
            break;
        }
        row->setText(ColumnOutcome, Text(outcome));
        // E.g. 3 slides taken of 5 fill S0016 with 3 and 5. A source not reached, or one with no
        // slides, leaves the column empty.
        if (source.outcome != SourceReport::Outcome::NotReached && source.slideCount > 0)
            row->setText(ColumnSlides, Text("S0016").arg(source.slidesTaken.size()).arg(source.slideCount));
        const std::string cause = CauseBesideName(source.cause, source.path);
        // The cause goes through the m_cause translator when one is set and the cause is not
        // empty; otherwise the raw text is shown.
        row->setText(ColumnCause, m_cause && !cause.empty() ? m_cause(cause) : FromStd(cause));
        row->setText(ColumnChanges, ChangesOf(source));
        // The full cause and change texts are repeated as tooltips, so they can be read without
        // widening the columns.
        for (const int column : {int(ColumnCause), int(ColumnChanges)})
            row->setToolTip(column, row->text(column));
    }

    m_outputPath = FromStd(report.outputPath);
    m_written = report.written;
    QString output = m_written ? Text("S0007").arg(QDir::toNativeSeparators(m_outputPath),
                                                   QLocale().formattedDataSize(qint64(report.outputBytes)))
                               : Text("S0008");
    // The protection line is added only when a file was written. The job error, the PDF error and
    // each warning follow, each on its own line.
    if (m_written && report.outputProtected)
        output += QLatin1Char('\n') + Text("S0029");
    if (!report.jobError.empty())
        output += QLatin1Char('\n') + Text("S0028").arg(m_cause ? m_cause(report.jobError) : FromStd(report.jobError));
    if (!report.pdfError.empty())
        output += QLatin1Char('\n') + FromStd(report.pdfError);
    for (const std::string& warning : report.warnings)
        output += QLatin1Char('\n') + FromStd(warning);
    m_output->setText(output);
    UpdateButtons();
    NameControlsForScreenReaders(this);
}

void TReportWindow::Open()
{
    show();
    raise();
    // A report that is already open could stay behind other windows after show alone; raise and
    // activateWindow bring it forward.
    activateWindow();
    // A window that was open already gets no show event.
    m_close->setFocus(Qt::OtherFocusReason);
}

void TReportWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_close->setFocus(Qt::OtherFocusReason);
}

void TReportWindow::SetRemoveAllowed(bool allowed)
{
    m_removeAllowed = allowed;
    UpdateButtons();
}

void TReportWindow::UpdateButtons()
{
    // Removing failed rows needs both the caller's permission and at least one partly merged or
    // failed row. Opening the merged file needs a written file with a known path.
    m_removeFailed->setEnabled(m_removeAllowed && m_anyFailed);
    m_openMerged->setEnabled(m_written && !m_outputPath.isEmpty());
}

QString TReportWindow::ChangesOf(const SourceReport& source) const
{
    QStringList changes;
    // Lost slides are given as one compact range text built by CompactSlideRange.
    if (!source.slidesLost.empty())
        changes << Text("S0027").arg(FromStd(CompactSlideRange(source.slidesLost)));
    if (source.converted)
        changes << Text("S0017");
    if (source.fitted) {
        const auto& [from, to] = *source.fitted;
        // E.g. a source fitted from 960 by 540 to 720 by 540 gives "960x540" and "720x540" as the
        // two arguments.
        changes << Text("S0018").arg(Points(from.width) + QLatin1Char('x') + Points(from.height),
                                     Points(to.width) + QLatin1Char('x') + Points(to.height));
    }
    // Note kinds that are reported only by a count map to their text key. A note whose kind
    // matches none of these, nor the font or macro kinds, adds nothing.
    const std::pair<const char*, const char*> counted[] = {
        {automation::kNoteJumpsRepointed, "S0019"}, {automation::kNoteJumpsDropped, "S0020"},
        {automation::kNoteComments, "S0021"},       {automation::kNoteNotes, "S0022"},
        {automation::kNoteMedia, "S0023"},          {automation::kNoteOle, "S0024"},
    };
    QStringList fonts;
    for (const automation::MergeNote& note : source.notes) {
        if (note.kind == automation::kNoteFontNotEmbedded) {
            // Font names are gathered here and reported as one entry, e.g. two fonts joined with
            // ", ", after all the note entries.
            fonts << FromStd(note.detail);
        } else if (note.kind == automation::kNoteMacrosDropped) {
            changes << Text("S0026");
        } else {
            for (const auto& [kind, key] : counted) {
                if (note.kind == kind)
                    changes << Text(key).arg(note.count);
            }
        }
    }
    if (!fonts.isEmpty())
        changes << Text("S0025").arg(fonts.join(QStringLiteral(", ")));
    for (const std::string& remark : source.remarks)
        changes << FromStd(remark);
    // Entries in order: lost slides, conversion, fitting, note entries in note order, fonts, then
    // remarks, joined by "; ". With no entries the column stays empty.
    return changes.join(QStringLiteral("; "));
}

} // namespace tavisk
