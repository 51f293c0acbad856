// A group box with rounded corners drawn in the system colours: a lighter face, a frame in
// the palette's dark shade and the title on a tab of the highlight colour.
#pragma once

#include <QGroupBox>

namespace kelvane::controls {

class RoundedGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit RoundedGroupBox(const QString& title, QWidget* parent = nullptr);

    // The width the title's tab needs, with the indent on either side.
    int fittingWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kelvane::controls
