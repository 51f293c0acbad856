// Shortcut letters (the letter after '&' in a caption): which ones a window uses already, and
// a free one for a caption that has none, so that Alt and a letter reach exactly one control.
#pragma once

#include <QChar>
#include <QSet>
#include <QString>
#include <optional>

class QWidget;

namespace kelvane::ui {

// The letter after a single '&', in upper case; none when the caption has no shortcut.
std::optional<QChar> shortcutLetter(const QString& caption);

// The letters of a window's menu bar, buttons and the labels that lead to a field.
QSet<QChar> shortcutLettersOf(const QWidget& window);

// The caption with a shortcut on the first letter that is not taken, the first letters of
// its words tried first; as it is when it has a shortcut already or every letter is taken.
QString withFreeShortcut(const QString& caption, const QSet<QChar>& taken);

} // namespace kelvane::ui
