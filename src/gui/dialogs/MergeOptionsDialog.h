#pragma once
// The merge options dialog: a base deck or template, the slide size, the
// sections, title slides before each source, a PDF copy, and whether the
// output folder is opened after the merge. It edits a MergeChoices, and beside
// it the password that protects the output, which is never kept in the choices.

#include "job/MergeChoices.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tavisk {

// The slide size choices as the dialog and the main window offer them, the
// MergeChoices text as each entry's data. `text` gives [OptionsForm] texts.
void FillSlideSizeBox(QComboBox* box, const std::function<QString(const char*)>& text);
// Makes the entry whose data is `value` current; a size given as width x height
// (from a job file or the settings) is added as it is.
void SelectComboData(QComboBox* box, const QString& value);

class MergeOptionsDialog : public QDialog {
    Q_OBJECT
public:
    // `text` gives the dialog's texts by key of the language file's [OptionsForm].
    MergeOptionsDialog(QWidget* parent, std::function<QString(const char*)> text);

    void SetChoices(const MergeChoices& choices);
    MergeChoices Choices() const;

    // The password the output is protected with; empty: not protected.
    void SetOutputPassword(const QString& password);
    QString OutputPassword() const;

    // Refused (the dialog stays, a line says why) while the protection is on
    // and the two password fields are empty or differ.
    void accept() override;

    // The base deck chooser's button.
    void ChooseBase();

private:
    void BaseChanged();
    void ProtectionChanged();

    std::function<QString(const char*)> m_text;
    QLineEdit* m_base = nullptr;
    QPushButton* m_chooseBase = nullptr;
    QPushButton* m_clearBase = nullptr;
    QComboBox* m_size = nullptr;
    QComboBox* m_sections = nullptr;
    QCheckBox* m_dividers = nullptr;
    QCheckBox* m_pdf = nullptr;
    QCheckBox* m_openFolder = nullptr;
    QCheckBox* m_protect = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_repeat = nullptr;
    QLabel* m_passwordFault = nullptr;
};

} // namespace tavisk
