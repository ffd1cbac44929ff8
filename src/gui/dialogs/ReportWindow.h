#pragma once
// TReportWindow: what the last merge did with each source, beside the main
// window (not modal). One row a source: its name, outcome, the slides taken of
// its count, the cause of a failure and what was changed on the way; below,
// the output file and its size. The main window removes the failed rows when
// asked; the merged file opens with the desktop's program.

#include "merge/MergeReport.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tavisk {

class TReportWindow : public QDialog {
    Q_OBJECT
public:
    // Columns of the rows.
    enum Column { ColumnFile, ColumnOutcome, ColumnSlides, ColumnCause, ColumnChanges, ColumnCount };

    // `text` gives the window's texts by key of section [ReportForm].
    TReportWindow(std::function<QString(const char* key)> text, QWidget* parent);

    // Shows `report` in the texts of the language in use.
    void Fill(const MergeReport& report);
    // Whether "Remove failed rows" may act (it may not while a merge runs).
    void SetRemoveAllowed(bool allowed);

    QTreeWidget* Rows() const { return m_rows; }
    // Puts the core's English causes into the language in use; as they are until set.
    void SetCauseText(std::function<QString(const std::string&)> cause) { m_cause = std::move(cause); }

    // Shows the window, or brings it to the front when it is shown already;
    // either way the focus is on Close, its default button.
    void Open();

signals:
    void removeFailedRows();

protected:
    // The window opens with the focus on Close, its default button.
    void showEvent(QShowEvent* event) override;

private:
    QString Text(const char* key) const { return m_text(key); }
    QString ChangesOf(const SourceReport& source) const;
    void UpdateButtons();

    std::function<QString(const char*)> m_text;
    std::function<QString(const std::string&)> m_cause;
    QTreeWidget* m_rows = nullptr;
    QLabel* m_output = nullptr;
    QPushButton* m_removeFailed = nullptr;
    QPushButton* m_openMerged = nullptr;
    QPushButton* m_close = nullptr;
    QString m_outputPath;
    bool m_written = false;
    bool m_anyFailed = false;
    bool m_removeAllowed = true;
};

} // namespace tavisk
