/*
 * Builds a small frameless tool window that stays on top, holding a framed panel with one centred,
 * word-wrapped message; ShowCentred places it in the middle of the primary screen's available
 * area, shows it and raises it.
 */
#include "gui/dialogs/UnitFrmIni.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>

namespace tavisk {

TFrmIni::TFrmIni(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setObjectName(QStringLiteral("FrmIni"));
    setFixedSize(266, 60);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("bsSkinPanel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    m_labsaving = new QLabel(QStringLiteral("Saving output file, Please wait a moment..."), panel);
    m_labsaving->setObjectName(QStringLiteral("Labsaving"));
    m_labsaving->setAlignment(Qt::AlignCenter);
    m_labsaving->setWordWrap(true);
    auto* inner = new QHBoxLayout(panel);
    inner->addWidget(m_labsaving);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
}

void TFrmIni::ShowCentred()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The available area's centre minus the window's own centre is the top-left corner that
        // centres the fixed 266 by 60 window; with no primary screen the window keeps its
        // position.
        move(area.center() - rect().center());
    }
    show();
    raise();
}

} // namespace tavisk
