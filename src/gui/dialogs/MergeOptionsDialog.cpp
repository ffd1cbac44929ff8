/*
 * Builds the merge options dialog and moves a MergeChoices and an output password in and out of
 * it. SetChoices and SetOutputPassword fill the controls; Choices and OutputPassword read them
 * back. accept keeps the dialog open while protection is on and the password is empty or its two
 * copies differ. Choosing or clearing a base deck runs BaseChanged, which sets the slide size to
 * "first" and locks the size box while a base is set. Each combo box keeps a fixed value in its
 * item data and a translated caption as its text, so the chosen values do not depend on the
 * language.
 */
#include "gui/dialogs/MergeOptionsDialog.h"

#include "gui/WindowTexts.h"
#include "gui/dialogs/FileChoosers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavisk {

void FillSlideSizeBox(QComboBox* box, const std::function<QString(const char*)>& text)
{
    // The current value is kept across the refill, so the box can be filled again, for example
    // with another language's captions, without losing its choice.
    const QString current = box->currentData().toString();
    box->clear();
    box->addItem(text("S0007"), QStringLiteral("first"));
    box->addItem(text("S0008"), QStringLiteral("largest"));
    // Named sizes show their own value as the caption, untranslated.
    for (const char* named : {"16:9", "4:3", "16:10", "A4"})
        box->addItem(QString::fromLatin1(named), QString::fromLatin1(named));
    box->addItem(text("S0019"), QStringLiteral("letter"));
    // On a first fill nothing is current, so the first item added stays selected.
    if (!current.isEmpty())
        SelectComboData(box, current);
}

