// Dialog units: the steps and dialogs place their controls in units of the font they are drawn
// in, a quarter of its average character width across and an eighth of its height down, so
// that a step grows with its font and with the screen's resolution.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace kelvane::ui {

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    // A rectangle given in dialog units, in pixels. Edges are rounded on their own, so
    // controls that meet in units meet in pixels.
    QRect rect(int x, int y, int width, int height) const;
    QSize size(int width, int height) const { return rect(0, 0, width, height).size(); }
    int across(int units) const;
    int down(int units) const;

    double pixelsAcross() const { return horizontal; }
    double pixelsDown() const { return vertical; }

private:
    double horizontal;
    double vertical;
};

} // namespace kelvane::ui
