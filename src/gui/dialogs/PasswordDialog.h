#pragma once
// The box that asks for the password of a source protected with a password to
// open, while a merge waits for the answer: the password (never shown), OK,
// "Skip this file" and "Skip all".

#include "merge/MergeHost.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavisk {

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    // `path` is the source's file; `wrongBefore` adds the line that the last
    // password given for it was wrong. `text` gives the texts by key of the
    // language file's [PasswordForm].
    PasswordDialog(QWidget* parent, const QString& path, bool wrongBefore, std::function<QString(const char*)> text);
    ~PasswordDialog() override;

    // What the user chose; "Skip this file" when the box was closed otherwise.
    PasswordAnswer Answer() const;

private:
    void Finish(PasswordAnswer::Kind kind);

    QLineEdit* m_password = nullptr;
    QPushButton* m_ok = nullptr;
    PasswordAnswer::Kind m_kind = PasswordAnswer::Kind::SkipFile;
};

} // namespace tavisk
