/*
 * Measures how wide a control must be for its caption and widens it where needed.
 * captionFittingWidth picks the way of measuring by the control's type, and the grow functions
 * compare the result with the present width. They therefore need controls that already have their
 * geometry, font and text. placeFieldsAfterCaptions builds on the same step to line up whole rows.
 */
#include "ui/CaptionFit.h"

#include "controls/HoverButton.h"
#include "controls/RoundedGroupBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

namespace kelvane::ui {

namespace {

// The caption as shown: a single '&' marks the shortcut letter, "&&" shows one '&'.
QString shownCaption(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the marker and keeps what follows: "E&xit" gives "Exit" and "A && B" gives "A &
        // B". An '&' at the very end has nothing to mark and stays.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        shown += text[i];
    }
    return shown;
}

int widestLine(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Texts may break their lines with "\r\n", as registeredOwnerText does; the '\r' must not
        // add to the width.
        line.remove(QLatin1Char('\r'));
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

int labelFittingWidth(const QLabel& label) {
    // Framed labels are fields that show data, and wrapped ones wrap: their captions are not
    // measured.
    if (label.text().isEmpty() || label.wordWrap() || label.frameShape() != QFrame::NoFrame) {
        return label.width();
    }
    // A QLabel treats '&' as a shortcut marker only when it has a buddy; otherwise the '&' is
    // shown and must be measured.
    const QString text = label.buddy() != nullptr ? shownCaption(label.text()) : label.text();
    // The space around the text. An indent below zero means that none was set, so it counts as 0.
    const int chrome = label.width() - label.contentsRect().width() + 2 * label.margin() +
                       std::max(label.indent(), 0);
    return chrome + widestLine(label.fontMetrics(), text);
}

int pushButtonFittingWidth(const QPushButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    if (button.autoDefault()) {
        option.features |= QStyleOptionButton::AutoDefaultButton;
    }
    const QRect contents =
        button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    const int iconWidth = button.icon().isNull() ? 0 : button.iconSize().width() + 4;
    const int margin = button.style()->pixelMetric(QStyle::PM_ButtonMargin, &option, &button);
    // What the style takes around the contents, plus margin, icon and text: a button 80 wide with
    // contents of 74, a margin of 6, no icon and a text of 90 needs 102.
    return button.width() - contents.width() + margin + iconWidth +
           button.fontMetrics().horizontalAdvance(shownCaption(button.text()));
}

} // namespace

// The first matching type decides, so a derived class has to be tested before its base.
int captionFittingWidth(const QWidget& control) {
    if (const auto* hover = qobject_cast<const controls::HoverButton*>(&control)) {
        return hover->fittingWidth();
    }
    if (const auto* group = qobject_cast<const controls::RoundedGroupBox*>(&control)) {
        return group->fittingWidth();
    }
    if (qobject_cast<const QRadioButton*>(&control) != nullptr ||
        qobject_cast<const QCheckBox*>(&control) != nullptr) {
        return control.sizeHint().width();
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
        return pushButtonFittingWidth(*button);
    }
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        return labelFittingWidth(*label);
    }
    return control.width();
}

void growToCaption(QWidget& control, KeepEdge keep) {
    const int width = captionFittingWidth(control);
    if (width <= control.width()) {
        return;
    }
    const QRect now = control.geometry();
    // QRect::right() is the last pixel inside, hence the + 1. A control from 100 to 149 that grows
    // to 70 with its right edge kept starts at 150 - 70 = 80.
    const int left = keep == KeepEdge::Left ? now.left() : now.right() + 1 - width;
    control.setGeometry(left, now.top(), width, now.height());
}

void growToCaptions(QWidget& control, const QStringList& captions, KeepEdge keep) {
    auto* button = qobject_cast<QAbstractButton*>(&control);
    if (button == nullptr) {
        return;
    }
    const QString shown = button->text();
    // Each caption can only widen the button, so after the loop it fits the widest one.
    for (const QString& caption : captions) {
        button->setText(caption);
        growToCaption(control, keep);
    }
    button->setText(shown);
}

void placeFieldsAfterCaptions(const std::vector<std::pair<QLabel*, QWidget*>>& rows, int gap) {
    // The common left edge must be known before a field moves, hence two passes. With fields at
    // 100, a gap of 8 and a widest caption ending at pixel 114, all fields start at 123; one that
    // ended at 299 becomes 177 wide. Fields never move left, as their own x takes part in the
    // maximum.
    int fieldsLeft = 0;
    for (const auto& [label, field] : rows) {
        growToCaption(*label);
        fieldsLeft = std::max({fieldsLeft, field->x(), label->geometry().right() + 1 + gap});
    }
    for (const auto& [label, field] : rows) {
        const int right = field->geometry().right();
        field->setGeometry(fieldsLeft, field->y(), right + 1 - fieldsLeft, field->height());
        // The caption stands on the line of its field's text.
        label->setGeometry(label->x(), field->y(), label->width(), field->height());
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

} // namespace kelvane::ui
