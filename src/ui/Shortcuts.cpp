/*
 * Reads the shortcut letters out of captions, collects those a window uses and picks a free one
 * for a new caption. Letters are compared in upper case throughout, so "&s" and "&S" count as the
 * same shortcut.
 */
#include "ui/Shortcuts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenuBar>
#include <vector>

namespace kelvane::ui {

std::optional<QChar> shortcutLetter(const QString& caption) {
    // Stops one short of the end, so a final '&' with nothing after it is no shortcut.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (caption[i + 1] != QLatin1Char('&')) {
                return caption[i + 1].toUpper();
            }
            ++i; // "&&" shows one '&'
        }
    }
    return std::nullopt;
}

QSet<QChar> shortcutLettersOf(const QWidget& window) {
    QSet<QChar> letters;
    const auto add = [&](const QString& caption) {
        if (const std::optional<QChar> letter = shortcutLetter(caption)) {
            letters.insert(*letter);
        }
    };
    // Menu titles count but the entries inside the menus do not. findChildren searches all levels
    // and includes hidden widgets.
    for (const QMenuBar* bar : window.findChildren<QMenuBar*>()) {
        for (const QAction* menu : bar->actions()) {
            add(menu->text());
        }
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        add(button->text());
    }
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        // Without a buddy, a label's '&' leads to no field and takes up no letter.
        if (label->buddy() != nullptr) {
            add(label->text());
        }
    }
    return letters;
}

QString withFreeShortcut(const QString& caption, const QSet<QChar>& taken) {
    if (shortcutLetter(caption)) {
        return caption;
    }
    QString escaped = caption;
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    // Word starts first, then every other letter, in the order they stand.
    std::vector<qsizetype> candidates;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        if (escaped[i].isLetter() && (i == 0 || escaped[i - 1].isSpace())) {
            candidates.push_back(i);
        }
    }
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        if (escaped[i].isLetter() && !(i == 0 || escaped[i - 1].isSpace())) {
            candidates.push_back(i);
        }
    }
    // With "Save as" and S taken, the order is S, a, then the inner letters; S is refused and the
    // result is "Save &as".
    for (const qsizetype i : candidates) {
        if (!taken.contains(escaped[i].toUpper())) {
            return escaped.left(i) + QLatin1Char('&') + escaped.mid(i);
        }
    }
    return caption;
}

} // namespace kelvane::ui
