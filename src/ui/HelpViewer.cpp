#include "ui/HelpViewer.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>

namespace kelvane::ui {

namespace {
constexpr int viewerWidth = 640;
constexpr int viewerHeight = 480;
} // namespace

void openHelpViewer(const QString& documentPath, const QString& title) {
    auto* viewer = new QTextBrowser;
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
    viewer->resize(viewerWidth, viewerHeight);
    viewer->show();
}

} // namespace kelvane::ui
