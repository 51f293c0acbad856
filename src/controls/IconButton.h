// A small button that shows only an icon and names itself in a tooltip (View Report, Help
// and Exit at the top of the steps). Drawn flat; a frame appears while the mouse is over it.
#pragma once

#include <QAbstractButton>

namespace kelvane::controls {

class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    IconButton(const QIcon& icon, const QString& tooltip, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovered = false;
};

} // namespace kelvane::controls
