#include "ui/HelpViewer.h"

#include "ui/DialogUnits.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QUrl>

namespace kelvane::ui {

namespace {
// 640 x 480 pixels at the font the steps were laid out with; larger with a larger font, but
// never more than this share of the screen's free area.
constexpr int viewerWidthUnits = 427;
constexpr int viewerHeightUnits = 295;
constexpr double largestScreenShare = 0.9;
} // namespace

QWidget* openHelpViewer(const QString& documentPath, const QString& title) {
    // A window of the step in front: the steps are modal, and a window of their own is the one
    // kind they leave free to be scrolled, resized and closed.
    QWidget* owner = QApplication::activeModalWidget();
    auto* viewer = new QTextBrowser(owner);
    viewer->setWindowFlags(Qt::Window);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setObjectName(QStringLiteral("helpViewer"));
    viewer->setWindowTitle(title);
    viewer->setOpenExternalLinks(true);
    if (QFileInfo(documentPath).isFile()) {
        viewer->setSource(QUrl::fromLocalFile(documentPath));
    } else {
        viewer->setPlainText(
            QStringLiteral("The help document %1 was not found.").arg(documentPath));
    }
    const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    QSize size = DialogUnits(viewer->font()).size(viewerWidthUnits, viewerHeightUnits);
    if (screen != nullptr) {
        const QRect available = screen->availableGeometry();
        size = size.boundedTo(available.size() * largestScreenShare);
        viewer->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available));
    } else {
        viewer->resize(size);
    }
    viewer->show();
    return viewer;
}

} // namespace kelvane::ui
