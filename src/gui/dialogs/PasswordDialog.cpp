/*
 * Builds the prompt for one protected source: a label naming the file, an edit that hides what is
 * typed, a warning line shown after a wrong try, and three buttons that all end in Finish. Finish
 * stores which button was pressed, then accepts for OK and rejects for either skip. The caller
 * reads Answer afterwards, which copies the typed password only for OK.
 */
#include "gui/dialogs/PasswordDialog.h"

#include "gui/WindowTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavisk {

PasswordDialog::PasswordDialog(QWidget* parent, const QString& path, bool wrongBefore,
                               std::function<QString(const char*)> text)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("PasswordForm"));
    setWindowTitle(text("S0001"));

    // The label shows only the file name, while the tooltip carries the full path with the
    // platform's separators.
    auto* ask = new QLabel(text("S0002").arg(QFileInfo(path).fileName()), this);
    ask->setObjectName(QStringLiteral("Labpasswordfile"));
    ask->setTextFormat(Qt::PlainText);
    ask->setWordWrap(true);
    ask->setToolTip(QDir::toNativeSeparators(path));
    ask->setMinimumWidth(360);

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("edtpassword"));
    m_password->setEchoMode(QLineEdit::Password);
    // The system's input methods and completion never see what is typed.
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    auto* label = new QLabel(text("S0003"), this);
    label->setObjectName(QStringLiteral("Labpassword"));
    label->setBuddy(m_password);
    auto* form = new QFormLayout;
    form->addRow(label, m_password);

    auto* wrong = new QLabel(text("S0004"), this);
    wrong->setObjectName(QStringLiteral("Labwrongpassword"));
    wrong->setTextFormat(Qt::PlainText);
    wrong->setWordWrap(true);
    wrong->setProperty("warning", true);
    wrong->setVisible(wrongBefore);

    // In this order on every system: the answer first, then the two ways past it.
    const auto button = [this](const QString& caption, const char* name) {
        auto* made = new QPushButton(caption, this);
        made->setObjectName(QString::fromLatin1(name));
        // No button becomes default by taking focus, so Enter always goes to OK, the one marked
        // default below.
        made->setAutoDefault(false);
        return made;
    };
    m_ok = button(text("S0005"), "btnpasswordok");
    m_ok->setDefault(true);
    // OK starts disabled, and the textChanged handler enables it once the edit holds at least one
    // character.
    m_ok->setEnabled(false);
    QPushButton* skipFile = button(text("S0006"), "btnskipfile");
    QPushButton* skipAll = button(text("S0007"), "btnskipall");
    skipAll->setToolTip(text("S0008"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* each : {m_ok, skipFile, skipAll})
        buttons->addWidget(each);
    connect(m_password, &QLineEdit::textChanged, this, [this](const QString& typed) { m_ok->setEnabled(!typed.isEmpty()); });
    connect(m_ok, &QPushButton::clicked, this, [this] { Finish(PasswordAnswer::Kind::Given); });
    connect(skipFile, &QPushButton::clicked, this, [this] { Finish(PasswordAnswer::Kind::SkipFile); });
    connect(skipAll, &QPushButton::clicked, this, [this] { Finish(PasswordAnswer::Kind::SkipAll); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ask);
    layout->addLayout(form);
    layout->addWidget(wrong);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    NameControlsForScreenReaders(this);
    // Focus starts in the edit, so the user can type at once.
    m_password->setFocus(Qt::OtherFocusReason);
}

PasswordDialog::~PasswordDialog()
{
    // The typed text leaves the edit's memory with the box.
    m_password->clear();
}

void PasswordDialog::Finish(PasswordAnswer::Kind kind)
{
    // Refuses an empty password even if OK is reached while disabled; the dialog then stays open.
    if (kind == PasswordAnswer::Kind::Given && m_password->text().isEmpty())
        return;
    m_kind = kind;
    // Only OK accepts and both skips reject. Esc and the close button also reject without passing
    // through here, which leaves m_kind at its SkipFile default.
    kind == PasswordAnswer::Kind::Given ? accept() : reject();
}

PasswordAnswer PasswordDialog::Answer() const
{
    // Given only comes with OK; Esc and the close button skip the file.
    PasswordAnswer answer;
    answer.kind = m_kind;
    // The password is copied out only for Given, so a skipped box never returns typed text.
    if (answer.kind == PasswordAnswer::Kind::Given)
        answer.password = m_password->text().toStdString();
    return answer;
}

} // namespace tavisk
