/*
 * Builds the About dialog from labels at fixed positions and sets their texts on each call of
 * Fill. Two of the labels are LinkLabels that run a callback on a left press: the web one hands
 * its text to MessageBoxes::OpenWithShell, and the mail one hands its text behind a mailto:
 * prefix. Fill shrinks the product line's font until it fits the width left of a right margin. A
 * press on the dialog itself, outside the child labels, closes it through accept.
 */
#include "gui/dialogs/UnitAbout.h"

#include "gui/dialogs/MessageBoxes.h"

#include <QFrame>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

#include <algorithm>
#include <functional>

namespace tavisk {

namespace {

// A label that reads like a link and runs `onClick` when clicked.
class LinkLabel : public QLabel {
public:
    LinkLabel(std::function<void()> onClick, QWidget* parent)
        : QLabel(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        // A dynamic property that a style sheet can select on to style the label as a link.
        setProperty("link", true);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Only the left button runs the callback, but every press is accepted so it never reaches
        // the dialog, whose own press handler would close it.
        if (event->button() == Qt::LeftButton && m_onClick)
            m_onClick();
        event->accept();
    }

private:
    std::function<void()> m_onClick;
};

// Names a label and sets its absolute geometry, returning it so creation, naming and placing fit
// in one expression.
QLabel* placed(QLabel* label, const char* name, int x, int y, int w, int h)
{
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(x, y, w, h);
    return label;
}

} // namespace

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("AboutForm"));
    // The size is fixed because every child is placed at absolute coordinates.
    setFixedSize(429, 253);
    setModal(true);

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setPixmap(QPixmap(QStringLiteral(":/icons/quarvel-tavisk.svg")).scaled(
        96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setGeometry(310, 72, 96, 96);

    m_productName = placed(new QLabel(this), "ProductName1", 22, 17, 390, 26);
    QFont big = m_productName->font();
    big.setPixelSize(20);
    m_productName->setFont(big);
    m_version = placed(new QLabel(this), "version", 24, 43, 380, 18);
    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel2"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(22, 64, 381, 2);
    m_laburl = placed(new QLabel(this), "laburl", 22, 173, 48, 21);
    m_url = placed(new LinkLabel([this] { URLClick(); }, this), "url", 72, 174, 330, 21);
    m_labemail = placed(new QLabel(this), "labemail", 22, 198, 48, 21);
    m_email = placed(new LinkLabel([this] { EMAILClick(); }, this), "email", 72, 199, 330, 21);
    m_copyright = placed(new QLabel(this), "CopyrightYeah", 22, 227, 334, 16);
}

void TAboutForm::Fill(const AboutTexts& texts)
{
    setWindowTitle(texts.caption);
    m_productName->setText(texts.productLine);
    // A longer line (another language's) takes a smaller font rather than
    // running past the window's edge.
    QFont font = m_productName->font();
    // The room runs from the label's left edge to 12 pixels short of the window's right edge: 429
    // - 22 - 12 = 395 pixels.
    const int room = width() - m_productName->x() - 12;
    // Tries 20 pixels down to 12; if no size fits, the loop ends with the font at 12 pixels.
    for (int pixels = 20; pixels > 11; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(texts.productLine) <= room)
            break;
    }
    m_productName->setFont(font);
    m_productName->adjustSize();
    // adjustSize can make the label wider than the room when even the smallest font does not fit,
    // so the width is capped.
    m_productName->resize(std::min(m_productName->width(), room), m_productName->height());
    m_version->setText(texts.versionText);
    m_copyright->setText(texts.yearText);
    m_laburl->setText(texts.webLabel);
    m_url->setText(texts.webAddress);
    m_labemail->setText(texts.mailLabel);
    m_email->setText(texts.mailAddress);
}

void TAboutForm::URLClick()
{
    MessageBoxes::OpenWithShell(m_url->text());
}

void TAboutForm::EMAILClick()
{
    MessageBoxes::OpenWithShell(QStringLiteral("mailto:") + m_email->text());
}

void TAboutForm::mousePressEvent(QMouseEvent* event)
{
    // The window has no close button: a click on its background closes it.
    event->accept();
    // Any press the child labels do not take closes the dialog as accepted.
    accept();
}

} // namespace tavisk
