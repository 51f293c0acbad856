/*
 * Renders SVG resources into icons, a banner and captioned side pictures. Icons go through
 * vectorIcon, which renders the SVG once for each size in a list; the banner and the side pictures
 * paint a band first and then place symbols and text on it, measured in fractions of the picture's
 * height. The table in sideScenes decides what a side picture shows and is also the source of the
 * names and captions handed out. Apart from that table nothing is cached: asking for an icon again
 * renders it again.
 */
#include "ui/Artwork.h"

#include "ui/MenuCommands.h"
#include "ui/TextIds.h"

#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <map>

namespace kelvane::ui::artwork {

namespace {

// The band behind the banner and the side pictures: one vertical gradient and nothing else
// running across, so that pictures cut from it anywhere meet without a seam, even when one
// of them is scaled to its place.
const QColor bandTop(0x2c, 0x5f, 0x93);
const QColor bandBottom(0x1f, 0x3a, 0x5f);
const QColor badgeFill(0x3c, 0x9a, 0x4a);

// Pixmap sizes an icon carries: the small sizes on ordinary and double-density screens, and
// the large ones of the task switcher and the about box.
constexpr int iconSizes[] = {16, 20, 24, 32, 40, 48, 64};
constexpr int applicationIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// "envelope" becomes ":/artwork/envelope.svg", a path into the resources built into the program.
QString artworkFile(const char* name) {
    return QStringLiteral(":/artwork/%1.svg").arg(QString::fromUtf8(name));
}

// Stretches the drawing to `size` without regard to its proportions, which does no harm to a
// square drawing in the square sizes of vectorIcon. The fill is needed because a new QImage starts
// with undefined pixels.
QImage renderedImage(const char* name, const QSize& size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(artworkFile(name));
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// N is deduced from the array, so size lists of different lengths can be passed. With a pixmap
// rendered for each size, QIcon can pick a near one instead of scaling a single picture.
template <std::size_t N> QIcon vectorIcon(const char* name, const int (&sizes)[N]) {
    QIcon icon;
    for (const int side : sizes) {
        icon.addPixmap(QPixmap::fromImage(renderedImage(name, QSize(side, side))));
    }
    return icon;
}

QIcon vectorIcon(const char* name) {
    return vectorIcon(name, iconSizes);
}

// Draws a piece of the set into `box`, as large as fits without changing its proportions,
// centred.
void drawSymbol(QPainter& painter, const char* name, const QRectF& box) {
    QSvgRenderer renderer(artworkFile(name));
    const QSizeF natural = renderer.defaultSize();
    // The smaller ratio wins, so both sides fit: a 24 x 24 drawing in a 48 x 36 box has the ratios
    // 2 and 1.5, and is drawn 36 x 36 with 6 free on the left and right.
    const double scale = std::min(box.width() / natural.width(), box.height() / natural.height());
    const QSizeF size = natural * scale;
    renderer.render(&painter,
                    QRectF(box.center() - QPointF(size.width(), size.height()) / 2, size));
}

void drawBand(QPainter& painter, const QRectF& area) {
    QLinearGradient gradient(0, area.top(), 0, area.bottom());
    gradient.setColorAt(0, bandTop);
    gradient.setColorAt(1, bandBottom);
    painter.fillRect(area, gradient);
}

QFont bandFont(double pixelSize) {
    QFont font;
    font.setBold(true);
    // QFont takes only pixel sizes above zero, so a very low picture still gets 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    return font;
}

// What one side picture shows: its caption, the number in the badge and the symbol. `symbol` must
// be the name of an SVG file without its ending, as artworkFile expects.
struct SideScene {
    InterfaceText caption;
    QString number;
    const char* symbol;
};

// Built at the first call and kept, so references and iterators into it stay valid. Lookups
// respect case: "Help5.bmp" is found, "help5.bmp" is not. The map sorts capitals before small
// letters, so sidePictureNames lists the Help5 pictures, then the Step ones, then the help6 ones.
const std::map<QString, SideScene>& sideScenes() {
    static const std::map<QString, SideScene> scenes = {
        {QStringLiteral("Step1.bmp"), {Text::welcomeCaption, QStringLiteral("1"), "application"}},
        // Shown once a disk is chosen and while the modes have the focus; then at Next.
        {QStringLiteral("Step2.bmp"), {Text::chooseModeCaption, QStringLiteral("1"), "envelope"}},
        {QStringLiteral("Step3.bmp"), {Text::pressNextCaption, QStringLiteral("1"), "next"}},
        {QStringLiteral("Step4.bmp"), {Text::choosePartitionCaption, QStringLiteral("2"), "disk"}},
        {QStringLiteral("Help5.bmp"), {Text::whereMailsGoCaption, QStringLiteral("3"), "envelope"}},
        {QStringLiteral("Help5b.bmp"),
         {Text::whereContactsGoCaption, QStringLiteral("3"), "contact"}},
        {QStringLiteral("help6.bmp"),
         {Text::searchingMailsCaption, QStringLiteral("4"), "envelope"}},
        {QStringLiteral("help6a.bmp"),
         {Text::searchingContactsCaption, QStringLiteral("4"), "contact"}},
        {QStringLiteral("help6b.bmp"), {Text::repairFileCaption, QStringLiteral("2"), "envelope"}},
        {QStringLiteral("help6c.bmp"),
         {Text::repairAddressBookCaption, QStringLiteral("2"), "contact"}},
    };
    return scenes;
}

} // namespace

QIcon reportIcon() {
    return vectorIcon("report");
}

QIcon helpIcon() {
    return vectorIcon("help");
}

QIcon exitIcon() {
    return vectorIcon("exit");
}

QIcon nextIcon() {
    return vectorIcon("next");
}

QIcon backIcon() {
    return vectorIcon("back");
}

QIcon applicationIcon() {
    return vectorIcon("application", applicationIconSizes);
}

QIcon computerIcon() {
    return vectorIcon("computer");
}

QIcon diskIcon() {
    return vectorIcon("disk");
}

QIcon rowIcon() {
    return vectorIcon("row");
}

QIcon menuPicture(int commandId) {
    switch (commandId) {
    case MenuCommand::exit:
        return exitIcon();
    case MenuCommand::viewReport:
        return reportIcon();
    case MenuCommand::online:
        return vectorIcon("online");
    case MenuCommand::telephonic:
        return vectorIcon("telephonic");
    case MenuCommand::contents:
        return helpIcon();
    case MenuCommand::about:
        return applicationIcon();
    default:
        return {};
    }
}

QPixmap banner(const QSize& size, qreal pixelRatio) {
    QPixmap pixmap(size * pixelRatio);
    // Set before the painter opens, so that drawing uses logical pixels: a 500 x 60 banner at
    // ratio 2 has 1000 x 120 device pixels but is painted as 500 x 60.
    pixmap.setDevicePixelRatio(pixelRatio);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(size));
    drawBand(p, area);
    const double h = area.height();
    // For a 500 x 60 banner the envelope's box runs from 407 to 479, and the text area below from
    // 12 to 392, which leaves 15 between them.
    const QRectF mail(area.width() - h * 1.55, h * 0.2, h * 1.2, h * 0.56);
    drawSymbol(p, "envelope", mail);
    p.setFont(bandFont(h * 0.26));
    p.setPen(Qt::white);
    p.drawText(QRectF(h * 0.2, 0, mail.left() - h * 0.45, h),
               Qt::AlignVCenter | Qt::AlignRight | Qt::TextWordWrap,
               QStringLiteral("Kelvane for Incredimail"));
    return pixmap;
}

QStringList sidePictureNames() {
    QStringList names;
    for (const auto& [name, scene] : sideScenes()) {
        names << name;
    }
    return names;
}

std::optional<InterfaceText> sidePictureCaption(const QString& name) {
    const auto found = sideScenes().find(name);
    return found != sideScenes().end() ? std::optional(found->second.caption) : std::nullopt;
}

QImage sidePicture(const QString& name, const QSize& size, const QString& caption) {
    const auto found = sideScenes().find(name);
    // An unknown name still gives a picture: an envelope, an empty badge and, unless a caption is
    // passed, the name itself as caption.
    const SideScene scene =
        found != sideScenes().end() ? found->second : SideScene{{-1, ""}, {}, "envelope"};
    const QString shownCaption = !caption.isEmpty() ? caption
                                 : found != sideScenes().end()
                                     ? QString::fromUtf8(scene.caption.defaultText)
                                     : name;
    // No fill is needed here, as the band covers the whole image.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(size));
    drawBand(p, area);
    const double h = area.height();
    // For a height of 40 the badge runs from 6 to 34, the symbol's box from 42 to 80, and the
    // caption from 88 to 4 before the right edge. As the places follow the height, a picture of
    // twice the size keeps the same layout.
    const QRectF badge(h * 0.15, h * 0.15, h * 0.7, h * 0.7);
    // Below a height of 25 the ring would get thinner than one pixel, so 1.0 is the least.
    p.setPen(QPen(Qt::white, std::max(1.0, h * 0.04)));
    p.setBrush(badgeFill);
    p.drawEllipse(badge);
    p.setFont(bandFont(h * 0.4));
    p.drawText(badge, Qt::AlignCenter, scene.number);
    const QRectF symbol(h * 1.05, h * 0.18, h * 0.95, h * 0.64);
    drawSymbol(p, scene.symbol, symbol);
    p.setFont(bandFont(h * 0.22));
    p.setPen(Qt::white);
    p.drawText(QRectF(h * 2.2, 0, area.width() - h * 2.3, h),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, shownCaption);
    return image;
}

QString doubleDensityName(const QString& name) {
    const QFileInfo file(name);
    return file.completeBaseName() + QStringLiteral("@2x.") + file.suffix();
}

} // namespace kelvane::ui::artwork
