#include "ui/TelephonicBox.h"

#include "ui/StepFrame.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace kelvane::ui {

TelephonicBox::TelephonicBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("telephonicBox"));
    setWindowTitle(QStringLiteral("Telephonic Support"));
    setFixedSize(dialogUnits(0, 0, 186, 102).size());

    auto* numbers = new QLabel(QString::fromUtf8(supportNumbersText), this);
    numbers->setObjectName(QStringLiteral("supportNumbers"));
    numbers->setGeometry(dialogUnits(6, 18, 171, 40));
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(dialogUnits(0, 65, 186, 2));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    ok->setGeometry(dialogUnits(67, 78, 50, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace kelvane::ui
