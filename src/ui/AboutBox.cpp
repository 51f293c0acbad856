/*
 * Builds a dialog of fixed size from labels and one OK button, and passes F1 on as a signal. The
 * constructor does the whole layout in order: the units, the controls at their places, then more
 * width for labels whose caption needs it. The controls are children of the box, which deletes
 * them.
 */
#include "ui/AboutBox.h"

#include "ui/Artwork.h"
#include "ui/CaptionFit.h"
#include "ui/DialogUnits.h"
#include "ui/ScreenFit.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace kelvane::ui {

AboutBox::AboutBox(const QString& registeredOwner, QWidget* parent) : QDialog(parent) {
    // Comes first because the box size and the place of each control are calculated from these
    // units.
    const DialogUnits units = fitFontToScreen(*this, QSize(233, 201));
    setObjectName(QStringLiteral("aboutBox"));
    setWindowTitle(QStringLiteral("About Kelvane for Incredimail"));
    setFixedSize(units.size(233, 201));

    auto* icon = new QLabel(this);
    icon->setGeometry(units.rect(11, 17, 24, 24));
    // As large as its place, at the screen's density.
    const int iconSide = std::min(icon->width(), icon->height());
    icon->setPixmap(
        artwork::applicationIcon().pixmap(QSize(iconSide, iconSide), icon->devicePixelRatioF()));

    auto* version = new QLabel(QString::fromUtf8(productVersionText), this);
    version->setGeometry(units.rect(46, 21, 180, 10));
    auto* maker = new QLabel(QStringLiteral("Kelvane Software\n"
                                            "Recovery tools for mail and contacts\n"
                                            "www.kelvane.example\n"
                                            "support@kelvane.example"),
                             this);
    maker->setGeometry(units.rect(46, 40, 180, 50));
    auto* licensedTo = new QLabel(QStringLiteral("This product is licensed to:"), this);
    licensedTo->setGeometry(units.rect(45, 126, 148, 10));

    auto* owner = new QLabel(registeredOwner, this);
    owner->setObjectName(QStringLiteral("registeredOwner"));
    owner->setGeometry(units.rect(45, 140, 148, 31));
    owner->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    ok->setGeometry(units.rect(76, 183, 50, 14));
    // Runs after setGeometry, because growToCaption compares the caption with the width a label
    // already has. The labels keep their left edge and grow to the right.
    for (QLabel* label : {version, maker, licensedTo, owner}) {
        growToCaption(*label);
    }
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// F1 stops here; other keys must reach QDialog, which closes the box on Escape and presses the
// default button on Enter.
void AboutBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        emit helpRequested();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace kelvane::ui
