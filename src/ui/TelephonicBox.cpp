/*
 * Shows the support numbers above an etched line and an OK button, all placed in dialog units of a
 * font fitted to the screen before anything is laid out.
 */
#include "ui/TelephonicBox.h"

#include "ui/CaptionFit.h"
#include "ui/DialogUnits.h"
#include "ui/ScreenFit.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace kelvane::ui {

TelephonicBox::TelephonicBox(QWidget* parent) : QDialog(parent) {
    const DialogUnits units = fitFontToScreen(*this, QSize(186, 102));
    setObjectName(QStringLiteral("telephonicBox"));
    setWindowTitle(QStringLiteral("Telephonic Support"));
    setFixedSize(units.size(186, 102));

    auto* numbers = new QLabel(QString::fromUtf8(supportNumbersText), this);
    numbers->setObjectName(QStringLiteral("supportNumbers"));
    numbers->setGeometry(units.rect(6, 18, 171, 40));
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(units.rect(0, 65, 186, 2));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    // As the default button, OK also answers Enter.
    ok->setDefault(true);
    ok->setGeometry(units.rect(67, 78, 50, 14));
    // Comes after the label has its text and its geometry.
    growToCaption(*numbers);
    // accept() hides the box and ends exec() with Accepted.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace kelvane::ui
