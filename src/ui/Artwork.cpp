#include "ui/Artwork.h"

#include "ui/MenuCommands.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <map>

namespace kelvane::ui::artwork {

namespace {

constexpr int iconSide = 16;
const QColor ink(0x1f, 0x3a, 0x5f);
const QColor accent(0x2f, 0x80, 0xc8);
const QColor paper(0xfa, 0xfa, 0xf5);
const QColor warning(0xc8, 0x3c, 0x2f);
const QColor leaf(0x3c, 0x9a, 0x4a);

QIcon paintedIcon(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(iconSide, iconSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return QIcon(pixmap);
}

void drawSheet(QPainter& p, const QColor& line) {
    p.setPen(QPen(ink, 1));
    p.setBrush(paper);
    p.drawRect(QRectF(3.5, 1.5, 9, 13));
    p.setPen(QPen(line, 1));
    for (int y = 5; y <= 11; y += 2) {
        p.drawLine(QPointF(5, y + 0.5), QPointF(11, y + 0.5));
    }
}

void drawArrow(QPainter& p, bool pointsRight) {
    QPainterPath arrow;
    const qreal s = pointsRight ? 1 : -1;
    const qreal c = 8;
    arrow.moveTo(c - 6 * s, 6);
    arrow.lineTo(c + 0 * s, 6);
    arrow.lineTo(c + 0 * s, 2);
    arrow.lineTo(c + 7 * s, 8);
    arrow.lineTo(c + 0 * s, 14);
    arrow.lineTo(c + 0 * s, 10);
    arrow.lineTo(c - 6 * s, 10);
    arrow.closeSubpath();
    p.setPen(QPen(ink, 1));
    p.setBrush(pointsRight ? leaf : accent);
    p.drawPath(arrow);
}

void drawEnvelope(QPainter& p, const QRectF& box, const QColor& line) {
    p.setPen(QPen(line, std::max<qreal>(1.0, box.width() / 24)));
    p.setBrush(paper);
    p.drawRect(box);
    QPainterPath flap;
    flap.moveTo(box.topLeft());
    flap.lineTo(box.center().x(), box.top() + box.height() * 0.6);
    flap.lineTo(box.topRight());
    p.drawPath(flap);
}

void drawDisk(QPainter& p, const QRectF& box) {
    p.setPen(QPen(ink, 1));
    p.setBrush(QColor(0xd8, 0xdc, 0xe0));
    p.drawRoundedRect(box, 2, 2);
    p.setBrush(leaf);
    p.drawEllipse(QPointF(box.right() - 3, box.center().y()), 1.3, 1.3);
}

} // namespace

QIcon reportIcon() {
    return paintedIcon([](QPainter& p) { drawSheet(p, accent); });
}

QIcon helpIcon() {
    return paintedIcon([](QPainter& p) {
        p.setPen(QPen(ink, 1));
        p.setBrush(accent);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(11);
        p.setFont(font);
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
    });
}

QIcon exitIcon() {
    return paintedIcon([](QPainter& p) {
        p.setPen(QPen(ink, 1));
        p.setBrush(warning);
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
    });
}

QIcon nextIcon() {
    return paintedIcon([](QPainter& p) { drawArrow(p, true); });
}

QIcon backIcon() {
    return paintedIcon([](QPainter& p) { drawArrow(p, false); });
}

QIcon applicationIcon() {
    return paintedIcon([](QPainter& p) {
        drawEnvelope(p, QRectF(1.5, 3.5, 13, 9), ink);
        p.setPen(Qt::NoPen);
        p.setBrush(leaf);
        p.drawEllipse(QRectF(9, 8, 6, 6));
    });
}

QIcon computerIcon() {
    return paintedIcon([](QPainter& p) {
        p.setPen(QPen(ink, 1));
        p.setBrush(accent.lighter(150));
        p.drawRect(QRectF(1.5, 1.5, 13, 9));
        p.setBrush(ink);
        p.drawRect(QRectF(5.5, 11.5, 5, 1));
        p.drawRect(QRectF(3.5, 13.5, 9, 1));
    });
}

QIcon diskIcon() {
    return paintedIcon([](QPainter& p) { drawDisk(p, QRectF(1.5, 4.5, 13, 7)); });
}

QIcon rowIcon() {
    return paintedIcon([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(QRectF(5, 5, 6, 6));
    });
}

QIcon menuPicture(int commandId) {
    switch (commandId) {
    case MenuCommand::exit:
        return exitIcon();
    case MenuCommand::viewReport:
        return reportIcon();
    case MenuCommand::online:
        return paintedIcon([](QPainter& p) {
            p.setPen(QPen(ink, 1));
            p.setBrush(accent.lighter(140));
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
            p.drawEllipse(QRectF(5.5, 1.5, 5, 13));
        });
    case MenuCommand::telephonic:
        return paintedIcon([](QPainter& p) {
            p.setPen(QPen(ink, 1));
            p.setBrush(leaf);
            p.drawRoundedRect(QRectF(1.5, 5.5, 13, 8), 2, 2);
            p.drawRoundedRect(QRectF(2.5, 2.5, 11, 3), 1.5, 1.5);
        });
    case MenuCommand::contents:
        return helpIcon();
    case MenuCommand::about:
        return applicationIcon();
    default:
        return {};
    }
}

QPixmap banner(const QSize& size) {
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, size.width(), 0);
    background.setColorAt(0, accent.lighter(170));
    background.setColorAt(1, ink);
    p.fillRect(pixmap.rect(), background);
    const qreal h = size.height();
    drawEnvelope(p, QRectF(size.width() - h * 1.5, h * 0.2, h * 1.2, h * 0.6), Qt::white);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(int(h * 0.24));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(h * 0.1, 0, size.width() - h * 1.75, h),
               Qt::AlignVCenter | Qt::AlignRight | Qt::TextWordWrap,
               QStringLiteral("Kelvane for Incredimail"));
    return pixmap;
}

