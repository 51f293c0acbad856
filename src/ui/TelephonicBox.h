// The telephone support numbers; OK closes the box.
#pragma once

#include <QDialog>

namespace kelvane::ui {

inline constexpr const char* supportNumbersText = "United Kingdom:  +44 20 7946 0958\n"
                                                  "United States:   +1 202 555 0143\n"
                                                  "Monday to Friday, 9:00 to 17:00";

class TelephonicBox : public QDialog {
    Q_OBJECT
public:
    explicit TelephonicBox(QWidget* parent);
};

} // namespace kelvane::ui
