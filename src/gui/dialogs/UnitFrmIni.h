#pragma once
// TFrmIni: the small borderless overlay shown while the merged presentation is
// being saved.

#include <QWidget>

class QLabel;

namespace tavisk {

class TFrmIni : public QWidget {
    Q_OBJECT
public:
    explicit TFrmIni(QWidget* parent = nullptr);

    QLabel* Labsaving() const { return m_labsaving; }
    // Shows the overlay centred on the screen, above every other window.
    void ShowCentred();

private:
    QLabel* m_labsaving;
};

} // namespace tavisk