namespace {

struct SideScene {
    QString caption;
    QString number;
    bool envelope;
};

const std::map<QString, SideScene>& sideScenes() {
    static const std::map<QString, SideScene> scenes = {
        {QStringLiteral("Step1.bmp"), {QStringLiteral("Welcome"), QStringLiteral("1"), true}},
        {QStringLiteral("Step2.bmp"),
         {QStringLiteral("Choose a disk"), QStringLiteral("1"), false}},
        {QStringLiteral("Step3.bmp"), {QStringLiteral("Choose a mode"), QStringLiteral("1"), true}},
        {QStringLiteral("Step4.bmp"),
         {QStringLiteral("Choose a partition"), QStringLiteral("2"), false}},
        {QStringLiteral("Help5.bmp"),
         {QStringLiteral("Where mails go"), QStringLiteral("3"), true}},
        {QStringLiteral("Help5b.bmp"),
         {QStringLiteral("Where contacts go"), QStringLiteral("3"), true}},
        {QStringLiteral("help6.bmp"),
         {QStringLiteral("Searching mails"), QStringLiteral("4"), true}},
        {QStringLiteral("help6a.bmp"),
         {QStringLiteral("Searching contacts"), QStringLiteral("4"), true}},
        {QStringLiteral("help6b.bmp"),
         {QStringLiteral("Repair a file"), QStringLiteral("2"), true}},
        {QStringLiteral("help6c.bmp"),
         {QStringLiteral("Repair an address book"), QStringLiteral("2"), true}},
    };
    return scenes;
}

} // namespace

QStringList sidePictureNames() {
    QStringList names;
    for (const auto& [name, scene] : sideScenes()) {
        names << name;
    }
    return names;
}

QImage sidePicture(const QString& name, const QSize& size) {
    const auto found = sideScenes().find(name);
    const SideScene scene = found != sideScenes().end() ? found->second : SideScene{name, {}, true};
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, size.width(), 0);
    background.setColorAt(0, ink);
    background.setColorAt(1, accent.lighter(170));
    p.fillRect(image.rect(), background);
    const qreal h = size.height();
    const QRectF badge(h * 0.15, h * 0.15, h * 0.7, h * 0.7);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(leaf);
    p.drawEllipse(badge);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(int(h * 0.4));
    p.setFont(font);
    p.drawText(badge, Qt::AlignCenter, scene.number);
    const QRectF symbol(h * 1.05, h * 0.25, h * 0.75, h * 0.5);
    if (scene.envelope) {
        drawEnvelope(p, symbol, Qt::white);
    } else {
        drawDisk(p, symbol);
    }
    font.setPixelSize(int(h * 0.2));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(h * 1.95, 0, size.width() - h * 2.0, h),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, scene.caption);
    return image;
}

} // namespace kelvane::ui::artwork
