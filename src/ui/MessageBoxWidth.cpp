#include "ui/MessageBoxWidth.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace kelvane::ui {

namespace {

// A zero-width space: a place where a line may break, shown as nothing.
constexpr char16_t breakHere = u'\u200B';
// A box takes at most this share of its screen's free width; the icon and margins take the
// rest of what the label could have.
constexpr int screenShareNumerator = 4;
constexpr int screenShareDenominator = 5;

QString breakableWord(const QString& word, const QFontMetrics& metrics, int widthPixels) {
    QString result;
    QString piece;
    for (const QChar letter : word) {
        // Between letters once a piece fills the width, so nothing runs past the edge.
        if (metrics.horizontalAdvance(piece + letter) > widthPixels && !piece.isEmpty()) {
            result += piece + QChar(breakHere);
            piece.clear();
        }
        piece += letter;
        if (letter == QLatin1Char('/') || letter == QLatin1Char('\\')) {
            result += piece + QChar(breakHere);
            piece.clear();
        }
    }
    return result + piece;
}

} // namespace

QString breakableText(const QString& text, const QFontMetrics& metrics, int widthPixels) {
    QString result;
    QString word;
    const auto flush = [&] {
        result += metrics.horizontalAdvance(word) > widthPixels
                      ? breakableWord(word, metrics, widthPixels)
                      : word;
        word.clear();
    };
    for (const QChar letter : text) {
        if (letter.isSpace()) {
            flush();
            result += letter;
        } else {
            word += letter;
        }
    }
    flush();
    return result;
}

void keepLinesWhole(QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (label == nullptr) {
        return;
    }
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString& line : box.text().split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    const QScreen* screen = box.screen();
    const int iconRoom = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize) * 2 +
                         box.style()->pixelMetric(QStyle::PM_LayoutLeftMargin) * 4;
    const int limit = screen != nullptr
                          ? std::max(metrics.averageCharWidth() * 20,
                                     screen->availableGeometry().width() * screenShareNumerator /
                                             screenShareDenominator -
                                         iconRoom)
                          : widest;
    // A letter's width more: the label lays its text out a little narrower than it is.
    const int width = std::min(widest + metrics.averageCharWidth(), limit);
    label->setMinimumWidth(width);
    if (widest > width) {
        label->setText(breakableText(box.text(), metrics, width - metrics.averageCharWidth()));
    }
}

} // namespace kelvane::ui
