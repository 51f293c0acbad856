// A progress bar that prints its percentage over itself as "%d%%" (the search step).
#pragma once

#include <QProgressBar>

namespace kelvane::controls {

class PercentProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit PercentProgressBar(QWidget* parent = nullptr);

    // The whole percentage shown: the share of the range done, rounded down.
    int percent() const;
    QString text() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kelvane::controls