void SelectComboData(QComboBox* box, const QString& value)
{
    // Matching ignores case, and when several items match, the last one wins.
    int index = -1;
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemData(i).toString().compare(value, Qt::CaseInsensitive) == 0)
            index = i;
    }
    // A value no item holds, for example "B5", is added as an item of its own, with itself as the
    // caption, so it is kept and read back unchanged.
    if (index < 0) {
        box->addItem(value, value);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

MergeOptionsDialog::MergeOptionsDialog(QWidget* parent, std::function<QString(const char*)> text)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_text(std::move(text))
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(m_text("S0001"));

    m_base = new QLineEdit(this);
    m_base->setObjectName(QStringLiteral("edtbasedeck"));
    m_base->setReadOnly(true);
    m_base->setPlaceholderText(m_text("S0003"));
    m_base->setMinimumWidth(260);
    // Its row's label names the row, not the edit.
    m_base->setAccessibleName(QString(m_text("S0002")).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
    m_chooseBase = new QPushButton(QStringLiteral("..."), this);
    m_chooseBase->setObjectName(QStringLiteral("btnchoosebase"));
    m_chooseBase->setToolTip(m_text("S0004"));
    m_chooseBase->setFixedWidth(36);
    m_clearBase = new QPushButton(m_text("S0018"), this);
    m_clearBase->setObjectName(QStringLiteral("btnclearbase"));
    connect(m_chooseBase, &QPushButton::clicked, this, &MergeOptionsDialog::ChooseBase);
    // Clearing goes through BaseChanged, so the size box is unlocked again.
    connect(m_clearBase, &QPushButton::clicked, this, [this] {
        m_base->clear();
        BaseChanged();
    });
    auto* baseRow = new QHBoxLayout;
    baseRow->addWidget(m_base, 1);
    baseRow->addWidget(m_chooseBase);
    baseRow->addWidget(m_clearBase);

    m_size = new QComboBox(this);
    m_size->setObjectName(QStringLiteral("cbbslidesize"));
    FillSlideSizeBox(m_size, m_text);

    m_sections = new QComboBox(this);
    m_sections->setObjectName(QStringLiteral("cbbsections"));
    m_sections->addItem(m_text("S0010"), QStringLiteral("keep"));
    m_sections->addItem(m_text("S0011"), QStringLiteral("per-source"));
    m_sections->addItem(m_text("S0012"), QStringLiteral("none"));

    auto* form = new QFormLayout;
    form->addRow(m_text("S0002"), baseRow);
    form->addRow(m_text("S0006"), m_size);
    form->addRow(m_text("S0009"), m_sections);

    m_dividers = new QCheckBox(m_text("S0013"), this);
    m_dividers->setObjectName(QStringLiteral("chkdividers"));
    m_pdf = new QCheckBox(m_text("S0014"), this);
    m_pdf->setObjectName(QStringLiteral("chkpdf"));
    m_openFolder = new QCheckBox(m_text("S0015"), this);
    m_openFolder->setObjectName(QStringLiteral("chkopenfolder"));

    // The output's password: typed twice, never shown.
    m_protect = new QCheckBox(m_text("S0020"), this);
    m_protect->setObjectName(QStringLiteral("chkprotect"));
    auto* passwordForm = new QFormLayout;
    passwordForm->setContentsMargins(20, 0, 0, 0);
    // Makes one password edit with its own label as buddy, so NameControlsForScreenReaders leaves
    // the edit alone. The fault label is created below, but the connection only reads it when the
    // user types, after the constructor has finished.
    const auto secretEdit = [this, passwordForm](QLineEdit*& edit, const char* name, const char* key) {
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setEchoMode(QLineEdit::Password);
        // These hints ask input methods not to show, predict or keep the typed text.
        edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        auto* label = new QLabel(m_text(key), this);
        label->setObjectName(QStringLiteral("Lab") + QString::fromLatin1(name));
        label->setBuddy(edit);
        passwordForm->addRow(label, edit);
        connect(edit, &QLineEdit::textEdited, this, [this] { m_passwordFault->hide(); });
    };
    secretEdit(m_password, "edtoutputpassword", "S0021");
    secretEdit(m_repeat, "edtoutputpassword2", "S0022");
    m_passwordFault = new QLabel(this);
    m_passwordFault->setObjectName(QStringLiteral("Labpasswordfault"));
    m_passwordFault->setTextFormat(Qt::PlainText);
    m_passwordFault->setWordWrap(true);
    // A dynamic property a style sheet can select on.
    m_passwordFault->setProperty("warning", true);
    m_passwordFault->hide();
    connect(m_protect, &QCheckBox::toggled, this, [this] {
        m_passwordFault->hide();
        ProtectionChanged();
    });

    auto* buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("OptionsButtons"));
    QPushButton* ok = buttons->addButton(m_text("S0016"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnoptionsok"));
    ok->setDefault(true);
    buttons->addButton(m_text("S0017"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnoptionscancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_dividers);
    layout->addWidget(m_pdf);
    layout->addWidget(m_openFolder);
    layout->addWidget(m_protect);
    layout->addLayout(passwordForm);
    layout->addWidget(m_passwordFault);
    layout->addSpacing(6);
    layout->addWidget(buttons);
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Runs once every control exists. The base edit keeps the name set above, because it is not
    // marked as named here.
    NameControlsForScreenReaders(this);

    // Starts from default choices and no password, so the boxes and BaseChanged's lock match an
    // empty dialog.
    SetChoices(MergeChoices{});
    SetOutputPassword({});
}

void MergeOptionsDialog::SetChoices(const MergeChoices& choices)
{
    m_base->setText(QString::fromStdString(choices.base));
    m_base->setToolTip(m_base->text());
    SelectComboData(m_size, QString::fromStdString(choices.slideSize));
    SelectComboData(m_sections, QString::fromStdString(choices.sections));
    m_dividers->setChecked(choices.dividers);
    m_pdf->setChecked(choices.pdf);
    m_openFolder->setChecked(choices.openFolder);
    // Called last, so a base deck in `choices` overrides their slide size with "first".
    BaseChanged();
}

MergeChoices MergeOptionsDialog::Choices() const
{
    MergeChoices choices;
    choices.base = m_base->text().toStdString();
    // The stored item value, not the translated caption, goes into the choices.
    choices.slideSize = m_size->currentData().toString().toStdString();
    choices.sections = m_sections->currentData().toString().toStdString();
    choices.dividers = m_dividers->isChecked();
    choices.pdf = m_pdf->isChecked();
    choices.openFolder = m_openFolder->isChecked();
    return choices;
}

void MergeOptionsDialog::SetOutputPassword(const QString& password)
{
    // An empty password unchecks protection; a non-empty one fills both edits, so accept's
    // comparison passes.
    m_protect->setChecked(!password.isEmpty());
    m_password->setText(password);
    m_repeat->setText(password);
    m_passwordFault->hide();
    ProtectionChanged();
}

QString MergeOptionsDialog::OutputPassword() const
{
    // With protection off, any typed text is dropped and an empty string, meaning not protected,
    // is returned.
    return m_protect->isChecked() ? m_password->text() : QString();
}

void MergeOptionsDialog::accept()
{
    m_passwordFault->hide();
    // The edits are checked only with protection on; otherwise whatever was typed is ignored.
    if (m_protect->isChecked()) {
        const char* fault = nullptr;
        if (m_password->text().isEmpty())
            fault = "S0024";
        else if (m_password->text() != m_repeat->text())
            fault = "S0023";
        if (fault != nullptr) {
            m_passwordFault->setText(m_text(fault));
            m_passwordFault->show();
            // The focus goes to the first edit when it is empty, else to the repeat edit to be
            // typed again.
            QLineEdit* retype = m_password->text().isEmpty() ? m_password : m_repeat;
            retype->setFocus(Qt::OtherFocusReason);
            retype->selectAll();
            // Returning without QDialog::accept keeps the dialog open.
            return;
        }
    }
    QDialog::accept();
}

void MergeOptionsDialog::ProtectionChanged()
{
    for (QLineEdit* edit : {m_password, m_repeat})
        edit->setEnabled(m_protect->isChecked());
}

void MergeOptionsDialog::ChooseBase()
{
    // The chooser opens in the current base deck's folder, or in its default folder when no base
    // is set.
    const QString folder = m_base->text().isEmpty() ? QString() : QFileInfo(m_base->text()).absolutePath();
    const QString file = FileChoosers::OpenFile(
        this, m_text("S0004"), m_text("S0005") + QStringLiteral(" (*.pptx *.pptm *.potx *.potm *.ppt)"), folder);
    // A cancelled chooser leaves the base as it was.
    if (file.isEmpty())
        return;
    m_base->setText(file);
    m_base->setToolTip(file);
    BaseChanged();
}

void MergeOptionsDialog::BaseChanged()
{
    // The base deck gives the slide size.
    const bool base = !m_base->text().isEmpty();
    if (base)
        SelectComboData(m_size, QStringLiteral("first"));
    // The size box is locked while a base is set, so the "first" set above cannot be changed.
    m_size->setEnabled(!base);
    m_clearBase->setEnabled(base);
}

} // namespace tavisk
