// A push button drawn by us: an icon beside the text, and colours that change while the
// mouse is over the button (Back and Next of every step).
#pragma once

#include <QPushButton>

namespace kelvane::controls {

class HoverButton : public QPushButton {
    Q_OBJECT
public:
    explicit HoverButton(const QString& text, const QIcon& icon, QWidget* parent = nullptr);

    bool isHovered() const { return hovered; }
    // The width the icon and the caption need, with a margin on either side.
    int fittingWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovered = false;
};

} // namespace kelvane::controls
