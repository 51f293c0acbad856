// A group box with rounded corners drawn in the system colours: a lighter face, a frame in
// the palette's dark shade and the title on a tab of the highlight colour.
#pragma once

#include <QGroupBox>

namespace kelvane::controls {

class RoundedGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit RoundedGroupBox(const QString& title, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kelvane::controls
