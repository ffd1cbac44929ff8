#pragma once
// TAboutForm: the About window, filled anew each time it is shown. A click on
// its background closes it; the two links open the web address and start a mail.

#include <QDialog>

class QLabel;

namespace tavisk {

struct AboutTexts {
    QString caption;       // window caption
    QString productLine;   // product name, a blank and the title text
    QString versionText;
    QString yearText;
    QString webLabel;
    QString webAddress;
    QString mailLabel;
    QString mailAddress;
};

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    void Fill(const AboutTexts& texts);

    void URLClick();
    void EMAILClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* m_productName;
    QLabel* m_version;
    QLabel* m_laburl;
    QLabel* m_url;
    QLabel* m_labemail;
    QLabel* m_email;
    QLabel* m_copyright;
};

} // namespace tavisk
